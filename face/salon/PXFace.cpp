/*
 * Copies a detected face and moves its 18 makeup points between the full layout and a compact
 * array. The copy constructor also goes through the assignment here, so a field added to the class
 * is lost on both paths until it is listed.
 */
#include "face/salon/PXFace.h"

#include <algorithm>

PXFace& PXFace::operator=(const PXFace& other)
{
    // std::copy must not be given its own source as destination.
    if (this == &other)
        return *this;
    rect = other.rect;
    angle = other.angle;
    thumbnail = other.thumbnail;
    parameters = other.parameters;
    std::copy(std::begin(other.landmarks), std::end(other.landmarks), std::begin(landmarks));
    std::copy(std::begin(other.allPoints), std::end(other.allPoints), std::begin(allPoints));
    pointCount = other.pointCount;
    flag = other.flag;
    landmarksFitted = other.landmarksFitted;
    landmarkScore = other.landmarkScore;
    return *this;
}

// Compact point 3, for example, is allPoints[42].
const int PXFace::kShowPointIndices[PXFace::kShowPointCount] = {3,  15, 39, 42, 45, 48, 51, 54, 57,
                                                               60, 67, 70, 75, 78, 81, 84, 89, 93};

void PXFace::allPoints2Show(__tag_point* points) const
{
    for (int i = 0; i < kShowPointCount; ++i)
        points[i] = allPoints[kShowPointIndices[i]];
}

void PXFace::show2AllPoints(const __tag_point* points)
{
    // The other 77 points keep their values.
    for (int i = 0; i < kShowPointCount; ++i)
        allPoints[kShowPointIndices[i]] = points[i];
}
