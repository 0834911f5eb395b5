/*
 * Runs face retouching and face masks over a picture held by the base controller. A full run
 * retouches in YUV when there are faces and non-default settings, or else copies the BGR rows, and
 * then draws the masks over the result. The two sync methods each run one of these stages on
 * buffers the caller passes in. The engines are built on first use and kept until releaseEngine().
 * m_mutex guards them and is taken again by nested calls, so it must be recursive; the settings
 * are written under parameterLock instead, so changing them needn't wait for a run.
 */
#include "pipeline/PXFaceEngineController.h"

#include <cstring>

#include "imaging/PXErrors.h"
#include "pipeline/PXMath.h"

PXFaceEngineController::PXFaceEngineController()
{
    // A run copies or converts the private image into the whole output.
    setWritesWholeOutput(true);
}

PXFaceEngineController::~PXFaceEngineController()
{
    // The class is named because a virtual call would not reach a derived override from a
    // destructor anyway.
    PXFaceEngineController::releaseEngine();
}

void PXFaceEngineController::openEngine(const QImage& image)
{
    PXBaseEngineController::openEngine(image);
}

void PXFaceEngineController::openEngine(const PXBGRData* image, QImage alphaMask)
{
    PXBaseEngineController::openEngine(image, alphaMask);
}

void PXFaceEngineController::releaseInternalData()
{
    PXBaseEngineController::releaseInternalData();
}

// Pointers handed out earlier by the two engine getters dangle after this. The next getter call
// builds a new engine, the salon one from the faces listed at that time.
void PXFaceEngineController::releaseEngine()
{
    QMutexLocker locker(&m_mutex);
    m_faceSalonEngine.reset();
    m_faceMaskEngine.reset();
}

void PXFaceEngineController::setFaceEngineParam(const PXFaceSalonParameters& parameters)
{
    QMutexLocker locker(&parameterLock);
    m_settings.face = parameters;
}

void PXFaceEngineController::setFaceMaskParam(const PXFaceMaskParam& parameters)
{
    QMutexLocker locker(&parameterLock);
    m_settings.masks = parameters;
}

PXFaceSalonEngine* PXFaceEngineController::faceSalonEngine()
{
    QMutexLocker locker(&m_mutex);
    if (!m_faceSalonEngine) {
        // The engine keeps faces of its own: later changes to this list do
        // not reach it.
        std::vector<std::shared_ptr<PXFace>> copies;
        copies.reserve(m_faces.size());
        for (const auto& face : m_faces)
            copies.push_back(std::make_shared<PXFace>(*face));
        m_faceSalonEngine = std::make_unique<PXFaceSalonEngine>(std::move(copies));
        // This binding matters to callers who take the engine directly; retouchYUV() binds it to
        // its own output before each run.
        if (m_yuvInput)
            m_faceSalonEngine->resetEngine(m_yuvInput);
    }
    return m_faceSalonEngine.get();
}

PXFaceMaskEngine* PXFaceEngineController::faceMaskEngine()
{
    QMutexLocker locker(&m_mutex);
    if (!m_faceMaskEngine)
        m_faceMaskEngine = std::make_unique<PXFaceMaskEngine>();
    return m_faceMaskEngine.get();
}

// Reads m_faces, so the caller must hold m_mutex, as run() and retouchYUV() do.
bool PXFaceEngineController::retouches(const PXFaceSalonParameters& face)
{
    return !m_faces.empty() && !PXFaceSalonParameters::isDefaultParameters(face);
}

int PXFaceEngineController::run(PXBGRData* output, const tagTransformInfo& transform)
{
    Q_UNUSED(transform);
    QMutexLocker locker(&m_mutex);
    if (!output || !m_imageData)
        return PX_ERR_NO_IMAGE;
    // Only the sizes must match; the strides may differ, since the copy below goes row by row.
    if (output->width != m_imageData->width || output->height != m_imageData->height)
        return PX_ERR_SIZE;
    // One copy serves the whole run, so a setter called meanwhile can't mix old and new values.
    const Settings settings = snapshot(m_settings);

    int retouchCode = PX_OK;
    if (retouches(settings.face)) {
        if (!m_yuvInput)
            return PX_ERR_NO_MEMORY;
        // Must be read before ensureYuvOutput(), which may create the buffer.
        const bool fresh = !m_yuvOutput;
        __tag_IMG_OFFSCREEN* yuvOutput = ensureYuvOutput();
        if (!yuvOutput)
            return PX_ERR_NO_MEMORY;
        // The first run binds the engine to a copy of the input, never to
        // an unwritten buffer; later runs to the previous result.
        if (fresh)
            PXMath::copyOffscreen(m_yuvInput, yuvOutput);
        retouchCode = retouchYUV(m_yuvInput, yuvOutput, settings.face);
        PXMath::YUYV2BGR(yuvOutput, output);
    } else {
        // Three bytes per pixel without the row's padding: a width of 5 copies 15 bytes, even
        // where the stride is 16.
        const std::size_t row = std::size_t(m_imageData->width) * 3;
        for (int y = 0; y < m_imageData->height; ++y)
            std::memcpy(output->data + std::size_t(y) * output->stride,
                        m_imageData->data + std::size_t(y) * m_imageData->stride, row);
    }
    // Source and destination are the same buffer, so the masks land on top of the retouched or
    // copied picture.
    const int maskCode = applyMasks(output->data, output->width, output->height, output->stride, output->data,
                                    output->width, output->height, output->stride, settings.masks);
    // A retouch that failed is reported, not passed off as done.
    return retouchCode != PX_OK ? retouchCode : maskCode;
}

int PXFaceEngineController::retouchYUV(__tag_IMG_OFFSCREEN* input, __tag_IMG_OFFSCREEN* output,
                                       const PXFaceSalonParameters& face)
{
    QMutexLocker locker(&m_mutex);
    if (!input || !output)
        return PX_ERR_INVALID_ARGUMENT;
    if (!retouches(face)) {
        PXMath::copyOffscreen(input, output);
        return PX_OK;
    }
    PXFaceSalonEngine* engine = faceSalonEngine();
    engine->resetEngine(output);
    // Every face gets the same settings. The index counts the engine's own copies, made in the
    // order of m_faces.
    for (int i = 0; i < int(m_faces.size()); ++i)
        engine->setEngineParam(&face, i);
    return int(engine->runEngine(input, output));
}

int PXFaceEngineController::applyMasks(unsigned char* src, int srcWidth, int srcHeight, int srcStride,
                                       unsigned char* dst, int dstWidth, int dstHeight, int dstStride,
                                       const PXFaceMaskParam& masks)
{
    QMutexLocker locker(&m_mutex);
    PXFaceMaskEngine* engine = faceMaskEngine();
    engine->setMaskParam(masks);
    return engine->runEngine(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride);
}

// Applies the face settings only; masks are left to syncProcessBGR().
int PXFaceEngineController::syncProcessYUV(__tag_IMG_OFFSCREEN* input, __tag_IMG_OFFSCREEN* output)
{
    return retouchYUV(input, output, snapshot(m_settings).face);
}

int PXFaceEngineController::syncProcessBGR(unsigned char* src, int srcWidth, int srcHeight, int srcStride,
                                           unsigned char* dst, int dstWidth, int dstHeight, int dstStride)
{
    return applyMasks(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride,
                      snapshot(m_settings).masks);
}
