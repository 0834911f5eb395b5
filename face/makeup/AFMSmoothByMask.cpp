/*
 * Blurs the masked pixels of an image in place, each by its own weight. afmImgSmoothByMask checks
 * the rectangle and sends YUYV frames to their own entry point; both then run the same smooth
 * loop, which reaches pixels only through the get and set callbacks and so does not depend on the
 * format.
 */
#include "face/makeup/AFMSmoothByMask.h"

#include <algorithm>

namespace {

constexpr uint32_t kYuyv = 0x21200013u;

// Right and bottom are exclusive and may equal the image size. An empty rectangle within these
// limits passes and leaves smooth nothing to do.
bool inside(const AFMImg* img, const AFMRect& r)
{
    return r.left >= 0 && r.top >= 0 && r.right <= img->width && r.bottom <= img->height;
}

template <class Get, class Set>
void smooth(const AFMAreaMask& mask, int64_t radius, int64_t strength, Get get, Set set)
{
    const AFMRect& r = mask.rect;
    // Strengths beyond this only overflow (k is limited by the mix's clamp).
    strength = std::min<int64_t>(strength, int64_t(1) << 32);
    // The rectangle's edges are 32-bit, so this radius still spans any of them, while x + radius +
    // 1 cannot overflow.
    radius = std::min<int64_t>(radius, int64_t(1) << 32);
    for (int64_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* m = mask.data + (y - r.top) * mask.pitch;
        for (int64_t x = r.left; x < r.right; ++x) {
            // At strength 256, weight 3 gives 1 * 256 and is skipped, while weight 4 gives 2 * 256
            // = 512 and is mixed with k = 2.
            const int64_t v = ((int64_t(m[x - r.left]) * 160) >> 8) * strength;
            if (v < 512)
                continue;
            const int64_t k = v >> 8;
            const int64_t wx0 = std::max<int64_t>(r.left, x - radius), wx1 = std::min<int64_t>(r.right, x + radius + 1);
            const int64_t wy0 = std::max<int64_t>(r.top, y - radius), wy1 = std::min<int64_t>(r.bottom, y + radius + 1);
            int64_t sum[3] = {0, 0, 0};
            for (int64_t j = wy0; j < wy1; ++j)
                for (int64_t i = wx0; i < wx1; ++i) {
                    const uint32_t p = get(i, j);
                    sum[0] += (p >> 16) & 0xFF;
                    sum[1] += (p >> 8) & 0xFF;
                    sum[2] += p & 0xFF;
                }
            // At least 1, since the window contains the pixel itself; the mean below rounds to
            // nearest, so a sum of 905 over 9 pixels gives 101.
            const int64_t n = (wx1 - wx0) * (wy1 - wy0);
            const uint32_t own = get(x, y);
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                const int64_t s = 16 - 8 * c;
                const int64_t mean = (sum[c] + n / 2) / n;
                // A k above 256 pushes the pixel past the mean, so the result needs the clamp: k =
                // 636, mean 100 and own value 110 give 85.
                const int64_t o = (mean * k + int64_t((own >> s) & 0xFF) * (256 - k) + 128) >> 8;
                out |= uint32_t(std::clamp<int64_t>(o, 0, 255)) << s;
            }
            set(x, y, out);
        }
    }
}

} // namespace

int64_t afmImgSmoothByMask_YUYV_Arm(void*, AFMImg* img, const AFMAreaMask* mask, int64_t radius, int64_t strength)
{
    if (img == nullptr || mask == nullptr || mask->data == nullptr)
        return -2;
    if (radius <= 0 || strength <= 0)
        return 0;
    if (img->format != kYuyv)
        return -101;
    smooth(*mask, radius, strength, [img](int64_t x, int64_t y) { return afmImgGetPixel_YUYV(img, x, y); },
           [img](int64_t x, int64_t y, uint32_t v) { afmImgSetPixel_YUYV(img, x, y, v); });
    return 0;
}

int64_t afmImgSmoothByMask(void* mem, AFMImg* img, const AFMAreaMask* mask, int64_t radius, int64_t strength)
{
    if (img == nullptr || mask == nullptr || mask->data == nullptr)
        return -2;
    // Tested before radius and strength, so a rectangle outside the image is reported even when
    // there is nothing to smooth.
    if (!inside(img, mask->rect))
        return -1004;
    if (img->format == kYuyv)
        return afmImgSmoothByMask_YUYV_Arm(mem, img, mask, radius, strength);
    if (radius <= 0 || strength <= 0)
        return 0;
    smooth(*mask, radius, strength, [img](int64_t x, int64_t y) { return afmImgGetPixel(img, x, y); },
           [img](int64_t x, int64_t y, uint32_t v) { afmImgSetPixel(img, x, y, v); });
    return 0;
}
