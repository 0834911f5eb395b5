#pragma once

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPoint>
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
// so only the latest settings of a panel count. Nothing writes the private
// copy: opened on a frozen image (PXEngineDataSource::workingSnapshot) it
// shares that image's bytes instead of copying them.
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

    // Fills faces() from the whole private copy with the face network
    // ("/Models/Face/facev5s.onnx", sealed): boxes made square, those under
    // 32 pixels dropped, each face upright. When the network is not
    // installed, the document's own faces (`documentFaces`, found when the
    // image was opened) are taken through the same rules instead. A model
    // that cannot be read or run gives no faces. GUI thread.
    void detectFace(const std::vector<std::shared_ptr<PXFace>>& documentFaces = {});
    // The same within the transform's crop rectangle, the faces given in the
    // coordinates of the whole image.
    void detectFace(const tagTransformInfo& transform,
                    const std::vector<std::shared_ptr<PXFace>>& documentFaces = {});

    // One detector box (x, y, width, height in the searched picture) as a
    // face: squared to its shorter side, centred on the longer one, then
    // moved by `offset`; null when the square is under 32 pixels.
    static std::shared_ptr<PXFace> faceFromBox(int x, int y, int width, int height, QPoint offset);

    // Where the face network is looked for, relative to the bundle.
    static const char* faceModelRelativePath() { return "/Models/Face/facev5s.onnx"; }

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
    // The password of the sealed model files, from the settings.
    static QByteArray modelPassword();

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

private:
    // The faces of `searched` (a view of the private copy or of its crop),
    // moved by `offset`; the document's faces when the network is missing.
    void detectFaceIn(const QImage& searched, QPoint offset,
                      const std::vector<std::shared_ptr<PXFace>>& documentFaces);
};

// The crop tool's controller: its run leaves the output as it is; the crop
// itself is the document's transform.
class PXCropEngineController : public PXBaseEngineController
{
public:
    ~PXCropEngineController() override = default;
};
