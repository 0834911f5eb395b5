// The model data reader: the built-in data's five slots and records, skipped
// and replacing records, colour lists, refusals of records that do not fit
// (random truncations and bit flips read nothing past the end), and the
// built-in bytes against a fresh run of their script.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "face/makeup/AFMHandle.h"

namespace {

// Builds model data in memory by appending records back to back, with no header or padding between
// them.
struct Blob
{
    std::vector<uint8_t> bytes;
    void i32(int32_t v)
    {
        // Low byte first whatever the host order; the cast to unsigned keeps the shift well
        // defined for negatives, so -2 becomes FE FF FF FF.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
    // One record: key points, colours, a template of format with planes of
    // the given pitch.
    void record(int32_t type, const std::vector<__tag_point>& keys, const std::vector<uint32_t>& colours,
                int32_t w, int32_t h, int32_t format, int32_t pitch, uint8_t fill = 0)
    {
        i32(type);
        i32(int32_t(keys.size()));
        for (const auto& k : keys) {
            i32(k.x);
            i32(k.y);
        }
        i32(int32_t(colours.size()));
        for (uint32_t c : colours)
            i32(int32_t(c));
        i32(w);
        i32(h);
        i32(format);
        // Formats 17 to 20 carry one to four planes, given by the low four bits, and 51 carries
        // one. With any other format the record ends right after the format field.
        const int planes = (format >= 17 && format <= 20) ? (format & 0xF) : format == 51 ? 1 : 0;
        for (int p = 0; p < planes; ++p) {
            i32(pitch);
            // Each plane is filled with its own value, fill plus its index, so a test can tell
            // which plane a pointer reached.
            bytes.insert(bytes.end(), size_t(pitch) * size_t(h), uint8_t(fill + p));
        }
    }
};

// Ties an engine to a scope. Copying one would pass the same pointer to AFM_UnInitialEngine twice.
struct Handle
{
    AFMHandle* h = nullptr;
    Handle() { AFM_InitialEngine(nullptr, &h); }
    ~Handle() { AFM_UnInitialEngine(h); }
};

// The pointers lead into the handle itself and are valid only until it is released. A slot left
// out here escapes both the fill count and the bounds checks.
std::vector<const AFMModel*> allSlots(const AFMHandle* h)
{
    return {&h->blush.model,          &h->lens.model,           &h->iris.model,           &h->eyeLash.upperModel,
            &h->eyeLash.lowerModel,   &h->eyeLine.upperModel,   &h->eyeLine.lowerModel,   &h->eyeShadow.shadowModel,
            &h->eyeShadow.glitterModel, &h->eyeShadow.sparkleModel, &h->lip.lipModel,       &h->lip.tattooModel,
            &h->spareModelA,          &h->spareModelB,          &h->standardEyeModel,     &h->lip.glossModel};
}

TEST(ModelData, TheBuiltInDataFillsExactlyFiveSlots)
{
    Handle f;
    ASSERT_EQ(AFM_SetModelData(f.h, g_afmBuiltinModelData, kAFMBuiltinModelDataSize), 0);
    struct Slot
    {
        const AFMModel* m;
        int w, h;
        std::vector<__tag_point> keys;
    };
    const std::vector<__tag_point> lipKeys = {{-2, 36}, {59, 4}, {120, 36}, {59, 96}, {59, 40}, {59, 66}};
    // Listed in the order of the records in the data, because the end offsets below are matched by
    // index.
    const Slot filled[] = {
        {&f.h->standardEyeModel, 200, 86, {{-4, 52}, {102, -2}, {200, 60}, {94, 88}}},
        {&f.h->eyeShadow.sparkleModel, 608, 608, {}},
        {&f.h->eyeShadow.glitterModel, 256, 184, {{25, 170}, {231, 170}}},
        {&f.h->lip.lipModel, 120, 95, lipKeys},
        {&f.h->lip.glossModel, 120, 100, lipKeys},
    };
    int count = 0;
    // A format of 0 marks a slot that no record has filled.
    for (const AFMModel* m : allSlots(f.h))
        count += m->image.format != 0;
    EXPECT_EQ(count, 5);
    for (const Slot& s : filled) {
        EXPECT_EQ(s.m->image.format, 0x10100011u);
        EXPECT_EQ(s.m->image.width, s.w);
        EXPECT_EQ(s.m->image.height, s.h);
        EXPECT_EQ(s.m->image.pitch[0], s.w);
        ASSERT_EQ(s.m->keyPointCount, int64_t(s.keys.size()));
        for (size_t i = 0; i < s.keys.size(); ++i) {
            EXPECT_EQ(s.m->keyPoints[i].x, s.keys[i].x);
            EXPECT_EQ(s.m->keyPoints[i].y, s.keys[i].y);
        }
        // Planes point into the data.
        EXPECT_GE(s.m->image.plane[0], g_afmBuiltinModelData);
        EXPECT_LE(s.m->image.plane[0] + s.w * s.h, g_afmBuiltinModelData + kAFMBuiltinModelDataSize);
    }
    // Record lengths: the planes end where the next record begins.
    const int64_t ends[] = {17260, 17260 + 369692, 17260 + 369692 + 47148, 17260 + 369692 + 47148 + 11476,
                            kAFMBuiltinModelDataSize};
    // Pitch equals width here, so width times height is the plane size. The first record has 8
    // bytes of type and count, 32 of key points, 4 of colour count, 12 of size and format and 4 of
    // pitch, then 200 * 86 = 17200 bytes, which makes 17260.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(filled[i].m->image.plane[0] + filled[i].w * filled[i].h - g_afmBuiltinModelData, ends[i]) << i;
    // No colours: the blush and shadow colour lists are as created.
    EXPECT_EQ(f.h->blush.channelCount, 1);
    EXPECT_EQ(f.h->eyeShadow.channelCount, 1);
}

TEST(ModelData, SkippedReplacingAndColourRecords)
{
    Blob b;
    b.record(20, {{1, 1}}, {}, 8, 4, 17, 8, 9); // skipped by its length
    b.record(10, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}}, {}, 6, 3, 17, 8, 40);
    b.record(7, {}, {0x111111, 0x222222, 0x333333}, 4, 4, 18, 4, 70);
    b.record(0, {}, {1, 2, 3, 4, 5, 6}, 2, 2, 51, 8, 0);
    b.record(12, {}, {}, 3, 3, 99, 0);          // a format without planes
    b.record(10, {{0, 0}}, {}, 2, 2, 17, 2, 90); // a later record replaces
    Handle f;
    ASSERT_EQ(AFM_SetModelData(f.h, b.bytes.data(), int64_t(b.bytes.size())), 0);
    const AFMModel& lip = f.h->lip.lipModel;
    // Replacement is complete: the count drops from the earlier record's six key points to one
    // instead of merging.
    EXPECT_EQ(lip.keyPointCount, 1);
    EXPECT_EQ(lip.image.width, 2);
    EXPECT_EQ(lip.image.plane[0][0], 90);
    const AFMModel& shadow = f.h->eyeShadow.shadowModel;
    // The stored format is not the record's number: 18 becomes 0x10100012 and 51 becomes
    // 0x00700013, while 99 is kept as it stands.
    EXPECT_EQ(shadow.image.format, 0x10100012u);
    // Fill 70 plus plane index 1, which shows that the second plane's own pitch field was stepped
    // over.
    EXPECT_EQ(shadow.image.plane[1][0], 71);
    EXPECT_EQ(f.h->eyeShadow.channelCount, 3);
    EXPECT_EQ(f.h->eyeShadow.colour[2], 0x333333u);
    EXPECT_EQ(f.h->blush.channelCount, 4); // six colours: four kept
    EXPECT_EQ(f.h->blush.colour[3], 4u);
    EXPECT_EQ(f.h->blush.model.image.format, 0x00700013u);
    EXPECT_EQ(f.h->spareModelA.image.plane[0], nullptr);
    EXPECT_EQ(f.h->spareModelA.image.format, 99u);

    // The record after the skipped one is read at its offset: its planes sit
    // right after the first record's 12 + 8 + 16 + 8 * 4 bytes.
    Blob one;
    one.record(20, {{1, 1}}, {}, 8, 4, 17, 8);
    one.record(10, {{1, 2}}, {}, 6, 3, 17, 8, 40);
    Handle g;
    ASSERT_EQ(AFM_SetModelData(g.h, one.bytes.data(), int64_t(one.bytes.size())), 0);
    const int64_t second = 8 + 8 + 4 + 12 + 4 + 32;
    // Key points and planes are not copied but point into the caller's bytes, so that buffer must
    // outlive every use of the handle's models. Here second is 68, the key points lie at 76 and
    // the plane at 104.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(g.h->lip.lipModel.keyPoints) - one.bytes.data(), second + 8);
    EXPECT_EQ(g.h->lip.lipModel.image.plane[0] - one.bytes.data(), second + 8 + 8 + 4 + 12 + 4);

    // No colours set the count to 0; length 0 changes nothing.
    Blob none;
    none.record(0, {}, {}, 1, 1, 17, 4);
    ASSERT_EQ(AFM_SetModelData(g.h, none.bytes.data(), int64_t(none.bytes.size())), 0);
    EXPECT_EQ(g.h->blush.channelCount, 0);
    EXPECT_EQ(AFM_SetModelData(g.h, nullptr, 0), 0);
    EXPECT_EQ(AFM_SetModelData(nullptr, none.bytes.data(), 4), -2);
}

TEST(ModelData, RecordsThatDoNotFitStopTheWalk)
{
    Blob b;
    b.record(14, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {}, 4, 2, 17, 4);
    // The first record takes 60 bytes before its plane and 4 * 2 in it, so this is 68. A cut
    // exactly here would leave one whole record and no error, hence the loop's start one byte
    // later.
    const size_t firstEnd = b.bytes.size();
    b.record(10, {{1, 2}}, {}, 6, 3, 17, 8);
    // Cut inside the second record: the first stays filled, -1508.
    for (size_t cut = firstEnd + 1; cut < b.bytes.size(); ++cut) {
        std::unique_ptr<uint8_t[]> exact(new uint8_t[cut]);
        std::memcpy(exact.get(), b.bytes.data(), cut);
        Handle f;
        ASSERT_EQ(AFM_SetModelData(f.h, exact.get(), int64_t(cut)), -1508) << cut;
        EXPECT_EQ(f.h->standardEyeModel.keyPointCount, 4);
        // The lip slot is still empty, so a record that does not fit leaves nothing half written.
        EXPECT_EQ(f.h->lip.lipModel.image.format, 0u);
    }
    // Lying counts and sizes.
    struct Lie
    {
        size_t at;
        int32_t value;
    };
    // Offsets into the first record: 4 is the key point count, 40 the colour count, 44 the width,
    // 48 the height and 56 the pitch. A count of 1 << 28 needs 2^31 bytes at 8 per point, too many
    // for a signed 32-bit product. Pitch 2 is refused because the width is 4.
    for (const Lie lie : {Lie{4, -1}, Lie{4, 1 << 28}, Lie{40, -5}, Lie{44, 1 << 30}, Lie{48, -3}, Lie{56, 2}}) {
        Blob c = b;
        std::memcpy(c.bytes.data() + lie.at, &lie.value, 4);
        Handle f;
        EXPECT_EQ(AFM_SetModelData(f.h, c.bytes.data(), int64_t(c.bytes.size())), -1508) << lie.at;
    }
}

TEST(ModelData, RandomDamageReadsNothingPastTheEnd)
{
    Blob b;
    b.record(14, {{-4, 52}, {102, -2}, {200, 60}, {94, 88}}, {}, 10, 6, 17, 12);
    b.record(7, {{1, 1}}, {0x10, 0x20, 0x30, 0x40, 0x50}, 5, 3, 19, 8);
    b.record(21, {}, {}, 3, 2, 51, 9);
    b.record(0, {}, {7}, 4, 4, 20, 4);
    b.record(15, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}}, {}, 9, 5, 17, 12);
    // The fixed seed makes every run damage the data in the same way, so a failure can be
    // repeated.
    std::mt19937 rng(20261227);
    int64_t refused = 0, read = 0;
    for (int iter = 0; iter < 100000; ++iter) {
        std::vector<uint8_t> d = b.bytes;
        // Kind 0 only truncates, kind 1 only flips bits, and kind 2 does both.
        const int kind = iter % 3;
        if (kind != 1)
            d.resize(rng() % (d.size() + 1));
        // Truncation can leave no bytes at all, and the modulo below would then divide by zero.
        if (kind != 0 && !d.empty())
            for (int k = 0; k < 1 + int(rng() % 3); ++k)
                d[rng() % d.size()] ^= uint8_t(1u << (rng() % 8));
        // An exact-size heap copy: the address sanitizer sees any read past
        // its end; key points stay on their 4-byte boundary.
        std::unique_ptr<uint32_t[]> copy(new uint32_t[(d.size() + 3) / 4 + 1]);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(copy.get());
        std::memcpy(bytes, d.data(), d.size());
        AFMHandle* h = nullptr;
        AFM_InitialEngine(nullptr, &h);
        const int64_t rc = AFM_SetModelData(h, bytes, int64_t(d.size()));
        ASSERT_TRUE(rc == 0 || rc == -1508) << rc;
        (rc == 0 ? read : refused) += 1;
        // Checked after a refusal too, since records read before the bad one stay in their slots.
        for (const AFMModel* m : allSlots(h)) {
            if (m->keyPointCount > 0) {
                const uint8_t* k = reinterpret_cast<const uint8_t*>(m->keyPoints);
                ASSERT_GE(k, bytes);
                // Each key point is two 4-byte integers.
                ASSERT_LE(k + 8 * m->keyPointCount, bytes + d.size());
            }
            for (int p = 0; p < 4; ++p)
                if (m->image.plane[p] != nullptr) {
                    ASSERT_GE(m->image.plane[p], bytes);
                    // Widened to 64 bits because a damaged pitch or height could overflow a 32-bit
                    // product and hide a bad plane.
                    ASSERT_LE(m->image.plane[p] + int64_t(m->image.pitch[p]) * m->image.height, bytes + d.size());
                    ASSERT_GE(m->image.pitch[p], m->image.width);
                }
        }
        AFM_UnInitialEngine(h);
    }
    // Both outcomes must turn up often, or the loop would have exercised only one path of the
    // reader.
    EXPECT_GT(refused, 1000);
    EXPECT_GT(read, 100);
}

TEST(ModelData, TheBuiltInBytesAreWhatTheScriptWrites)
{
    // Written by the MakeupModelData.Generate fixture.
    const char* path = AFM_FRESH_MODEL_DATA;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::vector<uint8_t> fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length is asserted first, which keeps the comparison below inside both arrays.
    ASSERT_EQ(int64_t(fresh.size()), kAFMBuiltinModelDataSize);
    EXPECT_EQ(std::memcmp(fresh.data(), g_afmBuiltinModelData, fresh.size()), 0);
}

} // namespace
