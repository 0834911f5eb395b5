#pragma once

// What the skin-context tests share: a context that releases itself, a
// synthetic portrait (a skin-coloured face and neck on grey) in YUYV, face
// lists that own their arrays, and a copy of a mask's cells.

#include "face/image/FRImg.h"
#include "face/skin/AFSContext.h"
#include "face/skin/AFSSkinMask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace afstest {

struct Context
{
    AFSContext* c = nullptr;
    long initCode = 0;
    explicit Context(uint32_t flags) { initCode = AFS_Init(nullptr, flags, &c); }
    ~Context() { AFS_UnInit(c); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    AFSContext* operator->() const { return c; }
};

// An image of the face library with a public format index.
struct Frame
{
    FRImg img{};
    Frame(int w, int h, uint32_t index = AFS_FMT_YUYV) { EXPECT_EQ(AFS_ImgCreate(nullptr, &img, w, h, index), 0); }
    ~Frame() { AFS_ImgRelease(nullptr, &img); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
};

constexpr uint32_t kSkin = 150u << 16 | 110u << 8 | 150u;   // Y U V, inside the skin range
constexpr uint32_t kGrey = 128u << 16 | 60u << 8 | 200u;    // outside it (U < 75)

// A face (an ellipse of semi-axes ax x ay around (cx, cy)) with a neck
// below it, in skin colour on grey; the luma varies a little so that the
// colour stages see texture.
inline void paintPortrait(FRImg* img, int cx, int cy, int ax, int ay)
{
    FRImg interior;
    AFS_TransToInteriorImgFmt(&interior, img);
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
            const double ex = double(x - cx) / ax, ey = double(y - cy) / ay;
            const bool face = ex * ex + ey * ey < 1.0;
            const bool neck = y >= cy && std::abs(x - cx) < ax / 2;
            uint32_t c = kGrey;
            if (face || neck)
                c = kSkin + ((static_cast<uint32_t>(x * 7 + y * 13) % 9) << 16);
            FRImgSetPixel(&interior, x, y, c);
        }
}

// A face list with its own arrays.
struct Faces
{
    std::vector<FRRect> rects;
    std::vector<int32_t> orients;
    std::vector<std::vector<__tag_point>> points;
    std::vector<FRPointSet> sets;
    AFSFaceInfo info{};
    bool withOrients = true;
    bool withPoints = true;

    // count: the point-set count; points are zero unless set later.
    void add(const FRRect& r, int32_t orientation, int64_t count)
    {
        rects.push_back(r);
        orients.push_back(orientation);
        points.emplace_back(count > 0 ? static_cast<size_t>(count) : 0, __tag_point{0, 0});
        sets.push_back(FRPointSet{nullptr, count});
    }
    const AFSFaceInfo* get()
    {
        for (size_t i = 0; i < sets.size(); ++i)
            sets[i].points = points[i].empty() ? nullptr : points[i].data();
        info.rects = rects.empty() ? nullptr : rects.data();
        info.orientations = withOrients && !orients.empty() ? orients.data() : nullptr;
        info.pointSets = withPoints && !sets.empty() ? sets.data() : nullptr;
        info.count = static_cast<int32_t>(rects.size());
        return &info;
    }
};

// The synthetic portrait's geometry on a 256 x 256 frame.
constexpr int kPortraitSide = 256;
constexpr int kFaceCx = 128, kFaceCy = 110, kFaceAx = 52, kFaceAy = 66;
constexpr FRRect kPortraitFace{84, 56, 172, 170};

// The portrait's face with a full set: chin tip and mouth corners placed,
// the other points zero.
inline void addPortraitFace(Faces& f)
{
    f.add(kPortraitFace, 0, 95);
    auto& p = f.points.back();
    p[9] = {kFaceCx, 172};
    p[75] = {106, 140};
    p[81] = {150, 140};
}

inline std::vector<uint8_t> cells(const FRMask& m)
{
    std::vector<uint8_t> v;
    for (int y = 0; y < m.height; ++y)
        v.insert(v.end(), m.data + static_cast<ptrdiff_t>(y) * m.pitch, m.data + static_cast<ptrdiff_t>(y) * m.pitch + m.width);
    return v;
}

} // namespace afstest
