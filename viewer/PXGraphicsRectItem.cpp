#include "viewer/PXGraphicsRectItem.h"

#include <QCursor>
#include <QPainter>
#include <QPen>

PXGraphicsRectItem::PXGraphicsRectItem(qreal x, qreal y, qreal width, qreal height, QGraphicsItem* parent)
    : QObject(nullptr), QGraphicsRectItem(x, y, width, height, parent)
{
    setAcceptHoverEvents(true);
}

void PXGraphicsRectItem::setState(bool selected)
{
    m_state = selected;
    update();
}

void PXGraphicsRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Two device pixels whatever the zoom: a line in image units would all
    // but vanish on a large photo fitted to the window.
    QPen pen;
    pen.setWidth(2);
    pen.setCosmetic(true);
    pen.setStyle(Qt::DashDotLine);
    pen.setColor(currentColor());
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(rect(), 0, 0);
}

void PXGraphicsRectItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {}

void PXGraphicsRectItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    setCursor(Qt::ArrowCursor);
}

void PXGraphicsRectItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent*)
{
    Q_EMIT doubleClick(this);
}
