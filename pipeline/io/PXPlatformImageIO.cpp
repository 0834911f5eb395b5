#include "pipeline/io/PXPlatformImageIO.h"

#include <QFile>
#include <QImageIOHandler>

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <vector>

#include "pipeline/io/PXCommon.h"

namespace {

struct ContextDeleter { void operator()(heif_context* c) const { heif_context_free(c); } };
struct HandleDeleter { void operator()(heif_image_handle* h) const { heif_image_handle_release(h); } };
struct ImageDeleter { void operator()(heif_image* i) const { heif_image_release(i); } };
struct OptionsDeleter { void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); } };

using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

// The primary image of HEIF data held in memory (which must outlive it).
Handle primaryHandle(const QByteArray& data, Context& context)
{
    if (!PXPlatformImageIO::isHeifSignature(data))
        return Handle();
    context.reset(heif_context_alloc());
    if (!context)
        return Handle();
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), data.constData(),
                                                                  size_t(data.size()), nullptr);
    if (error.code != heif_error_Ok)
        return Handle();
    heif_image_handle* handle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &handle);
    if (error.code != heif_error_Ok)
        return Handle();
    return Handle(handle);
}

} // namespace

bool PXPlatformImageIO::isHeifSignature(const QByteArray& head)
{
    if (head.size() < 12 || std::memcmp(head.constData() + 4, "ftyp", 4) != 0)
        return false;
    static const char* const brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                         "hevm", "hevs", "mif1", "msf1"};
    for (const char* brand : brands) {
        if (std::memcmp(head.constData() + 8, brand, 4) == 0)
            return true;
    }
    return false;
}

QSize PXPlatformImageIO::heifSize(const QByteArray& data)
{
    Context context;
    Handle handle = primaryHandle(data, context);
    if (!handle)
        return QSize();
    return QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
}

namespace {

// Decodes one image item, upright, into a new ARGB32 or RGB32 image.
QImage decodeHandle(heif_image_handle* handle)
{
    const QSize size(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    // Check the size against Qt's limit before libheif allocates anything.
    QImage image;
    if (size.isEmpty() || !QImageIOHandler::allocateImage(size, format, &image))
        return QImage();

    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    heif_image* decodedRaw = nullptr;
    const heif_error error = heif_decode_image(handle, &decodedRaw, heif_colorspace_RGB,
                                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                               options.get());
    std::unique_ptr<heif_image, ImageDeleter> decoded(decodedRaw);
    if (error.code != heif_error_Ok || !decoded)
        return QImage();

    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0)
        return QImage();
    if (QSize(width, height) != size && !QImageIOHandler::allocateImage(QSize(width, height), format, &image))
        return QImage();

    for (int y = 0; y < height; ++y) {
        const uint8_t* src = plane + qsizetype(y) * stride;
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (alpha) {
            for (int x = 0; x < width; ++x, src += 4)
                out[x] = qRgba(src[0], src[1], src[2], src[3]);
        } else {
            for (int x = 0; x < width; ++x, src += 3)
                out[x] = qRgb(src[0], src[1], src[2]);
        }
    }
    return image;
}

// The smallest thumbnail of `primary` that covers `wanted`, or null.
Handle coveringThumbnail(heif_image_handle* primary, const QSize& wanted)
{
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0)
        return Handle();
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    Handle best;
    qint64 bestArea = 0;
    for (int i = 0; i < listed; ++i) {
        heif_image_handle* thumb = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[size_t(i)], &thumb).code != heif_error_Ok)
            continue;
        Handle candidate(thumb);
        const int w = heif_image_handle_get_width(thumb);
        const int h = heif_image_handle_get_height(thumb);
        const qint64 area = qint64(w) * h;
        if (w >= wanted.width() && h >= wanted.height() && (!best || area < bestArea)) {
            best = std::move(candidate);
            bestArea = area;
        }
    }
    return best;
}

} // namespace

QImage PXPlatformImageIO::decodeHeif(const QByteArray& data, const QSize& scaledSize)
{
    Context context;
    Handle handle = primaryHandle(data, context);
    if (!handle)
        return QImage();
    const bool scaled = scaledSize.isValid();
    if (scaled && scaledSize.isEmpty())
        return QImage();

    QImage image;
    if (scaled) {
        Handle thumb = coveringThumbnail(handle.get(), scaledSize);
        // A thumbnail without the alpha channel of its picture would lose the
        // transparency; such a file is read in full.
        if (thumb && heif_image_handle_has_alpha_channel(thumb.get()) == heif_image_handle_has_alpha_channel(handle.get()))
            image = decodeHandle(thumb.get());
    }
    if (image.isNull())
        image = decodeHandle(handle.get());
    if (!scaled || image.isNull() || image.size() == scaledSize)
        return image;
    return image.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage PXPlatformImageIO::readImage(const QString& path)
{
    if (PXCommon::isSupportedRAWFile(path))
        return QImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    if (!isHeifSignature(file.peek(16)))
        return QImage();
    return decodeHeif(file.readAll());
}
