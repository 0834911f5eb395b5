#include "panels/PXBatchThread.h"

#include "imaging/PXErrors.h"
#include "pipeline/PXMath.h"
#include "pipeline/io/PXCommon.h"
#include "pipeline/io/PXImageReadThread.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// How a format is written: one record per format the batch sets anything
// for; any other writable format keeps its writer's defaults.
//  - JPEG at quality 95 with optimised Huffman tables: a denoised photo
//    keeps its fine detail (the writer's default 75 smears it again), and
//    the tables make the file smaller at no cost in quality.
//  - PNG at zlib level 3: lossless like every level; measured on a denoised
//    6-megapixel photo (adaptive filters) it wrote in 1.6 s where the
//    default level 6 took 3.9 s, for a file 6 per cent larger (level 9:
//    4.2 s, 0.3 per cent smaller than level 6).
//  - TIFF with LZW: lossless, where the writer's default stores the pixels
//    uncompressed.
//  - WebP at quality 95 (the writer's default is 75; 100 would switch to
//    lossless coding, several times larger).
struct FormatSettings
{
    const char* format;
    int quality;
    int compression;
    bool optimizedWrite;
};
constexpr FormatSettings kFormatSettings[] = {
    {"jpeg", 95, -1, true},
    {"jpg", 95, -1, true},
    {"png", -1, 3, false},
    {"tif", -1, 1, false},
    {"tiff", -1, 1, false},
    {"webp", 95, -1, false},
};

std::function<void(const QString&)>& beforeClaimingName()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// The highest counter tried for a free name before the photo counts as
// failed (a folder that full is not a folder a user batches into).
constexpr int kMaxNameCounter = 100000;

struct OutputName
{
    QString base;
    QString suffix;
};

OutputName outputNameParts(const QString& path)
{
    const QFileInfo info(path);
    if (PXCommon::isSupportedRAWFile(path))
        return {info.fileName(), QStringLiteral("jpeg")};
    // The complete base name: "my.holiday.png" keeps "my.holiday".
    return {info.completeBaseName(), info.suffix()};
}

QString candidateName(const QString& outputDir, const OutputName& name, int counter)
{
    // All placeholders at once: a folder or a name holding "%2" stays as it is.
    if (counter == 0)
        return QStringLiteral("%1/%2.%3").arg(outputDir, name.base, name.suffix);
    return QStringLiteral("%1/%2_%3.%4").arg(outputDir, name.base, QString::number(counter), name.suffix);
}

enum class RenameResult { Renamed, Exists, Failed };

// Gives `from` the name `to` unless a file (or link) of that name exists.
RenameResult renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return RenameResult::Renamed;
    if (errno == EEXIST)
        return RenameResult::Exists;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return RenameResult::Failed;
    // A file system without the exclusive rename: a hard link fails the same
    // way when the name is taken.
    if (::link(src.constData(), dst.constData()) == 0) {
        ::unlink(src.constData());
        return RenameResult::Renamed;
    }
    if (errno == EEXIST)
        return RenameResult::Exists;
    // Neither (a file system without links): the plain rename, after one
    // more look for the name.
    if (QFileInfo::exists(to))
        return RenameResult::Exists;
    return ::rename(src.constData(), dst.constData()) == 0 ? RenameResult::Renamed : RenameResult::Failed;
}

// Whether a JPEG file runs to its end-of-image marker. The decoder fills
// the missing rows of a file cut short with grey and reports success; the
// batch would write that grey as the photo. Files that are not JPEG pass.
bool jpegEndsWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // the reader reports an unreadable file itself
    const QByteArray bytes = file.readAll();
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 2 || d[0] != 0xFF || d[1] != 0xD8)
        return true;
    qsizetype pos = 2;
    while (pos < n) {
        if (d[pos] != 0xFF)
            return false;
        while (pos < n && d[pos] == 0xFF)
            ++pos;
        if (pos >= n)
            return false;
        const uchar marker = d[pos++];
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        if (pos + 2 > n)
            return false;
        const int length = (d[pos] << 8) | d[pos + 1];
        if (length < 2)
            return false;
        pos += length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data up to the next marker that is not a stuffed
        // zero or a restart.
        while (pos + 1 < n) {
            const void* ff = std::memchr(d + pos, 0xFF, std::size_t(n - pos));
            if (!ff)
                return false;
            pos = static_cast<const uchar*>(ff) - d;
            if (pos + 1 >= n)
                return false;
            const uchar next = d[pos + 1];
            if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
                pos += (next == 0xFF) ? 1 : 2;
                continue;
            }
            break;
        }
        if (pos + 1 >= n)
            return false;
    }
    return false;
}

struct Decoded
{
    QImage image;
    bool hasAlpha = false;
};

Decoded readPhoto(const QString& path)
{
    Decoded decoded;
    QImage mask;
    if (!jpegEndsWhole(path))
        return decoded;
    if (PXImageReadThread::readImage(path, &decoded.image, &mask) != PXImageReadThread::ReadSucceeded)
        decoded.image = QImage();
    decoded.hasAlpha = !mask.isNull();
    return decoded;
}

struct FreeOffscreen
{
    void operator()(__tag_IMG_OFFSCREEN* offscreen) const { PXMath::freeOffscreen(offscreen, true); }
};
using OffscreenPtr = std::unique_ptr<__tag_IMG_OFFSCREEN, FreeOffscreen>;

} // namespace

PXBatchThread::PXBatchThread(const QStringList& fileList, const PXDenoiseParameters& denoiseParam,
                             const QString& outputDir)
    : fileList(fileList)
    , denoiseParam(denoiseParam)
    , outputDir(outputDir)
{
}

PXBatchThread::EncoderOptions PXBatchThread::encoderOptionsFor(const QString& path)
{
    EncoderOptions options;
    const QByteArray format = outputNameParts(path).suffix.toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        return options;
    options.format = format;
    for (const FormatSettings& s : kFormatSettings) {
        if (format == s.format) {
            options.quality = s.quality;
            options.compression = s.compression;
            options.optimizedWrite = s.optimizedWrite;
        }
    }
    return options;
}

void PXBatchThread::setBeforeClaimingName(std::function<void(const QString& name)> hook)
{
    beforeClaimingName() = std::move(hook);
}

QString PXBatchThread::outputFileName(const QString& path, const QString& outputDir)
{
    const OutputName name = outputNameParts(path);
    for (int counter = 0; counter <= kMaxNameCounter; ++counter) {
        const QString candidate = candidateName(outputDir, name, counter);
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
    return QString();
}

int PXBatchThread::denoiseImage(const QImage& input, const PXDenoiseParameters& denoiseParam, bool keepAlpha,
                                QImage* output)
{
    if (!output || input.isNull())
        return PX_ERR_NO_IMAGE;
    QImage source = input;
    if (source.format() != QImage::Format_ARGB32 && source.format() != QImage::Format_RGB32)
        source = source.convertToFormat(QImage::Format_ARGB32);
    const int w = source.width();
    const int h = source.height();
    OffscreenPtr yuvIn(PXMath::createOffscreen(IMG_FMT_YUYV, paddedWidth(w), paddedHeight(h)));
    OffscreenPtr yuvOut(PXMath::createOffscreen(IMG_FMT_YUYV, paddedWidth(w), paddedHeight(h)));
    if (!yuvIn || !yuvOut)
        return PX_ERR_NO_MEMORY;
    if (!PXMath::image2PaddedOffscreen(source, yuvIn.get()))
        return PX_ERR_NO_IMAGE;

    int code = 0;
    {
        // A new engine for each photo: its noise is estimated from this
        // photo alone.
        PXDenoiseEngine engine;
        engine.setDenoiseColorLevel(denoiseParam.colorLevel);
        engine.setDenoiseLuminLevel(denoiseParam.luminLevel);
        engine.setDenoiseSharpLevel(denoiseParam.sharpLevel);
        if (!engine.hasHandle())
            return PX_ERR_NO_MEMORY;
        code = engine.denoise(yuvIn.get(), yuvOut.get());
    }
    if (code != 0)
        return code;

    QImage result(w, h, QImage::Format_RGB32);
    if (result.isNull())
        return PX_ERR_NO_MEMORY;
    if (!PXMath::offscreen2Image(yuvOut.get(), &result))
        return PX_ERR_NO_IMAGE;
    if (keepAlpha && source.hasAlphaChannel()) {
        // The engine sees colour only: the photo's own transparency returns.
        result.reinterpretAsFormat(QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < w; ++x)
                to[x] = (to[x] & 0x00ffffffu) | (from[x] & 0xff000000u);
        }
    }
    *output = std::move(result);
    return 0;
}

QString PXBatchThread::writeImage(const QImage& image, const QString& path, const QString& outputDir)
{
    const EncoderOptions options = encoderOptionsFor(path);
    if (options.format.isEmpty() || image.isNull())
        return QString();
    const OutputName name = outputNameParts(path);

    // The hidden file in the output folder itself, so that the rename stays
    // on one file system; created new, with the permissions of any new file.
    // The base is shortened in it, so that a long name that fits as the
    // output still fits with the marks of the hidden file.
    QString temporary;
    QFile file;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = QStringLiteral("%1/.%2.%3.part")
                        .arg(outputDir, name.base.left(64),
                             QString::number(QRandomGenerator::global()->generate64(), 36));
        file.setFileName(temporary);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (!file.exists())
            return QString(); // a folder that cannot be written
    }
    if (!file.isOpen())
        return QString();

    bool written = false;
    {
        QImageWriter writer(&file, options.format);
        if (options.quality >= 0)
            writer.setQuality(options.quality);
        if (options.compression >= 0)
            writer.setCompression(options.compression);
        writer.setOptimizedWrite(options.optimizedWrite);
        written = writer.write(image);
    }
    written = written && file.flush() && ::fdatasync(file.handle()) == 0;
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    if (!written) {
        QFile::remove(temporary);
        return QString();
    }

    for (int counter = 0; counter <= kMaxNameCounter; ++counter) {
        const QString candidate = candidateName(outputDir, name, counter);
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
            continue;
        if (const auto& hook = beforeClaimingName())
            hook(candidate);
        switch (renameNoReplace(temporary, candidate)) {
        case RenameResult::Renamed:
            return candidate;
        case RenameResult::Exists:
            continue; // taken between the look and the rename
        case RenameResult::Failed:
            QFile::remove(temporary);
            return QString();
        }
    }
    QFile::remove(temporary);
    return QString();
}

void PXBatchThread::run()
{
    QStringList finished;
    QStringList failed;
    const int count = int(fileList.size());
    int done = 0;

    auto startRead = [this](int i) {
        const QString path = fileList.at(i);
        // A photo whose format cannot be written is not read at all.
        if (encoderOptionsFor(path).format.isEmpty())
            return std::async(std::launch::deferred, [] { return Decoded(); });
        return std::async(std::launch::async, readPhoto, path);
    };

    // The photo being written while the next one is denoised.
    std::future<QString> writing;
    int writingIndex = -1;
    auto finishWrite = [&]() {
        if (!writing.valid())
            return;
        const bool ok = !writing.get().isEmpty();
        (ok ? finished : failed).append(fileList.at(writingIndex));
        Q_EMIT batchProgress(++done);
    };

    std::future<Decoded> reading;
    if (count > 0)
        reading = startRead(0);
    for (int i = 0; i < count; ++i) {
        Decoded decoded = reading.get();
        const bool stopping = isInterruptionRequested();
        if (i + 1 < count && !stopping)
            reading = startRead(i + 1);

        QImage result;
        const bool denoised =
            !decoded.image.isNull() && denoiseImage(decoded.image, denoiseParam, decoded.hasAlpha, &result) == 0;
        decoded = Decoded();
        finishWrite();
        if (denoised) {
            writingIndex = i;
            const QString path = fileList.at(i);
            const QString dir = outputDir;
            writing = std::async(std::launch::async, [result = std::move(result), path, dir]() {
                return writeImage(result, path, dir);
            });
        } else {
            failed.append(fileList.at(i));
            Q_EMIT batchProgress(++done);
        }
        if (stopping)
            break;
    }
    finishWrite();
    Q_EMIT batchFinished(finished, failed);
}
