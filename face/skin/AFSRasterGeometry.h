#pragma once

// Geometry on integer points and byte maps, used to cut facial features out
// of a skin area: distances, the two points beside a segment's midpoint,
// segments, filled convex polygons, circles and ellipses drawn with one
// byte value, and a least-squares line. Map pixel (x, y) is
// map[y * pitch + x], x to the right and y downward. Every draw and fill is
// clipped to the w x h map: points and shapes may lie partly or wholly
// outside it, and nothing outside the map is ever written.

#include "face/matting/ASESkinExtract.h"   // __tag_point

#include <cstdint>

// |a.x - b.x| + |a.y - b.y|.
int32_t FRvDistance1L(__tag_point a, __tag_point b);
// The two points at distance len / 2 either side of the segment a-b on the
// perpendicular through its midpoint (p1 on the side shifted by +r); both
// outputs must be given, else nothing is written.
void FRvPerpendPoint(__tag_point a, __tag_point b, __tag_point* p1, __tag_point* p2, int32_t len);
void FRvLineTo(uint8_t* map, int32_t pitch, int32_t w, int32_t h, uint8_t value, __tag_point a, __tag_point b);
// A filled convex polygon of n points: its outline, then each row filled
// between its leftmost and rightmost value pixel.
void FRvFillMultiPolygon(uint8_t* map, int32_t pitch, int32_t w, int32_t h, const __tag_point* points, int32_t n,
                         uint8_t value);
// The ellipse whose axes are quad[0]-quad[2] and quad[1]-quad[3].
void FRvFillEllipse(uint8_t* map, int32_t pitch, int32_t w, int32_t h, const __tag_point* quad, uint8_t value);
// y = slope * x + intercept through the points; vertical = 1 (and nothing
// else written) when every x is the same.
void FRvFitLine(const __tag_point* points, int32_t n, float* slope, float* intercept, int64_t* vertical);
// The distance of p from the line through a and b; -1 when they coincide.
int32_t FRvDistPt2Line(__tag_point p, __tag_point a, __tag_point b);
// Every pixel closer than r to centre.
void FRvFillCircle(uint8_t* map, int32_t pitch, int32_t w, int32_t h, __tag_point centre, int32_t r, uint8_t value);
