/*
 * Holds one image for an engine, as a BGR buffer, an alpha mask and a YUYV version, and offers
 * previews and face detection. Opening releases the previous data and engine, then fills the new
 * buffers; derived classes add their networks through the virtual run() and releaseEngine().
 * m_mutex guards the buffers and the face list, so a release waits for a reader. Both detectFace()
 * overloads end in detectFaceIn(), which turns the network's boxes, or else the document's faces,
 * into squares in whole-picture coordinates.
 */
#include "pipeline/PXBaseEngineController.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <QDebug>

#include <algorithm>
#include <cstdlib>
#include <exception>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "dnn/yolo/yolo_face_detection.h"
#include "pipeline/PXFaceLandmarks.h"
#include "pipeline/PXImageCompose.h"
#include "pipeline/PXMath.h"
#include "pipeline/PXSettings.h"
#include "pipeline/SodiumCrypt.h"

PXBaseEngineController::PXBaseEngineController() = default;

PXBaseEngineController::~PXBaseEngineController()
{
    // Derived families release their engines in their own destructors; here
    // only the base's buffers remain.
    PXBaseEngineController::releaseInternalData();
}

// The old buffers must go first, as convertData() overwrites the pointers without freeing them. A
// null image ends with no buffers loaded.
void PXBaseEngineController::openEngine(const QImage& image)
{
    releaseInternalData();
    releaseEngine();
    convertData(image);
    m_undoStack.clear();
}

void PXBaseEngineController::openEngine(const PXBGRData* image, QImage alphaMask)
{
    releaseInternalData();
    releaseEngine();
    if (!image)
        return;
    QMutexLocker locker(&m_mutex);
    // Nothing here writes the private copy: a frozen image is shared, not copied.
    m_imageData = image->readOnlyCopy();
    m_alphaMask = alphaMask;
    if (m_imageData) {
        m_yuvInput = PXMath::createOffscreen(IMG_FMT_YUYV, m_imageData->width, m_imageData->height);
        if (m_yuvInput)
            PXMath::BGR2YUYV(m_imageData, m_yuvInput);
    }
    m_undoStack.clear();
}

int PXBaseEngineController::run(PXBGRData* output, const tagTransformInfo& transform)
{
    Q_UNUSED(output);
    Q_UNUSED(transform);
    return 0;
}

void PXBaseEngineController::convertData(const QImage& image)
{
    if (image.isNull())
        return;
    QMutexLocker locker(&m_mutex);
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    m_imageData = PXBGRData::bgrData(argb.width(), argb.height());
    if (m_imageData)
        PXMath::image2bgr(argb, m_imageData);
    if (argb.hasAlphaChannel()) {
        m_alphaMask = argb.createAlphaMask();
        m_alphaMask.invertPixels(QImage::InvertRgb);
    } else {
        m_alphaMask = QImage();
    }
    m_yuvInput = PXMath::createOffscreen(IMG_FMT_YUYV, argb.width(), argb.height());
    if (m_yuvInput)
        PXMath::image2Offscreen(&argb, m_yuvInput);
}

// The pointers are nulled under the same lock as the frees, so a second call, as from the
// destructor after closeEngine(), frees nothing twice.
void PXBaseEngineController::releaseInternalData()
{
    QMutexLocker locker(&m_mutex);
    delete m_imageData;
    m_imageData = nullptr;
    PXMath::freeOffscreen(m_yuvInput, true);
    m_yuvInput = nullptr;
    PXMath::freeOffscreen(m_yuvOutput, true);
    m_yuvOutput = nullptr;
}

void PXBaseEngineController::releaseEngine()
{
}

QByteArray PXBaseEngineController::modelPassword()
{
    return PXSettings::defaultSettings()->modelPassword();
}

// An unsealed path may also be a Qt resource, which QFile opens like a file. Failure to open gives
// an empty array, which callers take as no model.
QByteArray PXBaseEngineController::loadModel(QString path, bool sealed)
{
    if (sealed) {
        const QByteArray password = modelPassword();
        return SodiumCrypt::decrypt(path.toUtf8().constData(), password.constData());
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    file.close();
    return bytes;
}

QString PXBaseEngineController::modelPath(QString relativePath)
{
    // path() of the program's directory is its parent, and no separator is inserted, so
    // relativePath must begin with a slash: /opt/app/bin with /models/a gives /opt/app/models/a.
    return QStringLiteral("%1%2").arg(QFileInfo(QCoreApplication::applicationDirPath()).path(), relativePath);
}

void PXBaseEngineController::closeEngine()
{
    releaseInternalData();
    releaseEngine();
}

// Cuts a box to a centred square with the side of its shorter edge. Edges are inclusive: x 10, y
// 20, 100 x 60 gives right 109; the middle (10 + 109) / 2 = 59 less 30 puts x1 at 29 and x2 at 88,
// with y kept at 20 to 79. The sum is taken in 64 bits so that it cannot overflow.
std::shared_ptr<PXFace> PXBaseEngineController::faceFromBox(int x, int y, int width, int height, QPoint offset)
{
    const int right = x + width - 1;
    const int bottom = y + height - 1;
    int x1, y1, x2, y2;
    if (width > height) {
        x1 = int((int64_t(x) + right) / 2) - height / 2;
        x2 = x1 + height - 1;
        y1 = y;
        y2 = bottom;
    } else {
        y1 = int((int64_t(y) + bottom) / 2) - width / 2;
        y2 = y1 + width - 1;
        x1 = x;
        x2 = right;
    }
    // The shorter edge decides, so a 200 x 31 box gives no face however wide it is.
    if (x2 - x1 + 1 < 32 || y2 - y1 + 1 < 32)
        return nullptr;
    auto face = std::make_shared<PXFace>();
    face->rect = QRect(QPoint(x1, y1), QPoint(x2, y2)).translated(offset);
    face->detectionBox = QRect(QPoint(x, y), QPoint(right, bottom)).translated(offset);
    face->angle = 0.0f;
    return face;
}

void PXBaseEngineController::detectFace(const std::vector<std::shared_ptr<PXFace>>& documentFaces)
{
    QMutexLocker locker(&m_mutex);
    m_faces.clear();
    if (!m_imageData)
        return;
    detectFaceIn(PXImageCompose::wrap(m_imageData), QPoint(0, 0), documentFaces);
}

void PXBaseEngineController::detectFace(const tagTransformInfo& transform,
                                        const std::vector<std::shared_ptr<PXFace>>& documentFaces)
{
    QMutexLocker locker(&m_mutex);
    m_faces.clear();
    if (!m_imageData)
        return;
    QImage searched = PXImageCompose::wrap(m_imageData);
    QPoint offset(0, 0);
    // The crop's corner becomes the offset that carries found boxes back to the whole picture; the
    // rotation plays no part here.
    if (transform.crop != searched.rect()) {
        // Outside the image the copy is black, as the document shows it.
        searched = searched.copy(transform.crop);
        offset = transform.crop.topLeft();
    }
    detectFaceIn(searched, offset, documentFaces);
}

// Both callers hold m_mutex and have emptied m_faces, which this method appends to and clears only
// on an exception.
void PXBaseEngineController::detectFaceIn(const QImage& searched, QPoint offset,
                                          const std::vector<std::shared_ptr<PXFace>>& documentFaces)
{
    if (searched.isNull() || searched.width() <= 0 || searched.height() <= 0)
        return;
    const QByteArray model = loadModel(modelPath(QString::fromLatin1(faceModelRelativePath())), true);
    if (model.isEmpty()) {
        // The trained network is not shipped with every build: the faces
        // that the document found at open stand in, cut to the searched
        // picture and taken through the same rules as the network's boxes.
        const QRect bounds(QPoint(0, 0), searched.size());
        for (const auto& documentFace : documentFaces) {
            if (!documentFace)
                continue;
            // With the crop's corner at (250,150), a face at (300,200) is handled as (50,50), cut
            // at the edges of the searched picture and moved back when stored.
            const QRect box = documentFace->rect.translated(-offset).intersected(bounds);
            if (box.isEmpty())
                continue;
            // A square face is kept as it is: squaring it again would only
            // move it by the rule's rounding.
            std::shared_ptr<PXFace> face;
            // A 40 pixel square at y 10 would leave faceFromBox() at (10 + 49) / 2 - 20 = 9, one
            // pixel up. Squares under 32 take the other branch, which rejects them.
            if (box.width() == box.height() && box.width() >= 32) {
                face = std::make_shared<PXFace>();
                face->rect = box.translated(offset);
                face->detectionBox = face->rect;
            } else {
                face = faceFromBox(box.x(), box.y(), box.width(), box.height(), offset);
            }
            if (face) {
                face->angle = documentFace->angle;
                if (documentFace->landmarksFitted) {
                    std::copy(std::begin(documentFace->landmarks), std::end(documentFace->landmarks),
                              std::begin(face->landmarks));
                    std::copy(std::begin(documentFace->allPoints), std::end(documentFace->allPoints),
                              std::begin(face->allPoints));
                    face->landmarksFitted = true;
                    face->landmarkScore = documentFace->landmarkScore;
                }
                m_faces.push_back(std::move(face));
            }
        }
        qInfo("Face detection: the face network is not installed; %d face(s) from the document",
              int(m_faces.size()));
        return;
    }
    try {
        // Only a header over the QImage's bytes, so searched must outlive the detection. The row
        // step is passed because QImage pads the rows of a copy to four bytes: 5 pixels fill 15
        // bytes but step 16.
        const cv::Mat picture(searched.height(), searched.width(), CV_8UC3, const_cast<uchar*>(searched.constBits()),
                              size_t(searched.bytesPerLine()));
        cv::yolo::FaceDetection detector(cv::yolo::Net_config{0.3f, 0.5f, 0.3f}, model.constData(),
                                         size_t(model.size()));
        const cv::Mat boxes = detector.detect(picture);
        for (int i = 0; i < boxes.rows; ++i) {
            const cv::Vec4i b = boxes.at<cv::Vec4i>(i);
            if (auto face = faceFromBox(b[0], b[1], b[2], b[3], offset))
                m_faces.push_back(std::move(face));
        }
        // The boxes are in the whole picture's coordinates, as the landmark
        // network's crop is. The face network's faces stay even when the
        // landmark network scores one as no face (then the face salon
        // tracks its landmarks).
        PXFaceLandmarks::fitFaces(m_imageData, m_faces, false);
        qInfo("Face detection: %d face(s) from the face network", int(m_faces.size()));
    } catch (const std::exception& e) {
        // An exception from fitFaces() comes after boxes were already stored; clearing them leaves
        // no half-processed list. cv::Exception derives from std::exception, so it ends here too.
        m_faces.clear();
        qWarning("Face detection: the face network cannot be used (%s); no faces", e.what());
    }
}

QImage PXBaseEngineController::image(const tagTransformInfo& transform) const
{
    QMutexLocker locker(&m_mutex);
    PXImageCompose::Options options;
    options.requireValidCrop = true;
    options.applyFlips = false;
    return PXImageCompose::compose(m_imageData, m_alphaMask, transform, options);
}

QImage PXBaseEngineController::thumbnail(const PXBGRData* source, QSize size, const tagTransformInfo& transform)
{
    const QImage whole = PXImageCompose::wrap(source);
    // Brings any angle into 0 to 359: -90 becomes 270 and 450 becomes 90.
    const int turn = ((transform.rotation % 360) + 360) % 360;
    const QRect crop = transform.crop;
    // A default QRect has left 0 and right -1, so it counts as no crop and the whole picture is
    // used.
    const bool cropValid = crop.right() >= crop.left() && crop.bottom() >= crop.top();
    const QRect part = cropValid ? crop : whole.rect();
    if (!whole.isNull() && size.isValid() && turn % 90 == 0 && whole.rect().contains(part)) {
        // The usual case, a crop inside the photo and quarter turns: the
        // shown part is averaged down to the preview's size straight from
        // the buffer (no copy of the whole photo), then turned.
        const QSize turned = turn % 180 == 0 ? part.size() : part.size().transposed();
        // Fitted in the turned orientation, then swapped back for the resize: a 4000 x 3000 part
        // with a quarter turn in a 200 x 200 box gives 150 x 200, so it is reduced to 200 x 150
        // and turned afterwards.
        QSize fitted = turned.scaled(size, Qt::KeepAspectRatio);
        // A 4000 x 10 strip would come out as 200 x 0; each side keeps at least one pixel.
        fitted = fitted.expandedTo(QSize(1, 1));
        const QSize reduced = turn % 180 == 0 ? fitted : fitted.transposed();
        const cv::Mat view(whole.height(), whole.width(), CV_8UC3, const_cast<uchar*>(whole.constBits()),
                           size_t(whole.bytesPerLine()));
        const cv::Mat region = view(cv::Rect(part.x(), part.y(), part.width(), part.height()));
        QImage small(reduced, QImage::Format_BGR888);
        if (small.isNull())
            return small;
        // Wraps the pixels of small; since size and type already match, resize() writes into them
        // instead of allocating its own.
        cv::Mat into(small.height(), small.width(), CV_8UC3, small.bits(), size_t(small.bytesPerLine()));
        const bool shrinking = reduced.width() <= region.cols && reduced.height() <= region.rows;
        cv::resize(region, into, into.size(), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
        return PXImageCompose::turned(small, turn);
    }
    // Other angles and crops reaching outside the photo are composed first and scaled after.
    PXImageCompose::Options options;
    options.requireValidCrop = true;
    options.applyFlips = false;
    const QImage shown = PXImageCompose::compose(source, QImage(), transform, options);
    if (shown.isNull())
        return shown;
    return shown.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Made on first use in the input's format and size, and null while there is no input. The
// controller keeps ownership: releaseInternalData() frees it, so the pointer must not be used past
// that.
__tag_IMG_OFFSCREEN* PXBaseEngineController::ensureYuvOutput()
{
    QMutexLocker locker(&m_mutex);
    if (!m_yuvOutput && m_yuvInput)
        m_yuvOutput = PXMath::createOffscreen(m_yuvInput->format, m_yuvInput->width, m_yuvInput->height);
    return m_yuvOutput;
}
