/*
 * Keeps the state of one face in an AFMHandle (frame, landmarks, face mask, effect defaults) and
 * builds lip, mouth, eye, brow and contour shapes from it on demand. A landmark outline comes in
 * first; it is compared with the stored points, and shapes derived from points that moved are
 * released before the new points replace them. The mask and curve getters then build what is
 * missing and cache it in the handle, or return -1203 while their landmark group is not valid. The
 * cached buffers belong to the handle, which gives them up when the inputs change or in
 * AFM_UnInitialEngine.
 */
#include "face/makeup/AFMHandle.h"

#include <algorithm>
#include <cstring>

#include "face/makeup/AFMColor.h"
#include "face/makeup/AFMEyeMask.h"
#include "face/makeup/AFMLipMask.h"
#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMMem.h"

namespace {

// The sums are formed in 64 bits, so two large coordinates cannot overflow. The division truncates
// towards zero: 5 and 8 give 6, -3 and 0 give -1.
__tag_point midPt(const __tag_point& a, const __tag_point& b)
{
    return __tag_point{int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2)};
}

// Needs at least one point, since p[0] seeds both corners. Right and bottom are exclusive, hence
// the + 1, done in 64 bits: (10,20) and (30,25) give left 10, top 20, right 31, bottom 26.
AFMRect boxOf(const __tag_point* p, int n)
{
    int32_t x0 = p[0].x, y0 = p[0].y, x1 = p[0].x, y1 = p[0].y;
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, p[i].x); y0 = std::min(y0, p[i].y);
        x1 = std::max(x1, p[i].x); y1 = std::max(y1, p[i].y);
    }
    return afmRectSet(x0, y0, int64_t(x1) + 1, int64_t(y1) + 1);
}

bool sameRect(const AFMRect& a, const AFMRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void freeIrisCircles(AFMHandle* h)
{
    MMemFree(h->mem, h->irisCircles);
    h->irisCircles = nullptr;
}

// Two levels are freed: ReleaseBothEyeData gives up the buffers inside the two entries, then the
// array itself goes. The reverse order would read the buffer pointers from freed memory.
void freeEyeData(AFMHandle* h)
{
    if (h->bothEyeData != nullptr) {
        ReleaseBothEyeData(h->mem, h->bothEyeData);
        MMemFree(h->mem, h->bothEyeData);
        h->bothEyeData = nullptr;
    }
}

void freeIrisMasks(AFMHandle* h)
{
    if (h->irisMasks != nullptr) {
        ReleaseBothIrisMask(h->mem, h->irisMasks);
        MMemFree(h->mem, h->irisMasks);
        h->irisMasks = nullptr;
    }
    h->irisState[0] = 0; // the verdict goes with the masks
}

// The iris circles go even when just one eye moved, because both eyes share one allocation. Unlike
// setEyeRects, this does so without looking at irisCirclesGiven.
void dropEye(AFMHandle* h, bool a)
{
    afmReleaseCurve(h->mem, a ? &h->eyeCurveA : &h->eyeCurveB);
    afmAreaMaskRelease(h->mem, a ? &h->eyeMaskA : &h->eyeMaskB);
    freeIrisCircles(h);
}

// Releases both curve pairs, the one at scale 1 and the Fx one at scale 0x8000, along with the lip
// and mouth masks, as all of them are derived from the same lip points.
void dropLips(AFMHandle* h)
{
    afmAreaMaskRelease(h->mem, &h->lipMask);
    afmAreaMaskRelease(h->mem, &h->mouthMask);
    afmReleaseCurve(h->mem, &h->lipOuterCurve);
    afmReleaseCurve(h->mem, &h->lipInnerCurve);
    afmReleaseCurve(h->mem, &h->lipOuterCurveFx);
    afmReleaseCurve(h->mem, &h->lipInnerCurveFx);
}

// The comparison must come before the two stores, or a change would go unnoticed and iris data of
// the old windows would stay. One changed rectangle drops the data of both eyes. Circles marked by
// irisCirclesGiven are kept.
void setEyeRects(AFMHandle* h, const AFMRect& a, const AFMRect& b)
{
    if (!sameRect(a, h->eyeRectA) || !sameRect(b, h->eyeRectB)) {
        freeEyeData(h);
        if (h->irisCirclesGiven == 0)
            freeIrisCircles(h);
        freeIrisMasks(h);
    }
    h->eyeRectA = a;
    h->eyeRectB = b;
}

// Each eye is compared with its stored points first and overwritten afterwards, so an eye that did
// not move keeps its mask and curve. Both arrays must hold four points.
void setEyes(AFMHandle* h, const __tag_point* a, const __tag_point* b)
{
    if (!afmIsSameFeaturePts(a, h->eyeKeyPtsA, 4))
        dropEye(h, true);
    if (!afmIsSameFeaturePts(b, h->eyeKeyPtsB, 4))
        dropEye(h, false);
    std::copy(a, a + 4, h->eyeKeyPtsA);
    std::copy(b, b + 4, h->eyeKeyPtsB);
    h->eyeValid = 1;
}

// The largest mask a builder may make for this handle: four frames.
int64_t footprintLimit(const AFMHandle* h)
{
    // Without a usable frame the limit is 0. A 640 x 480 frame gives 4 * 307200 = 1228800; the
    // product is formed in 64 bits.
    if (h->frame == nullptr || h->frame->width < 1 || h->frame->height < 1)
        return 0;
    return 4 * int64_t(h->frame->width) * h->frame->height;
}

// N is deduced from the braced index list, so out must have room for as many points as the list
// has entries, and the caller must already have checked that pts reaches the highest index.
template <size_t N>
void pick(const __tag_point* pts, const int (&idx)[N], __tag_point* out)
{
    for (size_t i = 0; i < N; ++i)
        out[i] = pts[idx[i]];
}

} // namespace

// Frees the buffers of two entries but not the array, which stays with the caller; freeEyeData
// frees it afterwards. The pointers are cleared, so a second call does not free the same buffers
// again.
void ReleaseBothEyeData(void* mem, AFMEyeData* data)
{
    if (data == nullptr)
        return;
    for (int i = 0; i < 2; ++i) {
        MMemFree(mem, data[i].rgb);
        MMemFree(mem, data[i].areaMask);
        data[i].rgb = nullptr;
        data[i].areaMask = nullptr;
    }
}

void ReleaseBothIrisMask(void* mem, AFMIrisMask* masks)
{
    if (masks == nullptr)
        return;
    for (int i = 0; i < 2; ++i) {
        MMemFree(mem, masks[i].data);
        masks[i].data = nullptr;
    }
}

// Entry for callers outside this unit; both rectangles are dereferenced at once and must not be
// null. Going through setEyeRects keeps the iris data in step with the windows.
void afmHandleSetEyeRects(AFMHandle* h, const AFMRect* a, const AFMRect* b) { setEyeRects(h, *a, *b); }

void afmHandleReleaseIrisMasks(AFMHandle* h) { freeIrisMasks(h); }

int64_t AFM_InitialEngine(void* mem, AFMHandle** out)
{
    if (out == nullptr)
        return -2;
    // The result is stored in *out before it is tested, so a failed allocation leaves the caller
    // with a null handle next to -201.
    auto* h = static_cast<AFMHandle*>(MMemAlloc(mem, sizeof(AFMHandle)));
    *out = h;
    if (h == nullptr)
        return -201;
    // The zero fill is what marks the caches as empty: the getters test for null data or points,
    // or for a count of 0, and the release helpers run on these fields before anything was built.
    std::memset(static_cast<void*>(h), 0, sizeof(AFMHandle));
    h->mem = mem;
    h->multiThread = 1;
    h->eyeShadow.intensity[0] = 50;
    h->eyeShadow.sparkleIntensity[0] = 50;
    h->eyeShadow.glitterIntensity = 50;
    h->eyeShadow.colour[0] = 0x0045423E;
    h->eyeShadow.channelCount = 1;
    h->eyeLine.intensity = 50;
    h->eyeLash.intensity = 50;
    h->blush.intensity[0] = 50;
    h->blush.colour[0] = 0x006D80E1;
    h->blush.channelCount = 1;
    h->iris.intensity = 50;
    h->lens.intensity = 50;
    h->lip.lipstickIntensity = 50;
    h->lip.glossIntensity = 50;
    h->lip.lipstickColour = 0x007D6EED;
    h->lip.lineColour = 0x007D6EED;
    // An error from the thread pool is returned as it is, with the handle still allocated and held
    // in *out; nothing is freed here.
    return afmThread_Init(mem, &h->threadPool);
}

int64_t AFM_UnInitialEngine(AFMHandle* h)
{
    if (h == nullptr)
        return 0;
    // The allocator is read out first because the handle itself is freed last. freeEyeData,
    // freeIrisCircles, freeIrisMasks and dropLips still read h->mem and must run before that.
    void* mem = h->mem;
    afmThread_UnInit(h->threadPool);
    freeEyeData(h);
    freeIrisCircles(h);
    freeIrisMasks(h);
    afmAreaMaskRelease(mem, &h->eyeMaskA);
    afmAreaMaskRelease(mem, &h->eyeMaskB);
    afmReleaseCurve(mem, &h->eyeCurveA);
    afmReleaseCurve(mem, &h->eyeCurveB);
    afmReleaseCurve(mem, &h->contourCurve);
    dropLips(h);
    afmReleaseCurve(mem, &h->browCurveA);
    afmReleaseCurve(mem, &h->browCurveB);
    for (auto& eye : h->eyeShadow.previousMask)
        for (auto& m : eye)
            afmAreaMaskRelease(mem, &m);
    afmMaskRelease(mem, &h->faceMask);
    // Frees the AFMImg struct that AFM_SetInputImage allocated; the planes it refers to are not
    // released here.
    MMemFree(mem, h->frame);
    MMemFree(mem, h);
    return 0;
}

int64_t AFM_SetInputImage(AFMHandle* h, const AFMImg* frame)
{
    if (h == nullptr || frame == nullptr)
        return -2;
    // The struct is allocated once and reused for later frames. If that allocation fails, the call
    // returns before any iris data or face mask is dropped.
    if (h->frame == nullptr) {
        h->frame = static_cast<AFMImg*>(MMemAlloc(h->mem, sizeof(AFMImg)));
        if (h->frame == nullptr)
            return -201;
    }
    AFM_TransToInteriorImgFmt(h->frame, frame);
    // Iris windows, circles and masks belong to the previous frame, and so does the face mask.
    // AFM_SetFaceMask therefore has to be called after this, once per frame, or its mask is lost.
    freeEyeData(h);
    freeIrisCircles(h);
    freeIrisMasks(h);
    afmMaskRelease(h->mem, &h->faceMask);
    h->faceMask = AFMMask{};
    return 0;
}

int64_t AFM_SetInputFaceOutline(AFMHandle* h, const __tag_point* pts, uint64_t count)
{
    if (h == nullptr || pts == nullptr)
        return -2;
    // The count alone selects the landmark layout, and the index lists below fit just that layout.
    // Any other count is refused before the handle is touched.
    if (count != 16 && count != 26 && count != 95)
        return -1202;
    if (count == 95) {
        h->browKeyPts[0] = pts[19];
        // The middle brow point is the midpoint of two landmarks, so each brow comes down to three
        // points: 0-2 for the first brow and 3-5 for the second, the split AFM_GetEyebrowCurve
        // relies on.
        h->browKeyPts[1] = midPt(pts[21], pts[28]);
        h->browKeyPts[2] = pts[24];
        h->browKeyPts[3] = pts[29];
        h->browKeyPts[4] = midPt(pts[32], pts[35]);
        h->browKeyPts[5] = pts[34];
        h->browValid = 1;
        __tag_point a[4], b[4];
        pick(pts, {39, 42, 45, 48}, a);
        pick(pts, {51, 54, 57, 60}, b);
        // The eye points go in before the rectangles are set further down. Between them the two
        // calls drop the curves and masks of a moved eye and the iris data of a changed window.
        setEyes(h, a, b);
        pick(pts, {3, 39, 75}, h->cheekKeyPtsA);
        pick(pts, {15, 57, 81}, h->cheekKeyPtsB);
        h->cheekValid = 1;
        __tag_point contour[7];
        pick(pts, {3, 5, 7, 9, 11, 13, 15}, contour);
        // The contour curve is dropped only when one of the seven points changed;
        // AFM_GetCheekCurve takes a missing curve as its cue to build again.
        if (!afmIsSameFeaturePts(contour, h->contourPts, 7))
            afmReleaseCurve(h->mem, &h->contourCurve);
        std::copy(contour, contour + 7, h->contourPts);
        h->contourValid = 1;
        // Mode 2 is just the default: a mode chosen earlier stays, including the 1 left by a
        // 16-point outline. Nothing needs dropping here, since the lip getters build nothing in
        // mode 0.
        if (h->lipKeyMode == 0)
            h->lipKeyMode = 2;
        // Every lip set is compared with what the handle held before any
        // of them is stored.
        __tag_point six[6], fourteen[14];
        pick(pts, {75, 78, 81, 84, 89, 93}, six);
        pick(pts, {75, 77, 78, 79, 81, 83, 85, 87, 88, 89, 90, 91, 92, 94}, fourteen);
        // Only the points the current mode draws from are compared: four in mode 1, six in mode 2,
        // the fourteen in mode 3. Movement of an unused point thus does not cost a rebuild.
        const bool changed = (h->lipKeyMode == 1 && !afmIsSameFeaturePts(six, h->lipKeyPts, 4)) ||
                             (h->lipKeyMode == 2 && !afmIsSameFeaturePts(six, h->lipKeyPts, 6)) ||
                             (h->lipKeyMode == 3 && !afmIsSameFeaturePts(fourteen, h->lipKeyPts14, 14));
        if (changed)
            dropLips(h);
        std::copy(six, six + 6, h->lipKeyPts);
        std::copy(fourteen, fourteen + 14, h->lipKeyPts14);
        setEyeRects(h, boxOf(a, 4), boxOf(b, 4));
    } else if (count == 26) {
        // This layout supplies eye points only. Brows, cheeks, contour and lips are marked as not
        // valid, so their getters return -1203 instead of serving shapes of an earlier face.
        h->browValid = 0;
        h->cheekValid = 0;
        __tag_point a[4], b[4];
        pick(pts, {4, 22, 6, 23}, a);
        pick(pts, {8, 24, 10, 25}, b);
        setEyes(h, a, b);
        h->contourValid = 0;
        afmReleaseCurve(h->mem, &h->contourCurve);
        h->lipKeyMode = 0;
        dropLips(h);
        setEyeRects(h, boxOf(a, 4), boxOf(b, 4));
    } else {
        h->browValid = 0;
        pick(pts, {12, 0, 8}, h->cheekKeyPtsA);
        pick(pts, {13, 7, 10}, h->cheekKeyPtsB);
        h->cheekValid = 1;
        // There are not enough eye points here for a mask or curve, so the eye getters will return
        // -1203. Each eye still gets a rectangle below, spanned by two points.
        h->eyeValid = 0;
        dropEye(h, true);
        dropEye(h, false);
        h->contourValid = 0;
        afmReleaseCurve(h->mem, &h->contourCurve);
        __tag_point four[4];
        pick(pts, {8, 9, 10, 11}, four);
        // A mode change drops the lips too: a mask of the old mode would
        // not fit the new points.
        if (h->lipKeyMode != 1 || !afmIsSameFeaturePts(four, h->lipKeyPts, 4))
            dropLips(h);
        h->lipKeyMode = 1;
        std::copy(four, four + 4, h->lipKeyPts);
        const __tag_point ea[2] = {pts[0], pts[3]}, eb[2] = {pts[4], pts[7]};
        h->eyeRectA = boxOf(ea, 2);
        h->eyeRectB = boxOf(eb, 2);
    }
    return 0;
}

// Adjusts the 95-point layout in place; any other count, or null, is left alone and still returns
// 0. Points 39 and 57 move a sixteenth of the way towards the opposite eye corner: with x 100 and
// 164, 100 becomes 104.
int64_t AFM_AutoTuneOutlinePts(void*, __tag_point* p, uint64_t count)
{
    if (p == nullptr || count != 95)
        return 0;
    p[39].x += (p[45].x - p[39].x) / 16;
    p[39].y += (p[45].y - p[39].y) / 16;
    p[57].x += (p[51].x - p[57].x) / 16;
    p[57].y += (p[51].y - p[57].y) / 16;
    // Shifts q at right angles to the line from-to. The vector is multiplied by its own length and
    // divided by 4096, so the shift grows with the square of the eye width: vx = 128, vy = 0 and L
    // = 128 add 16384 / 4096 = 4 to y. The squared length is capped because it is passed on in 32
    // bits.
    auto push = [](__tag_point& q, const __tag_point& from, const __tag_point& to) {
        const int64_t vx = int64_t(to.x) - from.x, vy = int64_t(to.y) - from.y;
        const int64_t L = afmLSQRT(uint32_t(std::min<int64_t>(vx * vx + vy * vy, UINT32_MAX)));
        q.x = int32_t(q.x + (-vy * L) / 4096);
        q.y = int32_t(q.y + (vx * L) / 4096);
    };
    // Must follow the corner moves above, since the line is measured between the points as already
    // adjusted.
    push(p[48], p[39], p[45]);
    push(p[60], p[51], p[57]);
    return 0;
}

int64_t AFM_SetLipKeyPts(AFMHandle* h, AFMPointSet* a, AFMPointSet* b, uint64_t mode)
{
    if (h == nullptr || a == nullptr || b == nullptr)
        return -2;
    if (mode < 1 || mode > 3)
        return -4;
    // One row per mode, one column per set: mode 2 wants four points in a and two in b. A zero
    // entry means that set must have count 0, and its pointer is then not looked at.
    const int64_t want[3][2] = {{4, 0}, {4, 2}, {7, 7}};
    const __tag_point* mine[2] = {mode == 3 ? h->lipKeyPts14 : h->lipKeyPts,
                                  mode == 3 ? h->lipKeyPts14 + 7 : h->lipKeyPts + 4};
    AFMPointSet* sets[2] = {a, b};
    bool changed = false;
    for (int s = 0; s < 2; ++s) {
        const int64_t n = want[mode - 1][s];
        if (sets[s]->count != n)
            return -4;
        if (n == 0)
            continue;
        if (sets[s]->points == nullptr)
            return -2;
        if (!afmIsSameFeaturePts(sets[s]->points, mine[s], n)) {
            std::copy(mine[s], mine[s] + n, sets[s]->points);
            changed = true;
        }
    }
    if (int64_t(mode) != h->lipKeyMode || changed) {
        h->lipKeyMode = int64_t(mode);
        afmAreaMaskRelease(h->mem, &h->lipMask);
        afmReleaseCurve(h->mem, &h->lipOuterCurve);
        afmReleaseCurve(h->mem, &h->lipInnerCurve);
    }
    return 0;
}

// Both results point into lipKeyCopy inside the handle, so they need no freeing, but the next call
// overwrites them and they end with the handle. Editing them does not alter the stored key points.
// The mode is the caller's choice and need not match lipKeyMode.
int64_t AFM_GetLipKeyPts(AFMHandle* h, AFMPointSet* a, AFMPointSet* b, uint64_t mode)
{
    if (h == nullptr || a == nullptr || b == nullptr)
        return -2;
    if (mode < 1 || mode > 3)
        return -4;
    if (mode == 3)
        std::copy(h->lipKeyPts14, h->lipKeyPts14 + 14, h->lipKeyCopy);
    else
        std::copy(h->lipKeyPts, h->lipKeyPts + (mode == 2 ? 6 : 4), h->lipKeyCopy);
    const int64_t first = mode == 3 ? 7 : 4;
    *a = AFMPointSet{h->lipKeyCopy, first};
    *b = AFMPointSet{h->lipKeyCopy + first, mode == 3 ? 7 : mode == 2 ? 2 : 0};
    return 0;
}

int64_t AFM_SetFaceMask(AFMHandle* h, const AFMImg* mask)
{
    if (h == nullptr || mask == nullptr)
        return -2;
    if (mask->format != 17)
        return -101;
    if (mask->plane[0] == nullptr || mask->width < 1 || mask->height < 1 || mask->pitch[0] < mask->width)
        return -2;
    // The old mask goes before the new one is allocated, so a failed allocation leaves the handle
    // with no face mask at all. A refused argument above leaves the old one in place.
    afmMaskRelease(h->mem, &h->faceMask);
    h->faceMask = AFMMask{};
    const int64_t rc = afmMaskCreate(h->mem, &h->faceMask, mask->width, mask->height);
    if (rc != 0) {
        h->faceMask = AFMMask{};
        return -201;
    }
    afmJImgMemCpy(h->faceMask.data, h->faceMask.pitch, mask->plane[0], mask->pitch[0], uint64_t(mask->width),
                  uint64_t(mask->height));
    return 0;
}

int64_t AFM_EnableMultiThread(AFMHandle* h, int64_t value)
{
    if (h == nullptr)
        return -2;
    h->multiThread = value;
    return 0;
}

// Measures how still each eye is between two frames: the squared eye width in B divided by the
// squared mean shift of eight points. A width of 40 and a shift of 2 give about 1600 / 4 = 400;
// larger means stiller.
int64_t AFM_GetParamBy2FramePts(AFMHandle* h, const __tag_point* A, const __tag_point* B, uint64_t count)
{
    if (h == nullptr || A == nullptr || B == nullptr)
        return -2;
    if (count != 95)
        return -1202;
    static const int eyes[2][8] = {{39, 41, 42, 43, 45, 47, 48, 49}, {51, 53, 54, 55, 57, 59, 60, 61}};
    static const int sizeFrom[2] = {39, 51}, sizeTo[2] = {43, 55};
    for (int e = 0; e < 2; ++e) {
        int64_t sx = 0, sy = 0;
        for (int i : eyes[e]) {
            sx += int64_t(A[i].x) - B[i].x;
            sy += int64_t(A[i].y) - B[i].y;
        }
        // Integer division drops the fraction, so a mean shift below one pixel on an axis counts
        // as 0.
        const int32_t dx = int32_t(sx / 8), dy = int32_t(sy / 8);
        const int64_t ex = int64_t(B[sizeFrom[e]].x) - B[sizeTo[e]].x, ey = int64_t(B[sizeFrom[e]].y) - B[sizeTo[e]].y;
        const float num = float(double(ex * ex + ey * ey) + 0.1);
        // The small addend keeps the divisor above zero when the eye did not move; the quotient is
        // then very large but finite.
        const double den = double(int64_t(dx) * dx + int64_t(dy) * dy) + 1e-6;
        // The quotient is rounded to double before it is stored as a float
        // (kept through a volatile so it is not formed in single precision).
        volatile double quotient = double(num) / den;
        h->eyeShadow.stillness[e] = float(quotient);
    }
    return 0;
}

int64_t AFM_DrawRect(const AFMImg* image, const AFMRect* r, int64_t thickness, AFMColor24 colour)
{
    if (image == nullptr || r == nullptr)
        return -2;
    AFMImg img;
    AFM_TransToInteriorImgFmt(&img, image);
    return afmDrawRectInImage(&img, r, colour, thickness);
}

const AFMVersion* AFM_GetCommonVersion()
{
    // Being static, the struct outlives the call; callers get a pointer they must not free.
    static const AFMVersion v{1, 2, 0, 171, "Pictavo face makeup 1.2.0.171", "2026-12-27",
                              "Korvane Pictavo", "makeup engine: handle, masks, curves and lips"};
    return &v;
}

// --- Masks and curves -------------------------------------------------------

int64_t AFM_GetFloatLipCurve(AFMHandle* h, AFMCurve* outer, AFMCurve* inner);

namespace {

// The lips' curves at a scale into the given cache pair.
int64_t lipCurves(AFMHandle* h, AFMCurve* outer, AFMCurve* inner, int64_t scale)
{
    if (h->lipKeyMode == 0)
        return -1203;
    if (h->lipKeyMode == 1)
        return -4;
    const __tag_point* L = h->lipKeyPts;
    const bool seven = h->lipKeyMode == 3;
    // The inner curve shares points 0 and 2 with the outer one and takes its other two from
    // entries 4 and 5, in order around the opening.
    const __tag_point in4[4] = {L[0], L[4], L[2], L[5]};
    int64_t rc = 0;
    if (outer->count <= 0)
        rc = afmCreateOuterLipCurve(h->mem, seven ? h->lipKeyPts14 : L, seven ? 7 : 4, outer, scale);
    if (rc == 0 && inner->count <= 0)
        rc = afmCreateInnerLipCurve(h->mem, seven ? h->lipKeyPts14 + 7 : in4, seven ? 7 : 4, inner, scale);
    // A curve that failed part-way (a count without points) is not kept.
    if (rc != 0) {
        // A leftover count above zero would make the next call skip the build and hand out a curve
        // without points. A curve that was completed before the failure stays cached.
        if (outer->points == nullptr)
            afmReleaseCurve(h->mem, outer);
        if (inner->points == nullptr)
            afmReleaseCurve(h->mem, inner);
    }
    return rc;
}

// The adaptive weighting: pixels fade out of the mask as they are less red
// than the lips' reddest.
int64_t weighByRedness(AFMHandle* h, AFMAreaMask& m)
{
    const AFMRect& r = m.rect;
    const int64_t w = int64_t(r.right) - r.left, hh = int64_t(r.bottom) - r.top;
    auto* C = static_cast<uint8_t*>(MMemAlloc(h->mem, uint64_t(w * hh)));
    if (C == nullptr)
        return -201;
    auto* hist = static_cast<uint64_t*>(MMemAlloc(h->mem, 256 * sizeof(uint64_t)));
    if (hist == nullptr) {
        MMemFree(h->mem, C);
        return -201;
    }
    MMemSet(C, 0, uint64_t(w * hh));
    MMemSet(hist, 0, 256 * sizeof(uint64_t));
    int64_t n = 0, sum = 0;
    const AFMImg* f = h->frame;
    for (int64_t y = 0; y < hh; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t gx = x + r.left, gy = y + r.top;
            // Mask pixels beyond the frame are not counted and keep 0 in C, so once the second
            // pass runs they fall at or below lo and become 0.
            if (m.data[y * m.pitch + x] == 0 || f == nullptr || f->plane[0] == nullptr || gx < 0 || gy < 0 ||
                gx >= f->width || gy >= f->height)
                continue;
            const AFMColor24 p = afmImgGetPixel(f, gx, gy);
            const int64_t c = 255 - afmYUV2Hue((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            C[y * w + x] = uint8_t(c);
            ++hist[c];
            sum += c;
            ++n;
        }
    if (n > 0 && sum > 0) {
        int64_t lo = 0, hi = 255;
        uint64_t run = 0;
        for (lo = 0; lo < 256; ++lo) {
            run += hist[lo];
            // Both ends skip a thin tail: the level is taken where the running count first exceeds
            // n / 1024. With n = 10240 up to ten pixels are passed over, so single outliers do not
            // set the range.
            if (int64_t(run) * 1024 > n)
                break;
        }
        lo = std::min<int64_t>(lo, 255);
        if (lo <= 253) {
            run = 0;
            for (hi = 255; hi > 0; --hi) {
                run += hist[hi];
                if (int64_t(run) * 1024 > n)
                    break;
            }
            hi = std::max(hi, lo + 1);
        }
        // k is 8192 divided by the mean level, rounded, which makes the weighting relative to the
        // mean. With a mean of 128, k is 64, and B = 255 with fr = 255 gives 254; a mean of 64
        // doubles k and the result is capped at 255.
        const float q = float(n) * 8192.0f / float(sum);
        const int64_t k = int64_t(double(q) + 0.5);
        // The 20-bit scale followed by >> 12 maps lo..hi to 0..255 without a division per pixel.
        // With hi - lo = 100, s is 10485, and a level 50 above lo gives 524250 >> 12 = 127.
        const int64_t s = 0x100000 / std::max<int64_t>(1, hi - lo);
        for (int64_t y = 0; y < hh; ++y)
            for (int64_t x = 0; x < w; ++x) {
                uint8_t& B = m.data[y * m.pitch + x];
                if (B == 0)
                    continue;
                const int64_t c = C[y * w + x];
                const int64_t fr = c <= lo ? 0 : c >= hi ? 255 : ((c - lo) * s) >> 12;
                B = uint8_t(std::min<int64_t>(255, (k * B * fr) >> 14));
            }
    }
    MMemFree(h->mem, C);
    MMemFree(h->mem, hist);
    return 0;
}

// A template of a lip-mask build: the lip model as 8-bit grey when it
// has one or two grey planes.
bool lipTemplate(const AFMHandle* h, AFMModel& tpl)
{
    // The format is changed on a copy, so the model in the handle keeps its own format code.
    tpl = h->lip.lipModel;
    if (tpl.image.format != 0x10100011u && tpl.image.format != 0x10100012u)
        return false;
    tpl.image.format = kAFMGrey8;
    return true;
}

} // namespace

int64_t AFM_GetLipMask(AFMHandle* h, AFMAreaMask* out)
{
    if (h == nullptr)
        return -2;
    if (h->lipKeyMode == 0)
        return -1203;
    if (h->lipMask.data == nullptr) {
        int64_t rc = 0;
        if (h->lipKeyMode == 3) {
            rc = AFM_GetFloatLipCurve(h, nullptr, nullptr);
            // With adaptive weighting the inner curve is left out, and weighByRedness then decides
            // how much each pixel inside the outer curve counts.
            if (rc == 0)
                rc = afmCreateLipMaskByCurve(h->mem, &h->lipOuterCurveFx,
                                             h->adaptiveLipMask ? nullptr : &h->lipInnerCurveFx, 0x8000, &h->lipMask);
        } else {
            AFMModel tpl;
            const bool have = lipTemplate(h, tpl);
            rc = afmCreateLipMask(h->mem, h->lipKeyPts, &h->lipMask, have ? &tpl : nullptr,
                                  h->lipKeyMode == 1 ? 1 : 0, footprintLimit(h));
        }
        // Weighting and smoothing both change the cached mask in place, so they belong inside the
        // build branch; repeating them per call would fade and blur it further. Smoothing comes
        // second so that it also evens out jumps between neighbouring weights.
        if (rc == 0 && h->lipMask.data != nullptr && h->adaptiveLipMask)
            rc = weighByRedness(h, h->lipMask);
        if (rc == 0 && h->lipMask.data != nullptr) {
            const AFMRect& r = h->lipMask.rect;
            const int64_t w = int64_t(r.right) - r.left, hh = int64_t(r.bottom) - r.top;
            const uint32_t d = afmLSQRT(uint32_t(std::min<int64_t>(w * w + hh * hh, UINT32_MAX)));
            // The block size follows the mask diagonal and stays even, from 4 to 16: a diagonal of
            // 316 gives 316 >> 6 = 4 and k = 8.
            const uint32_t k = 2 * std::clamp<uint32_t>(d >> 6, 2, 8);
            rc = afmSmoothBlock(h->mem, h->lipMask.data, uint32_t(h->lipMask.pitch), kAFMTypeU8, h->lipMask.data,
                                uint32_t(h->lipMask.pitch), kAFMTypeU8, uint32_t(w), uint32_t(hh), k);
        }
        // A mask that failed part-way is not kept: the next call builds
        // it again.
        if (rc != 0) {
            afmAreaMaskRelease(h->mem, &h->lipMask);
            return rc;
        }
    }
    if (out != nullptr)
        *out = h->lipMask;
    return 0;
}

int64_t AFM_GetMouthMask(AFMHandle* h, AFMAreaMask* out)
{
    if (h == nullptr)
        return -2;
    if (h->lipKeyMode == 0)
        return -1203;
    if (h->mouthMask.data == nullptr) {
        int64_t rc = 0;
        if (h->lipKeyMode == 3) {
            rc = AFM_GetFloatLipCurve(h, nullptr, nullptr);
            if (rc == 0)
                rc = afmCreateLipMaskByCurve(h->mem, &h->lipOuterCurveFx, nullptr, 0x8000, &h->mouthMask);
        } else {
            __tag_point L[6];
            std::copy(h->lipKeyPts, h->lipKeyPts + 6, L);
            if (h->lipKeyMode == 2)
                L[4] = L[5] = midPt(L[4], L[5]);
            const AFMModel* tpl = h->lip.lipModel.image.format != 0 ? &h->lip.lipModel : nullptr;
            // Mode 1 closes the mouth at the middle of the lips, as the lip
            // mask does.
            rc = afmCreateLipMask(h->mem, L, &h->mouthMask, tpl, h->lipKeyMode == 1 ? 1 : 0, footprintLimit(h));
        }
        if (rc != 0) {
            afmAreaMaskRelease(h->mem, &h->mouthMask);
            return rc;
        }
    }
    if (out != nullptr)
        *out = h->mouthMask;
    return 0;
}

int64_t AFM_GetEyeMask(AFMHandle* h, AFMAreaMask* outA, AFMAreaMask* outB)
{
    if (h == nullptr)
        return -2;
    if (h->eyeValid == 0)
        return -1203;
    for (int e = 0; e < 2; ++e) {
        AFMAreaMask& m = e == 0 ? h->eyeMaskA : h->eyeMaskB;
        int32_t& built = e == 0 ? h->eyeMaskBuiltA : h->eyeMaskBuiltB;
        // Each eye is cached on its own. If the second build fails, the first eye's mask stays for
        // the next call, but neither output is written.
        if (m.data != nullptr && built == 1)
            continue;
        afmAreaMaskRelease(h->mem, &m);
        const int64_t rc = e == 0 ? afmCreateLeftEyeMask(h->mem, h->eyeKeyPtsA, &m, &h->standardEyeModel,
                                                         footprintLimit(h))
                                  : afmCreateRightEyeMask(h->mem, h->eyeKeyPtsB, &m, &h->standardEyeModel,
                                                          footprintLimit(h));
        if (rc != 0) {
            afmAreaMaskRelease(h->mem, &m);
            return rc;
        }
        built = 1;
    }
    if (outA != nullptr)
        *outA = h->eyeMaskA;
    if (outB != nullptr)
        *outB = h->eyeMaskB;
    return 0;
}

int64_t AFM_GetFloatLipCurve(AFMHandle* h, AFMCurve* outer, AFMCurve* inner)
{
    if (h == nullptr)
        return -2;
    const int64_t rc = lipCurves(h, &h->lipOuterCurveFx, &h->lipInnerCurveFx, 0x8000);
    if (rc != 0)
        return rc;
    if (outer != nullptr)
        *outer = h->lipOuterCurveFx;
    if (inner != nullptr)
        *inner = h->lipInnerCurveFx;
    return 0;
}

int64_t AFM_GetLipCurve(AFMHandle* h, AFMCurve* outer, AFMCurve* inner)
{
    if (h == nullptr)
        return -2;
    const int64_t rc = lipCurves(h, &h->lipOuterCurve, &h->lipInnerCurve, 1);
    if (rc != 0)
        return rc;
    if (outer != nullptr)
        *outer = h->lipOuterCurve;
    if (inner != nullptr)
        *inner = h->lipInnerCurve;
    return 0;
}

int64_t AFM_GetEyeCurve(AFMHandle* h, AFMCurve* outA, AFMCurve* outB)
{
    if (h == nullptr)
        return -2;
    if (h->eyeValid == 0)
        return -1203;
    for (int e = 0; e < 2; ++e) {
        AFMCurve* out = e == 0 ? outA : outB;
        // An eye whose output is null is not built. The build also stores the upper point count,
        // which AFM_AutoEyeLineFix reads.
        if (out == nullptr)
            continue;
        AFMCurve& c = e == 0 ? h->eyeCurveA : h->eyeCurveB;
        if (c.points == nullptr) {
            afmReleaseCurve(h->mem, &c);
            const int64_t rc = afmCreateEyeCurve(h->mem, e == 0 ? h->eyeKeyPtsA : h->eyeKeyPtsB, 4, &c,
                                                 e == 0 ? &h->eyeUpperCountA : &h->eyeUpperCountB);
            if (rc != 0) {
                afmReleaseCurve(h->mem, &c);
                return rc;
            }
        }
        *out = c;
    }
    return 0;
}

int64_t AFM_GetCheekCurve(AFMHandle* h, AFMCurve* out)
{
    if (h == nullptr)
        return -2;
    if (h->contourValid == 0)
        return -1203;
    if (out == nullptr)
        return 0;
    if (h->contourCurve.count <= 0) {
        afmReleaseCurve(h->mem, &h->contourCurve);
        const int64_t rc = CreateBSpline(h->mem, h->contourPts, 7, &h->contourCurve, 1);
        if (rc != 0) {
            afmReleaseCurve(h->mem, &h->contourCurve);
            return rc;
        }
    }
    *out = h->contourCurve;
    return 0;
}

int64_t AFM_GetEyebrowCurve(AFMHandle* h, AFMCurve* outA, AFMCurve* outB)
{
    if (h == nullptr)
        return -2;
    if (h->browValid == 0)
        return -1203;
    for (int e = 0; e < 2; ++e) {
        AFMCurve* out = e == 0 ? outA : outB;
        if (out == nullptr)
            continue;
        AFMCurve& c = e == 0 ? h->browCurveA : h->browCurveB;
        // Rebuilt on every call, because AFM_SetInputFaceOutline replaces the brow points without
        // releasing these curves. A failed build still returns 0 and hands out the released curve,
        // so callers must look at the curve itself.
        afmReleaseCurve(h->mem, &c);
        if (afmCreateEyebrowCurve(h->mem, h->browKeyPts + 3 * e, 3, &c) != 0)
            afmReleaseCurve(h->mem, &c);
        *out = c;
    }
    return 0;
}

int64_t AFM_AutoEyeLineFix(AFMHandle* h, const AFMImg* image)
{
    if (h == nullptr || image == nullptr)
        return -2;
    if (h->eyeValid == 0)
        return -1203;
    AFMImg img;
    AFM_TransToInteriorImgFmt(&img, image);
    AFMCurve a{}, b{};
    // Both curves are requested before anything is drawn, since this call also makes sure
    // eyeUpperCountA and eyeUpperCountB are filled in. The second eye is processed only if the
    // first succeeded.
    int64_t rc = AFM_GetEyeCurve(h, &a, &b);
    if (rc == 0)
        rc = afmFixEyeLineSkin(h->mem, &img, a.points, h->eyeUpperCountA);
    if (rc == 0)
        rc = afmFixEyeLineSkin(h->mem, &img, b.points, h->eyeUpperCountB);
    return rc;
}
