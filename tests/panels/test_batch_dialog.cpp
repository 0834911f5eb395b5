// The batch dialog driven as a user drives it: from the browser's command,
// through the sliders, Start, the folder dialog, the progress dialog and the
// final message, with mouse clicks and key presses on the real widgets.

#include "batch_test_util.h"

#include "app/MainWindow.h"
#include "app/PXBrowserFrame.h"
#include "panels/PXBatchDenoiseDialog.h"
#include "panels/PXBatchDenoiseFrame.h"
#include "pipeline/PXSettings.h"
#include "widgets/PXThumbsViewer.h"
#include "widgets/QSliderWidget.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace batchtest;
using pxtest::whenShown;

namespace {

class BatchDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BATCH_REQUIRE_FIXTURES();
        useTemporarySettings();
        useEnglishTexts();
    }
};

QToolButton* batchButton(MainWindow& w)
{
    auto* bar = w.findChild<QToolBar*>(QStringLiteral("fileToolBar"));
    for (QAction* a : bar->actions()) {
        if (a->text() == QLatin1String("Batch Noise Reduction"))
            return qobject_cast<QToolButton*>(bar->widgetForAction(a));
    }
    return nullptr;
}

// Types a value into a slider control's number field and presses Return,
// which sets the value and nothing else (no folder dialog, no batch).
void typeValue(QSliderWidget* slider, int value)
{
    auto* spin = slider->findChild<QSpinBox*>(QStringLiteral("valueSpinBox"));
    ASSERT_NE(spin, nullptr);
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QString::number(value));
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(slider->value(), value);
    EXPECT_EQ(pxtest::visibleTopLevel<QFileDialog>(), nullptr);
}

// Answers the next folder dialog: goes to the folder and clicks its accept
// button (or Cancel).
void answerFolderDialog(const QString& folder, bool accept = true)
{
    whenShown<QFileDialog>([folder, accept](QFileDialog* d) {
        d->setDirectory(folder);
        if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->clear();
        auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* button = nullptr;
        if (box)
            button = box->button(accept ? QDialogButtonBox::Open : QDialogButtonBox::Cancel);
        if (button && button->isEnabled())
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QMetaObject::invokeMethod(d, accept ? "accept" : "reject", Qt::DirectConnection);
    });
}

// What the progress dialog showed: its range and every value of its bar.
struct ProgressSeen
{
    int maximum = -1;
    QList<int> values;
    bool stayedAfterEscape = false;
    bool modalOverTheBatch = false;
};

void watchProgress(ProgressSeen* seen, QDialog* batch)
{
    whenShown<QProgressDialog>([seen, batch](QProgressDialog* p) {
        seen->maximum = p->maximum();
        seen->modalOverTheBatch = p->windowModality() == Qt::WindowModal && p->parentWidget() &&
                                  p->parentWidget()->window() == batch;
        if (auto* bar = p->findChild<QProgressBar*>()) {
            seen->values.append(bar->value());
            QObject::connect(bar, &QProgressBar::valueChanged, [seen](int v) { seen->values.append(v); });
        }
        // Neither Escape nor a close from the title bar stops the batch.
        QTest::keyClick(p, Qt::Key_Escape);
        QCloseEvent close;
        QApplication::sendEvent(batch, &close);
        seen->stayedAfterEscape = p->isVisible() && batch->isVisible();
    });
}

// Reads the final message, clicks its OK and then the dialog's Cancel.
void answerFinalMessage(QString* text, PXBatchDenoiseFrame* frame, bool* processingUntilClosed)
{
    whenShown<QMessageBox>([text, frame, processingUntilClosed](QMessageBox* box) {
        *text = box->text();
        *processingUntilClosed = frame->isProcessing();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTimer::singleShot(0, frame, [frame]() {
            QTest::mouseClick(frame->findChild<QPushButton*>(QStringLiteral("cancelButn")), Qt::LeftButton);
        });
    });
}

} // namespace

// The whole road: five photos (one damaged) imported, all selected with
// Ctrl+A, the batch command on the toolbar, levels typed in, Start, a new
// folder chosen; four photos written at their own sizes, the progress at
// 5 of 5, the message counting 4 and 1.
TEST_F(BatchDialog, FromTheBrowserCommandToTheFinalCount)
{
    const QStringList files = {fixture("five/harbour.jpg"), fixture("five/broken.jpg"), fixture("five/meadow.jpg"),
                               fixture("five/clouds.png"), fixture("five/dunes.png")};
    QTemporaryDir parent;
    const QString out = parent.filePath(QStringLiteral("denoised"));
    ASSERT_TRUE(QDir().mkpath(out));

    MainWindow w;
    ASSERT_TRUE(w.importFiles(files));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    PXThumbsViewer* grid = w.browserPage()->thumbsViewer();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(w.browserPage()->getSelectedFiles().size(), 5);

    ProgressSeen progress;
    QString message;
    bool processingUntilClosed = false;
    bool checked = false;
    whenShown<PXBatchDenoiseDialog>([&](PXBatchDenoiseDialog* dialog) {
        checked = true;
        EXPECT_EQ(dialog->parentWidget(), &w);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Batch Noise Reduction"));
        EXPECT_EQ(QApplication::activeModalWidget(), dialog);
        PXBatchDenoiseFrame* frame = dialog->frame();
        EXPECT_EQ(frame->thumbsViewer()->sourceCount(), 5);
        const QStringList given = frame->files();
        EXPECT_EQ(QSet<QString>(given.begin(), given.end()), QSet<QString>(files.begin(), files.end()));
        typeValue(dialog->findChild<QSliderWidget*>(QStringLiteral("luminanceWidget")), 40);
        typeValue(dialog->findChild<QSliderWidget*>(QStringLiteral("chrominanceWidget")), 60);
        answerFolderDialog(out);
        watchProgress(&progress, dialog);
        answerFinalMessage(&message, frame, &processingUntilClosed);
        QTest::mouseClick(frame->findChild<QPushButton*>(QStringLiteral("startButn")), Qt::LeftButton);
        EXPECT_EQ(frame->denoiseParameters().luminLevel, 40);
        EXPECT_EQ(frame->denoiseParameters().colorLevel, 60);
        EXPECT_EQ(frame->denoiseParameters().sharpLevel, 0);
    });
    QTest::mouseClick(batchButton(w), Qt::LeftButton);
    ASSERT_TRUE(checked);

    EXPECT_EQ(message, QStringLiteral("Process finished. 4 successed, 1 failed."));
    EXPECT_TRUE(processingUntilClosed);
    EXPECT_EQ(progress.maximum, 5);
    ASSERT_FALSE(progress.values.isEmpty());
    EXPECT_EQ(progress.values.last(), 5);
    EXPECT_TRUE(progress.stayedAfterEscape);
    EXPECT_TRUE(progress.modalOverTheBatch);
    EXPECT_EQ(PXSettings::defaultSettings()->lastBatchDir(), out);

    EXPECT_EQ(entries(out), (QStringList{"clouds.png", "dunes.png", "harbour.jpg", "meadow.jpg"}));
    for (const QString& name : entries(out)) {
        const QString input = fixture(QStringLiteral("five/") + name);
        EXPECT_EQ(QImageReader(out + '/' + name).size(), QImageReader(input).size()) << name.toStdString();
    }
}

// With no photo, Start still asks for a folder and reports 0 and 0; a
// cancelled folder dialog starts nothing.
TEST_F(BatchDialog, AnEmptyListReportsNoneFinishedAndNoneFailed)
{
    QTemporaryDir out;
    PXBatchDenoiseDialog dialog({}, nullptr);
    PXBatchDenoiseFrame* frame = dialog.frame();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* start = frame->findChild<QPushButton*>(QStringLiteral("startButn"));

    answerFolderDialog(out.path(), false);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_FALSE(frame->isProcessing());

    QString message;
    bool processingUntilClosed = false;
    answerFolderDialog(out.path());
    answerFinalMessage(&message, frame, &processingUntilClosed);
    QTest::mouseClick(start, Qt::LeftButton);
    QElapsedTimer t;
    t.start();
    while (message.isEmpty() && t.elapsed() < 10000)
        QTest::qWait(10);
    EXPECT_EQ(message, QStringLiteral("Process finished. 0 successed, 0 failed."));
    QTest::qWait(20);
    EXPECT_FALSE(frame->isProcessing());
    EXPECT_TRUE(entries(out.path()).isEmpty());
}

// The form: the sliders start at 0 with their captions, the buttons carry
// their texts, Cancel closes the dialog.
TEST_F(BatchDialog, StartsAtZeroAndCancelCloses)
{
    PXBatchDenoiseDialog dialog({fixture("a/beach.jpg")}, nullptr);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("PXBatchDenoiseDialog"));
    EXPECT_EQ(dialog.size(), QSize(800, 480));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    auto* lumin = dialog.findChild<QSliderWidget*>(QStringLiteral("luminanceWidget"));
    auto* chroma = dialog.findChild<QSliderWidget*>(QStringLiteral("chrominanceWidget"));
    ASSERT_TRUE(lumin && chroma);
    EXPECT_EQ(lumin->value(), 0);
    EXPECT_EQ(chroma->value(), 0);
    auto* start = dialog.findChild<QPushButton*>(QStringLiteral("startButn"));
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cancelButn"));
    EXPECT_EQ(start->text(), QStringLiteral("Start"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));

    // Idle, it closes from its title bar (a close event) like any dialog.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCloseEvent close;
    QApplication::sendEvent(&dialog, &close);
    EXPECT_TRUE(close.isAccepted());

    bool rejected = false;
    QObject::connect(&dialog, &QDialog::rejected, [&rejected]() { rejected = true; });
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(rejected);
    EXPECT_FALSE(dialog.isVisible());
}

// A later addFiles skips the paths shown already, whatever their case.
TEST_F(BatchDialog, AddingFilesSkipsThoseShownIgnoringCase)
{
    const QString beach = fixture("a/beach.jpg");
    PXBatchDenoiseFrame frame({beach});
    EXPECT_EQ(frame.thumbsViewer()->sourceCount(), 1);
    EXPECT_TRUE(frame.addFiles({beach.toUpper(), fixture("my.holiday.png")}));
    EXPECT_EQ(frame.thumbsViewer()->sourceCount(), 2);
    EXPECT_EQ(frame.files(), QStringList{beach});
}
