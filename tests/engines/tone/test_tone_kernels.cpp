// The per-pixel kernels the tone chain spends its time in, pixel by pixel
// against their formulas over every code that decides their result, in the
// wide build and in the plain one: the saturation's table by largest channel
// (with a contrast table before it, rising or falling), the cross
// processing's blended lattice and its pair sums, and the vignetting's gain
// positions in 32 and in 64 bits.

#include "engines/tone/PhotoFilters.h"
#include "engines/tone/ToneRows.h"

#include "tone_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Runs f once in the build the process takes and once in the plain one,
// telling which.
void inEveryBuild(const std::function<void(const char* build)>& f)
{
    f(tone::wideKernels() ? "wide" : "plain");
    if (tone::wideKernels()) {
        tone::ScopedPlainKernels plain;
        f("plain");
    }
}

int clamp255(int v) { return std::min(255, std::max(0, v)); }

// Every pixel whose largest code is m with c (up to m) in the other two
// channels, with the largest in each of the three places.
TestImage everyLargestAndCode()
{
    std::vector<std::array<int, 3>> pixels;
    for (int m = 0; m < 256; ++m)
        for (int c = 0; c <= m; ++c) {
            pixels.push_back({c, c, m});
            pixels.push_back({c, m, c});
            pixels.push_back({m, c, c});
        }
    const int width = 997;
    TestImage img(width, int((pixels.size() + width - 1) / width), 2);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        uint8_t* p = img.at(int(i % width), int(i / width));
        for (int ch = 0; ch < 3; ++ch)
            p[ch] = uint8_t(pixels[i][std::size_t(ch)]);
    }
    return img;
}

} // namespace

TEST(ToneKernels, SaturationMatchesItsFormulaForEveryLargestChannelAndCode)
{
    const TestImage source = everyLargestAndCode();
    // Contrast 250 makes a falling table, which runs on its own before the
    // saturation; 20 and -60 rise and fold into it.
    for (int contrast : {0, 20, -60, 250})
        for (int saturation : {-100, -20, 45, 100}) {
            uint8_t table[256];
            for (int i = 0; i < 256; ++i)
                table[i] = uint8_t(i);
            if (contrast != 0)
                tone::contrastTable(contrast, table);
            inEveryBuild([&](const char* build) {
                TestImage img = source;
                ASSERT_EQ(ExecuteContrastSaturationImage(img.data(), img.width, img.height, img.stride, contrast,
                                                         saturation), 1);
                for (int y = 0; y < img.height; ++y)
                    for (int x = 0; x < img.width; ++x) {
                        const uint8_t* s = const_cast<TestImage&>(source).at(x, y);
                        const int v[3] = {table[s[0]], table[s[1]], table[s[2]]};
                        const int m = std::max({v[0], v[1], v[2]});
                        const int am = (50 - 128 * saturation * m) / 100;
                        for (int ch = 0; ch < 3; ++ch) {
                            const int a = (50 - 128 * saturation * v[ch]) / 100;
                            const int want = clamp255((128 * v[ch] - a + am) >> 7);
                            ASSERT_EQ(img.at(x, y)[ch], want)
                                << build << " build, contrast " << contrast << ", saturation " << saturation
                                << ", pixel " << int(s[0]) << "," << int(s[1]) << "," << int(s[2]) << " channel " << ch;
                        }
                    }
                // The row padding is never written.
                for (int y = 0; y < img.height; ++y)
                    for (int k = img.width * 3; k < img.stride; ++k)
                        ASSERT_EQ(img.bytes[std::size_t(y) * img.stride + k],
                                  source.bytes[std::size_t(y) * source.stride + k]);
            });
        }
}

TEST(ToneKernels, CrossProcessingIsTheTrilinearBlendOfTheLatticeAtEveryCode)
{
    // Every blue and green code with red at the codes around the lattice
    // planes, then every red code the same way; widths that leave one, two
    // and three pixels after the wide build's groups of four.
    const int planes[] = {0, 1, 15, 16, 17, 127, 128, 129, 239, 240, 254, 255};
    std::vector<std::array<int, 3>> pixels;
    for (int r : planes)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b)
                pixels.push_back({b, g, r});
    for (int g : planes)
        for (int r = 0; r < 256; ++r)
            for (int b : {0, 7, 16, 100, 255})
                pixels.push_back({b, g, r});
    for (int width : {1023, 1022, 1021, 3}) {
        const int height = int((pixels.size() + width - 1) / width);
        TestImage source(width, std::min(height, 800));
        const std::size_t n = std::min(pixels.size(), std::size_t(width) * source.height);
        for (std::size_t i = 0; i < n; ++i)
            for (int ch = 0; ch < 3; ++ch)
                source.at(int(i % width), int(i / width))[ch] = uint8_t(pixels[i][std::size_t(ch)]);
        inEveryBuild([&](const char* build) {
            TestImage img = source;
            ASSERT_EQ(ExecuteCrossProcessingImage(img.data(), img.width, img.height, img.stride), 1);
            for (std::size_t i = 0; i < std::size_t(width) * source.height; ++i) {
                const int x = int(i % width), y = int(i / width);
                const uint8_t* s = const_cast<TestImage&>(source).at(x, y);
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(img.at(x, y)[ch], crossProcessingReference(s, ch))
                        << build << " build, width " << width << ", pixel " << int(s[0]) << "," << int(s[1]) << ","
                        << int(s[2]) << " channel " << ch;
            }
        });
    }
}

TEST(ToneKernels, VignettingGainsAreTheSameInThirtyTwoAndSixtyFourBits)
{
    // Rows so wide that their square distances pass 2^31 take 64 bits; the
    // gain of each pixel is the table entry of its square distance either way.
    struct Size { int width, height; };
    for (const Size size : {Size{131, 77}, Size{100003, 3}}) {
        TestImage source(size.width, size.height, 1);
        source.photo(9);
        for (int amount : {1, 40, 100}) {
            const long long hw = (size.width + 1) >> 1, hh = (size.height + 1) >> 1;
            const long long span = hw * hw + hh * hh;
            int bits = 0;
            for (long long v = span; v > 0; v >>= 1)
                ++bits;
            const int shift = std::max(bits, 12) - 12;
            const long long last = span >> shift;
            inEveryBuild([&](const char* build) {
                TestImage img = source;
                ASSERT_EQ(ExecuteVignetting(img.data(), img.width, img.height, img.stride, amount), 1);
                for (int y = 0; y < size.height; ++y)
                    for (int x = 0; x < size.width; ++x) {
                        const long long dx = x - hw, dy = y - hh;
                        const long long i = std::min((dx * dx + dy * dy) >> shift, last);
                        const double r = double(i) * double(1LL << shift) / double(span);
                        const int gain = int(std::pow(2.0, 2.0 * r * (-0.02 * amount)) * 1024.0 + 0.5);
                        for (int ch = 0; ch < 3; ++ch)
                            ASSERT_EQ(img.at(x, y)[ch], (source.bytes[std::size_t(y) * source.stride + 3 * x + ch] * gain) >> 10)
                                << build << " build, " << size.width << " x " << size.height << ", amount " << amount
                                << ", pixel " << x << "," << y;
                    }
            });
        }
    }
}
