#pragma once

#include "pipeline/PXBaseEngineController.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <memory>

// The style of the AI Style Transfer and AI Cartoonization tools.
enum enPXStyleID : int {
    PXStyleOriginal = 0,
    PXStyleVanGogh = 1,
    PXStyleMonet = 2,
    PXStyleCezanne = 3,
    PXStyleUkiyoe = 4,
    PXStylePortrait = 5,
    PXStyleClassic = 6,
    PXStyleCandy = 7,
    PXStyleMosaic = 8,
    PXStylePointillism = 9,
    PXStyleNeonLight = 10,
    PXStyleUdine = 11,
    PXStyleStarryNight = 12,
};

// Which runtime and which kind of runner a style's network needs.
enum class PXStyleRunner {
    None,              // the image is copied
    OrtStyleTransfer,  // StyleTransferONNX on onnxruntime
    OrtCartoon,        // CartoonStyleONNX on onnxruntime
    CvCartoon,         // the TensorFlow cartoon on OpenCV's dnn module
    CvStyleTransfer,   // the ONNX painting styles on OpenCV's dnn module
};

// One row of the style table: what a style is called, what runs it and
// where its model lies (a sealed file of the bundle, or a compiled-in one).
struct PXStyleModel
{
    enPXStyleID id;
    const char* name;
    PXStyleRunner runner;
    const char* model;
    bool sealed;
};

// The controller of the AI Style Transfer and AI Cartoonization panels: one
// network chosen by `styleId` repaints the private copy into the document's
// working image. Large images go through the network reduced (by one integer
// factor on both sides) to at most 1,440,000 pixels on onnxruntime and
// 4,000,000 on OpenCV, and the result is enlarged back bicubically.
// A missing model, one that the runtime refuses and a network that fails
// end the run with a code (PX_ERR_MODEL_MISSING, PX_ERR_MODEL_INVALID,
// PX_ERR_NETWORK_FAILED) and a copy of the image in the output; no exception
// leaves a run or a preview.
class PXStylizeEngineController : public PXBaseEngineController
{
public:
    PXStylizeEngineController();
    ~PXStylizeEngineController() override;

    // The table's row of a style, null outside 0 to 12.
    static const PXStyleModel* styleModel(int id);
    // The pixel limit of a style's runner.
    static long long pixelLimit(int id);
    // The size the network reads for a w x h image under `limit`: the image's
    // own, or both sides divided by u = ceil(w * h / limit).
    static cv::Size networkInputSize(int width, int height, long long limit);

    void openEngine(const QImage& image) override;
    void openEngine(const PXBGRData* image, QImage alphaMask) override;
    int run(PXBGRData* output, const tagTransformInfo& transform) override;
    void releaseInternalData() override;
    void releaseEngine() override;
    virtual int syncProcessBGR(unsigned char* src, int srcWidth, int srcHeight, int srcStride, unsigned char* dst,
                               int dstWidth, int dstHeight, int dstStride);

    // The model bytes of a style: sealed files through modelPath, compiled-in
    // ones by their path; empty for 0 and unknown ids.
    QByteArray styleModelByteArray(enPXStyleID id);
    // The preview of a button: the current style on `image`; a null image
    // when the run fails.
    QImage runEngine(const QImage& image);

    // Written by the panels on the GUI thread, read by a run when it starts.
    std::atomic<enPXStyleID> styleId{PXStyleOriginal};

    // One network, opened from its model and run once; made per run by
    // makeNetwork.
    class Network
    {
    public:
        virtual ~Network() = default;
        // False when the model cannot be opened; may throw the runtime's exception.
        virtual bool open(const QByteArray& model) = 0;
        virtual void run(const cv::Mat& input, cv::Mat& output) = 0;
    };

protected:
    virtual std::unique_ptr<Network> makeNetwork(enPXStyleID id);
};
