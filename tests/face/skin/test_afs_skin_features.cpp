// The skin features through their context entries, on a synthetic portrait
// whose skin mask the recording extractor paints through
// AFS_SkinMaskDetect: the setters, the refusals every entry shares,
// softening (noise cut, edges kept, nothing outside its blocks, levels 0,
// whitening, odd sizes, three layouts), shine (spots pulled down, the
// mouth, the outline and tiny spots left), eye bags (only brighter, the
// landmark refusals), eye brightening (level 0, small and seedless faces)
// and faces at the frame's edges.
#include "face/skin/AFSSkinFeatures.h"
#include "face/skin/FRSkinFrame.h"

#include "afs_feature_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using afsscene::lumaStats;
using afsscene::Scene;

using Entry = long (*)(AFSContext*, const FRImg*, FRImg*, void*, void*);

struct NamedEntry
{
    const char* name;
    Entry entry;
};
const NamedEntry kEntries[] = {{"soften", AFS_SkinSoften},
                               {"antishine", AFS_Antishine},
                               {"depouch", AFS_DePouch},
                               {"eyes", AFS_Eye_Brightening}};

long run(Entry e, Scene& s) { return e(s.ctx.c, &s.frame.img, &s.frame.img, nullptr, nullptr); }

// The pixel rectangle that softening's blocks can reach: the mask's
// non-zero cells grown by one cell, in pixels, out to multiples of 8.
FRRect softenReach(const AFSContext* c, int W, int H)
{
    const FRMask& m = c->skinMask;
    FRRect r{m.width, m.height, 0, 0};
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.data[y * m.pitch + x]) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    const int f = c->maskScale;
    return {std::max(0, ((r.left - 1) * f) / 8 * 8), std::max(0, ((r.top - 1) * f) / 8 * 8),
            std::min(W, ((r.right + 1) * f + 7) / 8 * 8), std::min(H, ((r.bottom + 1) * f + 7) / 8 * 8)};
}

int changedOutside(const Scene& s, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const FRRect& r)
{
    int n = 0;
    for (int y = 0; y < s.H; ++y)
        for (int x = 0; x < s.W; ++x)
            if ((x < r.left || x >= r.right || y < r.top || y >= r.bottom) && a[size_t(y) * s.W + x] != b[size_t(y) * s.W + x])
                ++n;
    return n;
}

} // namespace

TEST(AFSSkinFeatureSetters, StoreAsGivenAndReport)
{
    afstest::Context ctx(0);
    ASSERT_EQ(ctx.initCode, 0);
    // The setters that hand back the value they replace.
    struct Swap
    {
        const char* name;
        int32_t (*set)(AFSContext*, int32_t);
        std::function<int32_t()> field;
        int32_t initial;
    };
    const Swap swaps[] = {
        {"soften level", AFS_SetSoftenLevel, [&] { return ctx->softenLevel; }, 50},
        {"white level", AFS_SetSkinWhiteLevel, [&] { return ctx->whiteLevel; }, 0},
        {"soften model", AFS_SetSoftenModel, [&] { return int32_t(ctx->softenModel); }, 0x103},
    };
    for (const Swap& s : swaps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.field(), s.initial);
        EXPECT_EQ(s.set(ctx.c, 1000), s.initial);   // stored unclamped
        EXPECT_EQ(s.field(), 1000);
        EXPECT_EQ(s.set(ctx.c, -7), 1000);
        EXPECT_EQ(s.field(), -7);
        EXPECT_EQ(s.set(nullptr, 3), -2);
    }
    struct Store
    {
        const char* name;
        long (*set)(AFSContext*, int32_t);
        std::function<int32_t()> field;
        int32_t initial;
    };
    const Store stores[] = {
        {"black level", AFS_SetSkinBlackLevel, [&] { return ctx->blackLevel; }, 0},
        {"antishine level", AFS_SetAntishineLevel, [&] { return ctx->antishineLevel; }, 50},
        {"antishine area", AFS_SetAntishineArea, [&] { return ctx->antishineArea; }, 50},
        {"depouch level", AFS_SetDepouchLevel, [&] { return ctx->depouchLevel; }, 100},
        {"eye level", AFS_SetEyeBrightLevel, [&] { return ctx->eyeBrightLevel; }, 50},
    };
    for (const Store& s : stores) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.field(), s.initial);
        EXPECT_EQ(s.set(ctx.c, 250), 0);
        EXPECT_EQ(s.field(), 250);
        EXPECT_EQ(s.set(ctx.c, -1), 0);
        EXPECT_EQ(s.field(), -1);
        EXPECT_EQ(s.set(nullptr, 3), -2);
    }
}

TEST(AFSSkinFeatures, EveryEntryRefusesMismatchedImagesAndLeavesThem)
{
    Scene s(128, 128, AFS_FMT_YUYV);
    s.reset();
    afstest::Frame narrow(126, 128), other(128, 128, AFS_FMT_UYVY);
    const auto before = s.pixels();
    for (const NamedEntry& e : kEntries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.entry(nullptr, &s.frame.img, &s.frame.img, nullptr, nullptr), -2);
        EXPECT_EQ(e.entry(s.ctx.c, &s.frame.img, nullptr, nullptr, nullptr), -2);
        EXPECT_EQ(e.entry(s.ctx.c, nullptr, &s.frame.img, nullptr, nullptr), -2);
        EXPECT_EQ(e.entry(s.ctx.c, &s.frame.img, &narrow.img, nullptr, nullptr), -102);
        EXPECT_EQ(e.entry(s.ctx.c, &s.frame.img, &other.img, nullptr, nullptr), -101);
    }
    EXPECT_EQ(s.pixels(), before);
}

TEST(AFSSkinFeatures, MaskFailuresReachTheCallerAndNoSkinIsNothingToDo)
{
    // No faces and no flag that works without them: the mask's -905.
    {
        Scene s(128, 128, AFS_FMT_YUYV, 10.0, 0);
        afstest::Faces none;
        ASSERT_EQ(AFS_ResetFacesInImage(s.ctx.c, &s.frame.img, none.get()), 0);
        EXPECT_EQ(run(AFS_SkinSoften, s), -905);
        EXPECT_EQ(run(AFS_Antishine, s), -905);
    }
    // A mask without skin: nothing changes, and the features report 0.
    {
        Scene s(128, 128, AFS_FMT_YUYV);
        s.disc(s.cx + 10, s.cy, 6, 250);
        asefake::recorder().paint = nullptr;
        asefake::recorder().fill = 0;
        s.reset();
        const auto before = s.pixels();
        ASSERT_EQ(AFS_SetSoftenLevel(s.ctx.c, 100), 50);
        EXPECT_EQ(run(AFS_SkinSoften, s), 0);
        EXPECT_EQ(run(AFS_Antishine, s), 0);
        EXPECT_EQ(s.pixels(), before);
    }
}

// Soften 100 on three layouts, and in whole-mask mode: the skin's noise
// falls by at least 40 %, the eyes' and mouth's contrast to the skin keeps
// at least 90 %, and no pixel beyond the reach of the mask's blocks
// changes.
TEST(AFSSkinSoften, CutsSkinNoiseKeepsEdgesAndStaysInItsBlocks)
{
    struct Case
    {
        uint32_t index, flags;
    };
    const Case cases[] = {{AFS_FMT_YUYV, AFS_FLAG_FACE_MATTE},
                          {AFS_FMT_I420, AFS_FLAG_FACE_MATTE},
                          {AFS_FMT_NV21, AFS_FLAG_FACE_MATTE},
                          {AFS_FMT_YUYV, AFS_FLAG_FACE_MATTE | AFS_FLAG_WHOLE_MASK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format index " << c.index << ", flags " << std::hex << c.flags);
        Scene s(320, 256, c.index, 10.0, c.flags);
        s.reset();
        ASSERT_EQ(AFS_SetSoftenLevel(s.ctx.c, 100), 50);
        const auto before = s.pixels();
        ASSERT_EQ(run(AFS_SkinSoften, s), 0);
        const auto after = s.pixels();

        auto cheek = [&](int x, int y) {
            return afsscene::inEllipse(x, y, s.cx, s.cy, s.ax * 0.8, s.ay * 0.8) && !s.inEye(x, y, 2.2) &&
                   !(x >= s.mouth.left - 8 && x < s.mouth.right + 8 && y >= s.mouth.top - 8 && y < s.mouth.bottom + 8);
        };
        const double noiseBefore = lumaStats(s, before, cheek).second, noiseAfter = lumaStats(s, after, cheek).second;
        EXPECT_LE(noiseAfter, 0.6 * noiseBefore) << noiseBefore << " -> " << noiseAfter;

        auto eyeCore = [&](int x, int y) { return s.inEye(x, y, 0.5); };
        auto eyeRing = [&](int x, int y) { return s.inEye(x, y, 1.8) && !s.inEye(x, y, 1.3); };
        auto mouthCore = [&](int x, int y) {
            return x >= s.mouth.left + 4 && x < s.mouth.right - 4 && y >= s.mouth.top + 3 && y < s.mouth.bottom - 3;
        };
        auto mouthRing = [&](int x, int y) {
            return x >= s.mouth.left + 4 && x < s.mouth.right - 4 &&
                   ((y >= s.mouth.top - 8 && y < s.mouth.top - 4) || (y >= s.mouth.bottom + 4 && y < s.mouth.bottom + 8));
        };
        const double eyeBefore = lumaStats(s, before, eyeRing).first - lumaStats(s, before, eyeCore).first;
        const double eyeAfter = lumaStats(s, after, eyeRing).first - lumaStats(s, after, eyeCore).first;
        EXPECT_GE(eyeAfter, 0.9 * eyeBefore) << eyeBefore << " -> " << eyeAfter;
        const double mouthBefore = lumaStats(s, before, mouthRing).first - lumaStats(s, before, mouthCore).first;
        const double mouthAfter = lumaStats(s, after, mouthRing).first - lumaStats(s, after, mouthCore).first;
        EXPECT_GE(mouthAfter, 0.9 * mouthBefore) << mouthBefore << " -> " << mouthAfter;

        EXPECT_EQ(changedOutside(s, before, after, softenReach(s.ctx.c, s.W, s.H)), 0);
    }
}

// The region loop on interior images does what the entry does once the
// mask is there, and refuses what the entry refuses.
TEST(AFSSkinSoften, RegionLoopOnInteriorImagesIsTheEntrysWork)
{
    Scene viaEntry(256, 192, AFS_FMT_YUYV), viaLoop(256, 192, AFS_FMT_YUYV);
    viaEntry.reset();
    viaLoop.reset();
    for (Scene* s : {&viaEntry, &viaLoop})
        ASSERT_EQ(AFS_SetSoftenLevel(s->ctx.c, 80), 50);
    const auto before = viaLoop.pixels();
    ASSERT_EQ(run(AFS_SkinSoften, viaEntry), 0);
    // Without a mask there is nothing to loop over.
    FRImg i = viaLoop.interior();
    EXPECT_EQ(FRCleanByMask(viaLoop.ctx.c, &i, &i), -2);
    ASSERT_EQ(AFS_SkinMaskDetect(viaLoop.ctx.c, nullptr, nullptr, nullptr), 0);
    FRImg shorter = i;
    shorter.height -= 2;
    FRImg uyvy = i;
    uyvy.format = AFS_InteriorFormat(AFS_FMT_UYVY);
    EXPECT_EQ(FRCleanByMask(nullptr, &i, &i), -2);
    EXPECT_EQ(FRCleanByMask(viaLoop.ctx.c, &i, &shorter), -102);
    EXPECT_EQ(FRCleanByMask(viaLoop.ctx.c, &i, &uyvy), -101);
    EXPECT_EQ(viaLoop.pixels(), before);
    ASSERT_EQ(FRCleanByMask(viaLoop.ctx.c, &i, &i), 0);
    EXPECT_EQ(viaLoop.pixels(), viaEntry.pixels());
    EXPECT_NE(viaLoop.pixels(), before);
}

TEST(AFSSkinSoften, LevelsZeroChangeNothingAndWhiteningLowersNoPixel)
{
    for (const uint32_t index : {AFS_FMT_YUYV, AFS_FMT_I420, AFS_FMT_NV21}) {
        SCOPED_TRACE(testing::Message() << "format index " << index);
        Scene s(256, 192, index);
        s.reset();
        ASSERT_EQ(AFS_SetSoftenLevel(s.ctx.c, 0), 50);
        const auto before = s.pixels();
        ASSERT_EQ(run(AFS_SkinSoften, s), 0);
        EXPECT_EQ(s.pixels(), before);

        ASSERT_EQ(AFS_SetSkinWhiteLevel(s.ctx.c, 100), 0);
        ASSERT_EQ(run(AFS_SkinSoften, s), 0);
        const auto after = s.pixels();
        int lowered = 0;
        for (int y = 0; y < s.H; ++y)
            for (int x = 0; x < s.W; ++x)
                lowered += s.luma(after, x, y) < s.luma(before, x, y);
        EXPECT_EQ(lowered, 0);
        auto skin = [&](int x, int y) { return afsscene::inEllipse(x, y, s.cx, s.cy, s.ax * 0.7, s.ay * 0.7); };
        EXPECT_GT(lumaStats(s, after, skin).first, lumaStats(s, before, skin).first + 5);
    }
}

// An odd last column or row is never touched, even where the skin runs
// into it; the even part is softened.
TEST(AFSSkinSoften, OddLastColumnAndRowStay)
{
    struct Case
    {
        uint32_t index;
        int w, h;
    };
    for (const Case& c : {Case{AFS_FMT_YUYV, 160, 129}, Case{AFS_FMT_I420, 161, 129}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Scene s(c.w, c.h, c.index);
        // The skin reaches the frame's right and bottom edges.
        s.ax = c.w * 0.55;
        s.ay = c.h * 0.6;
        s.cx = c.w * 0.6;
        s.cy = c.h * 0.6;
        s.paint(3);
        const double fcx = s.cx, fcy = s.cy, fax = s.ax, fay = s.ay;
        const int fw = c.w;
        asefake::recorder().paint = [=](const FMImg*, const FRFaceInfo*, FMMask* m) {
            const double sc = double(fw) / m->width;
            for (int y = 0; y < m->height; ++y)
                for (int x = 0; x < m->width; ++x)
                    m->data[y * m->pitch + x] =
                        afsscene::inEllipse((x + 0.5) * sc, (y + 0.5) * sc, fcx, fcy, fax, fay) ? 255 : 0;
        };
        s.reset();
        ASSERT_EQ(AFS_SetSoftenLevel(s.ctx.c, 100), 50);
        const auto before = s.pixels();
        ASSERT_EQ(run(AFS_SkinSoften, s), 0);
        const auto after = s.pixels();
        int lastChanged = 0, changed = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool differs = after[size_t(y) * c.w + x] != before[size_t(y) * c.w + x];
                const bool last = ((c.w & 1) && x == c.w - 1) || ((c.h & 1) && y == c.h - 1);
                (last ? lastChanged : changed) += differs;
            }
        EXPECT_EQ(lastChanged, 0);
        EXPECT_GT(changed, 1000);
    }
}

namespace {

struct SpotCase
{
    const char* name;
    double dx, dy;   // in units of the face's semi-axes from its centre
    double r;
    bool treated;
};

} // namespace

// A bright spot on the cheek loses at least 30 % of its excess over the
// skin; inside the mouth quad, across the face's outline, or of a few
// working pixels, it stays as it was.
TEST(AFSAntishine, SpotsArePulledDownExceptMouthOutlineAndTinyOnes)
{
    const SpotCase cases[] = {
        {"cheek", -0.45, 0.15, 9, true},
        {"other cheek", 0.45, 0.2, 7, true},
        {"inside the mouth", 0.0, 0.5, 5, false},
        {"across the outline", 0.98, 0.0, 9, false},
        {"tiny", -0.4, 0.2, 2, false},
    };
    for (const SpotCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(320, 256, AFS_FMT_YUYV, 0.0);
        const double x = s.cx + c.dx * s.ax, y = s.cy + c.dy * s.ay;
        s.disc(x, y, c.r, 250);
        s.reset();
        ASSERT_EQ(AFS_SetAntishineLevel(s.ctx.c, 100), 0);
        ASSERT_EQ(AFS_SetAntishineArea(s.ctx.c, 45), 0);
        const auto before = s.pixels();
        ASSERT_EQ(run(AFS_Antishine, s), 0);
        const auto after = s.pixels();
        auto spot = [&](int px, int py) { return (px - x) * (px - x) + (py - y) * (py - y) <= c.r * c.r * 0.5; };
        const double excessBefore = lumaStats(s, before, spot).first - afsscene::kSkinY;
        const double excessAfter = lumaStats(s, after, spot).first - afsscene::kSkinY;
        if (c.treated)
            EXPECT_LE(excessAfter, 0.7 * excessBefore) << excessBefore << " -> " << excessAfter;
        else
            EXPECT_EQ(after, before);
    }
}

TEST(AFSAntishine, LevelZeroAndAnotherDestination)
{
    Scene s(320, 256, AFS_FMT_YUYV, 2.0);
    s.disc(s.cx - 0.45 * s.ax, s.cy + 0.15 * s.ay, 9, 250);
    s.reset();
    const auto before = s.pixels();
    ASSERT_EQ(AFS_SetAntishineLevel(s.ctx.c, 0), 0);
    EXPECT_EQ(run(AFS_Antishine, s), 0);
    EXPECT_EQ(s.pixels(), before);
    // Into another image: it receives the source and then the treatment;
    // the source stays.
    ASSERT_EQ(AFS_SetAntishineLevel(s.ctx.c, 100), 0);
    afstest::Frame out(s.W, s.H);
    ASSERT_EQ(AFS_Antishine(s.ctx.c, &s.frame.img, &out.img, nullptr, nullptr), 0);
    EXPECT_EQ(s.pixels(), before);
    FRImg o;
    AFS_TransToInteriorImgFmt(&o, &out.img);
    const int sx = int(s.cx - 0.45 * s.ax), sy = int(s.cy + 0.15 * s.ay);
    EXPECT_LT(int(FRImgGetPixel(&o, sx, sy) >> 16), 240);
    EXPECT_EQ(FRImgGetPixel(&o, 2, 2), before[size_t(2) * s.W + 2]);
}

// Dark pouches under both eyes only brighten, and brighten on average.
TEST(AFSDePouch, DarkPouchesOnlyBrighten)
{
    Scene s(320, 256, AFS_FMT_YUYV, 2.0);
    std::vector<std::pair<int, int>> pouches;
    for (const auto& e : s.eyes)
        pouches.emplace_back(e.x, e.y + s.eyeRy + 10);
    for (const auto& p : pouches)
        s.disc(p.first, p.second, 9, 120);
    s.reset();
    const auto before = s.pixels();
    ASSERT_EQ(run(AFS_DePouch, s), 0);   // the default level is 100
    const auto after = s.pixels();
    for (const auto& p : pouches) {
        auto pouch = [&](int x, int y) {
            return (x - p.first) * (x - p.first) + (y - p.second) * (y - p.second) <= 64;
        };
        int lowered = 0;
        for (int y = 0; y < s.H; ++y)
            for (int x = 0; x < s.W; ++x)
                lowered += pouch(x, y) && s.luma(after, x, y) < s.luma(before, x, y);
        EXPECT_EQ(lowered, 0);
        EXPECT_GT(lumaStats(s, after, pouch).first, lumaStats(s, before, pouch).first + 3);
    }
}

TEST(AFSDePouch, LevelZeroCopiesAndLandmarkRefusalsChangeNothing)
{
    Scene s(256, 192, AFS_FMT_YUYV, 2.0);
    s.disc(s.eyes[0].x, s.eyes[0].y + 14, 8, 120);
    s.reset();
    const auto before = s.pixels();
    // Level 0 into another image: a copy of the source, result 0.
    ASSERT_EQ(AFS_SetDepouchLevel(s.ctx.c, 0), 0);
    afstest::Frame out(s.W, s.H);
    ASSERT_EQ(AFS_DePouch(s.ctx.c, &s.frame.img, &out.img, nullptr, nullptr), 0);
    FRImg o;
    AFS_TransToInteriorImgFmt(&o, &out.img);
    for (int y = 0; y < s.H; y += 7)
        for (int x = 0; x < s.W; x += 5)
            ASSERT_EQ(FRImgGetPixel(&o, x, y), before[size_t(y) * s.W + x]) << x << "," << y;
    ASSERT_EQ(AFS_SetDepouchLevel(s.ctx.c, 100), 0);

    struct Case
    {
        const char* name;
        bool withPoints;
        int64_t count;
        long code;
    };
    const Case cases[] = {
        {"no landmark sets", false, 95, -1301},
        {"a set of 20 points", true, 20, -1302},
        {"a set without points", true, 0, -1302},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        afstest::Faces faces;
        faces.add(s.face, 0, c.count);
        faces.withPoints = c.withPoints;
        ASSERT_EQ(AFS_ResetFacesInImage(s.ctx.c, &s.frame.img, faces.get()), 0);
        EXPECT_EQ(run(AFS_DePouch, s), c.code);
        EXPECT_EQ(s.pixels(), before);
    }
}

// Eye brightening: level 0 changes nothing; a face too small and a face
// without skin seeds before a real one are passed over, and the real one
// is treated.
TEST(AFSEyeBrightening, LevelZeroSmallAndSeedlessFaces)
{
    Scene s(320, 256, AFS_FMT_YUYV, 3.0);
    // Whites of the eyes around dark irises.
    for (const auto& e : s.eyes) {
        s.disc(e.x, e.y, s.eyeRy + 1, 200);
        s.disc(e.x, e.y, s.eyeRy - 2, 60);
    }
    afstest::Faces faces;
    // A seedless face: no skin colour in its box (the grey background).
    faces.add({4, 4, 120, 120}, 0, 95);
    for (auto& p : faces.points.back())
        p = {60, 60};
    faces.points.back()[39] = {30, 40};
    faces.points.back()[45] = {50, 40};
    faces.points.back()[51] = {70, 40};
    faces.points.back()[57] = {90, 40};
    // A face below 10,000 pixels, on the real one's eyes.
    faces.add({s.eyes[0].x - 40, s.eyes[0].y - 40, s.eyes[0].x + 40, s.eyes[0].y + 40}, 0, 95);
    faces.points.back() = s.faces.points[0];
    // The real face.
    faces.add(s.face, 0, 95);
    faces.points.back() = s.faces.points[0];
    ASSERT_EQ(AFS_ResetFacesInImage(s.ctx.c, &s.frame.img, faces.get()), 0);

    const auto before = s.pixels();
    ASSERT_EQ(AFS_SetEyeBrightLevel(s.ctx.c, 0), 0);
    EXPECT_EQ(run(AFS_Eye_Brightening, s), 0);
    EXPECT_EQ(s.pixels(), before);

    // Only the small face: nothing.
    {
        afstest::Faces small;
        small.add(faces.rects[1], 0, 95);
        small.points.back() = s.faces.points[0];
        Scene t(320, 256, AFS_FMT_YUYV, 3.0);
        for (const auto& e : t.eyes) {
            t.disc(e.x, e.y, t.eyeRy + 1, 200);
            t.disc(e.x, e.y, t.eyeRy - 2, 60);
        }
        ASSERT_EQ(AFS_ResetFacesInImage(t.ctx.c, &t.frame.img, small.get()), 0);
        ASSERT_EQ(AFS_SetEyeBrightLevel(t.ctx.c, 100), 0);
        const auto tb = t.pixels();
        EXPECT_EQ(run(AFS_Eye_Brightening, t), 0);
        EXPECT_EQ(t.pixels(), tb);
    }

    ASSERT_EQ(AFS_SetEyeBrightLevel(s.ctx.c, 100), 0);
    ASSERT_EQ(run(AFS_Eye_Brightening, s), 0);
    const auto after = s.pixels();
    int changedNearEyes = 0, changedElsewhere = 0;
    for (int y = 0; y < s.H; ++y)
        for (int x = 0; x < s.W; ++x) {
            const bool differs = after[size_t(y) * s.W + x] != before[size_t(y) * s.W + x];
            (s.inEye(x, y, 3.0) ? changedNearEyes : changedElsewhere) += differs;
        }
    EXPECT_GT(changedNearEyes, 20);
    EXPECT_EQ(changedElsewhere, 0);
}

// Faces whose rectangles run to the frame's corners and edges: every
// entry runs through without reading or writing beyond the frame.
TEST(AFSSkinFeatures, FacesAtTheFrameEdgesRunClean)
{
    for (const uint32_t index : {AFS_FMT_YUYV, AFS_FMT_I420}) {
        SCOPED_TRACE(testing::Message() << "format index " << index);
        Scene s(192, 160, index, 6.0);
        s.ax = 120;
        s.ay = 110;
        s.cx = 150;
        s.cy = 130;
        s.paint(5);
        const double fcx = s.cx, fcy = s.cy, fax = s.ax, fay = s.ay;
        asefake::recorder().paint = [=](const FMImg*, const FRFaceInfo*, FMMask* m) {
            const double sc = 192.0 / m->width;
            for (int y = 0; y < m->height; ++y)
                for (int x = 0; x < m->width; ++x)
                    m->data[y * m->pitch + x] =
                        afsscene::inEllipse((x + 0.5) * sc, (y + 0.5) * sc, fcx, fcy, fax, fay) ? 255 : 0;
        };
        afstest::Faces faces;
        faces.add({0, 0, 192, 160}, 0, 95);
        auto& p = faces.points.back();
        std::fill(p.begin(), p.end(), __tag_point{191, 159});
        p[39] = {0, 2};
        p[45] = {40, 0};
        p[51] = {150, 0};
        p[57] = {191, 3};
        p[75] = {0, 159};
        p[81] = {191, 159};
        ASSERT_EQ(AFS_ResetFacesInImage(s.ctx.c, &s.frame.img, faces.get()), 0);
        ASSERT_EQ(AFS_SetSoftenLevel(s.ctx.c, 100), 50);
        ASSERT_EQ(AFS_SetSkinWhiteLevel(s.ctx.c, 100), 0);
        ASSERT_EQ(AFS_SetAntishineLevel(s.ctx.c, 100), 0);
        ASSERT_EQ(AFS_SetEyeBrightLevel(s.ctx.c, 100), 0);
        for (const NamedEntry& e : kEntries) {
            SCOPED_TRACE(e.name);
            EXPECT_EQ(run(e.entry, s), 0);
        }
    }
}
