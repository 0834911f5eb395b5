#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "face/salon/PXFace.h"
#include "face/salon/PXFaceSalonParameters.h"
#include "imaging/PXImageOffscreen.h"

// What the face tools need of the face-salon engine: one retouch slot per
// face, bound to a frame, given its parameters and run over all faces. The
// engine of the face library implements it and registers its maker with
// setFactory when it is linked in; until then create() gives nothing and the
// face tools' retouch pass is a plain copy.
class PXFaceSalonInterface
{
public:
    using Factory = std::function<std::unique_ptr<PXFaceSalonInterface>(std::vector<std::shared_ptr<PXFace>> faces)>;

    virtual ~PXFaceSalonInterface() = default;

    // Binds the engine to a frame (0x501) and reads each face's landmarks
    // from it. 0; a failure keeps the previous landmarks.
    virtual long resetEngine(__tag_IMG_OFFSCREEN* frame) = 0;
    // Copies the parameters into the slot of face `index`; other indices are
    // ignored.
    virtual void setEngineParam(const PXFaceSalonParameters* parameters, int index) = 0;
    // Copies source to destination (same format and size) and retouches
    // every face there; the engine's code, 0 on success.
    virtual long runEngine(__tag_IMG_OFFSCREEN* source, __tag_IMG_OFFSCREEN* destination) = 0;

    // The engine for a copy of these faces, or null when no engine is linked.
    static std::unique_ptr<PXFaceSalonInterface> create(std::vector<std::shared_ptr<PXFace>> faces);
    // Whether an engine is linked (a maker is registered).
    static bool isAvailable();
    // Registers the maker of the engine (an empty one removes it). Called
    // once at start-up, before any face tool is used.
    static void setFactory(Factory factory);
};
