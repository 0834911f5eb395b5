/*
 * Applies one selected effect to the private image, either through PXCVEffectEngine or as a film
 * look computed by PXFilmEngine from a table file. When the effect type asks for a face pass, run
 * first sends the image through YUYV into a private clone, which then replaces the original as the
 * source. syncProcessBGR picks the engine by type and writes the output. m_mutex covers the
 * images, the faces and the face engine; parameterLock covers the effect record, the film path and
 * the effect engine. Where both are held, m_mutex is taken first.
 */
#include "pipeline/PXEffectEngineController.h"

#include "imaging/PXErrors.h"
#include "pipeline/PXFilmTable.h"
#include "pipeline/PXMath.h"

namespace {

// Rows must stay in ascending type order without gaps: filmLook computes the index from the type
// and never compares the first column.
const PXFilmLook kFilmLooks[] = {
    {14, "Chill", FilmEffectType(4), FilmEffectModel(28), FilmGrainModel(0)},
    {15, "Psychedelic", FilmEffectType(4), FilmEffectModel(27), FilmGrainModel(0)},
    {16, "Kodak BW 400CN", FilmEffectType(3), FilmEffectModel(18), FilmGrainModel(13)},
    {17, "Kodak Tri-X 400", FilmEffectType(3), FilmEffectModel(19), FilmGrainModel(14)},
    {18, "Kodak T-Max 3200", FilmEffectType(3), FilmEffectModel(20), FilmGrainModel(15)},
    {19, "Fuji Neopan Acros 100", FilmEffectType(3), FilmEffectModel(21), FilmGrainModel(16)},
    {20, "Ilford Pan F Plus 50", FilmEffectType(3), FilmEffectModel(22), FilmGrainModel(17)},
    {21, "Ilford XP2", FilmEffectType(3), FilmEffectModel(23), FilmGrainModel(18)},
    {22, "Ilford Delta 400", FilmEffectType(3), FilmEffectModel(24), FilmGrainModel(19)},
    {23, "Ilford HP5 Plus 400", FilmEffectType(3), FilmEffectModel(25), FilmGrainModel(20)},
    {24, "Ilford HPS 800", FilmEffectType(3), FilmEffectModel(26), FilmGrainModel(21)},
};

// The film engine's failures in the pipeline's codes.
int pipelineCode(int filmCode)
{
    switch (filmCode) {
    case LK_OK: return PX_OK;
    case LK_ERR_NO_TABLE: return PX_ERR_UNAVAILABLE;
    case LK_ERR_MEMORY: return PX_ERR_NO_MEMORY;
    case LK_ERR_ARGUMENT: return PX_ERR_INVALID_ARGUMENT;
    default: return PX_ERR_FAILED;
    }
}

// Cleanup function for the QImage built in runEngine; Qt calls it with the PXBGRData once the last
// QImage sharing those pixels is gone.
void releaseBgr(void* data)
{
    delete static_cast<PXBGRData*>(data);
}

} // namespace

// Unlike the Adjust controller, this one does not declare that it writes the whole output, because
// a type that matches no effect and no film look leaves the output untouched.
PXEffectEngineController::PXEffectEngineController()
    : m_filmTablePath(PXFilmTable::resourcePath())
{
}

PXEffectEngineController::~PXEffectEngineController()
{
    PXEffectEngineController::releaseEngine();
    PXEffectEngineController::releaseInternalData();
}

void PXEffectEngineController::openEngine(const QImage& image)
{
    PXBaseEngineController::openEngine(image);
}

void PXEffectEngineController::openEngine(const PXBGRData* image, QImage alphaMask)
{
    PXBaseEngineController::openEngine(image, alphaMask);
    // The YUYV copy serves only the face pass: it is made when a run first
    // asks for it.
    QMutexLocker locker(&m_mutex);
    PXMath::freeOffscreen(m_yuvInput, true);
    // run tests this pointer for null, so clearing it is what makes the next face pass convert the
    // newly opened image.
    m_yuvInput = nullptr;
}

const PXFilmLook* PXEffectEngineController::filmLooks()
{
    return kFilmLooks;
}

// Null for a type outside the film range, which syncProcessBGR uses as its test for a film look.
// With FirstFilmLook at 14, the type of the first row, type 17 gives index 3.
const PXFilmLook* PXEffectEngineController::filmLook(int type)
{
    if (type < FirstFilmLook || type > LastFilmLook)
        return nullptr;
    return &kFilmLooks[type - FirstFilmLook];
}

void PXEffectEngineController::setEffectParam(const tagEffectParam& param)
{
    QMutexLocker locker(&parameterLock);
    m_effectParam = param;
    // Created here rather than through effectEngine(), which takes parameterLock itself: that
    // mutex is not recursive, so the call would deadlock.
    if (!m_effectEngine)
        m_effectEngine = new PXCVEffectEngine;
    m_effectEngine->setEffectParam(&param);
}

void PXEffectEngineController::setFilmTablePath(const QString& path)
{
    QMutexLocker locker(&parameterLock);
    m_filmTablePath = path;
}

// Must not be called with parameterLock held. The controller keeps ownership, and the pointer is
// good only until releaseEngine.
PXCVEffectEngine* PXEffectEngineController::effectEngine()
{
    QMutexLocker locker(&parameterLock);
    if (!m_effectEngine) {
        m_effectEngine = new PXCVEffectEngine;
        m_effectEngine->setEffectParam(&m_effectParam);
    }
    return m_effectEngine;
}

PXFaceSalonEngine* PXEffectEngineController::faceSalonEngine()
{
    // The mutex is recursive, so syncProcessYUV can call this while it already holds the lock.
    QMutexLocker locker(&m_mutex);
    if (!m_faceSalonEngine) {
        // The engine keeps faces of its own: later changes to this list do
        // not reach it. It is bound to a frame by each face pass.
        std::vector<std::shared_ptr<PXFace>> copies;
        copies.reserve(m_faces.size());
        for (const auto& face : m_faces)
            copies.push_back(std::make_shared<PXFace>(*face));
        m_faceSalonEngine = std::make_unique<PXFaceSalonEngine>(std::move(copies));
    }
    return m_faceSalonEngine.get();
}

void PXEffectEngineController::releaseInternalData()
{
    PXBaseEngineController::releaseInternalData();
    QMutexLocker locker(&m_mutex);
    // The clone belongs to the image that was open; with the pointer null, the next face pass
    // clones afresh.
    delete m_cachedImage;
    m_cachedImage = nullptr;
}

void PXEffectEngineController::releaseEngine()
{
    QMutexLocker locker(&m_mutex);
    m_faceSalonEngine.reset();
    // Taken after m_mutex, the same order as in run, which snapshots the parameters while holding
    // m_mutex. The reverse order could deadlock against a run on the worker.
    QMutexLocker parameters(&parameterLock);
    delete m_effectEngine;
    m_effectEngine = nullptr;
}

int PXEffectEngineController::run(PXBGRData* output, const tagTransformInfo& transform)
{
    Q_UNUSED(transform);
    QMutexLocker locker(&m_mutex);
    if (!m_imageData || !output)
        return PX_ERR_NO_IMAGE;
    if (output->width != m_imageData->width || output->height != m_imageData->height)
        return PX_ERR_SIZE;
    const tagEffectParam param = snapshot(m_effectParam);
    const PXBGRData* source = m_imageData;
    // The face pass never touches m_imageData: it writes into m_cachedImage, which is kept between
    // runs.
    if (usesFacePass(param.type)) {
        if (!m_cachedImage) {
            m_cachedImage = m_imageData->clone();
            if (!m_cachedImage)
                return PX_ERR_NO_MEMORY;
        }
        if (!m_yuvInput && !m_faces.empty()) {
            m_yuvInput = PXMath::createOffscreen(IMG_FMT_YUYV, m_imageData->width, m_imageData->height);
            if (!m_yuvInput)
                return PX_ERR_NO_MEMORY;
            PXMath::BGR2YUYV(m_imageData, m_yuvInput);
        }
        if (!m_yuvOutput && ensureYuvOutput())
            PXMath::copyOffscreen(m_yuvInput, m_yuvOutput);
        // With no faces, or no YUYV output buffer, the pass is skipped and the effect works on the
        // clone as it stands.
        if (!m_faces.empty() && m_yuvInput && m_yuvOutput) {
            // These three strengths are fixed and set again before every pass, whatever
            // m_faceParameters held for them.
            m_faceParameters.depouchLevel = 100;
            m_faceParameters.depouchStatus = PXFaceSalonParameters::StatusOn;
            m_faceParameters.softenLevel = 100;
            m_faceParameters.softenStatus = PXFaceSalonParameters::StatusOn;
            m_faceParameters.antishineLevel = 100;
            m_faceParameters.antishineStatus = PXFaceSalonParameters::StatusOn;
            // The input is the YUYV form of the untouched private image, so repeated runs do not
            // retouch faces twice. A failure is only recorded here; the effect is still applied
            // and decides the code run returns.
            m_lastFacePassCode = syncProcessYUV(m_yuvInput, m_yuvOutput);
            // A face pass that failed leaves the copy as it was rather than
            // a round trip through YUYV of a frame it did not finish.
            if (m_lastFacePassCode == 0)
                PXMath::YUYV2BGR(m_yuvOutput, m_cachedImage);
        }
        source = m_cachedImage;
    }
    return syncProcessBGR(source->data, source->width, source->height, source->stride, output->data, output->width,
                          output->height, output->stride);
}

int PXEffectEngineController::syncProcessYUV(__tag_IMG_OFFSCREEN* input, __tag_IMG_OFFSCREEN* output)
{
    QMutexLocker locker(&m_mutex);
    if (!input || !output)
        return PX_ERR_INVALID_ARGUMENT;
    if (m_faces.empty() || PXFaceSalonParameters::isDefaultParameters(m_faceParameters)) {
        PXMath::copyOffscreen(input, output);
        return 0;
    }
    PXFaceSalonEngine* engine = faceSalonEngine();
    // The face engine is kept between calls while the output buffer may differ, so it is bound to
    // this call's buffer before each run.
    engine->resetEngine(output);
    // Every face gets the same settings, addressed by its position in the list.
    for (int i = 0; i < int(m_faces.size()); ++i)
        engine->setEngineParam(&m_faceParameters, i);
    return int(engine->runEngine(input, output));
}

int PXEffectEngineController::syncProcessBGR(unsigned char* src, int srcWidth, int srcHeight, int srcStride,
                                             unsigned char* dst, int dstWidth, int dstHeight, int dstStride)
{
    QMutexLocker locker(&m_mutex);
    if (!src || !dst)
        return PX_ERR_INVALID_ARGUMENT;
    const tagEffectParam param = snapshot(m_effectParam);
    // Effects are tried first, then film looks, so a type in both ranges would run as an effect.
    if (param.type >= PXCVEffectEngine::FirstEffect && param.type <= PXCVEffectEngine::LastEffect) {
        effectEngine()->runEngine(&param, src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight,
                                  dstStride);
        return 0;
    }
    if (const PXFilmLook* look = filmLook(param.type)) {
        // The table is read again on each run, so a path set meanwhile takes effect at the next
        // one.
        const QString path = snapshot(m_filmTablePath);
        return runFilm(PXFilmTable::read(path), look->effectType, look->effectModel, look->grainModel, src, srcWidth, srcHeight, srcStride,
                       dst, dstWidth, dstHeight, dstStride);
    }
    // Neither kind of effect: success, with dst left as the caller filled it.
    return 0;
}

// Reads the table without a path, so setFilmTablePath has no influence on this overload.
int PXEffectEngineController::runFilm(FilmEffectType type, FilmEffectModel model, FilmGrainModel grain,
                                      unsigned char* src, int srcWidth, int srcHeight, int srcStride,
                                      unsigned char* dst, int dstWidth, int dstHeight, int dstStride)
{
    return runFilm(PXFilmTable::read(), type, model, grain, src, srcWidth, srcHeight, srcStride, dst, dstWidth,
                   dstHeight, dstStride);
}

int PXEffectEngineController::runFilm(const QByteArray& table, FilmEffectType type, FilmEffectModel model,
                                      FilmGrainModel grain, unsigned char* src, int srcWidth, int srcHeight,
                                      int srcStride, unsigned char* dst, int dstWidth, int dstHeight, int dstStride)
{
    // The engine receives a bare pointer into the table's bytes, so the QByteArray must outlive
    // it; the caller's reference ensures that for the whole call.
    PXFilmEngine engine(table.constData(), long(table.size()));
    engine.startFilm(src, srcWidth, srcHeight, srcStride, 0);
    engine.applyFilmEffectType(type);
    engine.applyFilmEffectModel(model);
    engine.applyFilmGrainModel(grain);
    // Only this last step yields a code; a missing table, for instance, reaches the caller as
    // PX_ERR_UNAVAILABLE.
    return pipelineCode(engine.convet(dst, dstWidth, dstHeight, dstStride));
}

// Applies the current effect to any picture, without the opened image and without a face pass. A
// null image comes back for null input or any failure.
QImage PXEffectEngineController::runEngine(const QImage& image)
{
    if (image.isNull())
        return QImage();
    PXBGRData* source = PXBGRData::bgrData(image.width(), image.height());
    if (!source)
        return QImage();
    PXMath::image2bgr(image, source);
    // Cloned rather than left blank, so a type that writes nothing returns the picture unchanged.
    PXBGRData* result = source->clone();
    if (!result) {
        delete source;
        return QImage();
    }
    const int code = syncProcessBGR(source->data, source->width, source->height, source->stride, result->data,
                                    result->width, result->height, result->stride);
    delete source;
    if (code != 0) {
        delete result;
        return QImage();
    }
    // The image wraps result's pixels without copying and takes over its ownership through
    // releaseBgr, so result must not be deleted here. The stride is passed because rows may be
    // padded.
    return QImage(result->data, result->width, result->height, result->stride, QImage::Format_BGR888, releaseBgr,
                  result);
}
