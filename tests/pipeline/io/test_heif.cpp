// HEIC/HEIF through the platform layer and the HEIF plugin: plain, with
// transparency, with a rotation in the container, damaged.
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <libheif/heif.h>

#include <gtest/gtest.h>

#include "input_test_util.h"
#include "pipeline/io/PXImageReadThread.h"
#include "pipeline/io/PXPlatformImageIO.h"

// The HEVC encoder keeps a few small blocks until the process ends; they are
// not this code's to free. (Read only by LeakSanitizer builds.)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}

namespace {

heif_image* toHeifImage(const QImage& source)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_image* image = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code
            != heif_error_Ok
        || heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code != heif_error_Ok)
        return image;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    return image;
}

// Encodes `stored` as a HEIC, optionally with a rotation in its container
// (irot, the way cameras store portrait shots) and with `thumbnail`, scaled
// to fit a square of side `thumbnailSide`, as its embedded thumbnail.
bool writeHeic(const QString& path, const QImage& stored, heif_orientation orientation,
               const QImage& thumbnail = QImage(), int thumbnailSide = 0)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    heif_image* image = toHeifImage(stored);
    heif_image* thumb = thumbnail.isNull() ? nullptr : toHeifImage(thumbnail);
    heif_image_handle* master = nullptr;
    heif_image_handle* thumbHandle = nullptr;
    bool ok = image && heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code
                           == heif_error_Ok;
    if (ok) {
        heif_encoder_set_lossy_quality(encoder, 95);
        options->image_orientation = orientation;
        ok = heif_context_encode_image(context, image, encoder, options, &master).code == heif_error_Ok;
    }
    if (ok && thumb) {
        options->image_orientation = heif_orientation_normal;
        // (With this libheif, assigning a separately encoded image as the
        // thumbnail does not give a file whose primary image keeps it.)
        ok = heif_context_encode_thumbnail(context, thumb, master, encoder, options, thumbnailSide, &thumbHandle)
                 .code
            == heif_error_Ok
            && thumbHandle;
    }
    ok = ok && heif_context_write_to_file(context, path.toLocal8Bit().constData()).code == heif_error_Ok;
    if (thumbHandle)
        heif_image_handle_release(thumbHandle);
    if (master)
        heif_image_handle_release(master);
    heif_encoding_options_free(options);
    if (thumb)
        heif_image_release(thumb);
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

} // namespace

TEST(Heif, OpensLikeAJpeg)
{
    for (const char* name : {"plain.heic", "deep.heic"}) {
        SCOPED_TRACE(name);
        QImage image;
        QImage mask;
        PXImageReadThread::readImage(fixture(name), &image, &mask);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        EXPECT_EQ(image.size(), QSize(64, 48));
        EXPECT_EQ(checkUprightScene(image), QString());
        EXPECT_TRUE(mask.isNull());

        QImageReader reader(fixture(name));
        EXPECT_TRUE(reader.canRead());
        EXPECT_EQ(reader.size(), QSize(64, 48));
        reader.setScaledSize(QSize(32, 24));
        EXPECT_EQ(reader.read().size(), QSize(32, 24));
    }
}

TEST(Heif, TransparencyGivesAMask)
{
    QImage image;
    QImage mask;
    PXImageReadThread::readImage(fixture("alpha.heic"), &image, &mask);
    ASSERT_FALSE(image.isNull());
    ASSERT_FALSE(mask.isNull());
    EXPECT_EQ(mask.size(), QSize(64, 48));
    EXPECT_EQ(mask.pixel(10, 24) | 0xff000000u, qRgb(255, 255, 255));
    EXPECT_EQ(mask.pixel(54, 24) | 0xff000000u, qRgb(0, 0, 0));
    EXPECT_EQ(hueOf(image.pixel(20, 30)), Hue::Red);
}

TEST(Heif, RotationInTheContainerIsApplied)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Stored turned a quarter counter-clockwise; shown turned clockwise.
    const QImage scene(fixture("scene.png"));
    ASSERT_FALSE(scene.isNull());
    const QString path = dir.path() + "/turned.heic";
    ASSERT_TRUE(writeHeic(path, scene.transformed(QTransform().rotate(-90)), heif_orientation_rotate_90_cw));

    QImage image;
    QImage mask;
    PXImageReadThread::readImage(path, &image, &mask);
    ASSERT_EQ(image.size(), QSize(64, 48));
    EXPECT_EQ(checkUprightScene(image), QString());
    EXPECT_EQ(QImageReader(path).size(), QSize(64, 48));
    EXPECT_EQ(PXPlatformImageIO::readImage(path).size(), QSize(64, 48));
}

TEST(Heif, PlatformLayerDeclinesRawAndOtherFormats)
{
    EXPECT_TRUE(PXPlatformImageIO::readImage(fixture("landscape.dng")).isNull());
    EXPECT_TRUE(PXPlatformImageIO::readImage(fixture("plain.jpg")).isNull());
    EXPECT_TRUE(PXPlatformImageIO::readImage(fixture("damaged.heic")).isNull());
    EXPECT_TRUE(PXPlatformImageIO::readImage(fixture("no-such.heic")).isNull());
    const QImage heic = PXPlatformImageIO::readImage(fixture("plain.heic"));
    EXPECT_EQ(heic.size(), QSize(64, 48));
    EXPECT_FALSE(heic.hasAlphaChannel());
}

TEST(Heif, ReducedReadUsesAThumbnailThatCoversIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage scene(fixture("scene.png"));
    QImage yellow(128, 96, QImage::Format_RGB32);
    yellow.fill(qRgb(255, 255, 0));
    const QString path = dir.path() + "/thumb.heic";
    ASSERT_TRUE(writeHeic(path, scene, heif_orientation_normal, yellow, 32)); // a 32 x 24 thumbnail

    const struct { QSize size; Hue hue; } cases[] = {
        {QSize(16, 12), Hue::Yellow},  // from the thumbnail
        {QSize(32, 24), Hue::Yellow},
        {QSize(40, 30), Hue::Red},     // the thumbnail is too small
    };
    for (const auto& c : cases) {
        QImageReader reader(path);
        reader.setScaledSize(c.size);
        const QImage image = reader.read();
        ASSERT_EQ(image.size(), c.size);
        EXPECT_EQ(hueOf(image.pixel(c.size.width() / 4, c.size.height() / 2)), c.hue) << c.size.width();
    }
    // A full read is the picture itself.
    QImage image;
    QImage mask;
    PXImageReadThread::readImage(path, &image, &mask);
    EXPECT_EQ(checkUprightScene(image), QString());
}
