// Starts the main window like main() does and walks one photo through the
// editor as a user would: the browser opens it, Before / After is shown,
// Rotate Right turns it, Save As writes it as a PNG, and a second Save As
// onto a name that cannot be written shows the error. Pictures of the screen
// are taken on the way, and at the end one of the crop frame. Used by scripts/screenshot-editor.sh.
//   px_editor_screenshot <photo> <output folder> <unwritable name>
#include "app/MainWindow.h"
#include "app/PXStartUp.h"
#include "app/PXEditingFrame.h"
#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "pipeline/io/PXImageIO.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>

#include <cstdio>

namespace {

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool shoot(QWidget* window, const QString& file)
{
    pump(400);
    QScreen* screen = window->screen();
    QPixmap picture = screen ? screen->grabWindow(0) : QPixmap();
    if (picture.isNull())
        picture = window->grab();
    const bool ok = picture.save(file);
    std::printf("screenshot: %s\n", qPrintable(file));
    return ok;
}

QAction* toolAction(MainWindow& w, const char* bar, const QString& text)
{
    for (QAction* a : w.findChild<QToolBar*>(QLatin1String(bar))->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

QAction* menuAction(MainWindow& w, const char* menu, const QString& text)
{
    for (QAction* a : w.menuBar()->findChild<QMenu*>(QLatin1String(menu))->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Fills in the next save dialog (filter and typed name), answers a
// replacement question with Yes, and reports and closes the first other
// message box, taking a picture of it first.
struct Driver
{
    QWidget* window = nullptr;
    QString filter;
    QString name;
    QString messageShot;
    QString message;
    bool stopped = false;

    void arm()
    {
        QTimer::singleShot(200, [this]() { poll(); });
    }
    void poll()
    {
        if (stopped)
            return;
        // A message box first: the file dialog stays open under its
        // replacement question.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                QTimer::singleShot(300, [this]() { poll(); });
                yes->click();
                return;
            }
            message = box->text();
            if (!messageShot.isEmpty())
                shoot(window, messageShot);
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->done(0);
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d || !d->isVisible())
                continue;
            d->selectNameFilter(filter);
            Q_EMIT d->filterSelected(filter);
            // Typed as a user types it.
            const QFileInfo typed(name);
            d->setDirectory(typed.absolutePath());
            d->selectFile(typed.fileName());
            if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(typed.fileName());
            // Accepting may ask whether to replace the file, in a loop of its
            // own: the next look is booked first.
            QTimer::singleShot(300, [this]() { poll(); });
            QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
            return;
        }
        QTimer::singleShot(50, [this]() { poll(); });
    }
};

} // namespace

int main(int argc, char* argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Qt's own file dialog, which this harness can fill in.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: px_editor_screenshot <photo> <output folder> <unwritable name>\n");
        return 2;
    }
    PXStartUp::prepare(app);

    const QString photo = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QString unwritable = QString::fromLocal8Bit(argv[3]);

    MainWindow window;
    window.show();
    window.moveToCenter();
    int code = 0;
    QTimer::singleShot(300, &window, [&]() {
        if (!window.importFiles({photo})) {
            std::fprintf(stderr, "px_editor_screenshot: %s is not a supported photo\n", qPrintable(photo));
            code = 1;
            QApplication::quit();
            return;
        }
        pump(300);
        // A double click in the browser.
        window.onBrowserFileTriggered(photo);
        if (window.currentPage() != MainWindow::EditorPage) {
            std::fprintf(stderr, "px_editor_screenshot: the photo did not open\n");
            code = 1;
            QApplication::quit();
            return;
        }
        shoot(&window, out.filePath(QStringLiteral("editor.png")));

        menuAction(window, "viewMenu", MainWindow::tr("IDS_BEFORE_AFTER"))->trigger();
        shoot(&window, out.filePath(QStringLiteral("before-after.png")));
        window.editorPage()->toggleBeforeAndAfter();

        toolAction(window, "editToolBar", MainWindow::tr("Rotate Right"))->trigger();
        shoot(&window, out.filePath(QStringLiteral("rotated.png")));

        Driver save{&window, QStringLiteral("PNG image (*.png)"), out.filePath(QStringLiteral("saved")), {}, {}};
        save.arm();
        toolAction(window, "editToolBar", MainWindow::tr("Save As"))->trigger();
        save.stopped = true;
        std::printf("saved: %s unsaved mark: %d\n", qPrintable(out.filePath(QStringLiteral("saved.png"))),
                    int(window.editorPage()->hasUnsavedChanges));

        Driver fail{&window, QStringLiteral("PNG image (*.png)"), unwritable,
                    out.filePath(QStringLiteral("write-error.png")), {}};
        fail.arm();
        toolAction(window, "editToolBar", MainWindow::tr("Save As"))->trigger();
        fail.stopped = true;
        std::printf("message: %s\n", qPrintable(fail.message));
        std::fflush(stdout);

        // The crop frame as the Crop panel lays it over the turned photo.
        const QSize shown = window.editorPage()->afterImage().size();
        window.editorPage()->beginCrop(QRect(shown.width() / 8, shown.height() / 6, shown.width() * 3 / 4,
                                             shown.height() / 2));
        shoot(&window, out.filePath(QStringLiteral("crop.png")));
        window.editorPage()->hasUnsavedChanges = false;
        QApplication::quit();
    });
    QApplication::exec();
    return code;
}
