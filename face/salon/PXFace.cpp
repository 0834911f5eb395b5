#include "face/salon/PXFace.h"

#include <algorithm>

PXFace& PXFace::operator=(const PXFace& other)
{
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
    return *this;
}
