#pragma once

// What the programs behind the screenshot scripts share: waiting with the
// event loop running, a picture of the screen, a toolbar's action, and a
// driver that fills in the Save As dialog.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

#include <cstdio>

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

} // namespace pxshot
