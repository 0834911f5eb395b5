/*
 * Copies samples between packed or interleaved image memory and separate planes, with one entry
 * point per layout. In each entry point a non-zero toPlane reads the image into the planes and
 * zero writes the planes back. Shared templates do much of the work, taking a layout's byte
 * positions as arguments. No state is kept and no size is checked against a buffer, so the caller
 * must keep width, height and pitches within both sides. The RGB functions differ from the rest:
 * luma is computed from the pixel, and writing it back shifts the pixel's colours.
 */
#include "face/image/FRChannel.h"

#include "face/image/FRImg.h"
#include "face/image/FRImgFmt.h"

#include <algorithm>
#include <cstring>

namespace {

// Pitches count samples of T, not bytes, because they are added to T pointers. Step 3 with index 1
// touches samples 1, 4, 7 and so on, and a store leaves the other channels in between alone.
template <typename T>
void strided(T* image, uint32_t imagePitch, T* plane, uint32_t planePitch, uint32_t width, int32_t height,
             int32_t step, int32_t index, bool load)
{
    for (int32_t r = 0; r < height; ++r) {
        T* im = image + static_cast<ptrdiff_t>(r) * imagePitch + index;
        T* pl = plane + static_cast<ptrdiff_t>(r) * planePitch;
        // Without interleaving a row is one unbroken run and is copied whole; as this is memcpy,
        // image and plane must not overlap.
        if (step == 1) {
            if (load)
                std::memcpy(pl, im, sizeof(T) * width);
            else
                std::memcpy(im, pl, sizeof(T) * width);
            continue;
        }
        if (load)
            for (uint32_t j = 0; j < width; ++j)
                pl[j] = im[static_cast<ptrdiff_t>(j) * step];
        else
            for (uint32_t j = 0; j < width; ++j)
                im[static_cast<ptrdiff_t>(j) * step] = pl[j];
    }
}

// One 4-byte unit per pixel pair: the byte offsets of Y[2k], Y[2k + 1],
// C1[k] and C2[k].
template <int Y0, int Y1, int C1, int C2>
void pairs(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint8_t* c1, int32_t c1Pitch, uint8_t* c2,
           int32_t c2Pitch, uint32_t width, int32_t height, bool load)
{
    // Counts whole pairs, so an odd last pixel is not copied: width 7 moves 3 units, which is 6
    // pixels.
    const uint32_t n = width / 2;
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* im = image + static_cast<ptrdiff_t>(r) * imagePitch;
        uint8_t* py = y + static_cast<ptrdiff_t>(r) * yPitch;
        uint8_t* p1 = c1 + static_cast<ptrdiff_t>(r) * c1Pitch;
        uint8_t* p2 = c2 + static_cast<ptrdiff_t>(r) * c2Pitch;
        if (load)
            for (uint32_t k = 0; k < n; ++k) {
                const uint8_t* u = im + 4 * k;
                py[2 * k] = u[Y0];
                py[2 * k + 1] = u[Y1];
                p1[k] = u[C1];
                p2[k] = u[C2];
            }
        else
            for (uint32_t k = 0; k < n; ++k) {
                uint8_t* u = im + 4 * k;
                u[Y0] = py[2 * k];
                u[Y1] = py[2 * k + 1];
                u[C1] = p1[k];
                u[C2] = p2[k];
            }
    }
}

// Luma bytes of pair layouts: Y[2k] at byte Y0, Y[2k + 1] at byte Y1.
template <int Y0, int Y1>
void pairLuma(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width, int32_t height,
              bool load)
{
    // Whole pairs only, as in pairs. The two chroma bytes of a unit are never read or written, so
    // a store keeps the image's colours.
    const uint32_t n = width / 2;
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* im = image + static_cast<ptrdiff_t>(r) * imagePitch;
        uint8_t* py = y + static_cast<ptrdiff_t>(r) * yPitch;
        if (load)
            for (uint32_t k = 0; k < n; ++k) {
                py[2 * k] = im[4 * k + Y0];
                py[2 * k + 1] = im[4 * k + Y1];
            }
        else
            for (uint32_t k = 0; k < n; ++k) {
                im[4 * k + Y0] = py[2 * k];
                im[4 * k + Y1] = py[2 * k + 1];
            }
    }
}

// Limits the value before the cast, which would wrap otherwise: 260 would turn into 4 instead of
// 255.
inline uint8_t clamp255(int32_t v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

// The casts need arguments from 0 to 255, which holds for bytes and for expanded 5 and 6 bit
// channels.
inline uint8_t lumaOf(int32_t r, int32_t g, int32_t b)
{
    uint8_t y;
    FRRGB2Y(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), &y);
    return y;
}

// Three bytes per pixel with R at byte RI and B at byte BI.
template <int RI, int BI>
void rgbLuma(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width, int32_t height,
             bool load)
{
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* im = image + static_cast<ptrdiff_t>(r) * imagePitch;
        uint8_t* py = y + static_cast<ptrdiff_t>(r) * yPitch;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = im + 3 * x;
            // Needed in both directions: a store compares the new luma with the one the pixel has
            // now.
            const uint8_t l = lumaOf(p[RI], p[1], p[BI]);
            if (load) {
                py[x] = l;
            } else if (py[x] != l) {
                // Adding one difference to all three channels changes the brightness and keeps
                // their spacing until one of them is clamped: a difference of 10 turns (90, 104,
                // 250) into (100, 114, 255). Pixels whose luma already matches are skipped, so an
                // unedited plane writes back without any change to the image.
                const int32_t d = int32_t(py[x]) - l;
                p[0] = clamp255(p[0] + d);
                p[1] = clamp255(p[1] + d);
                p[2] = clamp255(p[2] + d);
            }
        }
    }
}

} // namespace

// Bits 4 to 7 of sampleType give the bytes per sample. Sizes 1 and 2 are handled, and any other
// returns FR_ERR_TYPE with nothing copied. Both pitches are in samples: an unpadded row of 640
// pixels with three 16-bit channels has pitch 1920, not 3840.
long FRAccessChannel(void* image, uint32_t imagePitch, void* plane, uint32_t planePitch, uint32_t width,
                     int32_t height, int32_t step, int32_t index, uint32_t sampleType, int64_t toPlane)
{
    const uint32_t bytes = (sampleType >> 4) & 0xFu;
    if (bytes == 1)
        strided(static_cast<uint8_t*>(image), imagePitch, static_cast<uint8_t*>(plane), planePitch, width, height,
                step, index, toPlane != 0);
    else if (bytes == 2)
        strided(static_cast<uint16_t*>(image), imagePitch, static_cast<uint16_t*>(plane), planePitch, width, height,
                step, index, toPlane != 0);
    else
        return FR_ERR_TYPE;
    return FR_OK;
}

void FRAccessChannel_YC1YC2(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint8_t* c1,
                            int32_t c1Pitch, uint8_t* c2, int32_t c2Pitch, uint32_t width, int32_t height,
                            int64_t toPlane)
{
    // The four bytes of a unit are Y, C1, Y, C2.
    pairs<0, 2, 1, 3>(image, imagePitch, y, yPitch, c1, c1Pitch, c2, c2Pitch, width, height, toPlane != 0);
}

void FRAccessChannel_C1YC2Y(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint8_t* c1,
                            int32_t c1Pitch, uint8_t* c2, int32_t c2Pitch, uint32_t width, int32_t height,
                            int64_t toPlane)
{
    // The four bytes of a unit are C1, Y, C2, Y, so luma sits on the odd bytes.
    pairs<1, 3, 0, 2>(image, imagePitch, y, yPitch, c1, c1Pitch, c2, c2Pitch, width, height, toPlane != 0);
}

void FRAccessChannel_Y1VY0U(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint8_t* c1,
                            int32_t c1Pitch, uint8_t* c2, int32_t c2Pitch, uint32_t width, int32_t height,
                            int64_t toPlane)
{
    // Each pair is stored back to front, the later pixel first: bytes 10, 20, 30, 40 give Y 30 and
    // then 10, C1 40 and C2 20.
    pairs<2, 0, 3, 1>(image, imagePitch, y, yPitch, c1, c1Pitch, c2, c2Pitch, width, height, toPlane != 0);
}

// A group of 16 bytes serves 8 pixels: 8 luma bytes, then 4 of C1, then 4 of C2. Chroma planes
// therefore advance by 4 where the luma plane advances by 8.
void FRAccessChannel_Y8C44(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint8_t* c1,
                           int32_t c1Pitch, uint8_t* c2, int32_t c2Pitch, uint32_t width, int32_t height,
                           int64_t toPlane)
{
    // Only whole groups are moved: a width of 20 gives 2 groups, and the last 4 pixels stay as
    // they are on the receiving side.
    const uint32_t n = width / 8;
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* im = image + static_cast<ptrdiff_t>(r) * imagePitch;
        uint8_t* py = y + static_cast<ptrdiff_t>(r) * yPitch;
        uint8_t* p1 = c1 + static_cast<ptrdiff_t>(r) * c1Pitch;
        uint8_t* p2 = c2 + static_cast<ptrdiff_t>(r) * c2Pitch;
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t* g = im + 16 * k;
            if (toPlane) {
                std::memcpy(py + 8 * k, g, 8);
                std::memcpy(p1 + 4 * k, g + 8, 4);
                std::memcpy(p2 + 4 * k, g + 12, 4);
            } else {
                std::memcpy(g, py + 8 * k, 8);
                std::memcpy(g + 8, p1 + 4 * k, 4);
                std::memcpy(g + 12, p2 + 4 * k, 4);
            }
        }
    }
}

// For chroma that lies apart from luma, with C1 and C2 alternating. pairCount is the number of
// pairs in a row, not pixels or bytes: 320 pairs span 640 bytes of chroma and fill 320 bytes in
// each plane.
void FRAccessChannel_C1C2(uint8_t* chroma, int32_t chromaPitch, uint8_t* c1, int32_t c1Pitch, uint8_t* c2,
                          int32_t c2Pitch, uint32_t pairCount, int32_t height, int64_t toPlane)
{
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* im = chroma + static_cast<ptrdiff_t>(r) * chromaPitch;
        uint8_t* p1 = c1 + static_cast<ptrdiff_t>(r) * c1Pitch;
        uint8_t* p2 = c2 + static_cast<ptrdiff_t>(r) * c2Pitch;
        if (toPlane)
            for (uint32_t k = 0; k < pairCount; ++k) {
                p1[k] = im[2 * k];
                p2[k] = im[2 * k + 1];
            }
        else
            for (uint32_t k = 0; k < pairCount; ++k) {
                im[2 * k] = p1[k];
                im[2 * k + 1] = p2[k];
            }
    }
}

// Handles three interleaved samples per pixel. An 8-bit image goes with 8-bit planes, a 14-bit
// image with 16-bit or 8-bit planes; any other pairing returns with nothing moved, and the caller
// gets no error code. Each pitch counts samples of its own side, so a 14-bit image's pitch is in
// 16-bit units.
void FRAccessChannel_YC1C2(void* image, int32_t imagePitch, uint32_t imageType, void* y, int32_t yPitch, void* c1,
                           int32_t c1Pitch, void* c2, int32_t c2Pitch, uint32_t planeType, uint32_t width,
                           int32_t height, int64_t toPlane)
{
    const bool load = toPlane != 0;
    void* planes[3] = {y, c1, c2};
    const int32_t pitches[3] = {yPitch, c1Pitch, c2Pitch};
    if (imageType == FR_SAMPLE_U8 && planeType == FR_SAMPLE_U8) {
        for (int c = 0; c < 3; ++c)
            strided(static_cast<uint8_t*>(image), imagePitch, static_cast<uint8_t*>(planes[c]), pitches[c], width,
                    height, 3, c, load);
        return;
    }
    if (imageType != FR_SAMPLE_U14 || (planeType != FR_SAMPLE_U16 && planeType != FR_SAMPLE_U8))
        return;
    for (int32_t r = 0; r < height; ++r) {
        uint16_t* im = static_cast<uint16_t*>(image) + static_cast<ptrdiff_t>(r) * imagePitch;
        for (int c = 0; c < 3; ++c) {
            if (planeType == FR_SAMPLE_U16) {
                uint16_t* pl = static_cast<uint16_t*>(planes[c]) + static_cast<ptrdiff_t>(r) * pitches[c];
                for (uint32_t x = 0; x < width; ++x) {
                    uint16_t& s = im[3 * x + c];
                    // Scaling by 4 spreads 14-bit values over 16 bits, and the store rounds to the
                    // nearest step of 4: 1000 loads as 4000, and (4000 + 2) >> 2 gives 1000 again.
                    if (load)
                        pl[x] = static_cast<uint16_t>(s << 2);
                    else
                        s = static_cast<uint16_t>((pl[x] + 2u) >> 2);
                }
            } else {
                uint8_t* pl = static_cast<uint8_t*>(planes[c]) + static_cast<ptrdiff_t>(r) * pitches[c];
                for (uint32_t x = 0; x < width; ++x) {
                    // Eight bits keep one step in 64, rounded on load: 100 becomes 132 >> 6 = 2
                    // and is stored back as 128. The other way round is exact, since a byte stored
                    // as 14 bits loads as the same byte.
                    uint16_t& s = im[3 * x + c];
                    // The top 32 values of 14-bit data would round to 256.
                    if (load)
                        pl[x] = static_cast<uint8_t>(std::min(255u, (s + 32u) >> 6));
                    else
                        s = static_cast<uint16_t>(pl[x] << 6);
                }
            }
        }
    }
}

// Steps over the 8 chroma bytes that close each group, so a store leaves them intact. Pixels after
// the last full group of 8 are not moved.
void FRAccessLuminChannel_Y8C44(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width,
                                int32_t height, int64_t toPlane)
{
    const uint32_t n = width / 8;
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* im = image + static_cast<ptrdiff_t>(r) * imagePitch;
        uint8_t* py = y + static_cast<ptrdiff_t>(r) * yPitch;
        for (uint32_t k = 0; k < n; ++k) {
            if (toPlane)
                std::memcpy(py + 8 * k, im + 16 * k, 8);
            else
                std::memcpy(im + 16 * k, py + 8 * k, 8);
        }
    }
}

void FRAccessLuminChannel_Y1VY0U(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width,
                                 int32_t height, int64_t toPlane)
{
    // Luma of the reversed pairs: Y[2k] is at byte 2 and Y[2k + 1] at byte 0.
    pairLuma<2, 0>(image, imagePitch, y, yPitch, width, height, toPlane != 0);
}

void FRAccessLuminChannel_Y2C11(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width,
                                int32_t height, int64_t toPlane)
{
    // Both luma bytes lead the unit, and the two bytes after them are left alone.
    pairLuma<0, 1>(image, imagePitch, y, yPitch, width, height, toPlane != 0);
}

void FRAccessLuminChannel_RGB888(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width,
                                 int32_t height, int64_t toPlane)
{
    // R is the first byte and B the third. The order matters only for computing luma, since a
    // store shifts all three bytes alike.
    rgbLuma<0, 2>(image, imagePitch, y, yPitch, width, height, toPlane != 0);
}

void FRAccessLuminChannel_BGR888(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width,
                                 int32_t height, int64_t toPlane)
{
    // As for RGB888 with the ends swapped: B is the first byte and R the third.
    rgbLuma<2, 0>(image, imagePitch, y, yPitch, width, height, toPlane != 0);
}

// Follows the scheme of rgbLuma for pixels of two bytes, unpacking to 8-bit channels and packing
// again only where the luma has changed.
void FRAccessLuminChannel_RGB565(uint8_t* image, int32_t imagePitch, uint8_t* y, int32_t yPitch, uint32_t width,
                                 int32_t height, int64_t toPlane)
{
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* im = image + static_cast<ptrdiff_t>(r) * imagePitch;
        uint8_t* py = y + static_cast<ptrdiff_t>(r) * yPitch;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = im + 2 * x;
            // Put together from single bytes, low byte first, so the result does not depend on the
            // host's byte order.
            const uint32_t word = p[0] | uint32_t(p[1]) << 8;
            // Each channel lands in the top bits of a byte with the low bits zero, so 0xFFFF
            // expands to 248, 252 and 248, not to 255.
            const int32_t R = (word >> 8) & 0xF8, G = (word >> 3) & 0xFC, B = (word & 0x1F) << 3;
            const uint8_t l = lumaOf(R, G, B);
            if (toPlane) {
                py[x] = l;
                continue;
            }
            // Leaving equal pixels alone keeps their bits exactly as they were.
            if (py[x] == l)
                continue;
            const int32_t d = int32_t(py[x]) - l;
            const uint32_t r2 = clamp255(R + d), g2 = clamp255(G + d), b2 = clamp255(B + d);
            // Packing drops the low 3 bits of R and B and the low 2 of G: with a difference of 12,
            // a channel at 80 becomes 92, which is kept in G but stored as 88 in R or B.
            const uint32_t out = (r2 & 0xF8) << 8 | (g2 & 0xFC) << 3 | b2 >> 3;
            p[0] = static_cast<uint8_t>(out);
            p[1] = static_cast<uint8_t>(out >> 8);
        }
    }
}
