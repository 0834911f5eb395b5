/*
 * Runs one of three ONNX networks, chosen by a parameter, over a BGR buffer. run() feeds
 * syncProcessBGR() the controller's own image, runEngine() a picture given by the caller. There
 * the function is read once, its model is loaded from the Qt resources and the matching runner
 * fills the output. m_mutex keeps runs apart from each other and from the release of the image,
 * while the parameter has its own lock and can be set during a run.
 */
#include "pipeline/PXAIEngineController.h"

#include "dnn/opencv/DnnRunners.h"
#include "imaging/PXErrors.h"
#include "pipeline/PXMath.h"
#include "pipeline/PXNetworkRun.h"
#include "pipeline/PXPreviewRun.h"

#include <QDebug>

PXAIEngineController::PXAIEngineController() = default;

PXAIEngineController::~PXAIEngineController()
{
    // Qualified, since a virtual call in a destructor does not reach derived classes; it waits
    // here for a run that still holds the lock.
    PXAIEngineController::releaseEngine();
}

// The empty default is relied on twice: modelByteArray() loads nothing for it, and
// syncProcessBGR() uses it to turn away values outside the enum.
QString PXAIEngineController::modelResource(PXAIParameters::enAIFunction function)
{
    switch (function) {
    case PXAIParameters::AI_LOWLIGHT:
        return QStringLiteral(":/ai/retouch/retouchmodels/lowlight_12_12_cv.onnx");
    case PXAIParameters::AI_DEHAZE:
        return QStringLiteral(":/ai/retouch/retouchmodels/dehaze_aod_256_256_cv.onnx");
    case PXAIParameters::AI_DENOISE:
        return QStringLiteral(":/ai/retouch/retouchmodels/denoise_dudenet_512_512_cv.onnx");
    default:
        return QString();
    }
}

void PXAIEngineController::openEngine(const QImage& image)
{
    PXBaseEngineController::openEngine(image);
}

void PXAIEngineController::openEngine(const PXBGRData* image, QImage alphaMask)
{
    PXBaseEngineController::openEngine(image, alphaMask);
}

void PXAIEngineController::releaseInternalData()
{
    PXBaseEngineController::releaseInternalData();
}

void PXAIEngineController::releaseEngine()
{
    // No engine is kept between runs; taking the lock waits for a run.
    QMutexLocker locker(&m_mutex);
}

// Takes parameterLock only, so the caller does not wait for a running network; a run already past
// its snapshot keeps the old function.
void PXAIEngineController::setAIEngineParam(const PXAIParameters& param)
{
    QMutexLocker locker(&parameterLock);
    m_aiParam = param;
}

QByteArray PXAIEngineController::modelByteArray(PXAIParameters::enAIFunction function)
{
    const QString resource = modelResource(function);
    if (resource.isEmpty())
        return QByteArray();
    return loadModel(resource, false);
}

int PXAIEngineController::run(PXBGRData* output, const tagTransformInfo& transform)
{
    Q_UNUSED(transform);
    // Held from the null check to the end of the network, so releaseInternalData() cannot free the
    // image in between. syncProcessBGR() locks m_mutex again on the same thread, so it has to be a
    // recursive mutex.
    QMutexLocker locker(&m_mutex);
    if (!output || !m_imageData)
        return PX_ERR_NO_IMAGE;
    return syncProcessBGR(m_imageData->data, m_imageData->width, m_imageData->height, m_imageData->stride,
                          output->data, output->width, output->height, output->stride);
}

int PXAIEngineController::syncProcessBGR(unsigned char* src, int srcWidth, int srcHeight, int srcStride,
                                         unsigned char* dst, int dstWidth, int dstHeight, int dstStride)
{
    QMutexLocker locker(&m_mutex);
    const PXNetworkRun::Rows source{src, srcWidth, srcHeight, srcStride};
    const PXNetworkRun::Rows destination{dst, dstWidth, dstHeight, dstStride};
    // A nonzero code ends the run before any row is copied or written.
    if (const int code = PXNetworkRun::checkRows(source, destination))
        return code;

    const PXAIParameters::enAIFunction function = snapshot(m_aiParam).function;
    if (function == PXAIParameters::AI_NONE) {
        PXNetworkRun::copyRows(source, destination);
        return 0;
    }
    if (modelResource(function).isEmpty())
        return 0; // a function outside the table writes nothing

    const QByteArray model = modelByteArray(function);
    if (model.isEmpty()) {
        qWarning().noquote() << "AI tool: the network model" << modelResource(function) << "is missing";
        PXNetworkRun::copyRows(source, destination);
        return PX_ERR_MODEL_MISSING;
    }
    return PXNetworkRun::guarded("AI tool", source, destination, [&] {
        const char* bytes = model.constData();
        const unsigned long length = (unsigned long)model.size();
        switch (function) {
        case PXAIParameters::AI_LOWLIGHT:
            cv::enlightenONNX::DnnEnlighten().run(bytes, length, src, srcWidth, srcHeight, srcStride, dst, dstWidth,
                                                  dstHeight, dstStride);
            break;
        case PXAIParameters::AI_DEHAZE:
            cv::dehazeONNX::DnnDehaze().run(bytes, length, src, srcWidth, srcHeight, srcStride, dst, dstWidth,
                                            dstHeight, dstStride);
            break;
        // Only AI_DENOISE can arrive here: AI_NONE and values without a model have returned above.
        // A new function with a model needs its own case, or it would run the denoiser.
        default:
            cv::denoiseONNX::DnnDenoise().run(bytes, length, src, srcWidth, srcHeight, srcStride, dst, dstWidth,
                                              dstHeight, dstStride);
            break;
        }
        return 0;
    });
}

int PXAIEngineController::syncProcessYUV(__tag_IMG_OFFSCREEN* input, __tag_IMG_OFFSCREEN* output)
{
    QMutexLocker locker(&m_mutex);
    if (!input || !output)
        return PX_ERR_INVALID_ARGUMENT;
    PXMath::copyOffscreen(input, output);
    return 0;
}

// Works on the given picture alone, so no image needs to be open in the controller.
QImage PXAIEngineController::runEngine(const QImage& image)
{
    return PXPreviewRun::run(image, [this](PXBGRData& source, PXBGRData& destination) {
        return syncProcessBGR(source.data, source.width, source.height, source.stride, destination.data,
                              destination.width, destination.height, destination.stride);
    });
}
