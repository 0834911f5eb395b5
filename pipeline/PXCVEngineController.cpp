#include "pipeline/PXCVEngineController.h"

#include "QtAlgorithms/QOpenCV/cvengine/PXCVEngine.h"
#include "imaging/PXErrors.h"
#include "imaging/PXParallel.h"
#include "pipeline/PXMath.h"

#include <cstring>

PXCVEngineController::PXCVEngineController()
{
    // A run copies or converts the private image into the whole output.
    setWritesWholeOutput(true);
}

PXCVEngineController::~PXCVEngineController()
{
    PXCVEngineController::releaseEngine();
}

void PXCVEngineController::openEngine(const QImage& image)
{
    PXBaseEngineController::openEngine(image);
    prepareCVEngine();
}

void PXCVEngineController::openEngine(const PXBGRData* image, QImage alphaMask)
{
    PXBaseEngineController::openEngine(image, alphaMask);
    prepareCVEngine();
}

void PXCVEngineController::prepareCVEngine()
{
    QMutexLocker locker(&m_mutex);
    // The YUYV copy serves only noise reduction: it is made again when a run
    // first asks for it.
    PXMath::freeOffscreen(m_yuvInput, true);
    m_yuvInput = nullptr;
    // The highlight and shadow masks describe this opening's private copy;
    // they are made on the first run that recovers highlights or shadows.
    m_masksReady = false;
    cvEngine();
}

void PXCVEngineController::ensureMasks()
{
    QMutexLocker locker(&m_mutex);
    if (m_masksReady || !m_imageData)
        return;
    cvEngine()->setImage(m_imageData->data, m_imageData->width, m_imageData->height, m_imageData->stride);
    m_masksReady = true;
}

void PXCVEngineController::releaseInternalData()
{
    PXBaseEngineController::releaseInternalData();
}

void PXCVEngineController::releaseEngine()
{
    QMutexLocker locker(&m_mutex);
    delete m_lomoEngine;
    m_lomoEngine = nullptr;
    delete m_denoiseEngine;
    m_denoiseEngine = nullptr;
    delete m_cvEngine;
    m_cvEngine = nullptr;
    m_masksReady = false;
}

void PXCVEngineController::setLomoEngineParam(const PXLomoEngineParam& param)
{
    QMutexLocker locker(&parameterLock);
    m_settings.lomo = param;
}

void PXCVEngineController::setDenoiseEngineParam(const PXDenoiseParameters& param)
{
    QMutexLocker locker(&parameterLock);
    m_settings.denoise = param;
}

void PXCVEngineController::setCVEngineParam(const PXCVParameters& param)
{
    QMutexLocker locker(&parameterLock);
    m_settings.cv = param;
}

PXLomoEngine* PXCVEngineController::lomoEngine()
{
    QMutexLocker locker(&m_mutex);
    if (!m_lomoEngine)
        m_lomoEngine = new PXLomoEngine(m_imageData ? m_imageData->width : 0, m_imageData ? m_imageData->height : 0);
    return m_lomoEngine;
}

PXDenoiseEngine* PXCVEngineController::denoiseEngine()
{
    QMutexLocker locker(&m_mutex);
    if (!m_denoiseEngine)
        m_denoiseEngine = new PXDenoiseEngine(nullptr);
    return m_denoiseEngine;
}

PXCVEngine* PXCVEngineController::cvEngine()
{
    QMutexLocker locker(&m_mutex);
    if (!m_cvEngine)
        m_cvEngine = new PXCVEngine;
    return m_cvEngine;
}

int PXCVEngineController::run(PXBGRData* output, const tagTransformInfo& transform)
{
    Q_UNUSED(transform);
    QMutexLocker locker(&m_mutex);
    if (!output || !m_imageData)
        return PX_ERR_NO_IMAGE;
    if (output->width != m_imageData->width || output->height != m_imageData->height)
        return PX_ERR_SIZE;
    // One consistent set of settings for the whole run.
    const Settings settings = snapshot(m_settings);

    if (settings.denoise.luminLevel == 0 && settings.denoise.colorLevel == 0) {
        // Without noise reduction the other steps work on a copy of the BGR
        // image itself: a detour through the YUYV copy would share the colour
        // of each pixel pair and lose detail on every run.
        // In bands on the thread pool: one thread cannot keep the memory
        // busy at camera resolution.
        const std::size_t row = std::size_t(m_imageData->width) * 3;
        const PXBGRData* input = m_imageData;
        PXParallelRows(input->height, [=](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                std::memcpy(output->data + std::size_t(y) * output->stride,
                            input->data + std::size_t(y) * input->stride, row);
        });
        return processBGR(output->data, output->width, output->height, output->stride, settings);
    }

    if (!m_yuvInput) {
        m_yuvInput = PXMath::createOffscreen(IMG_FMT_YUYV, m_imageData->width, m_imageData->height);
        if (!m_yuvInput)
            return PX_ERR_NO_MEMORY;
        PXMath::BGR2YUYV(m_imageData, m_yuvInput);
    }
    __tag_IMG_OFFSCREEN* yuvOutput = ensureYuvOutput();
    if (!yuvOutput)
        return PX_ERR_NO_MEMORY;
    const int denoiseCode = processYUV(m_yuvInput, yuvOutput, settings.denoise);
    if (denoiseCode != 0)
        return denoiseCode;
    PXMath::YUYV2BGR(yuvOutput, output);
    return processBGR(output->data, output->width, output->height, output->stride, settings);
}

int PXCVEngineController::syncProcessYUV(__tag_IMG_OFFSCREEN* input, __tag_IMG_OFFSCREEN* output)
{
    return processYUV(input, output, snapshot(m_settings).denoise);
}

int PXCVEngineController::syncProcessBGR(unsigned char* data, int width, int height, int stride)
{
    return processBGR(data, width, height, stride, snapshot(m_settings));
}

int PXCVEngineController::processYUV(__tag_IMG_OFFSCREEN* input, __tag_IMG_OFFSCREEN* output,
                                     const PXDenoiseParameters& denoise)
{
    QMutexLocker locker(&m_mutex);
    if (!input || !output)
        return PX_ERR_INVALID_ARGUMENT;
    PXMath::copyOffscreen(input, output);
    PXDenoiseEngine* engine = denoiseEngine();
    if (denoise.luminLevel == 0 && denoise.colorLevel == 0)
        return 0;
    engine->setDenoiseLuminLevel(denoise.luminLevel);
    engine->setDenoiseColorLevel(denoise.colorLevel);
    ++m_denoiseCalls;
    // A failed noise reduction fails the run rather than passing the
    // undenoised image off as the result.
    return engine->denoise(input, output);
}

int PXCVEngineController::processBGR(unsigned char* data, int width, int height, int stride,
                                     const Settings& settings)
{
    QMutexLocker locker(&m_mutex);
    if (!data)
        return PX_ERR_INVALID_ARGUMENT;
    PXCVEngine* cv = cvEngine();
    if (settings.cv.highlight != 0 || settings.cv.shadow != 0)
        ensureMasks();
    cv->setEngineParam(settings.cv);
    cv->runEngine(data, width, height, stride, data, width, height, stride);

    PXLomoEngine* lomo = lomoEngine();
    lomo->setEngineParam(settings.lomo);
    if (!lomo->runLomo(data, width, height, stride))
        return PX_ERR_FAILED;
    return 0;
}
