/*
 * Implements the skin extractor's entry points so that a test can script their results and inspect
 * what they were given. Both extraction calls go through record, which logs the arguments in one
 * global Recorder and, when the scripted code is 0, draws the mask. ASE_Create and ASE_Release
 * keep that Recorder's live list and counters. These calls share one mutex, which recorder() and
 * reset() do not take, so a test uses those two while no other thread is calling.
 */
#include "face/matting/ase_recording_fake.h"

#include <algorithm>
#include <cstring>
#include <mutex>

struct ASEHandle
{
    int id;
};

extern "C" bool ase_recording_stand_in() { return true; }

namespace asefake {
namespace {

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

} // namespace

Recorder& recorder()
{
    static Recorder r;
    return r;
}

void reset() { recorder() = Recorder{}; }

ASEHandle* callerHandle()
{
    // Never enters the live list, so ASE_Release leaves this static object alone.
    static ASEHandle h{-1};
    return &h;
}

namespace {

long record(const char* name, ASEHandle* handle, const FMImg* image, const FRFaceInfo* faces, FMMask* mask)
{
    std::lock_guard<std::mutex> held(lock());
    Recorder& r = recorder();
    Call c{};
    c.name = name;
    c.handle = handle;
    c.hasImage = image != nullptr;
    if (image)
        c.image = *image;
    c.hasFaces = faces != nullptr;
    if (faces) {
        c.faceCount = faces->count;
        for (int32_t i = 0; i < faces->count; ++i) {
            Face f{};
            f.rect = faces->rects[i];
            f.hasOrientation = faces->orientations != nullptr;
            if (faces->orientations)
                f.orientation = faces->orientations[i];
            f.hasPoints = faces->pointSets != nullptr;
            if (faces->pointSets) {
                f.count = faces->pointSets[i].count;
                if (faces->pointSets[i].points)
                    f.points.assign(faces->pointSets[i].points, faces->pointSets[i].points + f.count);
            }
            c.faces.push_back(f);
        }
    }
    if (mask)
        c.mask = *mask;
    // Logged before drawing and also when a failure is scripted. The logged mask still points at
    // the caller's pixels.
    r.calls.push_back(c);
    // paint runs with the lock held, so it must not call an ASE function itself.
    if (r.extractCode == 0 && mask && mask->data && r.paint)
        r.paint(image, faces, mask);
    else if (r.extractCode == 0 && mask && mask->data)
        for (int32_t y = 0; y < mask->height; ++y)
            std::memset(mask->data + static_cast<ptrdiff_t>(y) * mask->pitch, r.fill, mask->width);
    return r.extractCode;
}

} // namespace
} // namespace asefake

long ASE_Create(void*, ASEHandle** handle)
{
    std::lock_guard<std::mutex> held(asefake::lock());
    asefake::Recorder& r = asefake::recorder();
    if (r.createCode != 0)
        return r.createCode;
    *handle = new ASEHandle{++r.created};
    r.live.push_back(*handle);
    return 0;
}

void ASE_Release(ASEHandle* handle)
{
    if (!handle)
        return;
    std::lock_guard<std::mutex> held(asefake::lock());
    asefake::Recorder& r = asefake::recorder();
    auto it = std::find(r.live.begin(), r.live.end(), handle);
    if (it != r.live.end()) {
        r.live.erase(it);
        ++r.released;
        delete handle;
    }
}

long ASE_Image_SkinExtract(ASEHandle* handle, const FMImg* image, const FRFaceInfo* faces, FMMask* mask)
{
    return asefake::record("image", handle, image, faces, mask);
}

long ASE_Video_SkinExtract(ASEHandle* handle, const FMImg* image, const FRFaceInfo* faces, FMMask* mask)
{
    return asefake::record("video", handle, image, faces, mask);
}
