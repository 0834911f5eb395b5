#pragma once

#include <QRecursiveMutex>

#include <array>
#include <memory>
#include <vector>

#include "face/salon/FSHandle.h"
#include "face/salon/PXFace.h"
#include "face/salon/PXFaceSalonParameters.h"
#include "imaging/PXImageOffscreen.h"

// The application's face salon engine: one face salon handle over a fixed
// list of faces (the first 32 of the list it is made from). resetEngine
// binds it to a YUV frame and tracks each face's landmarks there;
// setEngineParam stores one retouch record per face; runEngine turns each
// record into the face's parameter block, loads the makeup templates the
// record switches on and retouches every face from a source frame into a
// destination frame.
//
// Threads: two locks. The records lock guards the records and the point
// sets and is held only briefly, so the GUI thread can store records while
// a render runs. The render lock is held across everything that uses the
// handle (binding, templates, the retouch itself) and by the destructor, so
// a bind or the engine's end waits for a render in progress. The render
// lock is always taken before the records lock.
class PXFaceSalonEngine
{
public:
    explicit PXFaceSalonEngine(std::vector<std::shared_ptr<PXFace>> faces);
    ~PXFaceSalonEngine();
    PXFaceSalonEngine(const PXFaceSalonEngine&) = delete;
    PXFaceSalonEngine& operator=(const PXFaceSalonEngine&) = delete;

    // Binds the engine to a frame and copies each face's landmarks into its
    // point set: the faces' own when every face came with landmarks fitted
    // by the landmark network, otherwise tracked. 0 with no faces; otherwise the face update's code
    // (-201 when the engine has no handle); a failed update leaves the point
    // sets as they were.
    long resetEngine(__tag_IMG_OFFSCREEN* frame);
    // Binds again with the engine's own point sets as the landmarks. 2 with
    // no faces or no handle, else the face update's code.
    long updateEngine(__tag_IMG_OFFSCREEN* frame);
    // Stores a copy of the record for face `face`; an index outside the
    // faces changes nothing.
    void setEngineParam(const PXFaceSalonParameters* parameters, int face);
    // Retouches every face from src into dst (same format and size). 0 with
    // no faces (dst untouched); without a handle src is copied into dst and
    // -201 returned; otherwise the retouch's code.
    long runEngine(__tag_IMG_OFFSCREEN* src, __tag_IMG_OFFSCREEN* dst);
    // A face's point set out (at most 95 points, and the count) or in (the
    // count clamped to 0..95). Nothing without a handle or for an index
    // outside the faces; 0 in every case.
    long getFeaturePoints(int face, __tag_point* points, long* count);
    long setFeaturePoints(int face, __tag_point* points, long count);

    // The number of faces the engine holds (at most 32).
    int faceCount() const { return int(m_faceList.count); }

private:
    // The face update with the engine's own point sets as the landmarks;
    // the caller holds the render lock.
    int64_t updateFromPointSets(__tag_IMG_OFFSCREEN* frame);

    // Leads the object, in the face update's face-list layout.
    FSFaceInput m_faceList{};
    std::vector<PXFaceSalonParameters> m_records;
    std::vector<std::array<__tag_point, kFSLandmarkCount>> m_pointBuffers;
    // The points each update is given when they are supplied (the fitted
    // landmarks, or those set since): the update adjusts what it is given,
    // so it is never given its own adjusted points back.
    std::vector<std::array<__tag_point, kFSLandmarkCount>> m_givenPoints;
    std::vector<FRPointSet> m_pointSets;
    FSHandle* m_handle = nullptr;
    // Every face came with fitted landmarks (see the constructor).
    bool m_suppliedLandmarks = false;
    QRecursiveMutex m_recordsLock;
    QRecursiveMutex m_renderLock;
};
