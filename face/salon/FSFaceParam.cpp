/*
 * Keeps the per-face parameter blocks consistent: it resets them, marks what a face cannot take
 * and merges a caller's wishes into them. A single table of byte offsets lets the reset, the
 * availability marking and the merge reach every status array by index instead of by record name.
 * A block normally goes through reset first, then availability, then merge, because the merge
 * refuses any effect whose status byte already says blocked or unavailable. Each block carries
 * status bytes for all 32 faces, yet the availability rule and the merge touch just the byte of
 * the face being handled.
 */
#include "face/salon/FSFaceParam.h"

#include <cstddef>
#include <cstring>
#include <iterator>

namespace {

// Position in this table is the status index used by copyRecord, the enum below and the lists in
// FSApplyAvailability, so entries cannot be reordered alone. The reshape records do not run in
// numeric order: index 20 is reshape5, 21 to 23 are reshape2 to reshape4, and 24 is reshape1.
constexpr size_t kStatusOffsets[kFSStatusArrayCount] = {
    offsetof(FSFaceParam, deblemish),     offsetof(FSFaceParam, eyeBrightening), offsetof(FSFaceParam, dePouch),
    offsetof(FSFaceParam, teethWhitening), offsetof(FSFaceParam, shineRemoval),  offsetof(FSFaceParam, soften),
    offsetof(FSFaceParam, whiten),        offsetof(FSFaceParam, foundation),     offsetof(FSFaceParam, mend),
    offsetof(FSFaceParam, bronzer),       offsetof(FSFaceParam, reserved),       offsetof(FSFaceParam, iris),
    offsetof(FSFaceParam, lens),          offsetof(FSFaceParam, eyeShadow),      offsetof(FSFaceParam, upperEyeLine),
    offsetof(FSFaceParam, lowerEyeLine),  offsetof(FSFaceParam, upperEyeLash),   offsetof(FSFaceParam, lowerEyeLash),
    offsetof(FSFaceParam, blush),         offsetof(FSFaceParam, lipstick),       offsetof(FSFaceParam, reshape5),
    offsetof(FSFaceParam, reshape2),      offsetof(FSFaceParam, reshape3),       offsetof(FSFaceParam, reshape4),
    offsetof(FSFaceParam, reshape1),
};

// Zero is a real level and is copied; just a negative one leaves the target as it was. With 50
// stored, a caller's 0 gives 0 and a caller's -1 leaves 50. There is no upper limit here.
void setLevel(int64_t& to, int64_t from)
{
    if (from >= 0)
        to = from;
}

// A null template keeps the one already held, so a caller can switch a line or lash on without
// naming a template. Such a caller cannot clear a template this way.
void setModelIfGiven(const AFMModel*& to, const AFMModel* from)
{
    if (from != nullptr)
        to = from;
}

// Copies the values of status array k from the caller's block.
void copyRecord(FSFaceParam& h, const FSFaceParam& c, int k)
{
    // Index 0 has no case and ends in default, since the deblemish record holds nothing but its
    // status bytes. The numbers follow kStatusOffsets, so a new record needs an entry in both
    // places.
    switch (k) {
    case 1: setLevel(h.eyeBrightening.level, c.eyeBrightening.level); break;
    case 2: setLevel(h.dePouch.level, c.dePouch.level); break;
    case 3: setLevel(h.teethWhitening.level, c.teethWhitening.level); break;
    case 4:
        setLevel(h.shineRemoval.level, c.shineRemoval.level);
        setLevel(h.shineRemoval.area, c.shineRemoval.area);
        break;
    case 5: setLevel(h.soften.level, c.soften.level); break;
    case 6:
        setLevel(h.whiten.whiteLevel, c.whiten.whiteLevel);
        setLevel(h.whiten.ruddyLevel, c.whiten.ruddyLevel);
        break;
    case 7:
        h.foundation.colour = c.foundation.colour;
        setLevel(h.foundation.level, c.foundation.level);
        break;
    case 8: setLevel(h.mend.level, c.mend.level); break;
    case 9: setLevel(h.bronzer.level, c.bronzer.level); break;
    case 10:
        setLevel(h.reserved.level, c.reserved.level);
        h.reserved.extra = c.reserved.extra;
        break;
    case 11:
        setLevel(h.iris.intensity, c.iris.intensity);
        h.iris.colour = c.iris.colour;
        h.iris.model = c.iris.model;
        break;
    case 12:
        setLevel(h.lens.intensity, c.lens.intensity);
        h.lens.model = c.lens.model;
        break;
    case 13: {
        FSEyeShadowRecord& e = h.eyeShadow;
        const FSEyeShadowRecord& f = c.eyeShadow;
        std::memcpy(e.intensity, f.intensity, sizeof e.intensity);
        e.intensityCount = f.intensityCount;
        std::memcpy(e.colour, f.colour, sizeof e.colour);
        e.colourCount = f.colourCount;
        e.model = f.model;
        // The number of sparkle levels taken follows the colour count, held to the four slots of
        // the array: a count of 6 reads four levels and a count of -1 reads none. The bound keeps
        // a caller's count from indexing past sparkleIntensity.
        const int64_t sparkles = f.colourCount < 0 ? 0 : (f.colourCount > 4 ? 4 : f.colourCount);
        for (int64_t i = 0; i < sparkles; ++i)
            setLevel(e.sparkleIntensity[i], f.sparkleIntensity[i]);
        e.sparkleModel = f.sparkleModel;
        setLevel(e.glitterIntensity, f.glitterIntensity);
        e.glitterModel = f.glitterModel;
        break;
    }
    case 14:
        setLevel(h.upperEyeLine.intensity, c.upperEyeLine.intensity);
        h.upperEyeLine.colour = c.upperEyeLine.colour;
        setModelIfGiven(h.upperEyeLine.model, c.upperEyeLine.model);
        break;
    case 15: setModelIfGiven(h.lowerEyeLine.model, c.lowerEyeLine.model); break;
    case 16:
        setLevel(h.upperEyeLash.intensity, c.upperEyeLash.intensity);
        h.upperEyeLash.colour = c.upperEyeLash.colour;
        setModelIfGiven(h.upperEyeLash.model, c.upperEyeLash.model);
        break;
    case 17: setModelIfGiven(h.lowerEyeLash.model, c.lowerEyeLash.model); break;
    case 18:
        std::memcpy(h.blush.intensity, c.blush.intensity, sizeof h.blush.intensity);
        h.blush.intensityCount = c.blush.intensityCount;
        std::memcpy(h.blush.colour, c.blush.colour, sizeof h.blush.colour);
        h.blush.colourCount = c.blush.colourCount;
        h.blush.model = c.blush.model;
        break;
    case 19:
        setLevel(h.lipstick.intensity, c.lipstick.intensity);
        setLevel(h.lipstick.glossIntensity, c.lipstick.glossIntensity);
        h.lipstick.colour = c.lipstick.colour;
        h.lipstick.model = c.lipstick.model;
        break;
    case 20: setLevel(h.reshape5.level, c.reshape5.level); break;
    case 21: setLevel(h.reshape2.level, c.reshape2.level); break;
    case 22: setLevel(h.reshape3.level, c.reshape3.level); break;
    case 23: setLevel(h.reshape4.level, c.reshape4.level); break;
    case 24: setLevel(h.reshape1.level, c.reshape1.level); break;
    default: break;
    }
}

// Status-array indices by record.
enum : int {
    // Must agree with the order of kStatusOffsets. Indices 4 to 9, shine removal to bronzer, have
    // no name here because no availability list refers to them; those effects stay usable whatever
    // the landmarks are.
    kDeblemish = 0, kEyeBright = 1, kDePouch = 2, kTeeth = 3, kReserved = 10, kIris = 11, kLens = 12,
    kEyeShadow = 13, kUpperLine = 14, kLowerLine = 15, kUpperLash = 16, kLowerLash = 17, kBlush = 18,
    kLipstick = 19, kReshape5 = 20, kReshape2 = 21, kReshape3 = 22, kReshape4 = 23, kReshape1 = 24,
};

} // namespace

uint8_t* FSStatusArray(FSFaceParam* block, int k)
{
    // The status array is the first member of each record, so the record's offset is also that of
    // its byte 0. The index k is not checked and must lie in 0..24.
    return reinterpret_cast<uint8_t*>(block) + kStatusOffsets[k];
}

const uint8_t* FSStatusArray(const FSFaceParam* block, int k)
{
    return reinterpret_cast<const uint8_t*>(block) + kStatusOffsets[k];
}

void FS_Set_Status(uint8_t* status, uint8_t value, int64_t index)
{
    if (status == nullptr)
        return;
    if (index < 0)
        std::memset(status, value, kFSMaxFaces);
    else if (index < kFSMaxFaces)
        status[index] = value;
}

uint8_t FS_Get_Status(const uint8_t* status, int64_t index)
{
    if (status == nullptr || index < 0 || index >= kFSMaxFaces)
        return 0;
    return status[index];
}

void FSResetFaceParam(FSFaceParam* b)
{
    // The order matters: clearing first nulls the templates and zeroes the counts and spare room,
    // then the statuses are written over the zeros, then the defaults. Clearing later would wipe
    // both.
    std::memset(b, 0, sizeof *b);
    for (int k = 0; k < kFSStatusArrayCount; ++k)
        std::memset(FSStatusArray(b, k), FS_STATUS_UNAVAILABLE, kFSMaxFaces);
    // These two go back to 0 after the loop has set them to 4. A merge into a freshly reset block
    // can therefore already change the lower line and lash, while it skips every other effect.
    std::memset(b->lowerEyeLine.status, 0, kFSMaxFaces);
    std::memset(b->lowerEyeLash.status, 0, kFSMaxFaces);
    b->eyeBrightening.level = 50;
    b->dePouch.level = 75;
    b->teethWhitening.level = 50;
    b->shineRemoval.level = 50;
    b->shineRemoval.area = 45;
    b->soften.level = 50;
    b->whiten.whiteLevel = 30;
    b->whiten.ruddyLevel = 30;
    b->foundation.colour = 0xEAC599;
    b->foundation.level = 50;
    b->mend.level = 50;
    b->bronzer.level = 50;
    b->reserved.level = 50;
    b->iris.intensity = 50;
    b->iris.colour = 0x808080;
    b->lens.intensity = 50;
    for (int i = 0; i < 4; ++i)
        b->eyeShadow.intensity[i] = 50;
    b->eyeShadow.intensityCount = 1;
    b->eyeShadow.colour[0] = 0x45423E;
    b->eyeShadow.colourCount = 1;
    b->upperEyeLine.intensity = 50;
    b->upperEyeLine.colour = 0x1E2229;
    b->upperEyeLash.intensity = 50;
    b->upperEyeLash.colour = 0x30394A;
    for (int i = 0; i < 4; ++i)
        b->blush.intensity[i] = 50;
    b->blush.intensityCount = 1;
    b->blush.colour[0] = 0x5D3BFE;
    b->blush.colourCount = 1;
    b->lipstick.intensity = 50;
    b->lipstick.glossIntensity = 0;
    b->lipstick.colour = 0x6278DF;
    b->reshape5.level = 50;
    b->reshape2.level = 50;
    b->reshape3.level = 50;
    b->reshape4.level = 50;
    b->reshape1.level = 30;
}

void FSApplyAvailability(FSFaceParam* block, int64_t landmarkCount, bool blocked, int64_t face)
{
    if (block == nullptr || face < 0 || face >= kFSMaxFaces)
        return;
    // Each list names what is lost at one landmark count. With 16 points the eye makeup and two
    // reshape kinds go; with 4 points also deblemish, the eye and pouch effects, iris, lens, blush
    // and lipstick; with no known count teeth and the remaining reshape kinds as well.
    static constexpr int k16[] = {kUpperLine, kLowerLine, kEyeShadow, kUpperLash, kLowerLash, kReshape5, kReshape4};
    static constexpr int k4[] = {kDeblemish, kEyeBright, kDePouch, kIris,  kLens,     kUpperLine, kLowerLine,
                                 kEyeShadow, kUpperLash, kLowerLash, kBlush, kLipstick, kReshape5,  kReshape4};
    static constexpr int kNone[] = {kDeblemish, kEyeBright, kDePouch,  kTeeth,    kIris,     kLens,     kUpperLine,
                                    kLowerLine, kEyeShadow, kUpperLash, kLowerLash, kBlush,    kLipstick, kReshape5,
                                    kReshape2,  kReshape3,  kReshape4};
    static constexpr int kBlocked[] = {kDeblemish, kEyeBright, kDePouch,  kTeeth,    kReserved, kIris,
                                       kLens,      kUpperLine, kLowerLine, kEyeShadow, kUpperLash, kLowerLash,
                                       kBlush,     kLipstick,  kReshape5,  kReshape2,  kReshape3,  kReshape4,
                                       kReshape1};
    auto mark = [&](const int* list, size_t n, uint8_t value) {
        for (size_t i = 0; i < n; ++i)
            FSStatusArray(block, list[i])[face] = value;
    };
    // A full 95-point set supports everything, so the branch is empty on purpose: without it such
    // a face would fall into the last branch and lose nearly all effects.
    if (landmarkCount == 95) {
    } else if (landmarkCount == 16) {
        mark(k16, std::size(k16), FS_STATUS_UNAVAILABLE);
    } else if (landmarkCount == 4) {
        mark(k4, std::size(k4), FS_STATUS_UNAVAILABLE);
    } else {
        mark(kNone, std::size(kNone), FS_STATUS_UNAVAILABLE);
        FSStatusArray(block, kReshape1)[face] = FS_STATUS_UNAVAILABLE;
    }
    // Runs last so that 3 replaces a 4 written just above. A blocked face with count 0 has
    // lipstick first set to 4, then to 3, while soften keeps the status it had.
    if (blocked)
        mark(kBlocked, std::size(kBlocked), FS_STATUS_BLOCKED);
}

void FSMergeFaceParam(FSFaceParam* handleBlocks, const FSFaceParam* callerBlocks, int64_t count,
                      const int64_t* selection)
{
    if (handleBlocks == nullptr || callerBlocks == nullptr)
        return;
    const int64_t n = count < 0 ? 0 : (count > kFSMaxFaces ? kFSMaxFaces : count);
    for (int64_t i = 0; i < n; ++i) {
        if (selection != nullptr && selection[i] == 0)
            continue;
        FSFaceParam& h = handleBlocks[i];
        const FSFaceParam& c = callerBlocks[i];
        for (int k = 0; k < kFSStatusArrayCount; ++k) {
            // Face i uses byte i of block i on both sides, so a caller who fills byte 0 of every
            // block changes face 0 alone.
            uint8_t& hs = FSStatusArray(&h, k)[i];
            const uint8_t cs = FSStatusArray(&c, k)[i];
            // Blocked and unavailable are final for this frame: the caller can neither switch such
            // an effect on nor off, and its levels stay untouched too.
            if (hs == FS_STATUS_BLOCKED || hs == FS_STATUS_UNAVAILABLE)
                continue;
            // Values travel just with status 1. Switching off keeps the handle's levels and
            // templates, and any other caller status, including 0, changes nothing at all.
            if (cs == FS_STATUS_OFF) {
                hs = FS_STATUS_OFF;
            } else if (cs == FS_STATUS_ON) {
                hs = FS_STATUS_ON;
                copyRecord(h, c, k);
            }
        }
    }
}
