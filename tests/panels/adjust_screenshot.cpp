// Starts the main window like main() does, opens one photo into the editor,
// drags the Adjust panel's Exposure handle to the right with the mouse,
// takes pictures of the screen and saves the result as a PNG through the
// Save As dialog. Used by scripts/screenshot-adjust.sh.
//   px_adjust_screenshot <photo> <output folder>
#include "app/MainWindow.h"
#include "app/PXEditingFrame.h"
#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "panels/PXAdjustingFrame.h"
#include "panels/PXToolsFrame.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/io/PXImageIO.h"
#include "widgets/QSliderWidget.h"
#include "panel_screenshot_util.h"
#include "testsupport/px_gui_test_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>

#include <cstdio>

namespace {

// Presses the handle of a slider, moves it `dx` pixels to the right in steps
// of a few pixels with the event loop running between them, as a hand does,
// and lets go. Returns the number of steps.
int dragHandle(QSlider* slider, int dx)
{
    QPoint at = pxtest::sliderHandleCentre(slider);
    pxtest::sendMouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton);
    int steps = 0;
    for (int moved = 0; moved < dx; moved += 3, ++steps) {
        at.rx() += 3;
        pxtest::sendMouse(slider, QEvent::MouseMove, at, Qt::LeftButton);
        pxshot::pump(16); // about one step per frame
    }
    pxtest::sendMouse(slider, QEvent::MouseButtonRelease, at, Qt::NoButton);
    return steps;
}

} // namespace

int main(int argc, char* argv[])
{
    pxshot::beforeApplication();
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: px_adjust_screenshot <photo> <output folder>\n");
        return 2;
    }
    pxshot::prepareApplication(app);

    const QString photo = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));

    MainWindow window;
    window.show();
    window.moveToCenter();
    int code = 0;
    const auto fail = [&code](const char* why) {
        std::fprintf(stderr, "px_adjust_screenshot: %s\n", why);
        code = 1;
        QApplication::quit();
    };
    QTimer::singleShot(300, &window, [&]() {
        if (const char* why = pxshot::openInEditor(window, photo))
            return fail(why);
        window.toolsPanel()->selectorButton(PXToolsFrame::Adjusting)->click();
        auto* panel = qobject_cast<PXAdjustingFrame*>(window.toolsPanel()->frame(PXToolsFrame::Adjusting));
        if (!panel)
            return fail("no Adjust panel");
        auto* exposure = panel->findChild<QSliderWidget*>(QStringLiteral("brightnessWidget"));
        auto* handle = exposure ? exposure->findChild<QSlider*>(QStringLiteral("valueSlider")) : nullptr;
        if (!handle)
            return fail("no Exposure slider");
        pxshot::shoot(&window, out.filePath(QStringLiteral("adjust-open.png")));

        // Every result shown is counted; the drag goes a third of the track.
        int shown = 0;
        QObject::connect(window.editorPage()->engineDataSource().get(), &PXEngineDataSource::runFinished, &window,
                         [&shown](QImage, int) { ++shown; });
        const int steps = dragHandle(handle, handle->width() / 3);
        QElapsedTimer wait;
        wait.start();
        int seen = -1;
        QElapsedTimer quiet;
        quiet.start();
        while (wait.elapsed() < 30000 && (shown == 0 || quiet.elapsed() < 600)) {
            pxshot::pump(20);
            if (shown != seen) {
                seen = shown;
                quiet.restart();
            }
        }
        std::printf("exposure: %d after %d moves, %d results shown, unsaved mark: %d\n", exposure->value(), steps,
                    shown, int(window.editorPage()->hasUnsavedChanges));
        if (exposure->value() <= 0 || shown == 0)
            return fail("the drag changed nothing");
        pxshot::shoot(&window, out.filePath(QStringLiteral("adjust.png")));

        pxshot::SaveDriver save{QStringLiteral("PNG image (*.png)"), out.filePath(QStringLiteral("adjusted")), false};
        save.arm();
        pxshot::toolAction(window, "editToolBar", MainWindow::tr("Save As"))->trigger();
        save.stopped = true;
        std::printf("saved: %s\n", qPrintable(out.filePath(QStringLiteral("adjusted.png"))));
        // The lower sections, scrolled into view.
        if (auto* area = panel->findChild<QScrollArea*>(QStringLiteral("scrollArea"))) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            pxshot::shoot(&window, out.filePath(QStringLiteral("adjust-sections.png")));
        }
        window.editorPage()->hasUnsavedChanges = false;
        QApplication::quit();
    });
    QApplication::exec();
    return code;
}
