#pragma once

#include <memory>

#include "face/salon/PXFaceSalonEngine.h"
#include "face/salon/PXFaceSalonParameters.h"
#include "pipeline/PXBaseEngineController.h"
#include "pipeline/PXFaceMaskEngine.h"

// The controller of Face Clean and Face Mosaic (one instance per panel). A
// run retouches the faces found at opening through the face-salon engine on
// the YUYV copy (Face Clean), then hides faces by mosaic or blur on the BGR
// result (Face Mosaic). When the retouch pass has nothing to do (no faces,
// default parameters) the private copy is taken
// as it is, without the detour through 4:2:2 YUYV, so a mosaic changes the
// masked faces and nothing else.
class PXFaceEngineController : public PXBaseEngineController
{
    Q_OBJECT
public:
    PXFaceEngineController();
    ~PXFaceEngineController() override;

public Q_SLOTS:
    void openEngine(const QImage& image) override;
    void openEngine(const PXBGRData* image, QImage alphaMask) override;
    int run(PXBGRData* output, const tagTransformInfo& transform) override;
    void releaseInternalData() override;
    void releaseEngine() override;
    // The masks of the current settings from src into dst (may be one buffer).
    virtual int syncProcessBGR(unsigned char* src, int srcWidth, int srcHeight, int srcStride, unsigned char* dst,
                               int dstWidth, int dstHeight, int dstStride);
    // The face retouch of the current settings from input into output (0x501);
    // a plain copy when there is nothing to retouch.
    virtual int syncProcessYUV(__tag_IMG_OFFSCREEN* input, __tag_IMG_OFFSCREEN* output);

public:
    // One record for every face (Face Clean, before each run).
    void setFaceEngineParam(const PXFaceSalonParameters& parameters);
    // The list of masks (Face Mosaic, before each run).
    void setFaceMaskParam(const PXFaceMaskParam& parameters);

    // The face salon engine over a copy of the faces, made on first use and
    // then bound to the YUYV copy.
    PXFaceSalonEngine* faceSalonEngine();
    PXFaceMaskEngine* faceMaskEngine();

private:
    struct Settings
    {
        PXFaceSalonParameters face;
        PXFaceMaskParam masks;
    };
    bool retouches(const PXFaceSalonParameters& face);
    int retouchYUV(__tag_IMG_OFFSCREEN* input, __tag_IMG_OFFSCREEN* output, const PXFaceSalonParameters& face);
    int applyMasks(unsigned char* src, int srcWidth, int srcHeight, int srcStride, unsigned char* dst, int dstWidth,
                   int dstHeight, int dstStride, const PXFaceMaskParam& masks);

    std::unique_ptr<PXFaceSalonEngine> m_faceSalonEngine;
    std::unique_ptr<PXFaceMaskEngine> m_faceMaskEngine;
    Settings m_settings;
};
