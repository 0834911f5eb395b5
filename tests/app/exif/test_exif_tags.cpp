// The tags read in this process, what the parser is never given, and the
// text form in which the helper hands the tags over.
#include "app/exif/PXExifTags.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A file of scripts/fixtures/hostile-images.sh.
QString fixture(const char* name)
{
    // PX_TEST_GENERATED_DIR has to be a string literal, since it is joined to the folder name at
    // compile time.
    return QStringLiteral(PX_TEST_GENERATED_DIR "/hostile/") + QLatin1String(name);
}

} // namespace

TEST(ExifTags, ReadsStillImagesAndRefusesTheRest)
{
    struct Case {
        const char* file;
        PXExifTags::Outcome outcome;
        const char* make; // "" for none
    };
    const Case cases[] = {
        {"tagged.jpg", PXExifTags::Read, "Korvane Optics"},
        {"tagged.heic", PXExifTags::Read, "Korvane Optics"},
        {"tagged.tif", PXExifTags::Read, "Korvane Optics"},
        {"plain.png", PXExifTags::Read, ""},
        {"damaged.jpg", PXExifTags::Failed, ""},
        {"text.jpg", PXExifTags::Refused, ""},
        {"anim.gif", PXExifTags::Refused, ""},
        {"plain.bmp", PXExifTags::Refused, ""},
        {"video.mp4", PXExifTags::Refused, ""},
        // Would keep the video parser busy for minutes: never parsed.
        {"ftyp-damaged.heic", PXExifTags::Refused, ""},
        {"no-such-file.jpg", PXExifTags::Refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = fixture(c.file);
        // A file that does not exist is itself expected to give Refused, so without this check a
        // missing fixture would pass every Refused row unnoticed.
        ASSERT_TRUE(QFileInfo::exists(path) || QString(c.file).contains("no-such")) << "fixture missing";
        QMap<QString, QString> tags;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(PXExifTags::read(path, &tags), c.outcome);
        // Measured after read returns: this fails a slow parse but does not interrupt one.
        EXPECT_LT(clock.elapsed(), 5000);
        // value() gives an empty string for an absent key, so "" in the table matches a file
        // without a Make tag.
        EXPECT_EQ(tags.value("Make"), QLatin1String(c.make));
        // Not asserted for Read, where plain.png only has to lack a Make.
        if (c.outcome != PXExifTags::Read) {
            EXPECT_TRUE(tags.isEmpty());
        }
    }
}

TEST(ExifTags, TagsOfATaggedHeic)
{
    QMap<QString, QString> tags;
    ASSERT_EQ(PXExifTags::read(fixture("tagged.heic"), &tags), PXExifTags::Read);
    EXPECT_EQ(tags.value("Model"), "KV-50 Mark II");
    EXPECT_EQ(tags.value("ExposureTime"), "1/250 sec");
}

TEST(ExifTags, TextFormRoundTripsAndRejectsAnythingElse)
{
    // Quotes, newline and tab need escaping, the second value holds non-ASCII UTF-8, and the empty
    // Flash must come back as a present key for the maps to compare equal.
    const QMap<QString, QString> tags = {
        {"Make", "Korvane \"Optics\"\n\tline two"},
        {"Model", QString::fromUtf8("KV-50 \xE2\x80\x94 Mark II \xE6\x97\xA5")},
        {"Flash", ""},
    };
    QMap<QString, QString> back;
    ASSERT_TRUE(PXExifTags::decode(PXExifTags::encode(tags), &back));
    EXPECT_EQ(back, tags);
    // back still holds the three tags decoded above, so finding it empty shows that decode
    // replaces the map instead of adding to it.
    ASSERT_TRUE(PXExifTags::decode("{}\n", &back));
    EXPECT_TRUE(back.isEmpty());

    const char* const refused[] = {
        "", "not json", "[\"Make\"]", "{\"Make\": 5}", "{\"Make\": {\"a\": \"b\"}}", "{\"Make\": \"a\"", "\"text\"",
    };
    for (const char* text : refused) {
        // Refilled on each pass, so the check below proves that a failed decode clears the map,
        // whatever the previous text left there.
        back = {{"stale", "value"}};
        EXPECT_FALSE(PXExifTags::decode(text, &back)) << text;
        EXPECT_TRUE(back.isEmpty()) << text;
    }
}
