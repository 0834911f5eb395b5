#pragma once
// A stand-in for the face matting's skin extractor: it keeps what each
// call receives and returns the codes a test scripts. One global recorder,
// reset by each test; the calls may come from several threads (each call
// holds the recorder's lock while it runs).
#include "face/image/FRMask.h"
#include "face/matting/ASESkinExtract.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace asefake {

struct Face
{
    FRRect rect;
    bool hasOrientation;
    int32_t orientation;
    bool hasPoints;
    std::vector<__tag_point> points;
    int64_t count;
};

struct Call
{
    std::string name;   // "image" or "video"
    ASEHandle* handle;
    bool hasImage;
    FMImg image;
    bool hasFaces;
    int32_t faceCount;
    std::vector<Face> faces;
    FMMask mask;
};

struct Recorder
{
    long createCode = 0;
    long extractCode = 0;
    int created = 0;
    int released = 0;
    std::vector<ASEHandle*> live;
    std::vector<Call> calls;
    uint8_t fill = 0;   // written over the mask on success
    // When set, called on success instead of the fill, to draw the mask.
    std::function<void(const FMImg* image, const FRFaceInfo* faces, FMMask* mask)> paint;
};

Recorder& recorder();
void reset();
// A handle the test owns, as a caller keeping an extractor for video would.
ASEHandle* callerHandle();

} // namespace asefake

// Defined by the stand-in only: a test that needs the real extractor
// declares it weak and skips when it is linked.
extern "C" bool ase_recording_stand_in();
