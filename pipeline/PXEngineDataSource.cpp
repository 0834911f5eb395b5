#include "pipeline/PXEngineDataSource.h"

#include <QRunnable>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <exception>
#include <new>
#include <utility>

#include "face/salon/PXFaceDetecionEngine.h"
#include "pipeline/PXBaseEngineController.h"
#include "pipeline/PXFaceLandmarks.h"
#include "imaging/PXErrors.h"
#include "pipeline/PXImageCompose.h"
#include "pipeline/PXMath.h"
#include "imaging/PXParallel.h"

namespace {

// A whole-image copy in bands of rows on the thread pool: at camera
// resolution one thread cannot keep the memory busy.
void copyInBands(uint8_t* dst, const uint8_t* src, int rows, std::size_t stride)
{
    PXParallelRows(rows, [=](int y0, int y1) {
        std::memcpy(dst + std::size_t(y0) * stride, src + std::size_t(y0) * stride, std::size_t(y1 - y0) * stride);
    });
}

} // namespace

class PXEngineDataSource::RunTask : public QRunnable
{
public:
    RunTask(PXEngineDataSource* source, std::shared_ptr<PXBaseEngineController> controller)
        : m_source(source), m_controller(std::move(controller))
    {
        setAutoDelete(true);
    }
    void run() override { m_source->performRun(m_controller.get()); }

private:
    // The document outlives its tasks: its destructor drains the pool.
    PXEngineDataSource* m_source;
    std::shared_ptr<PXBaseEngineController> m_controller;
};

PXEngineDataSource::PXEngineDataSource()
    : m_scratch(std::make_shared<PXScratchStore>())
{
    m_pool.setMaxThreadCount(1);
}

PXEngineDataSource::~PXEngineDataSource()
{
    m_pool.clear();
    m_pool.waitForDone();
    QMutexLocker locker(&m_mutex);
    deleteBuffers();
}

void PXEngineDataSource::deleteBuffers()
{
    if (originalImage && m_sourceOwnsOriginal)
        originalImage->data = nullptr; // freed with the last copy of sourceImage
    m_sourceOwnsOriginal = false;
    m_workingView = QImage();
    delete originalImage;
    originalImage = nullptr;
    delete workingImage;
    workingImage = nullptr;
    m_scratch->clear();
}

void PXEngineDataSource::resetImage(QString newPath, const QImage& newImage, const QImage& mask)
{
    const QImage image = newImage; // the caller may hand us our own sourceImage
    m_pool.clear();
    m_pool.waitForDone();
    {
        QMutexLocker locker(&m_mutex);
        deleteBuffers();
        path = newPath;
        originalImage = PXBGRData::bgrData(image.width(), image.height());
        if (originalImage) {
            PXMath::image2bgr(image, originalImage);
            workingImage = originalImage->clone();
        }
        const bool opaque = mask.isNull() || !image.hasAlphaChannel();
        if (originalImage && originalImage->data && opaque) {
            // An opaque image (the reader gives a mask only to an image with
            // alpha) holds the same pixels as the original:
            // sourceImage becomes a view of the original's bytes instead of a
            // second whole-image copy, and owns them, so a copy of it handed
            // to a viewer stays valid after the document lets the image go.
            sourceImage = QImage(
                originalImage->data, originalImage->width, originalImage->height, originalImage->stride,
                QImage::Format_BGR888, [](void* bytes) { std::free(bytes); }, originalImage->data);
            m_sourceOwnsOriginal = true;
            m_workingView = sourceImage;
        } else {
            sourceImage = image;
        }
        alphaMask = mask;
        transform = tagTransformInfo();
        transform.crop = image.rect();
    }
    detectFace();
}

void PXEngineDataSource::detectFace()
{
    faces.clear();
    if (!originalImage || originalImage->width <= 0 || originalImage->height <= 0)
        return;
    __tag_IMG_OFFSCREEN* yuv = PXMath::createOffscreen(IMG_FMT_YUYV, originalImage->width, originalImage->height);
    if (!yuv)
        return;
    PXMath::BGR2YUYV(originalImage, yuv);
    faces = PXFaceDetecionEngine::detectFace(yuv);
    PXFaceLandmarks::fitFaces(originalImage, faces);
    const QImage view = PXImageCompose::wrap(originalImage);
    for (const auto& face : faces) {
        face->thumbnail = view.copy(face->rect).scaled(QSize(120, 120), Qt::KeepAspectRatioByExpanding,
                                                       Qt::SmoothTransformation);
    }
    PXMath::freeOffscreen(yuv, true);
}

void PXEngineDataSource::asyncRun(std::shared_ptr<PXBaseEngineController> controller)
{
    if (!controller)
        return;
    // Requests still waiting are dropped unstarted; with one thread at most one
    // run executes and one waits, so the newest request wins.
    m_pool.clear();
    m_pool.start(new RunTask(this, std::move(controller)));
}

void PXEngineDataSource::syncRun(std::shared_ptr<PXBaseEngineController> controller)
{
    m_pool.clear();
    m_pool.waitForDone();
    if (controller)
        performRun(controller.get());
}

void PXEngineDataSource::performRun(PXBaseEngineController* controller)
{
    QMutexLocker locker(&m_mutex);
    Q_EMIT runBegan();

    if (!workingImage) {
        Q_EMIT runFinished(QImage(), PX_ERR_NO_IMAGE);
        return;
    }

    // The run writes into scratch storage that starts as the working image
    // (a controller may leave parts untouched; one that writes every pixel
    // gets the storage as it is); it replaces the working image only when
    // the run succeeds. The storage comes from the document's scratch store
    // and goes back there when the run or its result is done with it.
    const std::size_t bytes = workingImage->byteCount();
    auto scratch = std::make_unique<PXBGRData>();
    scratch->width = workingImage->width;
    scratch->height = workingImage->height;
    scratch->stride = workingImage->stride;
    scratch->data = m_scratch->take(bytes);
    // Whatever storage the scratch record still holds on the way out goes
    // back to the store instead of being freed.
    struct GiveBack
    {
        PXScratchStore& store;
        PXBGRData& buffer;
        std::size_t bytes;
        ~GiveBack() { store.giveBack(std::exchange(buffer.data, nullptr), bytes); }
    } giveBack{*m_scratch, *scratch, bytes};
    if (!scratch->data) {
        Q_EMIT runFinished(QImage(), PX_ERR_NO_MEMORY);
        return;
    }
    if (!controller->writesWholeOutput())
        copyInBands(scratch->data, workingImage->data, workingImage->height, std::size_t(workingImage->stride));

    int code = PX_OK;
    try {
        code = controller->run(scratch.get(), transform);
    } catch (const std::bad_alloc&) {
        code = PX_ERR_NO_MEMORY;
    } catch (...) {
        // OpenCV and onnxruntime report bad input by throwing; a run that
        // throws ends like any failed run.
        code = PX_ERR_FAILED;
    }
    if (code != PX_OK) {
        Q_EMIT runFinished(QImage(), code);
        return;
    }

    QImage result;
    try {
        if (PXImageCompose::composesToCopy(scratch.get(), alphaMask, transform, PXImageCompose::Options())) {
            // The result is the run's own bytes: the working image takes a
            // copy of them and the result image takes the scratch storage
            // over, so no third buffer is made.
            copyInBands(workingImage->data, scratch->data, workingImage->height, std::size_t(workingImage->stride));
            result = m_scratch->adopt(scratch.get());
            m_workingView = result;
        } else {
            m_workingView = QImage();
            std::swap(workingImage->data, scratch->data);
            m_scratch->giveBack(std::exchange(scratch->data, nullptr), bytes); // the replaced bytes, before the result takes room
            result = PXImageCompose::compose(workingImage, alphaMask, transform, PXImageCompose::Options());
        }
    } catch (...) {
        Q_EMIT runFinished(QImage(), PX_ERR_NO_MEMORY);
        return;
    }
    Q_EMIT runFinished(result, PX_OK);
}

void PXEngineDataSource::setTransformInfo(const tagTransformInfo& newTransform)
{
    QMutexLocker locker(&m_mutex);
    transform = newTransform;
    Q_EMIT transformChanged();
}

void PXEngineDataSource::restore()
{
    m_pool.clear();
    m_pool.waitForDone();
    {
        QMutexLocker locker(&m_mutex);
        transform = tagTransformInfo();
        transform.crop = sourceImage.rect();
        if (originalImage && workingImage) {
            copyInBands(workingImage->data, originalImage->data, originalImage->height,
                        std::size_t(originalImage->stride));
            m_workingView = m_sourceOwnsOriginal ? sourceImage : QImage();
        }
    }
    faces.clear();
    Q_EMIT dataRestored();
}

void PXEngineDataSource::closeImage()
{
    m_pool.clear();
    m_pool.waitForDone();
    QMutexLocker locker(&m_mutex);
    deleteBuffers();
}

PXBGRData* PXEngineDataSource::cloneWorkingImage() const
{
    QMutexLocker locker(&m_mutex);
    return workingImage ? workingImage->clone() : nullptr;
}

PXBGRData* PXEngineDataSource::workingSnapshot() const
{
    QMutexLocker locker(&m_mutex);
    if (!workingImage)
        return nullptr;
    if (!m_workingView.isNull() && m_workingView.width() == workingImage->width &&
        m_workingView.height() == workingImage->height && m_workingView.bytesPerLine() == workingImage->stride)
        return new (std::nothrow) PXFrozenBGRData(m_workingView);
    return workingImage->clone();
}

QImage CreateAlphaMask(const QImage& image)
{
    QImage mask(image.size(), QImage::Format_MonoLSB);
    if (mask.isNull())
        return mask;
    mask.setColorTable({qRgba(255, 255, 255, 255), qRgba(0, 0, 0, 255)});
    mask.fill(0);
    if (image.depth() == 32) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            uchar* bits = mask.scanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(row[x]) != 0)
                    bits[x >> 3] |= uchar(1u << (x & 7));
            }
        }
    } else {
        for (int y = 0; y < mask.height(); ++y)
            std::memset(mask.scanLine(y), 255, size_t(mask.bytesPerLine()));
    }
    return mask;
}
