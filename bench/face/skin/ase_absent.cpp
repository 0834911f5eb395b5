// While the face matting is its interface alone, the benchmark links these:
// the matting is never asked for (the contexts run without its flags), and
// a call that reached here would report that no extractor is present.
#include "face/matting/ASESkinExtract.h"

long ASE_Create(void*, ASEHandle** handle)
{
    if (handle)
        *handle = nullptr;
    return -2;
}
void ASE_Release(ASEHandle*) {}
long ASE_Image_SkinExtract(ASEHandle*, const FMImg*, const FRFaceInfo*, FMMask*) { return -2; }
long ASE_Video_SkinExtract(ASEHandle*, const FMImg*, const FRFaceInfo*, FMMask*) { return -2; }
