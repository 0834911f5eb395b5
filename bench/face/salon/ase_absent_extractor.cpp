// The skin extractor while the face matting is its interface alone: no
// extractor can be made and no skin extracted. The face update never calls
// it with the flags measured here; the skin library only needs the symbols.

#include "face/matting/ASESkinExtract.h"

long ASE_Create(void*, ASEHandle**) { return -201; }
void ASE_Release(ASEHandle*) {}
long ASE_Image_SkinExtract(ASEHandle*, const FMImg*, const FRFaceInfo*, FMMask*) { return -4000; }
long ASE_Video_SkinExtract(ASEHandle*, const FMImg*, const FRFaceInfo*, FMMask*) { return -4000; }
