/*
 * Creates, configures and releases the reshaper's handle, and copies or addresses image areas
 * plane by plane. FPInit builds a handle through FPInitTransform, FPSetIntensity may then change
 * its strengths, and FPUnInit or FPUninitTransform frees it with everything it owns. The image
 * helpers share planeSpans, which turns a format and an area into bytes and rows per plane, so a
 * new format has to be added there as well as in FPFormatUnit and ftFillOffscnData.
 */
#include "face/reshape/FPReshape.h"

#include "face/reshape/FPExpression.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool isPlanar420(uint32_t f) { return f == IMG_FMT_I420 || f == IMG_FMT_I420B; }
bool isSemi420(uint32_t f) { return f == IMG_FMT_NV12 || f == IMG_FMT_NV21; }

// Rows and bytes per row of each plane of a width x height area.
struct PlaneSpan
{
    // Bytes of picture data in a row, without the padding that the pitch may add.
    int64_t bytes;
    int64_t rows;
};

// Returns the number of planes and fills that many spans. A 640 x 480 area has chroma planes of
// 320 x 240 in I420 and one chroma plane of 640 bytes x 240 rows in NV12, where U and V alternate.
// Formats not named here count as one packed plane of unit bytes per pixel.
int planeSpans(uint32_t f, int32_t w, int32_t h, int32_t unit, PlaneSpan* spans)
{
    if (isPlanar420(f)) {
        spans[0] = {w, h};
        spans[1] = spans[2] = {w / 2, h / 2};
        return 3;
    }
    if (f == IMG_FMT_YUV422P) {
        spans[0] = {w, h};
        spans[1] = spans[2] = {w / 2, h};
        return 3;
    }
    if (isSemi420(f)) {
        spans[0] = {w, h};
        spans[1] = {w, h / 2};
        return 2;
    }
    if (f == IMG_FMT_YUV422LP) {
        spans[0] = {w, h};
        spans[1] = {w, h};
        return 2;
    }
    spans[0] = {int64_t(w) * unit, h};
    return 1;
}

} // namespace

int32_t FPFormatUnit(uint32_t f)
{
    switch (f) {
    case IMG_FMT_I420:
    case IMG_FMT_YUV422P:
    case IMG_FMT_I420B:
    case IMG_FMT_NV12:
    case IMG_FMT_NV21:
    case IMG_FMT_YUV422LP:
        return 1;
    case IMG_FMT_BGR24:
    case IMG_FMT_RGB24:
        return 3;
    default:
        return 2;
    }
}

long FPInitTransform(FPReshapeHandle** out)
{
    if (!out)
        return 2;
    // Zeroed memory keeps the pointers null until they are filled, so a half-built handle can be
    // released by the normal path below.
    FPReshapeHandle* h = static_cast<FPReshapeHandle*>(std::calloc(1, sizeof(FPReshapeHandle)));
    if (!h)
        return 4;
    h->model = static_cast<FPDistortModel*>(std::calloc(1, sizeof(FPDistortModel)));
    h->transform = static_cast<FPTransformInfo*>(std::calloc(1, sizeof(FPTransformInfo)));
    h->faceParams = static_cast<FPFaceParams*>(std::calloc(1, sizeof(FPFaceParams)));
    h->regions = static_cast<FPRegionList*>(std::calloc(1, sizeof(FPRegionList)));
    if (h->regions)
        h->regions->rects = static_cast<FRRect*>(std::calloc(3, sizeof(FRRect)));
    if (!h->model || !h->transform || !h->faceParams || !h->regions || !h->regions->rects) {
        // Clears only the local pointer; the caller's *out is written on success alone.
        FPUninitTransform(&h);
        return 4;
    }
    *out = h;
    return 0;
}

long FPInit(int32_t kind, int32_t sizeMode, FPReshapeHandle** out)
{
    // Checked before anything is allocated, so this return has nothing to release.
    if (sizeMode != 1 && sizeMode != 2)
        return 2;
    const long r = FPInitTransform(out);
    if (r)
        return r;
    (*out)->sizeMode = sizeMode;
    (*out)->kind = kind;
    (*out)->intensity[0] = 50;
    (*out)->intensity[1] = kind == FP_RESHAPE_EYE_FACE ? 50 : 0;
    return 0;
}

long FPSetIntensity(FPReshapeHandle* handle, int32_t* pair)
{
    if (!handle || !pair)
        return 2;
    for (int i = 0; i < 2; ++i) {
        if (pair[i] < 0)
            pair[i] = 0;
        if (pair[i] > 100)
            pair[i] = 100;
        // Zero stays zero and still means no effect, while the raised value stays hidden from the
        // caller: a pair of 3 and 150 comes back as 3 and 100, and the handle holds 5 and 100.
        handle->intensity[i] = (pair[i] >= 1 && pair[i] <= 4) ? 5 : pair[i];
    }
    return 0;
}

long FPUninitTransform(FPReshapeHandle** handle)
{
    if (!handle || !*handle)
        return 0;
    FPReshapeHandle* h = *handle;
    std::free(h->model);
    std::free(h->transform);
    // The region nodes are reached through faceParams, so they have to go before it; likewise
    // rects before regions.
    FPReleaseExpRegion(h->faceParams);
    std::free(h->faceParams);
    if (h->regions)
        std::free(h->regions->rects);
    std::free(h->regions);
    std::free(h);
    *handle = nullptr;
    return 0;
}

// The pointer comes by value, so the caller's own copy still holds the old address afterwards and
// must not be used again.
long FPUnInit(FPReshapeHandle* handle)
{
    FPUninitTransform(&handle);
    return 0;
}

void ftFillOffscnData(__tag_IMG_OFFSCREEN* view, const __tag_IMG_OFFSCREEN* image, int32_t x, int32_t y,
                      int32_t unit)
{
    if (!view || !image)
        return;
    const uint32_t f = image->format;
    const bool planarOrSemi = FPFormatUnit(f) == 1;
    view->plane[0] = image->plane[0] + int64_t(y) * image->pitch[0] + (planarOrSemi ? int64_t(x) : int64_t(x) * unit);
    view->pitch[0] = image->pitch[0];
    if (isPlanar420(f) || f == IMG_FMT_YUV422P) {
        // 4:2:0 chroma has half the rows, 4:2:2 has all of them.
        const int64_t row = isPlanar420(f) ? y / 2 : y;
        for (int p = 1; p <= 2; ++p) {
            view->plane[p] = image->plane[p] + row * image->pitch[p] + (x >> 1);
            view->pitch[p] = image->pitch[p];
        }
    } else if (isSemi420(f) || f == IMG_FMT_YUV422LP) {
        const int64_t row = isSemi420(f) ? (y >> 1) : y;
        // U and V sit in byte pairs, so the offset must be even or the two would swap. For NV12 at
        // (5, 7) the view starts at chroma row 3, byte 4.
        view->plane[1] = image->plane[1] + row * image->pitch[1] + (x & ~1);
        view->pitch[1] = image->pitch[1];
    }
}

void ftMemCopy2D(uint8_t* dst, int64_t dstPitch, const uint8_t* src, int64_t srcPitch, int64_t rowBytes,
                 int64_t rows)
{
    if (!dst || !src || rowBytes <= 0)
        return;
    for (int64_t r = 0; r < rows; ++r)
        std::memcpy(dst + r * dstPitch, src + r * srcPitch, size_t(rowBytes));
}

namespace {

void copyPlanes(__tag_IMG_OFFSCREEN* dst, const __tag_IMG_OFFSCREEN* src, int32_t w, int32_t h, int32_t unit,
                bool always)
{
    if (h < 1 || w < 1)
        return;
    PlaneSpan spans[3];
    const int n = planeSpans(src->format, w, h, unit, spans);
    for (int p = 0; p < n; ++p) {
        // Views of the same image share their planes; skipping them saves work and avoids memcpy
        // on overlapping memory.
        if (!always && dst->plane[p] == src->plane[p])
            continue;
        ftMemCopy2D(dst->plane[p], dst->pitch[p], src->plane[p], src->pitch[p], spans[p].bytes, spans[p].rows);
    }
}

} // namespace

void ftCopyOffscnData(__tag_IMG_OFFSCREEN* dst, const __tag_IMG_OFFSCREEN* src, int32_t width, int32_t height,
                      int32_t unit)
{
    if (!dst || !src)
        return;
    copyPlanes(dst, src, width, height, unit, false);
}

long ftCloneOffscnData(__tag_IMG_OFFSCREEN* dst, const __tag_IMG_OFFSCREEN* src, int32_t width, int32_t height,
                       int32_t unit)
{
    if (!dst || !src || width < 0 || height < 0)
        return 2;
    // A destination that already has a first plane is used as it stands, so its planes must be
    // large enough for the area.
    if (!dst->plane[0]) {
        PlaneSpan spans[3];
        const int n = planeSpans(src->format, width, height, unit, spans);
        int64_t total = 0;
        for (int p = 0; p < n; ++p) {
            // A pitch shorter than a row would make the rows overlap in the new block; it is
            // refused before allocating.
            if (src->pitch[p] < spans[p].bytes)
                return 2;
            total += int64_t(src->pitch[p]) * spans[p].rows;
        }
        // At least one byte is requested, since malloc(0) may return null and look like a failure.
        // An I420 area of 640 x 480 with pitches 640, 320 and 320 takes 307200 + 2 * 76800 =
        // 460800 bytes.
        uint8_t* block = static_cast<uint8_t*>(std::malloc(size_t(total > 0 ? total : 1)));
        if (!block)
            return 4;
        // Format, planes and pitches are set here; width and height remain the caller's job.
        dst->format = src->format;
        int64_t at = 0;
        for (int p = 0; p < n; ++p) {
            dst->plane[p] = block + at;
            dst->pitch[p] = src->pitch[p];
            at += int64_t(src->pitch[p]) * spans[p].rows;
        }
    }
    copyPlanes(dst, src, width, height, unit, true);
    return 0;
}
