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
    // Copies everything but the detection box, which stays the target's.
    // Assigning a face to itself does nothing.
    PXFace& operator=(const PXFace& other);

    // The 18 makeup key points of the 95-point layout (cheeks, eye corners
    // and lids, nose, outer lip corners and middles, inner lip middles), in
    // the order of kShowPointIndices: allPoints2Show copies them out of
    // allPoints, show2AllPoints writes them back to the same places.
    static constexpr int kShowPointCount = 18;
    static const int kShowPointIndices[kShowPointCount];
    void allPoints2Show(__tag_point* points) const;
    void show2AllPoints(const __tag_point* points);

    QRect rect;          // face rectangle, inclusive corners, image coordinates
    QRect detectionBox;  // the detector's unsquared box
    float angle = 0.0f;  // degrees clockwise, 0 for upright
    QImage thumbnail;
    PXFaceSalonParameters parameters;
    __tag_point landmarks[kPointCount] = {};
    __tag_point allPoints[kPointCount] = {};
    long pointCount = kPointCount;
    bool flag = false;
    // True when landmarks and allPoints were fitted to this face by the
    // landmark network (the face tools then take them as supplied points);
    // false: the face salon tracks its own.
    bool landmarksFitted = false;
    // The landmark network's face score (0-1), -1 when it did not run.
    float landmarkScore = -1.0f;
};
