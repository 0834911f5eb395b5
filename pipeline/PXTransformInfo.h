#pragma once

#include <QRect>

// The document transform: rotation in degrees clockwise on screen (0, 90, 180
// or 270), mirror flags, and the crop rectangle in the coordinates of the
// unrotated image.
struct tagTransformInfo
{
    int rotation = 0;
    bool flipH = false;
    bool flipV = false;
    QRect crop;
};

inline bool operator==(const tagTransformInfo& a, const tagTransformInfo& b)
{
    return a.rotation == b.rotation && a.flipH == b.flipH && a.flipV == b.flipV && a.crop == b.crop;
}
inline bool operator!=(const tagTransformInfo& a, const tagTransformInfo& b)
{
    return !(a == b);
}
