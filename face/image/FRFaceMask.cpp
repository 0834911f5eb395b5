/*
 * Marks skin around detected faces in an 8-bit mask and offers helpers to shrink images, count
 * colours, smooth a mask and cut one face out of a shared mask. The main path either hands the
 * frame to an external extractor or, face by face, reduces a window of the frame to Y U V, samples
 * skin-coloured seeds there and grows regions from them into the mask. Work pixels are sx by sy
 * frame pixels, so window, mask and frame coordinates differ by scale and origin. The faces share
 * one mask, where a pixel keeps its strongest value. The seed arrays run in parallel and must be
 * reordered together.
 */
#include "face/image/FRFaceMask.h"

#include "face/image/FRImgArith.h"
#include "face/image/FRImgFmt.h"
#include "face/image/FRSeeds.h"

#include <algorithm>
#include <cstring>

namespace {

// The seed grid has at most 12 columns and 16 rows, 192 points, so the seed arrays have room to
// spare.
constexpr int32_t kSeedSlots = 256;

// A pixel waiting in a flood fill. The 16-bit fields are why the face loop skips windows larger
// than INT16_MAX in either direction.
struct StackEntry
{
    int16_t x;
    int16_t y;
};

// Does no bounds check, so callers test x and y first. The row is widened before the
// multiplication so that large masks do not overflow 32 bits.
uint8_t* maskAt(const FRMask* m, int32_t x, int32_t y) { return m->data + static_cast<ptrdiff_t>(y) * m->pitch + x; }

// Pixels travel as one packed word, Y in bits 16 to 23, U in 8 to 15 and V in 0 to 7.
int32_t yOf(uint32_t c) { return static_cast<int32_t>((c >> 16) & 0xFFu); }
int32_t uOf(uint32_t c) { return static_cast<int32_t>((c >> 8) & 0xFFu); }
int32_t vOf(uint32_t c) { return static_cast<int32_t>(c & 0xFFu); }

// Everything one call of the face mask allocates, freed on every path.
struct FaceMaskWork
{
    // Must be set before allocate(), since allocation and release both go through it.
    void* mem = nullptr;
    // points[k], colours[k] and distances[k] describe the same seed; any move or swap has to treat
    // the three alike.
    FRSeedPoint* points = nullptr;
    uint32_t* colours = nullptr;
    int32_t* distances = nullptr;
    // Landmarks of the current face, converted to work-image coordinates.
    __tag_point* marks = nullptr;
    FRImg face{};
    StackEntry* stack = nullptr;
    FRMask visited{};

    // A false return can leave some of the blocks allocated; the destructor gives them back, so
    // the caller simply returns.
    bool allocate()
    {
        points = static_cast<FRSeedPoint*>(FRJMemAlloc(mem, sizeof(FRSeedPoint) * kSeedSlots));
        colours = static_cast<uint32_t*>(FRJMemAlloc(mem, sizeof(uint32_t) * kSeedSlots));
        distances = static_cast<int32_t*>(FRJMemAlloc(mem, sizeof(int32_t) * kSeedSlots));
        marks = static_cast<__tag_point*>(FRJMemAlloc(mem, sizeof(__tag_point) * FR_FACE_LANDMARKS));
        face.format = FR_FMT_YUV;
        return points && colours && distances && marks;
    }
    // Runs before each face and again in the destructor. Clearing the stack pointer keeps the
    // second run from freeing the same block twice.
    void releaseFace()
    {
        FRImgRelease(mem, &face);
        FRJMemFree(mem, stack);
        stack = nullptr;
        FRMaskRelease(mem, &visited);
    }
    ~FaceMaskWork()
    {
        releaseFace();
        FRJMemFree(mem, points);
        FRJMemFree(mem, colours);
        FRJMemFree(mem, distances);
        FRJMemFree(mem, marks);
    }
};

// l rounded as the window's origin: up to a multiple of s, then even.
int32_t windowOrigin(int32_t l, int32_t s) { return ((l + s) - ((l + s - 1) % s)) & ~1; }
// For r of zero or more the result never passes r: 101 with s = 4 gives 100, and with s = 3 gives
// 99, then 98.
int32_t windowEnd(int32_t r, int32_t s) { return (r - r % s) & ~1; }

// Removes the seeds that lie on the eyes, the mouth, or outside the
// ellipse around the nose that reaches the nearer cheek. Points are in
// work-image coordinates.
int32_t excludeByLandmarks(void* mem, const __tag_point* p, int32_t count, FRSeedPoint* points, uint32_t* colours,
                           int32_t seeds)
{
    // Bounding box of the landmarks. Exclusion is decided only inside it, so a seed beyond the box
    // is kept.
    int32_t bl = p[0].x, bt = p[0].y, br = p[0].x, bb = p[0].y;
    for (int32_t i = 1; i < count; ++i) {
        bl = std::min(bl, p[i].x);
        bt = std::min(bt, p[i].y);
        br = std::max(br, p[i].x);
        bb = std::max(bb, p[i].y);
    }
    FRMask box{};
    // Without memory for the box the seeds go on unfiltered and no error is reported.
    if (FRMaskCreate(mem, &box, br - bl + 1, bb - bt + 1) != FR_OK)
        return seeds;
    FRMaskSet(&box, 0);
    // Marks the bounding rectangle of k points, shifted to box coordinates and clipped to the box.
    // Right and bottom are exclusive: points spanning x 10 to 14 with bl = 10 fill columns 0 to 3.
    auto fillGroup = [&](const __tag_point* g, int32_t k) {
        int32_t l = g[0].x, t = g[0].y, r = g[0].x, b = g[0].y;
        for (int32_t i = 1; i < k; ++i) {
            l = std::min(l, g[i].x);
            t = std::min(t, g[i].y);
            r = std::max(r, g[i].x);
            b = std::max(b, g[i].y);
        }
        l = std::max(l - bl, 0);
        t = std::max(t - bt, 0);
        r = std::min(r - bl, box.width);
        b = std::min(b - bt, box.height);
        for (int32_t y = t; y < b; ++y)
            for (int32_t x = l; x < r; ++x)
                *maskAt(&box, x, y) = 255;
    };
    __tag_point nose, cheek[2];
    // The caller lets only counts of 95 and 16 through, so the other branch is the layout of 16.
    if (count == 95) {
        const int eyeA[] = {39, 42, 45, 48}, eyeB[] = {51, 54, 57, 60}, mouth[] = {75, 78, 81, 84};
        for (const int* group : {eyeA, eyeB, mouth}) {
            __tag_point g[4];
            for (int i = 0; i < 4; ++i)
                g[i] = p[group[i]];
            fillGroup(g, 4);
        }
        nose = {(p[67].x + p[70].x) / 2, (p[67].y + p[70].y) / 2};
        cheek[0] = p[3];
        cheek[1] = p[15];
    } else {
        // Only two points are read per group here; the other two are built from the midpoint plus
        // and minus a quarter of the line P to Q, turned by 90 degrees. P = (10, 20) and Q = (30,
        // 20) give (20, 15) and (20, 25), so the rectangle has height even when P and Q are level.
        for (int e = 0; e < 2; ++e) {
            const __tag_point P = p[e == 0 ? 0 : 4], Q = p[e == 0 ? 3 : 7];
            const __tag_point M = {(P.x + Q.x) / 2, (P.y + Q.y) / 2};
            const int32_t ox = (Q.y - P.y) / 4, oy = (P.x - Q.x) / 4;
            const __tag_point g[4] = {P, Q, {M.x + ox, M.y + oy}, {M.x - ox, M.y - oy}};
            fillGroup(g, 4);
        }
        fillGroup(p + 8, 4);
        nose = p[15];
        cheek[0] = p[12];
        cheek[1] = p[13];
    }
    // The smaller of the two squared distances sets the width of the ellipse.
    int64_t r2 = INT64_MAX;
    for (const __tag_point& c : cheek) {
        const int64_t dx = c.x - nose.x, dy = c.y - nose.y;
        r2 = std::min(r2, dx * dx + dy * dy);
    }
    // Squared half axes are r2 across and 1.5 * r2 down, compared in integers with weights scaled
    // by 256. For r2 = 100, b2 is 150, K 38400, wx 384 and wy 256: dx = 10 gives exactly K and
    // stays, dx = 11 gives 46464 and is excluded. The condition also keeps the divisors above
    // zero.
    if (r2 > 0 && 3 * r2 > 1) {
        const int64_t b2 = (3 * r2) / 2;
        int64_t K, wx, wy;
        if (r2 < b2) {
            K = 256 * b2;
            wx = K / r2;
            wy = 256;
        } else {
            K = 256 * r2;
            wx = 256;
            wy = K / b2;
        }
        for (int32_t y = 0; y < box.height; ++y)
            for (int32_t x = 0; x < box.width; ++x) {
                const int64_t dx = x + bl - nose.x, dy = y + bt - nose.y;
                if (dy * dy * wy + dx * dx * wx > K)
                    *maskAt(&box, x, y) = 255;
            }
    }
    // Compacts in place: kept never runs ahead of i, so no unread seed is overwritten and the
    // order stays the same.
    int32_t kept = 0;
    for (int32_t i = 0; i < seeds; ++i) {
        const int32_t x = points[i].x - bl, y = points[i].y - bt;
        if (x >= 0 && y >= 0 && x < box.width && y < box.height && *maskAt(&box, x, y) == 255)
            continue;
        points[kept] = points[i];
        colours[kept] = colours[i];
        ++kept;
    }
    FRMaskRelease(mem, &box);
    return kept;
}

// Repacks the frame, faces, orientations and landmarks into the extractor's structures and lets it
// write straight into the caller's mask. The copies live only for this call and are freed after
// the extractor returns.
long maskByMatting(void* mem, ASEHandle* matting, const FRImg* frame, const FRRect* faces, int32_t n,
                   const int32_t* orientations, const FRFaceLandmarks* landmarks, FRMask* mask)
{
    // The conversion works on a copy of the image header, so frame->format below is still the
    // caller's format.
    FRImg view = *frame;
    const long conv = FRImgChunky2Plannar(&view);
    if (conv != FR_OK)
        return conv;
    // With a handle and no faces the extractor is called with no image and an empty mask, and its
    // result is returned. The caller's mask is not written on this path.
    if (matting && n == 0) {
        FRFaceInfo none{};
        FMMask empty{};
        return ASE_Video_SkinExtract(matting, nullptr, &none, &empty);
    }
    FMImg image{};
    image.width = frame->width;
    image.height = frame->height;
    // Only these YUV layouts are accepted; RGB frames end here with FR_ERR_FORMAT, before anything
    // is allocated.
    switch (frame->format) {
    case FR_FMT_YUYV: image.format = FM_FMT_YUYV; break;
    case FR_FMT_YUV422Planar: image.format = FM_FMT_YUV422Planar; break;
    case FR_FMT_YUV422LP: image.format = FM_FMT_YUV422LP; break;
    case FR_FMT_YUV420Planar: image.format = FM_FMT_YUV420Planar; break;
    case FR_FMT_YUV420LP: image.format = FM_FMT_YUV420LP; break;
    case FR_FMT_YUV420VU: image.format = FM_FMT_YUV420VU; break;
    default: return FR_ERR_FORMAT;
    }
    if (frame->format == FR_FMT_YUYV) {
        image.plane[0] = view.chunky.data;
        image.pitch[0] = view.chunky.pitch;
    } else {
        for (int p = 0; p < 4; ++p) {
            image.plane[p] = view.planar.plane[p];
            image.pitch[p] = view.planar.pitch[p];
        }
    }
    const int32_t count = std::max(n, 0);
    // At least one slot is requested, so a null result below means a failed allocation and not an
    // empty list.
    const size_t slots = count > 0 ? count : 1;
    FRFaceInfo info{};
    info.count = count;
    info.rects = static_cast<FRRect*>(FRJMemAlloc(mem, sizeof(FRRect) * slots));
    if (orientations)
        info.orientations = static_cast<int32_t*>(FRJMemAlloc(mem, sizeof(int32_t) * slots));
    if (landmarks) {
        info.pointSets = static_cast<FRPointSet*>(FRJMemAlloc(mem, sizeof(FRPointSet) * slots));
        // The zeroed records let the cleanup loop run over every face even when copying stopped
        // halfway.
        if (info.pointSets)
            std::memset(info.pointSets, 0, sizeof(FRPointSet) * slots);
    }
    long rc = FR_OK;
    if (!info.rects || (orientations && !info.orientations) || (landmarks && !info.pointSets))
        rc = FR_ERR_MEMORY;
    for (int32_t i = 0; rc == FR_OK && i < count; ++i) {
        info.rects[i] = faces[i];
        if (orientations)
            info.orientations[i] = orientations[i];
        if (!landmarks)
            continue;
        // The record holds 95 points whatever its count says.
        const int32_t k = std::min(landmarks[i].count, FR_FACE_LANDMARKS);
        info.pointSets[i].count = k > 0 ? k : 0;
        if (k <= 0)
            continue;
        info.pointSets[i].points = static_cast<__tag_point*>(FRJMemAlloc(mem, sizeof(__tag_point) * k));
        if (!info.pointSets[i].points) {
            rc = FR_ERR_MEMORY;
            break;
        }
        std::memcpy(info.pointSets[i].points, landmarks[i].points, sizeof(__tag_point) * k);
    }
    if (rc == FR_OK) {
        // Shares the mask's memory, so the extractor's output needs no copying back.
        FMMask out{mask->data, mask->pitch, mask->width, mask->height};
        // A caller's handle goes through the video call and stays the caller's. Without one, an
        // extractor is created for this single image and released again.
        if (matting) {
            rc = ASE_Video_SkinExtract(matting, &image, &info, &out);
        } else {
            ASEHandle* extractor = nullptr;
            rc = ASE_Create(mem, &extractor);
            if (rc == FR_OK) {
                rc = ASE_Image_SkinExtract(extractor, &image, &info, &out);
                ASE_Release(extractor);
            }
        }
        if (rc == FR_OK)
            mask->valid = {0, 0, mask->width, mask->height};
    }
    // Reached after success and failure alike. The point arrays go first because they can be found
    // only through pointSets.
    if (info.pointSets)
        for (int32_t i = 0; i < count; ++i)
            FRJMemFree(mem, info.pointSets[i].points);
    FRJMemFree(mem, info.pointSets);
    FRJMemFree(mem, info.orientations);
    FRJMemFree(mem, info.rects);
    return rc;
}

} // namespace

// Clears the mask, then for each face reduces a window, collects and ranks seeds, and floods
// outward from the best ones. Faces without a usable window or grid are skipped, while failed
// allocations and a face without any skin-coloured seed end the whole call.
long FRFaceMaskFromFaceRectEx(void* mem, ASEHandle* matting, const FRImg* frame, const FRRect* faces, int32_t n,
                              const int32_t* orientations, const FRFaceLandmarks* landmarks, int32_t sx,
                              int32_t sy, FRMask* mask, int32_t* histograms, uint32_t flags)
{
    if (!frame || !mask || !mask->data || (n > 0 && !faces))
        return FR_ERR_ARG;
    // Taken before the check of sx and sy, because this path uses neither the factors nor the
    // histograms.
    if (flags & FR_FACE_MASK_MATTING)
        return maskByMatting(mem, matting, frame, faces, n, orientations, landmarks, mask);
    if (sx < 1 || sy < 1)
        return FR_ERR_ARG;

    FaceMaskWork w;
    w.mem = mem;
    if (!w.allocate())
        return FR_ERR_MEMORY;
    FRMaskSet(mask, 0);
    // Provisional and one short of the full size. An error return from the face loop leaves it
    // like this; the normal ends set the full extent.
    mask->valid = {0, 0, mask->width - 1, mask->height - 1};
    if (n < 1) {
        mask->valid = {0, 0, mask->width, mask->height};
        return FR_OK;
    }

    for (int32_t i = 0; i < n; ++i) {
        // Drops the previous face's image, stack and visited mask. The continue statements below
        // rely on this and free nothing themselves.
        w.releaseFace();
        const FRRect& rc = faces[i];
        const int32_t L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
        const int32_t W = R - L, H = B - T;
        const int32_t o = orientations ? orientations[i] : 0;
        int32_t mx, my;
        // The margin is wider along the face's long direction. A face of 160 by 160 gets 20 across
        // and 50 down when upright, and 50 across and 20 down at 90 or 270 degrees.
        if (o == 90 || o == 270) {
            mx = 10 * W / 32;
            my = H / 8;
        } else {
            mx = W / 8;
            my = 10 * H / 32;
        }
        const int32_t l = std::max(L - mx, 0), t = std::max(T - my, 0);
        const int32_t r = std::min(R + mx, frame->width), b = std::min(B + my, frame->height);
        const int32_t x0 = windowOrigin(l, sx), y0 = windowOrigin(t, sy);
        const int32_t winW = windowEnd(r, sx) - x0, winH = windowEnd(b, sy) - y0;
        const int32_t ww = winW / sx, hh = winH / sy;
        // A rectangle outside the frame leaves no window.
        if (winW <= 0 || winH <= 0 || ww < 1 || hh < 1 || ww > INT16_MAX || hh > INT16_MAX)
            continue;

        long code = FRImgCreate(mem, &w.face, FR_FMT_YUV, ww, hh);
        if (code != FR_OK)
            return code;
        // A header copy that shares the frame's pixels; moving its origin leaves the frame alone.
        FRImg window = *frame;
        FRImgOffset(&window, x0, y0);
        window.width = winW;
        window.height = winH;
        FRReduceImage(&window, &w.face, sx, sy);
        // The face in work-image coordinates. It is not clipped, so these can be negative or
        // exceed ww and hh when the face crosses the frame's edge.
        const int32_t fl = (L - x0) / sx, fr = (R - x0) / sx, ft = (T - y0) / sy, fb = (B - y0) / sy;
        // Position of the work image within the mask, whose pixels also stand for sx by sy frame
        // pixels.
        const int32_t mx0 = x0 / sx, my0 = y0 / sy;

        if (histograms) {
            // A face reaching past the frame: the histogram of its part inside.
            const FRRect centre{std::max(fl, 0), std::max(ft, 0), std::min(fr, ww), std::min(fb, hh)};
            code = FRFaceCenterRGBHisto(mem, &w.face, &centre, histograms + FR_FACE_HISTO_LEN * i);
            if (code != FR_OK)
                return code;
        }
        int32_t markCount = 0;
        if (landmarks) {
            // The stated count is not trusted beyond the size of the record.
            markCount = std::min(std::max(landmarks[i].count, 0), FR_FACE_LANDMARKS);
            for (int32_t k = 0; k < markCount; ++k) {
                // Frame coordinates to mask, then to the work image.
                w.marks[k].x = landmarks[i].points[k].x / sx - mx0;
                w.marks[k].y = landmarks[i].points[k].y / sy - my0;
            }
        }

        // Seeds on an elliptical grid.
        const int32_t cx = (fl + fr) / 2, stepx = (fr - fl + 15) / 16, xEnd = fr - 2 * stepx, rx = xEnd - cx;
        const int32_t dy = fb - ft, stepy = (dy + 15) / 16, cy = (ft + fb) / 2, ry = fb - cy;
        // Stops flat or inverted rectangles, and keeps rx and ry from being zero in the divisions
        // below. It also ensures that gx and gy of the growth ellipse are positive.
        if (rx == 0 || cx > xEnd || dy <= 0 || fr <= fl || ry <= 0)
            continue;
        const int64_t one = int64_t(1) << 30;
        // Fixed-point weights on a scale of 2^30, so the loop needs no division. For rx = 60 the
        // weight is 298261, and ex = 60 gives 1073739600, just inside the limit of 1073741824.
        const int64_t wgx = one / (int64_t(rx) * rx), wgy = one / (int64_t(ry) * ry);
        int32_t c = 0;
        // Steps are a sixteenth of the face, rounded up, with two columns left out at either side.
        // A face from 0 to 160 is sampled at x = 20, 30 and so on to 130.
        for (int32_t y = ft; y < fb; y += stepy)
            for (int32_t x = fl + 2 * stepx; x < xEnd; x += stepx) {
                // Grid points can fall outside the work image when the face is cut by the frame,
                // and no pixel may be read there.
                if (x < 0 || y < 0 || x >= ww || y >= hh || c >= kSeedSlots)
                    continue;
                const int64_t ex = x - cx, ey = y - cy;
                if (ex * ex * wgx + ey * ey * wgy > one)
                    continue;
                const uint32_t colour = FRImgGetPixel(&w.face, x, y);
                if (!FRIsSkinColour(colour))
                    continue;
                w.points[c] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
                w.colours[c] = colour;
                ++c;
            }
        // Ends the call even if more faces follow, unlike the case below where the landmarks
        // removed every seed.
        if (c == 0)
            return FR_ERR_NO_SEED;

        int64_t sY = 0, sU = 0, sV = 0;
        int32_t m = 0;
        // The first pass averages the seeds with Y below 220. If there are none, the second pass
        // takes them all, so m is above zero when the means are divided.
        for (int pass = 0; pass < 2 && m == 0; ++pass)
            for (int32_t k = 0; k < c; ++k) {
                if (pass == 0 && yOf(w.colours[k]) >= 220)
                    continue;
                sY += yOf(w.colours[k]);
                sU += uOf(w.colours[k]);
                sV += vOf(w.colours[k]);
                ++m;
            }
        const uint32_t mean = static_cast<uint32_t>(sY / m) << 16 | static_cast<uint32_t>(sU / m) << 8 |
                              static_cast<uint32_t>(sV / m);

        // Only the two layouts are read; other counts (beyond the record's
        // 95 points among them) are not interpreted.
        if (landmarks && (landmarks[i].count == 95 || landmarks[i].count == 16))
            c = excludeByLandmarks(mem, w.marks, markCount, w.points, w.colours, c);
        // Every seed lay on the eyes or the mouth: nothing to grow.
        if (c == 0)
            continue;

        // Distances are taken to the mean computed before the landmark exclusion. The trimming
        // that follows needs the nearest seeds first.
        for (int32_t k = 0; k < c; ++k)
            w.distances[k] = FRSkinDistance(w.colours[k], mean);
        FRSortSeedsByDistance(w.points, w.colours, w.distances, c);
        // Keeps the nearest nine tenths, then drops seeds from the far end while their distance
        // exceeds 512.
        const int32_t q = (9 * c) / 10;
        int32_t j = q;
        while (j >= 1 && w.distances[j - 1] > 512)
            --j;
        // From the last kept seed up to q, seeds with Y above 240 are swapped forward and so
        // retained despite their distance. With q = 18 and j = 15 the search covers 14 to 17; if
        // only seed 16 is that bright, it moves to 14 and kk becomes 15.
        int32_t kk = j > 0 ? j - 1 : 0;
        if (q >= 1)
            for (int32_t p = kk; p < q; ++p) {
                if (yOf(w.colours[p]) <= 240)
                    continue;
                std::swap(w.points[p], w.points[kk]);
                std::swap(w.colours[p], w.colours[kk]);
                std::swap(w.distances[p], w.distances[kk]);
                ++kk;
            }
        // At least one seed is always grown, even if all distances exceed 512. The count stays
        // within c, because kk ends at q at most and q is less than c.
        const int32_t grown = kk + 1;

        // Growth ellipse, turned for faces near 90 and 270 degrees.
        const int64_t gx = fr - cx, gy = fb - cy;
        int64_t A, Bq;
        // A and Bq are the squared half axes across and down; the doubled one follows the face's
        // long direction.
        if ((o >= 46 && o <= 135) || (o >= 226 && o <= 315)) {
            A = 2 * gx * gx;
            Bq = gy * gy;
        } else {
            A = gx * gx;
            Bq = 2 * gy * gy;
        }
        int64_t ewx, ewy, K;
        // Scales the weights so that the longer axis gets 64. Upright with gx = gy = 80, A is
        // 6400, Bq 12800, ewx 128 and K 819200: dx = 79 is inside and dx = 80 is not, while dy
        // reaches 113.
        if (Bq < A) {
            ewy = 64 * A / Bq;
            ewx = 64;
            K = 64 * A;
        } else {
            ewx = 64 * Bq / A;
            ewy = 64;
            K = 64 * Bq;
        }

        // One entry per work pixel. A pixel can be stacked more than once, so this size alone is
        // no bound, and the loop checks the room before pushing.
        const int64_t capacity = int64_t(ww) * hh;
        w.stack = static_cast<StackEntry*>(FRJMemAlloc(mem, sizeof(StackEntry) * capacity));
        if (!w.stack)
            return FR_ERR_MEMORY;
        code = FRMaskCreate(mem, &w.visited, ww, hh);
        if (code != FR_OK)
            return code;
        // Starts above 1 to force the first clearing. Later the mask is cleared only if the
        // previous seed visited more than one pixel; otherwise that single mark stays.
        int64_t lastVisited = 2;
        for (int32_t s = 0; s < grown; ++s) {
            if (lastVisited > 1)
                FRMaskSet(&w.visited, 0);
            lastVisited = 0;
            const uint32_t seed = w.colours[s];
            const int32_t sYv = yOf(seed), sUv = uOf(seed), sVv = vOf(seed);
            int64_t top = 0;
            w.stack[top++] = {w.points[s].x, w.points[s].y};
            while (top > 0) {
                const int64_t held = top;
                const StackEntry e = w.stack[--top];
                uint8_t* seen = maskAt(&w.visited, e.x, e.y);
                // Pixels are marked when popped, not when pushed, so duplicates on the stack are
                // discarded here.
                if (*seen)
                    continue;
                *seen = 1;
                ++lastVisited;
                const int32_t mxp = mx0 + e.x, myp = my0 + e.y;
                if (mxp < 0 || myp < 0 || mxp >= mask->width || myp >= mask->height)
                    continue;
                uint8_t* v = maskAt(mask, mxp, myp);
                // A value of 220 or more counts as settled, and growth does not pass through it.
                // Later seeds in a well-matched area therefore stop early.
                if (*v >= 220)
                    continue;
                const int64_t ex = e.x - cx, ey = e.y - cy;
                if (ey * ey * ewy + ex * ex * ewx >= K)
                    continue;
                const uint8_t* px = w.face.chunky.data + static_cast<ptrdiff_t>(e.y) * w.face.chunky.pitch + 3 * e.x;
                const int32_t dY = px[0] - sYv, dU = px[1] - sUv, dV = px[2] - sVv;
                // Chroma weighs far more than brightness, which tolerates shading. Differences of
                // 16, 2 and 3 give 8 + 8 + 36 = 52, and so a mask value of 203.
                const int32_t dist = ((dY * dY) >> 5) + 2 * dU * dU + 4 * dV * dV;
                // Written values lie between 64 and 255 and never lower an existing one, so
                // overlapping seeds and faces keep the best match.
                if (dist >= 192 || *v > 255 - dist)
                    continue;
                *v = static_cast<uint8_t>(255 - dist);
                // Up to four neighbours are pushed after one pop. When they might not fit, the
                // pixel keeps its value but is not grown further.
                if (held > capacity - 4)
                    continue;
                auto push = [&](int32_t x, int32_t y) {
                    if (x >= 0 && y >= 0 && x < ww && y < hh && !*maskAt(&w.visited, x, y))
                        w.stack[top++] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
                };
                push(e.x, e.y + 1);
                push(e.x - 1, e.y);
                push(e.x + 1, e.y);
                push(e.x, e.y - 1);
            }
        }
    }
    mask->valid = {0, 0, mask->width, mask->height};
    return FR_OK;
}

namespace {

// Only the low byte of each component is used, so callers may pass a packed word shifted right
// without masking it.
void putYUV(FRImg* d, int32_t i, int32_t j, uint32_t y, uint32_t u, uint32_t v)
{
    if (d->format == FR_FMT_YUV) {
        uint8_t* p = d->chunky.data + static_cast<ptrdiff_t>(j) * d->chunky.pitch + 3 * i;
        p[0] = static_cast<uint8_t>(y);
        p[1] = static_cast<uint8_t>(u);
        p[2] = static_cast<uint8_t>(v);
    } else {
        FRImgSetPixel(d, i, j, (y & 0xFFu) << 16 | (u & 0xFFu) << 8 | (v & 0xFFu));
    }
}

const uint8_t* chunkyRow(const FRImg* s, int32_t y) { return s->chunky.data + static_cast<ptrdiff_t>(y) * s->chunky.pitch; }

} // namespace

// RGB, BGR, RGB565: the block's first pixel as Y U V. YUYV into YUYV: a
// copy at factors 1, else each pair the means of two blocks side by side
// (Y of each block, chroma of both). UYVY and Y1VY0U: block means (with
// sx = 1 each pair's two pixels, averaged over the rows). Other codes: the
// first pixel through the pixel accessors.
void FRReduceImage(const FRImg* source, FRImg* destination, int32_t sx, int32_t sy)
{
    // Unusable arguments leave the destination untouched, with no report to the caller.
    if (!source || !destination || sx < 1 || sy < 1 || !destination->chunky.data)
        return;
    const uint32_t f = source->format;
    // Only destination pixels whose whole block lies in the source.
    const int32_t dw = std::min(destination->width, source->width / sx);
    const int32_t dh = std::min(destination->height, source->height / sy);
    if (dw <= 0 || dh <= 0)
        return;
    if (f == FR_FMT_RGB || f == FR_FMT_BGR || f == FR_FMT_RGB565) {
        for (int32_t j = 0; j < dh; ++j)
            for (int32_t i = 0; i < dw; ++i) {
                const uint32_t p = FRImgGetPixel(source, i * sx, j * sy);
                // Swaps the outer bytes for BGR, 0x112233 becoming 0x332211, so that the
                // conversion sees one channel order for the three formats.
                const uint32_t rgb = f == FR_FMT_BGR ? (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu) : p;
                uint32_t yuv;
                FRRGB2YUV(rgb, &yuv);
                putYUV(destination, i, j, yuv >> 16, yuv >> 8, yuv);
            }
        return;
    }
    if (f == FR_FMT_YUYV && destination->format == FR_FMT_YUYV) {
        if (sx == 1 && sy == 1) {
            // Both headers are cut to the common size before copying, so neither image is overrun.
            FRImg d = *destination;
            d.width = dw;
            d.height = dh;
            FRImg s = *source;
            s.width = dw;
            s.height = dh;
            FRImgCpy(&s, &d);
            return;
        }
        const uint32_t n = static_cast<uint32_t>(sx * sy);
        for (int32_t j = 0; j < dh; ++j) {
            uint8_t* out = destination->chunky.data + static_cast<ptrdiff_t>(j) * destination->chunky.pitch;
            // Writes whole pairs only: with dw = 5, pixels 0 to 3 are written and the last column
            // is left as it was.
            for (int32_t k = 0; 2 * k + 1 < dw; ++k) {
                uint32_t y0 = 0, y1 = 0, u = 0, v = 0;
                const int32_t c0 = 2 * k * sx;   // even: the two blocks cover sx whole pairs
                // For k = 1 and factors of 2, c0 is 4: the first luma comes from columns 4 and 5,
                // the second from 6 and 7, and the chroma from the two pairs they form. Each sum
                // has n = 4 samples.
                for (int32_t r = j * sy; r < j * sy + sy; ++r) {
                    const uint8_t* row = chunkyRow(source, r);
                    for (int32_t c = 0; c < sx; ++c) {
                        y0 += row[2 * (c0 + c)];
                        y1 += row[2 * (c0 + sx + c)];
                        u += row[2 * c0 + 4 * c + 1];
                        v += row[2 * c0 + 4 * c + 3];
                    }
                }
                out[4 * k] = static_cast<uint8_t>(y0 / n);
                out[4 * k + 1] = static_cast<uint8_t>(u / n);
                out[4 * k + 2] = static_cast<uint8_t>(y1 / n);
                out[4 * k + 3] = static_cast<uint8_t>(v / n);
            }
        }
        return;
    }
    if (f == FR_FMT_UYVY || f == FR_FMT_Y1VY0U) {
        // Byte offsets in a pair: luma of its first and second pixel, U, V.
        const int yA = f == FR_FMT_UYVY ? 1 : 2, yB = f == FR_FMT_UYVY ? 3 : 0;
        const int uo = f == FR_FMT_UYVY ? 0 : 3, vo = f == FR_FMT_UYVY ? 2 : 1;
        for (int32_t j = 0; j < dh; ++j) {
            // A block one pixel wide covers half a pair, and the general loop below would add sx /
            // 2 = 0 chroma samples. Here whole pairs are averaged over the rows, and both pixels
            // get the same chroma.
            if (sx == 1) {
                for (int32_t k = 0; 2 * k < dw; ++k) {
                    uint32_t a = 0, b = 0, u = 0, v = 0;
                    for (int32_t r = j * sy; r < j * sy + sy; ++r) {
                        const uint8_t* p = chunkyRow(source, r) + 4 * k;
                        a += p[yA];
                        b += p[yB];
                        u += p[uo];
                        v += p[vo];
                    }
                    const uint32_t n = static_cast<uint32_t>(sy);
                    putYUV(destination, 2 * k, j, a / n, u / n, v / n);
                    // With an odd width the last pair has no second destination pixel.
                    if (2 * k + 1 < dw)
                        putYUV(destination, 2 * k + 1, j, b / n, u / n, v / n);
                }
                continue;
            }
            const uint32_t n = static_cast<uint32_t>(sx * sy);
            for (int32_t i = 0; i < dw; ++i) {
                uint32_t ys = 0, u = 0, v = 0;
                const int32_t c0 = i * sx, p0 = c0 / 2;
                for (int32_t r = j * sy; r < j * sy + sy; ++r) {
                    const uint8_t* row = chunkyRow(source, r);
                    for (int32_t c = c0; c < c0 + sx; ++c)
                        ys += row[4 * (c / 2) + ((c & 1) ? yB : yA)];
                    for (int32_t q = p0; q < p0 + sx / 2; ++q) {
                        u += row[4 * q + uo];
                        v += row[4 * q + vo];
                    }
                }
                // Chroma has one sample per two pixels, hence the doubling. With sx = 4 and sy =
                // 2, n is 8 and four samples are summed: a constant 100 gives 2 * 400 / 8 = 100.
                putYUV(destination, i, j, ys / n, 2 * u / n, 2 * v / n);
            }
        }
        return;
    }
    // For these formats the accessor's pixel is already Y U V and can be stored byte by byte in a
    // YUV destination.
    const bool yuvOut = f == FR_FMT_YUYV || f == FR_FMT_YUV422Planar || f == FR_FMT_YUV422LP ||
                        f == FR_FMT_YUV420Planar || f == FR_FMT_YUV420LP || f == FR_FMT_YUV420VU;
    for (int32_t j = 0; j < dh; ++j)
        for (int32_t i = 0; i < dw; ++i) {
            const uint32_t p = FRImgGetPixel(source, i * sx, j * sy);
            if (yuvOut)
                putYUV(destination, i, j, p >> 16, p >> 8, p);
            else
                FRImgSetPixel(destination, i, j, p);
        }
}

// Adds the middle half of the face, in both directions, to three tables of 256 entries and turns
// them into running sums. Counts are added to what the tables hold, so they have to be zero
// beforehand to describe one face.
long FRFaceCenterRGBHisto(void* mem, const FRImg* image, const FRRect* face, int32_t* histogram)
{
    if (!image || !face || !histogram)
        return FR_ERR_ARG;
    // The border is rounded down and the centre takes the remainder: a width of 10 gives e = 2 and
    // a centre of 6.
    const int32_t e = (face->right - face->left) / 4, f = (face->bottom - face->top) / 4;
    const int32_t cw = face->right - face->left - 2 * e, ch = face->bottom - face->top - 2 * f;
    const int32_t x = face->left + e, y = face->top + f;
    // A centre that leaves the image is refused and not clipped; an empty one is let through and
    // counts nothing.
    if (cw > 0 && ch > 0 && (x < 0 || y < 0 || x + cw > image->width || y + ch > image->height))
        return FR_ERR_ARG;
    if (cw > 0 && ch > 0) {
        FRImg centre = *image;
        long rc = FRImgOffset(&centre, x, y);
        if (rc != FR_OK)
            return rc;
        centre.width = cw;
        centre.height = ch;
        FRImg bgr{};
        rc = FRImgCreate(mem, &bgr, FR_FMT_BGR, cw, ch);
        if (rc != FR_OK)
            return rc;
        rc = FRImgFmtTrans(&centre, &bgr);
        if (rc != FR_OK) {
            FRImgRelease(mem, &bgr);
            return rc;
        }
        for (int32_t r = 0; r < ch; ++r) {
            const uint8_t* p = chunkyRow(&bgr, r);
            for (int32_t c = 0; c < cw; ++c, p += 3) {
                // Red, green and blue go to tables 0, 1 and 2, the reverse of their order in a BGR
                // pixel.
                ++histogram[p[2]];
                ++histogram[256 + p[1]];
                ++histogram[512 + p[0]];
            }
        }
        FRImgRelease(mem, &bgr);
    }
    // Afterwards entry i counts the samples with a value up to i, and entry 255 the whole centre.
    // Running this twice on the same tables would sum the sums.
    for (int ch3 = 0; ch3 < 3; ++ch3)
        for (int i = 1; i < 256; ++i)
            histogram[256 * ch3 + i] += histogram[256 * ch3 + i - 1];
    return FR_OK;
}

// Samples the face down to at most 128 by 128 pixels by picking single pixels, which bounds the
// cost for large faces, then passes the sample to FRFaceCenterRGBHisto.
long FRGetTheRGBHisto(void* mem, const FRImg* frame, const FRRect* face, int32_t* histogram)
{
    if (!frame || !face || !histogram)
        return FR_ERR_ARG;
    const int32_t w = face->right - face->left, h = face->bottom - face->top;
    const int32_t sw = std::min(w, 128), sh = std::min(h, 128);
    if (sw <= 0 || sh <= 0)
        return FRFaceCenterRGBHisto(mem, frame, face, histogram);
    // Steps have 8 fractional bits, so 256 means every pixel. A width of 200 gives 400, and the
    // last sample, c = 127, reads column 198.
    const int64_t stepx = w <= 128 ? 256 : ((2 * int64_t(w)) & 0x1FFFFFF & ~int64_t(1));
    const int64_t stepy = h <= 128 ? 256 : ((2 * int64_t(h)) & 0x1FFFFFF & ~int64_t(1));
    // Positions only increase, so testing the first and last sample covers those between.
    if (face->left < 0 || face->top < 0 || face->left + ((int64_t(sw - 1) * stepx) >> 8) >= frame->width ||
        face->top + ((int64_t(sh - 1) * stepy) >> 8) >= frame->height)
        return FR_ERR_ARG;
    FRImg sample{};
    long rc = FRImgCreate(mem, &sample, FR_FMT_BGR, sw, sh);
    if (rc != FR_OK)
        return rc;
    for (int32_t r = 0; r < sh; ++r) {
        uint8_t* out = sample.chunky.data + static_cast<ptrdiff_t>(r) * sample.chunky.pitch;
        const int32_t fy = face->top + static_cast<int32_t>((r * stepy) >> 8);
        for (int32_t c = 0; c < sw; ++c, out += 3) {
            const int32_t fx = face->left + static_cast<int32_t>((c * stepx) >> 8);
            uint32_t rgb;
            // The pixel is taken as Y U V, so the frame has to be in a format whose accessor
            // returns that.
            FRYUV2RGB(FRImgGetPixel(frame, fx, fy), &rgb);
            out[0] = static_cast<uint8_t>(rgb);
            out[1] = static_cast<uint8_t>(rgb >> 8);
            out[2] = static_cast<uint8_t>(rgb >> 16);
        }
    }
    const FRRect all{0, 0, sw, sh};
    rc = FRFaceCenterRGBHisto(mem, &sample, &all, histogram);
    FRImgRelease(mem, &sample);
    return rc;
}

// Smooths in place within the valid rectangle only. Source and destination may be the same mask,
// in which case the copy is skipped.
long FRSmoothMask(void* mem, const FRMask* source, FRMask* destination, int32_t size)
{
    if (!source || !destination)
        return FR_ERR_ARG;
    if (source != destination)
        FRMaskCpy(source, destination);
    // The averaging window reaches size / 2 pixels outward, so the valid area grows by as much: 10
    // to 20 with size 5 becomes 8 to 22, then is trimmed to the mask.
    FRRect r = destination->valid;
    const int32_t g = size / 2;
    r = {r.left - g, r.top - g, r.right + g, r.bottom + g};
    FRRectTrim(&r, 0, 0, destination->width, destination->height);
    destination->valid = r;
    if (r.right <= r.left || r.bottom <= r.top || size <= 0)
        return FR_OK;
    uint8_t* block = maskAt(destination, r.left, r.top);
    return FRSmoothBlock(mem, block, destination->pitch, FR_SAMPLE_U8, block, destination->pitch, FR_SAMPLE_U8,
                         static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top),
                         static_cast<uint32_t>(size));
}

// Copies into face the connected regions of the shared mask that touch a central ellipse of rect.
// Parts of a region outside the ellipse come along, up to the circle set below.
long FRMoveFaceMask(void* mem, const FRMask* all, FRMask* face, const FRRect* rect)
{
    if (!all || !face || !rect || !all->data || !face->data)
        return FR_ERR_ARG;
    // A private copy, because the fill erases what it has taken; this also serves as the record of
    // visited pixels.
    FRMask work{};
    long rc = FRMaskCreate(mem, &work, all->width, all->height);
    if (rc != FR_OK)
        return rc;
    FRMaskCpy(all, &work);
    const int32_t L = rect->left, T = rect->top, R = rect->right, B = rect->bottom;
    const int32_t cx = (L + R) / 2, cy = (T + B) / 2;
    const int64_t hx = (R - L) / 2, hy = (B - T) / 2;
    // Squared radius of a circle around the centre. With hx = hy = 50 it is 5000, which just
    // includes the corners of the rectangle.
    const int64_t q = 2 * std::max(hx, hy) * std::max(hx, hy);
    for (int32_t y = 0; y < work.height; ++y)
        for (int32_t x = 0; x < work.width; ++x) {
            uint8_t* p = maskAt(&work, x, y);
            const int64_t dx = x - cx, dy = y - cy;
            // Values below 15 are removed too, so that faint pixels cannot join separate regions.
            if (dx * dx + dy * dy > q || *p < 15)
                *p = 0;
        }
    FRMaskSet(face, 0);
    face->valid = {cx, cy, cx, cy};
    const int64_t qa = (R - L) / 4, qb = (B - T) / 4;
    const int64_t a = qa * qa, b = qb * qb;
    // A width or height under 4 gives a zero quarter, which would be a divisor below. The result
    // is a cleared mask and FR_OK.
    if (a == 0 || b == 0) {
        FRMaskRelease(mem, &work);
        return FR_OK;
    }
    int64_t K, wx, wy;
    // The ellipse has half axes of a quarter of the width and height. Quarters of 20 and 30 give K
    // = 230400, wx = 576 and wy = 256, so dx = 19 may start a region and dx = 20 may not.
    if (a < b) {
        K = 256 * b;
        wx = K / a;
        wy = 256;
    } else {
        K = 256 * a;
        wx = 256;
        wy = K / b;
    }
    if (T >= B) {
        FRMaskRelease(mem, &work);
        return FR_ERR_FACE_MASK_EMPTY;
    }
    const int32_t w = std::min(work.width, face->width), h = std::min(work.height, face->height);
    // The minimum of 4 leaves room for the starting pixel even in a tiny mask.
    const int64_t capacity = std::max<int64_t>(int64_t(work.width) * work.height / 4, 4);
    StackEntry* stack = static_cast<StackEntry*>(FRJMemAlloc(mem, sizeof(StackEntry) * capacity));
    for (int32_t y = std::max(T, 0); y < std::min(B, h); ++y)
        for (int32_t x = std::max(L, 0); x < std::min(R, w); ++x) {
            const int64_t dx = x - cx, dy = y - cy;
            if (dx * dx * wx + dy * dy * wy >= K || !*maskAt(&work, x, y) || *maskAt(face, x, y))
                continue;
            FRRect box{x, y, x, y};
            if (!stack) {
                const FRRect none{0, 0, 0, 0};
                face->valid = FRRectUnion(&face->valid, &none);
                continue;
            }
            int64_t top = 0;
            stack[top++] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
            while (top > 0) {
                const int64_t held = top;
                const StackEntry e = stack[--top];
                uint8_t* p = maskAt(&work, e.x, e.y);
                // Taken pixels are zero, so an entry stacked twice is skipped the second time.
                if (!*p)
                    continue;
                // The face mask may be smaller than the shared one; the region is still followed
                // beyond its edge, but not copied there.
                if (e.x < w && e.y < h)
                    *maskAt(face, e.x, e.y) = *p;
                *p = 0;
                box = {std::min<int32_t>(box.left, e.x), std::min<int32_t>(box.top, e.y),
                       std::max<int32_t>(box.right, e.x), std::max<int32_t>(box.bottom, e.y)};
                if (held > capacity - 4)
                    continue;
                auto push = [&](int32_t px, int32_t py) {
                    if (px >= 0 && py >= 0 && px < work.width && py < work.height && *maskAt(&work, px, py))
                        stack[top++] = {static_cast<int16_t>(px), static_cast<int16_t>(py)};
                };
                push(e.x - 1, e.y);
                push(e.x + 1, e.y);
                push(e.x, e.y - 1);
                push(e.x, e.y + 1);
            }
            // The box was tracked with inclusive edges, while valid rectangles exclude their right
            // and bottom.
            const FRRect region{box.left, box.top, box.right + 1, box.bottom + 1};
            face->valid = FRRectUnion(&face->valid, &region);
        }
    FRJMemFree(mem, stack);
    FRMaskRelease(mem, &work);
    return face->valid.right > face->valid.left && face->valid.bottom > face->valid.top ? long(FR_OK)
                                                                                        : long(FR_ERR_FACE_MASK_EMPTY);
}
