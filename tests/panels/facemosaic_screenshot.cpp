// Starts the main window like main() does, opens a portrait into the
// editor, chooses the Face Mosaic tool with the mouse, ticks "Mosaic" for
// the face the detector found when the photo opened, takes a picture of the
// screen with the face rectangle and the mosaic, and saves the result. The
// face rectangles are printed as "face: x y w h". Used by
// scripts/screenshot-facemosaic.sh.
//   px_facemosaic_screenshot <photo> <output folder>
#include "app/MainWindow.h"
#include "app/PXEditingFrame.h"
#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "panels/PXFaceMaskFrame.h"
#include "panels/PXToolsFrame.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/io/PXImageIO.h"
#include "panel_screenshot_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QIcon>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>

namespace {

using pxshot::pump;
using pxshot::shoot;

} // namespace

int main(int argc, char* argv[])
{
    pxshot::beforeApplication();
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: px_facemosaic_screenshot <photo> <output folder>\n");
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
        std::fprintf(stderr, "px_facemosaic_screenshot: %s\n", why);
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
        QRadioButton* selector = window.toolsPanel()->selectorButton(PXToolsFrame::FaceMask);
        QTest::mouseClick(selector, Qt::LeftButton, Qt::NoModifier, selector->rect().center());
        pump(500);
        auto* panel = qobject_cast<PXFaceMaskFrame*>(window.toolsPanel()->frame(PXToolsFrame::FaceMask));
        if (!panel || window.toolsPanel()->currentFrame != PXToolsFrame::FaceMask)
            return fail("the Face Mosaic panel did not open");
        std::printf("panel rectangles: %d\n", int(panel->displayRects().size()));
        auto* mosaic = panel->findChild<QCheckBox*>(QStringLiteral("mosaicChck"));
        if (!mosaic)
            return fail("the Mosaic choice is missing");
        bool finished = false;
        int result = 1;
        QObject context;
        QObject::connect(doc.get(), &PXEngineDataSource::runFinished, &context, [&](QImage, int e) {
            finished = true;
            result = e;
        }, Qt::QueuedConnection);
        QTest::mouseClick(mosaic, Qt::LeftButton, Qt::NoModifier, QPoint(8, mosaic->height() / 2));
        QElapsedTimer wait;
        wait.start();
        while (!finished && wait.elapsed() < 60000)
            pump(20);
        pump(300);
        std::printf("mosaic: %s, code %d\n", finished ? "finished" : "no result", result);
        if (!finished || result != 0)
            return fail("the mosaic gave no result");
        shoot(&window, out.filePath(QStringLiteral("face-mosaic.png")));
        pxshot::SaveDriver save{QStringLiteral("PNG image (*.png)"), out.filePath(QStringLiteral("mosaic")), false};
        save.arm();
        pxshot::toolAction(window, "editToolBar", MainWindow::tr("Save As"))->trigger();
        save.stopped = true;
        std::printf("saved: %s.png\n", qPrintable(out.filePath(QStringLiteral("mosaic"))));
        window.editorPage()->hasUnsavedChanges = false;
        QApplication::quit();
    });
    QApplication::exec();
    return code;
}
