/*
 * Walks a label mask for blemish blobs and, for each one, picks the calmest clean box next to it
 * and clones that box over the blemish in the frame. The caller's mask serves to find the blobs,
 * while a private copy with the blemishes grown decides which source boxes are clean and what
 * shape the clone covers. Positions are worked out in mask pixels and carried to the frame through
 * Q16 scales. The clone is reached through a replaceable table of function pointers, the one piece
 * of state that outlives a call.
 */
#include "face/skin/AFSBlemishPatch.h"

#include "face/skin/AFSBlob.h"
#include "face/skin/AFSMorphology.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr FRBlemishCloneOps kAsmcOps{ASMC_Create, ASMC_Release, ASMC_SetImgTemplate, ASMC_SetMskTemplate,
                                     ASMC_Clone};
FRBlemishCloneOps cloneOps = kAsmcOps;

constexpr int32_t kPoints = 65536;
// Also the starting best score, so a box whose gradient sum reaches 65536 is never chosen.
constexpr uint32_t kNoScore = 65536;

// Source box at (bx, by) of n x o mask pixels: the sum of the gradient
// under it, or kNoScore when it holds excluded or blemish pixels of W or
// cannot beat best.
uint32_t score(const FRMask& W, const int16_t* g, int32_t gp, int32_t bx, int32_t by, int32_t n, int32_t o,
               uint32_t best)
{
    uint32_t sum = 0;
    for (int32_t y = by; y < by + o; ++y) {
        const uint8_t* w = W.data + static_cast<ptrdiff_t>(y) * W.pitch + bx;
        for (int32_t x = 0; x < n; ++x)
            if (w[x] == 0 || w[x] == 100)
                return kNoScore;
        if (g) {
            // Read as unsigned, so a magnitude above 32767 adds to the sum instead of lowering it.
            const auto* gr = reinterpret_cast<const uint16_t*>(g + static_cast<ptrdiff_t>(y) * gp + bx);
            for (int32_t x = 0; x < n; ++x)
                sum += gr[x];
        }
        // Stops early: with best at 500 and rows of 200 each, the third row gives 600 and the rest
        // is not read. Equality loses too, so on a tie the earlier candidate stays.
        if (sum >= best)
            return kNoScore;
    }
    return sum;
}

// Clones the box at (K, N0), bw x bh, from the source box shifted by (dx, dy)
// of its size, under the W box (L, T), n x o.
long cloneBox(void* mem, FRImg* roi, const FRMask& W, int32_t L, int32_t T, int32_t n, int32_t o, int32_t K,
              int32_t N0, int32_t bw, int32_t bh, int32_t dx, int32_t dy, int32_t code)
{
    int32_t sxp = K + dx * bw, syp = N0 + dy * bh;
    // Rounding between mask and frame can push the source box slightly outside, so it is slid back
    // in. The caller has checked bw < roi->width, which keeps the upper limit from going negative.
    // With a width of 1000 and bw 32, a start of 970 becomes 967.
    sxp = sxp < 0 ? 0 : std::max(0, std::min(sxp, roi->width - bw - 1));
    syp = syp < 0 ? 0 : std::max(0, std::min(syp, roi->height - bh - 1));
    // layouts with shared chroma start a view on a whole pixel pair (and
    // row pair for 4:2:0)
    if (FRFmtChromaGroup(roi->format) != 0)
        sxp &= ~1;
    if (FRFmtChromaGroup(roi->format) == 0x40000000u)
        syp &= ~1;
    const FRImg source = FRSCImgView(roi, sxp, syp, bw, bh);

    FRMask patch{};
    if (FRMaskCreate(mem, &patch, bw, bh) != FR_OK)
        return FR_ERR_MEMORY;
    FRMaskSet(&patch, 255);
    FRResize(W.data + static_cast<ptrdiff_t>(T) * W.pitch + L, W.pitch, n, o, patch.data, patch.pitch, bw, bh, 0);

    FRSCHandle* handle = nullptr;
    FRImg tmpl{};
    uint8_t* maskBytes = nullptr;
    // From here each step runs only if the ones before it succeeded, and every outcome falls
    // through to the shared cleanup at the end.
    long code2 = cloneOps.create(mem, 1, &handle);
    if (code2 == FR_OK)
        code2 = FRImgCreate(mem, &tmpl, roi->format, bw, bh);
    // The source pixels are copied out of the frame because the clone writes into that same frame.
    if (code2 == FR_OK)
        code2 = FRImgCpy(&source, &tmpl);
    if (code2 == FR_OK) {
        // The clone expects its own format codes, so the header is relabelled for this call only;
        // the interior format is back in place before FRImgRelease sees it.
        tmpl.format = static_cast<uint32_t>(code);
        code2 = cloneOps.setImgTemplate(handle, &tmpl);
        tmpl.format = roi->format;
    }
    const int32_t mp = static_cast<int32_t>(FRJMemLength(static_cast<uint32_t>(bw)));
    if (code2 == FR_OK) {
        maskBytes = static_cast<uint8_t*>(FRJMemAlloc(mem, static_cast<uint64_t>(mp) * static_cast<uint64_t>(bh)));
        if (!maskBytes)
            code2 = FR_ERR_MEMORY;
    }
    if (code2 == FR_OK) {
        FRJMemSet(maskBytes, 0, static_cast<size_t>(mp) * static_cast<size_t>(bh));
        // Only pixels labelled exactly 100 enter the clone mask; excluded and clean ones stay 0.
        for (int32_t y = 0; y < bh; ++y)
            for (int32_t x = 0; x < bw; ++x)
                if (patch.data[static_cast<ptrdiff_t>(y) * patch.pitch + x] == 100)
                    maskBytes[static_cast<ptrdiff_t>(y) * mp + x] = 128;
        FRImg m{};
        m.width = bw;
        m.height = bh;
        m.format = ASMC_FMT_GREY;
        m.chunky.pitch = mp;
        m.chunky.data = maskBytes;
        code2 = cloneOps.setMskTemplate(handle, &m);
    }
    if (code2 == FR_OK) {
        // A copy of the header carries the clone's code, leaving roi's own format untouched, and
        // serves as both source and destination.
        FRImg view = *roi;
        view.format = static_cast<uint32_t>(code);
        code2 = cloneOps.clone(handle, &view, K, N0, &view, 0, nullptr);
    }
    FRJMemFree(mem, maskBytes);
    if (tmpl.chunky.data)
        FRImgRelease(mem, &tmpl);
    if (handle)
        cloneOps.release(handle);
    FRMaskRelease(mem, &patch);
    return code2;
}

} // namespace

// The table is copied, so the caller's struct need not outlive the call, and the returned value
// can be passed back to restore the earlier state.
FRBlemishCloneOps FRBlemishSetCloneOps(const FRBlemishCloneOps* ops)
{
    const FRBlemishCloneOps old = cloneOps;
    cloneOps = ops ? *ops : kAsmcOps;
    return old;
}

int32_t FRBlemishCloneFormat(uint32_t format)
{
    switch (format) {
    case FR_FMT_YUV444Planar: return ASMC_FMT_YUV444P;
    case FR_FMT_YUYV: return ASMC_FMT_YUYV;
    case FR_FMT_UYVY: return ASMC_FMT_UYVY;
    case FR_FMT_Y1VY0U: return ASMC_FMT_Y1VY0U;
    case FR_FMT_YUV422Planar: return ASMC_FMT_YUV422P;
    case FR_FMT_YUV422LP: return ASMC_FMT_YUV422SP;
    case FR_FMT_YUV420Planar: return ASMC_FMT_I420;
    case FR_FMT_YUV420LP: return ASMC_FMT_NV12;
    case FR_FMT_YUV420VU: return ASMC_FMT_NV21;
    default: return -1;
    }
}

long FRInterPolateByMask(void* mem, FRImg* roi, const FRMask* mask, const int16_t* gradient, int32_t gp)
{
    // A null mask gives the same code as an empty one; a null roi or null mask data gives
    // FR_ERR_ARG.
    if (!mask || mask->width <= 0 || mask->height <= 0)
        return AFS_ERR_EMPTY_MASK;
    if (!roi || !mask->data)
        return FR_ERR_ARG;
    const int32_t mw = mask->width, mh = mask->height;
    FRMask W{};
    if (FRMaskCreate(mem, &W, mw, mh) != FR_OK)
        return FR_ERR_MEMORY;
    FRJImgMemCpy(W.data, W.pitch, mask->data, mask->pitch, mw, static_cast<uint32_t>(mh));

    const int64_t sx = (int64_t{roi->width} << 16) / mw, sy = (int64_t{roi->height} << 16) / mh;
    // True when one mask pixel spans at least 5 frame pixels both ways. A smaller kernel is then
    // enough, and the margin mg matches its radius: 1 for 3, 2 for 5.
    const bool big = sx > 0x4FFFF && sy > 0x4FFFF;
    const int32_t k = big ? 3 : 5, mg = big ? 1 : 2;
    long code = FRDilate_KeepOthers(mem, W.data, W.pitch, mw, mh, k, k, 100);
    auto* points = code == FR_OK ? static_cast<__tag_point*>(FRJMemAlloc(mem, sizeof(__tag_point) * kPoints)) : nullptr;
    if (code == FR_OK && !points)
        code = FR_ERR_MEMORY;
    const int32_t cloneCode = FRBlemishCloneFormat(roi->format);

    for (int32_t y = 0; code == FR_OK && y < mh; ++y)
        for (int32_t x = 0; code == FR_OK && x < mw; ++x) {
            // Blobs are sought in the ungrown mask, so that spots whose margins touch in W are
            // still handled one by one.
            uint8_t* px = mask->data + static_cast<ptrdiff_t>(y) * mask->pitch + x;
            if (*px != 100)
                continue;
            int32_t count = 0;
            FRRect box{};
            // Recolouring the blob to 80 keeps the scan from meeting it again at its later pixels.
            FRExtractBlob_4Con(px, mask->pitch, mw, mh, points, kPoints, &count, 100, 80, &box, __tag_point{x, y});
            if (count > 65532)
                continue;
            // The box takes in the margin and is widened to multiples of 4: with mg 2, edges 41
            // and 46 give L = 36 and R = 48.
            const int32_t L = (x + box.left - mg) & ~3, T = (y + box.top - mg) & ~3;
            const int32_t R = (x + box.right + mg + 3) & ~3, B = (y + box.bottom + mg + 3) & ~3;
            // Blemishes whose widened box reaches the mask's border are left unpatched and keep
            // their 100 in W.
            if (!(L < R && T < B && L > 0 && T > 0 && R < mw && B < mh))
                continue;
            // The frame box is rounded outwards to multiples of 4, then measured back in mask
            // pixels. At a scale of 2.5, L = 36 maps to 90 and K = 88, R = 48 maps to 120, so bw =
            // 32 and n = 13, one more than R - L. Candidates step by n so that they match the
            // shift by bw in the frame.
            const int32_t K = static_cast<int32_t>(((L * sx + 0x8000) >> 16) & ~int64_t{3});
            const int32_t bw = static_cast<int32_t>(((((R * sx + 0x8000) >> 16) + 3) & ~int64_t{3}) - K);
            const int32_t N0 = static_cast<int32_t>(((T * sy + 0x8000) >> 16) & ~int64_t{3});
            const int32_t bh = static_cast<int32_t>(((((B * sy + 0x8000) >> 16) + 3) & ~int64_t{3}) - N0);
            const int32_t n = static_cast<int32_t>(((int64_t{bw} << 16) + sx / 2) / sx);
            const int32_t o = static_cast<int32_t>(((int64_t{bh} << 16) + sy / 2) / sy);

            struct Candidate
            {
                int32_t bx, by, dx, dy;
                bool allowed;
            };
            // The flag covers the horizontal limits, the loop below the vertical ones. Without a
            // gradient all clean boxes score 0, so this order decides: above, left, right, below.
            const Candidate cands[4] = {
                {L, T - o, 0, -1, L + n <= mw},
                {L - n, T, -1, 0, L >= n && L <= mw},
                {L + n, T, 1, 0, L + 2 * n <= mw && L + n >= 0},
                {L, T + o, 0, 1, L + n <= mw},
            };
            uint32_t best = kNoScore;
            int chosen = -1;
            for (int c = 0; c < 4; ++c) {
                const Candidate& q = cands[c];
                if (!q.allowed || q.by < 0 || q.by + o > mh || n < 1 || o < 1)
                    continue;
                const uint32_t s = score(W, gradient, gp, q.bx, q.by, n, o, best);
                if (s < best) {
                    best = s;
                    chosen = c;
                }
            }
            // a box larger than the view cannot be copied whole
            if (chosen >= 0 && bw > 0 && bh > 0 && bw < roi->width && bh < roi->height)
                code = cloneBox(mem, roi, W, L, T, std::min(n, mw - L), std::min(o, mh - T), K, N0, bw, bh,
                                cands[chosen].dx, cands[chosen].dy, cloneCode);
            // Must follow the clone, which reads the 100s of this box from W; afterwards the box
            // can serve as a source for later blemishes.
            for (int32_t j = T; j < B; ++j)
                std::fill(W.data + static_cast<ptrdiff_t>(j) * W.pitch + L, W.data + static_cast<ptrdiff_t>(j) * W.pitch + R,
                          uint8_t{255});
        }
    FRJMemFree(mem, points);
    FRMaskRelease(mem, &W);
    return code;
}
