// The skin extractor: every face of a frame is expanded, reduced to a small
// working crop, matted there and pasted back into the caller's mask by
// maximum.
#include "face/matting/ASESkinExtract.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "face/matting/ASEHandle.h"
#include "face/matting/FMFacematting.h"
#include "face/matting/FMGeometry.h"
#include "face/matting/FMHist.h"
#include "face/matting/FMImgZoom.h"
#include "face/matting/FMMask.h"
#include "face/matting/FMMath.h"
#include "face/matting/FMMem.h"

namespace {

// Length of every per-slot array and the bound that ASE_ReleaseFace checks slots against.
constexpr int32_t kSlots = ASE_MAX_FACES;
constexpr float kPi = 3.14159265358979f;

// The zero fill matters: a null pointer in a slot array means the slot holds nothing, which
// freeHist and freeMask test for.
template <typename T> T* allocZero(void* mem, int32_t count)
{
    const int32_t bytes = static_cast<int32_t>(sizeof(T)) * count;
    void* p = FM_JMemAlloc(mem, bytes);
    if (p) std::memset(p, 0, static_cast<size_t>(bytes));
    return static_cast<T*>(p);
}

// Frees the arrays and the ownMask record but nothing they point to, so slot contents and the
// mask's memory must be released before this.
void freeSlotArrays(ASEHandle* h)
{
    void* mem = h->mem;
    FM_JMemFree(mem, h->slotTracked);
    FM_JMemFree(mem, h->slotFaceHist);
    FM_JMemFree(mem, h->slotBackHist);
    FM_JMemFree(mem, h->slotFaceTotal);
    FM_JMemFree(mem, h->slotBackTotal);
    FM_JMemFree(mem, h->slotAge);
    FM_JMemFree(mem, h->slotRect);
    FM_JMemFree(mem, h->slotMask);
    FM_JMemFree(mem, h->slotPoints);
    FM_JMemFree(mem, h->ownMask);
}

// Takes the slot by reference and clears it, so a second release of the same slot does nothing.
void freeHist(void* mem, void*& slot)
{
    if (!slot) return;
    FM_HistRelease(mem, static_cast<FMHist*>(slot));
    FM_JMemFree(mem, slot);
    slot = nullptr;
}

// Serves both FMMask and FMRectMask, each passed with its own release function: contents first,
// then the record, then the pointer is cleared.
template <typename M> void freeMask(void* mem, M*& mask, void (*release)(void*, M*))
{
    if (!mask) return;
    release(mem, mask);
    FM_JMemFree(mem, mask);
    mask = nullptr;
}

// A list without orientations counts as upright.
int32_t orientationOf(const FRFaceInfo& info, int32_t i) { return info.orientations ? info.orientations[i] : 0; }

// The caller's mask must have the image's proportions by a whole factor;
// a record without memory gets the handle's own, sized from the widest face.
long prepareMask(ASEHandle* h, const FMImg* image, const FRFaceInfo* faces, FMMask* mask)
{
    if (mask->data) {
        // Any pitch from the width upwards is taken here, while the whole-frame mask insists on
        // one exact value.
        if (mask->width < 1 || mask->height < 1 || mask->pitch < mask->width ||
            image->width / mask->width != image->height / mask->height)
            return -4009;
        return 0;
    }
    int32_t widest = 0;
    for (int32_t i = 0; i < faces->count; ++i)
        widest = std::max(widest, faces->rects[i].right - faces->rects[i].left);
    // The widest face comes out about 70 px wide in the mask: at 210 px s is 3, and a 1920x1080
    // image gets a 640x360 mask. Faces of 70 px or less keep the full image size.
    const float s = std::max(1.0f, static_cast<float>(widest) / 70.0f);
    const int32_t w = widest > 0 ? static_cast<int32_t>(image->width / s) : image->width;
    const int32_t hh = widest > 0 ? static_cast<int32_t>(image->height / s) : image->height;
    // A second self-sizing call hands the first block back before taking a new one.
    FM_MskRelease(h->mem, h->ownMask);
    // The minimum of 1 keeps a very thin image from asking for a mask without width or height.
    const long rc = FM_MskCreate(h->mem, h->ownMask, std::max(1, w), std::max(1, hh));
    if (rc < 0) return rc;
    *mask = *h->ownMask;
    return 0;
}

// One face in crop coordinates; points go into a buffer the caller frees.
long faceInCrop(void* mem, const FRFaceInfo& info, int32_t i, const FRRect& region, float scale, const FMImg& crop,
                FMFaceRec* face)
{
    const FRRect& r = info.rects[i];
    // Moves a coordinate to the region's origin and divides by the scale, dropping the fraction:
    // 300 in a region starting at 240 with scale 2 becomes 30.
    auto toCrop = [&](int32_t v, int32_t origin) { return static_cast<int32_t>((v - origin) / scale); };
    face->rect = {toCrop(r.left, region.left), toCrop(r.top, region.top), toCrop(r.right, region.left),
                  toCrop(r.bottom, region.top)};
    face->orientation = orientationOf(info, i);
    face->pointCount = 0;
    face->points = nullptr;
    if (!info.pointSets || !info.pointSets[i].points) return 0;
    const int64_t count = info.pointSets[i].count;
    // The upper limit keeps the narrowing casts to int32 below from overflowing.
    if (count < 0 || count > 1 << 20) return -4002;
    face->pointCount = static_cast<int32_t>(count);
    if (count == 0) return 0;
    // extractFace frees this buffer after matting, also when a later step fails.
    face->points = static_cast<__tag_point*>(FM_JMemAlloc(mem, static_cast<int32_t>(count * sizeof(__tag_point))));
    if (!face->points) return -201;
    const int32_t xMax = crop.width - 1, yMax = crop.height - 1;
    for (int64_t k = 0; k < count; ++k) {
        const __tag_point& p = info.pointSets[i].points[k];
        // Adding 0.5 before the cast rounds to the nearest pixel: 305 from origin 240 at scale 2
        // is 32.5 and becomes 33. The clamp then pulls points outside the crop onto its border.
        const double x = (p.x - region.left) / static_cast<double>(scale) + 0.5;
        const double y = (p.y - region.top) / static_cast<double>(scale) + 0.5;
        face->points[k] = {std::clamp(static_cast<int32_t>(x), 0, xMax), std::clamp(static_cast<int32_t>(y), 0, yMax)};
    }
    FRRect& fr = face->rect;
    fr.left = std::clamp(fr.left, 0, xMax);
    fr.right = std::clamp(fr.right, 0, xMax);
    fr.top = std::clamp(fr.top, 0, yMax);
    fr.bottom = std::clamp(fr.bottom, 0, yMax);
    return 0;
}

// The face mask sampled back over the region's place in the output mask,
// kept where it is larger.
void pasteByMaximum(const FMMyImg* faceMask, const FRRect& region, float r, FMMask* mask)
{
    // r is image pixels per mask pixel, and 0.5 rounds to the nearest mask pixel.
    auto toMask = [&](int32_t v) { return static_cast<int32_t>(v / r + 0.5f); };
    const int32_t left = toMask(region.left), right = toMask(region.right);
    const int32_t top = toMask(region.top), bottom = toMask(region.bottom);
    // A region that maps to no width has no step to sample with.
    if (right <= left) return;
    const int32_t t = std::clamp(top, 0, mask->height - 1), b = std::clamp(bottom, 0, mask->height);
    const int32_t l = std::clamp(left, 0, mask->width - 1), rr = std::clamp(right, 0, mask->width);
    // Face-mask pixels per output pixel with 10 fraction bits: 60 columns spread over 90 give 682,
    // and output column 3 reads (3 * 682 + 512) >> 10 = 2. One step serves both directions because
    // the crop was reduced by a single scale.
    const int32_t k = static_cast<int32_t>(1024.0f / (static_cast<float>(right - left) / faceMask->width));
    const uint8_t* src = static_cast<const uint8_t*>(faceMask->data);
    for (int32_t j = 0; j < b - t; ++j) {
        const int32_t sy = (j * k + 512) >> 10;
        // Rounding can step past the source: 60 rows spread over 120 give k = 512, and row 119
        // maps to 60, one beyond the last. As sy never decreases, the loop can stop; columns have
        // the same check below.
        if (sy >= faceMask->height) break;
        const uint8_t* s = src + static_cast<size_t>(sy) * faceMask->step;
        uint8_t* d = mask->data + static_cast<size_t>(t + j) * mask->pitch + l;
        for (int32_t n = 0; n < rr - l; ++n) {
            const int32_t sx = (n * k + 512) >> 10;
            // The larger value wins, so overlapping faces don't erase each other and their order
            // doesn't matter.
            if (sx < faceMask->width) d[n] = std::max(d[n], s[sx]);
        }
    }
}

// Takes one face through expansion, scale, crop, matting and paste. info is the adjusted copy that
// supplies the geometry, while caller is the untouched list, needed only for the point count
// check.
long extractFace(ASEHandle* h, const FMImg* image, const FRFaceInfo& caller, const FRFaceInfo& info, int32_t i,
                 FMMask* mask, int32_t tolerance)
{
    void* mem = h->mem;
    const FRRect& rect = info.rects[i];
    const int32_t o = orientationOf(info, i);
    // Measured along the face's own axis, so a sideways face is scaled by its height in the image.
    const int32_t size = ASE_AxisSize(rect, o);
    if (size <= 0) return -4000;
    // The copy keeps no points of a negative count: the caller's list tells.
    if (caller.pointSets && caller.pointSets[i].points && caller.pointSets[i].count < 0) return -4002;
    FRRect region{};
    long rc = ASE_ExpandFaceRect(&rect, o, image->width, image->height, tolerance, &region);
    if (rc < 0) return rc;
    const float r = static_cast<float>(image->width) / static_cast<float>(mask->width);
    if (r == 0.0f) return -4001;
    float scale = 1.0f;
    // r goes in as the minimum scale, so that the crop needn't be finer than the mask it is pasted
    // into.
    rc = ASE_FaceScale(&region, size, o, &scale, h->scaleBlend, r);
    if (rc < 0) return rc;
    FMImg crop{};
    FMMyImg* faceMask = nullptr;
    FMFaceRec face{};
    rc = ASE_CropFace(mem, image, &region, &crop, scale);
    // ASE_CropFace returns 0 without creating anything for formats it doesn't take, so an empty
    // crop has to be caught here.
    if (rc >= 0 && (crop.width <= 0 || crop.height <= 0)) rc = -4002;
    if (rc >= 0) {
        faceMask = FM_CreateImg(mem, crop.width, crop.height, 8, 1);
        if (!faceMask) rc = -201;
    }
    if (rc >= 0) rc = faceInCrop(mem, info, i, region, scale, crop, &face);
    if (rc >= 0) rc = FM_Facematting_Img(mem, &crop, &face, faceMask, 0);
    if (rc >= 0) pasteByMaximum(faceMask, region, r, mask);
    // Every path after the crop attempt ends here, so later steps record a failure in rc instead
    // of returning. The earlier returns own nothing yet.
    FM_ImgRelease(mem, &crop);
    FM_ReleaseImg(mem, &faceMask);
    FM_JMemFree(mem, face.points);
    return rc < 0 ? rc : 0;
}

long extractAll(ASEHandle* h, const FMImg* image, const FRFaceInfo* faces, FMMask* mask, int32_t tolerance)
{
    long rc = prepareMask(h, image, faces, mask);
    if (rc < 0) return rc;
    // Pasting by maximum needs a mask that starts at zero, or old content would survive.
    std::memset(mask->data, 0, static_cast<size_t>(mask->pitch) * mask->height);
    FRFaceInfo copy{};
    // The adjustment to the image size changes the list, so it works on a copy and the caller's
    // stays as it was.
    rc = FM_FaceinfoCpy(h->mem, faces, &copy);
    if (rc >= 0) rc = FM_FaceinfoAdjust(&copy, image->width, image->height);
    // The first failing face ends the loop; faces pasted before it remain in the mask.
    for (int32_t i = 0; rc >= 0 && i < copy.count; ++i) rc = extractFace(h, image, *faces, copy, i, mask, tolerance);
    FM_FaceinfoRelease(h->mem, &copy);
    return rc < 0 ? rc : 0;
}

} // namespace

// Writes *out only once everything has succeeded; each failure frees what was allocated so far.
long ASE_Create(void* mem, ASEHandle** out)
{
    if (!out) return -4003;
    ASEHandle* h = allocZero<ASEHandle>(mem, 1);
    if (!h) return -201;
    h->mem = mem;
    h->slotTracked = allocZero<int64_t>(mem, kSlots);
    h->slotFaceHist = allocZero<void*>(mem, kSlots);
    h->slotBackHist = allocZero<void*>(mem, kSlots);
    h->slotFaceTotal = allocZero<uint32_t>(mem, kSlots);
    h->slotBackTotal = allocZero<int32_t>(mem, kSlots);
    h->slotAge = allocZero<int32_t>(mem, kSlots);
    h->slotRect = allocZero<FRRect*>(mem, kSlots);
    h->slotMask = allocZero<FMRectMask*>(mem, kSlots);
    // One flat block of kSlots * 95 points, viewed as one row of 95 per slot, so a single free
    // releases it.
    h->slotPoints = static_cast<__tag_point(*)[95]>(
        static_cast<void*>(allocZero<__tag_point>(mem, kSlots * 95)));
    h->ownMask = allocZero<FMMask>(mem, 1);
    // Tested once after all allocations; the zeroed handle guarantees that a failed one reads as
    // null.
    if (!h->slotTracked || !h->slotFaceHist || !h->slotBackHist || !h->slotFaceTotal || !h->slotBackTotal ||
        !h->slotAge || !h->slotRect || !h->slotMask || !h->slotPoints || !h->ownMask) {
        freeSlotArrays(h);
        FM_JMemFree(mem, h);
        return -201;
    }
    const int32_t rc = FM_Thread_Init(mem, &h->work);
    if (rc < 0) {
        freeSlotArrays(h);
        FM_JMemFree(mem, h);
        return rc;
    }
    *out = h;
    return rc;
}

// Empties a slot's histograms, rectangle and counters but leaves its mask, which
// ASE_ReleaseAllFaces frees.
void ASE_ReleaseFace(ASEHandle* h, int32_t slot)
{
    if (!h || slot < 0 || slot >= kSlots) return;
    freeHist(h->mem, h->slotFaceHist[slot]);
    freeHist(h->mem, h->slotBackHist[slot]);
    FM_JMemFree(h->mem, h->slotRect[slot]);
    h->slotRect[slot] = nullptr;
    h->slotFaceTotal[slot] = 0;
    h->slotBackTotal[slot] = 0;
    h->slotAge[slot] = 0;
    h->slotTracked[slot] = 0;
}

// Keeps the handle and its slot arrays usable: only their contents go, and the pointers are
// cleared.
void ASE_ReleaseAllFaces(ASEHandle* h)
{
    if (!h) return;
    h->anyAccepted = 0;
    for (int32_t s = 0; s < kSlots; ++s) {
        ASE_ReleaseFace(h, s);
        freeMask(h->mem, h->slotMask[s], FM_MaskRelease);
    }
    freeMask(h->mem, h->lastMask, FM_MaskRelease);
    freeMask(h->mem, h->prevAllMask, FM_MskRelease);
    freeMask(h->mem, h->prevBlendMask, FM_MaskRelease);
}

void ASE_Release(ASEHandle* h)
{
    if (!h) return;
    h->videoStarted = 0;
    // Must come before freeSlotArrays, since the slot contents are reached through those arrays.
    // The handle itself goes last because its mem field is needed for every free.
    ASE_ReleaseAllFaces(h);
    FM_MskRelease(h->mem, h->ownMask);
    freeSlotArrays(h);
    FM_Thread_UnInit(h->work);
    FM_JMemFree(h->mem, h);
}

long ASE_ExpandFaceRect(const FRRect* face, int32_t o, int32_t width, int32_t height, int32_t tolerance, FRRect* out)
{
    if (!face || !out) return -4002;
    const int32_t l = face->left, t = face->top, r = face->right, b = face->bottom;
    const int32_t w = r - l, h = b - t;
    auto part = [](double f, int32_t v) { return static_cast<int32_t>(f * v); };
    bool axis = false;
    // 360 is listed beside 0 so that angles just below a full turn count as upright: with
    // tolerance 15, 350 is 10 away. The comparison is strict, so a difference of exactly 15 is
    // tilted.
    for (int32_t a : {0, 90, 180, 270, 360}) axis = axis || std::abs(o - a) < tolerance;
    FRRect e{};
    if (axis) {
        // Upright faces grow by a quarter of the width on each side, 0.6 of the height upwards and
        // a full height downwards: 200..300 in both directions becomes 175..325 across and
        // 140..400 down. The other cases turn the same margins with the face.
        if (o < 46 || o > 314) e = {l - part(0.25, w), t - part(0.6, h), r + part(0.25, w), b + h};
        else if (o <= 134) e = {l - part(0.6, w), t - part(0.25, h), r + w, b + part(0.25, h)};
        else if (o <= 225) e = {l - part(0.25, w), t - h, r + part(0.25, w), b + part(0.6, h)};
        else e = {l - w, t - part(0.25, h), r + part(0.6, w), b + part(0.25, h)};
    } else {
        const float theta = static_cast<float>(o) * kPi / 180.0f;
        const float sn = FSIN(theta), cs = FCOS(theta);
        float len = 0;
        // Exact axis angles get here only when the tolerance is 0 or less, and taking the side
        // directly avoids dividing by a sine or cosine near zero.
        if (o == 0 || o == 180) len = static_cast<float>(h);
        else if (o == 90 || o == 270) len = static_cast<float>(w);
        else {
            // a is the angle of the rectangle's diagonal from the vertical. It decides whether a
            // line through the centre along the face's axis leaves through the left and right
            // sides or through top and bottom, and len is that line's length inside the rectangle.
            const float a = h != 0 ? FATAN(static_cast<float>(w) / static_cast<float>(h)) : kPi / 2;
            const bool side = (theta > a && theta < kPi - a) || (theta > kPi + a && theta < 2 * kPi - a);
            len = side ? w / std::fabs(sn) : h / std::fabs(cs);
        }
        // The rectangle is stretched a third of len against the axis and a full len along it. A
        // 100x100 face at 30 degrees has len of about 115, so it grows 19 left, 57 right, 33 up
        // and about 100 down.
        const double k = -len / 3.0;
        const int32_t A = static_cast<int32_t>(sn * k), B = static_cast<int32_t>(cs * k);
        const int32_t S = static_cast<int32_t>(sn * len), C = static_cast<int32_t>(cs * len);
        e = {l + std::min(A, S), t + std::min(B, C), r + std::max(A, S), b + std::max(B, C)};
    }
    // Right and bottom stop at the last pixel's index, not at the image size.
    out->left = std::max(0, e.left);
    out->top = std::max(0, e.top);
    out->right = std::min(width - 1, e.right);
    out->bottom = std::min(height - 1, e.bottom);
    return 0;
}

long ASE_FaceScale(const FRRect* region, int32_t a, int32_t o, float* scale, int32_t p, float minScale)
{
    if (!region || !scale) return -4002;
    const float t1 = static_cast<float>(a / 65.0);
    // A face size of 130 gives 2, the scale that brings the face to 65 px.
    const float t2 = static_cast<float>(std::max(1, a / 300));
    // p moves the result from t1 towards the much smaller t2: at size 600 these are about 9.2 and
    // 2, so a higher p keeps more detail.
    const float blend = ((100 - p) * t1 + p * t2) / 100.0f;
    int32_t w = region->right - region->left, h = region->bottom - region->top;
    if (o >= 20 && o <= 340) FM_GetRolledSize(w, h, o, &w, &h);
    // The scale at which the region covers about 20,000 px. The largest of this, blend and
    // minScale is then capped at a / 45, so the cap also overrides minScale: size 130 never
    // exceeds about 2.9. The floor of 1 comes last and rules out enlarging small faces.
    const float s = FSQRT(static_cast<float>(static_cast<int64_t>(w) * h / 20000.0));
    *scale = std::max(1.0f, std::min(static_cast<float>(a / 45.0), std::max(minScale, std::max(s, blend))));
    return 0;
}

long ASE_CropFace(void* mem, const FMImg* image, const FRRect* region, FMImg* out, float scale)
{
    if (!image || !region || !out) return -4003;
    if (scale == 0.0f) return -4002;
    const uint32_t f = image->format;
    // These three formats are cut and reduced straight into out; the remaining accepted ones pass
    // through tmp and are converted after the reduction, when fewer pixels are left.
    if (f == FM_FMT_BGR || f == FM_FMT_YUV || f == FM_FMT_YUYV) return FM_ImgLocZoom(mem, image, *region, out, scale);
    if (!ASE_FormatAccepted(f)) return 0;
    FMImg tmp{};
    long rc = FM_ImgLocZoom(mem, image, *region, &tmp, scale);
    if (rc >= 0) rc = FM_ImgCreate(mem, out, FM_FMT_YUYV, tmp.width, tmp.height);
    if (rc >= 0) rc = FM_ImgTrans(&tmp, out);
    // tmp is released on failure too, but out may then hold an allocated image that the caller has
    // to release, as extractFace does.
    FM_ImgRelease(mem, &tmp);
    return rc;
}

long ASE_Image_SkinExtract(ASEHandle* h, const FMImg* image, const FRFaceInfo* faces, FMMask* mask)
{
    if (!faces || !faces->rects || !h || !image || !mask) return -4003;
    // An empty list is an error of its own, so the mask is neither sized nor cleared for it.
    if (faces->count <= 0) return -4005;
    if (!ASE_FormatAccepted(image->format)) return -4004;
    // Faces less than 15 degrees off an axis use the fixed margins of ASE_ExpandFaceRect.
    return extractAll(h, image, faces, mask, 15);
}
