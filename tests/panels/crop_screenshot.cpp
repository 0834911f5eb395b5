// Starts the main window like main() does, opens one photo into the editor,
// chooses Crop by its selector button and 16:9 from the proportion list
// with the mouse, takes pictures of the screen, leaves Crop for Face Mosaic
// (which shows the cut photo) and saves it as a PNG through Save As. Used
// by scripts/screenshot-crop.sh.
//   px_crop_screenshot <photo> <output folder>
#include "app/MainWindow.h"
#include "app/PXEditingFrame.h"
#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "panel_screenshot_util.h"
#include "panels/PXCropFrame.h"
#include "panels/PXToolsFrame.h"
#include "pipeline/SodiumCrypt.h"
#include "pipeline/io/PXImageIO.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>

namespace {

QString numbers(PXCropFrame* crop)
{
    QStringList parts;
    for (const char* name : {"widthEdit", "heightEdit", "xPosEdit", "yPosEdit"})
        parts << crop->findChild<QLineEdit*>(QLatin1String(name))->text();
    return parts.join(QLatin1Char(' '));
}

} // namespace

int main(int argc, char* argv[])
{
    pxshot::beforeApplication();
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: px_crop_screenshot <photo> <output folder>\n");
        return 2;
    }
    if (SodiumCrypt::init_sodium() < 0)
        std::fprintf(stderr, "px_crop_screenshot: the cipher library did not start\n");
    pxshot::prepareApplication(app);

    const QString photo = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));

    MainWindow window;
    window.show();
    window.moveToCenter();
    int code = 0;
    const auto fail = [&code](const char* why) {
        std::fprintf(stderr, "px_crop_screenshot: %s\n", why);
        code = 1;
        QApplication::quit();
    };
    QTimer::singleShot(300, &window, [&]() {
        if (const char* why = pxshot::openInEditor(window, photo))
            return fail(why);
        PXToolsFrame* tools = window.toolsPanel();
        QTest::mouseClick(tools->selectorButton(PXToolsFrame::Crop), Qt::LeftButton);
        pxshot::pump(200);
        auto* crop = qobject_cast<PXCropFrame*>(tools->frame(PXToolsFrame::Crop));
        if (!crop || !window.editorPage()->isCropping())
            return fail("Crop did not start");
        std::printf("crop opened: %s\n", qPrintable(numbers(crop)));
        pxshot::shoot(&window, out.filePath(QStringLiteral("crop-open.png")));

        // The proportion list, opened and clicked as a hand does.
        QComboBox* ratios = crop->ratioBox();
        QTest::mouseClick(ratios, Qt::LeftButton);
        pxshot::pump(QApplication::doubleClickInterval() + 200);
        pxshot::shoot(&window, out.filePath(QStringLiteral("crop-list.png")));
        QAbstractItemView* list = ratios->view();
        const QModelIndex item = list->model()->index(ratios->findText(QStringLiteral("16:9")), 0);
        list->scrollTo(item);
        const QPoint at = list->visualRect(item).center();
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        pxshot::pump(200);
        std::printf("crop 16:9: %s (list on %s)\n", qPrintable(numbers(crop)), qPrintable(ratios->currentText()));
        if (ratios->currentText() != QStringLiteral("16:9"))
            return fail("16:9 was not chosen");
        pxshot::shoot(&window, out.filePath(QStringLiteral("crop.png")));

        // Leaving Crop shows the cut photo; Save As writes what is shown.
        QTest::mouseClick(tools->selectorButton(PXToolsFrame::FaceMask), Qt::LeftButton);
        pxshot::pump(300);
        std::printf("after leaving Crop: %dx%d, unsaved mark: %d\n", window.editorPage()->afterImage().width(),
                    window.editorPage()->afterImage().height(), int(window.editorPage()->hasUnsavedChanges));
        pxshot::shoot(&window, out.filePath(QStringLiteral("cropped.png")));
        pxshot::SaveDriver save{QStringLiteral("PNG image (*.png)"), out.filePath(QStringLiteral("cropped-photo")),
                                false};
        save.arm();
        pxshot::toolAction(window, "editToolBar", MainWindow::tr("Save As"))->trigger();
        save.stopped = true;
        std::printf("saved: %s\n", qPrintable(out.filePath(QStringLiteral("cropped-photo.png"))));
        window.editorPage()->hasUnsavedChanges = false;
        QApplication::quit();
    });
    QApplication::exec();
    return code;
}
