#pragma once

// What the panels' screenshot programs share: pumping the event loop,
// pictures of the screen, the toolbar's actions and a driver that answers
// the next Save As dialog.

#include "app/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

#include <cstdio>

namespace screenshot {

inline void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A picture of the whole screen (of the window where the screen cannot be
// grabbed) into `file`.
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

inline QAction* toolAction(MainWindow& w, const char* bar, const QString& text)
{
    for (QAction* a : w.findChild<QToolBar*>(QLatin1String(bar))->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Fills in the next save dialog with a file type and a typed name and
// answers a replacement question with Yes.
struct SaveDriver
{
    QString filter;
    QString name;
    bool stopped = false;

    void arm()
    {
        QTimer::singleShot(200, [this]() { poll(); });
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
                QTimer::singleShot(300, [this]() { poll(); });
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
            QTimer::singleShot(300, [this]() { poll(); });
            QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
            return;
        }
        QTimer::singleShot(50, [this]() { poll(); });
    }
};

// Saves the shown result through the toolbar's Save As as a PNG.
inline void saveAsPng(MainWindow& window, const QString& name)
{
    SaveDriver save{QStringLiteral("PNG image (*.png)"), name, false};
    save.arm();
    toolAction(window, "editToolBar", MainWindow::tr("Save As"))->trigger();
    save.stopped = true;
    std::printf("saved: %s.png\n", qPrintable(name));
}

} // namespace screenshot
