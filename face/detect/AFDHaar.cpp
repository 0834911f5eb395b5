/*
 * Loads, checks, binds and runs staged cascades of rectangle features whose votes come from
 * look-up tables, for four rotations of the window. A table is walked into one cascade with shared
 * memory blocks; face_InitialCascade then turns the features into image offsets, and
 * afSetImagesForHaarClassifierCascade places the corners of the contrast window, so both must run
 * before a window is judged, in that order. A window is normalised by its inverse deviation and
 * goes through the stages until a total fails its threshold. The 32-bit road reads offsets for a
 * chosen scale, while the 16-bit road decodes packed base-scale words with a fixed row stride and
 * needs ComputeInvVar_FD to have filled the deviations.
 */
#include "face/detect/AFDHaar.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Copying the bytes lets a word be read at any alignment; its byte order is the machine's own.
int32_t rd32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr size_t kHeaderBytes = 16;
constexpr size_t kStageHeaderBytes = 13 * 4;
constexpr size_t kLutBytes = FD_HAAR_BINS * 2;

// Offset integers per feature of each kind (1-11).
constexpr int kOffsetInts[FD_HAAR_KINDS + 1] = {0, 3, 3, 3, 3, 3, 4, 6, 4, 4, 4, 4};

struct Rect
{
    int32_t x, y, w, h;
};

// The lowest byte is x, then y, w and h: 0x0C060402 gives x 2, y 4, w 6, h 12. Each field lies in
// 0 to 255, so none can be negative.
Rect unpack(uint32_t word)
{
    return Rect{int32_t(word & 255u), int32_t((word >> 8) & 255u), int32_t((word >> 16) & 255u),
                int32_t((word >> 24) & 255u)};
}

// Walks a table's stages; f(stage index, stage pointer, kind counts,
// feature count) for each, returning false stops. Returns the byte length
// walked, or 0 when the walk would leave `length` (when nonzero).
template <typename F>
size_t walkStages(const uint8_t* t, size_t length, bool mirror, F&& f)
{
    if (length && length < kHeaderBytes)
        return 0;
    const int32_t stages = rd32(t + 4);
    size_t pos = kHeaderBytes;
    for (int32_t s = 0; s < stages; ++s) {
        if (length && pos + kStageHeaderBytes > length)
            return 0;
        const uint8_t* p = t + pos;
        int32_t kinds[FD_HAAR_KINDS];
        for (int k = 0; k < FD_HAAR_KINDS; ++k)
            kinds[k] = rd32(p + 4 + 4 * k);
        const int32_t n = rd32(p);
        // The callback sees a stage when only its header is known to lie within length; a callback
        // that reads the records has to check their extent itself, as face_ValidateLUTHidTable
        // does.
        if (!f(s, p, kinds, n))
            return 0;
        int64_t records = 0;
        for (int k = 0; k < FD_HAAR_KINDS; ++k)
            records += int64_t(kinds[k]) * (k == 4 ? 20 : 16);
        // A mirror table stores look-up tables just for kinds 1 and 5 and borrows the rest from
        // its base. With two features of kind 1, three of kind 3 and one of kind 5, a base stage
        // is followed by six tables and a mirror stage by three; the records take 5 x 16 + 20 =
        // 100 bytes in both.
        const int64_t luts = mirror ? int64_t(kinds[0]) + kinds[4] : int64_t(n);
        pos += kStageHeaderBytes + size_t(records) + size_t(luts) * kLutBytes;
        if (length && pos > length)
            return 0;
    }
    return pos;
}

// Sums of weights of a feature's parts at table scale, for the range bound:
// the Euclidean norm of its pixel weights.
double weightNorm(int kind, const Rect& r0, const Rect& r1)
{
    // Each pixel adds its squared weight. For kind 3 with a 6 x 2 whole and a 2 x 2 middle, eight
    // pixels weigh -1 and four weigh +2, so the norm is sqrt(8 + 16), about 4.9.
    const double a0 = double(r0.w) * r0.h, a1 = double(r1.w) * r1.h;
    switch (kind) {
    case 1: case 2: case 5: return std::sqrt(a0);                   // +-1 over the whole
    case 3: case 4: case 8: case 9: return std::sqrt(a0 - a1 + 4 * a1);   // -1 outside, +2 inside
    case 6: case 7: return std::sqrt(a0 + a1);
    case 10: case 11: return std::sqrt(a0 - a1 + 9 * a1);           // -1 outside, +3 inside
    default: return 0;
    }
}

// Right and bottom edges are exclusive, so x + w may equal side. The left and top need no test
// because unpack cannot yield a negative value.
bool inside(const Rect& r, int32_t side)
{
    return r.w >= 1 && r.h >= 1 && r.x + r.w <= side && r.y + r.h <= side;
}

// The placement rules each kind's binding relies on.
bool placementHolds(int kind, const Rect& a, const Rect& b, const Rect& c, int32_t side)
{
    // The third rectangle matters to kind 5 alone and is checked there; for the other kinds the
    // validator passes an empty one, which would fail this test.
    if (!inside(a, side) || !inside(b, side))
        return false;
    switch (kind) {
    case 1: return a.w % 2 == 0 && b.x == a.x && b.y == a.y && b.h == a.h && b.w * 2 == a.w;
    case 2: return a.h % 2 == 0 && b.x == a.x && b.y == a.y && b.w == a.w && b.h * 2 == a.h;
    case 3: return a.w % 3 == 0 && b.y == a.y && b.h == a.h && b.w * 3 == a.w && b.x == a.x + b.w;
    case 4: return a.h % 3 == 0 && b.x == a.x && b.w == a.w && b.h * 3 == a.h && b.y == a.y + b.h;
    case 5:
        return a.w % 2 == 0 && a.h % 2 == 0 && inside(c, side) && b.x == a.x && b.y == a.y && b.w * 2 == a.w &&
               b.h * 2 == a.h && c.w == b.w && c.h == b.h && c.x == a.x + b.w && c.y == a.y + b.h;
    case 6:
        // Two equal rectangles, in one of the arrangements that scaledGeometry tells apart: same
        // column, same row, second one half a height lower, or corner to corner with the second
        // one below. A new arrangement needs a branch in both places.
        if (b.w != a.w || b.h != a.h || (b.x == a.x && b.y == a.y))
            return false;
        return b.x == a.x || b.y == a.y || b.y - a.y == a.h / 2 ||
               (b.y == a.y + a.h && (b.x == a.x + a.w || b.x + b.w == a.x));
    case 7:
        // The second rectangle is the first with its sides swapped, touching it corner to corner
        // from below. Equal sides are refused here; that shape belongs to kind 6.
        return a.w != a.h && b.w == a.h && b.h == a.w && b.y == a.y + a.h &&
               (b.x == a.x + a.w || b.x + b.w == a.x);
    case 8:
        // Kinds 8 and 9 single out an outer third, kinds 10 and 11 an outer quarter. The middle
        // third is left to kinds 3 and 4, whose binding moves the feature as one part.
        return a.w % 3 == 0 && b.y == a.y && b.h == a.h && b.w * 3 == a.w && (b.x == a.x || b.x == a.x + 2 * b.w);
    case 9:
        return a.h % 3 == 0 && b.x == a.x && b.w == a.w && b.h * 3 == a.h && (b.y == a.y || b.y == a.y + 2 * b.h);
    case 10:
        return a.w % 4 == 0 && b.y == a.y && b.h == a.h && b.w * 4 == a.w && (b.x == a.x || b.x == a.x + 3 * b.w);
    case 11:
        return a.h % 4 == 0 && b.x == a.x && b.w == a.w && b.h * 4 == a.h && (b.y == a.y || b.y == a.y + 3 * b.h);
    default: return false;
    }
}

} // namespace

// The length comes purely from the counts stored in the table, with no bound on the walk, so the
// table must be complete. The mirror flag must match the table's form, or the look-up tables are
// counted wrongly and each later stage is sought at the wrong place.
size_t face_LUTHidTableLength(const void* table, bool mirror)
{
    if (!table)
        return 0;
    return walkStages(static_cast<const uint8_t*>(table), 0, mirror,
                      [](int32_t, const uint8_t*, const int32_t*, int32_t) { return true; });
}

// Returns FD_TABLE_OK or the first fault met. A length of zero turns off the length checks, not
// the others. With a base given, the table is taken as a mirror and the base is validated first by
// a recursive call.
int face_ValidateLUTHidTable(const void* tableArg, size_t length, const void* baseArg, size_t baseLength)
{
    const auto* t = static_cast<const uint8_t*>(tableArg);
    if (!t || (length && length < kHeaderBytes))
        return FD_TABLE_HEADER;
    const int32_t stages = rd32(t + 4), side = rd32(t + 8);
    // The lower limit keeps side - 2, the side of the variance window, at one or more. The upper
    // limit lets each base-scale coordinate, which can reach side itself after a turn, fit the
    // five-bit fields of the packed words.
    if (stages < 1 || stages > 1024 || side != rd32(t + 12) || side < 3 || side > 31)
        return FD_TABLE_HEADER;
    const bool mirror = baseArg != nullptr;
    const auto* base = static_cast<const uint8_t*>(baseArg);
    if (mirror) {
        if (baseLength && baseLength < kHeaderBytes)
            return FD_TABLE_MIRROR;
        if (rd32(base + 4) != stages || rd32(base + 8) != side || rd32(base + 12) != side)
            return FD_TABLE_MIRROR;
        // A base that is too short is reported as a mirror fault, so that FD_TABLE_LENGTH always
        // speaks of the table under test; other faults of the base pass through unchanged.
        if (int r = face_ValidateLUTHidTable(baseArg, baseLength, nullptr, 0))
            return r == FD_TABLE_LENGTH ? FD_TABLE_MIRROR : r;
    }
    // Stage by stage: counts, then every record.
    int fault = FD_TABLE_OK;
    std::vector<const uint8_t*> baseStages;
    if (mirror)
        walkStages(base, baseLength, false, [&](int32_t, const uint8_t* p, const int32_t*, int32_t) {
            baseStages.push_back(p);
            return true;
        });
    const double varianceSide = double(side - 2);
    const size_t walked = walkStages(t, length, mirror, [&](int32_t s, const uint8_t* p, const int32_t* kinds, int32_t n) {
        int64_t total = 0;
        // The counts are checked before anything is derived from them: a negative or huge count
        // would send the record loop and the walk's own arithmetic out of the table. Their sum
        // must equal n, since the look-up tables are sized by n and the records by kind.
        for (int k = 0; k < FD_HAAR_KINDS; ++k) {
            if (kinds[k] < 0 || kinds[k] > 100000) {
                fault = FD_TABLE_COUNTS;
                return false;
            }
            total += kinds[k];
        }
        if (total != n) {
            fault = FD_TABLE_COUNTS;
            return false;
        }
        if (mirror) {
            const uint8_t* b = baseStages[size_t(s)];
            // Compares twelve words, the feature count and the eleven kind counts. The threshold
            // is left out, so a mirror stage may have its own.
            for (int k = 0; k <= FD_HAAR_KINDS; ++k)
                if (rd32(b + 4 * k) != rd32(p + 4 * k)) {
                    fault = FD_TABLE_MIRROR;
                    return false;
                }
        }
        if (length) {
            int64_t records = 0;
            for (int k = 0; k < FD_HAAR_KINDS; ++k)
                records += int64_t(kinds[k]) * (k == 4 ? 20 : 16);
            // The walk tests a stage's full size only after this callback returns, so the records
            // must be measured here before they are read below.
            if (size_t(p - t) + kStageHeaderBytes + size_t(records) > length) {
                fault = FD_TABLE_LENGTH;
                return false;
            }
        }
        const uint8_t* r = p + kStageHeaderBytes;
        for (int k = 1; k <= FD_HAAR_KINDS; ++k)
            for (int32_t j = 0; j < kinds[k - 1]; ++j) {
                const Rect a = unpack(uint32_t(rd32(r))), b = unpack(uint32_t(rd32(r + 4)));
                const Rect c = k == 5 ? unpack(uint32_t(rd32(r + 8))) : Rect{0, 0, 0, 0};
                const int32_t T = rd32(r + (k == 5 ? 12 : 8)), K = rd32(r + (k == 5 ? 16 : 12));
                r += k == 5 ? 20 : 16;
                if (!placementHolds(k, a, b, c, side)) {
                    fault = FD_TABLE_PLACEMENT;
                    return false;
                }
                // n v is at most 2^28 times the weights' norm over the
                // root of the variance window's area (Cauchy-Schwarz).
                const double bias = std::fabs(8192.0 - double(T));
                const double largest = 268435456.0 * weightNorm(k, a, b) / varianceSide;
                if (K <= 0 || bias + largest >= 2147483648.0) {
                    fault = FD_TABLE_RANGE;
                    return false;
                }
            }
        return true;
    });
    if (fault != FD_TABLE_OK)
        return fault;
    // A walk that stopped without a recorded fault ran out of bytes, so zero here means the length
    // was too small.
    return walked ? FD_TABLE_OK : FD_TABLE_LENGTH;
}

// ---- loading -------------------------------------------------------------------

void face_ReleaseLUTHidCascade(FDHaarCascade** cascade)
{
    if (!cascade || !*cascade)
        return;
    FDHaarCascade* c = *cascade;
    if (c->stages)
        for (int32_t s = 0; s < c->stageCount; ++s)
            std::free(c->stages[s].offsets[0]);
    std::free(c->stages);
    std::free(c->areas);
    std::free(c->featureBlock);
    std::free(c->normBlock);
    std::free(c->packedBlock);
    std::free(c->offsetBlock);
    std::free(c);
    *cascade = nullptr;
}

// Returns a cascade the caller must give to face_ReleaseLUTHidCascade, or null after undoing
// everything allocated so far. The look-up tables are read in place, so the table has to outlive
// the cascade; a mirror also needs its base's table to stay, whereas the base cascade itself is
// used only during loading.
FDHaarCascade* face_LoadLUTHidCascade(void*, const FDHaarCascade* base, const void* tableArg, int32_t scaleCount)
{
    const auto* t = static_cast<const uint8_t*>(tableArg);
    if (!t || scaleCount < 1 || scaleCount > 64)
        return nullptr;
#ifndef NDEBUG
    // The tables are compiled in and trusted; a debug build checks them.
    if (!base && face_ValidateLUTHidTable(t, 0, nullptr, 0) != FD_TABLE_OK)
        return nullptr;
#endif
    const int32_t stages = rd32(t + 4);
    if (stages < 1 || stages > 1024)
        return nullptr;
    const bool mirror = base != nullptr;
    // A mirror borrows its base's block B stage by stage: the counts must agree.
    if (mirror && base->stageCount != stages)
        return nullptr;
    auto* c = static_cast<FDHaarCascade*>(std::calloc(1, sizeof(FDHaarCascade)));
    if (!c)
        return nullptr;
    c->stageCount = stages;
    c->scaleCount = scaleCount;
    c->windowWidth = rd32(t + 8);
    c->windowHeight = rd32(t + 12);
    c->areas = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(scaleCount)));
    c->stages = static_cast<FDHaarStage*>(std::calloc(size_t(stages), sizeof(FDHaarStage)));
    if (!c->areas || !c->stages) {
        face_ReleaseLUTHidCascade(&c);
        return nullptr;
    }
    // Scales are stored largest first, with the base scale at the last index. For a window width
    // of 20 and three scales the sides are 18, 22 (21.6 rounded) and 26 (25.92 rounded), so areas
    // becomes 676, 484, 324. The rounding has to match afSetImagesForHaarClassifierCascade, or the
    // area would not fit the window summed there.
    double d = 1.0;
    for (int32_t k = 0; k < scaleCount; ++k) {
        const int32_t side = int32_t(d * (c->windowWidth - 2) + 0.5);
        c->areas[scaleCount - 1 - k] = side * side;
        d *= 1.2;
    }
    // First walk: sizes.
    int64_t features = 0, offsetInts = 0;
    bool countsAgree = true;
    // Sizes must be known before the blocks are allocated, since the second walk stores pointers
    // into them and they cannot grow afterwards. The agreement of counts per kind is gathered here
    // because a mirror steps through its base's tables by its own counts.
    walkStages(t, 0, mirror, [&](int32_t s, const uint8_t* p, const int32_t* kinds, int32_t n) {
        FDHaarStage& st = c->stages[s];
        st.threshold = rd32(p + 48);
        st.count = n;
        for (int k = 0; k < FD_HAAR_KINDS; ++k) {
            st.kindCount[k] = kinds[k];
            offsetInts += int64_t(kinds[k]) * kOffsetInts[k + 1];
            if (mirror && base->stages[s].kindCount[k] != kinds[k])
                countsAgree = false;
        }
        if (mirror && base->stages[s].count != n)
            countsAgree = false;
        features += n;
        return true;
    });
    if (!countsAgree || features > (1 << 24) || offsetInts > (1 << 24)) {
        face_ReleaseLUTHidCascade(&c);
        return nullptr;
    }
    const size_t N = size_t(features), C = size_t(offsetInts), S = size_t(scaleCount);
    // The spare element keeps the request above zero, so that a null result always means failure
    // even for a cascade without features.
    c->featureBlock = static_cast<FDHaarFeature*>(std::calloc(N ? N : 1, sizeof(FDHaarFeature)));
    c->normBlock = static_cast<FDHaarNorm*>(std::calloc(N ? N : 1, sizeof(FDHaarNorm)));
    c->packedBlock = static_cast<uint32_t*>(std::calloc(4 * N + 1, sizeof(uint32_t)));
    c->offsetBlock = static_cast<int32_t*>(std::calloc(4 * S * C + 1, sizeof(int32_t)));
    if (!c->featureBlock || !c->normBlock || !c->packedBlock || !c->offsetBlock) {
        face_ReleaseLUTHidCascade(&c);
        return nullptr;
    }
    // Second walk: records, pointers and look-up tables.
    size_t featuresBefore = 0, offsetsBefore = 0;
    bool ok = true;
    walkStages(t, 0, mirror, [&](int32_t s, const uint8_t* p, const int32_t* kinds, int32_t n) {
        FDHaarStage& st = c->stages[s];
        // One block: four offset-table arrays of S pointers, four packed arrays of one.
        void** block = static_cast<void**>(std::calloc(4 * S + 4, sizeof(void*)));
        if (!block) {
            ok = false;
            return false;
        }
        size_t stageOffsets = 0;
        for (int k = 0; k < FD_HAAR_KINDS; ++k)
            stageOffsets += size_t(kinds[k]) * size_t(kOffsetInts[k + 1]);
        for (int r = 0; r < 4; ++r) {
            st.offsets[r] = reinterpret_cast<int32_t**>(block + r * S);
            // The offset block is ordered by rotation, then scale, then stage. With two scales and
            // ten integers per scale, rotation index 1, scale index 1 and three integers in
            // earlier stages start at 1 x 2 x 10 + 1 x 10 + 3 = 33.
            for (size_t i = 0; i < S; ++i)
                st.offsets[r][i] = c->offsetBlock + size_t(r) * S * C + i * C + offsetsBefore;
            st.packed[r] = reinterpret_cast<uint32_t**>(block + 4 * S + size_t(r));
            st.packed[r][0] = c->packedBlock + size_t(r) * N + featuresBefore;
        }
        st.features = c->featureBlock + featuresBefore;
        st.norm = c->normBlock + featuresBefore;
        const uint8_t* r = p + kStageHeaderBytes;
        // Records in kind order.
        size_t fi = 0;
        // The order in which records are read fixes the order of features, norms, offsets and
        // packed words; binding and both evaluators step through them in parallel and rely on it.
        for (int k = 1; k <= FD_HAAR_KINDS; ++k)
            for (int32_t j = 0; j < kinds[k - 1]; ++j, ++fi) {
                FDHaarFeature& f = st.features[fi];
                f.rect[0] = uint32_t(rd32(r));
                f.rect[1] = uint32_t(rd32(r + 4));
                f.rect[2] = k == 5 ? uint32_t(rd32(r + 8)) : 0u;
                const uint8_t* tail = r + (k == 5 ? 12 : 8);
                // The shift by 14 in vote rounds to nearest because 8192 is half of 2^14; the
                // record's offset is taken off in the same addition. The subtraction is done in 64
                // bits so that it cannot overflow before the cast.
                st.norm[fi].bias = int32_t(8192 - int64_t(rd32(tail)));
                st.norm[fi].scale = rd32(tail + 4);
                r += k == 5 ? 20 : 16;
            }
        // After the records come the tables of kind 1, then those of kind 5, and in a base table
        // those of the remaining kinds in kind order. They are used without copying, so the data
        // must be aligned for int16_t.
        st.lutA = reinterpret_cast<const int16_t*>(r);
        if (mirror)
            st.lutB = base->stages[s].lutB;
        else
            st.lutB = st.lutA + size_t(kinds[0] + kinds[4]) * FD_HAAR_BINS;
        featuresBefore += size_t(n);
        offsetsBefore += stageOffsets;
        return true;
    });
    if (!ok) {
        face_ReleaseLUTHidCascade(&c);
        return nullptr;
    }
    return c;
}

// ---- binding ---------------------------------------------------------------------

namespace {

// One part of a feature in the upright window: its base corner, its column
// and row steps (A columns, B rows), and the extent that keeps it (or its
// whole feature) from starting before the window in the quarter turns.
struct Part
{
    int32_t x, y, A, B;
    Rect extent;
};

struct Geometry
{
    Part part[2];
    int parts;     // 1 for kinds 1-5 (moved as a whole), 2 otherwise
};

// Fixed-point scaling with f in 1024ths. For scale 1.2, f is 1228 and R(6) = (7368 + 512) >> 10 =
// 7. The rounding also absorbs an f of 1023, which a scale just under 1 gives: sizes up to 31
// still map to themselves.
struct Scaler
{
    int32_t f;
    int32_t R(int32_t v) const { return (f * v + 512) >> 10; }
    int32_t R2(int32_t v) const { return (2 * f * v + 512) >> 10; }
    // A third of the rounded length, rounded again, with 1365 / 4096 standing for one third: a
    // length of 14 gives (19110 + 2048) >> 12 = 5.
    int32_t third(int32_t v) const { return (R(v) * 1365 + 2048) >> 12; }
    int32_t half(int32_t v) const { return (R(v) + 1) >> 1; }
};

Geometry scaledGeometry(int kind, const FDHaarFeature& feature, const Scaler& s)
{
    const Rect r0 = unpack(feature.rect[0]), r1 = unpack(feature.rect[1]), r2 = unpack(feature.rect[2]);
    Geometry g{};
    g.parts = kind <= 5 ? 1 : 2;
    Part& p = g.part[0];
    Part& q = g.part[1];
    switch (kind) {
    case 1: {
        // The dividing line is scaled and both halves get the same width around it, so that they
        // still cancel on an even area. With f 1228, x 3 and w 6, the line falls at R(6) = 7 and u
        // is 4: the halves span 3 to 7 and 7 to 11, although R(6) alone is 7 wide. Kinds 2 to 5
        // are likewise built from one anchor and equal steps.
        const int32_t u = s.half(r0.w), H = s.R(r0.h), split = s.R(r0.x + r1.w);
        p = Part{split - u, s.R(r0.y), u, H, {split - u, s.R(r0.y), 2 * u, H}};
        break;
    }
    case 2: {
        const int32_t v = s.half(r0.h), W = s.R(r1.w), split = s.R(r0.y + r1.h);
        p = Part{s.R(r0.x), split - v, W, v, {s.R(r0.x), split - v, W, 2 * v}};
        break;
    }
    case 3: {
        const int32_t t = s.third(r0.w), H = s.R(r0.h);
        p = Part{s.R(r1.x) - t, s.R(r1.y), t, H, {s.R(r1.x) - t, s.R(r1.y), 3 * t, H}};
        break;
    }
    case 4: {
        const int32_t t = s.third(r0.h), W = s.R(r1.w);
        p = Part{s.R(r1.x), s.R(r1.y) - t, W, t, {s.R(r1.x), s.R(r1.y) - t, W, 3 * t}};
        break;
    }
    case 5: {
        const int32_t u = s.half(r0.w), v = s.half(r0.h);
        p = Part{s.R(r2.x) - u, s.R(r2.y) - v, u, v, {s.R(r2.x) - u, s.R(r2.y) - v, 2 * u, 2 * v}};
        break;
    }
    case 6: {
        const int32_t u = (s.R2(r0.w) + 1) >> 1, v = (s.R2(r0.h) + 1) >> 1;
        int32_t ax, ay, bx, by;
        // The branches follow the arrangements placementHolds admits. The first three scale both
        // corners independently; the corner-to-corner ones scale just the shared corner and build
        // both rectangles from it, so rounding can neither part them nor make them overlap.
        if (r1.x == r0.x) {
            ax = s.R(r0.x), ay = s.R(r0.y), bx = s.R(r0.x), by = s.R(r1.y);
        } else if (r1.y == r0.y) {
            ax = s.R(r0.x), ay = s.R(r0.y), bx = s.R(r1.x), by = s.R(r0.y);
        } else if (r1.y - r0.y == r0.h / 2) {
            ax = s.R(r0.x), ay = s.R(r0.y), bx = s.R(r1.x), by = s.R(r1.y);
        } else if (r0.x < r1.x) {
            bx = s.R(r1.x), by = s.R(r1.y), ax = bx - u, ay = by - v;
        } else {
            const int32_t cx = s.R(r1.x + r0.w), cy = s.R(r1.y);
            ax = cx, ay = cy - v, bx = cx - u, by = cy;
        }
        p = Part{ax, ay, u, v, {ax, ay, u, v}};
        q = Part{bx, by, u, v, {bx, by, u, v}};
        break;
    }
    case 7: {
        const int32_t W = s.R(r0.w), H = s.R(r0.h);
        int32_t ax, ay, bx, by;
        if (r0.x < r1.x) {
            bx = s.R(r1.x), by = s.R(r1.y), ax = bx - W, ay = by - H;
        } else {
            const int32_t cx = s.R(r1.x + r1.w), cy = s.R(r1.y);
            ax = cx, ay = cy - H, bx = cx - H, by = cy;
        }
        p = Part{ax, ay, W, H, {ax, ay, W, H}};
        q = Part{bx, by, H, W, {bx, by, H, W}};
        break;
    }
    case 8: {
        const int32_t t = s.third(r0.w), H = s.R(r0.h);
        // The first part's step is one third, but its extent covers the whole, because the
        // evaluators read the whole as three steps from this base. The second part is the
        // singled-out third.
        p = Part{s.R(r0.x), s.R(r0.y), t, H, {s.R(r0.x), s.R(r0.y), 3 * t, H}};
        q = Part{s.R(r1.x), s.R(r0.y), t, H, {s.R(r1.x), s.R(r0.y), t, H}};
        break;
    }
    case 9: {
        const int32_t t = s.third(r0.h), W = s.R(r1.w);
        p = Part{s.R(r0.x), s.R(r0.y), W, t, {s.R(r0.x), s.R(r0.y), W, 3 * t}};
        q = Part{s.R(r0.x), s.R(r1.y), W, t, {s.R(r0.x), s.R(r1.y), W, t}};
        break;
    }
    case 10: {
        const int32_t qw = (s.f * r0.w + 512) >> 12, H = s.R(r0.h);
        // Here the first part is the remaining three quarters, so it starts one quarter later when
        // the singled-out quarter comes first. Kind 11 keeps the whole instead; the evaluators
        // allow for the difference with weights 3 and 4.
        const int32_t rest = s.R(r0.x) + (r1.x == r0.x ? qw : 0);
        p = Part{rest, s.R(r0.y), qw, H, {rest, s.R(r0.y), 3 * qw, H}};
        q = Part{s.R(r1.x), s.R(r0.y), qw, H, {s.R(r1.x), s.R(r0.y), qw, H}};
        break;
    }
    case 11: {
        const int32_t qh = (s.f * r0.h + 512) >> 12, W = s.R(r1.w);
        p = Part{s.R(r0.x), s.R(r0.y), W, qh, {s.R(r0.x), s.R(r0.y), W, 4 * qh}};
        q = Part{s.R(r0.x), s.R(r1.y), W, qh, {s.R(r0.x), s.R(r1.y), W, qh}};
        break;
    }
    default: break;
    }
    return g;
}

struct Placed
{
    int32_t col, row;        // base corner in the turned window
    int32_t ax, ay, bx, by;  // the column and row steps as vectors
};

// A point of the upright window of side w seen in rotation r (the corner
// of a rectangle goes to a corner of the turned rectangle), and a vector.
void turnPoint(int r, int32_t w, int32_t x, int32_t y, int32_t& X, int32_t& Y)
{
    switch (r) {
    // Points are corners between pixels, from 0 to w inclusive, which is why the mirrored value is
    // w - x and not w - 1 - x. For w 20 the point (3, 5) becomes (5, 17), (15, 3) and (17, 15) in
    // rotations 2, 3 and 4.
    case 2: X = y, Y = w - x; break;
    case 3: X = w - y, Y = x; break;
    case 4: X = w - x, Y = w - y; break;
    default: X = x, Y = y; break;
    }
}

// Steps turn like points but without the window's size, so they may be negative: in rotation 2 a
// step of A columns becomes A rows upwards.
void turnVector(int r, int32_t dx, int32_t dy, int32_t& X, int32_t& Y)
{
    switch (r) {
    case 2: X = dy, Y = -dx; break;
    case 3: X = -dy, Y = dx; break;
    case 4: X = -dx, Y = -dy; break;
    default: X = dx, Y = dy; break;
    }
}

// The turned rectangle's first column and row (quarter turns only).
void turnedStart(int r, int32_t w, const Rect& e, int32_t& col, int32_t& row)
{
    if (r == 2) {
        col = e.y, row = w - e.x - e.w;
    } else {
        col = w - e.y - e.h, row = e.x;
    }
}

// The shift is added to the base corner alone, so the part moves without changing its size or
// orientation.
Placed place(int r, int32_t w, const Part& p, int32_t shiftX, int32_t shiftY)
{
    Placed out;
    turnPoint(r, w, p.x, p.y, out.col, out.row);
    out.col += shiftX;
    out.row += shiftY;
    turnVector(r, p.A, 0, out.ax, out.ay);
    turnVector(r, 0, p.B, out.bx, out.by);
    return out;
}

} // namespace

// Binds the cascade to its images and rewrites all offsets. These contain the row stride of sum,
// so this must run again when that stride changes. It does not move the window corners;
// afSetImagesForHaarClassifierCascade has to follow, since it reads the image views set here.
void face_InitialCascade(FDHaarCascade* c, const FDImage* sum, const FDImage* square, const FDImage* sum16)
{
    if (!c)
        return;
    std::memset(&c->sum, 0, sizeof c->sum);
    std::memset(&c->square, 0, sizeof c->square);
    std::memset(&c->sum16, 0, sizeof c->sum16);
    if (sum)
        face_GetMat(sum, &c->sum, nullptr);
    if (square)
        face_GetMat(square, &c->square, nullptr);
    if (sum16)
        face_GetMat(sum16, &c->sum16, nullptr);
    const int64_t S = sum && sum->widthStep > 0 ? sum->widthStep / 4 : 0;
    double s = 1.0;
    for (int32_t i = 1; i < c->scaleCount; ++i)
        s *= 1.2;
    // Runs from the largest scale down to 1, in the order of areas. The limit of 0.99 instead of 1
    // tolerates the error that repeated multiplication leaves in s.
    for (int32_t i = 0; i < c->scaleCount && s > 0.99; ++i, s *= 0.8333333333333334) {
        const Scaler sc{int32_t(1024 * s)};
        const int32_t side = int32_t(c->windowWidth * s + 0.5);
        const bool baseScale = i == c->scaleCount - 1;
        for (int32_t st = 0; st < c->stageCount; ++st) {
            FDHaarStage& stage = c->stages[st];
            for (int r = 1; r <= 4; ++r) {
                int32_t* o = stage.offsets[r - 1][i];
                uint32_t* packed = stage.packed[r - 1][0];
                int32_t fi = 0;
                for (int k = 1; k <= FD_HAAR_KINDS; ++k)
                    for (int32_t j = 0; j < stage.kindCount[k - 1]; ++j, ++fi) {
                        const Geometry g = scaledGeometry(k, stage.features[fi], sc);
                        Placed placed[2];
                        // Quarter turns may not start before the window:
                        // kinds 1-5 move as a whole, the others part by part.
                        int32_t sx = 0, sy = 0;
                        // Rounding can push a scaled feature past the window's edge. For a window
                        // of 20 at scale 1.2 (side 24), a kind 1 feature with x 6 and w 14 gets u
                        // 9 and its line at 16, so it spans 7 to 25; in rotation 2 its first row
                        // would be 24 - 7 - 18 = -1, and sy becomes 1.
                        for (int p = 0; p < g.parts; ++p) {
                            if (r == 2 || r == 3) {
                                int32_t col, row;
                                turnedStart(r, side, g.part[p].extent, col, row);
                                sx = col < 0 ? -col : 0;
                                sy = row < 0 ? -row : 0;
                            }
                            placed[p] = place(r, side, g.part[p], sx, sy);
                        }
                        // The integers written per feature must match kOffsetInts and the reading
                        // order of stageSum: base, column step and row step, then the second base,
                        // and for kind 7 the second pair of steps. That makes 3, 4 or 6.
                        const Placed& a = placed[0];
                        *o++ = int32_t(a.col + a.row * S);
                        *o++ = int32_t(a.ax + a.ay * S);
                        *o++ = int32_t(a.bx + a.by * S);
                        if (g.parts == 2) {
                            const Placed& b = placed[1];
                            *o++ = int32_t(b.col + b.row * S);
                            if (k == 7) {
                                *o++ = int32_t(b.ax + b.ay * S);
                                *o++ = int32_t(b.bx + b.by * S);
                            }
                        }
                        // The 16-bit road knows the base scale only. Its words keep turned base
                        // corners but upright step lengths, five bits each; Decoded turns the
                        // steps for its rotation and applies its own row stride, so no stride is
                        // stored.
                        if (baseScale) {
                            const Placed& b = g.parts == 2 ? placed[1] : Placed{0, 0, 0, 0, 0, 0};
                            packed[fi] = (uint32_t(a.col) & 31u) | ((uint32_t(b.col) & 31u) << 5) |
                                         ((uint32_t(a.row) & 31u) << 10) | ((uint32_t(b.row) & 31u) << 15) |
                                         ((uint32_t(g.part[0].A) & 31u) << 20) | ((uint32_t(g.part[0].B) & 31u) << 25);
                        }
                    }
            }
        }
    }
}

// ---- evaluation --------------------------------------------------------------------

// floor(16 sqrt(i)).
const int32_t afSquareRootTable[256] = {
    0, 16, 22, 27, 32, 35, 39, 42, 45, 48, 50, 53, 55, 57, 59, 61,
    64, 65, 67, 69, 71, 73, 75, 76, 78, 80, 81, 83, 84, 86, 87, 89,
    90, 91, 93, 94, 96, 97, 98, 99, 101, 102, 103, 104, 106, 107, 108, 109,
    110, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126,
    128, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142,
    143, 144, 144, 145, 146, 147, 148, 149, 150, 150, 151, 152, 153, 154, 155, 155,
    156, 157, 158, 159, 160, 160, 161, 162, 163, 163, 164, 165, 166, 167, 167, 168,
    169, 170, 170, 171, 172, 173, 173, 174, 175, 176, 176, 177, 178, 178, 179, 180,
    181, 181, 182, 183, 183, 184, 185, 185, 186, 187, 187, 188, 189, 189, 190, 191,
    192, 192, 193, 193, 194, 195, 195, 196, 197, 197, 198, 199, 199, 200, 201, 201,
    202, 203, 203, 204, 204, 205, 206, 206, 207, 208, 208, 209, 209, 210, 211, 211,
    212, 212, 213, 214, 214, 215, 215, 216, 217, 217, 218, 218, 219, 219, 220, 221,
    221, 222, 222, 223, 224, 224, 225, 225, 226, 226, 227, 227, 228, 229, 229, 230,
    230, 231, 231, 232, 232, 233, 234, 234, 235, 235, 236, 236, 237, 237, 238, 238,
    239, 240, 240, 241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 246, 246, 247,
    247, 248, 248, 249, 249, 250, 250, 251, 251, 252, 252, 253, 253, 254, 254, 255,
};

// Approximate root that never exceeds the true one, or -1 for a negative argument. Larger values
// are shifted right by an even e until they fit the table, and the table's factor of 16 is undone
// together with the shift. For 1000000, e is 12, entry 244 is 249 and k is 2, giving 996 where the
// true root is 1000.
int32_t face_ISqrt(int32_t x)
{
    if (x < 0)
        return -1;
    if (x < 256)
        return afSquareRootTable[x] >> 4;
    int e = 2;
    while ((x >> e) > 255)
        e += 2;
    const int32_t t = afSquareRootTable[x >> e];
    const int k = e / 2 - 4;
    return k < 0 ? t >> -k : t << k;
}

uint32_t face_ISqrt64(uint64_t v)
{
    // Two bits of v per step, the high bits first.
    uint64_t root = 0, rem = 0;
    for (int i = 0; i < 32; ++i) {
        rem = (rem << 2) | (v >> 62);
        v <<= 2;
        root <<= 1;
        // The trial is 2 x root + 1 at the current digit, the amount the square grows by when the
        // next bit is set. The result is the exact floor, unlike that of face_ISqrt.
        const uint64_t trial = (root << 1) | 1;
        if (rem >= trial) {
            rem -= trial;
            root |= 1;
        }
    }
    return uint32_t(root);
}

// The corners come in the order top left, top right, bottom left, bottom right, and j counts
// elements, not bytes. The caller's wide flag must match the element size used when the corners
// were placed.
int64_t face_SquareWindowSum(uint8_t* const* corners, bool wide, int64_t j)
{
    if (wide) {
        const auto* const* q = reinterpret_cast<const int64_t* const*>(corners);
        return q[0][j] - q[1][j] - q[2][j] + q[3][j];
    }
    const auto* const* q = reinterpret_cast<const uint32_t* const*>(corners);
    // The 32-bit running sums may wrap; the unsigned difference is still right as long as the
    // window's own sum is below 2^32.
    return int64_t(uint32_t(q[0][j] - q[1][j] - q[2][j] + q[3][j]));
}

// Returns 2^28 divided by the root of g, and 0 for a flat window. The table root serves values
// below 2^31, the exact one the rest. For g = 1000000 the root is 996 and the result 269513.
int32_t face_InvDeviation(int64_t g)
{
    if (g <= 0)
        return 0;
    const int64_t d = g < (int64_t(1) << 31) ? face_ISqrt(int32_t(g)) : int64_t(face_ISqrt64(uint64_t(g)));
    return int32_t((int64_t(1) << 28) / (d > 0 ? d : 1));
}

// Bins are 2^21 wide and centred on multiples of that width: 3000000 falls in bin 1. The upper
// limit 0x5F00000 is 47.5 x 2^21, where the shift would first give 48, so the index stays within 0
// to 47.
int32_t face_LUTBin(int64_t x)
{
    if (x < -(int64_t(1) << 20))
        return 0;
    if (x >= 0x5F00000)
        return 47;
    return int32_t((x + (int64_t(1) << 20)) >> 21);
}

namespace {

// One feature's vote: its value normalised by the inverse deviation, binned
// in 64-bit arithmetic (a low-contrast window cannot overflow it).
inline int32_t vote(int64_t value, int32_t invDev, const FDHaarNorm& norm, const int16_t* lut)
{
    // For invDev 269513, value 100, bias 8192 and scale 2000, the shift gives 1645, the product is
    // 3290000 and the bin is 2.
    const int64_t x = ((int64_t(invDev) * value + norm.bias) >> 14) * norm.scale;
    return lut[face_LUTBin(x)];
}

// The stage sum over offsets of one rotation. Every rectangle is read from
// the images of its four corners: rect(p, a, b) = I[p] - I[p + a] - I[p + b]
// + I[p + a + b] with a and b the turned column and row steps, which is
// the rectangle's sum times the turn's orientation (Sign: -1 for the
// quarter turns, whose corner order is mirrored).
template <int Sign>
int32_t stageSum(const FDHaarStage* st, const int32_t* o, int32_t invDev, const int32_t* I)
{
    auto rect = [I](int32_t p, int32_t a, int32_t b) {
        // The unsigned arithmetic lets the integral image wrap around; the cast back to int32_t
        // restores the signed difference.
        return int64_t(int32_t(uint32_t(I[p]) - uint32_t(I[p + a]) - uint32_t(I[p + b]) + uint32_t(I[p + a + b])));
    };
    int32_t total = 0;
    const FDHaarNorm* norm = st->norm;
    const int16_t* lutA = st->lutA;
    const int16_t* lutB = st->lutB;
    const int32_t* kc = st->kindCount;
    // Offsets, norms and lutB advance feature by feature, so the loops must stay in kind order.
    // Only kinds 1 and 5 index lutA, with kind 5's tables starting after the kc[0] tables of kind
    // 1.
    for (int32_t j = 0; j < kc[0]; ++j, o += 3) {
        const int32_t b = o[0], A = o[1], B = o[2];
        total += vote(Sign * (rect(b, A, B) - rect(b + A, A, B)), invDev, *norm++, lutA + j * FD_HAAR_BINS);
    }
    for (int32_t j = 0; j < kc[1]; ++j, o += 3) {
        const int32_t b = o[0], A = o[1], B = o[2];
        total += vote(Sign * (rect(b, A, B) - rect(b + B, A, B)), invDev, *norm++, lutB);
        lutB += FD_HAAR_BINS;
    }
    for (int32_t j = 0; j < kc[2]; ++j, o += 3) {
        const int32_t b = o[0], A = o[1], B = o[2];
        // Three times the middle less the whole equals twice the middle less the two outer thirds,
        // the weights +2 and -1, with two rectangle reads instead of three.
        total += vote(Sign * (3 * rect(b + A, A, B) - rect(b, 3 * A, B)), invDev, *norm++, lutB);
        lutB += FD_HAAR_BINS;
    }
    for (int32_t j = 0; j < kc[3]; ++j, o += 3) {
        const int32_t b = o[0], A = o[1], B = o[2];
        total += vote(Sign * (3 * rect(b + B, A, B) - rect(b, A, 3 * B)), invDev, *norm++, lutB);
        lutB += FD_HAAR_BINS;
    }
    for (int32_t j = 0; j < kc[4]; ++j, o += 3) {
        const int32_t b = o[0], A = o[1], B = o[2];
        const int64_t v = rect(b, A, B) + rect(b + A + B, A, B) - rect(b + A, A, B) - rect(b + B, A, B);
        total += vote(Sign * v, invDev, *norm++, lutA + (kc[0] + j) * FD_HAAR_BINS);
    }
    for (int32_t j = 0; j < kc[5]; ++j, o += 4) {
        total += vote(Sign * (rect(o[3], o[1], o[2]) - rect(o[0], o[1], o[2])), invDev, *norm++, lutB);
        lutB += FD_HAAR_BINS;
    }
    for (int32_t j = 0; j < kc[6]; ++j, o += 6) {
        // Kind 7 alone reads steps for its second part, because its sides are swapped there; kind
        // 6 reuses the first part's steps.
        total += vote(Sign * (rect(o[3], o[4], o[5]) - rect(o[0], o[1], o[2])), invDev, *norm++, lutB);
        lutB += FD_HAAR_BINS;
    }
    for (int32_t j = 0; j < kc[7]; ++j, o += 4) {
        total += vote(Sign * (3 * rect(o[3], o[1], o[2]) - rect(o[0], 3 * o[1], o[2])), invDev, *norm++, lutB);
        lutB += FD_HAAR_BINS;
    }
    for (int32_t j = 0; j < kc[8]; ++j, o += 4) {
        total += vote(Sign * (3 * rect(o[3], o[1], o[2]) - rect(o[0], o[1], 3 * o[2])), invDev, *norm++, lutB);
        lutB += FD_HAAR_BINS;
    }
    for (int32_t j = 0; j < kc[9]; ++j, o += 4) {
        // The first base covers just the other three quarters, so this is three times the quarter
        // less the rest. Kind 11 below subtracts the whole and therefore needs a factor of 4 for
        // the same weights.
        total += vote(Sign * (3 * rect(o[3], o[1], o[2]) - rect(o[0], 3 * o[1], o[2])), invDev, *norm++, lutB);
        lutB += FD_HAAR_BINS;
    }
    for (int32_t j = 0; j < kc[10]; ++j, o += 4) {
        total += vote(Sign * (4 * rect(o[3], o[1], o[2]) - rect(o[0], o[1], 4 * o[2])), invDev, *norm++, lutB);
        lutB += FD_HAAR_BINS;
    }
    return total;
}

} // namespace

// The four entry points differ only in sign. A quarter turn swaps the roles of the corners and
// negates the rectangle formula; a half turn reverses both steps, and the two negations cancel, so
// rotation 4 shares the sign of rotation 1.
int32_t afComputeStageSum(const FDHaarStage* stage, const int32_t* offsets, int32_t invDev, const int32_t* window)
{
    return stageSum<1>(stage, offsets, invDev, window);
}

int32_t afComputeStageSum2(const FDHaarStage* stage, const int32_t* offsets, int32_t invDev, const int32_t* window)
{
    return stageSum<-1>(stage, offsets, invDev, window);
}

int32_t afComputeStageSum3(const FDHaarStage* stage, const int32_t* offsets, int32_t invDev, const int32_t* window)
{
    return stageSum<-1>(stage, offsets, invDev, window);
}

int32_t afComputeStageSum4(const FDHaarStage* stage, const int32_t* offsets, int32_t invDev, const int32_t* window)
{
    return stageSum<1>(stage, offsets, invDev, window);
}

// Places the corners of the contrast window, which leaves out a border of one scaled pixel. It has
// to be called after face_InitialCascade and again at each change of scale, and the scale must
// correspond to the scaleIndex given to the run, whose area is used with these corners. A missing
// image yields null corners, which the runs test for.
void afSetImagesForHaarClassifierCascade(FDHaarCascade* c, int32_t, double scale)
{
    if (!c || !(scale > 0))
        return;
    // For a window width of 20 at scale 1.2, m is 1 and r is 1 + 22 = 23, so the span is 22, the
    // side behind the loader's area of 484.
    const int32_t m = int32_t(scale + 0.5);
    const int32_t r = m + int32_t((c->windowWidth - 2) * scale + 0.5);
    const int32_t b = m + int32_t((c->windowHeight - 2) * scale + 0.5);
    const int32_t xs[4] = {m, r, m, r}, ys[4] = {m, m, b, b};
    const int32_t squareElem = FDMatType(c->square) == 6 ? 8 : 4;
    for (int k = 0; k < 4; ++k) {
        c->sumCorner[k] = c->sum.data ? reinterpret_cast<int32_t*>(c->sum.data + int64_t(ys[k]) * c->sum.step) + xs[k]
                                      : nullptr;
        c->squareCorner[k] =
            c->square.data ? c->square.data + int64_t(ys[k]) * c->square.step + int64_t(xs[k]) * squareElem : nullptr;
        c->sum16Corner[k] =
            c->sum16.data ? reinterpret_cast<uint16_t*>(c->sum16.data + int64_t(ys[k]) * c->sum16.step) + xs[k]
                          : nullptr;
    }
}

// The point holds x in its low 32 bits and y in its high 32. Returns 1 on a pass and -k when stage
// k rejects, so rejection by the first stage gives 0, just like a flat window or bad arguments:
// only a positive result is a pass. The score is left untouched when a stage rejects.
int32_t afRunLUTHaarClassifierCascade(FDHaarCascade* c, uint64_t point, int32_t rotation, int32_t scaleIndex,
                                      int32_t* score)
{
    if (!c || rotation < 1 || rotation > 4 || scaleIndex < 0 || scaleIndex >= c->scaleCount || c->stageCount < 1 ||
        !c->sumCorner[0] || !c->squareCorner[0])
        return 0;
    const int32_t x = int32_t(uint32_t(point)), y = int32_t(uint32_t(point >> 32));
    const bool wide = FDMatType(c->square) == 6;
    // The two images have separate strides and element sizes, so the same point needs two indices.
    const int64_t i = int64_t(y) * (c->sum.step / 4) + x;
    const int64_t j = int64_t(y) * (c->square.step / (wide ? 8 : 4)) + x;
    const int64_t sum = int64_t(c->sumCorner[0][i]) - c->sumCorner[1][i] - c->sumCorner[2][i] + c->sumCorner[3][i];
    const int64_t sq = face_SquareWindowSum(c->squareCorner, wide, j);
    // This is the squared area times the variance. Zero or less means a flat window, which has no
    // deviation to normalise by and is turned away before the stages.
    const int64_t v = int64_t(c->areas[scaleIndex]) * sq - sum * sum;
    if (v <= 0) {
        if (score)
            *score = 0;
        return 0;
    }
    const int32_t n = face_InvDeviation(v);
    const int32_t* window = reinterpret_cast<const int32_t*>(c->sum.data + int64_t(y) * c->sum.step) + x;
    int32_t margin = 0;
    for (int32_t k = 0; k < c->stageCount; ++k) {
        const FDHaarStage& st = c->stages[k];
        const int32_t* o = st.offsets[rotation - 1][scaleIndex];
        int32_t total;
        switch (rotation) {
        case 1: total = afComputeStageSum(&st, o, n, window); break;
        case 2: total = afComputeStageSum2(&st, o, n, window); break;
        case 3: total = afComputeStageSum3(&st, o, n, window); break;
        default: total = afComputeStageSum4(&st, o, n, window); break;
        }
        if (total <= st.threshold)
            return -k;
        // Reached only when the total exceeds the threshold, so margins are never negative; they
        // are averaged over the stage count for the score.
        margin += (total - st.threshold) >> 10;
    }
    if (score)
        *score = margin / c->stageCount;
    return 1;
}

// ---- the 16-bit road -------------------------------------------------------------------

namespace {

// A packed word's parts as offsets for rotation Rot and row stride Stride:
// the bases from their window coordinates, the steps turned as the binding
// turned them.
template <int Rot, int Stride>
struct Decoded
{
    int32_t b, b2, A, B, A2, B2;
    explicit Decoded(uint32_t w)
    {
        const int32_t c1 = int32_t(w & 31u), c2 = int32_t((w >> 5) & 31u), r1 = int32_t((w >> 10) & 31u),
                      r2 = int32_t((w >> 15) & 31u), a = int32_t((w >> 20) & 31u), h = int32_t((w >> 25) & 31u);
        // The base corners were turned at binding and need only the stride, whereas the step
        // lengths were stored upright and are turned here.
        b = c1 + r1 * Stride;
        b2 = c2 + r2 * Stride;
        A = step(a, 0);
        B = step(0, h);
        A2 = step(h, 0);   // kind 7's second part: the steps swapped
        B2 = step(0, a);
    }
    static int32_t step(int32_t dx, int32_t dy)
    {
        int32_t X, Y;
        turnVector(Rot, dx, dy, X, Y);
        return X + Y * Stride;
    }
};

template <int Rot, int Stride>
int32_t shortStageSum(const FDHaarStage* st, const uint32_t* packed, int32_t invDev, const uint16_t* I)
{
    constexpr int Sign = (Rot == 2 || Rot == 3) ? -1 : 1;
    // Each rectangle's sum modulo 2^16, the turn's orientation undone.
    auto rect = [I](int32_t p, int32_t a, int32_t b) {
        // The 16-bit sums may wrap and their differences remain right modulo 2^16, so a
        // rectangle's true sum has to be below 65536. The sign is undone before the cut to 16
        // bits, as a negated sum would otherwise come out as its complement.
        const uint32_t corners = uint32_t(I[p]) - uint32_t(I[p + a]) - uint32_t(I[p + b]) + uint32_t(I[p + a + b]);
        return int64_t(uint16_t(Sign > 0 ? corners : 0u - corners));
    };
    int32_t total = 0;
    const FDHaarNorm* norm = st->norm;
    const int16_t* lutA = st->lutA;
    const int16_t* lutB = st->lutB;
    const int32_t* kc = st->kindCount;
    for (int k = 1; k <= FD_HAAR_KINDS; ++k)
        for (int32_t j = 0; j < kc[k - 1]; ++j) {
            const Decoded<Rot, Stride> d(*packed++);
            int64_t v;
            switch (k) {
            // Half against half is read as twice the first half less the whole, which equals the
            // first less the second, as in stageSum.
            case 1: v = 2 * rect(d.b, d.A, d.B) - rect(d.b, 2 * d.A, d.B); break;
            case 2: v = 2 * rect(d.b, d.A, d.B) - rect(d.b, d.A, 2 * d.B); break;
            case 3: v = 3 * rect(d.b + d.A, d.A, d.B) - rect(d.b, 3 * d.A, d.B); break;
            case 4: v = 3 * rect(d.b + d.B, d.A, d.B) - rect(d.b, d.A, 3 * d.B); break;
            case 5: v = rect(d.b, d.A, d.B) + rect(d.b + d.A + d.B, d.A, d.B) - rect(d.b + d.A, d.A, d.B) - rect(d.b + d.B, d.A, d.B); break;
            case 6: v = rect(d.b2, d.A, d.B) - rect(d.b, d.A, d.B); break;
            case 7: v = rect(d.b2, d.A2, d.B2) - rect(d.b, d.A, d.B); break;
            case 8: case 10: v = 3 * rect(d.b2, d.A, d.B) - rect(d.b, 3 * d.A, d.B); break;
            case 9: v = 3 * rect(d.b2, d.A, d.B) - rect(d.b, d.A, 3 * d.B); break;
            default: v = 4 * rect(d.b2, d.A, d.B) - rect(d.b, d.A, 4 * d.B); break;
            }
            const int16_t* lut;
            if (k == 1)
                lut = lutA + j * FD_HAAR_BINS;
            else if (k == 5)
                lut = lutA + (kc[0] + j) * FD_HAAR_BINS;
            else {
                lut = lutB;
                lutB += FD_HAAR_BINS;
            }
            total += vote(v, invDev, *norm++, lut);
        }
    return total;
}

// Stride is the row length of the 16-bit image in elements; the image's own step is not consulted,
// so the caller must pick the variant that fits. Only slot 0 exists, because the loader sets up a
// single packed array per rotation. Starting at a later stage leaves the earlier ones out of the
// margin, while the score is still divided by the full stage count.
template <int Stride>
int32_t runShort(const FDHaarCascade* c, const FDHaarShortWindow* w, int32_t slot, int32_t rotation, int32_t* score,
                 int32_t first)
{
    if (!c || !w || slot != 0 || rotation < 1 || rotation > 4 || first < 0 || first >= c->stageCount ||
        !c->sum16.data)
        return 0;
    const uint16_t* window = reinterpret_cast<const uint16_t*>(c->sum16.data) + w->offset;
    int32_t margin = 0;
    for (int32_t k = first; k < c->stageCount; ++k) {
        const FDHaarStage& st = c->stages[k];
        const uint32_t* packed = st.packed[rotation - 1][slot];
        int32_t total;
        switch (rotation) {
        case 1: total = shortStageSum<1, Stride>(&st, packed, w->invDev, window); break;
        case 2: total = shortStageSum<2, Stride>(&st, packed, w->invDev, window); break;
        case 3: total = shortStageSum<3, Stride>(&st, packed, w->invDev, window); break;
        default: total = shortStageSum<4, Stride>(&st, packed, w->invDev, window); break;
        }
        if (total <= st.threshold) {
            if (score)
                *score = margin / c->stageCount;
            // The index counts from the first stage of the cascade, not from the starting one: a
            // run begun at stage 3 that fails at stage 5 returns -5. Unlike the 32-bit road, the
            // score is written on rejection too.
            return -k;
        }
        margin += (total - st.threshold) >> 10;
    }
    if (score)
        *score = margin / c->stageCount;
    return 1;
}

} // namespace

// Fills invDev for a batch of windows and must run before runClassifier_8 or runClassifier_9,
// which use the stored value as it is. The corners must already be placed for the base scale.
void ComputeInvVar_FD(const FDHaarCascade* c, int32_t, FDHaarShortWindow* windows, int32_t count)
{
    if (!c || !windows || !c->sum16Corner[0] || !c->squareCorner[0])
        return;
    const bool wide = FDMatType(c->square) == 6;
    for (int32_t i = 0; i < count; ++i) {
        // One offset indexes both images, so the 16-bit sums and the squares must have the same
        // row length in elements.
        const int64_t p = windows[i].offset;
        const uint16_t* const* S = c->sum16Corner;
        const int64_t s = uint16_t(S[0][p] + S[3][p] - S[1][p] - S[2][p]);
        // The factor 324 stands where the 32-bit road uses areas; it equals the base-scale area of
        // a window 20 wide, 18 x 18, so the corners must span that size. A flat window gets 0, and
        // its votes then depend on the bias and scale alone.
        windows[i].invDev = face_InvDeviation(324 * face_SquareWindowSum(c->squareCorner, wide, p) - s * s);
    }
}

int32_t runClassifier_8(const FDHaarCascade* c, const FDHaarShortWindow* w, int32_t slot, int32_t rotation,
                        int32_t* score, int32_t firstStage)
{
    return runShort<256>(c, w, slot, rotation, score, firstStage);
}

int32_t runClassifier_9(const FDHaarCascade* c, const FDHaarShortWindow* w, int32_t slot, int32_t rotation,
                        int32_t* score, int32_t firstStage)
{
    return runShort<512>(c, w, slot, rotation, score, firstStage);
}

// Gives each pairing of rotation and stride a plain function with the same arithmetic as the runs:
// the suffix 8 goes with rows of 256 elements, the suffix 9 with rows of 512.
#define FD_SHORT_KERNEL(name, rot, stride)                                                                     \
    int32_t name(const FDHaarStage* stage, const uint32_t* packed, int32_t invDev, const uint16_t* window)     \
    {                                                                                                          \
        return shortStageSum<rot, stride>(stage, packed, invDev, window);                                      \
    }
FD_SHORT_KERNEL(afComputeShortStageSum_8, 1, 256)
FD_SHORT_KERNEL(afComputeShortStageSum2_8, 2, 256)
FD_SHORT_KERNEL(afComputeShortStageSum3_8, 3, 256)
FD_SHORT_KERNEL(afComputeShortStageSum4_8, 4, 256)
FD_SHORT_KERNEL(afComputeShortStageSum_9, 1, 512)
FD_SHORT_KERNEL(afComputeShortStageSum2_9, 2, 512)
FD_SHORT_KERNEL(afComputeShortStageSum3_9, 3, 512)
FD_SHORT_KERNEL(afComputeShortStageSum4_9, 4, 512)
#undef FD_SHORT_KERNEL
