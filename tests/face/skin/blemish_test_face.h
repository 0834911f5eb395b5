#pragma once

// A synthetic face for the blemish tests: an 800 x 800 YUYV frame with a
// skin-coloured face of 400 pixels on grey, soft shading and a little
// noise, dark spots of 6 to 8 pixels painted where asked, the skin mask at
// a quarter of the frame, and the landmarks as the tracker fills them (39
// of 95 points, the brows zero) or as a full set.

#include "face/image/FRImg.h"
#include "face/skin/AFSContext.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace blemishtest {

constexpr int kSide = 800;
constexpr FRRect kFace{200, 200, 600, 600};
constexpr int kCx = 400, kCy = 400, kAx = 190, kAy = 200;

struct Spot
{
    int x, y;
    int diameter;
};

// On the cheeks, the forehead and the jaw, away from the features.
inline std::vector<Spot> cheekSpots()
{
    return {{280, 420, 6}, {300, 470, 8}, {520, 420, 7}, {500, 470, 6},
            {330, 240, 8}, {470, 240, 7}, {280, 520, 6}, {520, 520, 8}};
}
// Under the cut-outs: inside the first eye and inside the mouth.
inline std::vector<Spot> featureSpots() { return {{310, 330, 8}, {400, 500, 8}}; }

inline bool onFace(int x, int y)
{
    const double ex = double(x - kCx) / kAx, ey = double(y - kCy) / kAy;
    return ex * ex + ey * ey < 1.0;
}

inline int baseLuma(int x, int y)
{
    if (!onFace(x, y))
        return 90;
    const uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
    return int(std::lround(160 + 6 * std::sin(x / 23.0) + 5 * std::cos(y / 31.0))) + int(h % 5) - 2;
}

// Luma drop of a spot at (x, y), 0 outside it.
inline int spotDepth(const Spot& s, int x, int y)
{
    const double r = s.diameter / 2.0, d = std::hypot(x - s.x, y - s.y);
    return d >= r ? 0 : int(std::lround(55 * (1.0 - (d / r) * (d / r) * 0.6)));
}

// Paints the frame (an interior YUYV record).
inline void paint(FRImg* frame, const std::vector<Spot>& spots)
{
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x) {
            int luma = baseLuma(x, y);
            for (const Spot& s : spots)
                luma -= spotDepth(s, x, y);
            const uint32_t u = onFace(x, y) ? 112 : 128, v = onFace(x, y) ? 150 : 128;
            FRImgSetPixel(frame, x, y, uint32_t(std::max(0, luma)) << 16 | u << 8 | v);
        }
}

// The skin mask at a quarter: 255 on the face.
inline std::vector<uint8_t> skinMask()
{
    std::vector<uint8_t> m(size_t(kSide / 4) * (kSide / 4));
    for (int y = 0; y < kSide / 4; ++y)
        for (int x = 0; x < kSide / 4; ++x)
            m[size_t(y) * (kSide / 4) + x] = onFace(4 * x + 2, 4 * y + 2) ? 255 : 0;
    return m;
}

// The 95-point set: what the tracker fills, or everything the key points
// read (the brows too).
inline std::vector<__tag_point> landmarks(bool full)
{
    std::vector<__tag_point> p(95, __tag_point{0, 0});
    p[0] = {205, 360};
    p[3] = {212, 420};
    p[6] = {240, 500};
    p[9] = {400, 598};
    p[12] = {560, 500};
    p[15] = {588, 420};
    p[18] = {595, 360};
    p[39] = {270, 330};
    p[45] = {350, 330};
    p[51] = {450, 330};
    p[57] = {530, 330};
    p[67] = {390, 430};
    p[70] = {410, 431};
    p[75] = {340, 500};
    p[78] = {400, 482};
    p[81] = {460, 500};
    p[84] = {400, 520};
    p[87] = p[75];
    p[91] = p[81];
    if (full) {
        p[19] = {260, 290};
        p[24] = {360, 290};
        p[29] = {440, 290};
        p[34] = {540, 290};
    }
    return p;
}

// Mean luma inside a spot (r below its radius - 1) and on a ring around it.
inline double contrast(const FRImg* frame, const Spot& s)
{
    double in = 0, out = 0;
    int ni = 0, no = 0;
    const double r = s.diameter / 2.0;
    for (int y = s.y - 12; y <= s.y + 12; ++y)
        for (int x = s.x - 12; x <= s.x + 12; ++x) {
            const double d = std::hypot(x - s.x, y - s.y);
            const int luma = int(FRImgGetPixel(frame, x, y) >> 16);
            if (d < r - 1) {
                in += luma;
                ++ni;
            } else if (d >= r + 3 && d < r + 7) {
                out += luma;
                ++no;
            }
        }
    return out / no - in / ni;
}

} // namespace blemishtest
