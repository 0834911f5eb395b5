#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "face/salon/PXFace.h"
#include "imaging/PXImageOffscreen.h"

// Finds the faces of a still image for the document when it is opened.
class PXFaceDetecionEngine
{
public:
    // The faces of a YUYV image in the detector's order. The descriptor's
    // width and height are the same afterwards. Empty when the detector is
    // unavailable or nothing is found. `soFar`, when given, is called on the
    // calling thread during the search with the faces it holds at that point
    // (as they would be reported; a later step may still change or drop
    // them). `inputRead`, when given, is called on the calling thread once
    // the search has read the image (brought it to its working size): the
    // caller may free the image's planes then, while the search goes on; the
    // descriptor itself is not touched afterwards.
    using FacesSoFar = std::function<void(const std::vector<std::shared_ptr<PXFace>>&)>;
    using InputRead = std::function<void()>;
    static std::vector<std::shared_ptr<PXFace>> detectFace(__tag_IMG_OFFSCREEN* image, const FacesSoFar& soFar = {},
                                                           const InputRead& inputRead = {});

    // Degrees clockwise for a detector orientation code; 0 for unknown codes.
    static float angleForOrientation(int code);
};
