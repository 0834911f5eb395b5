#pragma once

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QMap>
#include <QObject>
#include <QPen>
#include <QSizeF>

class QGraphicsPixmapItem;
class PXCropItem;

// The nine handles of the crop frame.
enum tagCropPosition {
    CropLeft = 0,
    CropRight = 1,
    CropTop = 2,
    CropBottom = 3,
    CropTopLeft = 4,
    CropTopRight = 5,
    CropBottomLeft = 6,
    CropBottomRight = 7,
    CropCenter = 8,
};

// A side of the frame; moves across its own axis only.
class PXCropLineItem : public QObject, public QGraphicsLineItem
{
    Q_OBJECT
public:
    PXCropLineItem(tagCropPosition position, PXCropItem* parent);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    // The grab area follows the zoom (it is a few screen pixels wide).
    void zoomChanged() { prepareGeometryChange(); }

    const tagCropPosition position;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    qreal grabWidth() const;
};

// A corner dot; its grab area is centred on the dot and keeps its size on
// screen whatever the zoom.
class PXCornerRectItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    PXCornerRectItem(tagCropPosition position, QRectF rect, PXCropItem* parent);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    const tagCropPosition position;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
};

// The inside of the frame; dragging it moves the whole rectangle.
class PXCenterRectItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    PXCenterRectItem(tagCropPosition position, QRectF rect, PXCropItem* parent);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    const tagCropPosition position;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
};

// The crop frame over the editing view's image. It lives in the pixmap
// item's coordinates; its handles' positions are the rectangle. The area
// outside the rectangle is shaded. The frame stays on the image, keeps a
// minimum size (200 image pixels, or the image's side when that is smaller)
// and can keep a proportion. Every accepted move reports the rectangle in
// image pixels through cropChanged.
class PXCropItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    explicit PXCropItem(QGraphicsPixmapItem* pixmapItem);
    ~PXCropItem() override;

    // Places the rectangle (image pixels). With keepRatio the rectangle's
    // proportion is kept while it is dragged; false switches that off.
    void setCropRect(QRectF rect, bool keepRatio);
    QRectF cropRect() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The image shown under the frame was replaced: take its bounds.
    void updateImageRect();
    // The view zoomed: the sides' grab areas follow.
    void zoomChanged();

    QGraphicsItem* handle(int position) const { return handles.value(position, nullptr); }
    bool keepsRatio() const { return keepRatio; }
    QSizeF keptRatio() const { return ratio; }
    // Item units per image pixel.
    qreal itemScale() const;
    // The minimum size in image pixels for the shown image.
    QSize effectiveMinimumSize() const;

Q_SIGNALS:
    void cropChanged(QRect cropRect);

protected Q_SLOTS:
    QPointF onLineMoving(int position, QPointF movingPos);
    QPointF onLineMoved(int position, QPointF movingPos);
    QPointF onCenterMoving(int position, QPointF movingPos);
    QPointF onCenterMoved(int position, QPointF movingPos);
    QPointF onCornerMoving(int position, QPointF movingPos);
    QPointF onCornerMoved(int position, QPointF movingPos);

private:
    void createCenterRect();
    void createCornerRect();
    void createSideLines();
    QRectF imageBounds() const;
    QSize pixmapSize() const;
    void layoutAroundCenter();
    void emitCropChanged();
    void repaintScene();

    QPointF at(int position) const { return handles.value(position)->pos(); }
    PXCropLineItem* line(int position) const { return static_cast<PXCropLineItem*>(handles.value(position)); }
    PXCenterRectItem* center() const { return static_cast<PXCenterRectItem*>(handles.value(CropCenter)); }
    void setLineLength(int position, qreal length);

    QGraphicsPixmapItem* m_pixmapItem = nullptr;
    bool updating = true;
    QMap<int, QGraphicsItem*> handles;
    QSize minimumSize{200, 200};
    QSizeF ratio{0, 0};
    bool keepRatio = false;
};
