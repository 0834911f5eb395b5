/*
 * Recolours the masked area of a YUYV frame two pixels at a time, going from YUV through RGB to
 * HSV and back. afmImgClrBy_BGR_Mask clips the area to whole pairs, checks that the four planes
 * cover it and passes the address of the first luma byte to the lipstick or eye line pass. Both
 * passes run the same recolour loop and differ in their PassKind. The lipstick pass first
 * stretches the luma contrast in place, so its recolouring reads the stretched values.
 */
#include "face/makeup/AFMRecolor.h"

#include <algorithm>

#include "face/makeup/AFMColor.h"
#include "face/makeup/AFMYuvLayout.h"

using afm_layout::clampByte;

namespace {

constexpr uint32_t kYuyv = 0x21200013u;

// Takes image coordinates without a bounds test; the result may be read only where the position
// lies in the rectangle, which covers or the caller's clipping ensures.
inline const uint8_t* at(const AFMAreaMask& p, int64_t x, int64_t y)
{
    return p.data + (y - p.rect.top) * p.pitch + (x - p.rect.left);
}

bool covers(const AFMAreaMask& p, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    return p.data != nullptr && p.rect.left <= x0 && p.rect.top <= y0 && p.rect.right >= x1 && p.rect.bottom >= y1;
}

struct PassKind
{
    int weight;       // plane of the weights
    int blue, green, red;
    // With weight 255 and level 256 a shift of 8 gives d = 255, nearly the full change, while 7
    // gives 510.
    int shift;        // d = (w * level) >> shift
    bool takeSaturation;
};

// Both passes: per pair with a non-zero weight, each pixel's HSV takes the
// template's hue (and saturation, for the lips), the mix toward it is d/256
// per channel, and the pair is written back with the mean chroma.
void recolour(AFMImg* img, uint8_t* first, int64_t pitch, const AFMBGRMask& rec, int64_t width, int64_t height,
              const int64_t* levels, const PassKind& k)
{
    // The position is recovered from the byte offset, so pitch must be the frame's own row pitch:
    // with pitch 1280, offset 2572 gives row 2 and column 12 / 2 = 6.
    const int64_t off = first - img->plane[0];
    const int64_t y0 = off / pitch, x0 = (off % pitch) / 2;
    for (int64_t j = 0; j < height; ++j) {
        const int64_t y = y0 + j;
        uint8_t* row = first + j * pitch;
        for (int64_t i = 0; i + 1 < width; i += 2) {
            const int64_t x = x0 + i;
            const uint8_t* w = at(rec.plane[k.weight], x, y);
            // Both weights must be zero for a pair to keep its bytes; otherwise both pixels are
            // converted and rewritten, because they share one U and one V.
            if (w[0] == 0 && w[1] == 0)
                continue;
            uint8_t* g = row + 2 * i;
            uint32_t yuv[2];
            for (int p = 0; p < 2; ++p) {
                const int64_t d = (int64_t(w[p]) * levels[p]) >> k.shift;
                const uint32_t tr = 255u - at(rec.plane[k.red], x + p, y)[0];
                const uint32_t tg = 255u - at(rec.plane[k.green], x + p, y)[0];
                const uint32_t tb = 255u - at(rec.plane[k.blue], x + p, y)[0];
                const uint32_t tHsv = afmRGB2HSV((tr << 16) | (tg << 8) | tb);
                const uint32_t old = afmYUV2RGB((uint32_t(g[2 * p]) << 16) | (uint32_t(g[1]) << 8) | g[3]);
                const uint32_t pHsv = afmRGB2HSV(old);
                // Without the template's saturation the pixel's own is doubled and raised by 30:
                // 50 becomes 130, and from 113 on the result is 255.
                const uint32_t sat =
                    k.takeSaturation ? ((tHsv >> 8) & 0xFF) : std::min<uint32_t>(255, 2 * ((pHsv >> 8) & 0xFF) + 30);
                const uint32_t fresh = afmHSV2RGB((tHsv & 0xFF0000u) | (sat << 8) | (pHsv & 0xFF));
                uint32_t out = 0;
                // A d above 256 makes the old colour's share negative and carries the mix beyond
                // the fresh colour, hence the clamp: d = 510, fresh 100 and old 150 give 12900 >>
                // 8 = 50.
                for (int s = 16; s >= 0; s -= 8) {
                    const int64_t n = (fresh >> s) & 0xFF, o = (old >> s) & 0xFF;
                    out |= uint32_t(clampByte((n * d + o * (256 - d)) >> 8)) << s;
                }
                yuv[p] = afmRGB2YUV(out);
            }
            g[0] = uint8_t(yuv[0] >> 16);
            g[1] = uint8_t((((yuv[0] >> 8) & 0xFF) + ((yuv[1] >> 8) & 0xFF)) >> 1);
            g[2] = uint8_t(yuv[1] >> 16);
            g[3] = uint8_t(((yuv[0] & 0xFF) + (yuv[1] & 0xFF)) >> 1);
        }
    }
}

} // namespace

int64_t _AdjustYChannelContrast(AFMImg* img, const AFMAreaMask* mask)
{
    if (img == nullptr || mask == nullptr || mask->data == nullptr || img->format != kYuyv ||
        img->plane[0] == nullptr)
        return 0;
    const int64_t x0 = std::max<int64_t>(0, mask->rect.left), y0 = std::max<int64_t>(0, mask->rect.top);
    const int64_t y1 = std::min<int64_t>(img->height, mask->rect.bottom);
    int64_t x1 = std::min<int64_t>(img->width, mask->rect.right);
    // The width is made even, not the right edge: the range [3, 10) becomes [3, 9).
    x1 = x0 + ((x1 - x0) & ~int64_t(1));
    if (x0 >= x1 || y0 >= y1)
        return 0;
    int64_t sum = 0, count = 0;
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* p = img->plane[0] + y * img->pitch[0];
        // The pointer stands for column 0 so that m can be indexed by image column; it is read
        // only from x0 on, inside the rectangle.
        const uint8_t* m = at(*mask, 0, y);
        for (int64_t x = x0; x < x1; ++x)
            if (m[x] != 0) {
                // The weight only selects pixels here: a weight of 1 counts as much as 255 in the
                // mean.
                sum += p[2 * x];
                ++count;
            }
    }
    if (count == 0)
        return 0;
    const int64_t g = sum / count;
    uint8_t T[256];
    // For a mean of 100, luma 120 maps to 135, 40 to -5 and so to 0, and 200 to 275 and so to 255.
    for (int v = 0; v < 256; ++v)
        T[v] = clampByte(static_cast<int64_t>(1.75f * float(v - g) + float(g)));
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* p = img->plane[0] + y * img->pitch[0];
        const uint8_t* m = at(*mask, 0, y);
        for (int64_t x = x0; x < x1; ++x)
            if (m[x] != 0) {
                // The shares add up to 256, so even weight 255 can fall short of the table: Y =
                // 120 with T = 135 gives 34545 >> 8 = 134.
                const int64_t Y = p[2 * x];
                p[2 * x] = uint8_t(((256 - m[x]) * Y + m[x] * T[Y]) >> 8);
            }
    }
    return 0;
}

int64_t _TransImgBy_BGRMask_YUYV_Eyeline(void*, AFMImg* img, uint8_t* first, int64_t pitch, const AFMBGRMask* rec,
                                         int64_t width, int64_t height, const int64_t* levels)
{
    if (img == nullptr || first == nullptr || rec == nullptr || levels == nullptr || pitch <= 0)
        return 0;
    recolour(img, first, pitch, *rec, width, height, levels, PassKind{3, 0, 1, 2, 7, false});
    return 0;
}

int64_t _TransImgBy_BGRMask_YUYV_Lipstick(void*, AFMImg* img, uint8_t* first, int64_t pitch, const AFMBGRMask* rec,
                                          int64_t width, int64_t height, const int64_t* levels)
{
    if (img == nullptr || first == nullptr || rec == nullptr || levels == nullptr || pitch <= 0)
        return 0;
    // Covers plane 3's whole clipped rectangle, not just the width x height block, and must
    // precede recolour, which reads the luma changed here.
    _AdjustYChannelContrast(img, &rec->plane[3]);
    recolour(img, first, pitch, *rec, width, height, levels, PassKind{0, 1, 2, 3, 8, true});
    return 0;
}

int64_t afmImgClrBy_BGR_Mask(void* mem, AFMImg* img, const AFMBGRMask* rec, const int64_t* levels, int32_t kind)
{
    if (img == nullptr || rec == nullptr || levels == nullptr || rec->plane[0].data == nullptr)
        return -2;
    const AFMRect& r = rec->plane[0].rect;
    // The left edge goes up and the right edge down to an even column, so no pair is split: left 5
    // and right 11 give columns 6 to 9.
    const int64_t x0 = (std::max<int64_t>(0, r.left) + 1) & ~int64_t(1);
    const int64_t x1 = std::min<int64_t>(r.right, img->width) & ~int64_t(1);
    const int64_t y0 = std::max<int64_t>(0, r.top), y1 = std::min<int64_t>(r.bottom, img->height);
    if (x0 >= x1 || y0 >= y1)
        return -2;
    // Tested before the planes' extent, so a frame of another format gives 0 even when a plane is
    // too small.
    if (img->format != kYuyv || img->plane[0] == nullptr || (kind != 0 && kind != 2))
        return 0;
    // Every plane is read at the processed pixel's own position.
    for (const AFMAreaMask& p : rec->plane)
        if (!covers(p, x0, y0, x1, y1))
            return -2;
    uint8_t* first = img->plane[0] + y0 * img->pitch[0] + 2 * x0;
    if (kind == 2)
        return _TransImgBy_BGRMask_YUYV_Eyeline(mem, img, first, img->pitch[0], rec, x1 - x0, y1 - y0, levels);
    return _TransImgBy_BGRMask_YUYV_Lipstick(mem, img, first, img->pitch[0], rec, x1 - x0, y1 - y0, levels);
}
