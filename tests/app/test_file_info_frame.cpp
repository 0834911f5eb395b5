// The information pane: sections, the thirteen property rows, their texts
// for a tagged photo, "---" where a value is missing, the empty state.
// The EXIF rows arrive from a child process: the tests wait for them.
#include "browser_test_env.h"

#include "app/FileInfoFrame.h"
#include "viewer/ImageViewerWidget.h"
#include "widgets/QHistogramWidget.h"
#include "widgets/QToolBoxWidget.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>

using browsertest::fixture;

namespace {

QStringList values(const FileInfoFrame& pane)
{
    QStringList out;
    for (const QString& caption : FileInfoFrame::captions())
        out << (pane.valueLabel(caption) ? pane.valueLabel(caption)->text() : QStringLiteral("<none>"));
    return out;
}

// Shows a file and waits until its EXIF rows are final.
void showFile(FileInfoFrame& pane, const QString& path)
{
    QSignalSpy updated(&pane, &FileInfoFrame::exifUpdated);
    pane.setFile(path);
    if (updated.isEmpty()) {
        ASSERT_TRUE(updated.wait(10000)) << path.toStdString();
    }
    ASSERT_EQ(updated.last().first().toString(), path);
}

} // namespace

TEST(BrowserFileInfoFrame, LayoutAndEmptyState)
{
    FileInfoFrame pane(nullptr);
    EXPECT_EQ(pane.objectName(), "FileInfoFrame");
    EXPECT_EQ(pane.minimumWidth(), 240);
    EXPECT_EQ(pane.maximumWidth(), 240);
    EXPECT_EQ(FileInfoFrame::captions(),
              QStringList({"File name", "Document Type", "File size", "File creation", "File modification",
                           "Image size", "Maker", "Model", "Exposure Time", "F Number", "ISO", "Flash",
                           "Focal Length"}));
    const QList<QToolBoxWidget*> sections = pane.findChildren<QToolBoxWidget*>();
    EXPECT_EQ(sections.size(), 3);
    for (const QString& caption : FileInfoFrame::captions()) {
        QLabel* value = pane.valueLabel(caption);
        ASSERT_NE(value, nullptr) << caption.toStdString();
        EXPECT_EQ(value->width(), 102);
        EXPECT_EQ(value->text(), "---");
    }
    EXPECT_EQ(pane.histogramWidget()->size(), QSize(220, 100));
    EXPECT_EQ(pane.previewWidget()->height(), 160);
    EXPECT_FALSE(pane.previewWidget()->interactionEnabled());
}

// The photo is copied with a known modification time, so every row has a
// value worked out by hand: the scene is 320 x 240, its bottom third a field
// of #3d6b35, grey (11 * 0x3d + 16 * 0x6b + 5 * 0x35) >> 5 = 82, which is
// therefore the histogram's highest bin.
TEST(BrowserFileInfoFrame, TaggedJpegFillsEveryRow)
{
    BROWSER_REQUIRE_FIXTURES();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tagged.jpg"));
    ASSERT_TRUE(QFile::copy(fixture("tagged.jpg"), path));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime));
    }
    const qint64 bytes = QFileInfo(path).size();
    ASSERT_GT(bytes, 1024);

    FileInfoFrame pane(nullptr);
    pane.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime shownAt = QDateTime::currentDateTime();
    showFile(pane, path);
    const QStringList expected = {
        "tagged.jpg",
        "JPG  ",
        QString::asprintf("%.2f KiB", double(bytes) / 1024.0),
        values(pane).at(3), // the copy's creation: checked below
        "3/5/24 2:07 PM",
        "320 x 240 Pix",
        "Korvane Optics",
        "KV-50 Mark II",
        "1/250 sec",
        "F/2.8",
        "200",
        "16",
        "50 mm",
    };
    EXPECT_EQ(values(pane), expected);
    // The copy was made moments ago; where the file system keeps no
    // creation time the row is empty.
    if (QFileInfo(path).fileTime(QFileDevice::FileBirthTime).isValid()) {
        QDateTime created = pane.locale().toDateTime(values(pane).at(3), QLocale::ShortFormat);
        ASSERT_TRUE(created.isValid()) << values(pane).at(3).toStdString();
        if (created.date().year() < 2000) // a two-digit year reads as 19xx
            created = created.addYears(100);
        EXPECT_LE(std::abs(created.secsTo(shownAt)), 120) << values(pane).at(3).toStdString();
    } else {
        EXPECT_EQ(values(pane).at(3), QString());
    }
    EXPECT_TRUE(pane.previewWidget()->isDisplaying());
    const QList<double>& bins = pane.histogramWidget()->histogramValues();
    ASSERT_EQ(bins.size(), 256);
    const int highest = int(std::max_element(bins.begin(), bins.end()) - bins.begin());
    EXPECT_NEAR(highest, 82, 2);
    EXPECT_DOUBLE_EQ(bins[highest], 1.0);

    // Back to the empty state.
    pane.clear();
    for (const QString& v : values(pane))
        EXPECT_EQ(v, "---");
    EXPECT_FALSE(pane.previewWidget()->isDisplaying());
    EXPECT_TRUE(pane.histogramWidget()->histogramValues().isEmpty());
}

TEST(BrowserFileInfoFrame, MissingValuesShowDashes)
{
    BROWSER_REQUIRE_FIXTURES();
    FileInfoFrame pane(nullptr);
    showFile(pane, fixture("zero.jpg"));
    QStringList v = values(pane);
    EXPECT_EQ(v.at(6), "Korvane Optics");
    for (int row : {7, 8, 9, 10, 11, 12})
        EXPECT_EQ(v.at(row), "---") << row;

    showFile(pane, fixture("plain.png"));
    v = values(pane);
    EXPECT_EQ(v.at(1), "PNG  ");
    EXPECT_EQ(v.at(5), "200 x 150 Pix");
    for (int row = 6; row <= 12; ++row)
        EXPECT_EQ(v.at(row), "---") << row;

    pane.setFile(fixture("anim.gif"));
    EXPECT_EQ(values(pane).at(1), "GIF  (Animation)");

    showFile(pane, fixture("text.jpg"));
    v = values(pane);
    EXPECT_EQ(v.at(0), "text.jpg");
    // No picture, so no size to tell.
    EXPECT_EQ(v.at(5), "---");
    EXPECT_EQ(v.at(6), "---");

    // Not a file at all: two spaces as document type.
    pane.setFile(fixture("no-such-file.jpg"));
    EXPECT_EQ(values(pane).at(1), "  ");
}

TEST(BrowserFileInfoFrame, PreviewIsDecodedSmall)
{
    BROWSER_REQUIRE_FIXTURES();
    FileInfoFrame pane(nullptr);
    pane.resize(240, 600);
    pane.setFile(fixture("tagged.jpg"));
    const QImage shown = pane.previewWidget()->displayedImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_LE(std::max(shown.width(), shown.height()), 220 * 2);
}
