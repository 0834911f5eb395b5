#pragma once

// Helpers for tests that drive modal dialogs and windows.

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace pxtest {

// The first visible top-level widget of type T, or null.
template <typename T>
T* visibleTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}

// Runs `action` on the first visible top-level widget of type T once it
// shows (from inside that widget's own event loop, e.g. a modal dialog's).
template <typename T>
void whenShown(std::function<void(T*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (T* widget = visibleTopLevel<T>()) {
            timer->stop();
            timer->deleteLater();
            action(widget);
        }
    });
    timer->start();
}

// Drags these files onto `target` and drops them there, as a file
// manager's drag does; returns whether the drag was accepted.
inline bool dropFiles(QWidget& target, const QStringList& files)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    const bool accepted = enter.isAccepted();
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
    return accepted;
}

// A mouse event as the window system delivers it: the button that changed
// (none for a move) and the buttons held after it.
inline void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A double-click as the window system delivers it: press, release, the
// double-click (in place of the second press) and its release.
inline void doubleClick(QWidget* target, QPoint pos)
{
    sendMouse(target, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, pos, Qt::NoButton);
    sendMouse(target, QEvent::MouseButtonDblClick, pos, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

// The centre of a slider's handle, where a user grabs it.
inline QPoint sliderHandleCentre(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

// Grabs the handle, moves it `steps` times by `dx` pixels and lets go.
inline void dragSliderHandle(QSlider* slider, int steps, int dx)
{
    QPoint at = sliderHandleCentre(slider);
    sendMouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton);
    for (int i = 0; i < steps; ++i) {
        at.rx() += dx;
        sendMouse(slider, QEvent::MouseMove, at, Qt::LeftButton);
    }
    sendMouse(slider, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Drags the handle past the slider's right end in 6-pixel moves, letting
// the event loop run after each move as a user's drag does, and lets go.
inline void dragSliderHandleToTheEnd(QSlider* slider)
{
    QPoint at = sliderHandleCentre(slider);
    sendMouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton);
    for (int moved = 0; moved < slider->width() + 20; moved += 6) {
        at.rx() += 6;
        sendMouse(slider, QEvent::MouseMove, at, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    sendMouse(slider, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

} // namespace pxtest
