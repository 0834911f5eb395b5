/*
 * Turns a frame and a list of faces into everything the effects need per face: landmarks, key
 * points, skin contexts, makeup handles, iris circles and parameter blocks. FS_UpdateFaceInfo runs
 * these steps in a fixed order, since each one reads what the step before left in the handle.
 * Landmarks come from the caller, from the tracker or from the update before, and a face without
 * usable ones is marked blocked rather than ending the update. FS_UpdateFaceInfoEx then takes
 * edited key points back into the landmarks. The handle owns the tables it hands out, so they last
 * until the next update or the release.
 */
#include "face/salon/FSHandle.h"

#include "face/makeup/AFMHandle.h"
#include "face/makeup/AFMIris.h"
#include "face/makeup/AFMLipstick.h"
#include "face/skin/AFSContext.h"
#include "face/track/FOTTracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Where the tracker's 39 points go in the 95-point set.
constexpr int kTrack39To95[39] = {0,  3,  6,  9,  12, 15, 18, 39, 41, 42, 43, 45, 47, 48, 49, 51, 53, 54, 55, 57,
                                  59, 60, 61, 67, 70, 75, 77, 78, 79, 81, 83, 84, 85, 88, 89, 90, 92, 93, 94};
// Where tracker points 0, 1, 2, 3, 6, 7, 8, 9 of the 10-point model go in
// the 16-point set.
constexpr int kTrack10Src[8] = {0, 1, 2, 3, 6, 7, 8, 9};
// Read in step with kTrack10Src: entry k sends tracker point kTrack10Src[k] to set point
// kTrack10To16[k], so tracker point 6 lands at 8. Tracker points 4 and 5 are left out because
// their mean becomes point 15.
constexpr int kTrack10To16[8] = {0, 3, 4, 7, 8, 9, 10, 11};

// The total must equal the sum of the sizes, because one buffer of total points is cut into the
// groups one after another. For the 16-point model that is 2+2+2+2+2+1+4 = 15.
struct GroupSizes
{
    int64_t size[FS_KEY_GROUPS];
    int64_t total;
};

// The key-point layout of a landmark model and the flags; false: no buffer.
bool keyLayout(uint32_t flags, GroupSizes& g)
{
    switch (flags & FS_MODEL_MASK) {
    case FS_MODEL_16: g = {{2, 2, 2, 2, 2, 1, 4, 0}, 15}; return true;
    case FS_MODEL_4: g = {{0, 0, 0, 1, 1, 0, 2, 0}, 4}; return true;
    case FS_MODEL_NONE: return false;
    default:
        // The outer-lip flag wins when both lip flags are set. The choice made here also decides
        // which lip fills in fillKeyTable take effect and which lip mode the makeup handle is
        // given.
        if (flags & FS_FLAG_OUTER_LIP_ONLY)
            g = {{2, 3, 3, 4, 4, 2, 4, 0}, 22};
        else if (flags & FS_FLAG_INNER_LIP_7)
            g = {{2, 3, 3, 4, 4, 2, 7, 7}, 32};
        else
            g = {{2, 3, 3, 4, 4, 2, 4, 2}, 24};
        return true;
    }
}

// Integer division drops the half: the middle of (10, 5) and (13, 8) is (11, 6).
__tag_point mid(const __tag_point& a, const __tag_point& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// The upper bound is raised to 0 when negative, since std::clamp needs its bounds in order. For a
// frame one pixel wide, w - 2 is -1 and the result is 0.
int32_t clampTo(int64_t v, int64_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::max<int64_t>(hi, 0))); }

// Writes the listed points into a group when its size is theirs.
void fillGroup(FSKeyGroup& g, std::initializer_list<__tag_point> pts)
{
    // The size test is what selects a lip layout: callers may offer several lists for one group,
    // and just the list as long as the group is written. A group that matches none keeps the zeros
    // of its buffer.
    if (g.points == nullptr || g.count != static_cast<int64_t>(pts.size()))
        return;
    int64_t i = 0;
    for (const __tag_point& p : pts)
        g.points[i++] = p;
}

void fillKeyTable(FSKeyPointTable& t, const FSLandmarks& s)
{
    const __tag_point* p = s.points;
    FSKeyGroup* g = t.group;
    if (s.count == 16) {
        fillGroup(g[0], {p[12], p[13]});
        fillGroup(g[1], {p[1], p[2]});
        fillGroup(g[2], {p[5], p[6]});
        fillGroup(g[3], {p[0], p[3]});
        fillGroup(g[4], {p[4], p[7]});
        fillGroup(g[5], {p[15]});
        fillGroup(g[6], {p[8], p[9], p[10], p[11]});
    } else if (s.count == 4) {
        fillGroup(g[3], {p[0]});
        fillGroup(g[4], {p[1]});
        fillGroup(g[6], {p[2], p[3]});
    } else {
        // The middle point of each brow group is the mean of two landmarks, one from either edge.
        // FSKeyTableToLandmarks cannot undo that mean, so it writes the one point back to both
        // landmarks.
        fillGroup(g[0], {p[3], p[15]});
        fillGroup(g[1], {p[19], mid(p[21], p[26]), p[24]});
        fillGroup(g[2], {p[29], mid(p[32], p[37]), p[34]});
        fillGroup(g[3], {p[39], p[42], p[45], p[48]});
        fillGroup(g[4], {p[51], p[54], p[57], p[60]});
        fillGroup(g[5], {p[67], p[70]});
        // Groups 6 and 7 are offered in both of their lengths, and fillGroup keeps the one that
        // fits. With sizes 4 and 2, points 75, 78, 81, 84 and 89, 93 are taken; with an inner size
        // of 0, neither inner list is.
        fillGroup(g[6], {p[75], p[78], p[81], p[84]});
        fillGroup(g[6], {p[75], p[77], p[78], p[79], p[81], p[83], p[85]});
        fillGroup(g[7], {p[89], p[93]});
        fillGroup(g[7], {p[87], p[88], p[89], p[90], p[91], p[92], p[94]});
    }
}

bool hasPoint(const FSLandmarks& s)
{
    // A point counts just when both coordinates are non-zero, so a set of zeros, or one with
    // points lying on an axis alone, is taken as empty and not tuned.
    for (int32_t i = 0; i < std::min<int32_t>(s.count, kFSLandmarkCount); ++i)
        if (s.points[i].x != 0 && s.points[i].y != 0)
            return true;
    return false;
}

void tune(FSLandmarks& s)
{
    if (hasPoint(s))
        AFM_AutoTuneOutlinePts(nullptr, s.points, static_cast<uint64_t>(s.count));
}

// The one-context flag is moved to bit 0x10, while the video and matte bits pass through in place.
// The result is also stored in the handle to notice when the contexts have to be rebuilt.
uint32_t skinFlagsOf(uint32_t flags)
{
    return ((flags & FS_FLAG_ONE_SKIN_CONTEXT) ? 0x10u : 0u) | (flags & (FS_FLAG_VIDEO | FS_FLAG_FACE_MATTE));
}

// In this mode the first skin context serves all faces at once. It is chosen by the one-context
// flag, or by video and matte together; either of those two alone keeps one context per face.
bool allFacesMode(uint32_t flags)
{
    return (flags & FS_FLAG_ONE_SKIN_CONTEXT) || ((flags & FS_FLAG_VIDEO) && (flags & FS_FLAG_FACE_MATTE));
}

// A one-face (or all-faces) list of the skin engine over the handle's sets.
long resetSkin(AFSContext* c, const FRImg& image, FSHandle* h, int first, int count)
{
    FRRect rects[kFSMaxFaces];
    int32_t orients[kFSMaxFaces];
    FRPointSet sets[kFSMaxFaces];
    // The rectangle and orientation lists are built on the stack, but the point sets refer
    // straight to the handle's landmarks. The range from first over count faces must stay below
    // kFSMaxFaces; a count of 0 passes an empty list.
    for (int k = 0; k < count; ++k) {
        rects[k] = h->faceRects[first + k];
        orients[k] = h->faceOrients[first + k];
        sets[k] = FRPointSet{h->landmarks[first + k].points, h->landmarks[first + k].count};
    }
    AFSFaceInfo list{rects, orients, sets, count, 0};
    return AFS_ResetFacesInImage(c, &image, &list);
}

void writeOutputs(FSHandle* h, FSFaceParam* blocksOut, FSFaceInfo* infoOut)
{
    // Just the blocks of present faces are written, so the caller's array needs room for faceCount
    // blocks and later entries keep their old content.
    if (blocksOut != nullptr)
        for (int32_t i = 0; i < h->faceCount; ++i)
            blocksOut[i] = h->params[i];
    if (infoOut != nullptr) {
        infoOut->count = h->keyCount;
        for (int32_t i = 0; i < h->keyCount && i < kFSMaxFaces; ++i) {
            infoOut->rects[i] = h->faceRects[i];
            infoOut->orientation[i] = h->faceOrients[i];
        }
        // These are the handle's own tables, not copies. The next FS_UpdateFaceInfo frees the
        // point buffers behind them, so a caller must not keep the points across updates.
        infoOut->keyTables = h->keyTables;
        infoOut->irisTable = h->irisTable;
    }
}

// Failure while laying out the key points: no faces, nothing available.
int64_t failLayout(FSHandle* h)
{
    // Walks all 32 slots because the failure can come midway: slots before it hold new buffers and
    // slots after it still hold those of the last update. All are freed, and the tables are
    // emptied so that none points into freed memory.
    for (int i = 0; i < kFSMaxFaces; ++i) {
        FSJMemFree(h->mem, h->keyBuffers[i]);
        h->keyBuffers[i] = nullptr;
        h->keyTables[i] = FSKeyPointTable{};
        FSResetFaceParam(&h->params[i]);
    }
    h->faceCount = 0;
    h->keyCount = 0;
    return FS_ERR_MEMORY;
}

void swapPoints(__tag_point* p, int a, int b) { std::swap(p[a], p[b]); }

// Left and right landmarks trade places in a mirrored frame.
void mirrorSwap(FSLandmarks& s)
{
    __tag_point* p = s.points;
    // Points 9, 11, 14 and 15 are absent from the pairs and stay where they are. Any count other
    // than 16 uses the 95-point pairs below.
    if (s.count == 16) {
        for (auto [a, b] : {std::pair{0, 7}, {3, 4}, {1, 6}, {2, 5}, {8, 10}, {12, 13}})
            swapPoints(p, a, b);
        return;
    }
    // Each loop covers half of its range, as going over the whole would swap every pair back. Here
    // 0 trades with 18 and 8 with 10, while 9 keeps its place; 78, 84, 89 and 93 are likewise
    // their own partners.
    for (int k = 0; k < 9; ++k)
        swapPoints(p, k, 18 - k);
    for (int k = 19; k <= 24; ++k)
        swapPoints(p, k, 53 - k);
    for (int k = 25; k <= 28; ++k)
        swapPoints(p, k, 63 - k);
    for (int k = 39; k <= 45; ++k)
        swapPoints(p, k, 96 - k);
    for (int k = 46; k <= 50; ++k)
        swapPoints(p, k, 108 - k);
    for (int k = 63; k < 69; ++k)
        swapPoints(p, k, 137 - k);
    for (int k = 75; k <= 77; ++k)
        swapPoints(p, k, 156 - k);
    for (int k = 82; k <= 83; ++k)
        swapPoints(p, k, 168 - k);
    for (int k = 87; k <= 88; ++k)
        swapPoints(p, k, 178 - k);
    swapPoints(p, 92, 94);
}

// The tracker's points of a set, to start a refinement.
void seedFromSet(const FSLandmarks& s, bool full, FOTPoint* out)
{
    // The reverse of how FSTrackLandmarks unpacks the tracker's points. In the short model,
    // tracker points 4 and 5 both start from set point 15, because just their mean was kept.
    if (full) {
        for (int k = 0; k < 39; ++k)
            out[k] = FOTPoint{s.points[kTrack39To95[k]].x, s.points[kTrack39To95[k]].y};
        return;
    }
    for (int k = 0; k < 8; ++k)
        out[kTrack10Src[k]] = FOTPoint{s.points[kTrack10To16[k]].x, s.points[kTrack10To16[k]].y};
    out[4] = out[5] = FOTPoint{s.points[15].x, s.points[15].y};
}

// Brings the previous frame's landmarks into this frame: rotation, scale,
// mirroring and offset. 0, -1 or -102.
int64_t transformPrevious(const __tag_IMG_OFFSCREEN& prev, const __tag_IMG_OFFSCREEN& frame, FSLandmarks* sets,
                          int64_t count, int64_t mirrorOn, int64_t mirrorVertical, int64_t rotation, int64_t ox,
                          int64_t oy)
{
    // c and s are the cosine and sine of the nearest quarter turn, which keeps the arithmetic in
    // whole numbers. A rotation of 100 counts as 90, and one of 330 or below 45 as none.
    int64_t c = 1, s = 0;
    if (rotation >= 45 && rotation < 135)
        c = 0, s = 1;
    else if (rotation >= 135 && rotation < 225)
        c = -1, s = 0;
    else if (rotation >= 225 && rotation < 315)
        c = 0, s = -1;
    const int64_t w0 = prev.width, h0 = prev.height, w = frame.width, hgt = frame.height;
    // Width and height of the previous frame after the turn. A 640x480 frame turned by 90 gives t
    // = 480 and u = 640.
    const int64_t t = std::llabs(c * w0 - s * h0);
    const int64_t u = std::llabs(s * w0 + c * h0);
    if (t == 0 || u == 0)
        return -1;
    int64_t tw, th;
    // Fits the turned frame inside the new one with its proportions kept, and accepts just whole
    // sizes. From t = 480 and u = 640 into 240x320 the result is 240x320 with k = 0.5. Unturned
    // 640x480 into 333x250 leaves a remainder and returns FS_ERR_SIZE. Both refusals come before
    // any set is touched.
    if (u * w > t * hgt) {
        if ((t * hgt) % u != 0)
            return FS_ERR_SIZE;
        tw = t * hgt / u, th = hgt;
    } else {
        if ((u * w) % t != 0)
            return FS_ERR_SIZE;
        tw = w, th = u * w / t;
    }
    const float k = static_cast<float>(tw) / static_cast<float>(t);
    // The offset is turned with the frame and then made positive, so it moves points right and
    // down. With a 90 turn, an offset of (10, 4) becomes dx = 4 and dy = 10.
    const int64_t dx = std::llabs(ox * c - oy * s), dy = std::llabs(ox * s + oy * c);
    for (int64_t f = 0; f < count; ++f) {
        FSLandmarks& set = sets[f];
        for (int i = 0; i < kFSLandmarkCount; ++i) {
            // Points turn about the frame centre. In the 640x480 to 240x320 case, (420, 240) is
            // 100 right of the centre and lands at (120, 210), which is 50 below the new centre.
            const float px = static_cast<float>(set.points[i].x - w0 / 2);
            const float py = static_cast<float>(set.points[i].y - h0 / 2);
            int64_t x = tw / 2 + static_cast<int64_t>(std::trunc(k * c * px - k * s * py));
            int64_t y = th / 2 + static_cast<int64_t>(std::trunc(k * s * px + k * c * py));
            if (mirrorOn) {
                if (mirrorVertical)
                    y = th - y;
                else
                    x = tw - x;
            }
            set.points[i] = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
        }
        // Flipping the coordinates alone would leave the left-eye indices on the right eye, so the
        // indices are swapped too. The offset is added afterwards and is therefore not mirrored.
        if (mirrorOn)
            mirrorSwap(set);
        for (int i = 0; i < kFSLandmarkCount; ++i)
            set.points[i] = {static_cast<int32_t>(set.points[i].x + dx), static_cast<int32_t>(set.points[i].y + dy)};
    }
    return 0;
}

// One face's iris entry from its makeup handle, in image coordinates, each
// radius cut to 32 bits. Only circles the finder accepts are kept: for a
// closed or hidden eye it hands out stand-in circles, which the effects
// would otherwise take as found and paint, so such a face's entry stays
// zero and the effects search (and refuse) for themselves.
void findIrises(AFMHandle* m, FSIrisEntry* entry)
{
    *entry = FSIrisEntry{};
    AFMIrisCircle left{}, right{};
    if (m == nullptr || AFM_IrisDetect(m, &left, &right) != 0)
        return;
    entry->leftCentre = __tag_point{left.x, left.y};
    entry->rightCentre = __tag_point{right.x, right.y};
    entry->leftRadius = static_cast<int32_t>(left.radius);
    entry->rightRadius = static_cast<int32_t>(right.radius);
}

} // namespace

int32_t FSOrientationCode(int64_t d)
{
    // Accepts just multiples of 30 within 0..330; 45, 360 or a negative angle gives 0. Code 0 is
    // refused by FSTrackLandmarks. Note that 180 gives 4 and 270 gives 3, so the codes do not rise
    // with the angle.
    switch (d) {
    case 0: case 30: case 330: return 1;
    case 60: case 90: case 120: return 2;
    case 150: case 180: case 210: return 4;
    case 240: case 270: case 300: return 3;
    default: return 0;
    }
}

uint32_t FSMakeupFormat(uint32_t code)
{
    // A code not listed is passed on unchanged, so a caller cannot tell from the result whether a
    // translation took place.
    switch (code) {
    case 0x501: return 35;
    case 0x506: return 291;
    case 0x601: return 1059;
    case 0x603: return 1315;
    case 0x604: return 2851;
    case 0x801: return 547;
    case 0x802: return 803;
    case 0x803: return 2595;
    default: return code;
    }
}

void FSToAFSImage(const __tag_IMG_OFFSCREEN* frame, FRImg* out)
{
    std::memset(out, 0, sizeof *out);
    if (frame == nullptr)
        return;
    out->width = frame->width;
    out->height = frame->height;
    uint32_t index = 0;
    // An unknown format returns with the size filled in but format 0 and no planes. The two
    // formats 0x501 and 0x506 are packed in a single plane and use the chunky fields; the others
    // fill the planar ones.
    switch (frame->format) {
    case 0x501: index = AFS_FMT_YUYV; break;
    case 0x506: index = AFS_FMT_Y1VY0U; break;
    case 0x601: index = AFS_FMT_I420; break;
    case 0x603: index = AFS_FMT_YUV422P; break;
    case 0x604: index = AFS_FMT_YUV444P; break;
    case 0x801: index = AFS_FMT_NV12; break;
    case 0x802: index = AFS_FMT_NV21; break;
    case 0x803: index = AFS_FMT_YUV422SP; break;
    default: return;
    }
    out->format = index;
    if (frame->format == 0x501 || frame->format == 0x506) {
        out->chunky.pitch = frame->pitch[0];
        out->chunky.data = frame->plane[0];
    } else {
        for (int k = 0; k < 4; ++k) {
            out->planar.pitch[k] = frame->pitch[k];
            out->planar.plane[k] = frame->plane[k];
        }
    }
}

int64_t FS_Create(void* mem, const FSModelData* models, FSHandle** out)
{
    if (out == nullptr)
        return FS_ERR_ARG;
    auto* h = static_cast<FSHandle*>(FSJMemAlloc(mem, sizeof(FSHandle)));
    *out = h;
    if (h == nullptr)
        return FS_ERR_MEMORY;
    std::memset(h, 0, sizeof *h);
    // A negative rotation means that no earlier frame is to be carried over: FSTrackLandmarks then
    // searches a still frame from scratch instead of starting from old landmarks.
    h->videoRotation = -1;
    h->mem = mem;
    h->multiThread = 1;
    h->irisInAdvance = 0;
    if (models != nullptr) {
        // Copies the structure but not the model bytes it points to. Every update hands that
        // pointer to the makeup handles, so the caller's model data must stay valid for as long as
        // the handle is used.
        h->modelData = *models;
    } else {
        h->modelData.modelData = g_afmBuiltinModelData;
        h->modelData.modelLength = kAFMBuiltinModelDataSize;
    }
    h->keyTables = static_cast<FSKeyPointTable*>(FSJMemAlloc(mem, sizeof(FSKeyPointTable) * kFSMaxFaces));
    if (h->keyTables != nullptr)
        FSJMemSet(h->keyTables, 0, sizeof(FSKeyPointTable) * kFSMaxFaces);
    h->irisTable = static_cast<FSIrisEntry*>(FSJMemAlloc(mem, sizeof(FSIrisEntry) * kFSMaxFaces));
    if (h->irisTable != nullptr)
        FSJMemSet(h->irisTable, 0, sizeof(FSIrisEntry) * kFSMaxFaces);
    // The unfinished handle has already been stored in out, so after this error the caller still
    // has to pass it to FS_Release. The update functions refuse such a handle by testing the same
    // two tables.
    if (h->keyTables == nullptr || h->irisTable == nullptr)
        return FS_ERR_MEMORY;
    return 0;
}

int64_t FS_Release(FSHandle* h)
{
    if (h == nullptr)
        return 0;
    void* mem = h->mem;
    for (FSModelSlot& slot : h->modelSlots)
        FSModelRelease(mem, &slot.model);
    for (__tag_point*& buffer : h->keyBuffers) {
        FSJMemFree(mem, buffer);
        buffer = nullptr;
    }
    FSJMemFree(mem, h->keyTables);
    FSJMemFree(mem, h->irisTable);
    for (AFSContext*& c : h->skinContexts) {
        AFS_UnInit(c);
        c = nullptr;
    }
    for (AFMHandle*& m : h->makeupHandles) {
        AFM_UnInitialEngine(m);
        m = nullptr;
    }
    fot_release(mem, &h->tracker);
    FSJMemFree(mem, h->skinMask.chunky.data);
    FSJMemFree(mem, h->configData);
    // The handle goes last, since every resource above is reached through its fields. The memory
    // manager itself belongs to the caller and is left alone.
    FSJMemFree(mem, h);
    return 0;
}

int64_t FSTrackLandmarks(void* mem, __tag_IMG_OFFSCREEN* previousFrame, const __tag_IMG_OFFSCREEN* frame,
                         const FRRect* rects, const int32_t* codes, int64_t count, FOTTrackerPair** tracker,
                         __tag_point* previousPoints, FSLandmarks* sets, bool video, int64_t mirrorOn,
                         int64_t mirrorVertical, int64_t rotation, int64_t offsetX, int64_t offsetY)
{
    if (count <= 0 || count > kFSMaxFaces || frame == nullptr || rects == nullptr || sets == nullptr ||
        codes == nullptr || tracker == nullptr || frame->plane[0] == nullptr)
        return FS_ERR_ARG;
    FOTRect fotRects[kFSMaxFaces];
    int64_t fotCodes[kFSMaxFaces];
    // All faces are checked before anything is allocated, so a bad orientation or point count
    // returns with the sets and the tracker untouched. Sizes are computed in 64 bits so that right
    // minus left cannot overflow.
    for (int64_t i = 0; i < count; ++i) {
        if (codes[i] < 1 || codes[i] > 4)
            return FS_ERR_ORIENTATION;
        if (sets[i].count != 95 && sets[i].count != 16)
            return FS_ERR_POINT_COUNT;
        fotRects[i] = FOTRect{rects[i].left, rects[i].top, int64_t(rects[i].right) - rects[i].left,
                              int64_t(rects[i].bottom) - rects[i].top};
        fotCodes[i] = codes[i];
    }
    // The first set decides the model for the whole call, so all sets passed together must have
    // the same count.
    const bool full = sets[0].count == 95;
    const int per = full ? 39 : 10;
    FOTFaceList list{fotRects, count, fotCodes};
    FOTImage image{frame->format, frame->plane[0], frame->width, frame->height, frame->pitch[0]};
    if (*tracker == nullptr) {
        *tracker = fot_create(mem);
        if (*tracker == nullptr)
            return FS_ERR_MEMORY;
    }
    FOTPoint* out = static_cast<FOTPoint*>(FSJMemAlloc(mem, sizeof(FOTPoint) * per * count));
    if (out == nullptr) {
        if (!video)
            fot_release(mem, tracker);
        return FS_ERR_MEMORY;
    }
    FSJMemSet(out, 0, sizeof(FOTPoint) * per * count);
    int64_t rc = 0;
    // Video keeps the tracker from call to call. A still frame either refines landmarks carried
    // over from the previous frame or runs a first search followed by a refinement on the same
    // output, and gives the tracker up afterwards in both cases.
    if (video) {
        rc = fot_search(mem, *tracker, &image, &list, 1, full ? 1 : 0, out);
    } else if (previousFrame != nullptr && previousFrame->format != 0 && previousFrame->width != 0 &&
               previousFrame->height != 0 && rotation >= 0) {
        // The previous frame's landmarks, brought into this frame, start the
        // refinement.
        rc = transformPrevious(*previousFrame, *frame, sets, count, mirrorOn, mirrorVertical, rotation, offsetX,
                               offsetY);
        if (rc == 0) {
            for (int64_t i = 0; i < count; ++i)
                seedFromSet(sets[i], full, out + i * per);
            rc = fot_search(mem, *tracker, &image, &list, 2, full ? 1 : 0, out);
        }
        fot_release(mem, tracker);
    } else {
        rc = fot_search(mem, *tracker, &image, &list, 0, full ? 1 : 0, out);
        if (rc == 0)
            rc = fot_search(mem, *tracker, &image, &list, 2, full ? 1 : 0, out);
        fot_release(mem, tracker);
    }
    if (rc != 0) {
        FSJMemFree(mem, out);
        return rc;
    }
    // The sets are rewritten just after a successful search. When a search fails after the
    // previous landmarks were carried over, the sets hold those carried-over points.
    const int64_t w = frame->width, hgt = frame->height;
    for (int64_t i = 0; i < count; ++i) {
        FSLandmarks& s = sets[i];
        if (previousPoints != nullptr)
            std::memcpy(previousPoints, s.points, sizeof s.points);
        std::memset(s.points, 0, sizeof s.points);
        const FOTPoint* p = out + i * per;
        if (full) {
            for (int k = 0; k < 39; ++k)
                s.points[kTrack39To95[k]] = {static_cast<int32_t>(p[k].x), static_cast<int32_t>(p[k].y)};
            // The tracker delivers no points 87 and 91, so the inner lip takes its corners from
            // outer points 75 and 81. The seven-point inner lip group in fillKeyTable reads both.
            s.points[87] = s.points[75];
            s.points[91] = s.points[81];
        } else {
            for (int k = 0; k < 8; ++k)
                s.points[kTrack10To16[k]] = {static_cast<int32_t>(p[kTrack10Src[k]].x),
                                             static_cast<int32_t>(p[kTrack10Src[k]].y)};
            const FOTPoint &p0 = p[0], &p3 = p[3], &p6 = p[6], &p7 = p[7], &p8 = p[8], &p9 = p[9];
            s.points[15] = {static_cast<int32_t>((p[4].x + p[5].x) / 2), static_cast<int32_t>((p[4].y + p[5].y) / 2)};
            // Points 12 and 13 are built from a midpoint moved sideways by a quarter of the
            // distance. With p0 = (100, 100) and p6 = (120, 180) the midpoint is (110, 140) and
            // point 12 becomes (90, 145). The signs are reversed for point 13 so that it moves to
            // the other side.
            s.points[12] = {clampTo((p0.x + p6.x) / 2 + (p0.y - p6.y) / 4, w - 2),
                            clampTo((p0.y + p6.y) / 2 - (p0.x - p6.x) / 4, hgt - 2)};
            s.points[13] = {clampTo((p3.x + p8.x) / 2 - (p3.y - p8.y) / 4, w - 2),
                            clampTo((p3.y + p8.y) / 2 + (p3.x - p8.x) / 4, hgt - 2)};
            // Reflects tracker point 7 through point 9: with y values 170 and 190 the new point
            // lies at 210, before clamping.
            s.points[14] = {clampTo(2 * p9.x - p7.x, w - 2), clampTo(2 * p9.y - p7.y, hgt - 2)};
        }
        for (__tag_point& q : s.points)
            q = {clampTo(q.x, w - 1), clampTo(q.y, hgt - 1)};
    }
    FSJMemFree(mem, out);
    return 0;
}

int64_t FS_UpdateFaceInfo(FSHandle* h, const __tag_IMG_OFFSCREEN* frame, const FSFaceInput* faces,
                          const FRPointSet* pointSets, FSFaceParam* blocksOut, FSFaceInfo* infoOut, uint32_t flags)
{
    if (h == nullptr)
        return FS_ERR_ARG;
    if (frame != nullptr && (frame->width <= 0 || frame->height <= 0 || frame->plane[0] == nullptr))
        return FS_ERR_ARG;
    // The mask belongs to the frame before and is dropped before the face list is looked at, so it
    // is gone even when that list is refused.
    FSJMemFree(h->mem, h->skinMask.chunky.data);
    h->skinMask = FRImg{};
    if (faces == nullptr || faces->count < 0)
        return FS_ERR_ARG;
    if (h->keyTables == nullptr || h->irisTable == nullptr)
        return FS_ERR_MEMORY;   // a handle FS_Create could not finish

    const FSFaceInput list = *faces;
    FRImg skinImage{};
    AFMImg makeupImage{};
    if (frame != nullptr) {
        h->frame = *frame;
        FSToAFSImage(frame, &skinImage);
        makeupImage.format = FSMakeupFormat(frame->format);
        makeupImage.width = frame->width;
        makeupImage.height = frame->height;
        for (int k = 0; k < 4; ++k) {
            makeupImage.plane[k] = frame->plane[k];
            makeupImage.pitch[k] = frame->pitch[k];
        }
    }

    // Step: the landmark model and the key-point buffers.
    if (pointSets != nullptr) {
        // The size of the first given set overrides the model in the flags. A size other than 95,
        // 16 or 4 leaves the requested model as it is.
        const int64_t n0 = pointSets[0].count;
        if (n0 == 95)
            flags = (flags & ~FS_MODEL_MASK) | FS_MODEL_95;
        else if (n0 == 16)
            flags = (flags & ~FS_MODEL_MASK) | FS_MODEL_16;
        else if (n0 == 4)
            flags = (flags & ~FS_MODEL_MASK) | FS_MODEL_4;
    }
    GroupSizes sizes{};
    const bool withBuffer = keyLayout(flags, sizes);
    // Buffers are laid out anew for all 32 slots, not just the present faces, because the model
    // and so the group sizes may have changed. Without a model the tables stay empty.
    for (int i = 0; i < kFSMaxFaces; ++i) {
        FSJMemFree(h->mem, h->keyBuffers[i]);
        h->keyBuffers[i] = nullptr;
        h->keyTables[i] = FSKeyPointTable{};
        if (!withBuffer)
            continue;
        auto* buffer = static_cast<__tag_point*>(FSJMemAlloc(h->mem, sizeof(__tag_point) * sizes.total));
        if (buffer == nullptr)
            return failLayout(h);
        FSJMemSet(buffer, 0, sizeof(__tag_point) * sizes.total);
        h->keyBuffers[i] = buffer;
        int64_t at = 0;
        for (int g = 0; g < FS_KEY_GROUPS; ++g) {
            h->keyTables[i].group[g] = FSKeyGroup{buffer + at, sizes.size[g]};
            at += sizes.size[g];
        }
    }
    h->flags = flags;
    const uint32_t model = flags & FS_MODEL_MASK;
    const bool video = (flags & FS_FLAG_VIDEO) != 0;

    // Step: has the face list changed?
    bool changed = true;
    // An equal count is trusted as unchanged just in video, and then only if every rectangle and
    // orientation matches. The comparison has to come before the loop that overwrites the stored
    // values. A still frame always counts as changed.
    if (list.count == h->faceCount) {
        if (video) {
            changed = false;
            for (int32_t i = 0; i < h->faceCount; ++i) {
                const FRRect &a = list.rects[i], &b = h->faceRects[i];
                if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom ||
                    static_cast<int32_t>(list.orientation[i]) != h->faceOrients[i])
                    changed = true;
            }
        }
    } else {
        h->faceCount = static_cast<int32_t>(std::min<int64_t>(list.count, kFSMaxFaces));
    }
    const int32_t n = h->faceCount;
    for (int32_t i = 0; i < n; ++i) {
        h->faceRects[i] = list.rects[i];
        h->faceOrients[i] = static_cast<int32_t>(list.orientation[i]);
        h->orientCodes[i] = FSOrientationCode(list.orientation[i]);
    }
    for (FSFaceParam& b : h->params)
        FSResetFaceParam(&b);
    std::memset(h->blocked, 0, sizeof h->blocked);

    // Step: landmarks.
    int64_t result = 0;
    // Keeps the first error and lets the update go on, so one failing face does not cost the
    // others their results. A non-zero return can therefore come with filled outputs.
    auto note = [&result](int64_t rc) {
        if (result == 0 && rc != 0)
            result = rc;
    };
    if (pointSets != nullptr || model == FS_MODEL_4 || (!video && h->videoRotation < 0)) {
        // Only the sets written by this update are tuned: a set kept from
        // the update before was tuned then, and tuning it again would walk
        // its eye corners inwards with every update.
        bool written[kFSMaxFaces] = {};
        for (int32_t i = 0; i < n; ++i) {
            FSLandmarks& set = h->landmarks[i];
            // The count of the first set decides for all faces whether the given points are used.
            // A later set with null points then gives its face a count of 0 instead of starting
            // the tracker.
            if (pointSets != nullptr && pointSets[0].count != 0) {
                written[i] = true;
                const FRPointSet& given = pointSets[i];
                const int64_t count =
                    given.points == nullptr ? 0 : std::clamp<int64_t>(given.count, 0, kFSLandmarkCount);
                std::memcpy(h->previousPoints, set.points, sizeof(__tag_point) * count);
                set.count = static_cast<int32_t>(count);
                if (count > 0)
                    std::memcpy(set.points, given.points, sizeof(__tag_point) * count);
            } else if (model == FS_MODEL_NONE) {
                set.count = 0;
            } else if (h->orientCodes[i] == 0) {
                set.count = 0;
                h->blocked[i] = 1;
            } else if (model == FS_MODEL_16 || model == FS_MODEL_4) {
                const int32_t want = model == FS_MODEL_16 ? 16 : 4;
                // The tracker is not started for these models on this path. An unchanged face in
                // video may keep its set; otherwise the face is blocked and FS_ERR_NO_LANDMARKS is
                // noted.
                if (changed || set.count != want) {
                    set.count = want;
                    note(FS_ERR_NO_LANDMARKS);
                    h->blocked[i] = 1;
                }
            } else if (changed || set.count != 95) {
                set.count = 95;
                const int64_t rc = FSTrackLandmarks(h->mem, &h->previousFrame, frame, &h->faceRects[i],
                                                    &h->orientCodes[i], 1, &h->tracker, h->previousPoints, &set,
                                                    false, h->mirrorOn, h->mirrorVertical, h->videoRotation,
                                                    h->offsetX, h->offsetY);
                note(rc);
                if (rc != 0)
                    h->blocked[i] = 1;
                written[i] = true;
            }
        }
        for (int32_t i = 0; i < n; ++i)
            if (written[i])
                tune(h->landmarks[i]);
    } else {
        const int32_t setCount = model == FS_MODEL_95 ? 95 : (model == FS_MODEL_16 ? 16 : 0);
        h->landmarks[0].count = setCount;
        h->landmarks[1].count = setCount;
        // FSTrackLandmarks reads just the format and size of this record, when a still frame with
        // a rotation follows; it does not read the old pixels.
        if (video)
            h->previousFrame = h->frame;
        if ((model == FS_MODEL_95 || model == FS_MODEL_16) && n > 0) {
            // At most two faces are tracked together. They share one result, so a failure blocks
            // both, even if the cause lies with one of them, such as an orientation code of 0.
            const int32_t tracked = std::min<int32_t>(n, 2);
            const int64_t rc = FSTrackLandmarks(h->mem, &h->previousFrame, frame, h->faceRects, h->orientCodes,
                                                tracked, &h->tracker, h->previousPoints, h->landmarks, video,
                                                h->mirrorOn, h->mirrorVertical, h->videoRotation, h->offsetX,
                                                h->offsetY);
            if (rc != 0) {
                note(rc);
                for (int32_t i = 0; i < tracked; ++i)
                    h->blocked[i] = 1;
            } else {
                tune(h->landmarks[0]);
                tune(h->landmarks[1]);
            }
        }
    }

    // Step: key points.
    for (int32_t i = 0; i < n; ++i) {
        FSKeyPointTable& t = h->keyTables[i];
        // Emptying the table does not lose the memory, since keyBuffers still holds the pointer
        // and the next update frees it. The zero group counts also keep lip points from being set
        // for this face further down.
        if (h->blocked[i]) {
            t = FSKeyPointTable{};
            continue;
        }
        if (h->landmarks[i].count != 0)
            fillKeyTable(t, h->landmarks[i]);
    }
    h->keyCount = n;

    // Step: skin contexts.
    const uint32_t skinFlags = skinFlagsOf(flags);
    // The flags are given to a context when it is created, so a change means closing them all. The
    // loops below create them again as faces need them.
    if (skinFlags != h->skinFlags) {
        for (AFSContext*& c : h->skinContexts) {
            AFS_UnInit(c);
            c = nullptr;
        }
        h->skinFlags = skinFlags;
    }
    auto skinCall = [&note](long rc) {
        if (rc == AFS_ERR_MEMORY)
            note(FS_ERR_MEMORY);
    };
    if (allFacesMode(flags)) {
        if (h->skinContexts[0] == nullptr)
            skinCall(AFS_Init(h->mem, skinFlags, &h->skinContexts[0]));
        if (h->skinContexts[0] != nullptr)
            skinCall(resetSkin(h->skinContexts[0], skinImage, h, 0, n));
    } else {
        // With no faces the loop below does nothing, so each existing context is told explicitly
        // that the list is empty.
        if (video && n == 0)
            for (AFSContext* c : h->skinContexts)
                if (c != nullptr)
                    skinCall(resetSkin(c, skinImage, h, 0, 0));
        for (int32_t i = 0; i < n; ++i) {
            if (h->skinContexts[i] == nullptr)
                skinCall(AFS_Init(h->mem, skinFlags, &h->skinContexts[i]));
            if (h->skinContexts[i] != nullptr)
                skinCall(resetSkin(h->skinContexts[i], skinImage, h, i, 1));
        }
    }

    // Step: makeup handles.
    for (int32_t i = 0; i < n; ++i) {
        AFMHandle*& m = h->makeupHandles[i];
        // A makeup handle is created the first time its slot is used and kept for later updates.
        // If that fails, the slot is set back to null so that the next update tries again.
        if (m == nullptr && AFM_InitialEngine(h->mem, &m) != 0) {
            AFM_UnInitialEngine(m);
            m = nullptr;
            note(FS_ERR_MEMORY);
            continue;
        }
        FSLandmarks& set = h->landmarks[i];
        if (AFM_SetInputImage(m, &makeupImage) == -201)
            note(FS_ERR_MEMORY);
        AFM_EnableAdaptiveLipMask(m, (flags & FS_FLAG_ADAPTIVE_LIP) ? 1 : 0);
        if (h->modelData.modelData != nullptr)
            AFM_SetModelData(m, h->modelData.modelData, h->modelData.modelLength);
        if (video)
            AFM_GetParamBy2FramePts(m, h->previousPoints, set.points, static_cast<uint64_t>(set.count));
        AFM_SetInputFaceOutline(m, set.points, static_cast<uint64_t>(set.count));
        FSKeyGroup& g6 = h->keyTables[i].group[FS_KEY_OUTER_LIP];
        FSKeyGroup& g7 = h->keyTables[i].group[FS_KEY_INNER_LIP];
        AFMPointSet a{g6.points, g6.count}, b{g7.points, g7.count};
        // The mode follows from the layout: seven outer points give 3, two inner points give 2,
        // and four outer with no inner give 1. The four-point model has two outer points and a
        // blocked face has none, so neither sets lip points.
        if (g6.count == 7)
            AFM_SetLipKeyPts(m, &a, &b, 3);
        else if (g7.count == 2)
            AFM_SetLipKeyPts(m, &a, &b, 2);
        else if (g6.count == 4 && g7.count == 0)
            AFM_SetLipKeyPts(m, &a, &b, 1);
    }

    // Step: irises, when they are to be found in advance.
    if (h->irisInAdvance != 0)
        for (int32_t i = 0; i < n; ++i)
            findIrises(h->makeupHandles[i], &h->irisTable[i]);

    // Step: statuses.
    for (int32_t i = 0; i < n; ++i) {
        // The reset left byte i at 4 or 0. Setting it to off opens every effect to the merge, and
        // the availability rule then closes those this face cannot carry. In the other order the
        // marks would be lost.
        for (int k = 0; k < kFSStatusArrayCount; ++k)
            FSStatusArray(&h->params[i], k)[i] = FS_STATUS_OFF;
        FSApplyAvailability(&h->params[i], h->landmarks[i].count, h->blocked[i] != 0, i);
    }
    writeOutputs(h, blocksOut, infoOut);
    return result;
}

void FSKeyTableToLandmarks(const FSKeyPointTable* table, FSLandmarks* set)
{
    const FSKeyGroup* g = table->group;
    auto size = [g](int k) { return g[k].points == nullptr ? 0 : g[k].count; };
    __tag_point* p = set->points;
    // The layout is recognised by its group sizes alone. Point 14 has no place in the table, so
    // the set keeps the value it had.
    if (size(0) == 2 && size(1) == 2 && size(2) == 2 && size(3) == 2 && size(4) == 2 && size(5) == 1 &&
        size(6) == 4 && size(7) == 0) {
        p[0] = g[3].points[0], p[3] = g[3].points[1];
        p[1] = g[1].points[0], p[2] = g[1].points[1];
        p[4] = g[4].points[0], p[7] = g[4].points[1];
        p[5] = g[2].points[0], p[6] = g[2].points[1];
        for (int k = 0; k < 4; ++k)
            p[8 + k] = g[6].points[k];
        p[12] = g[0].points[0], p[13] = g[0].points[1];
        p[15] = g[5].points[0];
        set->count = 16;
        return;
    }
    if (size(0) == 2) {
        p[3] = g[0].points[0], p[15] = g[0].points[1];
    } else if (size(0) == 0) {
        bool othersEmpty = true;
        for (int k = 1; k < FS_KEY_GROUPS; ++k)
            othersEmpty = othersEmpty && size(k) == 0;
        // A wholly empty table means no landmarks and gives count 0. Without this test the set
        // would be declared a 95-point one further down.
        if (othersEmpty) {
            set->count = 0;
            return;
        }
        if (size(3) == 1 && size(4) == 1 && size(6) == 2 && size(1) == 0 && size(2) == 0 && size(5) == 0 &&
            size(7) == 0) {
            p[0] = g[3].points[0], p[1] = g[4].points[0];
            p[2] = g[6].points[0], p[3] = g[6].points[1];
            set->count = 4;
            return;
        }
    }
    // Any other layout is taken as 95 points. A group with an unexpected size is passed over, and
    // landmarks the table does not carry keep their earlier values, so the set should already hold
    // the face's landmarks.
    set->count = 95;
    auto put = [&](int k, std::initializer_list<int> at) {
        int64_t i = 0;
        for (int idx : at)
            p[idx] = g[k].points[i++];
    };
    if (size(1) == 3) {
        put(1, {19, 21, 24});
        p[26] = p[21];
    }
    if (size(2) == 3) {
        put(2, {29, 32, 34});
        p[37] = p[32];
    }
    if (size(3) == 4)
        put(3, {39, 42, 45, 48});
    if (size(4) == 4)
        put(4, {51, 54, 57, 60});
    if (size(5) == 2)
        put(5, {67, 70});
    if (size(6) == 7)
        put(6, {75, 77, 78, 79, 81, 83, 85});
    else if (size(6) == 4)
        put(6, {75, 78, 81, 84});
    if (size(7) == 7)
        put(7, {87, 88, 89, 90, 91, 92, 94});
    else if (size(7) == 2)
        put(7, {89, 93});
}

int64_t FS_UpdateFaceInfoEx(FSHandle* h, const __tag_IMG_OFFSCREEN* frame, const FSFaceInput* /*faces*/,
                            const FRPointSet* /*pointSets*/, const FSFaceInfo* info, FSFaceParam* blocksOut,
                            FSFaceInfo* infoOut)
{
    if (h == nullptr)
        return 0;
    if (h->keyTables == nullptr || h->irisTable == nullptr)
        return FS_ERR_MEMORY;
    if (info != nullptr) {
        if (info->keyTables == nullptr)
            return FS_ERR_NO_KEY_POINTS;
        if (info->count > h->faceCount)
            return FS_ERR_TOO_MANY_FACES;
        if (info->count < 0)
            return FS_ERR_ARG;
        FRImg skinImage{};
        if (frame != nullptr)
            FSToAFSImage(frame, &skinImage);
        for (int32_t i = 0; i < info->count; ++i) {
            const FSKeyGroup& g0 = info->keyTables[i].group[FS_KEY_CHEEKS];
            // Two equal cheek points, as in a zero-filled table, stand for a face without key
            // points. Its landmark count drops to 0, and it gets no skin reset or iris search.
            const bool coincide = g0.points != nullptr && g0.count >= 2 && g0.points[0].x == g0.points[1].x &&
                                  g0.points[0].y == g0.points[1].y;
            if (coincide) {
                FSApplyAvailability(&h->params[i], h->landmarks[i].count, h->blocked[i] != 0, i);
                h->landmarks[i].count = 0;
                continue;
            }
            FSKeyTableToLandmarks(&info->keyTables[i], &h->landmarks[i]);
            if (frame != nullptr && h->skinContexts[i] != nullptr)
                resetSkin(h->skinContexts[i], skinImage, h, i, 1);
            if (frame != nullptr)
                findIrises(h->makeupHandles[i], &h->irisTable[i]);
        }
        // A table of the caller's own replaces the circles just searched. When the caller passes
        // back the handle's table, as received from writeOutputs, the copy is skipped and the
        // search results stand.
        if (info->irisTable != nullptr && info->irisTable != h->irisTable)
            std::memcpy(h->irisTable, info->irisTable, sizeof(FSIrisEntry) * info->count);
    }
    writeOutputs(h, blocksOut, infoOut);
    return 0;
}

void FS_GetFeaturePoints(FSHandle* h, int64_t face, __tag_point* points, int64_t* count, FRRect* rect)
{
    // The face is checked against the 32 slots, not against the current face count. The points
    // buffer must have room for as many points as count reports, up to kFSLandmarkCount.
    if (h == nullptr || face < 0 || face >= kFSMaxFaces)
        return;
    const FSLandmarks& s = h->landmarks[face];
    if (count != nullptr)
        *count = s.count;
    if (points != nullptr && s.count > 0)
        std::memcpy(points, s.points, sizeof(__tag_point) * std::min(s.count, kFSLandmarkCount));
    if (rect != nullptr)
        *rect = h->faceRects[face];
}

void FSMergeFaceParam(FSHandle* h, const FSFaceParam* callerBlocks, int64_t count, const int64_t* selection)
{
    // Limits the merge to present faces: with two faces and a count of 5, just blocks 0 and 1 are
    // merged. Null blocks and negative counts are handled by the overload being called.
    if (h != nullptr)
        FSMergeFaceParam(h->params, callerBlocks, std::min<int64_t>(count, h->faceCount), selection);
}

// Returns the address of the slot, so the caller can store its own block there. FS_Release frees
// that block through the handle's memory manager, so it must be allocated from the one
// FS_GetMemMgr returns.
void** FS_GetConfigData(FSHandle* h) { return h == nullptr ? nullptr : &h->configData; }

void* FS_GetMemMgr(FSHandle* h) { return h == nullptr ? nullptr : h->mem; }
