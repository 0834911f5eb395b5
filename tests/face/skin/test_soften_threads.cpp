// Skin softening gives the same bytes at every thread count, and the same
// bytes as the single-threaded filter it replaced: the hashes below were
// recorded from that filter (run with PX_PRINT_SOFTEN_HASHES=1 to print the
// table instead of checking it; a new value may be recorded only when a
// change of the output is meant). Recorded again when the softened result
// came to fade out pixel by pixel where the skin mask ends.
#include "face/skin/AFSSkinFeatures.h"
#include "face/skin/afs_feature_scene.h"
#include "imaging/PXParallel.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Case
{
    const char* name;
    int width, height;
    int32_t level, model;
    double noise;
    uint64_t hash;   // of the softened frame, made by the single-threaded filter
};

// Sizes that give one to four pyramid levels and several block rows and
// columns a thread each; models with and without chroma smoothing.
const Case kCases[] = {
    {"small, luma only", 160, 120, 100, 0x003, 10.0, 0x1db17bf1eee25f3fULL},
    {"medium, luma and chroma", 640, 480, 100, 0x103, 12.0, 0x2bae0fda119c1d2bULL},
    {"odd size, half strength", 723, 541, 40, 0x101, 8.0, 0x1d7b5c49590a4084ULL},
    {"large, default model", 1280, 960, 100, 0x100, 14.0, 0x5f67dfd0e6d10612ULL},
};

uint64_t fnv(const std::vector<uint32_t>& v)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (uint32_t x : v)
        for (int k = 0; k < 4; ++k) {
            h ^= (x >> (8 * k)) & 0xFFu;
            h *= 0x100000001b3ULL;
        }
    return h;
}

std::vector<uint32_t> soften(const Case& c, int threads)
{
    PXScopedThreadCount count(threads);
    afsscene::Scene s(c.width, c.height, AFS_FMT_YUYV, c.noise);
    s.reset();
    AFS_SetSoftenLevel(s.ctx.c, c.level);
    AFS_SetSoftenModel(s.ctx.c, c.model);
    const std::vector<uint32_t> before = s.pixels();
    EXPECT_EQ(AFS_SkinSoften(s.ctx.c, &s.frame.img, &s.frame.img, nullptr, nullptr), 0);
    std::vector<uint32_t> after = s.pixels();
    EXPECT_NE(after, before) << "nothing was softened";
    return after;
}

bool printing()
{
    const char* v = std::getenv("PX_PRINT_SOFTEN_HASHES");
    return v && *v && std::string(v) != "0";
}

} // namespace

TEST(SoftenThreads, SameBytesAtEveryThreadCountAndAsTheSingleThreadedFilter)
{
    const int all = int(std::max(1u, std::thread::hardware_concurrency()));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> one = soften(c, 1);
        if (printing()) {
            std::printf("    {\"%s\", %d, %d, %d, 0x%03x, %.1f, 0x%016" PRIx64 "ULL},\n", c.name, c.width, c.height,
                        c.level, unsigned(c.model), c.noise, fnv(one));
            continue;
        }
        EXPECT_EQ(fnv(one), c.hash) << "differs from the single-threaded filter: 0x" << std::hex << fnv(one);
        for (int threads : {2, 3, 4, all}) {
            const std::vector<uint32_t> several = soften(c, threads);
            ASSERT_EQ(several.size(), one.size());
            std::size_t firstDiff = 0;
            while (firstDiff < one.size() && one[firstDiff] == several[firstDiff])
                ++firstDiff;
            EXPECT_EQ(firstDiff, one.size()) << threads << " threads differ from one at pixel " << firstDiff;
        }
    }
}
