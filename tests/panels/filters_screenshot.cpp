// Starts the main window like main() does, opens one photo into the editor,
// chooses the Filters tool with the mouse, takes a picture of the screen
// with the whole list of previews, clicks "Pencil Sketch" and saves the
// result, then clicks "Original" and saves again. Used by
// scripts/screenshot-filters.sh.
//   px_filters_screenshot <photo> <output folder>
#include "app/MainWindow.h"
#include "app/PXEditingFrame.h"
#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "panels/PXEffectFrame.h"
#include "panels/PXToolsFrame.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/io/PXImageIO.h"
#include "widgets/PixmapButton.h"
#include "panel_screenshot_util.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QIcon>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>

namespace {

using pxshot::pump;
using pxshot::shoot;

// Saves the shown result through the toolbar's Save As as a PNG.
void saveAsPng(MainWindow& window, const QString& name)
{
    pxshot::SaveDriver save{QStringLiteral("PNG image (*.png)"), name, false};
    save.arm();
    pxshot::toolAction(window, "editToolBar", MainWindow::tr("Save As"))->trigger();
    save.stopped = true;
    std::printf("saved: %s.png\n", qPrintable(name));
}

// Clicks an entry of the panel where it shows and waits for the run it
// starts to be reported.
bool choose(PXEffectFrame& panel, PXEngineDataSource& doc, int id)
{
    PixmapTextButton* button = panel.entryButton(id);
    if (!button)
        return false;
    if (auto* area = panel.findChild<QScrollArea*>(QStringLiteral("scrollArea")))
        area->ensureWidgetVisible(button, 0, 0);
    pump(100);
    bool finished = false;
    int code = 1;
    QObject context;
    QObject::connect(&doc, &PXEngineDataSource::runFinished, &context, [&](QImage, int e) {
        finished = true;
        code = e;
    }, Qt::QueuedConnection);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QElapsedTimer wait;
    wait.start();
    while (!finished && wait.elapsed() < 60000)
        pump(20);
    pump(200);
    std::printf("chose %s: %s, code %d\n", qPrintable(button->text()), finished ? "finished" : "no result", code);
    return finished && code == 0;
}

// How many of the panel's previews differ from every other one.
int distinctPreviews(PXEffectFrame& panel)
{
    QList<QImage> seen;
    for (QAbstractButton* b : panel.entryGroup()->buttons()) {
        const QImage preview = static_cast<PixmapTextButton*>(b)->pixmap().toImage();
        if (preview.isNull())
            continue;
        bool known = false;
        for (const QImage& other : seen)
            known = known || other == preview;
        if (!known)
            seen << preview;
    }
    return int(seen.size());
}

} // namespace

int main(int argc, char* argv[])
{
    pxshot::beforeApplication();
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: px_filters_screenshot <photo> <output folder>\n");
        return 2;
    }
    pxshot::prepareApplication(app);

    const QString photo = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));

    MainWindow window;
    window.show();
    // Tall enough for the whole list of previews on the screen.
    if (QScreen* screen = window.screen())
        window.setGeometry(screen->availableGeometry());
    int code = 0;
    const auto fail = [&code](const char* why) {
        std::fprintf(stderr, "px_filters_screenshot: %s\n", why);
        code = 1;
        QApplication::quit();
    };
    QTimer::singleShot(300, &window, [&]() {
        if (const char* why = pxshot::openInEditor(window, photo))
            return fail(why);
        QRadioButton* selector = window.toolsPanel()->selectorButton(PXToolsFrame::Effect);
        QTest::mouseClick(selector, Qt::LeftButton, Qt::NoModifier, selector->rect().center());
        pump(300);
        auto* panel = qobject_cast<PXEffectFrame*>(window.toolsPanel()->frame(PXToolsFrame::Effect));
        if (!panel || window.toolsPanel()->currentFrame != PXToolsFrame::Effect)
            return fail("the Filters panel did not open");
        const int distinct = distinctPreviews(*panel);
        std::printf("previews: %d distinct of %d entries\n", distinct, int(panel->entryGroup()->buttons().size()));
        shoot(&window, out.filePath(QStringLiteral("filters.png")));
        if (distinct != 23)
            return fail("the previews are not 23 distinct ones");

        std::shared_ptr<PXEngineDataSource> doc = window.editorPage()->engineDataSource();
        if (!choose(*panel, *doc, 9))
            return fail("Pencil Sketch gave no result");
        shoot(&window, out.filePath(QStringLiteral("filters-pencil.png")));
        saveAsPng(window, out.filePath(QStringLiteral("pencil")));
        if (!choose(*panel, *doc, 0))
            return fail("Original gave no result");
        saveAsPng(window, out.filePath(QStringLiteral("original")));
        window.editorPage()->hasUnsavedChanges = false;
        QApplication::quit();
    });
    QApplication::exec();
    return code;
}
