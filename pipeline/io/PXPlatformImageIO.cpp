#include "pipeline/io/PXPlatformImageIO.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>

#include <libheif/heif.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "pipeline/io/PXCommon.h"

namespace {

// libheif, with the codecs it brings (x265, libde265, dav1d, aom), is loaded
// when the first HEIF file is read, not when the application starts. A
// library that cannot be loaded reads no HEIF file, like a damaged one.
#define PX_HEIF_FUNCTIONS(X) \
    X(heif_context_alloc) \
    X(heif_context_free) \
    X(heif_context_get_primary_image_handle) \
    X(heif_context_read_from_memory_without_copy) \
    X(heif_context_set_maximum_image_size_limit) \
    X(heif_decode_image) \
    X(heif_decoding_options_alloc) \
    X(heif_decoding_options_free) \
    X(heif_image_get_height) \
    X(heif_image_get_plane_readonly) \
    X(heif_image_get_width) \
    X(heif_image_handle_get_height) \
    X(heif_image_handle_get_list_of_thumbnail_IDs) \
    X(heif_image_handle_get_number_of_thumbnails) \
    X(heif_image_handle_get_thumbnail) \
    X(heif_image_handle_get_width) \
    X(heif_image_handle_has_alpha_channel) \
    X(heif_image_handle_release) \
    X(heif_image_release) \

struct HeifLibrary
{
#define PX_HEIF_DECLARE(name) decltype(&::name) name = nullptr;
    PX_HEIF_FUNCTIONS(PX_HEIF_DECLARE)
#undef PX_HEIF_DECLARE
    bool loaded = false;
};

const HeifLibrary& heif()
{
    static const HeifLibrary library = [] {
        HeifLibrary l;
        void* handle = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return l;
        bool all = true;
#define PX_HEIF_RESOLVE(name)                                                    \
    l.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));         \
    all = all && l.name;
        PX_HEIF_FUNCTIONS(PX_HEIF_RESOLVE)
#undef PX_HEIF_RESOLVE
        l.loaded = all;
        return l;
    }();
    return library;
}

struct ContextDeleter { void operator()(heif_context* c) const { heif().heif_context_free(c); } };
struct HandleDeleter { void operator()(heif_image_handle* h) const { heif().heif_image_handle_release(h); } };
struct ImageDeleter { void operator()(heif_image* i) const { heif().heif_image_release(i); } };
struct OptionsDeleter { void operator()(heif_decoding_options* o) const { heif().heif_decoding_options_free(o); } };

using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

// The largest side libheif may accept: a square picture of that side fills
// Qt's image allocation limit (ARGB32).
int maximumSide()
{
    const qint64 pixels = qint64(QImageReader::allocationLimit()) * 1024 * 1024 / 4;
    int side = 1;
    while (qint64(side) * 2 * side * 2 <= pixels && side < (1 << 20))
        side *= 2;
    return pixels > 0 ? side : (1 << 20);
}

// Reads the bits of an HEVC parameter set, without its emulation-prevention
// bytes.
class BitReader
{
public:
    explicit BitReader(QByteArray rbsp) : m_data(std::move(rbsp)) {}
    bool failed() const { return m_failed; }
    quint32 bits(int n)
    {
        quint32 v = 0;
        for (int i = 0; i < n; ++i) {
            if (m_pos >= qint64(m_data.size()) * 8) {
                m_failed = true;
                return 0;
            }
            const int bit = (uchar(m_data[qsizetype(m_pos >> 3)]) >> (7 - (m_pos & 7))) & 1;
            v = (v << 1) | quint32(bit);
            ++m_pos;
        }
        return v;
    }
    quint32 ue()
    {
        int zeros = 0;
        while (!m_failed && bits(1) == 0) {
            if (++zeros > 31) {
                m_failed = true;
                return 0;
            }
        }
        return zeros == 0 ? 0 : (quint32(1) << zeros) - 1 + bits(zeros);
    }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
    bool m_failed = false;
};

// The coded picture size of an HEVC sequence parameter set NAL unit (with
// its two-byte header), invalid when it cannot be read.
QSize spsPictureSize(const QByteArray& nal)
{
    QByteArray rbsp;
    rbsp.reserve(nal.size());
    int zeros = 0;
    for (qsizetype i = 2; i < nal.size(); ++i) {
        const char c = nal[i];
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        rbsp.append(c);
    }
    BitReader r(rbsp);
    r.bits(4);                                  // video parameter set id
    const int subLayers = int(r.bits(3));       // max sub-layers - 1
    r.bits(1);
    r.bits(96);                                 // general profile, tier and level
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profilePresent[i] = r.bits(1);
        levelPresent[i] = r.bits(1);
    }
    if (subLayers > 0) {
        for (int i = subLayers; i < 8; ++i)
            r.bits(2);
    }
    for (int i = 0; i < subLayers; ++i) {
        if (profilePresent[i])
            r.bits(88);
        if (levelPresent[i])
            r.bits(8);
    }
    r.ue();                                     // sequence parameter set id
    if (r.ue() == 3)                            // chroma format
        r.bits(1);
    const quint32 width = r.ue();
    const quint32 height = r.ue();
    if (r.failed() || width == 0 || height == 0 || width > (1u << 20) || height > (1u << 20))
        return QSize();
    return QSize(int(width), int(height));
}

quint32 be32(const uchar* p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }
quint16 be16(const uchar* p) { return quint16((p[0] << 8) | p[1]); }

// Walks the boxes of [begin, end) and below the container boxes that lead to
// the coding configurations ('hvcC'), calling `found` with each picture size
// their parameter sets declare. False when a box runs past its parent.
template <typename Found>
bool visitCodedSizes(const uchar* begin, const uchar* end, int depth, Found&& found)
{
    const uchar* p = begin;
    while (end - p >= 8) {
        quint64 size = be32(p);
        const uchar* type = p + 4;
        qint64 header = 8;
        if (size == 1) {
            if (end - p < 16)
                return false;
            size = (quint64(be32(p + 8)) << 32) | be32(p + 12);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - p);
        }
        if (size < quint64(header) || size > quint64(end - p))
            return false;
        const uchar* body = p + header;
        const uchar* next = p + size;
        if (depth < 4 && std::memcmp(type, "meta", 4) == 0) {
            if (next - body < 4 || !visitCodedSizes(body + 4, next, depth + 1, found)) // full box
                return false;
        } else if (depth < 4 && (std::memcmp(type, "iprp", 4) == 0 || std::memcmp(type, "ipco", 4) == 0)) {
            if (!visitCodedSizes(body, next, depth + 1, found))
                return false;
        } else if (std::memcmp(type, "hvcC", 4) == 0) {
            // The decoder configuration record: 22 fixed bytes, the array count,
            // then arrays of NAL units; type 33 is a sequence parameter set.
            const uchar* q = body + 22;
            if (next - body < 23)
                return false;
            int arrays = *q++;
            for (; arrays > 0; --arrays) {
                if (next - q < 3)
                    return false;
                const int nalType = q[0] & 0x3f;
                int count = be16(q + 1);
                q += 3;
                for (; count > 0; --count) {
                    if (next - q < 2)
                        return false;
                    const int length = be16(q);
                    q += 2;
                    if (next - q < length)
                        return false;
                    if (nalType == 33)
                        found(spsPictureSize(QByteArray(reinterpret_cast<const char*>(q), length)));
                    q += length;
                }
            }
        }
        p = next;
    }
    return true;
}

// True when no picture coded in the file is larger than its primary image
// declares (turned either way, with up to one 64-pixel coding block of
// padding on each side). A stream may declare a far larger picture than its
// container, and the decoder would allocate for the stream.
bool codedSizesFitDeclared(const QByteArray& data, const QSize& declared)
{
    const int longSide = std::max(declared.width(), declared.height()) + 64;
    const int shortSide = std::min(declared.width(), declared.height()) + 64;
    bool fits = true;
    const auto* begin = reinterpret_cast<const uchar*>(data.constData());
    const bool sound = visitCodedSizes(begin, begin + data.size(), 0, [&](const QSize& coded) {
        if (!coded.isValid() || std::max(coded.width(), coded.height()) > longSide
            || std::min(coded.width(), coded.height()) > shortSide)
            fits = false;
    });
    return sound && fits;
}

// The primary image of HEIF data held in memory (which must outlive it).
// Files whose coded pictures exceed their declared size are refused here,
// before anything is decoded.
Handle primaryHandle(const QByteArray& data, Context& context)
{
    if (!PXPlatformImageIO::isHeifSignature(data) || !heif().loaded)
        return Handle();
    context.reset(heif().heif_context_alloc());
    if (!context)
        return Handle();
    heif().heif_context_set_maximum_image_size_limit(context.get(), maximumSide());
    heif_error error = heif().heif_context_read_from_memory_without_copy(context.get(), data.constData(),
                                                                  size_t(data.size()), nullptr);
    if (error.code != heif_error_Ok)
        return Handle();
    heif_image_handle* handle = nullptr;
    error = heif().heif_context_get_primary_image_handle(context.get(), &handle);
    if (error.code != heif_error_Ok)
        return Handle();
    Handle primary(handle);
    const QSize declared(heif().heif_image_handle_get_width(handle), heif().heif_image_handle_get_height(handle));
    if (declared.isEmpty() || !codedSizesFitDeclared(data, declared))
        return Handle();
    return primary;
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
    return QSize(heif().heif_image_handle_get_width(handle.get()), heif().heif_image_handle_get_height(handle.get()));
}

namespace {

// Decodes one image item, upright, into a new ARGB32 or RGB32 image.
QImage decodeHandle(heif_image_handle* handle)
{
    const QSize size(heif().heif_image_handle_get_width(handle), heif().heif_image_handle_get_height(handle));
    const bool alpha = heif().heif_image_handle_has_alpha_channel(handle);
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    // Check the size against Qt's limit before libheif allocates anything.
    QImage image;
    if (size.isEmpty() || !QImageIOHandler::allocateImage(size, format, &image))
        return QImage();

    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif().heif_decoding_options_alloc());
    heif_image* decodedRaw = nullptr;
    const heif_error error = heif().heif_decode_image(handle, &decodedRaw, heif_colorspace_RGB,
                                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                               options.get());
    std::unique_ptr<heif_image, ImageDeleter> decoded(decodedRaw);
    if (error.code != heif_error_Ok || !decoded)
        return QImage();

    int stride = 0;
    const uint8_t* plane = heif().heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int width = heif().heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif().heif_image_get_height(decoded.get(), heif_channel_interleaved);
    // The picture must be the one the container declares: a stream that
    // decodes to another size is damaged or hostile.
    if (!plane || QSize(width, height) != size)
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
    const int count = heif().heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0)
        return Handle();
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif().heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    Handle best;
    qint64 bestArea = 0;
    for (int i = 0; i < listed; ++i) {
        heif_image_handle* thumb = nullptr;
        if (heif().heif_image_handle_get_thumbnail(primary, ids[size_t(i)], &thumb).code != heif_error_Ok)
            continue;
        Handle candidate(thumb);
        const int w = heif().heif_image_handle_get_width(thumb);
        const int h = heif().heif_image_handle_get_height(thumb);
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
        if (thumb && heif().heif_image_handle_has_alpha_channel(thumb.get()) == heif().heif_image_handle_has_alpha_channel(handle.get()))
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
