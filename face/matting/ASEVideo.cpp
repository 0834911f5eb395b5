// The skin extractor's video mode: every frame's faces are worked at a
// frame width of 360, matched to the slots of the last frame, matted from
// their last mask and colour histograms when they were tracked, kept as
// they were when they did not move, and the union of the face masks is
// blended over time before it is resized into the output mask.
#include "face/matting/ASEHandle.h"
#include "face/matting/ASESkinExtract.h"
#include "face/matting/FMFacematting.h"
#include "face/matting/FMHist.h"
#include "face/matting/FMImgZoom.h"
#include "face/matting/FMMask.h"
#include "face/matting/FMMath.h"
#include "face/matting/FMMem.h"
#include "face/matting/FMOutlineMask.h"
#include "face/matting/FMVideoMatting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kSlots = ASE_MAX_FACES;
constexpr int32_t kWorkWidth = 360;
constexpr int32_t kMaxPoints = 95;
// Indices into a face's 95 landmarks. stillFace tests these seven one by one and takes the
// distance between the first and last, points 0 and 18, as its unit of length, so the two lists
// and that pair belong together.
constexpr int32_t kContour[7] = {0, 3, 6, 9, 12, 15, 18};
// The highest index is 34, and processByOutline reads these without a bounds check of its own; its
// demand for exactly 95 points is what keeps the reads in range.
constexpr int32_t kOutline[FM_OUTLINE_POINTS] = {0, 3, 6, 9, 12, 15, 18, 34, 29, 24, 19};

int32_t orientationOf(const FRFaceInfo& info, int32_t i) { return info.orientations ? info.orientations[i] : 0; }

const __tag_point* pointsOf(const FRFaceInfo& info, int32_t i)
{
    return info.pointSets ? info.pointSets[i].points : nullptr;
}

int32_t pointCountOf(const FRFaceInfo& info, int32_t i)
{
    // The count narrows from its 64-bit slot here, which loses nothing once pointCountsAgree has
    // limited it to 0..95. A face with a count but a null pointer reads as having no points.
    return info.pointSets && info.pointSets[i].points ? static_cast<int32_t>(info.pointSets[i].count) : 0;
}

// A working mask record of its own, cleared; null without memory.
FMRectMask* newMask(void* mem, int32_t width, int32_t height)
{
    auto* m = static_cast<FMRectMask*>(FM_JMemAlloc(mem, sizeof(FMRectMask)));
    if (!m) return nullptr;
    *m = FMRectMask{};
    if (FM_MaskCreate(mem, m, width, height) < 0 || !m->data) {
        FM_MaskRelease(mem, m);
        FM_JMemFree(mem, m);
        return nullptr;
    }
    // The clear covers whole pitches, padding included, because the frame's blend later runs over
    // pitch times height bytes and not over rows of width.
    std::memset(m->data, 0, static_cast<size_t>(m->pitch) * height);
    return m;
}

// Taking the pointer by reference lets the function null the owner's copy, so a slot or array
// entry can be freed again later without harm, as the FrameWork destructor does after ownership
// has moved away.
void freeMask(void* mem, FMRectMask*& m)
{
    if (!m) return;
    FM_MaskRelease(mem, m);
    FM_JMemFree(mem, m);
    m = nullptr;
}

void freeHist(void* mem, void*& slot)
{
    if (!slot) return;
    FM_HistRelease(mem, static_cast<FMHist*>(slot));
    FM_JMemFree(mem, slot);
    slot = nullptr;
}

bool sameSize(const FMRectMask* a, const FMRectMask* b) { return a->width == b->width && a->height == b->height; }

// dst = max(dst, src) over two masks of one size.
void unionInto(const FMRectMask* src, FMRectMask* dst)
{
    for (int32_t y = 0; y < dst->height; ++y) {
        const uint8_t* s = src->data + static_cast<ptrdiff_t>(y) * src->pitch;
        uint8_t* d = dst->data + static_cast<ptrdiff_t>(y) * dst->pitch;
        for (int32_t x = 0; x < dst->width; ++x) d[x] = std::max(d[x], s[x]);
    }
}

// The checks a caller's mask passes on the still road.
bool maskFits(const FMImg* image, const FMMask* mask)
{
    // Compares whole-number reduction factors, not exact ratios: a 1280x720 image with a 640x360
    // mask gives 2 and 2 and passes, with a 640x240 mask it gives 2 and 3 and fails.
    return mask->width >= 1 && mask->height >= 1 && mask->pitch >= mask->width &&
           image->width / mask->width == image->height / mask->height;
}

// Every face carries as many points as the first one, at most 95 (a slot
// holds 95 and the stillness test reads the first face's count for all).
bool pointCountsAgree(const FRFaceInfo* faces)
{
    if (!faces->pointSets) return true;
    // Reads entry 0 before the loop, so the list must hold at least one face;
    // ASE_Video_SkinExtract turns empty lists away first. A common count of 0 is accepted, even
    // with null point pointers.
    const int64_t n = faces->pointSets[0].count;
    if (n < 0 || n > kMaxPoints) return false;
    for (int32_t i = 0; i < faces->count; ++i) {
        const FRPointSet& s = faces->pointSets[i];
        if (s.count != n || (n > 0 && !s.points)) return false;
    }
    return true;
}

// --- One face of ASE_ProcessFaces.

struct FaceWork
{
    // The memory context comes first so that FaceWork{mem} sets it and leaves the rest at their
    // defaults. The destructor gives everything back on each early return of the two face
    // functions, which therefore carry no clean-up of their own.
    void* mem;
    FMImg crop{};
    FMMyImg* faceMask = nullptr;
    FMMyImg* prior = nullptr;
    __tag_point* points = nullptr;
    ~FaceWork()
    {
        FM_ImgRelease(mem, &crop);
        FM_ReleaseImg(mem, &faceMask);
        FM_ReleaseImg(mem, &prior);
        FM_JMemFree(mem, points);
    }
};

FRRect toWorking(const FRRect& r, const FMImg* image, const FMRectMask* work)
{
    // Multiplies in 64 bits before dividing, so large coordinates don't overflow and the fraction
    // is lost once, at the end. For a 1280x720 frame and a 360x202 working mask, the point (640,
    // 360) becomes (180, 101).
    auto x = [&](int32_t v) { return static_cast<int32_t>(int64_t{v} * work->width / image->width); };
    auto y = [&](int32_t v) { return static_cast<int32_t>(int64_t{v} * work->height / image->height); };
    return {x(r.left), y(r.top), x(r.right), y(r.bottom)};
}

// The face's mask of the last frame, sampled at the crop's size from the
// region's place in lastMask, shifted back by the face's movement.
void priorFromLastMask(const ASEHandle* h, int32_t k, const FMImg* image, const FRRect& region, const FRRect& workRect,
                       FMMyImg* prior)
{
    const FMRectMask* last = h->lastMask;
    const int64_t rl = int64_t{region.left} * last->width / image->width;
    const int64_t rt = int64_t{region.top} * last->height / image->height;
    const int64_t rw = int64_t{region.right - region.left} * last->width / image->width;
    // Source pixels per crop pixel in 16.16 fixed point. A region 112 working pixels wide sampled
    // into a crop of 100 gives 7340032 / 100 = 73400, about 1.12. The same step serves the rows,
    // so the crop keeps its proportions.
    const int64_t step = rw * 65536 / prior->width;
    const FRRect& was = *h->slotRect[k];
    // Two thirds of the movement of the rectangle's centre, in working pixels. A face that went 9
    // pixels to the right gives 6, so sampling starts 6 pixels further left and the old mask
    // appears moved along with the face. The min below limits a move to the right or down to ten
    // crop pixels.
    const int64_t mx = ((workRect.left + workRect.right) / 2 - (was.left + was.right) / 2) * 2 / 3;
    const int64_t my = ((workRect.top + workRect.bottom) / 2 - (was.top + was.bottom) / 2) * 2 / 3;
    const int64_t ox = rl * 65536 - std::min(10 * step, mx * 65536);
    const int64_t oy = rt * 65536 - std::min(10 * step, my * 65536);
    for (int32_t y = 0; y < prior->height; ++y) {
        uint8_t* p = prior->rows[y];
        const int64_t sy = (oy + y * step) >> 16;
        for (int32_t x = 0; x < prior->width; ++x) {
            const int64_t sx = (ox + x * step) >> 16;
            // Places outside the last mask count as not skin. The arithmetic shift rounds down, so
            // a position of -0.5 becomes -1 and is caught here instead of landing on column 0.
            const bool inside = sx >= 0 && sy >= 0 && sx < last->width && sy < last->height;
            // The last mask has soft edges, but the prior is made two-valued: above 120 is face,
            // the rest is background.
            p[x] = inside && last->data[sy * last->pitch + sx] > 120 ? 255 : 0;
        }
    }
}

// Up to three cuts from the prior, each result the next prior, until the
// mask settles.
long mattTracked(void* mem, const ASEHandle* h, int32_t k, const FMImg& crop, const FMFaceRec& face, FMMyImg* prior,
                 FMMyImg* faceMask)
{
    const FMHist* fh = static_cast<const FMHist*>(h->slotFaceHist[k]);
    const FMHist* bh = static_cast<const FMHist*>(h->slotBackHist[k]);
    // The pair borrows the slot's bins without copying them, so both histograms must stay in place
    // until the passes are done; learnHistograms replaces them after this function has returned.
    const FMHistPair stored{fh->bins0, static_cast<int32_t>(h->slotFaceTotal[k]), h->slotBackTotal[k], fh->bins,
                            bh->bins};
    for (int32_t pass = 1;; ++pass) {
        std::memset(faceMask->data, 0, static_cast<size_t>(faceMask->size));
        const long rc = FM_FaceMatting_video(mem, &crop, &face, prior, &stored, faceMask);
        if (rc < 0) return rc;
        int64_t c = 0, b = 0;
        for (int32_t y = 0; y < faceMask->height; ++y) {
            const uint8_t* m = faceMask->rows[y];
            uint8_t* p = prior->rows[y];
            for (int32_t x = 0; x < faceMask->width; ++x) {
                c += m[x] == 255;
                b += std::abs(m[x] - p[x]);
                p[x] = m[x];
            }
        }
        // Compares the summed change against the prior with 30 per fully set pixel. With 1000 such
        // pixels, another pass runs while the change exceeds 30000, about 118 pixels flipping from
        // 0 to 255. An empty result after a non-empty prior uses all three passes; an unchanged
        // one stops at once.
        if (!(b > 30 * c) || pass >= 3) return 0;
    }
}

// A face is kept when its mask covers a fair part of its rectangle and
// little on the three sides other than the chin's.
bool accepted(const FMMyImg* mask, const FRRect& r, int32_t o)
{
    const int64_t area = int64_t{r.right - r.left} * (r.bottom - r.top);
    int64_t j = 0, k = 0, above = 0, left = 0, right = 0, below = 0;
    for (int32_t y = 0; y < mask->height; ++y) {
        const uint8_t* m = mask->rows[y];
        for (int32_t x = 0; x < mask->width; ++x) {
            // Soft edge pixels are left out of every count, so a mask without any fully set pixel
            // is judged as empty. Pixels exactly on the rectangle's border lines add to j alone.
            if (m[x] != 255) continue;
            ++j;
            const bool inX = x > r.left && x < r.right, inY = y > r.top && y < r.bottom;
            if (inX && inY) ++k;
            if (inX && y < r.top) ++above;
            if (inX && y > r.bottom) ++below;
            if (inY && x < r.left) ++left;
            if (inY && x > r.right) ++right;
        }
    }
    int64_t sides = 0;
    // The orientation picks the side left out of the sum, since skin there is expected to run on
    // into the neck: below when upright, right for 46 to 135 degrees, above for 136 to 224, left
    // for the rest.
    if (o < 46 || o > 315) sides = left + above + right;
    else if (o <= 135) sides = left + above + below;
    else if (o <= 224) sides = left + right + below;
    else sides = right + above + below;
    const int64_t most = static_cast<int64_t>(0.95 * mask->width * mask->height);
    // For a 100x100 rectangle, the mask needs at least 2000 full pixels overall, 1250 of them
    // inside, and no fewer inside than on the three sides together. The 95 % limit rejects a cut
    // that flooded the whole crop.
    return !(j < area / 5 || j > most || k < area / 8 || k < sides);
}

// The slot learns the face's colours: the new counts plus 7/8 of the old.
long learnHistograms(void* mem, ASEHandle* h, int32_t k, const FMImg& crop, const FMMyImg* faceMask)
{
    int32_t bins = 0;
    // The bin count per channel depends on the crop's format, so a slot's histograms fit later
    // crops of the same format alone. A crop in another format ends the frame with -4004.
    if (crop.format == FM_FMT_YUYV) bins = 32;
    else if (crop.format == FM_FMT_BGR) bins = 16;
    else return -4004;
    FMHist* hist[2] = {static_cast<FMHist*>(FM_JMemAlloc(mem, sizeof(FMHist))),
                       static_cast<FMHist*>(FM_JMemAlloc(mem, sizeof(FMHist)))};
    long rc = hist[0] && hist[1] ? 0 : -201;
    for (FMHist* x : hist)
        if (x) {
            *x = FMHist{bins, bins, bins, 0, nullptr};
            // Both records are initialised even when an earlier step failed, and the allocation is
            // skipped then, so the clean-up below can release either one without meeting stray
            // pointers.
            if (rc == 0 && (FM_HistCreate(mem, x) < 0 || !x->bins)) rc = -201;
        }
    if (rc == 0) rc = FM_CalcHistogram(&crop, faceMask, 255, 0, hist[0], hist[1]);
    if (rc < 0) {
        for (FMHist* x : hist)
            if (x) {
                FM_HistRelease(mem, x);
                FM_JMemFree(mem, x);
            }
        return rc;
    }
    const size_t cells = static_cast<size_t>(bins) * bins * bins;
    // Old counts are mixed in when the bin layouts agree. After a change between 16 and 32 bins
    // the same index would mean another colour, so the old histograms are dropped and learning
    // starts over.
    if (h->slotFaceHist[k] && h->slotBackHist[k] && static_cast<FMHist*>(h->slotFaceHist[k])->bins0 == bins) {
        const FMHist* oldF = static_cast<FMHist*>(h->slotFaceHist[k]);
        const FMHist* oldB = static_cast<FMHist*>(h->slotBackHist[k]);
        for (size_t i = 0; i < cells; ++i) {
            // Older frames fade by an eighth each time. A bin that receives 100 every frame goes
            // 100, 187, 263 and levels off just under 800. The shift rounds down, so a lone count
            // of 1 is gone after one frame.
            hist[0]->bins[i] += (oldF->bins[i] * 7) >> 3;
            hist[1]->bins[i] += (oldB->bins[i] * 7) >> 3;
        }
        h->slotFaceTotal[k] = ((h->slotFaceTotal[k] * 7) >> 3) + static_cast<uint32_t>(hist[0]->peak);
        h->slotBackTotal[k] = ((h->slotBackTotal[k] * 7) >> 3) + hist[1]->peak;
    } else {
        h->slotFaceTotal[k] = static_cast<uint32_t>(hist[0]->peak);
        h->slotBackTotal[k] = hist[1]->peak;
    }
    // The old pair is freed after its counts have been added, and the failure paths above return
    // before this point, so a failed call leaves the slot's former histograms and totals as they
    // were.
    freeHist(mem, h->slotFaceHist[k]);
    freeHist(mem, h->slotBackHist[k]);
    h->slotFaceHist[k] = hist[0];
    h->slotBackHist[k] = hist[1];
    return 0;
}

// Where face k is cut from the frame: its expanded region (tolerance 20),
// the crop scale (blendPercent as ASE_FaceScale takes it) and the frame's
// scale to the working mask.
struct FaceCut
{
    int32_t orientation = 0;
    FRRect region{};
    float scale = 1.0f;
    float toWork = 1.0f;
};

long faceCutOf(const FRFaceInfo& faces, int32_t k, const FMImg* image, const FMRectMask* work,
               int32_t blendPercent, FaceCut* cut)
{
    const FRRect& rect = faces.rects[k];
    cut->orientation = orientationOf(faces, k);
    const int32_t size = ASE_AxisSize(rect, cut->orientation);
    if (size < 1) return -4000;
    long rc = ASE_ExpandFaceRect(&rect, cut->orientation, image->width, image->height, 20, &cut->region);
    if (rc < 0) return rc;
    // Frame pixels per working pixel, for example 1280 / 360 = 3.56. It's taken from the widths
    // alone, and both the crop scale and the face's working rectangle are derived from it.
    cut->toWork = static_cast<float>(image->width) / static_cast<float>(work->width);
    return ASE_FaceScale(&cut->region, size, cut->orientation, &cut->scale, blendPercent, cut->toWork);
}

// A face built from its outline landmarks instead of a cut.
long processByOutline(void* mem, ASEHandle* h, const FRFaceInfo& faces, const FMImg* image, int32_t k,
                      FMRectMask* work)
{
    if (pointCountOf(faces, k) != kMaxPoints) return -4002;
    const FRRect& rect = faces.rects[k];
    FaceCut c{};
    // 90 % of size / 65 and 10 % of max(1, size / 300).
    long rc = faceCutOf(faces, k, image, work, 10, &c);
    if (rc < 0) return rc;
    const int32_t o = c.orientation;
    const FRRect& region = c.region;
    const float scale = c.scale;
    FaceWork fw{mem};
    FMImg cut{};
    rc = ASE_CropFace(mem, image, &region, &cut, scale);
    if (rc >= 0 && (cut.width <= 0 || cut.height <= 0)) rc = -4002;
    if (rc >= 0) rc = FM_ImgCreate(mem, &fw.crop, FM_FMT_YUV, cut.width, cut.height);
    if (rc >= 0) rc = FM_ImgTrans(&cut, &fw.crop);
    // The cut is needed just as the source of the YUV conversion and isn't held by FaceWork, so
    // it's released here before the error check, whether or not the steps above succeeded.
    FM_ImgRelease(mem, &cut);
    if (rc < 0) return rc;
    fw.faceMask = FM_CreateImg(mem, fw.crop.width, fw.crop.height, 8, 1);
    fw.points = static_cast<__tag_point*>(FM_JMemAlloc(mem, FM_OUTLINE_POINTS * sizeof(__tag_point)));
    if (!fw.faceMask || !fw.points) return -201;
    const __tag_point* p = pointsOf(faces, k);
    for (int32_t i = 0; i < FM_OUTLINE_POINTS; ++i) {
        const __tag_point& q = p[kOutline[i]];
        // Moves the landmark into the crop and rounds it: with region.left 100 and scale 2, x =
        // 151 gives 25.5 + 0.5 = 26. The clamp keeps landmarks outside the region on the crop's
        // border, so the outline stays within the mask.
        fw.points[i] = {std::clamp(static_cast<int32_t>((q.x - region.left) / static_cast<double>(scale) + 0.5), 0, fw.crop.width - 1),
                        std::clamp(static_cast<int32_t>((q.y - region.top) / static_cast<double>(scale) + 0.5), 0, fw.crop.height - 1)};
    }
    FRRect cropRect{};
    FM_TransformRect(&rect, &cropRect, fw.crop.width, fw.crop.height, region.left, region.top, scale);
    const FMFaceRec face{cropRect, o, FM_OUTLINE_POINTS, fw.points};
    FMRectMask out{};
    // The outline is drawn through out, while the paste below reads fw.faceMask, so out has to
    // refer to the same pixels; it's not released here for that reason.
    FM_MyImgToMask(&out, fw.faceMask);
    if ((rc = FaceMaskFromFaceRect(mem, &fw.crop, &face, &out)) < 0) return rc;
    const FRRect workRegion = toWorking(region, image, work);
    // This road reports the face as accepted but sets neither slotTracked nor histograms. The
    // frame step stores a rectangle for tracked slots alone, so a face made here gives the next
    // matchSlots nothing to match by.
    h->anyAccepted |= 1;
    return ASE_PasteFaceMask(fw.faceMask, &workRegion, work);
}

long processFace(void* mem, ASEHandle* h, const FRFaceInfo& faces, const FMImg* image, int32_t k, FMRectMask* work)
{
    if (!work || !work->data) return -4003;
    if (h->landmarkMode) return processByOutline(mem, h, faces, image, k, work);
    const FRRect& rect = faces.rects[k];
    FaceCut c{};
    long rc = faceCutOf(faces, k, image, work, 0, &c);
    if (rc < 0) return rc;
    const int32_t o = c.orientation;
    const FRRect& region = c.region;
    const float r = c.toWork;
    const float scale = c.scale;
    FaceWork fw{mem};
    rc = ASE_CropFace(mem, image, &region, &fw.crop, scale);
    if (rc < 0) return rc;
    if (fw.crop.width <= 0 || fw.crop.height <= 0) return -4002;
    fw.faceMask = FM_CreateImg(mem, fw.crop.width, fw.crop.height, 8, 1);
    if (!fw.faceMask) return -201;
    FRRect workRect{}, cropRect{};
    FM_TransformRect(&rect, &workRect, work->width, work->height, 0, 0, r);
    FM_TransformRect(&rect, &cropRect, fw.crop.width, fw.crop.height, region.left, region.top, scale);
    const FMFaceRec face{cropRect, o, 0, nullptr};
    // Everything the tracked road reads must be present: the old rectangle for the movement, the
    // last mask for the prior and both histograms for the colours. If one is absent, the face is
    // matted from scratch as in a still image.
    const bool tracked = h->slotTracked[k] && h->slotRect[k] && h->lastMask && h->lastMask->data &&
                         h->lastMask->width > 0 && h->slotFaceHist[k] && h->slotBackHist[k];
    if (tracked) {
        fw.prior = FM_CreateImg(mem, fw.crop.width, fw.crop.height, 8, 1);
        if (!fw.prior) return -201;
        priorFromLastMask(h, k, image, region, workRect, fw.prior);
        rc = mattTracked(mem, h, k, fw.crop, face, fw.prior, fw.faceMask);
    } else {
        rc = FM_Facematting_Img(mem, &fw.crop, &face, fw.faceMask, 1);
    }
    if (rc < 0) return rc;
    if (!accepted(fw.faceMask, cropRect, o)) {
        // A rejected face isn't an error. Nothing is pasted, so its working mask stays clear, and
        // its slot is released so that the next frame doesn't continue from a bad cut.
        ASE_ReleaseFace(h, k);
        return 0;
    }
    h->slotTracked[k] = 1;
    h->anyAccepted |= 1;
    h->slotAge[k] = std::min(5, h->slotAge[k] + 1);
    if ((rc = learnHistograms(mem, h, k, fw.crop, fw.faceMask)) < 0) return rc;
    const FRRect workRegion = toWorking(region, image, work);
    // The paste goes into this face's own working mask, not a shared one, because the frame later
    // compares each face's mask with the one its slot holds.
    return ASE_PasteFaceMask(fw.faceMask, &workRegion, work);
}

// --- The frame steps of ASE_Video_SkinExtract.

// One slot's state, moved with its face from slot to slot.
struct SlotState
{
    int64_t tracked;
    void* faceHist;
    void* backHist;
    uint32_t faceTotal;
    int32_t backTotal;
    int32_t age;
    FRRect* rect;
    FMRectMask* mask;
    __tag_point points[kMaxPoints];
};

// Matches the faces to the last frame's slots by their rectangles and moves
// each matched slot to its face's index; slots no face matched are cleared.
void matchSlots(ASEHandle* h, const FRFaceInfo& work, int32_t workHeight)
{
    if (!h->slotRect[0]) return;
    const FMRectMask* last = h->lastMask;
    const bool haveLast = last && last->data && last->width > 0 && last->height > 0;
    if (haveLast) {
        // Brings the stored rectangles to the present working size in 8.8 fixed point; 92160 is
        // 360 * 256. If the working height changes from 202 to 270, fy is 342 and y = 100 becomes
        // 133. With an unchanged size both factors are 256 and nothing moves.
        const int32_t fx = 92160 / last->width, fy = workHeight * 256 / last->height;
        for (int32_t s = 0; s < kSlots; ++s)
            if (FRRect* r = h->slotRect[s])
                *r = {(r->left * fx) >> 8, (r->top * fy) >> 8, (r->right * fx) >> 8, (r->bottom * fy) >> 8};
    }
    int32_t slotOf[kSlots], faceOf[kSlots];
    std::fill(slotOf, slotOf + kSlots, -1);
    std::fill(faceOf, faceOf + kSlots, -1);
    for (int32_t l = 0; haveLast && l < work.count; ++l) {
        const FRRect& R = work.rects[l];
        // A third of width plus height, the greatest distance between centres that still counts as
        // the same face: 40 pixels for a face of 60x60.
        const int32_t threshold = (R.right - R.left + R.bottom - R.top) / 3;
        int32_t best = -1, bestD = 0;
        // Faces choose greedily in list order, each from its own index up to the first slot
        // without a rectangle, and skip slots already taken. The nearest slot is found by the sum
        // of the four edge differences; the distance between centres then decides whether it's
        // near enough.
        for (int32_t m = l; m < kSlots && h->slotRect[m]; ++m) {
            if (faceOf[m] >= 0) continue;
            const FRRect& S = *h->slotRect[m];
            const int32_t d = std::abs(S.left - R.left) + std::abs(S.top - R.top) + std::abs(S.right - R.right) +
                              std::abs(S.bottom - R.bottom);
            if (best < 0 || d < bestD) best = m, bestD = d;
        }
        if (best < 0) continue;
        const FRRect& S = *h->slotRect[best];
        const int32_t dx = (S.left + S.right) / 2 - (R.left + R.right) / 2;
        const int32_t dy = (S.top + S.bottom) / 2 - (R.top + R.bottom) / 2;
        if (LSQRT(dx * dx + dy * dy) < threshold) slotOf[l] = best, faceOf[best] = l;
    }
    // All twenty states are copied onto the stack at once, so this bound keeps the array below 20
    // KB.
    static_assert(sizeof(SlotState) < 1024, "slot state stays small");
    SlotState old[kSlots];
    for (int32_t s = 0; s < kSlots; ++s) {
        if (faceOf[s] < 0) {
            // Slots without a face are released before their state is copied, so what they owned
            // is freed while the handle still points to it. Without a usable last mask no face
            // matches, and every slot goes this way.
            ASE_ReleaseFace(h, s);
            freeMask(h->mem, h->slotMask[s]);
        }
        old[s] = {h->slotTracked[s], h->slotFaceHist[s], h->slotBackHist[s], h->slotFaceTotal[s],
                  h->slotBackTotal[s], h->slotAge[s],      h->slotRect[s],     h->slotMask[s], {}};
        std::memcpy(old[s].points, h->slotPoints[s], sizeof(old[s].points));
    }
    for (int32_t s = 0; s < kSlots; ++s) {
        const int32_t from = s < work.count ? slotOf[s] : -1;
        // Pointers are moved, not duplicated: a slot was given to one face at most, so each
        // allocation ends up under one index. Working from the full copy lets two faces swap slots
        // without one overwriting the other.
        const SlotState st = from >= 0 ? old[from] : SlotState{};
        h->slotTracked[s] = st.tracked;
        h->slotFaceHist[s] = st.faceHist;
        h->slotBackHist[s] = st.backHist;
        h->slotFaceTotal[s] = st.faceTotal;
        h->slotBackTotal[s] = st.backTotal;
        h->slotAge[s] = st.age;
        h->slotRect[s] = st.rect;
        h->slotMask[s] = st.mask;
        std::memcpy(h->slotPoints[s], st.points, sizeof(st.points));
    }
}

// True when the face's landmarks moved little against the slot's.
bool stillFace(const ASEHandle* h, const FRFaceInfo& work, int32_t k, int32_t n)
{
    if (n != kMaxPoints) return false;
    const __tag_point* p = pointsOf(work, k);
    const __tag_point* q = h->slotPoints[k];
    const float fx = static_cast<float>(p[0].x - p[18].x), fy = static_cast<float>(p[0].y - p[18].y);
    // The distance between landmarks 0 and 18 makes the limits independent of the face's size. The
    // 0.01 added below keeps the divisions defined when the two points coincide.
    const float w = FSQRT(fx * fx + fy * fy);
    int64_t v = 0;
    for (int32_t i = 0; i < n; ++i) v += std::abs(p[i].x - q[i].x) + std::abs(p[i].y - q[i].y);
    // With w = 100, the 95 landmarks together may move about 70 pixels, less than one each on
    // average, and each contour point may move about 8. The sum catches a drift of the whole face,
    // the second test a single jump that the sum would hide.
    if ((v + 0.01f) / (w + 0.01f) > 0.7f) return false;
    for (int32_t i : kContour)
        if ((std::abs(p[i].x - q[i].x) + std::abs(p[i].y - q[i].y)) / (w + 0.01f) > 0.08f) return false;
    return true;
}

// The slot keeps its mask when the face is still and the new mask differs
// little from it over the face's surroundings; the new one is taken
// otherwise (ownership moves from faceMasks to the slot).
void keepOrReplace(ASEHandle* h, const FRFaceInfo& work, int32_t k, int32_t n, FMRectMask*& fresh)
{
    FMRectMask*& held = h->slotMask[k];
    if (!held || !sameSize(held, fresh)) {
        freeMask(h->mem, held);
        held = fresh;
        fresh = nullptr;
        return;
    }
    const int32_t threshold = h->landmarkMode ? 35 : 40;
    const FRRect& r = work.rects[k];
    const int32_t hw = (r.right - r.left) / 2, hh = (r.bottom - r.top) / 2;
    // The window is the face rectangle widened by half its size on each side and clipped to the
    // mask: 100..160 becomes 70..190. Differences outside it don't influence the choice.
    const int32_t l = std::max(0, r.left - hw), t = std::max(0, r.top - hh);
    const int32_t rr = std::min(fresh->width, r.right + hw), b = std::min(fresh->height, r.bottom + hh);
    int64_t d = 0, e = 0;
    for (int32_t y = t; y < b; ++y) {
        const uint8_t* a = held->data + static_cast<ptrdiff_t>(y) * held->pitch;
        const uint8_t* c = fresh->data + static_cast<ptrdiff_t>(y) * fresh->pitch;
        for (int32_t x = l; x < rr; ++x) {
            d += c[x] > 60;
            e += std::abs(a[x] - c[x]);
        }
    }
    // Allows an average difference of 40, or 35 in landmark mode, per new pixel above 60: 2000
    // such pixels tolerate a sum of 80000 or 70000. When the held mask stays, fresh keeps its
    // pointer and FrameWork frees it.
    if (d * threshold < e || !stillFace(h, work, k, n)) {
        freeMask(h->mem, held);
        held = fresh;
        fresh = nullptr;
    }
}

// (3p + c) / 4 where the kept p is below the new c, else (p + 3c) / 4, into both.
void blendOverTime(uint8_t* kept, uint8_t* fresh, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = kept[i], c = fresh[i];
        // Skin fades in slowly and out quickly: from 0 towards 200 gives 50, then 87, while 200
        // towards 0 gives 50 at once. The division rounds down, so a rising pixel comes to rest up
        // to 3 below its goal; 252 against 255 stays 252.
        const uint8_t v = static_cast<uint8_t>(p < c ? (3 * p + c) / 4 : (p + 3 * c) / 4);
        // Storing the result in both makes the blended value, not the raw one, the starting point
        // of the next frame.
        kept[i] = fresh[i] = v;
    }
}

long resizeInto(void* work, const FMRectMask* src, FMMask* dst)
{
    if (dst->width < 1 || dst->height < 1 || src->width < 1 || src->height < 1) return -2;
    const int32_t bands = FM_Thread_GetCounts();
    const int32_t rows = dst->height / bands;
    ASEResizeItem items[16];
    void* list[16];
    const int32_t n = std::min(bands, 16);
    for (int32_t i = 0; i < n; ++i) {
        // The last band also takes the rows the division leaves over: 100 rows in 8 bands gives
        // seven bands of 12 and a last one from 84 to 100. The bands write separate rows, so they
        // need no locking among themselves.
        items[i] = {dst->data,  dst->pitch, 0, i * rows, dst->width, i == n - 1 ? dst->height : (i + 1) * rows,
                    src->data,  src->width, src->height, src->pitch,
                    static_cast<float>(src->width) / static_cast<float>(dst->width), 0};
        list[i] = &items[i];
    }
    // The items live on this function's stack and their results are read right after, so the call
    // must not return before all bands are done.
    FM_DoWork_Parallel(work, [](void* item) { _ResizeGraySimple_Thread(static_cast<ASEResizeItem*>(item)); }, list, n);
    for (int32_t i = 0; i < n; ++i)
        if (items[i].result != 0) return static_cast<long>(items[i].result);
    return 0;
}

struct FrameWork
{
    void* mem;
    FRFaceInfo frameFaces{};
    FRFaceInfo workFaces{};
    FMRectMask* faceMasks[kSlots] = {};
    FMRectMask* all = nullptr;
    ~FrameWork()
    {
        FM_FaceinfoRelease(mem, &frameFaces);
        FM_FaceinfoRelease(mem, &workFaces);
        // Frees the masks that no slot took over; keepOrReplace nulls the entries whose ownership
        // moved, so a mask held by a slot isn't touched.
        for (FMRectMask*& m : faceMasks) freeMask(mem, m);
        freeMask(mem, all);
    }
};

} // namespace

long ASE_PasteFaceMask(const FMMyImg* faceMask, const FRRect* rect, FMRectMask* dst)
{
    if (!faceMask || !rect || !dst || !faceMask->data || !dst->data) return -4003;
    if (dst->width < 1 || dst->height < 1 || faceMask->width < 1) return 0;
    const int32_t t = std::clamp(rect->top, 0, dst->height - 1), b = std::clamp(rect->bottom, 0, dst->height);
    const int32_t l = std::clamp(rect->left, 0, dst->width - 1), r = std::clamp(rect->right, 0, dst->width);
    // A rectangle without width has no step to sample with.
    if (b <= t || rect->right <= rect->left) return 0;
    const int32_t k =
        static_cast<int32_t>(256.0f / (static_cast<float>(rect->right - rect->left) / static_cast<float>(faceMask->width)));
    const uint8_t* src = static_cast<const uint8_t*>(faceMask->data);
    for (int32_t j = 0; j < b - t; ++j) {
        const int32_t sy = (j * k + 128) >> 8;
        if (sy >= faceMask->height) break;
        const uint8_t* s = src + static_cast<ptrdiff_t>(sy) * faceMask->step;
        uint8_t* d = dst->data + static_cast<ptrdiff_t>(t + j) * dst->pitch + l;
        for (int32_t n = 0; n < r - l; ++n) {
            const int32_t sx = (n * k + 128) >> 8;
            // The maximum lets a paste add skin without erasing what is already in the target.
            if (sx < faceMask->width) d[n] = std::max(d[n], s[sx]);
        }
    }
    return 0;
}

void _ResizeGraySimple_Thread(ASEResizeItem* it)
{
    if (!it) return;
    // The step comes from the widths and serves the rows too. From 360 to 640 columns it's 0.5625
    // * 256 = 144, so row 10 reads source row (1440 + 128) >> 8 = 6.
    const int32_t g = static_cast<int32_t>(it->scale * 256.0f);
    for (int32_t y = it->firstRow; y < it->endRow; ++y) {
        const int32_t sy = (y * g + 128) >> 8;
        // Targets that fall on or past the last source row or column aren't written, so they keep
        // what the mask held; in the video mode that is the 0 of step 5.
        if (sy >= it->srcHeight - 1) continue;
        const uint8_t* s = it->src + static_cast<ptrdiff_t>(sy) * it->srcPitch;
        uint8_t* d = it->dst + static_cast<ptrdiff_t>(y) * it->dstPitch;
        for (int32_t x = it->firstCol; x < it->endCol; ++x) {
            const int32_t sx = (x * g + 128) >> 8;
            if (sx < it->srcWidth - 1) d[x] = s[sx];
        }
    }
    it->result = 0;
}

long ASE_ProcessFaces(void* mem, ASEHandle* h, const FRFaceInfo* faces, const FMImg* image, int32_t first, int32_t last,
                      FMRectMask** faceMasks)
{
    if (!image || !h || !faces || !faceMasks || image->width <= 0 || image->height <= 0) return -4002;
    if (last < first) return 0;
    if (first < 0 || last >= faces->count || last >= kSlots || !faces->rects) return -4002;
    // The range includes both ends, and k indexes faces, slots and masks alike. The first error
    // stops the loop, while earlier faces keep their pasted masks and their updated slots.
    for (int32_t k = first; k <= last; ++k) {
        const long rc = processFace(mem, h, *faces, image, k, faceMasks[k]);
        if (rc < 0) return rc;
    }
    return 0;
}

long _DealFace_Thread(ASEFaceItem* item)
{
    if (!item) return -4003;
    item->result = ASE_ProcessFaces(nullptr, item->handle, item->faces, item->frame, item->first, item->last, item->masks);
    return item->result;
}

long ASE_Video_SkinExtract(ASEHandle* h, const FMImg* image, const FRFaceInfo* faces, FMMask* mask)
{
    // Step 1: the checks; an empty list drops every face.
    if (!h || !faces) return -4003;
    if (faces->count < 1) {
        ASE_ReleaseAllFaces(h);
        return -4005;
    }
    if (!mask || !faces->rects || !image) return -4003;
    if (!ASE_FormatAccepted(image->format)) return -4004;
    if (faces->count > kSlots) return -4008;
    if (!pointCountsAgree(faces)) return -4002;
    ++h->frameCount;
    void* mem = h->mem;
    const int32_t W = image->width, H = image->height;
    if (W < 1 || H < 1) return -4001;

    // Step 2: the faces at the working size, and in the frame's coordinates.
    const int32_t O = static_cast<int32_t>(int64_t{H} * kWorkWidth / W);
    if (O < 1) return -4001;
    FrameWork fw{mem};
    // Two copies of the faces are kept: workFaces at the working size for matching, stored
    // rectangles and landmarks, and frameFaces in the frame's own coordinates for cutting crops at
    // full detail. Both are adjusted to their bounds.
    long rc = FM_FaceinfoResize(mem, faces, &fw.workFaces, static_cast<float>(W) / kWorkWidth,
                                static_cast<float>(H) / static_cast<float>(O));
    if (rc >= 0) rc = FM_FaceinfoAdjust(&fw.workFaces, kWorkWidth, O);
    if (rc >= 0) rc = FM_FaceinfoCpy(mem, faces, &fw.frameFaces);
    if (rc >= 0) rc = FM_FaceinfoAdjust(&fw.frameFaces, W, H);
    if (rc < 0) return rc;
    const int32_t count = faces->count;

    // Step 3 and 4: the first frame decides whose mask memory is written.
    if (!h->videoStarted) {
        // The proportions are checked on this frame alone; later frames check just that the size
        // is at least 1 and the pitch covers the width. A refusal here comes before videoStarted
        // is set, so the next call still counts as the first frame.
        if (mask->data && !maskFits(image, mask)) return -4009;
        h->videoStarted = 1;
        h->prevFaceCount = count;
        h->maskGiven = mask->data != nullptr;
    }
    if (h->maskGiven) {
        // Later frames keep writing the caller's memory: it must still be there and fit.
        if (!mask->data) return -4003;
        if (mask->width < 1 || mask->height < 1 || mask->pitch < mask->width) return -4009;
    } else {
        int32_t widest = 0;
        for (int32_t i = 0; i < count; ++i)
            widest = std::max(widest, fw.workFaces.rects[i].right - fw.workFaces.rects[i].left);
        // Faces wider than 70 working pixels shrink the mask: a widest face of 140 gives s = 2
        // and, for a working height of 202, a mask of 180x101.
        const float s = widest > 0 ? std::max(1.0f, static_cast<float>(widest) / 70.0f) : 1.0f;
        // The mask handed out on the last frame is freed here. The caller gets a copy of the
        // record, not of the pixels, and the handle remains the owner, so the caller mustn't free
        // them.
        FM_MskRelease(mem, h->ownMask);
        rc = FM_MskCreate(mem, h->ownMask, std::max(1, static_cast<int32_t>(kWorkWidth / s)),
                          std::max(1, static_cast<int32_t>(O / s)));
        if (rc < 0) return rc;
        *mask = *h->ownMask;
    }

    // Step 5: a cleared output and one working mask per face.
    std::memset(mask->data, 0, static_cast<size_t>(mask->pitch) * mask->height);
    for (int32_t i = 0; i < count; ++i)
        if (!(fw.faceMasks[i] = newMask(mem, kWorkWidth, O))) return -201;
    h->prevFaceCount = count;
    h->anyAccepted = 0;

    // Steps 6 and 7: slots follow their faces, then every face is matted.
    matchSlots(h, fw.workFaces, O);
    if ((rc = ASE_ProcessFaces(mem, h, &fw.frameFaces, image, 0, count - 1, fw.faceMasks)) < 0) return rc;

    // Step 8: the union of this frame's masks guides the next frame.
    if (h->anyAccepted) {
        // The new union is finished before the old one is freed, so a failed allocation leaves the
        // former lastMask in place. It's made from the raw face masks, not from the held or
        // blended ones, so the smoothing doesn't feed back into the matting.
        FMRectMask* last = newMask(mem, kWorkWidth, O);
        if (!last) return -201;
        for (int32_t i = 0; i < count; ++i) unionInto(fw.faceMasks[i], last);
        freeMask(mem, h->lastMask);
        h->lastMask = last;
        // All rectangles are dropped and then given to tracked faces alone, so a slot with a
        // rectangle is one whose face was accepted on this frame.
        for (int32_t s = 0; s < kSlots; ++s) {
            FM_JMemFree(mem, h->slotRect[s]);
            h->slotRect[s] = nullptr;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (!h->slotTracked[i]) continue;
            h->slotRect[i] = static_cast<FRRect*>(FM_JMemAlloc(mem, sizeof(FRRect)));
            if (!h->slotRect[i]) return -201;
            *h->slotRect[i] = fw.workFaces.rects[i];
        }
    } else {
        ASE_ReleaseAllFaces(h);
    }

    // Steps 9 and 10: still faces keep their mask; the landmarks are kept.
    const int32_t n = pointCountOf(fw.workFaces, 0);
    // Must run before the landmarks are copied below: afterwards each face would be compared with
    // itself and look still. Since the landmarks are renewed every frame, stillness is measured
    // from one frame to the next.
    for (int32_t i = 0; i < count; ++i) keepOrReplace(h, fw.workFaces, i, n, fw.faceMasks[i]);
    if (n > 0) {
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(h->slotPoints[i], pointsOf(fw.workFaces, i), sizeof(__tag_point) * static_cast<size_t>(n));
    } else {
        std::memset(h->slotPoints, 0, sizeof(__tag_point) * kSlots * kMaxPoints);
    }

    // Step 11: the union blended over time.
    if (!(fw.all = newMask(mem, kWorkWidth, O))) return -201;
    // Takes the masks held by the slots, which may be older than this frame for still faces; that
    // keeps the output steady while the face rests.
    for (int32_t i = 0; i < count; ++i)
        if (h->slotMask[i]) unionInto(h->slotMask[i], fw.all);
    const int32_t bytes = fw.all->pitch * O;
    if (!h->prevBlendMask) {
        // The first union is copied unblended. Blending it with an empty mask would make the skin
        // fade in from a quarter of its strength.
        if (!(h->prevBlendMask = newMask(mem, kWorkWidth, O))) return -201;
        std::memcpy(h->prevBlendMask->data, fw.all->data, static_cast<size_t>(bytes));
    } else if (sameSize(h->prevBlendMask, fw.all)) {
        blendOverTime(h->prevBlendMask->data, fw.all->data, bytes);
    } else {
        // Masks of different sizes can't be blended pixel by pixel, so the old one is dropped;
        // this frame goes out unblended and the next one starts the history again.
        freeMask(mem, h->prevBlendMask);
    }

    // Step 12: into the output mask.
    return resizeInto(h->work, fw.all, mask);
}
