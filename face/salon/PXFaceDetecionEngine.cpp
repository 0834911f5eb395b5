#include "face/salon/PXFaceDetecionEngine.h"

std::vector<std::shared_ptr<PXFace>> PXFaceDetecionEngine::detectFace(__tag_IMG_OFFSCREEN* image)
{
    std::vector<std::shared_ptr<PXFace>> faces;
    if (!image)
        return faces;
    // The still-image detector of the face library is not linked into this
    // build yet; until it is, no face is reported and the descriptor stays
    // as it was.
    return faces;
}

float PXFaceDetecionEngine::angleForOrientation(int code)
{
    static const float angles[] = {0, 0, 90, 270, 180, 30, 60, 120, 150, 210, 240, 300, 330};
    if (code < 1 || code > 12)
        return 0.0f;
    return angles[code];
}
