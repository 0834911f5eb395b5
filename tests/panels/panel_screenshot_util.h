#pragma once

// What the programs behind the screenshot scripts share: waiting with the
// event loop running, a picture of the screen, a toolbar's action, a
// driver that fills in the Save As dialog, the application set up as
// main() does and a photo opened into the editor.

#include "app/MainWindow.h"
#include "app/PXStartUp.h"
#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "pipeline/io/PXImageIO.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <memory>

namespace pxshot {

inline void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline bool shoot(QWidget* window, const QString& file)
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

inline QAction* toolAction(QMainWindow& w, const char* bar, const QString& text)
{
    for (QAction* a : w.findChild<QToolBar*>(QLatin1String(bar))->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Fills in the next save dialog with a file type and a typed name and
// answers a replacement question with Yes. Its polls are timers of its own
// context object: a driver that goes out of scope takes the pending poll
// with it.
struct SaveDriver
{
    QString filter;
    QString name;
    bool stopped = false;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();

    void arm() { later(200); }
    void later(int ms)
    {
        QTimer::singleShot(ms, context.get(), [this]() { poll(); });
    }
    void poll()
    {
        if (stopped)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            std::printf("message: %s\n", qPrintable(box->text()));
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                later(300);
                yes->click();
            } else {
                box->done(0);
            }
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d || !d->isVisible())
                continue;
            d->selectNameFilter(filter);
            Q_EMIT d->filterSelected(filter);
            const QFileInfo typed(name);
            d->setDirectory(typed.absolutePath());
            d->selectFile(typed.fileName());
            if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(typed.fileName());
            later(300);
            QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
            return;
        }
        later(50);
    }
};

// What main() does before the application exists: output line by line
// (the scripts read it as it comes) and Qt's own file dialogs, which the
// save driver fills in.
inline void beforeApplication()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

// What main() does once it exists: the name, style and icon, the image
// plugins and the language.
inline void prepareApplication(QApplication& app)
{
    PXStartUp::prepare(app);
}

// Imports a photo into the browser and opens it in the editor as a double
// click does. Null on success, else why not.
inline const char* openInEditor(MainWindow& window, const QString& photo)
{
    if (!window.importFiles({photo}))
        return "the photo is not supported";
    pump(300);
    window.onBrowserFileTriggered(photo);
    if (window.currentPage() != MainWindow::EditorPage)
        return "the photo did not open";
    return nullptr;
}

} // namespace pxshot
