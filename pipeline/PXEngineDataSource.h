#pragma once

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
// its alpha mask, the transform and the faces found when it was opened.
// Controllers run on a private pool of exactly one thread; the newest request
// wins.
class PXEngineDataSource : public QObject
{
    Q_OBJECT
public:
    PXEngineDataSource();
    ~PXEngineDataSource() override;

    void resetImage(QString path, const QImage& image, const QImage& mask);
    void detectFace();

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

private:
    class RunTask;
    void performRun(PXBaseEngineController* controller);
    void deleteBuffers();

    QThreadPool m_pool;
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
