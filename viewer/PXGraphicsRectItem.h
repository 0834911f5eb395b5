#pragma once

#include <QColor>
#include <QGraphicsRectItem>
#include <QObject>

// One face rectangle over the editing view. The selected face is drawn blue,
// the others grey; a double-click reports the item.
class PXGraphicsRectItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    PXGraphicsRectItem(qreal x, qreal y, qreal width, qreal height, QGraphicsItem* parent = nullptr);

    void setState(bool selected);
    bool state() const { return m_state; }
    QColor currentColor() const { return m_state ? m_selectedColor : m_normalColor; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

Q_SIGNALS:
    void doubleClick(PXGraphicsRectItem* item);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    bool m_state = false;
    const QColor m_selectedColor{67, 156, 243};
    const QColor m_normalColor{191, 191, 191};
};
