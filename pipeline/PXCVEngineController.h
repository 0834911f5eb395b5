#pragma once

#include "QtAlgorithms/QOpenCV/cvengine/PXCVParameters.h"
#include "engines/denoise/PXDenoiseEngine.h"
#include "engines/tone/PXLomoEngine.h"
#include "pipeline/PXBaseEngineController.h"

#include <atomic>

class PXCVEngine;

// The Adjust tool's controller. One run, always from the private copy: with
// noise reduction on, YUYV copy -> luminance and colour noise reduction ->
// BGR; with both levels at 0, a plain copy of the BGR image. Then haze,
// highlights and shadows, then the tone chain.
class PXCVEngineController : public PXBaseEngineController
{
    Q_OBJECT
public:
    PXCVEngineController();
    ~PXCVEngineController() override;

public Q_SLOTS:
    void openEngine(const QImage& image) override;
    void openEngine(const PXBGRData* image, QImage alphaMask) override;
    int run(PXBGRData* output, const tagTransformInfo& transform) override;
    void releaseInternalData() override;
    void releaseEngine() override;
    // In place on one BGR buffer: haze, highlights and shadows, then the tone chain.
    virtual int syncProcessBGR(unsigned char* data, int width, int height, int stride);
    // Noise reduction of a YUYV image into another (a plain copy when both levels are 0).
    virtual int syncProcessYUV(__tag_IMG_OFFSCREEN* input, __tag_IMG_OFFSCREEN* output);

public:
    void setLomoEngineParam(const PXLomoEngineParam& param);
    void setDenoiseEngineParam(const PXDenoiseParameters& param);
    void setCVEngineParam(const PXCVParameters& param);

    PXLomoEngine* lomoEngine();
    PXDenoiseEngine* denoiseEngine();
    PXCVEngine* cvEngine();

    // How many times noise reduction was asked of the engine.
    int denoiseCalls() const { return m_denoiseCalls.load(); }

private:
    struct Settings
    {
        PXLomoEngineParam lomo;
        PXDenoiseParameters denoise;
        PXCVParameters cv;
    };
    int processYUV(__tag_IMG_OFFSCREEN* input, __tag_IMG_OFFSCREEN* output, const PXDenoiseParameters& denoise);
    int processBGR(unsigned char* data, int width, int height, int stride, const Settings& settings);
    void prepareCVEngine();
    // The highlight and shadow masks of the private copy, made once per
    // opening when a run first needs them.
    void ensureMasks();

    PXLomoEngine* m_lomoEngine = nullptr;
    PXDenoiseEngine* m_denoiseEngine = nullptr;
    PXCVEngine* m_cvEngine = nullptr;
    Settings m_settings;
    bool m_masksReady = false;
    std::atomic<int> m_denoiseCalls{0};
};
