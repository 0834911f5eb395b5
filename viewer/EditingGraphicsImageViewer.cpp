/*
 * Lays face rectangles and a crop frame over the shown image as children of the pixmap item, so
 * they follow its scale and position. Faces arrive in image pixels, are converted to the item's
 * own units and stay hidden until showFaceItems reveals them. faceRects and faceItems are filled
 * and cleared together, so one index serves both. The crop frame is built on first use, reports
 * changes through cropRectChanged and lives until endImageCrop or the scene deletes it.
 */
#include "viewer/EditingGraphicsImageViewer.h"

#include "viewer/PXCropItem.h"
#include "viewer/PXGraphicsRectItem.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>

EditingGraphicsImageViewer::EditingGraphicsImageViewer(QWidget* parent) : GraphicsImageViewer(parent) {}

EditingGraphicsImageViewer::~EditingGraphicsImageViewer()
{
    // The items are children of the pixmap item and go with the scene; only
    // the crop frame's relay needs undoing first.
    if (cropItem)
        disconnect(cropItem, nullptr, this, nullptr);
}

void EditingGraphicsImageViewer::displayImage(std::unique_ptr<QPixmap> pixmap)
{
    GraphicsImageViewer::displayImage(std::move(pixmap));
    clearFaceItems();
    // Must follow the base call: the frame is told of the change only once the new pixmap is in
    // place.
    if (cropItem)
        cropItem->updateImageRect();
}

void EditingGraphicsImageViewer::doZoom(float scale)
{
    GraphicsImageViewer::doZoom(scale);
    if (cropItem && cropItem->isVisible()) {
        cropItem->zoomChanged();
        m_scene->update(QRectF());
    }
}

void EditingGraphicsImageViewer::setFaces(const QList<QRect>& rects)
{
    resetFaces(rects);
}

void EditingGraphicsImageViewer::resetFaces(const QList<QRect>& rects)
{
    clearFaceItems();
    if (rects.isEmpty() || !m_pixmap || m_pixmap->isNull())
        return;
    const QRectF bounds = m_pixmapItem->boundingRect();
    // Item units per image pixel: at pixel ratio 2 a 1000-pixel image is 500 units wide, so f is
    // 0.5.
    const qreal f = bounds.width() / m_pixmap->width();
    const QPointF origin = m_pixmapItem->offset();
    for (const QRect& face : rects) {
        // QRect edges are inclusive, hence the + 1 below: a 20-pixel face at 10 becomes 8 to 31,
        // which is 24 pixels.
        const QRect r = face.adjusted(-2, -2, 2, 2);
        faceRects.append(r);
        auto* item = new PXGraphicsRectItem(r.left() * f + origin.x(), r.top() * f + origin.y(),
                                            (r.right() - r.left() + 1) * f, (r.bottom() - r.top() + 1) * f,
                                            m_pixmapItem);
        item->setAcceptHoverEvents(true);
        item->setAcceptedMouseButtons(Qt::LeftButton);
        connect(item, &PXGraphicsRectItem::doubleClick, this, &EditingGraphicsImageViewer::onFaceItemDoubleClicked);
        item->hide();
        faceItems.append(item);
    }
}

void EditingGraphicsImageViewer::clearFaceItems()
{
    for (PXGraphicsRectItem* item : faceItems) {
        // The item leaves the scene at once but is deleted from the event loop, so one whose
        // signal led here outlives its handler.
        removeItem(item);
        item->setParentItem(nullptr);
        item->deleteLater();
    }
    faceItems.clear();
    faceRects.clear();
}

void EditingGraphicsImageViewer::showFaceItems(bool show, int selected)
{
    for (int i = 0; i < faceRects.size() && i < faceItems.size(); ++i) {
        faceItems[i]->setVisible(show);
        faceItems[i]->setState(i == selected);
    }
}

void EditingGraphicsImageViewer::onFaceItemDoubleClicked(PXGraphicsRectItem* item)
{
    // An unlisted item gives -1: the loop then deselects the whole list and -1 is reported.
    const int index = int(faceItems.indexOf(item));
    for (int i = 0; i < faceItems.size(); ++i)
        faceItems[i]->setState(i == index);
    Q_EMIT faceItemDoubleClicked(index, 1);
}

void EditingGraphicsImageViewer::ensureCropItem()
{
    if (cropItem)
        return;
    cropItem = new PXCropItem(m_pixmapItem);
    connect(cropItem, &PXCropItem::cropChanged, this, &EditingGraphicsImageViewer::cropRectChanged);
}

void EditingGraphicsImageViewer::beginImageCrop(QRect rect)
{
    ensureCropItem();
    cropItem->setCropRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()), false);
    cropItem->setVisible(true);
}

void EditingGraphicsImageViewer::setImageCrop(QRect rect, bool keepRatio)
{
    ensureCropItem();
    cropItem->setCropRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()), keepRatio);
    cropItem->setVisible(true);
}

void EditingGraphicsImageViewer::endImageCrop()
{
    if (!cropItem)
        return;
    // Cut the relay first, so hiding and removing the frame cannot reach cropRectChanged
    // listeners.
    disconnect(cropItem, &PXCropItem::cropChanged, this, &EditingGraphicsImageViewer::cropRectChanged);
    cropItem->setVisible(false);
    removeItem(cropItem);
    cropItem->setParentItem(nullptr);
    delete cropItem;
    cropItem = nullptr;
    m_scene->update(QRectF());
}
