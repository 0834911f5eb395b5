// Starts the main window like main() does, imports the photos of one folder,
// selects them all with Ctrl+A, opens Batch Noise Reduction from the
// toolbar, types the two levels, clicks Start, chooses the output folder in
// the folder dialog, takes a picture of the screen while the progress
// shows, and prints the final message before it clicks OK and Cancel.
// Used by scripts/screenshot-batch.sh.
//   px_batch_screenshot <photo folder> <output folder> <screenshot.png>
#include "app/MainWindow.h"
#include "app/PXStartUp.h"
#include "app/PXBrowserFrame.h"
#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "panels/PXBatchDenoiseDialog.h"
#include "panels/PXBatchDenoiseFrame.h"
#include "pipeline/io/PXImageIO.h"
#include "widgets/PXThumbsViewer.h"
#include "widgets/QSliderWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <functional>

namespace {

// Keeps the event loop running for at least ms milliseconds. One processEvents call returns as
// soon as nothing is pending, hence the loop around it.
void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Returns the first visible top-level widget that casts to T, or null while there is none, which
// whenShown takes as a reason to keep polling.
template <typename T>
T* visibleTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}

// Runs `action` once a top-level widget of type T shows.
template <typename T>
void whenShown(std::function<void(T*)> action)
{
    // The timer has no parent and frees itself after its first match. If no such widget ever
    // shows, it goes on polling every 20 ms.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (T* widget = visibleTopLevel<T>()) {
            // Stopped before the action runs, because an action that pumps events would otherwise
            // let the timer fire again and start it twice. deleteLater is used since the lambda
            // still running belongs to this timer's connection.
            timer->stop();
            timer->deleteLater();
            action(widget);
        }
    });
    timer->start();
}

// Enters the value through key events, as a user would: Ctrl+A selects the old number so that the
// digits replace it, and Return ends the edit.
void typeValue(QSliderWidget* slider, int value)
{
    auto* spin = slider->findChild<QSpinBox*>(QStringLiteral("valueSpinBox"));
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QString::number(value), Qt::NoModifier, 30);
    QTest::keyClick(spin, Qt::Key_Return);
}

} // namespace

int main(int argc, char* argv[])
{
    // Line buffering lets each message out as it is printed, even when stdout is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Qt's own dialogs are widgets, so visibleTopLevel can find the folder dialog; a native one
    // could not be driven this way.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: px_batch_screenshot <photo folder> <output folder> <screenshot.png>\n");
        return 2;
    }
    PXStartUp::prepare(app);

    const QDir photos(QString::fromLocal8Bit(argv[1]));
    const QString out = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const QString shot = QString::fromLocal8Bit(argv[3]);
    QStringList files;
    for (const QString& name : photos.entryList(QDir::Files, QDir::Name))
        files << photos.absoluteFilePath(name);

    MainWindow window;
    window.show();
    window.moveToCenter();
    int code = 0;
    bool shotTaken = false;
    // The whole session runs from this timer, so that exec has started and the window has had 300
    // ms to show.
    QTimer::singleShot(300, &window, [&]() {
        if (!window.importFiles(files)) {
            std::fprintf(stderr, "px_batch_screenshot: no supported photo in the folder\n");
            code = 1;
            QApplication::quit();
            return;
        }
        pump(800);
        PXThumbsViewer* grid = window.browserPage()->thumbsViewer();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        std::printf("selected: %d of %d\n", int(window.browserPage()->getSelectedFiles().size()),
                    window.browserPage()->fileCount());

        // The handlers are set up before the clicks that bring up their dialogs, because a click
        // on a modal dialog's opener need not return until that dialog closes. The timers then
        // fire from the nested event loop.
        whenShown<PXBatchDenoiseDialog>([&](PXBatchDenoiseDialog* dialog) {
            pump(600);
            typeValue(dialog->findChild<QSliderWidget*>(QStringLiteral("luminanceWidget")), 50);
            typeValue(dialog->findChild<QSliderWidget*>(QStringLiteral("chrominanceWidget")), 50);
            whenShown<QFileDialog>([&](QFileDialog* d) {
                pump(300);
                d->setDirectory(out);
                // accept is protected in QFileDialog, so it is called by name through the
                // meta-object; the direct connection runs it before invokeMethod returns.
                QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
            });
            whenShown<QProgressDialog>([&](QProgressDialog* progress) {
                // The picture once the first photo is done, with the bar
                // between the ends.
                auto* bar = progress->findChild<QProgressBar*>();
                QObject::connect(bar, &QProgressBar::valueChanged, progress, [&, bar](int value) {
                    std::printf("progress: %d of %d\n", value, bar->maximum());
                    // Value 0 means no photo is done yet, and shotTaken limits the run to one
                    // picture.
                    if (shotTaken || value < 1)
                        return;
                    // Set when the picture is scheduled, so further progress during the 250 ms
                    // delay cannot schedule another. It does not tell whether the file was saved;
                    // the printed line does.
                    shotTaken = true;
                    // Outside the progress update, once the bar has painted.
                    QTimer::singleShot(250, &window, [&]() {
                        bar->repaint();
                        pump(100);
                        // Window 0 stands for the whole screen, so the picture holds the dialogs
                        // as well as the main window.
                        QPixmap picture = window.screen()->grabWindow(0);
                        std::printf("screenshot: %s at %d of %d (%s)\n", qPrintable(shot), bar->value(),
                                    bar->maximum(), picture.save(shot) ? "saved" : "failed");
                    });
                });
            });
            whenShown<QMessageBox>([dialog](QMessageBox* box) {
                std::printf("message: %s\n", qPrintable(box->text()));
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                // The delay lets the message box close before Cancel is clicked. With dialog as
                // the context, the call is dropped if the dialog is destroyed first.
                QTimer::singleShot(200, dialog, [dialog]() {
                    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButn")), Qt::LeftButton);
                });
            });
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("startButn")), Qt::LeftButton);
        });
        auto* bar = window.findChild<QToolBar*>(QStringLiteral("fileToolBar"));
        for (QAction* a : bar->actions()) {
            // The action is found by its text, translated in the MainWindow context so that it
            // matches in whichever language is loaded. The click goes to the toolbar's widget for
            // it, not to the action.
            if (a->text() == MainWindow::tr("Batch Noise Reduction"))
                QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
        }
        QApplication::quit();
    });
    QApplication::exec();
    // Checked after the event loop ends, so a batch that never reports a finished photo makes the
    // program return 1.
    if (!shotTaken) {
        std::fprintf(stderr, "px_batch_screenshot: the progress never showed a photo done\n");
        code = 1;
    }
    return code;
}
