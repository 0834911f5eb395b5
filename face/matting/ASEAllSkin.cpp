// The whole-frame skin-colour mask of the skin extractor, still and
// blended over a sequence, and the colour distances of its video mode.
#include <algorithm>
#include <cstring>

#include "face/matting/ASEHandle.h"
#include "face/matting/ASESkinExtract.h"
#include "face/matting/FMImgZoom.h"
#include "face/matting/FMMem.h"
#include "face/matting/FMSkinLUT.h"

namespace {

// Takes the same six layouts as ASE_FormatAccepted.
bool wholeFrameFormat(uint32_t f)
{
    return f == FM_FMT_YUYV || f == FM_FMT_YUV420VU || f == FM_FMT_YUV420LP || f == FM_FMT_YUV420Planar ||
           f == FM_FMT_YUV422LP || f == FM_FMT_YUV422Planar;
}

// A record filled in here shares its data pointer with h->ownMask: the handle stays the owner, and
// its next self-sizing call releases that memory.
long sizeWholeFrameMask(ASEHandle* h, const FMImg* image, FMMask* mask)
{
    if (mask->data) {
        // The ratios are compared after integer division: a 1280x720 image takes a 320x180 mask (4
        // and 4). The pitch must be the width rounded up to 4, so 322 needs 324.
        if (mask->width <= 0 || mask->height <= 0 || image->width / mask->width != image->height / mask->height ||
            mask->pitch != (mask->width + 3) / 4 * 4)
            return -4009;
        return 0;
    }
    const int64_t area = int64_t(image->width) * image->height;
    // Finds the smallest whole divisor that meets the pixel limit: 1920x1080 gives 518,400 at g =
    // 2 and 230,400 at g = 3, so the mask becomes 640x360.
    int64_t g = 1;
    while (area / (g * g) > 262144) ++g;
    FM_MskRelease(h->mem, h->ownMask);
    const long rc = FM_MskCreate(h->mem, h->ownMask, int32_t(std::max<int64_t>(1, image->width / g)),
                                 int32_t(std::max<int64_t>(1, image->height / g)));
    if (rc < 0) return rc;
    *mask = *h->ownMask;
    return 0;
}

// The frame reduced to the mask's size, then brought to YUYV.
long reducedYuyv(void* mem, const FMImg* image, const FMMask* mask, FMImg* small, FMImg* yuyv)
{
    long rc = FM_ImgCreate(mem, small, image->format, mask->width, mask->height);
    if (rc >= 0) rc = FM_ImgZoomOut_Simple(mem, image, small);
    if (rc < 0) return rc;
    // Both records now share one buffer, which the caller has to release once.
    if (small->format == FM_FMT_YUYV) {
        *yuyv = *small;
        return 0;
    }
    rc = FM_ImgCreate(mem, yuyv, FM_FMT_YUYV, small->width, small->height);
    if (rc >= 0) rc = FM_ImgTrans(small, yuyv);
    return rc;
}

} // namespace

long ASE_Image_AllSkinExtract(ASEHandle* h, const FMImg* image, FMMask* mask)
{
    if (!h || !image || !mask) return -4003;
    if (!wholeFrameFormat(image->format)) return -4004;
    long rc = sizeWholeFrameMask(h, image, mask);
    if (rc < 0) return rc;
    // The loop below writes pixels in pairs, so the last column of an odd width keeps this zero.
    std::memset(mask->data, 0, size_t(mask->pitch) * mask->height);
    FMImg small{}, yuyv{};
    rc = reducedYuyv(h->mem, image, mask, &small, &yuyv);
    // The loop walks the YUYV rows by the mask's size, so a smaller image would be read past its
    // end.
    if (rc >= 0 && (yuyv.width != mask->width || yuyv.height != mask->height)) rc = -4002;
    if (rc >= 0 && yuyv.format != FM_FMT_YUYV) rc = -4004;
    if (rc >= 0) {
        for (int32_t y = 0; y < mask->height; ++y) {
            const uint8_t* s = yuyv.plane[0] + size_t(y) * yuyv.pitch[0];
            uint8_t* d = mask->data + size_t(y) * mask->pitch;
            for (int32_t x = 0; x + 1 < mask->width; x += 2, s += 4) {
                // The bytes are Y0 U Y1 V: two lumas share one chroma pair.
                d[x] = FM_SkinLikelihood(s[0], s[1], s[3]);
                d[x + 1] = FM_SkinLikelihood(s[2], s[1], s[3]);
            }
        }
    }
    // With YUYV input both records hold the same plane, and releasing both would free it twice.
    if (yuyv.plane[0] != small.plane[0]) FM_ImgRelease(h->mem, &yuyv);
    FM_ImgRelease(h->mem, &small);
    return rc < 0 ? rc : 0;
}

long ASE_Video_AllSkinExtract(ASEHandle* h, const FMImg* image, FMMask* mask)
{
    long rc = ASE_Image_AllSkinExtract(h, image, mask);
    if (rc < 0) return rc;
    FMMask*& kept = h->prevAllMask;
    if (kept && (kept->width != mask->width || kept->height != mask->height)) {
        // A kept mask of another size is no history for this one: start again.
        FM_MskRelease(h->mem, kept);
        FM_JMemFree(h->mem, kept);
        kept = nullptr;
    }
    // Without history the new mask goes out unblended and is kept as the start of the sequence.
    if (!kept) {
        kept = static_cast<FMMask*>(FM_JMemAlloc(h->mem, sizeof(FMMask)));
        if (!kept) return -201;
        *kept = FMMask{};
        if ((rc = FM_MskCreate(h->mem, kept, mask->width, mask->height)) < 0) return rc;
        // Copied by rows because each mask has its own pitch.
        for (int32_t y = 0; y < mask->height; ++y)
            std::memcpy(kept->data + size_t(y) * kept->pitch, mask->data + size_t(y) * mask->pitch, size_t(mask->width));
        return 0;
    }
    for (int32_t y = 0; y < mask->height; ++y) {
        uint8_t* c = mask->data + size_t(y) * mask->pitch;
        uint8_t* p = kept->data + size_t(y) * kept->pitch;
        for (int32_t x = 0; x < mask->width; ++x) {
            const int32_t pv = p[x], cv = c[x];
            // The kept value counts three times when the likelihood rises and once when it falls,
            // so the lower value always dominates: 100 then 200 gives 125, and so does 200 then
            // 100.
            const uint8_t b = uint8_t(pv < cv ? (3 * pv + cv) / 4 : (pv + 3 * cv) / 4);
            // The blended value, not the raw one, becomes the history, so older frames keep a
            // fading influence.
            c[x] = p[x] = b;
        }
    }
    return 0;
}

// The packed colour holds the partner of c0 in its lowest byte, then those of c1 and c2.
int32_t _GetDist(uint32_t c2, uint32_t c1, int32_t c0, int32_t packed)
{
    const uint32_t k0 = uint32_t(packed) & 0xff, k1 = (uint32_t(packed) >> 8) & 0xff, k2 = (uint32_t(packed) >> 16) & 0xff;
    // Negative differences wrap in unsigned arithmetic, yet their squares come out right:
    // differences of 3, -1 and -8 for d1, d0 and d2 give 18 + 4 + 2 = 24.
    const uint32_t d1 = c1 - k1, d0 = uint32_t(c0) - k0, d2 = c2 - k2;
    return int32_t(2 * d1 * d1 + 4 * d0 * d0 + d2 * d2 / 32);
}

// The weights differ from those of _GetDist, so distances from the two can't be compared: here the
// third component counts double and the first only 1/64.
int32_t _GetDist_Opti(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t b0, uint32_t b1, uint32_t b2)
{
    const uint32_t d2 = a2 - b2, d0 = a0 - b0, d1 = a1 - b1;
    return int32_t(2 * d2 * d2 + d0 * d0 / 64 + d1 * d1);
}
