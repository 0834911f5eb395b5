#pragma once

// Helpers for tests that drive modal dialogs and windows.

#include <QApplication>
#include <QTimer>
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

} // namespace pxtest
