#pragma once

// What the skin-tone and teeth tests share: a context on a frame with a
// mask of the test's choosing installed, pixel access on interior copies,
// and a counting allocation gate.

#include "face/image/FRImg.h"
#include "face/skin/AFSContext.h"
#include "face/skin/AFSSkinMask.h"
#include "face/skin/afs_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace afstone {

// An interior (FRImgFormat) copy of a record with a public index.
inline FRImg interior(const FRImg& img)
{
    FRImg i{};
    AFS_TransToInteriorImgFmt(&i, &img);
    return i;
}

inline void fill(FRImg* img, const std::function<uint32_t(int, int)>& yuv)
{
    FRImg i = interior(*img);
    for (int y = 0; y < i.height; ++y)
        for (int x = 0; x < i.width; ++x)
            FRImgSetPixel(&i, x, y, yuv(x, y));
}

inline uint32_t pixel(const FRImg& img, int x, int y)
{
    FRImg i = interior(img);
    return FRImgGetPixel(&i, x, y);
}

// The frame's bytes (every plane, chunky buffer) for byte-exact comparison.
inline std::vector<uint8_t> bytes(const FRImg& img, size_t n) { return {img.chunky.data, img.chunky.data + n}; }

// Resets the context to the frame with one face and installs a mask of
// w x h cells with the given values.
inline void installMask(AFSContext* c, FRImg* frame, const FRRect& face, int w, int h,
                        const std::function<uint8_t(int, int)>& value)
{
    afstest::Faces faces;
    faces.add(face, 0, 0);
    ASSERT_EQ(AFS_ResetFacesInImage(c, frame, faces.get()), 0);
    std::vector<uint8_t> cells(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            cells[static_cast<size_t>(y) * w + x] = value(x, y);
    FRImg m{};
    m.width = w;
    m.height = h;
    m.format = AFS_FMT_GREY;
    m.chunky.pitch = w;
    m.chunky.data = cells.data();
    ASSERT_EQ(AFS_SkinMaskSet(c, &m), 0);
}

// A gate that records the largest allocation and the sizes of all.
struct AllocRecorder
{
    static std::atomic<uint64_t>& largest()
    {
        static std::atomic<uint64_t> v{0};
        return v;
    }
    static std::vector<uint64_t>& sizes()
    {
        static std::vector<uint64_t> v;
        return v;
    }
    static bool gate(uint64_t size)
    {
        if (size > largest())
            largest() = size;
        sizes().push_back(size);
        return true;
    }
    AllocRecorder()
    {
        largest() = 0;
        sizes().clear();
        FRJMemSetAllocGate(gate);
    }
    ~AllocRecorder() { FRJMemSetAllocGate(nullptr); }
};

// A mask record over a vector of cells.
struct CellMask
{
    std::vector<uint8_t> cells;
    FRMask m{};
    CellMask(int w, int h, const std::function<uint8_t(int, int)>& value, int pitch = 0)
    {
        pitch = pitch ? pitch : (w + 3) / 4 * 4;
        cells.assign(static_cast<size_t>(pitch) * (h > 0 ? h : 1), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                cells[static_cast<size_t>(y) * pitch + x] = value(x, y);
        m.data = cells.data();
        m.pitch = pitch;
        m.width = w;
        m.height = h;
        m.valid = FRRect{0, 0, w, h};
    }
    uint8_t at(int x, int y) const { return cells[static_cast<size_t>(y) * m.pitch + x]; }
};

} // namespace afstone
