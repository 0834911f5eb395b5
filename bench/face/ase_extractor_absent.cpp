// The face image library's mask layer refers to the face matting's skin
// extractor, which the face benchmarks never call. While the matting has no
// extractor of its own, these stand-ins satisfy the references and refuse
// every call.
#include "face/matting/ASESkinExtract.h"

long ASE_Create(void*, ASEHandle** handle)
{
    if (handle)
        *handle = nullptr;
    return ASE_ERR_INPUT_0;
}

void ASE_Release(ASEHandle*) {}

long ASE_Image_SkinExtract(ASEHandle*, const FMImg*, const FRFaceInfo*, FMMask*)
{
    return ASE_ERR_INPUT_0;
}

long ASE_Video_SkinExtract(ASEHandle*, const FMImg*, const FRFaceInfo*, FMMask*)
{
    return ASE_ERR_INPUT_0;
}
