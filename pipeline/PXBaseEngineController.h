#pragma once

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QSize>
#include <QString>
#include <QUndoStack>

#include <memory>
#include <vector>

#include "face/salon/PXFace.h"
#include "pipeline/PXBGRData.h"
#include "imaging/PXImageOffscreen.h"
#include "pipeline/PXTransformInfo.h"

// The object through which one tool family drives its engines. It is opened
// on the document's working image, keeps a private copy of it (and a YUYV
// copy), and every run processes that private copy into the output buffer,
// so only the latest settings of a panel count.
//
// Parameters are set on the GUI thread while a run may be reading them on
// the document's worker. Families keep their parameter record behind
// `parameterLock`: setters write under it, and `run` takes a copy under it
// when it starts (see `snapshot`), so a run sees one consistent record and a
// newer setting reaches the next run.
class PXBaseEngineController : public QObject
{
    Q_OBJECT
public:
    PXBaseEngineController();
    ~PXBaseEngineController() override;

public Q_SLOTS:
    virtual void openEngine(const QImage& image);
    virtual void openEngine(const PXBGRData* image, QImage alphaMask);
    // Processes the private copy into `output` (the document's buffer of the
    // same size). 0 on success, a negative code otherwise.
    virtual int run(PXBGRData* output, const tagTransformInfo& transform);
    virtual void convertData(const QImage& image);
    virtual void releaseInternalData();
    virtual void releaseEngine();
    // The bytes of a model: a resource or plain file, or a sealed model file.
    // Empty when it cannot be read.
    virtual QByteArray loadModel(QString path, bool sealed);
    // The full path of a file of the application bundle: the folder above the
    // executable's folder followed by `relativePath` (which begins with "/").
    virtual QString modelPath(QString relativePath);

public:
    void closeEngine();

    // The private copy as the document would show it: masked, cropped and
    // rotated, without flips. Owns its pixels.
    QImage image(const tagTransformInfo& transform) const;
    // A preview of any buffer: cropped, rotated, then scaled to fit `size`.
    static QImage thumbnail(const PXBGRData* source, QSize size, const tagTransformInfo& transform);

    // True when every run writes every pixel of its output: the document then
    // hands it a buffer without first copying the working image into it.
    bool writesWholeOutput() const { return m_writesWholeOutput; }

    const PXBGRData* imageData() const { return m_imageData; }
    const __tag_IMG_OFFSCREEN* yuvInput() const { return m_yuvInput; }
    const QImage& alphaMask() const { return m_alphaMask; }
    const std::vector<std::shared_ptr<PXFace>>& faces() const { return m_faces; }
    QRecursiveMutex& mutex() const { return m_mutex; }

protected:
    // Copies a parameter record under the parameter lock.
    template <class T>
    T snapshot(const T& parameters) const
    {
        QMutexLocker locker(&parameterLock);
        return parameters;
    }

    // A YUYV output buffer of the input's size, made on first use.
    __tag_IMG_OFFSCREEN* ensureYuvOutput();
    void setWritesWholeOutput(bool whole) { m_writesWholeOutput = whole; }

    PXBGRData* m_imageData = nullptr;
    __tag_IMG_OFFSCREEN* m_yuvInput = nullptr;
    __tag_IMG_OFFSCREEN* m_yuvOutput = nullptr;
    QImage m_alphaMask;
    mutable QRecursiveMutex m_mutex;
    std::vector<std::shared_ptr<PXFace>> m_faces;
    QUndoStack m_undoStack;
    mutable QMutex parameterLock;
    bool m_writesWholeOutput = false;
};

// The crop tool's controller: its run leaves the output as it is; the crop
// itself is the document's transform.
class PXCropEngineController : public PXBaseEngineController
{
public:
    ~PXCropEngineController() override = default;
};
