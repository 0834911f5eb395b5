// While the face matting is its interface alone: an extractor that has no
// skin to give, so that the skin context links. The benchmarks of this
// folder never ask it (their masks are installed).

#include "face/matting/ASESkinExtract.h"

long ASE_Create(void*, ASEHandle** handle)
{
    if (handle)
        *handle = nullptr;
    return ASE_ERR_INPUT_0;
}
void ASE_Release(ASEHandle*) {}
long ASE_Image_SkinExtract(ASEHandle*, const FMImg*, const FRFaceInfo*, FMMask*) { return ASE_ERR_INPUT_0; }
long ASE_Video_SkinExtract(ASEHandle*, const FMImg*, const FRFaceInfo*, FMMask*) { return ASE_ERR_INPUT_0; }
