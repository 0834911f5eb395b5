#pragma once

#include "viewer/GraphicsImageViewer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>
#include <QWidget>

#include <memory>

namespace viewertest {

// A pixmap of the given size with a gradient, so that it is not uniform.
inline std::unique_ptr<QPixmap> makePixmap(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb(x * 255 / qMax(1, w - 1), y * 255 / qMax(1, h - 1), 128);
    }
    return std::make_unique<QPixmap>(QPixmap::fromImage(img));
}

// Delivers pending events (layouts, posted resizes) without waiting.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent ev(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &ev);
}

// One drag with the given button through the listed points (viewport
// coordinates), pressed at the first and released at the last.
inline void drag(GraphicsImageViewer* v, Qt::MouseButton button, std::initializer_list<QPoint> points)
{
    QWidget* vp = v->viewport();
    auto it = points.begin();
    sendMouse(vp, QEvent::MouseButtonPress, *it, button, button);
    QPoint last = *it;
    for (++it; it != points.end(); ++it) {
        sendMouse(vp, QEvent::MouseMove, *it, Qt::NoButton, button);
        last = *it;
    }
    sendMouse(vp, QEvent::MouseButtonRelease, last, button, Qt::NoButton);
}

inline void wheel(GraphicsImageViewer* v, QPoint pos, int angleY, Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    QWidget* vp = v->viewport();
    QWheelEvent ev(QPointF(pos), vp->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, angleY), Qt::NoButton,
                   Qt::NoModifier, phase, false);
    QApplication::sendEvent(vp, &ev);
}

} // namespace viewertest
