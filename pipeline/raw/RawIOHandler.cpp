#include "pipeline/raw/RawIOHandler.h"

#include <QBuffer>
#include <QDebug>
#include <QIODevice>
#include <QList>
#include <QImage>
#include <QImageReader>
#include <QTransform>
#include <QVariant>

#include <libraw/libraw.h>

#include <cstring>

#include "pipeline/raw/QRawPlugin.h"

namespace {

// How many leading bytes the content test looks at.
constexpr qint64 kSignatureBytes = 4096;

uint16_t tiff16(const uchar* p, bool little)
{
    return little ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}

uint32_t tiff32(const uchar* p, bool little)
{
    return little ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)
                  : (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// True when the first IFD of a TIFF header carries the DNGVersion tag.
bool tiffHasDngVersion(const QByteArray& head, bool little)
{
    const uchar* p = reinterpret_cast<const uchar*>(head.constData());
    const qint64 size = head.size();
    const uint32_t ifd = tiff32(p + 4, little);
    if (ifd < 8 || qint64(ifd) + 2 > size)
        return false;
    const int count = tiff16(p + ifd, little);
    for (int i = 0; i < count; ++i) {
        const qint64 entry = qint64(ifd) + 2 + qint64(i) * 12;
        if (entry + 12 > size)
            return false;
        const uint16_t tag = tiff16(p + entry, little);
        if (tag == 0xC612)
            return true;
        if (tag > 0xC612) // entries are sorted by tag
            return false;
    }
    return false;
}

// True unless a TIFF-structured file (byte order mark "II" or "MM") has an
// image file directory that LibRaw's parser is known to crash on: one whose
// entry table runs past the end of the data (read past its buffer), or a
// colour filter pattern of 36 values (tag 33422, or the older 64777) that
// is not a 6 x 6 pattern declared just before it by tag 33421 (LibRaw's
// reader of 36-value patterns overruns its stack). The directories followed
// are the chain from the header's first one, and the sub-directories and
// EXIF directory they point to. Such a file is refused before LibRaw sees
// it.
bool tiffDirectoriesFit(const QByteArray& data)
{
    const uchar* p = reinterpret_cast<const uchar*>(data.constData());
    const qint64 size = data.size();
    if (size < 8)
        return true;
    const bool little = p[0] == 'I' && p[1] == 'I';
    const bool big = p[0] == 'M' && p[1] == 'M';
    if (!little && !big)
        return true;
    QList<quint32> pending{tiff32(p + 4, little)};
    QList<quint32> seen;
    while (!pending.isEmpty()) {
        const quint32 ifd = pending.takeFirst();
        if (ifd == 0 || seen.contains(ifd))
            continue;
        if (seen.size() >= 64)
            return false; // more directories than any camera writes
        seen.append(ifd);
        if (qint64(ifd) + 2 > size)
            return false;
        const int count = tiff16(p + ifd, little);
        const qint64 tableEnd = qint64(ifd) + 2 + qint64(count) * 12;
        if (tableEnd > size)
            return false;
        bool sixBySix = false; // the directory's repeat pattern so far
        for (int i = 0; i < count; ++i) {
            const uchar* entry = p + ifd + 2 + qint64(i) * 12;
            const uint16_t tag = tiff16(entry, little);
            if (tag == 33421) { // CFARepeatPatternDim: two SHORTs
                sixBySix = tiff16(entry + 2, little) == 3 && tiff32(entry + 4, little) == 2
                           && tiff16(entry + 8, little) == 6 && tiff16(entry + 10, little) == 6;
                continue;
            }
            if ((tag == 33422 || tag == 64777) && tiff32(entry + 4, little) == 36 && !(tag == 33422 && sixBySix))
                return false;
            if (tag != 330 && tag != 34665) // SubIFDs, EXIF directory
                continue;
            const quint32 values = tiff32(entry + 4, little);
            if (values == 1) {
                pending.append(tiff32(entry + 8, little));
            } else if (values > 1 && values <= 16) {
                const quint32 at = tiff32(entry + 8, little);
                if (qint64(at) + qint64(values) * 4 > size)
                    return false;
                for (quint32 v = 0; v < values; ++v)
                    pending.append(tiff32(p + at + v * 4, little));
            }
        }
        if (tableEnd + 4 <= size)
            pending.append(tiff32(p + tableEnd, little));
    }
    return true;
}

// The most sensor pixels one byte of a RAW file can hold. Lossless codecs
// spend at least a bit on every pixel (eight pixels a byte); lossy ones, a
// photo's worth, two bits or more. A file that declares far more pixels
// than its bytes can carry is damaged: LibRaw would read past its data as
// zeros and demosaic a picture of that size for many seconds.
constexpr quint64 kMostPixelsPerByte = 16;

bool sensorFitsTheFile(const libraw_image_sizes_t& sizes, qint64 fileBytes)
{
    const quint64 pixels = quint64(sizes.raw_width) * quint64(sizes.raw_height);
    return fileBytes > 0 && pixels <= kMostPixelsPerByte * quint64(fileBytes);
}

enum class Signature { None, Tiff, Raw };

Signature signatureOf(QIODevice* device)
{
    const QByteArray head = device->peek(kSignatureBytes);
    if (head.size() < 16)
        return Signature::None;
    const char* c = head.constData();

    if (head.startsWith("FUJIFILM") || std::memcmp(c, "\0MRM", 4) == 0)
        return Signature::Raw;                                    // RAF, MRW
    if (std::memcmp(c + 4, "ftypcrx ", 8) == 0)
        return Signature::Raw;                                    // CR3
    if (std::memcmp(c, "II\x1a\0\0\0HEAPCCDR", 14) == 0)
        return Signature::Raw;                                    // CRW
    if (std::memcmp(c, "IIRO", 4) == 0 || std::memcmp(c, "IIRS", 4) == 0 || std::memcmp(c, "MMOR", 4) == 0)
        return Signature::Raw;                                    // ORF
    if (std::memcmp(c, "IIU\0", 4) == 0)
        return Signature::Raw;                                    // RW2, RAW

    const bool little = std::memcmp(c, "II*\0", 4) == 0;
    const bool big = std::memcmp(c, "MM\0*", 4) == 0;
    if (!little && !big)
        return Signature::None;
    if (little && c[8] == 'C' && c[9] == 'R')
        return Signature::Raw;                                    // CR2
    if (tiffHasDngVersion(head, little))
        return Signature::Raw;                                    // DNG
    // NEF, ARW, PEF and the like are TIFF files by content; only their
    // suffix tells them from an ordinary TIFF.
    return Signature::Tiff;
}

} // namespace

// LibRaw, with a look at the kind and place of the embedded preview before
// it is unpacked. Only the two kinds that cameras of today write are read:
// a JPEG, and an 8-bit bitmap (whose size the conversion checks), and only
// when their bytes lie inside the file. LibRaw's readers of the other kinds
// (layered, 16-bit and vendor previews) trust the declared size and write
// past their buffer on a damaged file; a RAW file with such a preview gets
// its reduced pictures from the sensor data instead.
class CheckedLibRaw : public LibRaw
{
public:
    CheckedLibRaw() : LibRaw(LIBRAW_OPTIONS_NONE) {}

    bool previewIsReadable(qint64 fileBytes) const
    {
        const libraw_thumbnail_t& thumb = imgdata.thumbnail;
        if (thumb.twidth == 0 || thumb.theight == 0 || thumb.tlength == 0 || thumb_load_raw)
            return false;
        const INT64 offset = libraw_internal_data.internal_data.toffset;
        if (offset <= 0 || offset > fileBytes || INT64(thumb.tlength) > fileBytes - offset)
            return false;
        return write_thumb == &CheckedLibRaw::jpeg_thumb || write_thumb == &CheckedLibRaw::ppm_thumb;
    }
};

static void quietDataError(void*, const char*, const int)
{
}

class RawIOHandlerPrivate
{
public:
    ~RawIOHandlerPrivate() { release(); }

    bool load(QIODevice* device);
    void release()
    {
        if (raw) {
            raw->recycle();
            delete raw;
            raw = nullptr;
        }
        buffer.clear();
    }

    CheckedLibRaw* raw = nullptr;
    QByteArray buffer; // holds the file while LibRaw reads from it
    QSize defaultSize{-1, -1};
    QSize scaledSize{-1, -1};
};

bool RawIOHandlerPrivate::load(QIODevice* device)
{
    if (!device || device->isSequential())
        return false;
    const qint64 position = device->pos();
    device->seek(0);
    if (raw)
        return true;

    buffer = device->readAll();
    buffer.detach();
    if (buffer.isEmpty()) {
        device->seek(position);
        buffer.clear();
        return false;
    }

    if (!tiffDirectoriesFit(buffer)) {
        device->seek(position);
        buffer.clear();
        return false;
    }

    raw = new CheckedLibRaw;
    // A damaged file is reported by read() failing, not on standard error.
    raw->set_dataerror_handler(&quietDataError, nullptr);
    libraw_output_params_t& params = raw->imgdata.params;
    params.four_color_rgb = 1;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.output_color = 1;
    params.output_tiff = 0;
    params.use_fuji_rotate = 1;
    params.green_matching = 1;

    if (raw->open_buffer(buffer.data(), size_t(buffer.size())) != LIBRAW_SUCCESS) {
        device->seek(position);
        release();
        return false;
    }

    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    if (!sensorFitsTheFile(sizes, buffer.size())) {
        device->seek(position);
        release();
        return false;
    }
    defaultSize = QSize(sizes.width, sizes.height);
    if (sizes.flip == 5 || sizes.flip == 6)
        defaultSize.transpose();
    return true;
}

namespace {

// Decodes an embedded JPEG preview straight at `size` (its stored, unrotated
// orientation), letting the JPEG decoder scale while decoding.
QImage decodeJpegPreview(const libraw_processed_image_t* processed, const QSize& size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(processed->data),
                                               qsizetype(processed->data_size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The JPEG decoder alone: a preview whose bytes are something else (a
    // PNG, an icon) is not handed to another decoder.
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size);
    return reader.read();
}

// Converts a bitmap that LibRaw made (a demosaiced image or an uncompressed
// preview). The pixels are read only when the buffer LibRaw hands over holds
// all of them: a damaged file may declare a preview larger than its data.
QImage bitmapToImage(const libraw_processed_image_t* processed)
{
    QImage image;
    if (processed->width == 0 || processed->height == 0 || processed->colors == 0
        || (processed->bits != 8 && processed->bits != 16))
        return image;
    const quint64 needed = quint64(processed->width) * processed->height * processed->colors * (processed->bits / 8);
    if (quint64(processed->data_size) < needed)
        return image;
    if (!QImageIOHandler::allocateImage(QSize(processed->width, processed->height), QImage::Format_RGB32, &image))
        return QImage();

    const int colors = processed->colors;
    const int bytes = processed->bits / 8;
    const int step = colors * bytes;
    const uchar* src = processed->data;
    for (int y = 0; y < processed->height; ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (bytes == 1) {
            if (colors >= 3) {
                for (int x = 0; x < processed->width; ++x, src += step)
                    out[x] = 0xff000000u | (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | src[2];
            } else {
                for (int x = 0; x < processed->width; ++x, src += step)
                    out[x] = 0xff000000u | (uint32_t(src[0]) * 0x010101u);
            }
        } else {
            for (int x = 0; x < processed->width; ++x, src += step) {
                uint16_t s[3];
                std::memcpy(s, src, sizeof(uint16_t) * size_t(colors >= 3 ? 3 : 1));
                if (colors < 3)
                    s[1] = s[2] = s[0];
                out[x] = qRgb(s[0] >> 8, s[1] >> 8, s[2] >> 8);
            }
        }
    }
    return image;
}

QImage rotatedByFlip(const QImage& image, int flip)
{
    qreal angle = 0;
    if (flip == 3)
        angle = 180;
    else if (flip == 5)
        angle = -90;
    else if (flip == 6)
        angle = 90;
    if (angle == 0 || image.isNull())
        return image;
    QTransform turn;
    turn.rotate(angle, Qt::ZAxis);
    return image.transformed(turn, Qt::FastTransformation);
}

} // namespace

RawIOHandler::RawIOHandler()
    : d(std::make_unique<RawIOHandlerPrivate>())
{
}

RawIOHandler::~RawIOHandler() = default;

bool RawIOHandler::canRead(QIODevice* device)
{
    if (!device || !device->isReadable())
        return false;
    return signatureOf(device) == Signature::Raw;
}

bool RawIOHandler::canRead() const
{
    QIODevice* dev = device();
    if (!dev || !dev->isReadable())
        return false;
    const Signature signature = signatureOf(dev);
    // A handler asked for by a RAW suffix also takes the TIFF-based formats.
    const bool byName = QRawPlugin::keys().contains(QString::fromLatin1(format()));
    if (signature == Signature::Raw || (signature == Signature::Tiff && byName)) {
        const_cast<RawIOHandler*>(this)->setFormat("raw");
        return true;
    }
    return false;
}

bool RawIOHandler::read(QImage* image)
{
    if (!image || !d->load(device()))
        return false;

    CheckedLibRaw* raw = d->raw;
    const QSize wanted = (d->scaledSize.width() >= 0 && d->scaledSize.height() >= 0) ? d->scaledSize : d->defaultSize;
    if (wanted.isEmpty())
        return false;

    const int flip = raw->imgdata.sizes.flip;
    const libraw_thumbnail_t& thumb = raw->imgdata.thumbnail;
    const bool hasPreview = raw->previewIsReadable(d->buffer.size());
    // The preview is stored unturned: compare it with the wanted size turned
    // back the same way.
    QSize stored = wanted;
    if (flip == 5 || flip == 6)
        stored.transpose();
    // Reduced reads (thumbnails, previews) always come from the embedded
    // preview; only a read at the full size demosaics the sensor data.
    const bool reduced = wanted.width() < d->defaultSize.width() || wanted.height() < d->defaultSize.height();
    const bool usePreview = hasPreview && (stored.width() < thumb.twidth || stored.height() < thumb.theight || reduced);

    int error = LIBRAW_SUCCESS;
    libraw_processed_image_t* processed = nullptr;
    if (usePreview) {
        qDebug("Using thumbnail");
        error = raw->unpack_thumb();
        if (error == LIBRAW_SUCCESS)
            processed = raw->dcraw_make_mem_thumb(&error);
    } else {
        qDebug("Decoding raw data");
        // A reduced read without a preview: half the sensor's resolution,
        // each 2 x 2 block of its colour filter one pixel, is enough and
        // needs no interpolation.
        raw->imgdata.params.half_size = reduced && wanted.width() * 2 <= d->defaultSize.width()
                                        && wanted.height() * 2 <= d->defaultSize.height();
        error = raw->unpack();
        if (error == LIBRAW_SUCCESS)
            error = raw->dcraw_process();
        if (error == LIBRAW_SUCCESS)
            processed = raw->dcraw_make_mem_image(&error);
    }
    if (error != LIBRAW_SUCCESS || !processed) {
        if (processed)
            LibRaw::dcraw_clear_mem(processed);
        return false;
    }

    QImage decoded;
    if (processed->type == LIBRAW_IMAGE_JPEG) {
        decoded = rotatedByFlip(decodeJpegPreview(processed, stored), flip);
    } else if (processed->type == LIBRAW_IMAGE_BITMAP) {
        decoded = bitmapToImage(processed);
        // LibRaw turns the demosaiced image itself, but not a bitmap preview.
        if (usePreview)
            decoded = rotatedByFlip(decoded, flip);
    }
    LibRaw::dcraw_clear_mem(processed);

    if (decoded.isNull())
        return false;
    if (decoded.size() == wanted)
        *image = decoded.format() == QImage::Format_RGB32 ? decoded : decoded.convertToFormat(QImage::Format_RGB32);
    else
        *image = decoded.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB32);
    return !image->isNull();
}

QVariant RawIOHandler::option(ImageOption option) const
{
    switch (option) {
    case Size:
        d->load(device());
        return d->defaultSize;
    case ScaledSize:
        return d->scaledSize;
    case ImageFormat:
        return int(QImage::Format_RGB32);
    default:
        return QVariant();
    }
}

void RawIOHandler::setOption(ImageOption option, const QVariant& value)
{
    if (option == ScaledSize)
        d->scaledSize = value.toSize();
}

bool RawIOHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ScaledSize || option == ImageFormat;
}
