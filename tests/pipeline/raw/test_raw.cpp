// The camera RAW plugin, on DNG files written by the fixture script: one
// stored landscape, one marked as turned (orientation 6). Their JPEG preview
// carries a yellow corner the sensor image lacks.
#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

#include "input_test_util.h"
#include "pipeline/raw/QRawPlugin.h"
#include "pipeline/raw/RawIOHandler.h"

namespace {

// A file that cannot be opened gives an empty array, so a missing DNG fixture fails its case as
// not RAW.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(RawPlugin, IsRegisteredWithQtsReaders)
{
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QString& key : QRawPlugin::keys())
        EXPECT_TRUE(formats.contains(key.toLatin1())) << key.toStdString();
    EXPECT_TRUE(formats.contains("heic"));
    EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-adobe-dng"));
    // Only the path is given, so the reader has to find the plugin by itself.
    QImageReader reader(fixture("landscape.dng"));
    EXPECT_TRUE(reader.canRead());
    EXPECT_EQ(reader.size(), QSize(256, 192));
}

TEST(RawPlugin, Capabilities)
{
    QRawPlugin plugin;
    QFile dng(fixture("landscape.dng"));
    QFile jpeg(fixture("plain.jpg"));
    QFile tiff(fixture("scene.tif"));
    ASSERT_TRUE(dng.open(QIODevice::ReadOnly));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    ASSERT_TRUE(tiff.open(QIODevice::ReadOnly));
    // Format names are matched by case: cr2 is accepted and CR2 declined for the same bytes. An
    // empty format leaves the decision to the content. DNG is built on TIFF, yet tif and tiff are
    // declined, which leaves those names to another reader.
    const struct { QFile* device; const char* format; bool canRead; } cases[] = {
        {&dng, "dng", true},   {&dng, "cr2", true},   {&dng, "nef", true},  {&dng, "raw", true},
        {&dng, "CR2", false},  {&dng, "png", false},  {&dng, "tif", false}, {&dng, "tiff", false},
        {&dng, "", true},      {&jpeg, "", false},    {&tiff, "", false},   {&tiff, "tiff", false},
    };
    for (const auto& c : cases) {
        const bool can = plugin.capabilities(c.device, c.format) & QImageIOPlugin::CanRead;
        EXPECT_EQ(can, c.canRead) << c.device->fileName().toStdString() << " as '" << c.format << "'";
        EXPECT_FALSE(plugin.capabilities(c.device, c.format) & QImageIOPlugin::CanWrite);
        // The three files are shared by all twelve cases, and Qt offers one device to several
        // plugins in turn, so a probe that moved the position would mislead the next.
        EXPECT_EQ(c.device->pos(), 0);
    }
}

TEST(RawPlugin, ContentTestLooksAtSignaturesOnly)
{
    // Headers with embedded zeros need an explicit length, otherwise "II*\0" would end after three
    // bytes. The CR3 literal is split because the f of ftyp would be read as another hex digit of
    // \x18. The truncated DNG counts as RAW here, since only its start is examined; decoding it is
    // what fails.
    const struct { const char* name; QByteArray data; bool raw; } cases[] = {
        {"DNG", readAll(fixture("landscape.dng")), true},
        {"truncated DNG", readAll(fixture("truncated.dng")), true},
        {"plain TIFF", readAll(fixture("scene.tif")), false},
        {"JPEG", readAll(fixture("plain.jpg")), false},
        {"CR2", QByteArray("II*\0\x10\0\0\0CR\x02\0", 12).leftJustified(64, '\0'), true},
        {"CR3", QByteArray("\0\0\0\x18" "ftypcrx ", 12).leftJustified(64, '\0'), true},
        {"RAF", QByteArray("FUJIFILMCCD-RAW ").leftJustified(64, '\0'), true},
        {"ORF", QByteArray("IIRO\x08\0\0\0", 8).leftJustified(64, '\0'), true},
        {"RW2", QByteArray("IIU\0\x08\0\0\0", 8).leftJustified(64, '\0'), true},
        {"MRW", QByteArray("\0MRM\0\0\0\0", 8).leftJustified(64, '\0'), true},
        {"CRW", QByteArray("II\x1a\0\0\0HEAPCCDR", 14).leftJustified(64, '\0'), true},
        {"text", QByteArray("This is not a picture at all, not even close."), false},
        {"empty", QByteArray(), false},
    };
    for (const auto& c : cases) {
        // QBuffer needs a non-const array and does not copy it, so each case gets its own copy,
        // declared before the buffer to outlive it.
        QByteArray bytes = c.data;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // For the 64 byte headers this is position 32. canRead() has to refuse there rather than
        // rewind by itself. The empty case stays at 0, where false is expected anyway.
        buffer.seek(bytes.size() / 2);
        EXPECT_EQ(RawIOHandler::canRead(&buffer), false) << c.name << " (away from the start)";
        buffer.seek(0);
        EXPECT_EQ(RawIOHandler::canRead(&buffer), c.raw) << c.name;
        EXPECT_EQ(buffer.pos(), 0) << c.name;
    }
    EXPECT_FALSE(RawIOHandler::canRead(nullptr));
}

TEST(RawPlugin, SizeOptionFollowsTheFlip)
{
    // Sizes are the upright ones: portrait.dng is stored as 256 x 192 and reported as 192 x 256.
    // QSize() is invalid, the answer for a file that is not RAW.
    const struct { const char* file; QSize size; } cases[] = {
        {"landscape.dng", QSize(256, 192)},
        {"portrait.dng", QSize(192, 256)},
        {"not-raw.nef", QSize()},
    };
    for (const auto& c : cases) {
        QFile file(fixture(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        RawIOHandler handler;
        handler.setDevice(&file);
        EXPECT_TRUE(handler.supportsOption(QImageIOHandler::Size));
        EXPECT_TRUE(handler.supportsOption(QImageIOHandler::ScaledSize));
        // The handler turns the picture itself, so it must not offer a transformation as well; a
        // caller applying that would turn the picture twice.
        EXPECT_FALSE(handler.supportsOption(QImageIOHandler::ImageTransformation));
        EXPECT_EQ(handler.option(QImageIOHandler::Size).toSize(), c.size) << c.file;
        EXPECT_EQ(handler.option(QImageIOHandler::ImageFormat).toInt(), int(QImage::Format_RGB32));
        // No scaled size has been set on this handler, so the option reads back invalid.
        EXPECT_FALSE(handler.option(QImageIOHandler::ScaledSize).toSize().isValid());
    }
}

TEST(RawPlugin, FullDecodeDemosaicsTheSensorImage)
{
    // Without a scaled size, read() has to decode the sensor data and not settle for the embedded
    // preview.
    QImageReader reader(fixture("landscape.dng"));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.size(), QSize(256, 192));
    // The sensor image has no yellow corner: this is not the preview.
    EXPECT_EQ(checkUprightScene(image), QString());

    QImageReader portrait(fixture("portrait.dng"));
    const QImage turned = portrait.read();
    ASSERT_FALSE(turned.isNull());
    EXPECT_EQ(turned.size(), QSize(192, 256));
    // Turned clockwise: the green square is now top-right, red on top.
    EXPECT_EQ(hueOf(turned.pixel(185, 5)), Hue::Green);
    // The turn takes a stored pixel (x, y) to (191 - y, x). So (60, 95) in the left half lands
    // here at (96, 60), and (200, 95) in the right half lands at (96, 200): left and right become
    // top and bottom.
    EXPECT_EQ(hueOf(turned.pixel(96, 60)), Hue::Red);
    EXPECT_EQ(hueOf(turned.pixel(96, 200)), Hue::Blue);
    // Where the turned preview has its yellow corner.
    EXPECT_EQ(hueOf(turned.pixel(4, 251)), Hue::Blue);
}

TEST(RawPlugin, ScaledReadComesFromThePreviewAtExactlyTheRequestedSize)
{
    const struct { const char* file; QSize size; } cases[] = {
        {"landscape.dng", QSize(160, 120)},
        {"landscape.dng", QSize(100, 100)}, // aspect not kept
        {"landscape.dng", QSize(255, 192)}, // just below the full size
    };
    for (const auto& c : cases) {
        QImageReader reader(fixture(c.file));
        // The scaled size has to be set before read(), as it decides whether the preview is used.
        reader.setScaledSize(c.size);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << c.file;
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        // Yellow is the corner only the preview has, so a scaled-down sensor image would fail here
        // even at the right size.
        EXPECT_EQ(checkUprightScene(image, Hue::Yellow), QString()) << c.size.width() << "x" << c.size.height();
    }

    // The portrait preview is stored landscape and comes out upright.
    QImageReader reader(fixture("portrait.dng"));
    // The requested size is meant upright, 120 wide and 160 high, although the stored preview is
    // wider than high.
    reader.setScaledSize(QSize(120, 160));
    const QImage image = reader.read();
    // The probes below reach row 156, which an image left at 160 x 120 would not have.
    ASSERT_EQ(image.size(), QSize(120, 160));
    // Scaled to 160 x 120 and turned, a stored pixel (x, y) lands at (119 - y, x): the top-left
    // (3, 3) comes to (116, 3), and the bottom-right (156, 116) to (3, 156).
    EXPECT_EQ(hueOf(image.pixel(116, 3)), Hue::Green);  // top-right
    EXPECT_EQ(hueOf(image.pixel(3, 156)), Hue::Yellow); // bottom-left
    EXPECT_EQ(hueOf(image.pixel(60, 40)), Hue::Red);
    EXPECT_EQ(hueOf(image.pixel(60, 120)), Hue::Blue);
}

TEST(RawPlugin, BrokenFilesFailCleanly)
{
    for (const char* name : {"truncated.dng", "not-raw.nef", "fake.jpg", "empty.jpg"}) {
        QFile file(fixture(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        RawIOHandler handler;
        handler.setDevice(&file);
        handler.setFormat("dng");
        QImage image;
        EXPECT_FALSE(handler.read(&image)) << name;
        EXPECT_TRUE(image.isNull()) << name;

        // Naming the format rules out a fall-back to another decoder: not-raw.nef can be read by
        // content, but read as dng it has to give a null image.
        QImageReader reader(fixture(name), "dng");
        EXPECT_TRUE(reader.read().isNull()) << name;
    }

    // Not a file LibRaw opens: the device stays where it was.
    QFile jpeg(fixture("not-raw.nef"));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    // Starting at 10 tells a restored position from a mere rewind to 0.
    jpeg.seek(10);
    RawIOHandler handler;
    handler.setDevice(&jpeg);
    handler.setFormat("nef");
    // The format name nef is not enough; the content has to be RAW as well.
    EXPECT_FALSE(handler.canRead());
    QImage image;
    EXPECT_FALSE(handler.read(&image));
    EXPECT_EQ(jpeg.pos(), 10);
}
