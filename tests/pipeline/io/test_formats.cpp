// Extension sets, the open dialog's filter, the all-images filters and free
// file names.
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "input_test_util.h"

#include "pipeline/io/PXCommon.h"
#include "pipeline/io/PXFileController.h"
#include "pipeline/raw/QRawPlugin.h"

namespace {

// The offer is recorded apart from the three classes because it is narrower: photo.webp, x.raw and
// photo.heif are supported, yet the dialog's filter does not match them.
struct ExtensionCase {
    const char* file;
    bool standard;
    bool raw;
    bool heic;
    bool offered; // matched by the open dialog's filter
};

// Turns "(*.jpg *.jpeg ... *.heic)" into its separate patterns. With the brackets left in, the
// first would be "(*.jpg" and the last "*.heic)", and neither would match a normal name.
QStringList filterPatterns()
{
    QString text = PXCommon::supportedExt();
    text.remove(QLatin1Char('('));
    text.remove(QLatin1Char(')'));
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool offeredByOpenDialog(const QString& file)
{
    for (const QString& pattern : filterPatterns()) {
        // The folder part is dropped and a pattern must fit the whole name, so "/some.dir/README"
        // is tried as "readme", and "photo.jpg.txt" does not pass for a JPEG.
        if (QDir::match(pattern, QFileInfo(file).fileName().toLower()))
            return true;
    }
    return false;
}

} // namespace

TEST(SupportedFormats, ExtensionTable)
{
    // The mixed-case names check that case is ignored, and "a." and "README" that an empty or
    // absent suffix belongs to no class. No row sets more than one of the first three flags.
    const ExtensionCase cases[] = {
        {"a.jpg", true, false, false, true},       {"a.jpeg", true, false, false, true},
        {"a.bmp", true, false, false, true},       {"a.png", true, false, false, true},
        {"a.tif", true, false, false, true},       {"a.tiff", true, false, false, true},
        {"photo.webp", true, false, false, false}, {"PHOTO.JPG", true, false, false, true},
        {"IMG_0001.CR3", false, true, false, true}, {"img.Nef", false, true, false, true},
        {"x.DNG", false, true, false, true},       {"x.raw", false, true, false, false},
        {"a.arw", false, true, false, true},       {"a.sr2", false, true, false, true},
        {"a.srf", false, true, false, true},       {"a.nrw", false, true, false, true},
        {"a.orf", false, true, false, true},       {"a.crw", false, true, false, true},
        {"a.cr2", false, true, false, true},       {"a.rw2", false, true, false, true},
        {"a.pef", false, true, false, true},       {"a.raf", false, true, false, true},
        {"a.mrw", false, true, false, true},       {"a.heic", false, false, true, true},
        {"photo.heif", false, false, true, false}, {"a.HEICS", false, false, true, false},
        {"a.heifs", false, false, true, false},    {"photo.jpg.txt", false, false, false, false},
        {"README", false, false, false, false},    {"/some.dir/README", false, false, false, false},
        {"a.gif", false, false, false, false},     {"a.", false, false, false, false},
    };
    for (const ExtensionCase& c : cases) {
        const QString file = QString::fromLatin1(c.file);
        SCOPED_TRACE(c.file);
        EXPECT_EQ(PXCommon::isSupportedStandardFile(file), c.standard);
        EXPECT_EQ(PXCommon::isSupportedRAWFile(file), c.raw);
        EXPECT_EQ(PXCommon::isHEICFileFormatByExt(file), c.heic);
        // Being supported means belonging to one of the three classes, whether or not the dialog
        // offers the file.
        EXPECT_EQ(PXCommon::isSupportedFile(file), c.standard || c.raw || c.heic);
        EXPECT_EQ(offeredByOpenDialog(file), c.offered);
    }
    // The table has a row for each of the 15 RAW extensions, so a newly added one fails here until
    // it gets a row too.
    EXPECT_EQ(PXCommon::rawExtensions().size(), 15);
}

// Compares the text as a whole, so a change in the order of the patterns fails as well.
TEST(SupportedFormats, OpenDialogFilterText)
{
    EXPECT_EQ(PXCommon::supportedExt(),
              QStringLiteral("(*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.cr2 *.cr3 *.crw *.nef *.dng *.orf "
                             "*.arw *.srf *.sr2 *.rw2 *.nrw *.pef *.mrw *.raf *.heic)"));
}

TEST(SupportedFormats, RawPluginKeysAreTheRawSet)
{
    const QStringList keys = QRawPlugin::keys();
    // Sets leave order and duplicates out of the comparison. begin() and end() come from two
    // calls, so rawExtensions() has to give the same container both times.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              QSet<QString>(PXCommon::rawExtensions().begin(), PXCommon::rawExtensions().end()));
}

TEST(FileDialogs, SaveFilterSuffixes)
{
    EXPECT_EQ(PXFileController::saveImageFilters(),
              (QStringList{"JPEG Image (*.jpeg *.jpg)", "PNG image (*.png)", "Windows BMP image (*.bmp)"}));
    const struct { const char* filter; const char* suffix; } cases[] = {
        {"JPEG Image (*.jpeg *.jpg)", "jpg"},
        {"PNG image (*.png)", "png"},
        {"Windows BMP image (*.bmp)", "bmp"},
        {"PNG Image (*.png)", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PXFileController::defaultSuffixForFilter(QString::fromLatin1(c.filter)),
                  QString::fromLatin1(c.suffix)) << c.filter;
}

TEST(FileDialogs, AllImageFilters)
{
    // The input order is kept, XPM and xbm are dropped whatever their case, and jpeg and tiff gain
    // their short forms. In the combined entry a space follows each pattern, hence the one before
    // the closing bracket.
    const QStringList filters = PXFileController::allImageFilters({"png", "jpeg", "XPM", "tiff", "xbm", "cr2"});
    EXPECT_EQ(filters, (QStringList{
                           "All Images (*.png *.jpeg *.jpg *.tiff *.tif *.cr2 )",
                           "png (*.png)",
                           "jpeg (*.jpeg *.jpg)",
                           "tiff (*.tiff *.tif)",
                           "cr2 (*.cr2)",
                       }));
    // Without formats the combined entry still comes back, so the list is not empty.
    EXPECT_EQ(PXFileController::allImageFilters({}), QStringList{"All Images ()"});
}

TEST(FileDialogs, UniqueFileName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path();
    EXPECT_EQ(PXFileController::uniqueFileName("a.jpg", d), d + "/a.jpg");
    // These names are taken from here on; opening for writing is enough to create the files.
    for (const char* name : {"a.jpg", "a_1.jpg", "b.tar.gz", "noext"}) {
        QFile f(d + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Both a.jpg and a_1.jpg exist, so the count moves on to 2.
    EXPECT_EQ(PXFileController::uniqueFileName("a.jpg", d), d + "/a_2.jpg");
    // The number goes before the last suffix alone, and at the very end when there is none, as in
    // noext_1 below.
    EXPECT_EQ(PXFileController::uniqueFileName("b.tar.gz", d), d + "/b.tar_1.gz");
    EXPECT_EQ(PXFileController::uniqueFileName("noext", d), d + "/noext_1");
    EXPECT_EQ(PXFileController::uniqueFileName("c.png", d), d + "/c.png");
}
