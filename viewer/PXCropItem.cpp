/*
 * Draws a crop frame over a pixmap item and keeps its nine draggable handles in step. The
 * rectangle is not stored apart: the handles' positions and the centre item's size are the state,
 * and cropRect() reads it from the centre item. When a handle is dragged, Qt calls its itemChange
 * before and after the move; askFrame passes both calls to the frame, whose "Moving" slot returns
 * a corrected position and whose "Moved" slot lines up the other handles and reports the result.
 * The updating flag is raised while the frame moves handles itself, because those moves come back
 * through the same slots.
 */
#include "viewer/PXCropItem.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const QColor& handleColor()
{
    static const QColor color(Qt::lightGray);
    return color;
}

QPen handlePen()
{
    QPen pen(QBrush(handleColor(), Qt::SolidPattern), 4.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // A cosmetic pen stays 4 pixels wide at every zoom instead of scaling with the image.
    pen.setCosmetic(true);
    return pen;
}

// The corners' grab square, in device-independent pixels of the screen.
int cornerSize()
{
    // Computed once, on the first call, so qApp must exist by then. A device pixel ratio of 2
    // gives 16, a ratio of 1.5 gives 21.
    static const int size = int(32.0 / qApp->devicePixelRatio());
    return size;
}

// How wide, in screen pixels, a side can be grabbed.
constexpr qreal kSideGrabWidth = 12.0;

qreal clampTo(qreal v, qreal lo, qreal hi)
{
    // The lower bound is applied last, so it wins if hi is ever below lo.
    return std::max(lo, std::min(hi, v));
}

// Asks the frame item for a handle's new or settled position by the slot's name.
QPointF askFrame(QGraphicsItem* parent, const char* kind, bool moving, int position, const QPointF& p)
{
    // A cross-cast from the graphics item base to the QObject base of the same object. With no
    // such parent, the handle keeps the position it asked for.
    auto* frame = dynamic_cast<QObject*>(parent);
    QPointF result(0, 0);
    if (!frame)
        return p;
    // Builds names such as "onLineMoving" or "onCornerMoved". They must match the frame's slots
    // exactly: a mismatch still compiles, but the call then fails at run time and result stays at
    // (0, 0).
    const QByteArray slot = QByteArray("on") + kind + (moving ? "Moving" : "Moved");
    // The return value needs a direct call, which AutoConnection makes when the frame belongs to
    // the calling thread.
    QMetaObject::invokeMethod(frame, slot.constData(), Qt::AutoConnection, Q_RETURN_ARG(QPointF, result),
                              Q_ARG(int, position), Q_ARG(QPointF, p));
    return result;
}

} // namespace

// ---------------------------------------------------------------------------
// Handles

PXCropLineItem::PXCropLineItem(tagCropPosition pos, PXCropItem* parent)
    : QObject(nullptr), QGraphicsLineItem(parent), position(pos)
{
    // Without ItemSendsGeometryChanges Qt would not report position changes to itemChange, and the
    // drag would go unchecked.
    setFlags(ItemIsMovable | ItemSendsGeometryChanges);
    setPen(handlePen());
    // Sides lie above the centre (0) and below the corners (2), so where handles overlap at a
    // corner, the corner gets the mouse.
    setZValue(1);
    setCursor(pos == CropLeft || pos == CropRight ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

qreal PXCropLineItem::grabWidth() const
{
    // Converts screen pixels to item units: at a zoom of 0.25 the strip is 12 / 0.25 = 48 units
    // wide. The absolute value covers a mirrored view, and the check below avoids dividing by a
    // scale of zero.
    const qreal scale = std::abs(sceneTransform().m11());
    return kSideGrabWidth / (scale > 1e-9 ? scale : 1.0);
}

QRectF PXCropLineItem::boundingRect() const
{
    const qreal half = grabWidth() / 2.0;
    // Grown at the ends as well as the sides, because the square caps in shape() extend the strip
    // by half its width there. The two must stay in agreement.
    return QRectF(line().p1(), line().p2()).normalized().adjusted(-half, -half, half, half);
}

QPainterPath PXCropLineItem::shape() const
{
    QPainterPath path;
    path.moveTo(line().p1());
    path.lineTo(line().p2());
    QPainterPathStroker stroker;
    stroker.setWidth(grabWidth());
    stroker.setCapStyle(Qt::SquareCap);
    return stroker.createStroke(path);
}

void PXCropLineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setPen(pen());
    painter->drawLine(line());
}

QVariant PXCropLineItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // The value is in the parent's coordinates. For ItemPositionChange Qt uses the returned point
    // as the new position; for ItemPositionHasChanged it ignores the result. Outside a scene the
    // move passes unchecked.
    if ((change == ItemPositionChange || change == ItemPositionHasChanged) && scene())
        return askFrame(parentItem(), "Line", change == ItemPositionChange, position, value.toPointF());
    return QGraphicsLineItem::itemChange(change, value);
}

PXCornerRectItem::PXCornerRectItem(tagCropPosition pos, QRectF rect, PXCropItem* parent)
    : QObject(nullptr), QGraphicsRectItem(rect, parent), position(pos)
{
    // The dot keeps its size on screen at every zoom, so it can be grabbed
    // on a large photo fitted to the window.
    setFlags(ItemIsMovable | ItemSendsGeometryChanges | ItemIgnoresTransformations);
    // paint() uses its own pen, but the base class still counts this one in the bounding rectangle
    // and the grab shape.
    setPen(handlePen());
    setZValue(2);
    setCursor(pos == CropTopLeft || pos == CropBottomRight ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
}

void PXCornerRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The grab square is centred on the corner point; the dot sits in its
    // middle, outlined so that it shows on light photos too.
    const QRectF r = rect();
    // Half the grab square: a 32 pixel square holds a dot 16 pixels across.
    const qreal d = r.width() / 2.0;
    const QRectF dot(r.center().x() - d / 2.0, r.center().y() - d / 2.0, d, d);
    painter->setPen(QPen(QColor(0, 0, 0, 110), 1.0));
    painter->setBrush(QBrush(handleColor(), Qt::SolidPattern));
    painter->drawEllipse(dot);
    painter->restore();
}

QVariant PXCornerRectItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if ((change == ItemPositionChange || change == ItemPositionHasChanged) && scene())
        return askFrame(parentItem(), "Corner", change == ItemPositionChange, position, value.toPointF());
    return QGraphicsRectItem::itemChange(change, value);
}

PXCenterRectItem::PXCenterRectItem(tagCropPosition pos, QRectF rect, PXCropItem* parent)
    : QObject(nullptr), QGraphicsRectItem(rect, parent), position(pos)
{
    // The item has no brush, yet the base class's shape covers the whole rectangle, so the inside
    // can be grabbed anywhere that no side or corner lies on top.
    setFlags(ItemIsMovable | ItemSendsGeometryChanges);
    setZValue(0);
    setCursor(Qt::OpenHandCursor);
}

void PXCenterRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QGraphicsRectItem::paint(painter, option, widget);
}

QVariant PXCenterRectItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if ((change == ItemPositionChange || change == ItemPositionHasChanged) && scene())
        return askFrame(parentItem(), "Center", change == ItemPositionChange, position, value.toPointF());
    return QGraphicsRectItem::itemChange(change, value);
}

// ---------------------------------------------------------------------------
// The frame

PXCropItem::PXCropItem(QGraphicsPixmapItem* pixmapItem)
    : QObject(nullptr), QGraphicsRectItem(pixmapItem), m_pixmapItem(pixmapItem)
{
    // The pixmap item may already be in a scene, so placing the handles can call the slots at
    // once. They must pass straight through until the full set exists, since they look up handles
    // that are not created yet.
    updating = true;
    // With no pen the frame's bounding rectangle is exactly its rect, the image's bounds.
    setPen(Qt::NoPen);
    setPos(0, 0);
    setRect(imageBounds());
    createCenterRect();
    createCornerRect();
    createSideLines();
    updating = false;
}

// The handles are child items, which QGraphicsItem's destructor deletes. The map holds plain
// pointers and the pixmap item is not owned.
PXCropItem::~PXCropItem() = default;

QRectF PXCropItem::imageBounds() const
{
    return m_pixmapItem ? m_pixmapItem->boundingRect() : QRectF();
}

QSize PXCropItem::pixmapSize() const
{
    // Counts the pixmap's real pixels, whereas boundingRect() is in item units, which are divided
    // by the pixmap's device pixel ratio.
    return m_pixmapItem ? m_pixmapItem->pixmap().size() : QSize();
}

qreal PXCropItem::itemScale() const
{
    const QSize size = pixmapSize();
    // A pixmap 4000 pixels wide with a device pixel ratio of 2 spans 2000 units, giving 0.5. The
    // fallback of 1.0 keeps cropRect() from dividing by zero when there is no image.
    return size.width() > 0 ? imageBounds().width() / size.width() : 1.0;
}

QSize PXCropItem::effectiveMinimumSize() const
{
    const QSize size = pixmapSize();
    // Each side is limited on its own: an image of 150 by 1000 pixels gives 150 by 200.
    return QSize(std::min(minimumSize.width(), size.width()), std::min(minimumSize.height(), size.height()));
}

void PXCropItem::createCenterRect()
{
    const QRectF b = imageBounds();
    // The rect starts at (0, 0), so the item's position is the frame's top-left corner. Other code
    // relies on this and changes the place through setPos alone.
    auto* c = new PXCenterRectItem(CropCenter, QRectF(0, 0, b.width(), b.height()), this);
    c->setPos(b.topLeft());
    handles.insert(CropCenter, c);
}

void PXCropItem::createCornerRect()
{
    const QRectF b = imageBounds();
    const qreal c = cornerSize();
    // Centred on the local origin, so that the item's position is the corner point itself.
    const QRectF square(-c / 2.0, -c / 2.0, c, c);
    // Same order as CropTopLeft to CropBottomRight in the enum, since the loop below adds the
    // index to CropTopLeft.
    const QPointF at[] = {b.topLeft(), QPointF(b.right(), b.top()), QPointF(b.left(), b.bottom()), b.bottomRight()};
    for (int i = 0; i < 4; ++i) {
        auto* corner = new PXCornerRectItem(tagCropPosition(CropTopLeft + i), square, this);
        corner->setPos(at[i]);
        handles.insert(CropTopLeft + i, corner);
    }
}

void PXCropItem::createSideLines()
{
    const QRectF b = imageBounds();
    auto make = [this](tagCropPosition p, const QLineF& l, const QPointF& pos) {
        auto* item = new PXCropLineItem(p, this);
        item->setLine(l);
        item->setPos(pos);
        handles.insert(p, item);
    };
    // A line starts at its local origin and its position is its upper or left end. The left and
    // right sides are later read for x and the top and bottom for y.
    make(CropLeft, QLineF(0, 0, 0, b.height()), b.topLeft());
    make(CropRight, QLineF(0, 0, 0, b.height()), QPointF(b.right(), b.top()));
    make(CropTop, QLineF(0, 0, b.width(), 0), b.topLeft());
    make(CropBottom, QLineF(0, 0, b.width(), 0), QPointF(b.left(), b.bottom()));
}

void PXCropItem::setLineLength(int position, qreal length)
{
    PXCropLineItem* l = line(position);
    if (position == CropLeft || position == CropRight)
        l->setLine(0, 0, 0, length);
    else
        l->setLine(0, 0, length, 0);
}

void PXCropItem::repaintScene()
{
    // An empty rectangle means the whole scene. The frame's own geometry stays the same when a
    // handle moves, so the shading would not be redrawn without this.
    if (scene())
        scene()->update(QRectF());
}

void PXCropItem::emitCropChanged()
{
    Q_EMIT cropChanged(cropRect().toRect());
}

void PXCropItem::zoomChanged()
{
    // Counts on the four sides being the first values of the enum. Corners are left out because
    // they ignore the view's transformation.
    for (int p = CropLeft; p <= CropBottom; ++p)
        line(p)->zoomChanged();
}

void PXCropItem::updateImageRect()
{
    // The handles still stand where they were, but bounds and scale already come from the new
    // image. A frame at x 0 and 3000 pixels wide is cut to 2000 on an image of that width, at
    // scale 1.
    const QRectF keep = cropRect();
    const QSizeF keptRatio = ratio;
    const bool kept = keepRatio;
    setRect(imageBounds());
    const bool blocked = signalsBlocked();
    // Replacing the image must not look like a crop made by the user, so cropChanged is held back.
    // The previous blocking state is put back afterwards, in case the caller had already blocked
    // signals.
    blockSignals(true);
    setCropRect(keep, false);
    blockSignals(blocked);
    // setCropRect was called with false and so switched the proportion off; both values return to
    // what they were.
    ratio = keptRatio;
    keepRatio = kept;
}

void PXCropItem::layoutAroundCenter()
{
    // Takes the centre item as the truth and derives the rest from it. Callers raise updating
    // first, otherwise each setPos in here would enter the slots again with the frame half laid
    // out.
    PXCenterRectItem* c = center();
    const qreal x = c->pos().x();
    const qreal y = c->pos().y();
    const qreal w = c->rect().width();
    const qreal h = c->rect().height();
    line(CropLeft)->setPos(x, y);
    setLineLength(CropLeft, h);
    line(CropRight)->setPos(x + w, y);
    setLineLength(CropRight, h);
    line(CropTop)->setPos(x, y);
    setLineLength(CropTop, w);
    line(CropBottom)->setPos(x, y + h);
    setLineLength(CropBottom, w);
    // Corners are placed from the sides, so the sides must already be in position.
    const qreal L = at(CropLeft).x(), R = at(CropRight).x(), T = at(CropTop).y(), Bt = at(CropBottom).y();
    handles[CropTopLeft]->setPos(L, T);
    handles[CropTopRight]->setPos(R, T);
    handles[CropBottomLeft]->setPos(L, Bt);
    handles[CropBottomRight]->setPos(R, Bt);
}

void PXCropItem::setCropRect(QRectF rect, bool keep)
{
    // Without an image nothing changes: the handles and the proportion stay, and no signal is
    // sent.
    const QSize size = pixmapSize();
    if (size.isEmpty())
        return;
    const qreal s = itemScale();
    const QRectF b = imageBounds();
    // The frame never leaves the image: a rectangle larger than the image
    // is cut to it, one partly outside is pushed back onto it.
    const qreal w = std::max<qreal>(0, std::min<qreal>(rect.width(), size.width()));
    const qreal h = std::max<qreal>(0, std::min<qreal>(rect.height(), size.height()));
    // The size is cut first, so the room left for the position cannot be negative. On a 1000 by
    // 800 image, a 300 by 200 rectangle at (900, 100) moves to (700, 100); at scale 0.5 the centre
    // item then gets 150 by 100 units at offset (350, 50).
    const qreal x = clampTo(rect.x(), 0, size.width() - w);
    const qreal y = clampTo(rect.y(), 0, size.height() - h);

    updating = true;
    PXCenterRectItem* c = center();
    c->setRect(0, 0, w * s, h * s);
    c->setPos(b.topLeft() + QPointF(x * s, y * s));
    layoutAroundCenter();
    updating = false;

    // The proportion is taken from the size asked for, before it was cut to the image. With keep
    // false the old value stays stored but unused.
    if (keep)
        ratio = rect.size();
    keepRatio = keep;
    repaintScene();
    emitCropChanged();
}

QRectF PXCropItem::cropRect() const
{
    const QSize size = pixmapSize();
    const qreal s = itemScale();
    const QRectF b = imageBounds();
    const PXCenterRectItem* c = center();
    // Reverses setCropRect: take off the image's origin, then divide by the scale.
    const qreal x = std::max<qreal>(0, (c->pos().x() - b.left()) / s);
    const qreal y = std::max<qreal>(0, (c->pos().y() - b.top()) / s);
    // Rounded in item units before the division, so at scale 0.5 a width of 150.3 units reads as
    // 300 pixels.
    qreal w = std::min<qreal>(std::round(float(c->rect().width())) / s, size.width());
    qreal h = std::min<qreal>(std::round(float(c->rect().height())) / s, size.height());
    // Keeps x + w and y + h within the image, and the size at zero or more.
    w = std::max<qreal>(0, std::min(w, size.width() - x));
    h = std::max<qreal>(0, std::min(h, size.height() - y));
    return QRectF(x, y, w, h);
}

void PXCropItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const PXCenterRectItem* c = center();
    QPainterPath outside;
    outside.addRect(rect());
    QPainterPath inside;
    inside.addRect(QRectF(c->pos(), c->rect().size()));
    // Subtracting the inside leaves the chosen area untouched at full brightness; the rest of the
    // image gets a translucent dark grey.
    painter->fillPath(outside.subtracted(inside), QColor(49, 49, 49, 192));
    painter->restore();
}

// ---------------------------------------------------------------------------
// Moves. Positions are in the pixmap item's coordinates; B is the whole
// image. The minimums are in item units, the distances compared with them
// truncated to whole units.

QPointF PXCropItem::onCenterMoving(int, QPointF p)
{
    // The frame is placing the handle itself, so the position is taken as it is.
    if (updating)
        return p;
    const QRectF b = imageBounds();
    const QRectF r = center()->rect();
    // Moving the whole frame keeps its size, so its top-left corner may go no further than the
    // image less that size: a 300 unit frame on a 1000 unit image stops at x 700.
    return QPointF(std::max(b.left(), std::min(b.left() + b.width() - r.width(), p.x())),
                   std::max(b.top(), std::min(b.top() + b.height() - r.height(), p.y())));
}

QPointF PXCropItem::onCenterMoved(int, QPointF p)
{
    if (updating)
        return p;
    updating = true;
    // The centre already has its new position here, so the sides and corners can be laid out from
    // it.
    layoutAroundCenter();
    updating = false;
    repaintScene();
    emitCropChanged();
    return p;
}

QPointF PXCropItem::onLineMoving(int position, QPointF p)
{
    if (updating)
        return p;
    const QRectF b = imageBounds();
    const qreal bx = b.left(), by = b.top(), bw = b.width(), bh = b.height();
    const qreal s = itemScale();
    const QSize minSize = effectiveMinimumSize();
    const qreal mW = s * minSize.width();
    const qreal mH = s * minSize.height();
    // The positions before this move, since the dragged side has not been placed yet.
    const qreal L = at(CropLeft).x(), R = at(CropRight).x(), T = at(CropTop).y(), Bt = at(CropBottom).y();
    const bool ratioOn = keepRatio && ratio.width() > 0 && ratio.height() > 0;
    const float rW = float(ratio.width()), rH = float(ratio.height());

    qreal x = p.x();
    qreal y = p.y();
    switch (position) {
    case CropLeft:
        // The other axis is pinned to the frame's present edge, so a side slides across itself and
        // not along its length.
        y = T;
        x = clampTo(p.x(), bx, bx + bw);
        // The right side stays put. With R at 500 and a minimum of 200, an x of 350 leaves 150 and
        // is moved back to 300.
        if (mW > std::trunc(R - x))
            x = R - std::trunc(mW);
        // onLineMoved will set the height from the width, growing downwards from the top, so the
        // width is limited here to what fits. At 4:3 with T 300, an image bottom of 600 and R 900,
        // an x of 100 would need a height of 600; only 300 is there, so x becomes 900 - 300 * 4 /
        // 3 = 500.
        if (ratioOn) {
            const float h = float(R - x) * rH / rW;
            if (T + h >= by + bh)
                x = R - float(by + bh - T) * rW / rH;
        }
        x = clampTo(x, bx, bx + bw);
        break;
    case CropRight:
        y = T;
        x = clampTo(p.x(), bx, bx + bw);
        if (mW > std::trunc(x - L))
            x = L + std::trunc(mW);
        // As for the left side, but measured from L, which stays fixed.
        if (ratioOn) {
            const float h = float(x - L) * rH / rW;
            if (T + h >= by + bh)
                x = L + float(by + bh - T) * rW / rH;
        }
        x = clampTo(x, bx, bx + bw);
        break;
    case CropTop:
        x = L;
        y = clampTo(p.y(), by, by + bh);
        if (mH > std::trunc(Bt - y))
            y = Bt - std::trunc(mH);
        // Here the width follows the height and grows to the right from L. At 4:3 with L 600, an
        // image right edge of 1000 and Bt 700, a y of 100 would need a width of 800; 400 is left,
        // so y becomes 700 - 400 * 3 / 4 = 400.
        if (ratioOn) {
            const float w = float(Bt - y) * rW / rH;
            if (L + w >= bx + bw)
                y = Bt - float(bx + bw - L) * rH / rW;
        }
        y = clampTo(y, by, by + bh);
        break;
    case CropBottom:
        x = L;
        y = clampTo(p.y(), by, by + bh);
        if (mH > std::trunc(y - T))
            y = T + std::trunc(mH);
        if (ratioOn) {
            const float w = float(y - T) * rW / rH;
            if (L + w >= bx + bw)
                y = T + float(bx + bw - L) * rH / rW;
        }
        y = clampTo(y, by, by + bh);
        break;
    default:
        return p;
    }
    return QPointF(x, y);
}

QPointF PXCropItem::onLineMoved(int position, QPointF p)
{
    if (updating)
        return p;
    updating = true;
    const QRectF b = imageBounds();
    const bool ratioOn = keepRatio && ratio.width() > 0 && ratio.height() > 0;
    const qreal rW = ratio.width(), rH = ratio.height();
    // The dragged side already stands at p, so one of these four is new and the other three are
    // from before the move.
    qreal L = at(CropLeft).x(), R = at(CropRight).x(), T = at(CropTop).y(), Bt = at(CropBottom).y();

    if (position == CropLeft || position == CropRight) {
        // Top and bottom start at the left side's x, so they must follow when that side moves.
        line(CropTop)->setPos(L, T);
        line(CropBottom)->setPos(L, Bt);
        if (ratioOn) {
            // The bottom side follows the new width: at 4:3 a width of 400 puts it 300 below the
            // top. The limit to the image's bottom catches small rounding overshoots.
            const qreal w = position == CropLeft ? R - p.x() : p.x() - L;
            const qreal bottom = std::min(T + w * rH / rW, b.bottom());
            line(CropBottom)->setPos(L, bottom);
        }
    } else if (position == CropTop || position == CropBottom) {
        line(CropLeft)->setPos(L, T);
        line(CropRight)->setPos(R, T);
        if (ratioOn) {
            // The right side follows the new height, so a drag of the top or bottom leaves the
            // left side where it is.
            const qreal h = position == CropTop ? Bt - p.y() : p.y() - T;
            const qreal right = std::min<qreal>(L + std::round(h * rW / rH), b.right());
            line(CropRight)->setPos(right, T);
        }
    }
    // Read again, because the proportion may have moved the bottom or right side just above.
    L = at(CropLeft).x();
    R = at(CropRight).x();
    T = at(CropTop).y();
    Bt = at(CropBottom).y();
    handles[CropTopLeft]->setPos(L, T);
    handles[CropTopRight]->setPos(R, T);
    handles[CropBottomLeft]->setPos(L, Bt);
    handles[CropBottomRight]->setPos(R, Bt);
    setLineLength(CropTop, R - L);
    setLineLength(CropBottom, R - L);
    setLineLength(CropLeft, Bt - T);
    setLineLength(CropRight, Bt - T);
    const QPointF lp = at(CropLeft);
    // The centre must be brought up to date before the signal, since cropRect() measures that item
    // and not the sides.
    center()->setPos(lp);
    center()->setRect(0, 0, R - L, Bt - lp.y());
    updating = false;
    repaintScene();
    emitCropChanged();
    return p;
}

QPointF PXCropItem::onCornerMoving(int position, QPointF p)
{
    if (updating)
        return p;
    const QRectF b = imageBounds();
    const qreal bx = b.left(), by = b.top(), bw = b.width(), bh = b.height();
    qreal x = clampTo(p.x(), bx, bx + bw);
    qreal y = clampTo(p.y(), by, by + bh);
    if (position < CropTopLeft || position > CropBottomRight)
        return QPointF(x, y);

    const qreal s = itemScale();
    const QSize minSize = effectiveMinimumSize();
    const qreal mW = s * minSize.width();
    const qreal mH = s * minSize.height();
    const bool left = position == CropTopLeft || position == CropBottomLeft;
    const bool top = position == CropTopLeft || position == CropTopRight;
    // The diagonally opposite corner stays fixed, and the minimum size is measured from it.
    const int opposite = position == CropTopLeft    ? CropBottomRight
                         : position == CropBottomRight ? CropTopLeft
                         : position == CropTopRight    ? CropBottomLeft
                                                       : CropTopRight;
    const QPointF o = at(opposite);

    if (left) {
        // With the opposite corner at x 500 and a minimum of 200, x can be 300 at most; for a
        // right corner the same limit runs the other way.
        if (mW > std::trunc(o.x() - x))
            x = o.x() - std::trunc(mW);
    } else if (mW > std::trunc(x - o.x())) {
        x = o.x() + std::trunc(mW);
    }
    if (top) {
        if (mH > std::trunc(o.y() - y))
            y = o.y() - std::trunc(mH);
    } else if (mH > std::trunc(y - o.y())) {
        y = o.y() + std::trunc(mH);
    }

    const bool ratioOn = keepRatio && ratio.width() > 0 && ratio.height() > 0;
    // Limits the width alone; onCornerMoved works out the matching height. At 4:3, a top corner
    // with 300 units between the image's top and Bt allows a width of at most 300 * 4 / 3 = 400.
    if (ratioOn) {
        const float rW = float(ratio.width()), rH = float(ratio.height());
        const qreal L = at(CropLeft).x(), R = at(CropRight).x(), T = at(CropTop).y(), Bt = at(CropBottom).y();
        const float w0 = float(left ? R - x : x - L);
        const float h = w0 * rH / rW;
        if (top) {
            if (by >= Bt - h) {
                const float w = float(Bt - by) * rW / rH;
                x = left ? R - w : L + w;
            }
        } else if (T + h >= by + bh) {
            const float w = float(by + bh - T) * rW / rH;
            x = left ? R - w : L + w;
        }
    }
    return QPointF(clampTo(x, bx, bx + bw), clampTo(y, by, by + bh));
}

QPointF PXCropItem::onCornerMoved(int position, QPointF p)
{
    if (updating)
        return p;
    updating = true;
    const QRectF b = imageBounds();
    const bool ratioOn = keepRatio && ratio.width() > 0 && ratio.height() > 0;
    QGraphicsItem* tl = handles[CropTopLeft];
    QGraphicsItem* tr = handles[CropTopRight];
    QGraphicsItem* bl = handles[CropBottomLeft];
    QGraphicsItem* br = handles[CropBottomRight];

    if (ratioOn) {
        const qreal rW = ratio.width(), rH = ratio.height();
        // A corner drag does not touch the sides until further down, so these are still the edges
        // from before the move.
        const qreal L = at(CropLeft).x(), R = at(CropRight).x(), T = at(CropTop).y(), Bt = at(CropBottom).y();
        const bool left = position == CropTopLeft || position == CropBottomLeft;
        const bool top = position == CropTopLeft || position == CropTopRight;
        float w = float(left ? R - p.x() : p.x() - L);
        // The width leads and the height is rounded to a whole unit: at 4:3 a width of 401 gives
        // 301.
        qreal h = std::round(w * rH / rW);
        // Where the minimum forced a width whose height does not fit, the
        // height takes the room there is and the width follows it.
        const qreal room = top ? Bt - b.top() : b.bottom() - T;
        if (h > room) {
            h = room;
            w = float(h * rW / rH);
        }
        const qreal x = left ? R - w : L + w;
        const qreal y = top ? Bt - h : T + h;
        // Moves the dragged corner a second time, onto the exact proportion. With updating raised,
        // this nested change passes through unaltered.
        handles[position]->setPos(x, y);
    }

    // Two neighbours share an edge with the dragged corner and take one coordinate each from it;
    // the opposite corner does not move.
    switch (position) {
    case CropTopLeft:
        tr->setPos(tr->pos().x(), tl->pos().y());
        bl->setPos(tl->pos().x(), bl->pos().y());
        break;
    case CropTopRight:
        tl->setPos(tl->pos().x(), tr->pos().y());
        br->setPos(tr->pos().x(), br->pos().y());
        break;
    case CropBottomLeft:
        tl->setPos(bl->pos().x(), tl->pos().y());
        br->setPos(br->pos().x(), bl->pos().y());
        break;
    case CropBottomRight:
        tr->setPos(br->pos().x(), tr->pos().y());
        bl->setPos(bl->pos().x(), br->pos().y());
        break;
    default:
        break;
    }

    // The corners are now correct, so the sides are rebuilt from them, each starting at its upper
    // or left end.
    const QPointF TL = tl->pos(), TR = tr->pos(), BL = bl->pos(), BR = br->pos();
    line(CropTop)->setPos(TL);
    setLineLength(CropTop, TR.x() - TL.x());
    line(CropLeft)->setPos(TL);
    setLineLength(CropLeft, BL.y() - TL.y());
    line(CropBottom)->setPos(TL.x(), BL.y());
    setLineLength(CropBottom, BR.x() - BL.x());
    line(CropRight)->setPos(BR.x(), TR.y());
    setLineLength(CropRight, BR.y() - TR.y());

    const QPointF lp = at(CropLeft);
    center()->setPos(lp);
    center()->setRect(0, 0, at(CropRight).x() - lp.x(), at(CropBottom).y() - lp.y());
    // Lowered before the signal goes out, so receivers meet a finished frame whose slots work
    // normally again.
    updating = false;
    repaintScene();
    emitCropChanged();
    return p;
}
