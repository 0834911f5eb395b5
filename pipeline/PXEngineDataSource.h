#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <vector>

#include "face/salon/PXFace.h"
#include "pipeline/PXBGRData.h"
#include "pipeline/PXScratchStore.h"
#include "pipeline/PXTransformInfo.h"

class PXBaseEngineController;

// The document being edited: the image as read, an unchanging BGR copy of it
// (the original), the BGR result that tool runs overwrite (the working image),
// its alpha mask, the transform and the faces found in the original (when it
// is opened and again when it is restored).
// Controllers run on a private pool of exactly one thread; the newest request
// wins. The faces are found on a second private thread after the image is in
// place, so the photo can be shown at once: facesPending() is true from
// resetImage (or detectFace) until facesFound() is emitted with `faces`
// filled.
class PXEngineDataSource : public QObject
{
    Q_OBJECT
public:
    PXEngineDataSource();
    ~PXEngineDataSource() override;

    void resetImage(QString path, const QImage& image, const QImage& mask);
    // Starts finding the faces of the original on the face thread; `faces`
    // is emptied now and filled when facesFound() is emitted (on the
    // document's thread). A search still going for an earlier image is
    // discarded. Nothing is searched without an image.
    void detectFace();
    bool facesPending() const { return m_facesPending; }
    // Waits for the search going and delivers its faces at once (facesFound()
    // is emitted from here then); returns at once when none is pending.
    void waitForFaces();

    // Where findFaces's time goes, in milliseconds, added up over the calls
    // that are given it.
    struct FaceSearchTimes
    {
        double yuyv = 0;        // the picture's YUYV form
        double detector = 0;    // the still-image detector
        double check = 0;       // the public cascades' confirmation
        double landmarks = 0;   // the landmark fit
        double thumbnails = 0;
    };
    // The faces of a BGR picture as the document finds them: the still-image
    // detector on its YUYV form, the faces the public cascades do not
    // confirm dropped (detectFaces), then each face's landmarks and its 120 x
    // 120 thumbnail. Any thread; the picture is only read.
    static std::vector<std::shared_ptr<PXFace>> findFaces(const PXBGRData& picture,
                                                          FaceSearchTimes* times = nullptr);
    static std::vector<std::shared_ptr<PXFace>> detectFaces(const PXBGRData& picture,
                                                            FaceSearchTimes* times = nullptr);
    // Test seam: while held, searches wait on their thread before they
    // begin, so a test sees the photo with its faces still pending.
    static void holdFaceSearches(bool hold);

    virtual void asyncRun(std::shared_ptr<PXBaseEngineController> controller);
    virtual void syncRun(std::shared_ptr<PXBaseEngineController> controller);

    void setTransformInfo(const tagTransformInfo& transform);
    void restore();
    void closeImage();

    // A copy of the working image taken under the document's lock, so a run
    // that is writing never hands out a half-written image. The caller owns it.
    PXBGRData* cloneWorkingImage() const;
    // The working image for a reader that only reads it (a controller being
    // opened), taken under the document's lock: a frozen view of the last
    // result or of the opened photo when the working image still holds
    // their bytes, so no whole-image copy is made; else a copy. The caller
    // owns it and never writes its bytes.
    PXBGRData* workingSnapshot() const;
    // The scratch storage the runs take and give back.
    const PXScratchStore& scratchStore() const { return *m_scratch; }
    // Held by a run from start to end and by setTransformInfo.
    QRecursiveMutex& mutex() const { return m_mutex; }

    QString path;
    QImage sourceImage;
    PXBGRData* originalImage = nullptr;
    PXBGRData* workingImage = nullptr;
    QImage alphaMask;
    tagTransformInfo transform;
    std::vector<std::shared_ptr<PXFace>> faces;

Q_SIGNALS:
    void runBegan();
    void runFinished(QImage image, int errorCode);
    void transformChanged();
    void dataRestored();
    // The search started by resetImage or detectFace has put its faces in.
    void facesFound();

private:
    class RunTask;
    void performRun(PXBaseEngineController* controller);
    void deleteBuffers();
    // Drops the search going, if any: its result will not be delivered, and
    // it does not start when it has not yet.
    void discardFaceSearch();
    // Puts the finished search's faces into `faces`.
    void deliverFaces();

    QThreadPool m_pool;
    // The face search runs on a process-wide thread of its own and touches
    // nothing of the document: the watcher reports its end here, and a
    // document let go meanwhile neither waits for it nor hears of it.
    using FaceList = std::vector<std::shared_ptr<PXFace>>;
    QFutureWatcher<FaceList> m_faceWatcher;
    std::shared_ptr<std::atomic<bool>> m_faceCancel;
    bool m_facesPending = false;
    mutable QRecursiveMutex m_mutex;
    // sourceImage is a view that owns originalImage's bytes (an opaque
    // image): the original must not free them itself.
    bool m_sourceOwnsOriginal = false;
    // An image nobody writes whose bytes equal the working image's (the last
    // result, or sourceImage as opened), null when there is none.
    QImage m_workingView;
    // The runs' scratch storage (shared with the result images that hold it).
    std::shared_ptr<PXScratchStore> m_scratch;
};

// A one-bit mask of an image's opaque pixels (bit set where alpha is not 0).
QImage CreateAlphaMask(const QImage& image);
