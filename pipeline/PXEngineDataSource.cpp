#include "pipeline/PXEngineDataSource.h"

#include <QCoreApplication>
#include <QPromise>
#include <QRunnable>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <exception>
#include <new>
#include <utility>

#include "face/salon/PXFaceDetecionEngine.h"
#include "pipeline/PXBaseEngineController.h"
#include "pipeline/PXFaceLandmarks.h"
#include "pipeline/PXFaceCheck.h"
#include "imaging/PXParallel.h"
#include "imaging/PXErrors.h"
#include "imaging/PXLap.h"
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
    connect(&m_faceWatcher, &QFutureWatcherBase::finished, this, &PXEngineDataSource::deliverFaces);
}

PXEngineDataSource::~PXEngineDataSource()
{
    discardFaceSearch();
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

std::vector<std::shared_ptr<PXFace>> PXEngineDataSource::detectFaces(const PXBGRData& picture,
                                                                     FaceSearchTimes* times)
{
    std::vector<std::shared_ptr<PXFace>> found;
    if (!picture.data || picture.width <= 0 || picture.height <= 0)
        return found;
    __tag_IMG_OFFSCREEN* yuv = nullptr;
    {
        PXLap lap(times ? &times->yuyv : nullptr);
        yuv = PXMath::createOffscreen(IMG_FMT_YUYV, picture.width, picture.height);
        if (!yuv)
            return found;
        PXMath::BGR2YUYV(&picture, yuv);
    }
    // The public cascades judge the faces the search holds while it goes
    // on; what is left to judge when it ends is judged then.
    PXFaceCheck::Ahead ahead(picture);
    {
        PXLap lap(times ? &times->detector : nullptr);
        // The YUYV copy (two bytes a pixel) is let go as soon as the detector
        // has brought it to its working size, not at the search's end: on a
        // camera photo it would otherwise be held beside the first tool run.
        auto release = [&yuv] {
            PXMath::freeOffscreen(yuv, true);
            yuv = nullptr;
        };
        found = PXFaceDetecionEngine::detectFace(
            yuv, [&ahead](const std::vector<std::shared_ptr<PXFace>>& soFar) { ahead.offer(soFar); }, release);
        if (yuv)
            release();
    }
    PXLap lap(times ? &times->check : nullptr);
    PXFaceCheck::dropUnconfirmed(picture, found, &ahead);
    return found;
}

std::vector<std::shared_ptr<PXFace>> PXEngineDataSource::findFaces(const PXBGRData& picture, FaceSearchTimes* times)
{
    std::vector<std::shared_ptr<PXFace>> found = detectFaces(picture, times);
    if (found.empty())
        return found;
    {
        PXLap lap(times ? &times->landmarks : nullptr);
        PXFaceLandmarks::fitFaces(&picture, found);
    }
    PXLap lap(times ? &times->thumbnails : nullptr);
    const QImage view = PXImageCompose::wrap(&picture);
    for (const auto& face : found) {
        face->thumbnail = view.copy(face->rect).scaled(QSize(120, 120), Qt::KeepAspectRatioByExpanding,
                                                       Qt::SmoothTransformation);
    }
    return found;
}

namespace {

// The thread the documents' face searches run on, one after another: a
// photo opened while an earlier one's search still runs waits for it rather
// than sharing the cores with it.
QThreadPool& faceSearchPool()
{
    // What a search uses of the process's own (the public cascades' store,
    // the row-band pool) is made first, so that at exit it is let go only
    // after the pool's destructor has waited for a search still going. The
    // cascade files themselves are read by the first search, not here.
    static const bool ready = (PXFaceCheck::keepForSearches(), PXParallelThreadCount(), true);
    static QThreadPool pool;
    static const bool once = [] {
        pool.setMaxThreadCount(1);
        // A search still going when the application ends finishes while Qt
        // is still there (it scales thumbnails on Qt's own thread pool),
        // not during the process's exit.
        qAddPostRoutine([] {
            pool.clear();
            pool.waitForDone();
        });
        return ready;
    }();
    (void)once;
    return pool;
}

std::mutex g_holdLock;
std::condition_variable g_holdChanged;
bool g_hold = false;

void waitWhileHeld(const std::atomic<bool>& cancel)
{
    std::unique_lock<std::mutex> locker(g_holdLock);
    g_holdChanged.wait(locker, [&cancel] { return !g_hold || cancel.load(); });
}

} // namespace

void PXEngineDataSource::holdFaceSearches(bool hold)
{
    {
        std::lock_guard<std::mutex> locker(g_holdLock);
        g_hold = hold;
    }
    g_holdChanged.notify_all();
}

void PXEngineDataSource::discardFaceSearch()
{
    if (m_faceCancel) {
        {
            std::lock_guard<std::mutex> locker(g_holdLock);
            m_faceCancel->store(true);
        }
        g_holdChanged.notify_all();
    }
    m_faceCancel.reset();
    m_faceWatcher.setFuture(QFuture<FaceList>());
    m_facesPending = false;
}

void PXEngineDataSource::detectFace()
{
    discardFaceSearch();
    faces.clear();
    QImage pixels;
    {
        QMutexLocker locker(&m_mutex);
        if (!originalImage || !originalImage->data || originalImage->width <= 0 || originalImage->height <= 0)
            return;
        // The search reads the original through an image that shares its
        // bytes (sourceImage owns them for an opaque image) or through a
        // copy of them, so the document may let them go meanwhile.
        pixels = m_sourceOwnsOriginal ? sourceImage : PXImageCompose::wrap(originalImage).copy();
    }
    if (pixels.isNull())
        return;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto promise = std::make_shared<QPromise<FaceList>>();
    m_faceCancel = cancel;
    m_facesPending = true;
    m_faceWatcher.setFuture(promise->future());
    promise->start();
    faceSearchPool().start(QRunnable::create([promise, pixels, cancel] {
        // The search gives way to what the user asked for (a tool's run):
        // its thread, and the detector's workers it starts, run at a lower
        // priority.
        static thread_local const bool lowered = setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10) == 0;
        (void)lowered;
        FaceList found;
        waitWhileHeld(*cancel);
        if (!cancel->load()) {
            PXBGRData view;
            view.data = const_cast<uint8_t*>(pixels.constBits());
            view.width = pixels.width();
            view.height = pixels.height();
            view.stride = int(pixels.bytesPerLine());
            try {
                found = findFaces(view);
            } catch (...) {
                // No memory for the search: the photo is edited without faces.
                found.clear();
            }
            view.data = nullptr; // the image's bytes, not the view's
        }
        promise->addResult(std::move(found));
        promise->finish();
    }));
}

void PXEngineDataSource::deliverFaces()
{
    const QFuture<FaceList> future = m_faceWatcher.future();
    if (!m_facesPending || !future.isFinished())
        return;
    m_facesPending = false;
    m_faceCancel.reset();
    faces = future.resultCount() > 0 ? future.result() : FaceList();
    m_faceWatcher.setFuture(QFuture<FaceList>());
    Q_EMIT facesFound();
}

void PXEngineDataSource::waitForFaces()
{
    if (!m_facesPending)
        return;
    m_faceWatcher.waitForFinished();
    deliverFaces();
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
    discardFaceSearch();
    faces.clear();
    // The restored pixels are the original's: its faces are found again, so
    // the face tools that look for faces anew after a restore find them.
    detectFace();
    Q_EMIT dataRestored();
}

void PXEngineDataSource::closeImage()
{
    discardFaceSearch();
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
