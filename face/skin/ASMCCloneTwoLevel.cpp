/*
 * Solves the clone at two scales: a coarse Poisson solve on a point-sampled block, then a fine
 * solve limited to the part of the mask that coarse cells do not cover. Preparation splits the
 * mask into whole cells, filled by interpolating the coarse correction, and a remaining band. The
 * solve copies the guidance into the target, shrinks it, solves, spreads the correction over the
 * whole cells and finishes the band with those cells as fixed boundary. Without downsampling, one
 * solve on the full mask replaces all this. The prepared structure depends only on the mask and
 * factors, not on pixel values.
 */
#include "face/skin/ASMCCloneTwoLevel.h"

#include <algorithm>
#include <cstring>

namespace {

inline uint8_t* at(const FRBlock* b, int32_t x, int32_t y) { return b->data + static_cast<ptrdiff_t>(y) * b->pitch + x; }
inline uint8_t* at(const FRMask* m, int32_t x, int32_t y) { return m->data + static_cast<ptrdiff_t>(y) * m->pitch + x; }

// Clears whole rows, padding included, so every pixel starts outside, and makes the full area
// valid.
long createMask(void* memContext, FRMask* m, int32_t w, int32_t h)
{
    const long rc = FRMaskCreate(memContext, m, w, h);
    if (rc != FR_OK)
        return rc;
    std::memset(m->data, 0, static_cast<size_t>(m->pitch) * std::max(h, 0));
    m->valid = FRRect{0, 0, w, h};
    return FR_OK;
}

} // namespace

// On failure the parts already built stay in r, so the caller must release it in either case. The
// solvers keep pointers to masks stored inside r, so r must not be copied or moved while in use.
long FRCreateSampleCloneMsk(void* memContext, FRSampleCloneMsk* r, const FRMask* m, int32_t fx, int32_t fy)
{
    *r = FRSampleCloneMsk{};
    if (fx < 1 || fy < 1)
        return FR_ERR_ARG;
    const int32_t wc = m->width / fx, hc = m->height / fy;
    r->fx = fx;
    r->fy = fy;
    r->componentMask = m;
    long rc = FR_OK;
    if (FRSampleDownSampling(r)) {
        // A mask 10 wide with fx = 12 gives wc = 0, leaving no coarse pixel to solve.
        if (wc < 1 || hc < 1)
            return FRSC_ERR_NO_INSIDE;
        rc = createMask(memContext, &r->coarseMask, wc, hc);
        if (rc == FR_OK) {
            FRMskDownSample(m, &r->coarseMask);
            rc = createMask(memContext, &r->bandMask, m->width, m->height);
        }
        if (rc == FR_OK)
            rc = createMask(memContext, &r->cellMask, wc, hc);
        if (rc == FR_OK) {
            // Must precede the band solver's creation, which analyses the runs of the finished
            // band mask.
            FRSetUpsampleBoundary(m, &r->bandMask, &r->cellMask);
            rc = FRCreateCGThomasMsk(memContext, &r->bandSolver, &r->bandMask);
        }
    } else {
        // Shallow copy: the pixels still belong to the caller's mask, which must outlive r.
        r->coarseMask = *m;
    }
    if (rc == FR_OK)
        rc = FRCreateCGThomasMsk(memContext, &r->coarseSolver, &r->coarseMask);
    return rc;
}

void FRReleaseSampleCloneMsk(void* memContext, FRSampleCloneMsk* r)
{
    if (!r)
        return;
    FRReleaseCGThomasMsk(memContext, &r->coarseSolver);
    // Only the downsampling path allocated these masks; otherwise coarseMask shares the caller's
    // pixels and must not be freed.
    if (FRSampleDownSampling(r)) {
        FRMaskRelease(memContext, &r->coarseMask);
        FRReleaseCGThomasMsk(memContext, &r->bandSolver);
        FRMaskRelease(memContext, &r->bandMask);
        FRMaskRelease(memContext, &r->cellMask);
    }
    *r = FRSampleCloneMsk{};
}

// Takes the top-left pixel of each cell without averaging, so mask values keep their inside or
// outside meaning. Width 10 to 3 gives sx = 3 and reads columns 0, 3 and 6.
void FRMskDownSample(const FRMask* fine, FRMask* coarse)
{
    if (coarse->width <= 0 || coarse->height <= 0)
        return;
    const int32_t sx = fine->width / coarse->width, sy = fine->height / coarse->height;
    for (int32_t j = 0; j < coarse->height && j * sy <= fine->height - sy; ++j) {
        const uint8_t* src = at(fine, 0, j * sy);
        uint8_t* dst = at(coarse, 0, j);
        for (int32_t i = 0; i < coarse->width && i * sx <= fine->width - sx; ++i)
            dst[i] = src[i * sx];
    }
    coarse->valid = FRRect{0, 0, coarse->width, coarse->height};
}

// Samples the interior on the same grid as the mask, but takes the one-pixel frame from the fine
// frame, since it holds boundary values. With fw = 14 and bw = 5, ex = 4: columns 1, 5 and 9 fill
// 1 to 3, and column 13 fills 4.
void FRBlkDownSample(const FRBlock* F, FRBlock* B)
{
    if (B->width <= 2 || B->height <= 2)
        return;
    const int32_t fw = F->width, fh = F->height, bw = B->width, bh = B->height;
    const int32_t ex = (fw - 2) / (bw - 2), ey = (fh - 2) / (bh - 2);
    *at(B, 0, 0) = *at(F, 0, 0);
    *at(B, bw - 1, 0) = *at(F, fw - 1, 0);
    *at(B, 0, bh - 1) = *at(F, 0, fh - 1);
    *at(B, bw - 1, bh - 1) = *at(F, fw - 1, fh - 1);
    for (int32_t k = 0; k < bw - 2 && k * ex <= fw - 2 - ex; ++k) {
        *at(B, 1 + k, 0) = *at(F, 1 + k * ex, 0);
        *at(B, 1 + k, bh - 1) = *at(F, 1 + k * ex, fh - 1);
    }
    for (int32_t j = 0; j < bh - 2 && j * ey <= fh - 2 - ey; ++j) {
        const uint8_t* src = at(F, 0, 1 + j * ey);
        uint8_t* dst = at(B, 0, 1 + j);
        dst[0] = src[0];
        dst[bw - 1] = src[fw - 1];
        for (int32_t k = 0; k < bw - 2 && k * ex <= fw - 2 - ex; ++k)
            dst[1 + k] = src[1 + k * ex];
    }
}

void FRSetUpsampleBoundary(const FRMask* M, FRMask* Q, FRMask* C)
{
    FRJImgMemCpy(Q->data, Q->pitch, M->data, M->pitch, M->width, static_cast<uint32_t>(std::max(M->height, 0)));
    Q->valid = M->valid;
    std::memset(C->data, 0, static_cast<size_t>(C->pitch) * std::max(C->height, 0));
    C->valid = FRRect{0, 0, C->width, C->height};
    if (C->width <= 0 || C->height <= 0)
        return;
    const int32_t ex = M->width / C->width, ey = M->height / C->height;
    // The strict bound keeps the extra column and row tested below within the mask: width 12 with
    // ex = 4 visits x0 = 0 and 4, but not 8.
    for (int32_t j = 0, y0 = 0; y0 < M->height - ey && j < C->height; ++j, y0 += ey) {
        for (int32_t i = 0, x0 = 0; x0 < M->width - ex && i < C->width; ++i, x0 += ex) {
            bool whole = true;
            // Tests one row and column beyond the cell, because interpolation also uses the
            // corners at x0 + ex and y0 + ey.
            for (int32_t y = y0; y <= y0 + ey && whole; ++y) {
                const uint8_t* row = at(M, x0, y);
                for (int32_t x = 0; x <= ex; ++x)
                    if (!FRSCInside(row[x])) {
                        whole = false;
                        break;
                    }
            }
            if (!whole)
                continue;
            // Clears only the cell itself, so the extra row and column stay in the band unless
            // their own cells are whole too. The tests read M, so clearing Q cannot affect later
            // cells.
            for (int32_t y = y0; y < y0 + ey; ++y)
                std::memset(at(Q, x0, y), 0, static_cast<size_t>(ex));
            *at(C, i, j) = 128;
        }
    }
}

// Adds a bilinear blend of the corner corrections to the guidance, which preserves its fine
// detail. G and T may be the same block: in this scan order a cell's corners belong to itself or
// to cells not yet written.
void FRUpSampleInMask(const FRBlock* B, const FRBlock* G, const FRMask* C, FRBlock* T)
{
    if (B->width <= 2 || B->height <= 2)
        return;
    const int32_t ex = (G->width - 2) / (B->width - 2), ey = (G->height - 2) / (B->height - 2);
    if (ex <= 0 || ey <= 0)
        return;
    const int32_t nx = (G->width - 3) / ex, ny = (G->height - 3) / ey;
    if (nx <= 0 || ny <= 0)
        return;
    const int64_t area = int64_t(ex) * ey;
    // Rounded Q20 reciprocal of the cell area, replacing a division per pixel. For 4 by 4 cells L
    // = 65536; four corrections of 10 give N = 160, and (65536 * 160) >> 20 = 10.
    const int64_t L = ((int64_t(1) << 20) + area / 2) / area;
    for (int32_t j = 0; j < ny && j < C->height; ++j) {
        for (int32_t i = 0; i < nx && i < C->width; ++i) {
            if (!FRSCInside(*at(C, i, j)))
                continue;
            const int32_t x0 = 1 + i * ex, y0 = 1 + j * ey;
            const int32_t d00 = int32_t(*at(B, 1 + i, 1 + j)) - *at(G, x0, y0);
            const int32_t d10 = int32_t(*at(B, 2 + i, 1 + j)) - *at(G, x0 + ex, y0);
            const int32_t d01 = int32_t(*at(B, 1 + i, 2 + j)) - *at(G, x0, y0 + ey);
            const int32_t d11 = int32_t(*at(B, 2 + i, 2 + j)) - *at(G, x0 + ex, y0 + ey);
            for (int32_t v = 0; v < ey; ++v) {
                const uint8_t* g = at(G, x0, y0 + v);
                uint8_t* t = at(T, x0, y0 + v);
                for (int32_t u = 0; u < ex; ++u) {
                    const int64_t N = int64_t(d00) * (ex - u) * (ey - v) + int64_t(d10) * u * (ey - v) +
                                      int64_t(d01) * (ex - u) * v + int64_t(d11) * u * v;
                    const int64_t value = g[u] + ((L * N) >> 20);
                    t[u] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
                }
            }
        }
    }
}

// Target and guidance need equal dimensions, the mask's plus the one-pixel frame on each side.
long FRSampleClone_I(void* memContext, FRBlock* T, const FRBlock* G, const FRSampleCloneMsk* r, int32_t budget)
{
    if (T->data != G->data)
        FRJImgMemCpy(T->data, T->pitch, G->data, G->pitch, G->width, static_cast<uint32_t>(std::max(G->height, 0)));
    if (!FRSampleDownSampling(r))
        return FRCGUsingThomas_I(memContext, T, &r->coarseSolver, budget, T);
    FRBlock coarse{};
    long rc = FRB_Create(memContext, &coarse, FR_SAMPLE_U8, r->coarseMask.width + 2, r->coarseMask.height + 2);
    if (rc != FR_OK)
        return FR_ERR_MEMORY;
    FRBlkDownSample(T, &coarse);
    rc = FRCGUsingThomas_I(memContext, &coarse, &r->coarseSolver, budget, &coarse);
    if (rc == FR_OK) {
        // T still holds the guidance here, as the coarse solve wrote only to its own block; the
        // corrections are differences against it.
        FRUpSampleInMask(&coarse, T, &r->cellMask, T);
        // Band pixels still hold guidance, while the filled cells are outside the band mask and
        // act as boundary. The limit is small: factors 4 and 4 give 8, at most 7 iterations.
        rc = FRCGUsingThomas_I(memContext, T, &r->bandSolver, r->fx + r->fy, T);
    }
    FRB_Release(memContext, &coarse);
    return rc;
}

long FRSampleClone(void* memContext, FRBlock* target, const FRBlock* guidance, const FRMask* componentMask,
                   int32_t fx, int32_t fy, int32_t budget)
{
    FRSampleCloneMsk r{};
    long rc = FRCreateSampleCloneMsk(memContext, &r, componentMask, fx, fy);
    if (rc == FR_OK)
        rc = FRSampleClone_I(memContext, target, guidance, &r, budget);
    // Runs after a failed creation too, freeing whatever was built.
    FRReleaseSampleCloneMsk(memContext, &r);
    return rc;
}
