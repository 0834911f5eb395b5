// Makeup template files with hostile key points: the two reproducers of
// scripts/fixtures/hostile-templates.py (one bit away from a shipped file)
// are refused with -1508 and change nothing; a key point must name a pixel
// of its picture; every bit of every key point of every shipped file
// flipped in turn, in one sequence through one makeup handle, is refused or
// painted without a sanitizer report; and through one face salon handle
// each file gives what it gives alone: nothing of an earlier file (a model
// the makeup handle was given on an earlier run) is painted for a file that
// was refused, but for the eye lines and lashes, whose models the handle
// keeps when a block gives none.

#include <gtest/gtest.h>

#include <QString>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "face/salon/FSHandle.h"
#include "face/salon/FSProcess.h"
#include "face/salon/FSTemplateFile.h"
#include "makeup_template_cases.h"

namespace {

using namespace makeuptest;

std::vector<uint8_t> generated(const char* name)
{
    std::ifstream in(std::string(PX_TEST_GENERATED_DIR "/hostile-templates/") + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Key point k's coordinate c (0 x, 1 y) of a file's first record.
int32_t keyOf(const std::vector<uint8_t>& file, int k, int c)
{
    int32_t v;
    std::memcpy(&v, &file[16 + 8 * size_t(k) + 4 * size_t(c)], 4);
    return v;
}

std::vector<uint8_t> withKey(std::vector<uint8_t> file, int k, int c, int32_t value)
{
    std::memcpy(&file[16 + 8 * size_t(k) + 4 * size_t(c)], &value, 4);
    return file;
}

const Entry& entryNamed(const std::vector<Entry>& entries, const char* name)
{
    return *std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
}

TEST(HostileTemplates, TheReproducersAreRefusedAndChangeNothing)
{
    const std::vector<Entry> entries = catalogue();
    const Entry& shadow = entryNamed(entries, "banyanyingzu");
    const std::vector<uint8_t> shipped = readResource(shadow.path());
    struct Case
    {
        const char* file;
        int coordinate;
        int32_t value;
    };
    for (const Case c : {Case{"shadow-key-x-sign.tmt", 0, 17 - INT32_MAX - 1}, Case{"shadow-key-y-bit30.tmt", 1, 37 + (1 << 30)}}) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> hostile = generated(c.file);
        ASSERT_EQ(hostile.size(), shipped.size()) << "run the fixture script";
        // One bit away from the shipped file.
        int bits = 0;
        for (size_t i = 0; i < hostile.size(); ++i)
            bits += __builtin_popcount(unsigned(hostile[i] ^ shipped[i]));
        EXPECT_EQ(bits, 1);
        EXPECT_EQ(keyOf(hostile, 0, c.coordinate), c.value);

        // Over the shipped file: the slot, the block and the name stay.
        Parsed p(shipped);
        ASSERT_EQ(p.result, 0);
        const FSFaceParam block = p.block;
        std::vector<uint8_t> slotBytes(sizeof(FSModelSlot) * kFSModelSlots);
        std::memcpy(slotBytes.data(), p.h->modelSlots, slotBytes.size());
        char name[64];
        std::memcpy(name, p.h->templateName, sizeof name);
        EXPECT_EQ(FS_LoadParamFromConfig(p.h.get(), &p.block, hostile.data(), int64_t(hostile.size())),
                  FS_ERR_TEMPLATE_RECORD);
        EXPECT_EQ(std::memcmp(&block, &p.block, sizeof block), 0);
        EXPECT_EQ(std::memcmp(slotBytes.data(), p.h->modelSlots, slotBytes.size()), 0);
        EXPECT_EQ(std::memcmp(name, p.h->templateName, sizeof name), 0);
        // Alone, on a fresh handle.
        EXPECT_EQ(Parsed(hostile).result, FS_ERR_TEMPLATE_RECORD);
    }
}

TEST(HostileTemplates, AKeyPointMustNameAPixelOfItsPicture)
{
    const std::vector<Entry> entries = catalogue();
    for (const char* name : {"banyanyingzu", "blush_default", "eyeline_upper_1"}) {
        SCOPED_TRACE(name);
        const Entry& e = entryNamed(entries, name);
        const std::vector<uint8_t> file = readResource(e.path());
        const AFMImg picture = Parsed(file).model(e).image;
        const int32_t w = picture.width, h = picture.height;
        ASSERT_GT(w, 0);
        struct Case
        {
            int32_t x, y;
            int64_t result;
        };
        const Case cases[] = {
            {0, 0, 0},
            {w - 1, h - 1, 0},
            {-1, 0, FS_ERR_TEMPLATE_RECORD},
            {0, -1, FS_ERR_TEMPLATE_RECORD},
            {w, 0, FS_ERR_TEMPLATE_RECORD},
            {0, h, FS_ERR_TEMPLATE_RECORD},
            {INT32_MIN, 0, FS_ERR_TEMPLATE_RECORD},
            {0, INT32_MAX, FS_ERR_TEMPLATE_RECORD},
        };
        for (int k = 0; k < info(e.kind).keys; ++k)
            for (const Case& c : cases) {
                const Parsed p(withKey(withKey(file, k, 0, c.x), k, 1, c.y));
                EXPECT_EQ(p.result, c.result) << "key " << k << " at " << c.x << ", " << c.y;
            }
    }
}

// Every bit of every key coordinate of every shipped file, one after the
// other through one makeup handle, as a long editing session would: a key
// point left on the picture parses and its file is painted (with whatever
// result the effect gives), any other is refused. The address and
// undefined-behaviour configuration turns any report into a failure.
TEST(HostileTemplates, EveryKeyBitFlippedInOneSequence)
{
    const std::vector<Entry> entries = catalogue();
    const Parsed upperLine(firstOf(entries, Kind::LineUpper)), upperLash(firstOf(entries, Kind::LashUpper));
    Face face;
    int painted = 0, refused = 0;
    for (const Entry& e : entries) {
        const std::vector<uint8_t> file = readResource(e.path());
        const AFMImg picture = Parsed(file).model(e).image;
        const Parsed* upper = e.kind == Kind::LineLower ? &upperLine : &upperLash;
        for (int k = 0; k < info(e.kind).keys; ++k)
            for (int c = 0; c < 2; ++c)
                for (int bit = 0; bit < 32; ++bit) {
                    const int32_t value = int32_t(uint32_t(keyOf(file, k, c)) ^ (1u << bit));
                    const Parsed p(withKey(file, k, c, value));
                    const bool inside = value >= 0 && value < (c == 0 ? picture.width : picture.height);
                    ASSERT_EQ(p.result, inside ? int64_t(0) : int64_t(FS_ERR_TEMPLATE_RECORD))
                        << e.name << " key " << k << (c ? " y" : " x") << " bit " << bit;
                    if (inside) {
                        paint(face, e, p, upper);
                        ++painted;
                    } else {
                        ++refused;
                    }
                }
    }
    EXPECT_GT(painted, 1000);
    EXPECT_GT(refused, 8000);
}

// --- through the face salon ---------------------------------------------------

// The status array of each kind's record in a block.
uint8_t* statusOf(FSFaceParam& b, Kind k)
{
    switch (k) {
    case Kind::Blush: return b.blush.status;
    case Kind::Lens: return b.lens.status;
    case Kind::Iris: return b.iris.status;
    case Kind::LashLower: return b.lowerEyeLash.status;
    case Kind::LashUpper: return b.upperEyeLash.status;
    case Kind::LineLower: return b.lowerEyeLine.status;
    case Kind::LineUpper: return b.upperEyeLine.status;
    default: return b.eyeShadow.status;
    }
}

// One face salon handle bound to the synthetic face (given twice for two
// faces), as the application's engine keeps one for a photo: each run
// switches one makeup kind on or none for each face, reads that face's file
// into a fresh block (as the engine's record does) and processes.
struct Salon
{
    Face face;
    FSHandle* h = nullptr;
    int faces;

    explicit Salon(int faceCount = 1) : faces(faceCount)
    {
        EXPECT_EQ(FS_Create(nullptr, nullptr, &h), 0);
        FSFaceInput in{};
        in.count = faces;
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = 0, y1 = 0;
        for (const __tag_point& p : face.points)
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        const int m = (x1 - x0) / 10;
        std::vector<FRPointSet> sets;
        for (int i = 0; i < faces; ++i) {
            in.rects[i] = FRRect{x0 - m, y0 - m, x1 + m, y1 + m};
            sets.push_back(FRPointSet{face.points.data(), int64_t(face.points.size())});
        }
        __tag_IMG_OFFSCREEN src = face.frame.offscreen();
        EXPECT_EQ(FS_UpdateFaceInfo(h, &src, &in, sets.data(), nullptr, nullptr, 0), 0);
    }
    ~Salon() { FS_Release(h); }
    Salon(const Salon&) = delete;
    Salon& operator=(const Salon&) = delete;

    struct Turn
    {
        bool on;
        Kind kind;
        std::vector<uint8_t> file;
    };
    struct Result
    {
        int64_t load = 0, run = 0;
        std::vector<uint8_t> frame;
    };
    Result run(const std::vector<Turn>& turns)
    {
        std::vector<FSFaceParam> blocks(static_cast<size_t>(faces));
        Result r;
        for (size_t i = 0; i < blocks.size(); ++i) {
            FSFaceParam& block = blocks[i];
            FSResetFaceParam(&block);
            // Every makeup kind says on or off, as the engine's record does:
            // no status is left to an earlier run.
            const Turn& t = turns[i];
            for (Kind k : {Kind::Blush, Kind::Lens, Kind::Iris, Kind::LashLower, Kind::LashUpper, Kind::LineLower,
                           Kind::LineUpper, Kind::Shadow})
                std::memset(statusOf(block, k), t.on && k == t.kind ? FS_STATUS_ON : FS_STATUS_OFF, kFSMaxFaces);
            if (t.on)
                r.load = FS_LoadParamFromConfig(h, &block, t.file.data(), int64_t(t.file.size()));
        }
        afm_test::YuvFrame dst = face.frame;
        __tag_IMG_OFFSCREEN s = face.frame.offscreen(), d = dst.offscreen();
        r.run = FS_ProcessFace(h, &s, blocks.data(), nullptr, nullptr, &d, nullptr, nullptr);
        r.frame = dst.p0;
        return r;
    }
    Result run(Kind kind, const std::vector<uint8_t>& file) { return run({{true, kind, file}}); }
};

TEST(HostileTemplates, AFileGivesWhatItGivesAloneAfterOthers)
{
    const std::vector<Entry> entries = catalogue();
    const std::vector<uint8_t> hostile = generated("shadow-key-x-sign.tmt");
    ASSERT_FALSE(hostile.empty()) << "run the fixture script";
    struct Step
    {
        Kind kind;
        std::vector<uint8_t> file;
    };
    std::vector<Step> steps;
    for (const char* name : {"banyanyingzu", "blush_default", "eyeline_upper_1", "eyelash_upper1", "iris_gray_1",
                             "contactlen_1"}) {
        const Entry& e = entryNamed(entries, name);
        const std::vector<uint8_t> file = readResource(e.path());
        // The shipped file, then one whose first key point is off its
        // picture (refused), then the shipped one again.
        steps.push_back({e.kind, file});
        steps.push_back({e.kind, info(e.kind).keys > 0 ? withKey(file, 0, 0, -1) : std::vector<uint8_t>{}});
        steps.push_back({e.kind, file});
    }
    steps.insert(steps.begin() + 1, {Kind::Shadow, hostile});

    Salon session;
    std::vector<uint8_t> lastPainted;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Kind kind = steps[i].kind;
        const Salon::Result inSequence = session.run(kind, steps[i].file);
        Salon fresh;
        const Salon::Result alone = fresh.run(kind, steps[i].file);
        const bool nothing = alone.load != 0 || steps[i].file.empty();
        EXPECT_EQ(inSequence.load, alone.load);
        if (nothing && (kind == Kind::LineUpper || kind == Kind::LashUpper)) {
            // The one exception, by the merge rule: eye lines and lashes keep
            // the model the handle has when a block gives none.
            EXPECT_EQ(inSequence.run, 0);
            EXPECT_TRUE(inSequence.frame == lastPainted);
            continue;
        }
        EXPECT_EQ(inSequence.run, alone.run);
        EXPECT_TRUE(inSequence.frame == alone.frame);
        // Nothing to paint with leaves the frame as it was; a file paints.
        EXPECT_EQ(alone.frame == fresh.face.frame.p0, nothing);
        if (!nothing)
            lastPainted = alone.frame;
    }
}

// Two faces share the handle's template slots: a file read for the second
// face releases the model the first face's makeup handle was last given.
// A later run of the first face with its file refused must neither paint
// that released template nor read it (the address sanitizer sees a read).
TEST(HostileTemplates, ATemplateReleasedForAnotherFaceIsNotPainted)
{
    const std::vector<Entry> entries = catalogue();
    const std::vector<uint8_t> first = readResource(entryNamed(entries, "banyanyingzu").path());
    const std::vector<uint8_t> second = readResource(entryNamed(entries, "rimu").path());
    const std::vector<uint8_t> refused = generated("shadow-key-y-bit30.tmt");
    ASSERT_FALSE(refused.empty()) << "run the fixture script";
    Salon salon(2);
    const Salon::Turn off{false, Kind::Shadow, {}};
    const Salon::Result painted = salon.run({{true, Kind::Shadow, first}, off});
    ASSERT_EQ(painted.run, 0);
    ASSERT_FALSE(painted.frame == salon.face.frame.p0);
    ASSERT_EQ(salon.run({off, {true, Kind::Shadow, second}}).run, 0);
    const Salon::Result after = salon.run({{true, Kind::Shadow, refused}, off});
    EXPECT_EQ(after.load, FS_ERR_TEMPLATE_RECORD);
    EXPECT_NE(after.run, 0);   // the effect reports its missing model
    EXPECT_TRUE(after.frame == salon.face.frame.p0);
}

} // namespace
