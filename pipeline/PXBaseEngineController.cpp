#include "pipeline/PXBaseEngineController.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

#include "pipeline/PXImageCompose.h"
#include "pipeline/PXMath.h"

PXBaseEngineController::PXBaseEngineController() = default;

PXBaseEngineController::~PXBaseEngineController()
{
    // Derived families release their engines in their own destructors; here
    // only the base's buffers remain.
    PXBaseEngineController::releaseInternalData();
}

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
    m_imageData = image->clone();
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

QByteArray PXBaseEngineController::loadModel(QString path, bool sealed)
{
    if (sealed) {
        // Sealed model files need the model container; without it a sealed
        // model reads as missing.
        return QByteArray();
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
    return QStringLiteral("%1%2").arg(QFileInfo(QCoreApplication::applicationDirPath()).path(), relativePath);
}

void PXBaseEngineController::closeEngine()
{
    releaseInternalData();
    releaseEngine();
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
    PXImageCompose::Options options;
    options.requireValidCrop = true;
    options.applyFlips = false;
    const QImage shown = PXImageCompose::compose(source, QImage(), transform, options);
    if (shown.isNull())
        return shown;
    return shown.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

__tag_IMG_OFFSCREEN* PXBaseEngineController::ensureYuvOutput()
{
    QMutexLocker locker(&m_mutex);
    if (!m_yuvOutput && m_yuvInput)
        m_yuvOutput = PXMath::createOffscreen(m_yuvInput->format, m_yuvInput->width, m_yuvInput->height);
    return m_yuvOutput;
}
