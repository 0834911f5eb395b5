#pragma once

#include <QMutex>

#include <memory>
#include <vector>

#include "face/salon/PXFace.h"
#include "imaging/PXImageOffscreen.h"

// What a face pass needs of the face salon: bind a frame (the landmarks are
// tracked on it), give each face its parameters, and retouch every face from
// a source frame into a destination frame of the same format and size.
class PXFaceRetouchEngine
{
public:
    virtual ~PXFaceRetouchEngine() = default;
    // Binds the engine to `frame`. 0 on success.
    virtual long resetEngine(__tag_IMG_OFFSCREEN* frame) = 0;
    // Copies the parameters into face `index`'s slot; other indices are ignored.
    virtual void setEngineParam(const PXFaceSalonParameters* parameters, int index) = 0;
    // Copies source into destination and retouches every face there. 0 on
    // success; with no faces 0 and nothing written.
    virtual long runEngine(__tag_IMG_OFFSCREEN* source, __tag_IMG_OFFSCREEN* destination) = 0;
    virtual int faceCount() const = 0;
};

// The application's face-salon engine: one retouch slot per face (its
// parameters, rectangle, whole-degree orientation and landmark buffer).
// The face library that tracks the landmarks and retouches the skin is not
// part of this build: binding a frame keeps the previous landmarks, and a
// run with faces reports PX_ERR_UNAVAILABLE and writes nothing.
class PXFaceSalonEngine : public PXFaceRetouchEngine
{
public:
    explicit PXFaceSalonEngine(std::vector<std::shared_ptr<PXFace>> faces);
    ~PXFaceSalonEngine() override;

    long resetEngine(__tag_IMG_OFFSCREEN* frame) override;
    void setEngineParam(const PXFaceSalonParameters* parameters, int index) override;
    long runEngine(__tag_IMG_OFFSCREEN* source, __tag_IMG_OFFSCREEN* destination) override;
    int faceCount() const override;

    // Whether this build can retouch faces.
    static bool isAvailable() { return false; }
    // A copy of face `index`'s parameters (defaults for an index outside).
    PXFaceSalonParameters parameters(int index) const;
    int orientation(int index) const;

private:
    struct Slot
    {
        PXFaceSalonParameters parameters;
        QRect rect;
        int orientation = 0;
        std::vector<__tag_point> landmarks;
    };
    mutable QMutex m_lock;
    std::vector<Slot> m_slots;
};
