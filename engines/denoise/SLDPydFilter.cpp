/*
 * Denoises an image block by block, in waves of one block per worker: a wave is first loaded from
 * the source, then filtered into the destination, both on the worker pool. A failure or a non-zero
 * callback result stops the waves, and blocks still loaded are released. The other functions
 * derive the level counts, code words and block step and build the per-worker buffers, which are
 * sized from that step and freed by the release function even after a creation that stopped
 * halfway.
 */
#include "engines/denoise/SLDPydFilter.h"

#include <algorithm>
#include <cstring>

namespace {

// A level outside 0 to 3 gives code 0, which also avoids a shift by 32 bits or more.
inline uint32_t codeByte(uint32_t word, int32_t level)
{
    return level >= 0 && level < 4 ? (word >> (8 * level)) & 0xFFu : 0u;
}

int32_t loadTask(void* p)
{
    auto* job = static_cast<SLDPydJob*>(p);
    // The rectangle is not clipped here, so in the last column or row it can reach past the image:
    // with a width of 1000 and a step of 256 the fourth block spans 768 to 1024.
    const SLDRect rect{job->x, job->y, job->x + job->stepWidth, job->y + job->stepHeight};
    job->result = SLDLoadBlockFromImg(&job->loaded, job->mem, job->src, &rect, job->index, job->cfg, job->param);
    return static_cast<int32_t>(job->result);
}

int32_t filterTask(void* p)
{
    auto* job = static_cast<SLDPydJob*>(p);
    SLDBlockJob* loaded = job->loaded;
    // Taken out of the job before the call, because the clean-up loop in SLDPyd_Flt_Parallel
    // releases whatever is still in `loaded` and must not touch this block again.
    job->loaded = nullptr;
    job->result = loaded ? SLDFilterAndSaveBlock(loaded, job->dst) : SLD_ERR_FAIL;
    return static_cast<int32_t>(job->result);
}

// Gives the failure with the lowest index, not the earliest in time. The pool drops the return
// values of tasks, so errors are read from the jobs.
int64_t firstFailure(SLDPydJob* jobs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (jobs[i].result != 0)
            return jobs[i].result;
    return 0;
}

} // namespace

// Moves from left to right, then down, and returns 0 once the rows are used up. With edges 0 and
// 100 and a step of 64, x goes 0, 64, then 0 again one row lower.
int32_t SLDLoopNext(int32_t* x, int32_t* y, int32_t stepW, int32_t stepH, const SLDRect* rect)
{
    *x += stepW;
    if (*x < rect->right)
        return 1;
    *y += stepH;
    if (*y >= rect->bottom)
        return 0;
    *x = rect->left;
    return 1;
}

void SLDLevelCountsForImage(int32_t width, int32_t height, uint32_t interiorFormat, int32_t* L, int32_t* C,
                            int32_t* roundedW, int32_t* roundedH)
{
    const uint32_t top = SLDFmtTopByte(interiorFormat);
    if (top == 0x20 || (top >= 0x40 && top <= 0x5F)) {
        width &= ~1;
        height &= ~1;
    } else if (top >= 0x20 && top <= 0x3F) {
        width &= ~1;
    }
    // Counted in 64 bits and after the rounding, which can change the result: 321 x 240 with top
    // byte 0x20 becomes 76,800 pixels and 2 levels, where 77,040 would give 3. 640 x 480 is
    // exactly 307,200 and gives 4.
    const int64_t n = static_cast<int64_t>(std::max(0, width)) * std::max(0, height);
    const int32_t l = n <= 76800 ? 2 : (n < 307200 ? 3 : 4);
    if (L)
        *L = l;
    if (C)
        *C = interiorFormat >= 0x20000000u ? l - 1 : l;
    if (roundedW)
        *roundedW = width;
    if (roundedH)
        *roundedH = height;
}

// Copies the code of level 3 into the coarsest level in use, levels - 1, and those above it.
// 0x44332211 becomes 0x44442211 for 3 levels and 0x44444411 for 2; for 4 levels it stays as it is.
uint32_t SLDFoldLevelCodes(uint32_t word, int32_t levels)
{
    const uint32_t b3 = (word >> 24) & 0xFFu;
    for (int32_t i = 2; i >= 0 && i >= levels - 1; --i)
        word = (word & ~(0xFFu << (8 * i))) | (b3 << (8 * i));
    return word;
}

void SLDGetBlockStepEx(const SLDImg* img, int32_t L, int32_t C, uint32_t lumaCodes, uint32_t chromaCodes,
                       int32_t* stepW, int32_t* stepH)
{
    SLDGetBlockStep(img->width, img->height, SLDThread_GetCounts(), L, C, lumaCodes, chromaCodes, img->format, stepW,
                    stepH);
}

int32_t SLDPyramid_Filter(SLDMemCtx mem, SLDImg* src, SLDImg* dst, SLDImgNoiseConfig* cfg, SLDPydFltParam* param,
                          SLDProgressCallback callback, uint64_t user)
{
    return SLDPyd_Flt_Parallel(mem, src, dst, cfg, param, callback, user);
}

int32_t SLDPyd_Flt_Parallel(SLDMemCtx mem, SLDImg* src, SLDImg* dst, SLDImgNoiseConfig* cfg, SLDPydFltParam* param,
                            SLDProgressCallback callback, uint64_t user)
{
    if (!src || !dst || !param || !param->pool || !param->tmp)
        return SLD_ERR_ARG;
    // Blocks are counted on the source and placed on the destination, so
    // both must agree.
    if (src->width != dst->width || src->height != dst->height || src->format != dst->format)
        return SLD_ERR_SIZE;
    if (src->width <= 0 || src->height <= 0)
        return SLD_ERR_ARG;
    const int32_t n = std::max(1, param->pool->workerCount);
    int32_t sw = 0, sh = 0;
    SLDGetBlockStep(src->width, src->height, n, param->lumaLevels, param->chromaLevels, param->lumaCodes,
                    param->chromaCodes, src->format, &sw, &sh);
    if (sw <= 0 || sh <= 0)
        return SLD_ERR_ARG;
    const int32_t cols = (src->width + sw - 1) / sw;
    const int32_t rows = (src->height + sh - 1) / sh;
    const int32_t N = cols * rows;
    // Percent per full wave: 4 workers and 10 blocks give 40, so the callback sees 40, 80 and then
    // the closing 100. The minimum of 1 matters with 4 workers and more than 400 blocks, where the
    // division gives 0.
    const int32_t increment = N == 1 ? 50 : std::max(1, n * 100 / N);

    auto* jobs = static_cast<SLDPydJob*>(memAllocEx(mem, sizeof(SLDPydJob) * static_cast<size_t>(N)));
    auto* ptrs = static_cast<void**>(memAllocEx(mem, sizeof(void*) * static_cast<size_t>(N)));
    int64_t rc = 0;
    if (!jobs || !ptrs) {
        rc = SLD_ERR_MEMORY;
    } else {
        std::memset(static_cast<void*>(jobs), 0, sizeof(SLDPydJob) * static_cast<size_t>(N));
        const SLDRect area = ImgRect(dst->width, dst->height);
        int32_t x = 0, y = 0;
        for (int32_t j = 0; j < N; ++j) {
            SLDPydJob& job = jobs[j];
            job.mem = nullptr;
            job.src = src;
            job.dst = dst;
            job.stepWidth = sw;
            job.stepHeight = sh;
            job.x = x;
            job.y = y;
            job.cfg = cfg;
            job.param = param;
            job.index = j;
            ptrs[j] = &job;
            SLDLoopNext(&x, &y, sw, sh, &area);
        }
        int32_t progress = 0;
        for (int32_t done = 0; done < N && rc == 0;) {
            const int32_t count = std::min(n, N - done);
            // The filter pass starts after the whole wave has loaded; one failed load leaves the
            // wave unfiltered.
            SLDDoWork_Parallel(param->pool, loadTask, ptrs + done, count);
            rc = firstFailure(jobs + done, count);
            if (rc == 0) {
                SLDDoWork_Parallel(param->pool, filterTask, ptrs + done, count);
                rc = firstFailure(jobs + done, count);
            }
            // A short last wave reports nothing, since the closing call with 100 follows at once.
            if (rc == 0 && count == n && callback) {
                progress = std::min(100, progress + increment);
                rc = callback(static_cast<uint64_t>(progress), 0, user);
            }
            done += count;
        }
        // Blocks that loaded but were never filtered.
        for (int32_t j = 0; j < N; ++j)
            if (jobs[j].loaded) {
                SLDReleaseBlockJob(jobs[j].loaded);
                jobs[j].loaded = nullptr;
            }
    }
    memFreeEx(mem, jobs);
    memFreeEx(mem, ptrs);
    // Sent after failures and stops as well, and its result is ignored; the argument checks at the
    // top return without it.
    if (callback)
        callback(100, 0, user);
    return static_cast<int32_t>(rc);
}

// Each part is made only while its pointer is null, so the record must be zeroed before the first
// call, and a later call for a larger image keeps the old buffer sizes. On an error the parts made
// so far stay in the record for SLDReleaseTmpImgData.
int32_t SLDCreateTmpImgData(SLDMemCtx mem, SLDTmpImgData* tmp, const SLDImg* src, int32_t L, int32_t C,
                            uint32_t lumaCodes, uint32_t chromaCodes)
{
    if (!tmp || !src || L <= 0)
        return SLD_ERR_ARG;
    const int32_t n = SLDThread_GetCounts();
    int32_t sw = 0, sh = 0;
    SLDGetBlockStep(src->width, src->height, n, L, C, lumaCodes, chromaCodes, src->format, &sw, &sh);
    const int32_t Lc = L - 1;
    // Block size at the coarsest level: a step of 256 with L = 4 gives 32, hence edge buffers 48
    // wide and maps 40 wide.
    const int32_t cw = sw >> Lc;
    const int32_t ch = sh >> Lc;
    tmp->threadCount = n;
    if (!tmp->edges) {
        tmp->edges = static_cast<SLDBlockExt*>(memAllocEx(mem, sizeof(SLDBlockExt) * n));
        if (!tmp->edges)
            return SLD_ERR_MEMORY;
        std::memset(static_cast<void*>(tmp->edges), 0, sizeof(SLDBlockExt) * n);
        for (int32_t i = 0; i < n; ++i)
            if (BE_Init_Ex(mem, &tmp->edges[i], SLD_SAMPLE_U8, nullptr, cw + 16, ch + 16) != SLD_OK)
                return SLD_ERR_MEMORY;
        tmp->edgeCapWidth = cw + 16;
        tmp->edgeCapHeight = ch + 16;
    }
    if (!tmp->cfg.channels) {
        const int32_t rc = SLDCreateImgNoiseConfig(mem, &tmp->cfg);
        if (rc != SLD_OK)
            return rc;
    }
    if (!tmp->levels) {
        const int32_t k = C > 0 ? static_cast<int32_t>(SLDFmtChannels(src->format)) : 1;
        const int32_t records = L + C * (k - 1);
        const uint32_t top = SLDFmtTopByte(src->format & ~0x10000000u);
        const uint32_t family = SLDFmtFamily(src->format);
        const bool halfX = top == 0x20 || family == 1 || family == 2;
        const bool halfY = top == 0x20 || family == 2;
        tmp->levels = static_cast<SLDLevelRec**>(memAllocEx(mem, sizeof(SLDLevelRec*) * n));
        if (!tmp->levels)
            return SLD_ERR_MEMORY;
        std::memset(tmp->levels, 0, sizeof(SLDLevelRec*) * n);
        tmp->recordCount = records;
        tmp->mapCapWidth = cw + 8;
        tmp->mapCapHeight = ch + 8;
        for (int32_t t = 0; t < n; ++t) {
            auto* recs = static_cast<SLDLevelRec*>(memAllocEx(mem, sizeof(SLDLevelRec) * std::max(1, records)));
            if (!recs)
                return SLD_ERR_MEMORY;
            std::memset(static_cast<void*>(recs), 0, sizeof(SLDLevelRec) * std::max(1, records));
            tmp->levels[t] = recs;
            for (int32_t c = 0; c < k; ++c) {
                const int32_t levels = c == 0 ? L : C;
                const uint32_t word = c == 0 ? lumaCodes : chromaCodes;
                for (int32_t i = 0; i < levels; ++i) {
                    SLDLevelRec& rec = recs[SLDLevelRecIndex(L, C, c, i)];
                    if (codeByte(word, i) == 0)
                        continue;
                    if (B_Init_Ex(mem, &rec, SLD_SAMPLE_U8, cw + 8, ch + 8) != SLD_OK)
                        return SLD_ERR_MEMORY;
                    if (c == 0) {
                        // Halvings between level i and the coarsest level: 3, 2, 1, 0 for L = 4.
                        rec.xShift = rec.yShift = L - 1 - i;
                    } else {
                        // Halved chroma has one halving less to go: 2, 1, 0 for L = 4 and C = 3.
                        // With C = L the last value would be -1, which the clamp below turns into
                        // 0.
                        rec.xShift = halfX ? L - 2 - i : L - 1 - i;
                        rec.yShift = halfY ? L - 2 - i : L - 1 - i;
                    }
                    rec.xShift = std::max(0, rec.xShift);
                    rec.yShift = std::max(0, rec.yShift);
                }
            }
        }
    }
    return SLD_OK;
}

void SLDReleaseTmpImgData(SLDMemCtx mem, SLDTmpImgData* tmp, int32_t, int32_t, int32_t)
{
    if (!tmp)
        return;
    const int32_t n = tmp->threadCount;
    if (tmp->levels) {
        // The counts of the creation, whatever the caller passes.
        const int32_t records = tmp->recordCount;
        for (int32_t t = 0; t < n; ++t) {
            SLDLevelRec* recs = tmp->levels[t];
            if (!recs)
                continue;
            for (int32_t r = 0; r < records; ++r)
                B_Release(mem, &recs[r]);
            memFreeEx(mem, recs);
        }
        memFreeEx(mem, tmp->levels);
    }
    if (tmp->edges) {
        for (int32_t t = 0; t < n; ++t)
            BE_Release(mem, &tmp->edges[t]);
        memFreeEx(mem, tmp->edges);
    }
    SLDReleaseImgNoiseConfig(mem, &tmp->cfg);
    std::memset(static_cast<void*>(tmp), 0, sizeof(SLDTmpImgData));
}
