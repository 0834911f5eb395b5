// File facts for the information pane: format and kind from content and
// name, stored size, orientation, EXIF tags and their texts.
#include "browser_test_env.h"

#include "app/PXDocumentInfo.h"

#include <QImageIOHandler>

using browsertest::fixture;

// Checks the facts read from each file against a table. The name alone can settle the format:
// text.jpg holds text but still reports "jpg", and photo.jfif is reported as "jpg" too.
TEST(BrowserDocumentInfo, FormatTypeAndSize)
{
    BROWSER_REQUIRE_FIXTURES();
    struct Case {
        const char* file;
        const char* format;
        PXDocumentInfo::DocumentType type;
        QSize size;
    };
    const Case cases[] = {
        {"tagged.jpg", "jpg", PXDocumentInfo::Static, {320, 240}},
        {"plain.png", "png", PXDocumentInfo::Static, {200, 150}},
        {"plain.bmp", "bmp", PXDocumentInfo::Static, {200, 150}},
        {"anim.gif", "gif", PXDocumentInfo::Animated, {40, 30}},
        {"still.webp", "webp", PXDocumentInfo::Static, {200, 150}},
        {"photo.jfif", "jpg", PXDocumentInfo::Static, {200, 150}},
        // Stored landscape although the orientation turns it upright.
        {"rotated.jpg", "jpg", PXDocumentInfo::Static, {300, 200}},
        {"damaged.jpg", "jpg", PXDocumentInfo::Static, {0, 0}},
        {"text.jpg", "jpg", PXDocumentInfo::Static, {0, 0}},
    };
    for (const Case& c : cases) {
        // Names the file in any failure message, since the loop runs the same checks for every
        // row.
        SCOPED_TRACE(c.file);
        PXDocumentInfo info(fixture(c.file));
        EXPECT_EQ(info.format(), QLatin1String(c.format));
        EXPECT_EQ(info.type(), c.type);
        // An unreadable picture has size 0 by 0. That differs from a default QSize, which is -1 by
        // -1, so the two must not be swapped.
        EXPECT_EQ(info.imageSize(), c.size);
    }
    // The value is Qt's transformation flag, not the number stored in the EXIF tag: a clockwise
    // quarter turn is 4 in Qt and 6 in EXIF.
    EXPECT_EQ(PXDocumentInfo(fixture("rotated.jpg")).exifOrientation(), int(QImageIOHandler::TransformationRotate90));
}

TEST(BrowserDocumentInfo, MissingPathIsNotAFile)
{
    PXDocumentInfo info(fixture("no-such-file.jpg"));
    EXPECT_EQ(info.type(), PXDocumentInfo::None);
    EXPECT_TRUE(info.format().isEmpty());
    EXPECT_EQ(info.imageSize(), QSize(0, 0));
    EXPECT_TRUE(info.getExifTags().isEmpty());
}

// Either the suffix or the MIME type is enough. "NEF" matches in upper case despite a generic
// type, and "bin" passes on its type alone.
TEST(BrowserDocumentInfo, RawByNameOrMimeType)
{
    EXPECT_TRUE(PXDocumentInfo::isRawFormat("NEF", "application/octet-stream"));
    EXPECT_TRUE(PXDocumentInfo::isRawFormat("bin", "image/x-canon-cr2"));
    // The importer takes these, but they keep their suffix as format.
    EXPECT_FALSE(PXDocumentInfo::isRawFormat("nrw", "application/octet-stream"));
    EXPECT_FALSE(PXDocumentInfo::isRawFormat("rw2", "application/octet-stream"));
}

// Exposure, aperture and focal length come back as finished texts with their units, while Flash
// stays the plain number and the date keeps its EXIF colons.
TEST(BrowserDocumentInfo, ExifTagsOfATaggedJpeg)
{
    BROWSER_REQUIRE_FIXTURES();
    PXDocumentInfo info(fixture("tagged.jpg"));
    const QMap<QString, QString> tags = info.getExifTags();
    EXPECT_EQ(tags.value("Make"), "Korvane Optics");
    EXPECT_EQ(tags.value("Model"), "KV-50 Mark II");
    EXPECT_EQ(tags.value("Date/Time"), "2024:05:17 10:21:33");
    EXPECT_EQ(tags.value("ExposureTime"), "1/250 sec");
    EXPECT_EQ(tags.value("F Number"), "F/2.8");
    EXPECT_EQ(tags.value("ISO Speed ratings"), "200");
    EXPECT_EQ(tags.value("Flash"), "16");
    EXPECT_EQ(tags.value("Focal Length"), "50 mm");
}

TEST(BrowserDocumentInfo, UnsoundRationalsAreLeftOut)
{
    BROWSER_REQUIRE_FIXTURES();
    PXDocumentInfo info(fixture("zero.jpg"));
    const QMap<QString, QString> tags = info.getExifTags();
    // Shows that the EXIF block itself was read, so the missing entries below are due to their own
    // values.
    EXPECT_EQ(tags.value("Make"), "Korvane Optics");
    // contains() is needed here, because value() returns an empty string both for a missing key
    // and for an empty text.
    EXPECT_FALSE(tags.contains("ExposureTime"));
    EXPECT_FALSE(tags.contains("F Number"));
    EXPECT_FALSE(tags.contains("Focal Length"));
}

// Covers files without EXIF data as well as damaged ones; both give an empty map.
TEST(BrowserDocumentInfo, NoExifOrDamagedFile)
{
    BROWSER_REQUIRE_FIXTURES();
    for (const char* name : {"plain.png", "damaged.jpg", "text.jpg", "anim.gif"}) {
        SCOPED_TRACE(name);
        PXDocumentInfo info(fixture(name));
        EXPECT_TRUE(info.getExifTags().isEmpty());
    }
}

// Exposures under a second become 1 over the rounded inverse, so 1/250 stays as it is, and longer
// ones round to whole seconds, so 28/10 gives "3 sec". Aperture and focal length print the
// quotient, as 1/3 gives 0.333. A zero denominator empties all three texts, but 0/1 empties only
// the exposure.
TEST(BrowserDocumentInfo, RationalTexts)
{
    struct Case {
        qint64 n, d;
        const char* exposure;
        const char* fnumber;
        const char* focal;
    };
    const Case cases[] = {
        {1, 250, "1/250 sec", "F/0.004", "0.004 mm"},
        {1, 3, "1/3 sec", "F/0.333", "0.333 mm"},
        {4, 10, "1/3 sec", "F/0.4", "0.4 mm"}, // 10 / 4 = 2.5 rounds away from zero
        {25, 10, "3 sec", "F/2.5", "2.5 mm"},
        {28, 10, "3 sec", "F/2.8", "2.8 mm"},
        {500, 10, "50 sec", "F/50", "50 mm"},
        {1, 1, "1 sec", "F/1", "1 mm"},
        {35, 1, "35 sec", "F/35", "35 mm"},
        {1, 0, "", "", ""},
        {0, 0, "", "", ""},
        {0, 1, "", "F/0", "0 mm"},
    };
    for (const Case& c : cases) {
        // Puts the fraction into the failure message, as three texts are checked for each row.
        SCOPED_TRACE(testing::Message() << c.n << "/" << c.d);
        EXPECT_EQ(PXDocumentInfo::exposureTimeText(c.n, c.d), QLatin1String(c.exposure));
        EXPECT_EQ(PXDocumentInfo::fNumberText(c.n, c.d), QLatin1String(c.fnumber));
        EXPECT_EQ(PXDocumentInfo::focalLengthText(c.n, c.d), QLatin1String(c.focal));
    }
}
