/*
 * Builds gradient test pixmaps and shows a real EditingGraphicsImageViewer holding one, so tests
 * can measure item geometry and send mouse input. A View shows the widget before it displays the
 * image and runs the event loop after each step. For a click, a point in pixmap item coordinates
 * goes through toViewport, and the resulting viewport pixel goes to mouse.
 */
#pragma once

#include "viewer/EditingGraphicsImageViewer.h"
#include "viewer/PXCropItem.h"
#include "viewer/PXGraphicsRectItem.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QMouseEvent>
#include <QPixmap>

#include <memory>

namespace editingtest {

inline std::unique_ptr<QPixmap> pixmap(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        // qMax makes a one-pixel side divide by 1 instead of 0.
        for (int x = 0; x < w; ++x)
            row[x] = qRgb(x * 255 / qMax(1, w - 1), y * 255 / qMax(1, h - 1), 90);
    }
    return std::make_unique<QPixmap>(QPixmap::fromImage(img));
}

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A shown editing view of the given size with an image of the given size.
struct View
{
    EditingGraphicsImageViewer view;
    View(QSize image, QSize viewSize = QSize(900, 700))
    {
        view.resize(viewSize);
        view.show();
        settle();
        view.displayImage(pixmap(image.width(), image.height()));
        settle();
    }
    QGraphicsPixmapItem* item() const { return view.imageItem(); }
    QPointF origin() const { return item()->offset(); }
    // A point of the pixmap item's coordinates in viewport pixels.
    QPoint toViewport(const QPointF& itemPoint) const
    {
        return view.mapFromScene(item()->mapToScene(itemPoint));
    }
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* vp = view.viewport();
        QMouseEvent ev(type, QPointF(pos), vp->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
        // sendEvent delivers before it returns, so a test can check the outcome on its next line.
        QApplication::sendEvent(vp, &ev);
    }
};

} // namespace editingtest
