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

namespace {

// Encodes `stored` as a HEIC whose container says to show it turned by 90
// degrees clockwise (irot), the way cameras store portrait shots.
bool writeTurnedHeic(const QImage& stored, const QString& path)
{
    // Three bytes a pixel without alpha, the layout that the interleaved RGB plane below takes.
    const QImage rgb = stored.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The chain stops at the first call that fails, so encoder and image may still be null
    // afterwards; the clean-up checks for that.
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok
        && heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code
               == heif_error_Ok
        && heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code == heif_error_Ok;
    if (ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Copied row by row because the plane's stride is the library's choice and may be larger
        // than width * 3.
        for (int y = 0; y < rgb.height(); ++y)
            memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
        heif_encoder_set_lossy_quality(encoder, 95);
        // The pixels are stored as given; the turn is written as a property of the container, for
        // the reader to apply.
        options->image_orientation = heif_orientation_rotate_90_cw;
        ok = heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok
            && heif_context_write_to_file(context, path.toLocal8Bit().constData()).code == heif_error_Ok;
    }
    // Reached on success and on failure alike, so nothing leaks when encoding or writing fails.
    heif_encoding_options_free(options);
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
    QImage image;
    QImage mask;
    PXImageReadThread::readImage(fixture("plain.heic"), &image, &mask);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.size(), QSize(64, 48));
    // The check returns an empty text when the scene is right; otherwise the text appears in the
    // failure message.
    EXPECT_EQ(checkUprightScene(image), QString());
    EXPECT_TRUE(mask.isNull());

    QImageReader reader(fixture("plain.heic"));
    EXPECT_TRUE(reader.canRead());
    EXPECT_EQ(reader.size(), QSize(64, 48));
    // The scaled size has to be set before read(), which then delivers 32 x 24 in place of 64 x
    // 48.
    reader.setScaledSize(QSize(32, 24));
    EXPECT_EQ(reader.read().size(), QSize(32, 24));
}

TEST(Heif, TransparencyGivesAMask)
{
    QImage image;
    QImage mask;
    PXImageReadThread::readImage(fixture("alpha.heic"), &image, &mask);
    ASSERT_FALSE(image.isNull());
    ASSERT_FALSE(mask.isNull());
    EXPECT_EQ(mask.size(), QSize(64, 48));
    // Setting the alpha bits leaves the colour alone to be compared, whatever alpha the mask's
    // format reports. The left side of the mask is white and the right side black.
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
    // Turning the scene by -90 degrees stores it as 48 x 64, and the container's clockwise turn
    // brings it back to 64 x 48 and upright.
    ASSERT_TRUE(writeTurnedHeic(scene.transformed(QTransform().rotate(-90)), path));

    QImage image;
    QImage mask;
    PXImageReadThread::readImage(path, &image, &mask);
    // The size alone reveals a turn that is skipped or applied twice: both would give 48 x 64.
    ASSERT_EQ(image.size(), QSize(64, 48));
    EXPECT_EQ(checkUprightScene(image), QString());
    // The size reported before decoding must already include the turn, and the platform layer must
    // agree with it.
    EXPECT_EQ(QImageReader(path).size(), QSize(64, 48));
    EXPECT_EQ(PXPlatformImageIO::readImage(path).size(), QSize(64, 48));
}

TEST(Heif, PlatformLayerDeclinesRawAndOtherFormats)
{
    // A null image is how the layer declines. That covers intact files of other formats as well as
    // a damaged and a missing HEIC.
    EXPECT_TRUE(PXPlatformImageIO::readImage(fixture("landscape.dng")).isNull());
    EXPECT_TRUE(PXPlatformImageIO::readImage(fixture("plain.jpg")).isNull());
    EXPECT_TRUE(PXPlatformImageIO::readImage(fixture("damaged.heic")).isNull());
    EXPECT_TRUE(PXPlatformImageIO::readImage(fixture("no-such.heic")).isNull());
    // The counter-check: a good HEIC is accepted, so the null results above do not come from a
    // layer that declines everything.
    const QImage heic = PXPlatformImageIO::readImage(fixture("plain.heic"));
    EXPECT_EQ(heic.size(), QSize(64, 48));
    EXPECT_FALSE(heic.hasAlphaChannel());
}
