// The face image library's mask layer refers to the face matting's skin
// extractor, which this benchmark never calls. Until an extractor is linked
// these weak stand-ins satisfy the references and refuse every call; a
// linked extractor's own definitions take their place.
#include "face/matting/ASESkinExtract.h"

__attribute__((weak)) long ASE_Create(void*, ASEHandle** handle)
{
    if (handle)
        *handle = nullptr;
    return ASE_ERR_INPUT_0;
}

__attribute__((weak)) void ASE_Release(ASEHandle*) {}

__attribute__((weak)) long ASE_Image_SkinExtract(ASEHandle*, const FMImg*, const FRFaceInfo*, FMMask*)
{
    return ASE_ERR_INPUT_0;
}

__attribute__((weak)) long ASE_Video_SkinExtract(ASEHandle*, const FMImg*, const FRFaceInfo*, FMMask*)
{
    return ASE_ERR_INPUT_0;
}
