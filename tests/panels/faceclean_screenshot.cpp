// Starts the main window like main() does, opens a portrait into the
// editor, shows before and after side by side (Ctrl+B), chooses the Face
// Clean tool with the mouse, drags Skin Soften (or the slider named) to 100
// with the mouse, takes
// pictures of the screen and of both views, and saves the result as a PNG
// through the Save As dialog. Prints the faces found at opening as
// "face: x y w h" and where the first face lies in the pictures of the views
// as "view face: x y w h". Used by scripts/screenshot-face-clean.sh and
// scripts/screenshot-face-clean-features.sh.
//   px_faceclean_screenshot <photo> <output folder> [slider]
#include "app/MainWindow.h"
#include "app/PXEditingFrame.h"
#include "panels/PXFaceFrame.h"
#include "panels/PXToolsFrame.h"
#include "pipeline/PXEngineDataSource.h"
#include "viewer/BAImageViewerWidget.h"
#include "viewer/GraphicsImageViewer.h"
#include "widgets/QSliderWidget.h"
#include "panel_screenshot_util.h"
#include "testsupport/px_gui_test_util.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <atomic>
#include <cstdio>

namespace {

using pxshot::pump;

// Presses the handle, moves it `dx` pixels to the right in steps of a few
// pixels with the event loop running between them, as a hand does, and
// lets go.
void dragHandle(QSlider* slider, int dx)
{
    QPoint at = pxtest::sliderHandleCentre(slider);
    pxtest::sendMouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton);
    for (int moved = 0; moved < dx; moved += 4) {
        at.rx() += 4;
        pxtest::sendMouse(slider, QEvent::MouseMove, at, Qt::LeftButton);
        pump(16);
    }
    pxtest::sendMouse(slider, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// A rectangle of image pixels in the viewport of a view: the view shows
// the whole image scaled into scaledRect().
QRect inViewport(GraphicsImageViewer* view, const QRect& pixels)
{
    const QRect shown = view->scaledRect();
    const QSize source = view->sourceSize();
    if (shown.isEmpty() || source.isEmpty())
        return {};
    const double sx = double(shown.width()) / source.width();
    const double sy = double(shown.height()) / source.height();
    return QRect(QPoint(shown.x() + int(pixels.x() * sx + 0.5), shown.y() + int(pixels.y() * sy + 0.5)),
                 QSize(int(pixels.width() * sx + 0.5), int(pixels.height() * sy + 0.5)));
}

} // namespace

int main(int argc, char* argv[])
{
    pxshot::beforeApplication();
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: px_faceclean_screenshot <photo> <output folder> [slider]\n");
        return 2;
    }
    pxshot::prepareApplication(app);
    const QString photo = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // The slider to drag, by its object name: Skin Soften unless another
    // is named (skinBrightnessWidget, skinShineWidget, depouchWidget).
    const QString sliderName = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("skinSoftenWidget");

    MainWindow window;
    window.show();
    window.moveToCenter();
    int code = 0;
    const auto fail = [&code](const char* why) {
        std::fprintf(stderr, "px_faceclean_screenshot: %s\n", why);
        code = 1;
        QApplication::quit();
    };
    QTimer::singleShot(300, &window, [&]() {
        if (const char* why = pxshot::openInEditor(window, photo))
            return fail(why);
        std::shared_ptr<PXEngineDataSource> doc = window.editorPage()->engineDataSource();
        // The faces are found after the photo shows.
        doc->waitForFaces();
        for (const auto& face : doc->faces)
            std::printf("face: %d %d %d %d angle %g\n", face->rect.x(), face->rect.y(), face->rect.width(),
                        face->rect.height(), double(face->angle));
        if (doc->faces.empty())
            return fail("no face was found when the photo opened");
        const QRect faceBox = doc->faces.front()->rect;

        // Before and after side by side, as a user asks for it: the
        // shortcut reaches the window once it is active.
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window, 3000))
            std::printf("the window did not become active; trying the shortcut anyway\n");
        QTest::keyClick(&window, Qt::Key_B, Qt::ControlModifier);
        pump(300);
        if (!window.editorPage()->isBeforeAndAfter())
            return fail("Ctrl+B did not show before and after");

        QRadioButton* selector = window.toolsPanel()->selectorButton(PXToolsFrame::Face);
        QTest::mouseClick(selector, Qt::LeftButton, Qt::NoModifier, selector->rect().center());
        pump(500);
        auto* panel = qobject_cast<PXFaceFrame*>(window.toolsPanel()->frame(PXToolsFrame::Face));
        if (!panel || window.toolsPanel()->currentFrame != PXToolsFrame::Face)
            return fail("the Face Clean panel did not open");
        auto* soften = panel->findChild<QSliderWidget*>(sliderName);
        auto* handle = soften ? soften->findChild<QSlider*>(QStringLiteral("valueSlider")) : nullptr;
        if (!handle)
            return fail("no such slider");
        if (!handle->isVisible() || !handle->isEnabled())
            return fail("the slider is not offered (no face for the panel)");
        pxshot::shoot(&window, out.filePath(QStringLiteral("face-clean-open.png")));

        // Every run begun and every result shown are counted: the drag is
        // over once every begun run has shown and nothing came for a while.
        std::atomic<int> began{0};
        int shown = 0;
        int lastCode = -1;
        QObject::connect(doc.get(), &PXEngineDataSource::runBegan, &window, [&began]() { ++began; },
                         Qt::DirectConnection);
        QObject::connect(doc.get(), &PXEngineDataSource::runFinished, &window, [&](QImage, int e) {
            ++shown;
            lastCode = e;
        });
        // Past the end of the track: the handle stops at 100.
        dragHandle(handle, handle->width() + 20);
        QElapsedTimer wait;
        wait.start();
        QElapsedTimer quiet;
        quiet.start();
        int seen = -1;
        while (wait.elapsed() < 90000 && (shown == 0 || shown < began.load() || quiet.elapsed() < 1500)) {
            pump(20);
            if (shown != seen) {
                seen = shown;
                quiet.restart();
            }
        }
        std::printf("%s: %d, %d results shown, last code %d\n", qPrintable(sliderName), soften->value(), shown,
                    lastCode);
        if (soften->value() != 100)
            return fail("the drag did not reach 100");
        if (shown == 0 || lastCode != 0)
            return fail("the retouch gave no result");
        pxshot::shoot(&window, out.filePath(QStringLiteral("face-clean.png")));

        BAImageViewerWidget* pair = window.editorPage()->imageViewer();
        GraphicsImageViewer* views[] = {pair->beforeViewer(), pair->afterViewer()};
        const char* names[] = {"before-view.png", "after-view.png"};
        for (int i = 0; i < 2; ++i) {
            const QRect r = inViewport(views[i], faceBox);
            std::printf("view face: %s %d %d %d %d\n", names[i], r.x(), r.y(), r.width(), r.height());
            views[i]->viewport()->grab().toImage().save(out.filePath(QLatin1String(names[i])));
        }

        pxshot::SaveDriver save{QStringLiteral("PNG image (*.png)"), out.filePath(QStringLiteral("softened")), false};
        save.arm();
        pxshot::toolAction(window, "editToolBar", MainWindow::tr("Save As"))->trigger();
        save.stopped = true;
        std::printf("saved: %s.png\n", qPrintable(out.filePath(QStringLiteral("softened"))));
        window.editorPage()->hasUnsavedChanges = false;
        QApplication::quit();
    });
    QApplication::exec();
    return code;
}
