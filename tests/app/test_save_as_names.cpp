// Save As with names that carry dots: through the real dialog, a name whose
// suffix is not one the application writes gets the chosen filter's, and
// the dialog's question about replacing a file is about the file written.
#include "editor_test_util.h"
#include "hostile_test_env.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>

using namespace editortest;

namespace {

const char kJpeg[] = "JPEG Image (*.jpeg *.jpg)";
const char kPng[] = "PNG image (*.png)";
const char kBmp[] = "Windows BMP image (*.bmp)";

QStringList filesIn(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(SaveAsNames, DottedNamesGetTheFiltersSuffix)
{
    struct Case {
        const char* typed;
        const char* filter;
        const char* written;
        const char* format;
    };
    const Case cases[] = {
        {"trip.v2", kJpeg, "trip.v2.jpg", "jpeg"},
        {"trip.v2", kPng, "trip.v2.png", "png"},
        {"holiday.2024.06", kBmp, "holiday.2024.06.bmp", "bmp"},
        {"trip.", kJpeg, "trip.jpg", "jpeg"},
        {"trip", kPng, "trip.png", "png"},
        // A suffix the application writes stays as typed and decides.
        {"trip.PNG", kJpeg, "trip.PNG", "png"},
        {"trip.v2.jpeg", kBmp, "trip.v2.jpeg", "jpeg"},
    };
    Editor e;
    e.open(photo(160, 120));
    ASSERT_TRUE(e.runInvert());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QTemporaryDir dir;
        SaveDialogDriver driver{QLatin1String(c.filter), dir.filePath(QLatin1String(c.typed)), false};
        driver.arm();
        // No message may come up (a write error, a question to replace).
        shelltest::MessageBoxCatcher unexpected;
        unexpected.arm();
        EXPECT_EQ(e.page.saveAs(), 1);
        EXPECT_TRUE(driver.seen);
        EXPECT_FALSE(unexpected.seen) << unexpected.text.toStdString();
        EXPECT_EQ(filesIn(dir), QStringList{QLatin1String(c.written)});
        QImageReader reader(dir.filePath(QLatin1String(c.written)));
        EXPECT_EQ(reader.format(), QByteArray(c.format));
        EXPECT_EQ(reader.read().size(), QSize(160, 120));
        EXPECT_FALSE(e.page.hasUnsavedChanges);
        ASSERT_TRUE(e.runInvert());
    }
}

TEST(SaveAsNames, ReplacingAsksAboutTheFileWritten)
{
    Editor e;
    e.open(photo(160, 120));
    ASSERT_TRUE(e.runInvert());
    QTemporaryDir dir;
    // A file of the typed name is left alone; the one with the suffix is
    // the one asked about and replaced.
    for (const char* name : {"trip.v2", "trip.v2.jpg"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    SaveDialogDriver driver{QLatin1String(kJpeg), dir.filePath("trip.v2"), false};
    driver.arm();
    shelltest::MessageBoxCatcher question;
    question.answer = QMessageBox::Yes;
    question.arm();
    EXPECT_EQ(e.page.saveAs(), 1);
    ASSERT_TRUE(question.seen);
    EXPECT_TRUE(question.text.startsWith("trip.v2.jpg already exists.")) << question.text.toStdString();
    QFile untouched(dir.filePath("trip.v2"));
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), "old");
    EXPECT_EQ(QImageReader(dir.filePath("trip.v2.jpg")).format(), "jpeg");
}
