/*
 * Repaints an image with the network of the chosen style and writes it at the destination's size.
 * A table maps style ids to runners and model paths; run() and runEngine() both end in
 * syncProcessBGR(), which gets the model bytes, makes and opens a network, shrinks the input where
 * needed and scales the result back. The network lives for one run only. The inherited mutex is
 * held for the whole run, and a failure after the size check leaves the source's pixels in the
 * destination.
 */
#include "pipeline/PXStylizeEngineController.h"

#include "dnn/dynamic/DynamicOnnxModels.h"
#include "dnn/opencv/DnnRunners.h"
#include "imaging/PXErrors.h"
#include "pipeline/PXNetworkRun.h"
#include "pipeline/PXPreviewRun.h"

#include <opencv2/imgproc.hpp>

#include <QDebug>

#include <algorithm>

namespace {

constexpr long long kOrtPixelLimit = 1440000;
constexpr long long kCvPixelLimit = 4000000;
constexpr unsigned int kOrtThreads = 4;

// Indexed directly by style id, so the rows must stand in enum order without gaps. Sealed rows
// hold a path that goes through modelPath(); the other models are Qt resources, whose paths start
// with a colon.
const PXStyleModel kStyles[] = {
    {PXStyleOriginal, "Original", PXStyleRunner::None, "", false},
    {PXStyleVanGogh, "Van Gogh", PXStyleRunner::OrtStyleTransfer, "/Models/Style/vangoghs.onnx", true},
    {PXStyleMonet, "Monet", PXStyleRunner::OrtStyleTransfer, "/Models/Style/monets.onnx", true},
    {PXStyleCezanne, "Cezanne", PXStyleRunner::OrtStyleTransfer, "/Models/Style/cezannes.onnx", true},
    {PXStyleUkiyoe, "Ukiyoe", PXStyleRunner::OrtStyleTransfer, "/Models/Style/ukiyoes.onnx", true},
    {PXStylePortrait, "Portrait", PXStyleRunner::OrtCartoon,
     ":/ai/cartoon/cartoonmodels/cartoon_portrait_dynamic_axes.onnx", false},
    {PXStyleClassic, "Classic", PXStyleRunner::CvCartoon, ":/ai/cartoon/cartoonmodels/cartoon_lifestyle.pb", false},
    {PXStyleCandy, "Candy", PXStyleRunner::CvStyleTransfer, "/Models/Style/candys.onnx", true},
    {PXStyleMosaic, "Mosaic", PXStyleRunner::CvStyleTransfer, "/Models/Style/mosaics.onnx", true},
    {PXStylePointillism, "Pointillism", PXStyleRunner::CvStyleTransfer, "/Models/Style/pointilisms.onnx", true},
    {PXStyleNeonLight, "Neon Light", PXStyleRunner::CvStyleTransfer, "/Models/Style/rainprincesss.onnx", true},
    {PXStyleUdine, "Udine", PXStyleRunner::CvStyleTransfer, "/Models/Style/udnies.onnx", true},
    {PXStyleStarryNight, "Starry Night", PXStyleRunner::CvStyleTransfer, "/Models/Style/starrys.onnx", true},
};

// The onnxruntime models: opened from the bytes, run on the image.
template <class Model>
class OrtNetwork : public PXStylizeEngineController::Network
{
public:
    explicit OrtNetwork(const char* logId) : m_model(logId, kOrtThreads) {}
    bool open(const QByteArray& model) override { return m_model.open(model.constData(), (unsigned long)model.size()); }
    void run(const cv::Mat& input, cv::Mat& output) override { m_model.run(input, output); }

private:
    Model m_model;
};

// The OpenCV runners read the network inside their run: opening keeps the bytes.
template <class Runner>
class CvNetwork : public PXStylizeEngineController::Network
{
public:
    // Succeeds for any non-empty model: bytes the runner cannot read show only in run(), so such a
    // model ends with PX_ERR_NETWORK_FAILED and not PX_ERR_MODEL_INVALID.
    bool open(const QByteArray& model) override
    {
        m_model = model;
        return !m_model.isEmpty();
    }
    void run(const cv::Mat& input, cv::Mat& output) override
    {
        cv::Mat source = input;
        Runner().run(m_model.constData(), (unsigned long)m_model.size(), source, output);
    }

private:
    QByteArray m_model;
};

} // namespace

PXStylizeEngineController::PXStylizeEngineController() = default;

PXStylizeEngineController::~PXStylizeEngineController()
{
    PXStylizeEngineController::releaseEngine();
}

const PXStyleModel* PXStylizeEngineController::styleModel(int id)
{
    // The upper bound is the last enum value and must move when a style is added at the end.
    if (id < 0 || id > PXStyleStarryNight)
        return nullptr;
    return &kStyles[id];
}

long long PXStylizeEngineController::pixelLimit(int id)
{
    const PXStyleModel* style = styleModel(id);
    if (!style)
        return 0;
    switch (style->runner) {
    case PXStyleRunner::OrtStyleTransfer:
    case PXStyleRunner::OrtCartoon:
        return kOrtPixelLimit;
    case PXStyleRunner::CvCartoon:
    case PXStyleRunner::CvStyleTransfer:
        return kCvPixelLimit;
    // No runner means no limit: networkInputSize() keeps the image's size when it is given 0.
    default:
        return 0;
    }
}

cv::Size PXStylizeEngineController::networkInputSize(int width, int height, long long limit)
{
    const long long pixels = (long long)width * height;
    if (limit <= 0 || pixels <= limit)
        return cv::Size(width, height);
    // Rounds the quotient up. For 6000 x 4000 under 1,440,000, u is 17 and the network reads 352 x
    // 235; under 4,000,000, u is 6 and it reads 1000 x 666. Dividing both sides cuts the pixel
    // count by about u squared, so the result lies below the limit. The lower bound of 1 keeps a
    // very thin image from getting an empty side.
    const long long u = (pixels + limit - 1) / limit;
    return cv::Size(std::max(1, int(width / u)), std::max(1, int(height / u)));
}

void PXStylizeEngineController::openEngine(const QImage& image)
{
    PXBaseEngineController::openEngine(image);
}

void PXStylizeEngineController::openEngine(const PXBGRData* image, QImage alphaMask)
{
    PXBaseEngineController::openEngine(image, alphaMask);
}

void PXStylizeEngineController::releaseInternalData()
{
    PXBaseEngineController::releaseInternalData();
}

void PXStylizeEngineController::releaseEngine()
{
    // No engine is kept between runs; taking the lock waits for a run.
    QMutexLocker locker(&m_mutex);
}

QByteArray PXStylizeEngineController::styleModelByteArray(enPXStyleID id)
{
    const PXStyleModel* style = styleModel(id);
    if (!style)
        return loadModel(QString(), true);
    if (style->runner == PXStyleRunner::None)
        return QByteArray();
    const QString path = QString::fromUtf8(style->model);
    return style->sealed ? loadModel(modelPath(path), true) : loadModel(path, false);
}

std::unique_ptr<PXStylizeEngineController::Network> PXStylizeEngineController::makeNetwork(enPXStyleID id)
{
    const PXStyleModel* style = styleModel(id);
    // An unknown id is treated as None and yields null, which syncProcessBGR() counts as not
    // opened.
    switch (style ? style->runner : PXStyleRunner::None) {
    case PXStyleRunner::OrtStyleTransfer:
        return std::make_unique<OrtNetwork<StyleTransferONNX>>("StyleTransfer");
    case PXStyleRunner::OrtCartoon:
        return std::make_unique<OrtNetwork<CartoonStyleONNX>>("CartoonStyle");
    case PXStyleRunner::CvCartoon:
        return std::make_unique<CvNetwork<cv::styletransferTensorFlow::DnnCartoon>>();
    case PXStyleRunner::CvStyleTransfer:
        return std::make_unique<CvNetwork<cv::styletransferONNX::DnnStyleTransfer>>();
    default:
        return nullptr;
    }
}

int PXStylizeEngineController::run(PXBGRData* output, const tagTransformInfo& transform)
{
    Q_UNUSED(transform);
    // Taken before m_imageData is looked at. syncProcessBGR() locks it again on the same thread,
    // so the mutex has to be recursive.
    QMutexLocker locker(&m_mutex);
    if (!output || !m_imageData)
        return PX_ERR_NO_IMAGE;
    return syncProcessBGR(m_imageData->data, m_imageData->width, m_imageData->height, m_imageData->stride,
                          output->data, output->width, output->height, output->stride);
}

int PXStylizeEngineController::syncProcessBGR(unsigned char* src, int srcWidth, int srcHeight, int srcStride,
                                              unsigned char* dst, int dstWidth, int dstHeight, int dstStride)
{
    QMutexLocker locker(&m_mutex);
    // Read once, so a style picked while the run is going cannot mix one style's model with
    // another's runner.
    const enPXStyleID id = styleId.load();
    const PXStyleModel* style = styleModel(id);
    if (!style)
        return 0; // an id outside the table writes nothing
    const PXNetworkRun::Rows source{src, srcWidth, srcHeight, srcStride};
    const PXNetworkRun::Rows destination{dst, dstWidth, dstHeight, dstStride};
    if (const int code = PXNetworkRun::checkRows(source, destination))
        return code;
    if (style->runner == PXStyleRunner::None) {
        PXNetworkRun::copyRows(source, destination);
        return 0;
    }

    const QByteArray model = styleModelByteArray(id);
    if (model.isEmpty()) {
        qWarning().noquote() << "Style tool: the model of" << style->name << "(" << style->model << ") is missing";
        PXNetworkRun::copyRows(source, destination);
        return PX_ERR_MODEL_MISSING;
    }

    std::unique_ptr<Network> network;
    bool opened = false;
    // Caught apart from the run below, so that a runtime refusing the model gives
    // PX_ERR_MODEL_INVALID; an exception leaves `opened` false and ends in the same branch as a
    // plain refusal.
    try {
        network = makeNetwork(id);
        opened = network && network->open(model);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Style tool: the model of" << style->name << "cannot be opened:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Style tool: the model of" << style->name << "cannot be opened";
    }
    if (!opened) {
        PXNetworkRun::copyRows(source, destination);
        return PX_ERR_MODEL_INVALID;
    }

    return PXNetworkRun::guarded("Style tool", source, destination, [&] {
        // Both Mats wrap the caller's rows without copying; the strides account for padding at row
        // ends.
        const cv::Mat in(srcHeight, srcWidth, CV_8UC3, src, size_t(srcStride));
        cv::Mat out(dstHeight, dstWidth, CV_8UC3, dst, size_t(dstStride));
        const cv::Size inputSize = networkInputSize(srcWidth, srcHeight, pixelLimit(id));
        // Starts as a second header on the source; a resize to another size allocates new storage,
        // so the source's pixels stay untouched.
        cv::Mat input = in;
        if (inputSize != in.size())
            cv::resize(in, input, inputSize, 0, 0, cv::INTER_LINEAR);
        cv::Mat result;
        network->run(input, result);
        if (result.empty() || result.type() != CV_8UC3) {
            // An OpenCV runner ends silently on a network it could not read.
            qWarning().noquote() << "Style tool: the network of" << style->name << "gave no image";
            PXNetworkRun::copyRows(source, destination);
            // The cast gives this return the same type as the `return 0` below, as the lambda's
            // return type is deduced from both.
            return int(PX_ERR_NETWORK_FAILED);
        }
        // `out` already has the requested size and type, so resize() and copyTo() write straight
        // into the destination buffer instead of allocating. Testing the result's own size also
        // covers a network whose output differs from its input.
        if (result.size() != out.size())
            cv::resize(result, out, out.size(), 0, 0, cv::INTER_CUBIC);
        else
            result.copyTo(out);
        return 0;
    });
}

QImage PXStylizeEngineController::runEngine(const QImage& image)
{
    // Runs on the calling thread and waits for a run in progress. A non-zero code discards the
    // destination, so a failed preview gives a null image, not the fallback copy; an unknown style
    // id gives a plain copy.
    return PXPreviewRun::run(image, [this](PXBGRData& source, PXBGRData& destination) {
        return syncProcessBGR(source.data, source.width, source.height, source.stride, destination.data,
                              destination.width, destination.height, destination.stride);
    });
}
