// The per-face parameter blocks: reset values, the availability rule by
// landmark count and blocking, and the merge of a caller's block — one
// table of handle status x caller status x landmark count x blocked.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "face/salon/FSFaceParam.h"

namespace {

// Checks the per-face blocks at three points: after a reset, through the status setter and getter,
// and after a merge of a caller's block into the handle's. The expected result is worked out here
// by feature name, apart from the code under test, and the position in this table ties each name
// to the status array that FSStatusArray returns for the same index. The order must therefore
// match that function's, or the wrong feature gets compared. Block i is read and written at slot i
// of its status arrays.
const char* const kNames[kFSStatusArrayCount] = {
    "deblemish", "eyeBright", "dePouch", "teeth", "shine", "soften", "whiten", "foundation", "mend",
    "bronzer", "reserved", "iris", "lens", "eyeShadow", "upperLine", "lowerLine", "upperLash", "lowerLash",
    "blush", "lipstick", "reshape5", "reshape2", "reshape3", "reshape4", "reshape1"};

// What a landmark count cannot carry, written out by name.
std::set<std::string> unavailableFor(int count)
{
    // These seven are lost at every count but 95. The sets grow as the count falls: 7 names at 16,
    // 14 at 4 and 18 at 0.
    const std::set<std::string> eyes = {"upperLine", "lowerLine", "eyeShadow", "upperLash", "lowerLash",
                                        "reshape5", "reshape4"};
    if (count == 95)
        return {};
    if (count == 16)
        return eyes;
    std::set<std::string> s = eyes;
    for (const char* n : {"deblemish", "eyeBright", "dePouch", "iris", "lens", "blush", "lipstick"})
        s.insert(n);
    // Four points still carry teeth and three of the reshapes; with none, those go too, and only
    // the six skin features and the reserved slot remain.
    if (count != 4)
        for (const char* n : {"teeth", "reshape2", "reshape3", "reshape1"})
            s.insert(n);
    return s;
}

bool needsLandmarks(const std::string& n)
{
    static const std::set<std::string> skinOnly = {"shine", "soften", "whiten", "foundation", "mend", "bronzer"};
    // Any name outside the set counts as needing landmarks, so the reserved slot is expected to be
    // blocked as well.
    return skinOnly.count(n) == 0;
}

TEST(FSFaceParam, ResetValues)
{
    FSFaceParam b;
    FSResetFaceParam(&b);
    // Every face slot is checked, not just one. Indices 15 and 17 are lowerLine and lowerLash, the
    // two that reset to 0.
    for (int k = 0; k < kFSStatusArrayCount; ++k)
        for (int i = 0; i < kFSMaxFaces; ++i)
            ASSERT_EQ(FSStatusArray(&b, k)[i], (k == 15 || k == 17) ? 0 : 4) << kNames[k];
    EXPECT_EQ(b.dePouch.level, 75);
    EXPECT_EQ(b.whiten.whiteLevel, 30);
    EXPECT_EQ(b.whiten.ruddyLevel, 30);
    EXPECT_EQ(b.foundation.colour, 0xEAC599);
    EXPECT_EQ(b.foundation.level, 50);
    EXPECT_EQ(b.shineRemoval.area, 45);
    EXPECT_EQ(b.iris.colour, 0x808080);
    EXPECT_EQ(b.upperEyeLine.colour, 0x1E2229);
    EXPECT_EQ(b.upperEyeLash.colour, 0x30394A);
    EXPECT_EQ(b.blush.colour[0], 0x5D3BFE);
    EXPECT_EQ(b.eyeShadow.colour[0], 0x45423E);
    EXPECT_EQ(b.lipstick.colour, 0x6278DF);
    EXPECT_EQ(b.lipstick.glossIntensity, 0);
    EXPECT_EQ(b.reshape1.level, 30);
    EXPECT_EQ(b.reshape2.level, 50);
    EXPECT_EQ(b.mend.level, 50);
}

TEST(FSFaceParam, SetAndGetStatus)
{
    uint8_t s[kFSMaxFaces] = {};
    // Index -1 addresses all faces at once when setting; when reading, it gives 0.
    FS_Set_Status(s, 2, -1);
    EXPECT_EQ(std::count(s, s + kFSMaxFaces, 2), kFSMaxFaces);
    FS_Set_Status(s, 1, 31);
    FS_Set_Status(s, 1, 32);   // outside: nothing
    // Slot 31 is the last valid one; slot 30 still holding 2 shows that a single write leaves its
    // neighbour alone.
    EXPECT_EQ(FS_Get_Status(s, 31), 1);
    EXPECT_EQ(FS_Get_Status(s, 30), 2);
    EXPECT_EQ(FS_Get_Status(s, -1), 0);
    EXPECT_EQ(FS_Get_Status(nullptr, -1), 0);
    EXPECT_EQ(FS_Get_Status(s, 32), 0);
}

// Face 5 of a handle after an update (every status off, then availability),
// merged with a caller status for every record.
TEST(FSFaceParam, MergeTableOverStatusCountAndBlocking)
{
    const int face = 5;
    for (int count : {95, 16, 4, 0})
        for (bool blocked : {false, true})
            for (uint8_t caller : {0, 1, 2, 7}) {
                // Static blocks keep their contents from one combination to the next, so the face
                // under test is reset in both on each pass.
                static FSFaceParam handle[kFSMaxFaces], given[kFSMaxFaces];
                FSResetFaceParam(&handle[face]);
                for (int k = 0; k < kFSStatusArrayCount; ++k)
                    FSStatusArray(&handle[face], k)[face] = FS_STATUS_OFF;
                // Availability marks what the count or blocking rules out; the loop after it turns
                // on only the records still off, so those marks survive into the merge.
                FSApplyAvailability(&handle[face], count, blocked, face);
                // A previous merge left the records on: caller 0 keeps that.
                for (int k = 0; k < kFSStatusArrayCount; ++k)
                    if (FSStatusArray(&handle[face], k)[face] == FS_STATUS_OFF)
                        FSStatusArray(&handle[face], k)[face] = FS_STATUS_ON;
                FSResetFaceParam(&given[face]);
                for (int k = 0; k < kFSStatusArrayCount; ++k)
                    FSStatusArray(&given[face], k)[face] = caller;
                // 77 differs from the reset level of 50, so the check at the end can tell whether
                // the level was copied.
                given[face].soften.level = 77;
                // The third argument is a face count, so face + 1 is the smallest that reaches
                // face 5.
                FSMergeFaceParam(handle, given, face + 1, nullptr);
                const std::set<std::string> gone = unavailableFor(count);
                for (int k = 0; k < kFSStatusArrayCount; ++k) {
                    const std::string n = kNames[k];
                    uint8_t want;
                    // Blocking is tested first and wins over a low count: upperLine with 4 points
                    // is BLOCKED when blocked, UNAVAILABLE otherwise, whatever the caller asks.
                    // Caller 0 and the unknown value 7 both leave the record on.
                    if (blocked && needsLandmarks(n))
                        want = FS_STATUS_BLOCKED;
                    else if (gone.count(n))
                        want = FS_STATUS_UNAVAILABLE;
                    else if (caller == 1 || caller == 2)
                        want = caller;
                    else
                        want = FS_STATUS_ON;
                    ASSERT_EQ(FSStatusArray(&handle[face], k)[face], want)
                        << n << " count " << count << " blocked " << blocked << " caller " << int(caller);
                }
                // Soften is never blocked or unavailable, so only the caller's status decides: 1
                // brings the level along, while 0, 2 and 7 leave 50.
                EXPECT_EQ(handle[face].soften.level, caller == 1 ? 77 : 50);
            }
}

TEST(FSFaceParam, MergeCopiesValuesByTheirRules)
{
    static FSFaceParam handle[2], given[2];
    for (FSFaceParam* b : {&handle[1], &given[1]}) {
        FSResetFaceParam(b);
        for (int k = 0; k < kFSStatusArrayCount; ++k)
            FSStatusArray(b, k)[1] = k == 0 ? FS_STATUS_OFF : FS_STATUS_ON;
    }
    // The models stay empty; only their addresses are compared.
    AFMModel lineModel{}, shadowModel{};
    handle[1].upperEyeLine.model = &lineModel;
    handle[1].lowerEyeLash.model = &lineModel;
    handle[1].iris.model = &lineModel;
    given[1].eyeBrightening.level = -1;   // keeps 50
    given[1].foundation.colour = 0x123456;
    // A negative level is skipped on its own: the colour set beside it is still taken and the
    // level stays 50.
    given[1].foundation.level = -5;
    given[1].upperEyeLine.model = nullptr;  // line models only when set
    given[1].iris.model = nullptr;          // other models always
    given[1].eyeShadow.model = &shadowModel;
    given[1].eyeShadow.colourCount = 2;
    given[1].eyeShadow.sparkleIntensity[0] = 40;
    // Unlike the levels above, a negative sparkle within the colour count ends up as 0.
    given[1].eyeShadow.sparkleIntensity[1] = -1;
    given[1].eyeShadow.sparkleIntensity[2] = 90;   // beyond the colour count
    given[1].lipstick.glossIntensity = 60;
    FSMergeFaceParam(handle, given, 2, nullptr);
    EXPECT_EQ(handle[1].eyeBrightening.level, 50);
    EXPECT_EQ(handle[1].foundation.colour, 0x123456);
    EXPECT_EQ(handle[1].foundation.level, 50);
    EXPECT_EQ(handle[1].upperEyeLine.model, &lineModel);
    EXPECT_EQ(handle[1].lowerEyeLash.model, &lineModel);
    EXPECT_EQ(handle[1].iris.model, nullptr);
    EXPECT_EQ(handle[1].eyeShadow.model, &shadowModel);
    EXPECT_EQ(handle[1].eyeShadow.sparkleIntensity[0], 40);
    EXPECT_EQ(handle[1].eyeShadow.sparkleIntensity[1], 0);
    EXPECT_EQ(handle[1].eyeShadow.sparkleIntensity[2], 0);
    EXPECT_EQ(handle[1].lipstick.glossIntensity, 60);

    // A face the selection leaves out is not touched.
    const int64_t selection[2] = {1, 0};
    // The lipstick status is still on in the caller's block, so only the zero in the selection
    // keeps this 10 from replacing 50.
    given[1].lipstick.intensity = 10;
    FSMergeFaceParam(handle, given, 2, selection);
    EXPECT_EQ(handle[1].lipstick.intensity, 50);
}

} // namespace
