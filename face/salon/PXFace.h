#pragma once

#include <QImage>
#include <QRect>

#include "face/salon/PXFaceSalonParameters.h"
#include "imaging/PXImageOffscreen.h"

// One detected face.
class PXFace
{
public:
    static constexpr int kPointCount = 95;

    PXFace() = default;
    PXFace(const PXFace& other) { *this = other; }
    // Copies everything but the detection box.
    PXFace& operator=(const PXFace& other);

    QRect rect;          // face rectangle, inclusive corners, image coordinates
    QRect detectionBox;  // the detector's unsquared box
    float angle = 0.0f;  // degrees clockwise, 0 for upright
    QImage thumbnail;
    PXFaceSalonParameters parameters;
    __tag_point landmarks[kPointCount] = {};
    __tag_point allPoints[kPointCount] = {};
    long pointCount = kPointCount;
    bool flag = false;
};
