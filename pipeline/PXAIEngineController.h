#pragma once

#include "pipeline/PXBaseEngineController.h"

#include <QString>

// The AI tool's function.
struct PXAIParameters
{
    enum enAIFunction : int {
        AI_NONE = 0,     // the image is copied
        AI_LOWLIGHT = 1, // low-light recovery
        AI_DEHAZE = 2,   // haze removal
        AI_DENOISE = 3,  // noise reduction
    };
    enAIFunction function = AI_NONE;
};

// The AI panel's controller: one of three networks, read from its
// compiled-in model on every run, over the private copy into the document's
// working image. A model that is missing or that the network runtime refuses,
// and a network that fails, end the run with a code of their own
// (PX_ERR_MODEL_MISSING, PX_ERR_NETWORK_FAILED) and the output holding a copy
// of the image; no exception leaves a run or a preview.
class PXAIEngineController : public PXBaseEngineController
{
    Q_OBJECT
public:
    PXAIEngineController();
    ~PXAIEngineController() override;

    // The compiled-in model of a function; empty for none and for values
    // outside the table.
    static QString modelResource(PXAIParameters::enAIFunction function);

public Q_SLOTS:
    void openEngine(const QImage& image) override;
    void openEngine(const PXBGRData* image, QImage alphaMask) override;
    int run(PXBGRData* output, const tagTransformInfo& transform) override;
    void releaseInternalData() override;
    void releaseEngine() override;
    // The current function from one BGR buffer into another of its size.
    virtual int syncProcessBGR(unsigned char* src, int srcWidth, int srcHeight, int srcStride, unsigned char* dst,
                               int dstWidth, int dstHeight, int dstStride);
    // A copy of the YUYV input.
    virtual int syncProcessYUV(__tag_IMG_OFFSCREEN* input, __tag_IMG_OFFSCREEN* output);

public:
    void setAIEngineParam(const PXAIParameters& param);
    PXAIParameters aiEngineParam() const { return snapshot(m_aiParam); }
    // The model bytes of a function (through loadModel); empty when there are none.
    QByteArray modelByteArray(PXAIParameters::enAIFunction function);
    // The preview of a button: the current function on `image`; a null image
    // when the run fails.
    QImage runEngine(const QImage& image);

private:
    PXAIParameters m_aiParam;
};
