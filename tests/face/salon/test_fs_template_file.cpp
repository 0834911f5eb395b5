// The makeup template parser: a table of record cases, round trips through
// the test writer (raw planes), encoded images through a test decoder with
// the scramble, and random mutations and truncations of valid files, which
// must give 0 or -1508 and, after -1508, leave block, slots and template
// name byte for byte as they were.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "face/salon/FSTemplateFile.h"
#include "fs_template_writer.h"

namespace {

using fs_test::Bytes;
using Writer = fs_test::TemplateWriter;

// Holds a handle and a face block reset to its defaults, the pair each load works on. The block's
// model pointers point into the handle's slots, so the two must live and die together.
struct Fixture
{
    std::unique_ptr<FSHandle> h{new FSHandle{}};
    FSFaceParam block{};
    Fixture() { FSResetFaceParam(&block); }
    // The destructor body runs before the members are destroyed, so the handle is still valid
    // while the model in each slot is released.
    ~Fixture()
    {
        for (FSModelSlot& s : h->modelSlots)
            FSModelRelease(nullptr, &s.model);
    }
    int64_t load(const Bytes& b) { return FS_LoadParamFromConfig(h.get(), &block, b.data(), int64_t(b.size())); }
};

// One entry for each of the 32 bytes of a status array: a record with status 1 must fill the whole
// array, not just its first entry.
const uint8_t kAllOn[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

TEST(FSTemplateFile, NullHandleAndEmptyData)
{
    FSFaceParam block{};
    uint8_t byte = 1;
    // Block, data and length are all usable here, so only the null handle can be the cause of -4.
    EXPECT_EQ(FS_LoadParamFromConfig(nullptr, &block, &byte, 1), -4);
    Fixture f;
    FSFaceParam before = f.block;
    // Zero length counts as success, not as a broken record, and must leave the block untouched.
    // Truncation to nothing in the mutation test relies on the same result.
    EXPECT_EQ(FS_LoadParamFromConfig(f.h.get(), &f.block, &byte, 0), 0);
    EXPECT_EQ(std::memcmp(&before, &f.block, sizeof before), 0);
}

// Cases: a file, the result, and a check of the outcome.
struct Case
{
    const char* what;
    Bytes file;
    // When this is not 0 the table test compares the state before and after and does not call
    // check, so refused files may carry a null check.
    int64_t result;
    // A plain function pointer, so the lambdas below cannot capture. Those that need the default
    // values build and reset a block of their own.
    bool (*check)(Fixture&);
};

std::vector<Case> cases()
{
    std::vector<Case> c;
    c.push_back({"template name only", Writer().templateName("abc").b, 0, [](Fixture& f) {
                     FSFaceParam fresh{};
                     FSResetFaceParam(&fresh);
                     return std::string(f.h->templateName) == "abc" &&
                            std::memcmp(&fresh, &f.block, sizeof fresh) == 0;
                 }});
    // The handle's name buffer has 64 bytes, so 63 characters and the terminator fit. A longer
    // name is shortened, not refused.
    c.push_back({"name clipped to 63", Writer().templateName(std::string(200, 'n')).b, 0,
                 [](Fixture& f) { return std::string(f.h->templateName) == std::string(63, 'n'); }});
    // Tag 2 takes only the status from its record: the 80 in the file must not replace the default
    // level.
    c.push_back({"de-pouch on keeps level", Writer().simple(2, 1, 80).b, 0, [](Fixture& f) {
                     FSFaceParam fresh{};
                     FSResetFaceParam(&fresh);
                     return std::memcmp(f.block.dePouch.status, kAllOn, 32) == 0 &&
                            f.block.dePouch.level == fresh.dePouch.level;
                 }});
    // Gloss has no status array to check here; the status decides whether the level counts. With
    // status 2 the 60 in the file becomes 0, with status 1 it stays 60.
    c.push_back({"gloss off is 0", Writer().simple(22, 2, 60).b, 0,
                 [](Fixture& f) { return f.block.lipstick.glossIntensity == 0; }});
    c.push_back({"gloss on", Writer().simple(22, 1, 60).b, 0,
                 [](Fixture& f) { return f.block.lipstick.glossIntensity == 60; }});
    // A status of 3 is stored as 0 in all 32 entries, yet the file is accepted and its level of 40
    // is still taken.
    c.push_back({"status 3 writes 0", Writer().simple(9, 3, 40).b, 0, [](Fixture& f) {
                     uint8_t zero[32] = {};
                     return std::memcmp(f.block.soften.status, zero, 32) == 0 && f.block.soften.level == 40;
                 }});
    // Unlike 3, a status of 2 is stored as it is. Looking at entry 31 shows that the fill reaches
    // the end of the array.
    c.push_back({"status 2 off", Writer().simple(33, 2, 12).b, 0,
                 [](Fixture& f) { return f.block.bronzer.status[31] == 2 && f.block.bronzer.level == 12; }});
    // The colour is taken only when the record has exactly one. With two, the level of 30 is set
    // and the colour keeps its default.
    c.push_back({"foundation two colours", Writer().foundation(1, 30, {0x112233, 0x445566}).b, 0,
                 [](Fixture& f) {
                     FSFaceParam fresh{};
                     FSResetFaceParam(&fresh);
                     return f.block.foundation.level == 30 && f.block.foundation.colour == fresh.foundation.colour;
                 }});
    c.push_back({"foundation one colour", Writer().foundation(1, 30, {0x112233}).b, 0,
                 [](Fixture& f) { return f.block.foundation.colour == 0x112233; }});
    c.push_back({"foundation five colours", Writer().foundation(1, 30, {1, 2, 3, 4, 5}).b, -1508, nullptr});
    {
        Writer w;
        // Tag 31 is written with nothing after it. Skipping just its own four bytes puts the
        // parser on tag 4; any longer skip would lose the record that sets level 55.
        w.u32(31).simple(4, 1, 55);
        c.push_back({"unknown tag skips four bytes", w.b, 0, [](Fixture& f) {
                         return f.block.teethWhitening.level == 55 && f.block.teethWhitening.status[0] == 1;
                     }});
    }
    c.push_back({"tag 4 after empty name", Writer().simple(3, 1, 5).simple(4, 1, 6).b, 0, [](Fixture& f) {
                     return f.block.eyeBrightening.level == 5 && f.block.teethWhitening.level == 6;
                 }});
    // The model arguments after tag and status are intensity, key point count, format, width,
    // height, pitch, colours and name. The width of 6 and the pitch of 8 must both survive, and
    // slots 10 and 11 must stay empty, which shows that tag 20 goes to slot 12 alone.
    c.push_back({"blush slot 12", Writer().model(20, 1, 70, 3, 17, 6, 3, 8, {0x102030, 0x405060}, "b").b, 0,
                 [](Fixture& f) {
                     const AFMModel& m = f.h->modelSlots[12].model;
                     return f.block.blush.model == &m && m.image.width == 6 && m.image.pitch[0] == 8 &&
                            m.keyPointCount == 3 && f.block.blush.colourCount == 2 &&
                            f.block.blush.colour[1] == 0x405060 && f.block.blush.intensity[0] == 70 &&
                            f.block.blush.intensityCount == 1 && f.h->modelSlots[10].model.image.format == 0 &&
                            f.h->modelSlots[11].model.image.format == 0;
                 }});
    // The writer fills plane p at column x with 7 + p + x, so the first byte of plane 1 is 7 + 1 +
    // 0 = 8. Reading it proves that the second plane was loaded from its own data.
    c.push_back({"eye shadow slot 9", Writer().model(19, 1, 50, 4, 18, 8, 2, 8, {1, 2}, "s").b, 0,
                 [](Fixture& f) {
                     return f.block.eyeShadow.model == &f.h->modelSlots[9].model &&
                            f.h->modelSlots[9].model.image.plane[1][0] == 8;
                 }});
    // The width of 6 that tag 20 accepts above is refused for tag 19, though the pitch of 8 is
    // valid for it.
    c.push_back({"eye shadow width not multiple of 4", Writer().model(19, 1, 50, 4, 17, 6, 2, 8, {1}, "").b,
                 -1508, nullptr});
    c.push_back({"tag 8 sets no model", Writer().model(8, 1, 20, 0, 17, 4, 1, 4, {}, "").b, 0, [](Fixture& f) {
                     return f.block.reserved.level == 20 && f.h->modelSlots[0].model.image.format == 17;
                 }});
    // With two colours the line keeps its default colour, but its intensity is still taken from
    // the record.
    c.push_back({"line colour only when C is 1", Writer().model(15, 1, 40, 3, 17, 4, 1, 4, {5, 6}, "").b, 0,
                 [](Fixture& f) {
                     FSFaceParam fresh{};
                     FSResetFaceParam(&fresh);
                     return f.block.upperEyeLine.colour == fresh.upperEyeLine.colour &&
                            f.block.upperEyeLine.intensity == 40;
                 }});
    c.push_back({"lens name actual", Writer().model(13, 1, 90, 0, 51, 5, 2, 16, {}, "contactlen_actual").b, 0,
                 [](Fixture& f) {
                     const AFMModel& m = f.h->modelSlots[3].model;
                     return std::strstr(FS_GetModelName(nullptr, &f.h->modelSlots[3]), "actual") != nullptr &&
                            m.image.pitch[0] == 16 && f.block.lens.intensity == 90;
                 }});
    // Format, size and pitch are all 0, so the record brings no model, yet its name is still
    // stored in the slot, cut from 40 characters to 31.
    c.push_back({"slot name clipped", Writer().model(13, 1, 90, 0, 0, 0, 0, 0, {}, std::string(40, 'q')).b, 0,
                 [](Fixture& f) { return std::string(f.h->modelSlots[3].name) == std::string(31, 'q'); }});
    c.push_back({"five colours", Writer().model(20, 1, 70, 3, 17, 4, 1, 4, {1, 2, 3, 4, 5}, "").b, -1508, nullptr});
    c.push_back({"65 key points", Writer().model(20, 1, 70, 65, 17, 4, 1, 4, {1}, "").b, -1508, nullptr});
    // A row of 8 pixels cannot fit in a pitch of 4.
    c.push_back({"pitch below width", Writer().model(20, 1, 70, 3, 17, 8, 1, 4, {1}, "").b, -1508, nullptr});
    // The pitch of 6 does cover the width of 5, so the refusal can only come from the rule that a
    // pitch is a multiple of 4.
    c.push_back({"pitch not multiple of 4", Writer().model(20, 1, 70, 3, 17, 5, 1, 6, {1}, "").b, -1508, nullptr});
    c.push_back({"format 21", Writer().model(20, 1, 70, 3, 21, 4, 1, 4, {1}, "").b, -1508, nullptr});
    c.push_back({"colours on a colourless tag", Writer().model(16, 1, 70, 3, 17, 4, 1, 4, {1}, "").b, -1508,
                 nullptr});
    {
        // The picture and colours are complete, so the error shows up only at the very end of the
        // record. By then the parser has read a whole model, and the table test checks that none
        // of it reached the slot.
        Bytes b = Writer().model(20, 1, 70, 3, 17, 4, 1, 4, {1}, "").b;
        b.resize(b.size() - 8);   // the name sub-record missing
        c.push_back({"name sub-record missing", b, -1508, nullptr});
    }
    {
        // The 2 in the fifth field marks the pictures as encoded; the zeros after it are the
        // picture count and the colour count. Tag 21 does not accept that form.
        Writer w;
        w.u32(21).u32(1).u32(5).u32(0).u32(2).u32(0).u32(0).name("");
        c.push_back({"lipstick encoded", w.b, -1508, nullptr});
    }
    {
        // The same form under tag 12, which does accept encoded pictures once a decoder is set, as
        // the scramble test does. The fixture sets none, so the record is refused even with no
        // picture to decode.
        Writer w;
        w.u32(12).u32(1).u32(5).u32(0).u32(2).u32(0).u32(0).name("");
        c.push_back({"encoded without decoder", w.b, -1508, nullptr});
    }
    return c;
}

TEST(FSTemplateFile, CaseTable)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // Gives the handle a known earlier name, terminator included, so that a refused file that
        // had already written its own name would be noticed.
        std::memcpy(f.h->templateName, "old", 4);
        FSFaceParam before = f.block;
        FSModelSlot slotsBefore[kFSModelSlots];
        // A byte copy for comparison only. It shares its plane pointers with the handle's slots
        // and must not be released; equal bytes also mean that no plane was swapped for another
        // allocation.
        std::memcpy(slotsBefore, f.h->modelSlots, sizeof slotsBefore);
        ASSERT_EQ(f.load(c.file), c.result);
        if (c.result != 0) {
            EXPECT_EQ(std::memcmp(&before, &f.block, sizeof before), 0);
            EXPECT_EQ(std::memcmp(slotsBefore, f.h->modelSlots, sizeof slotsBefore), 0);
            EXPECT_STREQ(f.h->templateName, "old");
        } else {
            EXPECT_TRUE(c.check(f));
        }
    }
}

TEST(FSTemplateFile, RoundTripRawPlanes)
{
    Fixture f;
    Writer w;
    // Three records in one file, so each must end exactly where the next begins. The last is a
    // picture of 9 by 3 pixels in four planes with a pitch of 12, leaving 3 bytes of padding a
    // row.
    w.templateName("tpl").simple(6, 1, 33).model(17, 1, 64, 3, 20, 9, 3, 12, {0x00FF00}, "lash");
    ASSERT_EQ(f.load(w.b), 0);
    const AFMModel& m = f.h->modelSlots[7].model;
    ASSERT_EQ(m.image.format, 20u);
    EXPECT_EQ(f.block.upperEyeLash.model, &m);
    EXPECT_EQ(f.block.upperEyeLash.colour, 0x00FF00);
    EXPECT_EQ(f.block.whiten.whiteLevel, 33);
    // Each plane has its own values, so swapped or shared planes show up: column 8 of plane 2 must
    // be 7 + 2 + 8 = 17.
    for (int p = 0; p < 4; ++p) {
        ASSERT_EQ(m.image.pitch[p], 12);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ(m.image.plane[p][y * 12 + x], uint8_t(7 + p + x));
    }
    // For a height of 3 the writer's formula gives y = 1, 0 and 2 for the three points.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.keyPoints[i].y, (i * 5 + 1) % 3);
    // A second file replaces the model; a record with no model keeps it.
    ASSERT_EQ(f.load(Writer().model(17, 2, 10, 0, 0, 0, 0, 0, {}, "").b), 0);
    EXPECT_EQ(f.h->modelSlots[7].model.image.format, 20u);
    // The status of the second file is applied even though the model from the first one stays in
    // the slot.
    EXPECT_EQ(f.block.upperEyeLash.status[5], 2);
}

// Stands in for a real image decoder: the header gives width, height and depth in one byte each,
// and anything else returns -1. The plane comes from FSJMemAlloc and is not freed here, so it
// passes to the caller.
int64_t testDecode(void* mem, const uint8_t* bytes, int64_t length, uint8_t** plane, int64_t* w, int64_t* h,
                   int64_t* depth)
{
    // "img" w h depth, then rows at the padded pitch
    if (length < 6 || std::memcmp(bytes, "img", 3) != 0)
        return -1;
    *w = bytes[3], *h = bytes[4], *depth = bytes[5];
    // Rounds the row up to a multiple of 4 bytes: width 6 at depth 8 gives 8, at depth 24 it gives
    // 18 and then 20.
    int64_t pitch = ((*depth == 24 ? 3 : 1) * *w + 3) & ~int64_t(3);
    *plane = static_cast<uint8_t*>(FSJMemAlloc(mem, uint64_t(pitch * *h)));
    std::memset(*plane, bytes[3], size_t(pitch * *h));
    return 0;
}

TEST(FSTemplateFile, EncodedImagesWithScramble)
{
    Fixture f;
    f.h->modelData.decode = testDecode;
    Bytes img0 = {'i', 'm', 'g', 6, 2, 8};
    // The decoder reads only the first six bytes; the filler makes the scramble work on a longer
    // buffer.
    img0.resize(80, 9);
    Bytes scrambled = img0;
    FSScramble(scrambled.data(), int64_t(scrambled.size()));
    // The scrambled picture is stored behind three extra bytes, while the next one is stored
    // plain. Both must load, so the loader has to tell the two forms apart.
    scrambled.insert(scrambled.begin(), {'Q', 'z', 'v'});
    Bytes img1 = {'i', 'm', 'g', 6, 2, 8};
    Bytes img2 = {'i', 'm', 'g', 6, 2, 16};   // dropped
    Writer w;
    w.u32(12).u32(1).u32(30).u32(0).u32(2).u32(3);
    for (const Bytes* b : {&scrambled, &img1, &img2})
        w.u32(uint32_t(b->size())).raw(b->data(), b->size()).pad(b->size());
    w.u32(1).u32(0x0A0B0C).name("");
    ASSERT_EQ(f.load(w.b), 0);
    // Three pictures go in and two planes come out: the one of depth 16 is left out without
    // failing the file, so the third plane stays null.
    const AFMModel& m = f.h->modelSlots[2].model;
    EXPECT_EQ(m.image.format, 18u);
    EXPECT_EQ(m.image.width, 6);
    EXPECT_EQ(m.image.pitch[0], 8);
    EXPECT_EQ(m.image.plane[2], nullptr);
    EXPECT_EQ(f.block.iris.model, &m);
    EXPECT_EQ(f.block.iris.colour, 0x0A0B0C);
    // Five images are more than a model holds; the slot keeps its model.
    Writer five;
    five.u32(12).u32(1).u32(30).u32(0).u32(2).u32(5);
    for (int i = 0; i < 5; ++i)
        five.u32(uint32_t(img1.size())).raw(img1.data(), img1.size()).pad(img1.size());
    five.u32(0).name("");
    // Taken after the successful load, so the block already points at the model in slot 2. The
    // refused file must leave both that pointer and the model behind it intact.
    FSFaceParam before = f.block;
    EXPECT_EQ(f.load(five.b), -1508);
    EXPECT_EQ(std::memcmp(&before, &f.block, sizeof before), 0);
    EXPECT_EQ(f.h->modelSlots[2].model.image.format, 18u);
    // The scramble and its inverse.
    Bytes round = img0;
    FSScramble(round.data(), int64_t(round.size()));
    // Without this check, a pair of functions that did nothing would pass the round trip below.
    EXPECT_NE(round, img0);
    // The second byte of the input, 'm', comes out first and XORed with the key, so the scramble
    // moves bytes as well as changing them.
    EXPECT_EQ(round[0], uint8_t('m' ^ kFSScrambleKey));
    FSUnscramble(round.data(), int64_t(round.size()));
    EXPECT_EQ(round, img0);
}

TEST(FSTemplateFile, MutationsAndTruncations)
{
    // The base file mixes plain records, a foundation and three raw models of different formats,
    // so that edits land in many kinds of field.
    Writer w;
    w.templateName("base").simple(3, 1, 20).foundation(1, 25, {0x808080})
        .model(20, 1, 70, 3, 17, 6, 3, 8, {0x102030, 0x405060}, "b")
        .model(13, 1, 90, 2, 51, 5, 2, 16, {}, "contactlen_actual").simple(22, 1, 9)
        .model(19, 1, 50, 4, 18, 8, 2, 8, {1, 2}, "s");
    const Bytes valid = w.b;
    Fixture base;
    // The unedited file must load; otherwise the refusals counted below would say nothing about
    // the edits.
    ASSERT_EQ(base.load(valid), 0);
    // The fixed seed and the plain remainders, used instead of library distributions, give the
    // same sequence of edits on each run. Only the number of iterations depends on the clock.
    std::mt19937 rng(1234);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Fixture f;
    int64_t runs = 0, failures = 0;
    // Goes on until both 100000 files and about 5 seconds (60 - 55) are done; the check inside the
    // loop stops a slow build after 60 seconds.
    for (; runs < 100000 || std::chrono::steady_clock::now() < deadline - std::chrono::seconds(55); ++runs) {
        if (std::chrono::steady_clock::now() > deadline)
            break;
        Bytes b = valid;
        // Kind 0 only cuts the file and always makes it shorter, kind 1 only edits bytes, and kind
        // 2 edits and then cuts, possibly at the full length.
        const int kind = int(rng() % 3);
        if (kind == 0) {
            b.resize(rng() % b.size());
        } else {
            const int edits = 1 + int(rng() % 4);
            for (int e = 0; e < edits; ++e) {
                const size_t at = rng() % b.size();
                // Half of the edits write a random byte, the other half flip a single bit, which
                // keeps the value close to a valid one.
                b[at] = (rng() % 2) ? uint8_t(rng()) : uint8_t(b[at] ^ (1u << (rng() % 8)));
            }
            if (kind == 2)
                b.resize(rng() % (b.size() + 1));
        }
        // The fixture is shared by all iterations, so accepted files leave their models and
        // settings behind. The state to compare with must therefore be copied afresh before each
        // load, and refusals are tested against occupied slots too.
        FSFaceParam before = f.block;
        FSModelSlot slotsBefore[kFSModelSlots];
        std::memcpy(slotsBefore, f.h->modelSlots, sizeof slotsBefore);
        char nameBefore[64];
        std::memcpy(nameBefore, f.h->templateName, 64);
        const int64_t res = f.load(b);
        // An edited file may still be valid, so either result is fine; any other code fails the
        // test. What an accepted file leaves behind is not checked.
        ASSERT_TRUE(res == 0 || res == -1508) << res;
        if (res != 0) {
            ++failures;
            ASSERT_EQ(std::memcmp(&before, &f.block, sizeof before), 0);
            ASSERT_EQ(std::memcmp(slotsBefore, f.h->modelSlots, sizeof slotsBefore), 0);
            ASSERT_EQ(std::memcmp(nameBefore, f.h->templateName, 64), 0);
        }
    }
    // A build slow enough to hit the time limit must still have tried a useful number of files.
    EXPECT_GE(runs, 1000);
    // If no file had been refused, the comparisons above would not have run at all.
    EXPECT_GT(failures, 0);
}

}   // namespace
