/*
 * Allocates, copies, converts, measures and frees the frame, mask, generic image and face-list
 * records on the C heap; state lives in the caller's records. Frame creation, copying and release
 * take their planes from FM_ImgLayout, so they agree on which planes a format has. Masks and
 * generic images turn into each other as views that share bytes, and just one record may free
 * them. The face-list copies pass through checkFaces, then copyFaces with a coordinate mapping,
 * and the result is later handed to FM_FaceinfoRelease.
 */
#include "face/matting/FMImage.h"

#include "face/matting/FMMath.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long kBadValue = -4002;
constexpr long kNull = -4003;
constexpr long kFormat = -4004;
constexpr long kNoFaces = -4005;
constexpr long kNoRects = -4010;
constexpr long kNoMemory = -201;

// Rounds a row length up to a multiple of 4: 5 gives (8 / 4) * 4 = 8, while 8 stays 8 and 0 stays
// 0.
int32_t P(int32_t n) { return ((n + 3) / 4) * 4; }

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The row index is widened before the multiplication, so on 64-bit targets the offset of a large
// mask does not overflow 32 bits.
uint8_t* maskRow(const FMMask* m, int32_t y) { return m->data + static_cast<ptrdiff_t>(y) * m->pitch; }

} // namespace

// Works on a local record and stores it at the end, so an unknown format leaves the caller's
// layout untouched. Halved sizes round down: a 5 x 5 frame with separate U and V at half height
// has a Y plane of 8 x 5 bytes and chroma planes of P(2) = 4 by 2 rows.
bool FM_ImgLayout(uint32_t format, int32_t width, int32_t height, FMPlaneLayout* layout)
{
    FMPlaneLayout l{};
    switch (format) {
    case FM_FMT_BGR:
    case FM_FMT_YUV:
        l = {1, {P(3 * width), 0, 0}, {height, 0, 0}};
        break;
    case FM_FMT_YUYV:
        l = {1, {P(2 * width), 0, 0}, {height, 0, 0}};
        break;
    case FM_FMT_YUV420VU:
    case FM_FMT_YUV420LP:
        // Halving before doubling drops the odd column from the interleaved chroma: width 9 gives
        // 2 * 4 = 8 bytes per row, where the Y row takes P(9) = 12.
        l = {2, {P(width), P(2 * (width / 2)), 0}, {height, height / 2, 0}};
        break;
    case FM_FMT_YUV420Planar:
        l = {3, {P(width), P(width / 2), P(width / 2)}, {height, height / 2, height / 2}};
        break;
    case FM_FMT_YUV422LP:
        l = {2, {P(width), P(2 * (width / 2)), 0}, {height, height, 0}};
        break;
    case FM_FMT_YUV422Planar:
        l = {3, {P(width), P(width / 2), P(width / 2)}, {height, height, height}};
        break;
    default:
        return false;
    }
    *layout = l;
    return true;
}

long FM_ImgCreate(void*, FMImg* img, uint32_t format, int32_t width, int32_t height)
{
    if (!img)
        return kNull;
    FMPlaneLayout l;
    if (!FM_ImgLayout(format, width, height, &l))
        return kFormat;
    // Format and size are stored before the first allocation, because FM_ImgRelease derives the
    // planes to free from them, also after a creation that failed part-way.
    img->format = format;
    img->width = width;
    img->height = height;
    // The record has four pitches but a layout describes three planes, so the last pitch is set to
    // 0.
    for (int p = 0; p < 4; ++p)
        img->pitch[p] = p < 3 ? l.pitch[p] : 0;
    for (int p = 0; p < l.planes; ++p) {
        const int64_t bytes = int64_t{l.pitch[p]} * l.rows[p];
        // A skipped plane keeps the pointer the caller had there, and FM_ImgRelease would free it.
        // The record should therefore arrive with null plane pointers.
        if (bytes <= 0)
            continue;
        img->plane[p] = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
        // Planes allocated so far stay in the record; the caller still has to release it.
        if (!img->plane[p])
            return kNoMemory;
    }
    return 0;
}

void FM_ImgRelease(void*, FMImg* img)
{
    if (!img)
        return;
    FMPlaneLayout l;
    // The plane count comes from the stored format, so the format must not change between creation
    // and release.
    if (!FM_ImgLayout(img->format, img->width, img->height, &l))
        return;
    for (int p = 0; p < l.planes; ++p) {
        std::free(img->plane[p]);
        // Nulling the pointer makes a second release harmless, since freeing null does nothing.
        img->plane[p] = nullptr;
    }
}

long FM_ImgCpy(const FMImg* src, FMImg* dst)
{
    if (!src || !dst)
        return kNull;
    if (src->format != dst->format)
        return kFormat;
    FMPlaneLayout l;
    // This test comes before the size comparison, so two frames of the same unlisted format give 0
    // even when their sizes differ.
    if (!FM_ImgLayout(src->format, src->width, src->height, &l))
        return 0;
    if (src->width != dst->width || src->height != dst->height)
        return kBadValue;
    if (src == dst)
        return 0;
    for (int p = 0; p < l.planes; ++p) {
        // A plane absent on either side is skipped without an error. Planes sharing one buffer are
        // skipped too, as memcpy must not be given overlapping ranges.
        if (!src->plane[p] || !dst->plane[p] || src->plane[p] == dst->plane[p])
            continue;
        // The smaller pitch keeps each row copy inside both buffers when the two frames are padded
        // differently; with equal pitches the padding is copied as well.
        const int32_t bytes = src->pitch[p] < dst->pitch[p] ? src->pitch[p] : dst->pitch[p];
        for (int32_t r = 0; r < l.rows[p]; ++r)
            std::memcpy(dst->plane[p] + static_cast<ptrdiff_t>(r) * dst->pitch[p],
                        src->plane[p] + static_cast<ptrdiff_t>(r) * src->pitch[p], static_cast<size_t>(bytes));
    }
    return 0;
}

long FM_MskCreate(void*, FMMask* mask, int32_t width, int32_t height)
{
    if (!mask)
        return kNull;
    if (width < 0 || height < 0)
        return kBadValue;
    const int32_t pitch = P(width);
    const int64_t bytes = int64_t{pitch} * height;
    // At least one byte is requested, because calloc may return null for a size of 0 and that
    // would be mistaken for lack of memory.
    uint8_t* data = static_cast<uint8_t*>(std::calloc(bytes > 0 ? static_cast<size_t>(bytes) : 1, 1));
    if (!data)
        return kNoMemory;
    // The record is written only once the allocation has succeeded, so a failure leaves it as it
    // was. A buffer already held here is not freed; release it before calling.
    mask->data = data;
    mask->pitch = pitch;
    mask->width = width;
    mask->height = height;
    return 0;
}

void FM_MskRelease(void*, FMMask* mask)
{
    if (!mask)
        return;
    std::free(mask->data);
    mask->data = nullptr;
}

long FM_UnionMask(const FMMask* src, FMMask* dst)
{
    if (!src || !dst || !src->data || !dst->data)
        return kNull;
    if (src->width != dst->width || src->height != dst->height)
        return kBadValue;
    for (int32_t y = 0; y < src->height; ++y) {
        const uint8_t* s = maskRow(src, y);
        uint8_t* d = maskRow(dst, y);
        // The loop stops at the width, so padding bytes in dst keep their values.
        for (int32_t x = 0; x < src->width; ++x)
            if (s[x] > d[x])
                d[x] = s[x];
    }
    return 0;
}

long FM_TranToMyMask(FMMask* mask, const FMMyImg* img)
{
    if (!mask || !img)
        return kNull;
    // The image keeps ownership of the bytes: they must outlive the mask, and such a mask must not
    // go to FM_MskRelease or be the destination of FM_MskCpy, both of which free its data.
    mask->data = static_cast<uint8_t*>(img->data);
    mask->pitch = img->step;
    mask->width = img->width;
    mask->height = img->height;
    return 0;
}

long FM_MskCpy(void*, const FMMask* src, FMMask* dst)
{
    if (!src || !dst)
        return kNull;
    if (src == dst)
        return 0;
    const int64_t bytes = int64_t{src->pitch} * src->height;
    // The new buffer is obtained before the old one is freed, so running out of memory leaves dst
    // intact.
    uint8_t* data = static_cast<uint8_t*>(std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1));
    if (!data)
        return kNoMemory;
    if (bytes > 0 && src->data)
        std::memcpy(data, src->data, static_cast<size_t>(bytes));
    // dst must hold either null or a heap block of its own, hence its data has to be initialised
    // before the call.
    std::free(dst->data);
    dst->data = data;
    dst->width = src->width;
    dst->height = src->height;
    dst->pitch = src->pitch;
    return 0;
}

long FM_Thres_Msk(FMMask* mask, int32_t threshold)
{
    if (!mask || !mask->data)
        return kNull;
    for (int32_t y = 0; y < mask->height; ++y) {
        uint8_t* row = maskRow(mask, y);
        // The comparison is made in int and is strict: with threshold 128, 128 becomes 0 and 129
        // becomes 255. A negative threshold sets the whole mask to 255, and one of 255 or more
        // clears it.
        for (int32_t x = 0; x < mask->width; ++x)
            row[x] = row[x] > threshold ? 255 : 0;
    }
    return 0;
}

long FM_MskBound(const FMMask* mask, uint8_t value, FRRect* out)
{
    if (!mask || !out || !mask->data)
        return kNull;
    // Starts inside out, so the first match replaces all four sides. A right side still at -1
    // afterwards means nothing matched. A single match at (3, 5) gives {3, 5, 3, 5}; one at (0, 0)
    // gives the same zeros as no match.
    FRRect r{INT32_MAX, INT32_MAX, -1, -1};
    for (int32_t y = 0; y < mask->height; ++y) {
        const uint8_t* row = maskRow(mask, y);
        for (int32_t x = 0; x < mask->width; ++x)
            if (row[x] == value) {
                r.left = x < r.left ? x : r.left;
                r.right = x > r.right ? x : r.right;
                r.top = y < r.top ? y : r.top;
                // Rows are visited downwards, so the latest matching row is the lowest one and
                // needs no comparison.
                r.bottom = y;
            }
    }
    *out = r.right < 0 ? FRRect{0, 0, 0, 0} : r;
    return 0;
}

FMMyImg* FM_CreateImg(void*, int32_t width, int32_t height, int32_t depth, int32_t channels)
{
    if (width < 0 || height < 0 || depth <= 0 || channels <= 0)
        return nullptr;
    // Computed in bits, then rounded up to 4 bytes. Five 8-bit elements of 3 channels make 120
    // bits or 15 bytes, which becomes (120 / 32) * 4 + 4 = 16.
    const int64_t bits = int64_t{width} * depth * channels;
    int64_t step = bits / 8;
    if (step % 4 != 0)
        step = (bits / 32) * 4 + 4;
    const int64_t size = step * height;
    // Both values are stored in 32-bit fields, so larger images are refused before anything is
    // allocated.
    if (step > INT32_MAX || size > INT32_MAX)
        return nullptr;
    auto* img = static_cast<FMMyImg*>(std::calloc(1, sizeof(FMMyImg)));
    if (!img)
        return nullptr;
    img->data = std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1);
    img->rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * (height > 0 ? height : 1)));
    // Freeing null does nothing, so this one path cleans up whichever of the two blocks was
    // obtained.
    if (!img->data || !img->rows) {
        std::free(img->data);
        std::free(img->rows);
        std::free(img);
        return nullptr;
    }
    img->width = width;
    img->height = height;
    img->step = static_cast<int32_t>(step);
    img->size = static_cast<int32_t>(size);
    img->channels = channels;
    img->depth = depth;
    for (int32_t i = 0; i < height; ++i)
        img->rows[i] = static_cast<uint8_t*>(img->data) + static_cast<ptrdiff_t>(i) * step;
    return img;
}

void FM_ReleaseImg(void*, FMMyImg** img)
{
    if (!img || !*img)
        return;
    std::free((*img)->data);
    std::free((*img)->rows);
    std::free(*img);
    *img = nullptr;
}

namespace {

// Fills a record that borrows the bytes and allocates nothing, so the mask's buffer must outlive
// the view. Clearing the record first leaves its row table null; rows must be reached through data
// and step.
FMMyImg* viewOf(FMMyImg* img, uint8_t* data, int32_t pitch, int32_t width, int32_t height)
{
    *img = FMMyImg{};
    img->width = width;
    img->height = height;
    img->step = pitch;
    img->size = pitch * height;
    img->channels = 1;
    img->depth = 8;
    img->data = data;
    return img;
}

} // namespace

FMMyImg* FM_MaskToMyImg(FMMyImg* img, const FMRectMask* mask)
{
    if (!img)
        return img;
    // Clearing the record keeps a reused view from still pointing at an earlier mask's bytes.
    if (!mask) {
        *img = FMMyImg{};
        return img;
    }
    return viewOf(img, mask->data, mask->pitch, mask->width, mask->height);
}

FMMyImg* FM_MyMaskToMyImg(FMMyImg* img, const FMMask* mask)
{
    if (!img)
        return img;
    if (!mask) {
        *img = FMMyImg{};
        return img;
    }
    return viewOf(img, mask->data, mask->pitch, mask->width, mask->height);
}

// The old data pointer is dropped without being freed, so a mask that owns its buffer must be
// released beforehand.
void FM_MyImgToMask(FMRectMask* mask, const FMMyImg* img)
{
    if (!mask)
        return;
    *mask = FMRectMask{};
    if (!img)
        return;
    mask->data = static_cast<uint8_t*>(img->data);
    mask->pitch = img->step;
    mask->width = img->width;
    mask->height = img->height;
}

void FM_MyImgToMyMask(FMMask* mask, const FMMyImg* img)
{
    if (!mask)
        return;
    *mask = FMMask{};
    if (img)
        FM_TranToMyMask(mask, img);
}

FMMyImg* FM_CopyImg(void* memContext, const FMMyImg* src)
{
    if (!src || !src->data)
        return nullptr;
    // The new image gets a freshly computed step while the pixels are copied as one block, so rows
    // line up when the source has that same step. A mask view with pitch P(width) does: for width
    // 5 both come to 8.
    FMMyImg* img = FM_CreateImg(memContext, src->width, src->height, src->depth, src->channels);
    if (!img)
        return nullptr;
    // The smaller size keeps the copy within both buffers.
    const int32_t bytes = img->size < src->size ? img->size : src->size;
    if (bytes > 0)
        std::memcpy(img->data, src->data, static_cast<size_t>(bytes));
    return img;
}

long FM_CopyImg2(void*, FMMyImg* dst, const FMMyImg* src)
{
    if (!dst || !src)
        return kNull;
    if (dst == src)
        return 0;
    // Both blocks are obtained before dst is touched, so a failure leaves dst complete. Unlike
    // FM_CopyImg, this keeps the source's step, so differently padded rows stay aligned.
    void* data = std::malloc(src->size > 0 ? static_cast<size_t>(src->size) : 1);
    if (!data)
        return kNoMemory;
    auto** rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * (src->height > 0 ? src->height : 1)));
    if (!rows) {
        std::free(data);
        return kNoMemory;
    }
    if (src->size > 0 && src->data)
        std::memcpy(data, src->data, static_cast<size_t>(src->size));
    // dst must own these blocks or hold nulls; a view over a mask's bytes would lose the mask's
    // buffer here.
    std::free(dst->data);
    std::free(dst->rows);
    dst->width = src->width;
    dst->height = src->height;
    dst->step = src->step;
    dst->size = src->size;
    dst->channels = src->channels;
    dst->depth = src->depth;
    dst->data = data;
    dst->rows = rows;
    for (int32_t i = 0; i < src->height; ++i)
        rows[i] = static_cast<uint8_t*>(data) + static_cast<ptrdiff_t>(i) * src->step;
    return 0;
}

namespace {

// An equal row step is required because the callers move the plane with a single memcpy. Plane 0
// has the full height in each listed format, so step * height bytes cover it.
bool rawMatches(const FMImg* frame, const FMMyImg* img)
{
    return frame->height == img->height && frame->width == img->width && frame->pitch[0] == img->step;
}

} // namespace

long FM_ASE2RAWImg(const FMImg* frame, FMMyImg* img)
{
    if (!frame || !img || !frame->plane[0] || !img->data)
        return kNull;
    if (!rawMatches(frame, img))
        return kBadValue;
    if (img->size > 0)
        std::memcpy(img->data, frame->plane[0], static_cast<size_t>(img->size));
    return 0;
}

long FM_RAWImg2ASE(const FMMyImg* img, FMImg* frame)
{
    if (!frame || !img || !frame->plane[0] || !img->data)
        return kNull;
    if (!rawMatches(frame, img))
        return kBadValue;
    if (img->size > 0)
        std::memcpy(frame->plane[0], img->data, static_cast<size_t>(img->size));
    return 0;
}

FMMyImg* FM_MskAbstract(void* memContext, const FMMyImg* a, const FMMyImg* b)
{
    // The size test keeps reads of b in bounds, since b is walked with a's step and height.
    if (!a || !b || !a->data || !b->data || b->size < a->size)
        return nullptr;
    FMMyImg* out = FM_CopyImg(memContext, a);
    if (!out)
        return nullptr;
    for (int32_t y = 0; y < a->height; ++y) {
        uint8_t* o = static_cast<uint8_t*>(out->data) + static_cast<ptrdiff_t>(y) * a->step;
        const uint8_t* m = static_cast<const uint8_t*>(b->data) + static_cast<ptrdiff_t>(y) * a->step;
        for (int32_t x = 0; x < a->width; ++x)
            if (o[x] == 255 && m[x] == 255)
                o[x] = 0;
    }
    return out;
}

int32_t FM_GetMskArear(const FMMyImg* img, uint8_t value)
{
    if (!img || !img->data)
        return 0;
    int32_t n = 0;
    for (int32_t y = 0; y < img->height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(img->data) + static_cast<ptrdiff_t>(y) * img->step;
        // Just the first width bytes of a row are compared, which leaves padding out and suits
        // one-channel 8-bit images.
        for (int32_t x = 0; x < img->width; ++x)
            n += row[x] == value;
    }
    return n;
}

// --- Face lists ---------------------------------------------------------------

namespace {

// A deep copy with every coordinate passed through map(x, isY).
template <typename Map>
long copyFaces(const FRFaceInfo* src, FRFaceInfo* dst, Map map)
{
    const int32_t n = src->count;
    // The count is set before the allocations so that FM_FaceinfoRelease can walk the point sets
    // of a copy that failed part-way.
    dst->count = n;
    dst->rects = static_cast<FRRect*>(std::malloc(sizeof(FRRect) * n));
    dst->orientations = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
    if (!dst->rects || !dst->orientations)
        return kNoMemory;
    for (int32_t i = 0; i < n; ++i) {
        const FRRect& r = src->rects[i];
        dst->rects[i] = {map(r.left, false), map(r.top, true), map(r.right, false), map(r.bottom, true)};
        // Without source orientations the copy still gets an array, left at 0 by calloc.
        if (src->orientations)
            dst->orientations[i] = src->orientations[i];
    }
    if (!src->pointSets)
        return 0;
    // Zeroed entries matter: if a later point allocation fails, the sets not yet reached hold
    // null, which the release can free.
    dst->pointSets = static_cast<FRPointSet*>(std::calloc(n, sizeof(FRPointSet)));
    if (!dst->pointSets)
        return kNoMemory;
    for (int32_t i = 0; i < n; ++i) {
        const FRPointSet& s = src->pointSets[i];
        const int32_t count = static_cast<int32_t>(s.count);
        // Such a face keeps a null pointer and a count of 0 in the copy, whatever count the source
        // gave.
        if (count <= 0 || !s.points)
            continue;
        auto* pts = static_cast<__tag_point*>(std::malloc(sizeof(__tag_point) * count));
        if (!pts)
            return kNoMemory;
        for (int32_t k = 0; k < count; ++k)
            pts[k] = {map(s.points[k].x, false), map(s.points[k].y, true)};
        dst->pointSets[i].points = pts;
        dst->pointSets[i].count = count;
    }
    return 0;
}

// Clears dst before looking at the list, so after an empty-list or no-rects code dst is empty and
// can still be released. The two records must be distinct, otherwise the source is wiped, and
// arrays dst owned must be freed earlier.
long checkFaces(const FRFaceInfo* src, FRFaceInfo* dst)
{
    if (!src || !dst)
        return kNull;
    *dst = FRFaceInfo{};
    if (src->count <= 0)
        return kNoFaces;
    if (!src->rects)
        return kNoRects;
    return 0;
}

} // namespace

long FM_FaceinfoCpy(void*, const FRFaceInfo* src, FRFaceInfo* dst)
{
    const long code = checkFaces(src, dst);
    if (code != 0)
        return code;
    return copyFaces(src, dst, [](int32_t v, bool) { return v; });
}

long FM_FaceinfoResize(void*, const FRFaceInfo* src, FRFaceInfo* dst, float sx, float sy)
{
    if (!src || !dst)
        return kNull;
    // Written as negated comparisons so that NaN is refused along with zero and negative divisors.
    if (!(sx > 0.0f) || !(sy > 0.0f))
        return kBadValue;
    const float fx = 1024.0f / sx;
    const float fy = 1024.0f / sy;
    // Guards the conversion to int32_t below, which is undefined for a value out of range. These
    // refusals come before checkFaces, so dst is not even cleared.
    if (!(fx < 2147483648.0f) || !(fy < 2147483648.0f))
        return kBadValue;
    // The factors are fixed-point with 10 fraction bits. For a divisor of 3, 1024 / 3 becomes 341,
    // and x = 300 maps to 102300 >> 10 = 99, slightly under the exact 100.
    const int64_t kx = static_cast<int32_t>(fx);
    const int64_t ky = static_cast<int32_t>(fy);
    const long code = checkFaces(src, dst);
    if (code != 0)
        return code;
    return copyFaces(src, dst, [kx, ky](int32_t v, bool isY) {
        // The 64-bit factor widens the product, so a large coordinate does not overflow before the
        // shift.
        const int64_t scaled = (v * (isY ? ky : kx)) >> 10;
        return static_cast<int32_t>(scaled);
    });
}

void FM_FaceinfoRelease(void*, FRFaceInfo* info)
{
    if (!info)
        return;
    // The point arrays go first, because their pointers are stored in the block freed right after
    // the loop.
    if (info->pointSets)
        for (int32_t i = 0; i < info->count; ++i)
            std::free(info->pointSets[i].points);
    std::free(info->pointSets);
    std::free(info->orientations);
    std::free(info->rects);
    // With these nulled, a second release does nothing even though the count is kept.
    info->pointSets = nullptr;
    info->orientations = nullptr;
    info->rects = nullptr;
}

namespace {

__tag_point midpoint(const __tag_point& p, const __tag_point& q) { return {(p.x + q.x) / 2, (p.y + q.y) / 2}; }

// Takes two reference points, a and b, chosen by the landmark count, and turns the direction from
// a to b into whole degrees. Other counts leave both points at the origin, which ends in the dx ==
// 0 branch with 270, as coinciding points do.
int32_t orientationOf(const __tag_point* pts, int32_t count)
{
    __tag_point a{0, 0};
    __tag_point b{0, 0};
    if (count == 4) {
        a = pts[0];
        b = pts[1];
    } else if (count == 16) {
        a = midpoint(pts[0], pts[3]);
        b = midpoint(pts[4], pts[7]);
    } else if (count == 95) {
        a = midpoint(pts[39], pts[45]);
        b = midpoint(pts[51], pts[57]);
    }
    const int32_t dx = b.x - a.x;
    // Image rows grow downwards, so y is subtracted the other way round: b higher in the picture
    // than a gives a positive angle.
    const int32_t dy = a.y - b.y;
    // Vertical directions are settled first, since the ratio below divides by dx.
    if (dx == 0)
        return dy > 0 ? 90 : 270;
    if (dy == 0)
        return dx > 0 ? 0 : 180;
    const float ratio = static_cast<float>(dy) / static_cast<float>(dx);
    const float scaled = FATAN(ratio) * 180.0f;
    const int32_t t = static_cast<int32_t>(static_cast<double>(scaled) / 3.141592653589793);
    // The arctangent covers just -90 to 90 degrees, so directions to the left are turned by half a
    // circle: dx = -10, dy = 10 gives about -45, then about 135.
    if (dx < 0)
        return t + 180;
    // Brings small negative angles into the positive range. Truncation can yield exactly 360: dx =
    // 1000, dy = -1 is about -0.06 degrees, which truncates to 0 before 360 is added.
    if (dy < 0)
        return t + 360;
    return t;
}

} // namespace

long FM_FaceinfoAdjust(FRFaceInfo* info, int32_t width, int32_t height)
{
    if (!info)
        return kNull;
    if (info->count <= 0)
        return 0;
    if (!info->rects)
        return kNoRects;
    // Limits are the last valid column and row, so right and bottom are treated as inclusive here:
    // in a frame 640 wide, a right side of 700 becomes 639. An empty frame collapses coordinates
    // to 0.
    const int32_t maxX = width > 0 ? width - 1 : 0;
    const int32_t maxY = height > 0 ? height - 1 : 0;
    for (int32_t i = 0; i < info->count; ++i) {
        FRRect& r = info->rects[i];
        r = {clampTo(r.left, 0, maxX), clampTo(r.top, 0, maxY), clampTo(r.right, 0, maxX), clampTo(r.bottom, 0, maxY)};
    }
    if (!info->pointSets)
        return 0;
    for (int32_t i = 0; i < info->count; ++i) {
        FRPointSet& s = info->pointSets[i];
        const int32_t count = static_cast<int32_t>(s.count);
        if (!s.points || count <= 0)
            continue;
        for (int32_t k = 0; k < count; ++k)
            s.points[k] = {clampTo(s.points[k].x, 0, maxX), clampTo(s.points[k].y, 0, maxY)};
        // Uses the points just clamped, so landmarks outside the frame affect the angle through
        // their clamped positions. Faces without points keep their earlier orientation.
        if (info->orientations)
            info->orientations[i] = orientationOf(s.points, count);
    }
    return 0;
}

long FM_TransformRect(const FRRect* src, FRRect* dst, int32_t width, int32_t height, int32_t x0, int32_t y0,
                      float scale)
{
    if (!src || !dst || !(scale > 0.0f))
        return kNull;
    auto map = [scale](int32_t v, int32_t origin) {
        // The subtraction is done in 64 bits, so distant coordinates and origins cannot overflow
        // it.
        const float q = static_cast<float>(int64_t{v} - origin) / scale;
        // Beyond +-2^30 the clamps below give the same result.
        return static_cast<int32_t>(q > 1073741824.0f ? 1073741824.0f : q < -1073741824.0f ? -1073741824.0f : q);
    };
    FRRect r{map(src->left, x0), map(src->top, y0), map(src->right, x0), map(src->bottom, y0)};
    // Left and top stop at the last pixel while right and bottom may reach the size, as suits
    // exclusive ends. With width 100, origin 50 and scale 2, left 30 gives -10 and ends at 0, and
    // right 400 gives 175 and ends at 100.
    if (r.left >= width)
        r.left = width - 1;
    if (r.top >= height)
        r.top = height - 1;
    if (r.right > width)
        r.right = width;
    if (r.bottom > height)
        r.bottom = height;
    // Raising to 0 must follow the upper limits: for a crop of width 0 the step above sets left to
    // -1, and this brings it back to 0.
    r.left = r.left < 0 ? 0 : r.left;
    r.top = r.top < 0 ? 0 : r.top;
    r.right = r.right < 0 ? 0 : r.right;
    r.bottom = r.bottom < 0 ? 0 : r.bottom;
    *dst = r;
    return 0;
}
