// Quitting the application while a batch runs. Each test runs in a process
// of its own (an exit ends every event loop of the process for good).

#include "batch_test_util.h"

#include "app/MainWindow.h"
#include "panels/PXBatchDenoiseDialog.h"
#include "panels/PXBatchDenoiseFrame.h"

#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>
#include <QTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace batchtest;
using pxtest::whenShown;

namespace {

const int kPhotos = 12;

QToolButton* batchButton(MainWindow& w)
{
    auto* bar = w.findChild<QToolBar*>(QStringLiteral("fileToolBar"));
    for (QAction* a : bar->actions()) {
        if (a->text() == QLatin1String("Batch Noise Reduction"))
            return qobject_cast<QToolButton*>(bar->widgetForAction(a));
    }
    return nullptr;
}

// The browser with one path twelve times (twelve photos, twelve outputs);
// the batch command run into `out` with `quit` called once the progress
// shows. Returns once the browser's batch dialog is gone.
void runAndQuit(const QString& out, const std::function<void()>& quit, bool* quitSent,
                QPointer<PXBatchDenoiseDialog>* seen)
{
    QStringList files;
    for (int i = 0; i < kPhotos; ++i)
        files << fixture("stripes-1000x667.png");
    MainWindow w;
    ASSERT_TRUE(w.importFiles(files));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    whenShown<PXBatchDenoiseDialog>([&, out, quit](PXBatchDenoiseDialog* dialog) {
        *seen = dialog;
        whenShown<QFileDialog>([out](QFileDialog* d) {
            d->setDirectory(out);
            QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
        });
        whenShown<QProgressDialog>([quitSent, quit](QProgressDialog*) {
            *quitSent = true;
            quit();
        });
        // The final message, should one come: OK, then Cancel.
        whenShown<QMessageBox>([dialog](QMessageBox* box) {
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            QTimer::singleShot(0, dialog, [dialog]() {
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButn")), Qt::LeftButton);
            });
        });
        QTest::mouseClick(dialog->frame()->findChild<QPushButton*>(QStringLiteral("startButn")), Qt::LeftButton);
    });
    QTest::mouseClick(batchButton(w), Qt::LeftButton);
}

void expectOnlyWholePhotos(const QString& out)
{
    for (const QString& name : entries(out)) {
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
        EXPECT_EQ(QImageReader(out + '/' + name).read().size(), QSize(1000, 667)) << name.toStdString();
    }
}

} // namespace

// Quitting (the application's quit, or an immediate exit) unwinds every
// dialog: the browser destroys the batch dialog, whose frame lets the
// photos in hand be written completely and stops the batch there. No
// part-written file is left under any name.
void expectStoppedWithWholePhotos(const std::function<void()>& quit)
{
    QTemporaryDir out;
    bool quitSent = false;
    QPointer<PXBatchDenoiseDialog> seen;
    runAndQuit(out.path(), quit, &quitSent, &seen);
    ASSERT_TRUE(quitSent);
    EXPECT_TRUE(seen.isNull());
    const QStringList written = entries(out.path());
    EXPECT_GE(written.size(), 1);
    EXPECT_LT(written.size(), kPhotos);
    expectOnlyWholePhotos(out.path());
}

TEST(BatchQuit, AQuitDuringABatchLeavesOnlyCompletePhotos)
{
    BATCH_REQUIRE_FIXTURES();
    useTemporarySettings();
    useEnglishTexts();
    expectStoppedWithWholePhotos([] { QCoreApplication::quit(); });
}

TEST(BatchQuit, AnExitDuringABatchLeavesOnlyCompletePhotos)
{
    BATCH_REQUIRE_FIXTURES();
    useTemporarySettings();
    useEnglishTexts();
    expectStoppedWithWholePhotos([] { QCoreApplication::exit(0); });
}
