#pragma once

// Makeup template files: tagged little-endian records that set one face's
// makeup and skin statuses, levels and colours and load the models (a
// picture with key points) into the handle's model slots.
//
// Every record is checked against the data's length; the file is parsed
// into temporaries and committed only when every record is sound, so a
// short or bad file (-1508) leaves the block, the slots and the template
// name byte for byte as they were. Each simple, foundation and model record
// ends with a name sub-record (i32 4, u32 length, the bytes padded to 4;
// length 0 allowed). Loaded planes are stored at pitch = row bytes rounded
// up to 4. A model's key points must lie on its picture (0 <= x < width,
// 0 <= y < height); one outside it makes the record bad.
//
// Encoded images (model kind 2) go through the handle's FSImageDecodeFn,
// which returns its plane at pitch = bytes per pixel × width rounded up to
// 4. An image starting with "Qzv" is scrambled: the remaining bytes are
// exclusive-or'ed with kFSScrambleKey, then the first kFSScrambleSwapBytes
// bytes of the result (fewer when shorter, an even count) have the two
// bytes of each 16-bit word swapped. The template writer uses the same.

#include <cstdint>

#include "face/salon/FSHandle.h"

constexpr uint8_t kFSScrambleKey = 0x5A;
constexpr int64_t kFSScrambleSwapBytes = 64;

// Features that only template files carry; no pass applies them.
struct FSTemplateFeatureA
{
    uint8_t status[kFSMaxFaces];
    int64_t extra;
    int64_t level;
    int32_t colour;
    const AFMModel* model;
};

struct FSTemplateFeature
{
    uint8_t status[kFSMaxFaces];
    int64_t level;
    const AFMModel* model;
};

// The template-side block: the face block's records and features A-D.
struct FSFeatureParam
{
    FSFaceParam face;
    FSTemplateFeatureA featureA;
    FSTemplateFeature featureB;
    FSTemplateFeature featureC;
    FSTemplateFeature featureD;
};

// 0; -4 a null handle; -1508 a short or bad record (nothing changed).
int64_t FS_LoadParamFromConfig(FSHandle* h, FSFaceParam* block, const uint8_t* data, int64_t length);
// The slot's name; null for a null slot.
const char* FS_GetModelName(void* unused, const FSModelSlot* slot);

void _AFFParam2Feature(const FSFaceParam* in, FSFeatureParam* out);
void _FeatureParam2AFF(const FSFeatureParam* in, FSFaceParam* out);
bool FSIsAllOn(const uint8_t* status);
// The scramble of the bytes after "Qzv", in place: FSUnscramble for the
// reader, FSScramble (its inverse) for the writer.
void FSUnscramble(uint8_t* bytes, int64_t n);
void FSScramble(uint8_t* bytes, int64_t n);
