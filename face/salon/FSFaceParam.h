#pragma once

// The per-face parameter block of the face salon layer: for every skin
// feature, makeup effect and reshaping kind a status byte per face and the
// effect's levels, colours and templates; the reset values the handle
// writes on every face update, the availability rule that marks what a
// face's landmarks cannot carry, and the merge of a caller's blocks into
// the handle's.
//
// Statuses: 0 leave, 1 on, 2 off, 3 blocked (no usable landmarks), 4
// unavailable. Callers write 0 to 2; only the handle writes 3 and 4. Block i
// is read at byte i. Levels are 0..100; a negative level in a caller's
// block keeps the handle's. Colours are 0x00BBGGRR.

#include <cstdint>

#include "face/makeup/AFMModel.h"

constexpr int kFSMaxFaces = 32;

enum : uint8_t {
    FS_STATUS_LEAVE = 0,
    FS_STATUS_ON = 1,
    FS_STATUS_OFF = 2,
    FS_STATUS_BLOCKED = 3,
    FS_STATUS_UNAVAILABLE = 4,
};

struct FSLevelRecord
{
    uint8_t status[kFSMaxFaces];
    int64_t level;
};

struct FSShineRecord
{
    uint8_t status[kFSMaxFaces];
    int64_t level;
    int64_t area;
};

struct FSWhitenRecord
{
    uint8_t status[kFSMaxFaces];
    int64_t whiteLevel;
    int64_t ruddyLevel;
};

struct FSFoundationRecord
{
    uint8_t status[kFSMaxFaces];
    int32_t colour;
    int64_t level;
};

struct FSStatusRecord
{
    uint8_t status[kFSMaxFaces];
};

struct FSReservedRecord
{
    uint8_t status[kFSMaxFaces];
    int64_t level;
    int64_t extra;
};

struct FSIrisRecord
{
    uint8_t status[kFSMaxFaces];
    int64_t intensity;
    int32_t colour;
    const AFMModel* model;
};

struct FSLensRecord
{
    uint8_t status[kFSMaxFaces];
    int64_t intensity;
    const AFMModel* model;
};

struct FSEyeShadowRecord
{
    uint8_t status[kFSMaxFaces];
    int64_t intensity[4];
    int64_t intensityCount;
    int32_t colour[4];
    int64_t colourCount;
    const AFMModel* model;
    int64_t sparkleIntensity[4];
    int64_t extra;
    const AFMModel* sparkleModel;
    int64_t glitterIntensity;
    const AFMModel* glitterModel;
};

struct FSLineRecord
{
    uint8_t status[kFSMaxFaces];
    int64_t intensity;
    int32_t colour;
    const AFMModel* model;
};

struct FSModelRecord
{
    uint8_t status[kFSMaxFaces];
    const AFMModel* model;
};

struct FSBlushRecord
{
    uint8_t status[kFSMaxFaces];
    int64_t intensity[4];
    int64_t intensityCount;
    int32_t colour[4];
    int64_t colourCount;
    const AFMModel* model;
};

struct FSLipstickRecord
{
    uint8_t status[kFSMaxFaces];
    int64_t intensity;
    int64_t glossIntensity;
    int32_t colour;
    const AFMModel* model;
};

struct FSFaceParam
{
    FSStatusRecord deblemish;
    FSLevelRecord eyeBrightening;
    FSLevelRecord dePouch;
    FSLevelRecord teethWhitening;
    FSShineRecord shineRemoval;
    FSLevelRecord soften;
    FSWhitenRecord whiten;
    FSFoundationRecord foundation;
    FSLevelRecord mend;
    FSLevelRecord bronzer;
    FSReservedRecord reserved;      // filled by template files; no pass applies it
    FSIrisRecord iris;
    FSLensRecord lens;
    FSEyeShadowRecord eyeShadow;
    FSLineRecord upperEyeLine;
    FSModelRecord lowerEyeLine;
    FSLineRecord upperEyeLash;
    FSModelRecord lowerEyeLash;
    FSBlushRecord blush;
    FSLipstickRecord lipstick;
    FSLevelRecord reshape5;
    FSLevelRecord reshape2;
    FSLevelRecord reshape3;
    FSLevelRecord reshape4;
    FSLevelRecord reshape1;
    int64_t reservedRoom[16];       // room for further records; nothing reads it
};

constexpr int kFSStatusArrayCount = 25;

// The k-th status array of a block (0 deblemish .. 24 reshape kind 1), in
// record order.
uint8_t* FSStatusArray(FSFaceParam* block, int k);
const uint8_t* FSStatusArray(const FSFaceParam* block, int k);

// A negative index writes all 32 bytes; 0..31 one byte; 32 or more nothing.
void FS_Set_Status(uint8_t* status, uint8_t value, int64_t index);
// The byte at index; 0 for an index outside 0..31.
uint8_t FS_Get_Status(const uint8_t* status, int64_t index);

// The reset values of a face update: statuses 4 (the two lower-eye records
// 0), default levels and colours, no models.
void FSResetFaceParam(FSFaceParam* block);

// Marks in byte face of block what a landmark count cannot carry (4) and,
// for a blocked face, what needs landmarks (3).
void FSApplyAvailability(FSFaceParam* block, int64_t landmarkCount, bool blocked, int64_t face);

// Merges the caller's block i into the handle's block i for every face
// below count that selection admits (null: all; non-zero: process).
void FSMergeFaceParam(FSFaceParam* handleBlocks, const FSFaceParam* callerBlocks, int64_t count,
                      const int64_t* selection);
