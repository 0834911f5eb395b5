/*
 * Owning wrappers that create an image or mask record in the constructor and release it in the
 * destructor, so a test can paint, call the code under test and compare pixels without cleanup.
 * Rectangles are half-open throughout, and pixel values pass as packed integers with luma from bit
 * 16 up. Creation is checked with a non-fatal expectation, so a failure is reported while the test
 * runs on.
 */
#pragma once
// Images and masks the skin feature tests paint and compare: owned
// records, pixel reads, fills.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"

#include <gtest/gtest.h>

#include <vector>

namespace skintest {

struct Image
{
    FRImg img{};
    Image(uint32_t f, int w, int h) { EXPECT_EQ(FRImgCreate(nullptr, &img, f, w, h), 0); }
    ~Image() { FRImgRelease(nullptr, &img); }
    // A copy would hold the same record and release it a second time.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    int luma(int x, int y) const { return int(FRImgGetPixel(&img, x, y) >> 16); }
    std::vector<uint32_t> pixels(const FRRect& r) const
    {
        // Values come row by row from the top left, so two results compare position by position
        // only for rectangles of equal size. The rectangle isn't clipped to the image.
        std::vector<uint32_t> v;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                v.push_back(FRImgGetPixel(&img, x, y));
        return v;
    }
    std::vector<uint32_t> pixels() const { return pixels(FRRect{0, 0, img.width, img.height}); }
    void box(const FRRect& r, uint32_t p)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                FRImgSetPixel(&img, x, y, p);
    }
    void fill(uint32_t p) { box(FRRect{0, 0, img.width, img.height}, p); }
    void disc(double cx, double cy, double r, uint32_t p)
    {
        // Scanning the whole image lets a disc hang over the border, where box needs a rectangle
        // that lies inside.
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    FRImgSetPixel(&img, x, y, p);
    }
};

// Created with every byte `value` and the whole mask as its valid
// rectangle.
struct Mask
{
    FRMask m{};
    Mask(int w, int h, uint8_t value = 0)
    {
        EXPECT_EQ(FRMaskCreate(nullptr, &m, w, h), 0);
        FRMaskSet(&m, value);
        // Set after creation so that the whole mask counts as valid, even when it is filled with
        // 0.
        m.valid = {0, 0, w, h};
    }
    ~Mask() { FRMaskRelease(nullptr, &m); }
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;
    uint8_t& at(int x, int y) { return m.data[y * m.pitch + x]; }
    void fill(int x0, int y0, int x1, int y1, uint8_t v = 200)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                at(x, y) = v;
    }
};

inline bool inEllipse(double x, double y, double cx, double cy, double rx, double ry)
{
    // Points on the outline count as inside: with centre 0, rx = 10 and ry = 5, the point (10, 0)
    // gives exactly 1.
    return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0;
}

} // namespace skintest
