/*
 * Shows one still pixmap in the middle of a very large fixed scene, zooms it by scaling the item
 * and pans by moving the hidden scroll bars. New images enter through resetPixmap, which centres
 * the item, recomputes the scale range and then applies the fit mode or the locked scale. Zoom
 * steps go through zoomAnchored to doZoom, which clamps and announces the scale; centerIfNecessary
 * and then snapToEdges put the image back in place. Scale 1.0 means one image pixel per device
 * pixel, whereas view and scene sizes are in logical pixels. A null m_pixmap stands for no image,
 * and zooming and fitting then do nothing.
 */
#include "viewer/GraphicsImageViewer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimeLine>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Far larger than a usual view, so the scroll range leaves room around the image and centerOn is
// not cut short at a scene edge.
constexpr double kSceneSize = 200000.0;
const QColor kBackground(0x22, 0x22, 0x22);

QPoint roundedPos(const QPointF& p)
{
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

} // namespace

// Marks the view as adjusting itself (fitting, re-positioning after a
// resize) for the guard's lifetime.
class GraphicsImageViewer::AdjustGuard
{
public:
    // A count rather than a flag, because guards nest: resetPixmap holds one while applyFitMode
    // takes another, and the mark must last until the outer one ends.
    explicit AdjustGuard(GraphicsImageViewer* v) : m_v(v) { ++m_v->m_adjusting; }
    ~AdjustGuard() { --m_v->m_adjusting; }
    // A copy would decrement the count a second time.
    AdjustGuard(const AdjustGuard&) = delete;
    AdjustGuard& operator=(const AdjustGuard&) = delete;

private:
    GraphicsImageViewer* m_v;
};

GraphicsImageViewer::GraphicsImageViewer(QWidget* parent)
    : QGraphicsView(parent)
    , m_minScale(double(0.01f))
{
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // Tells Qt not to erase the viewport before painting; the scene's background brush covers the
    // area around the image.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(false);

    m_dpr = devicePixelRatioF();

    m_scrollTimeLineY = new QTimeLine(150, this);
    m_scrollTimeLineX = new QTimeLine(150, this);
    for (QTimeLine* tl : {m_scrollTimeLineY, m_scrollTimeLineX}) {
        tl->setEasingCurve(QEasingCurve::OutSine);
        tl->setUpdateInterval(7);
        connect(tl, &QTimeLine::finished, this, &GraphicsImageViewer::onScrollTimelineFinished);
    }

    m_animationTimer = new QTimer(this);
    m_animationTimer->setSingleShot(true);
    m_scaleTimer = new QTimer(this);
    m_scaleTimer->setSingleShot(true);
    // Restarted by each resize, so the delayed scaling request comes 80 ms after the last one
    // rather than during the drag of a window edge.
    m_scaleTimer->setInterval(80);
    // Four logical pixels expressed in device pixels; mouseMoveEvent divides by the ratio again.
    m_rightDragThreshold = int(m_dpr * 4.0);

    // The bars are only hidden: they still hold the scroll position that panning, the timelines
    // and positionChanged work with.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_scene = new QGraphicsScene(0, 0, kSceneSize, kSceneSize, this);
    m_scene->setBackgroundBrush(QBrush(kBackground));
    m_pixmapItem = new QGraphicsPixmapItem;
    m_pixmapItem->setTransformationMode(Qt::SmoothTransformation);
    m_pixmapItem->setScale(1.0);
    m_scene->addItem(m_pixmapItem);
    setFrameShape(QFrame::NoFrame);
    setScene(m_scene);

    connect(m_scrollTimeLineX, &QTimeLine::frameChanged, this, &GraphicsImageViewer::scrollToX);
    connect(m_scrollTimeLineY, &QTimeLine::frameChanged, this, &GraphicsImageViewer::scrollToY);
    connect(m_animationTimer, &QTimer::timeout, this, &GraphicsImageViewer::onAnimationTimer);
    connect(m_scaleTimer, &QTimer::timeout, this, &GraphicsImageViewer::requestScaling);
    // Both coordinates go out whichever bar moved, so a diagonal move emits twice, the first time
    // with one axis still at its old value.
    auto emitPosition = [this] {
        Q_EMIT positionChanged(horizontalScrollBar()->value(), verticalScrollBar()->value());
    };
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, emitPosition);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, emitPosition);

    // Comes last because it uses the scene, the item and the scale timer created above.
    readSettings();
}

GraphicsImageViewer::~GraphicsImageViewer()
{
    stopScrollTimelines();
    // The scene (a child object) goes with the view; detach it first so the
    // view never paints a half-destroyed scene.
    setScene(nullptr);
    delete m_scene;
    m_scene = nullptr;
    m_pixmapItem = nullptr;
}

// ---------------------------------------------------------------------------
// Plain geometry helpers

QSize GraphicsImageViewer::viewSize() const
{
    return viewport()->size();
}

// The middle pixel, rounded down: 49 in a view 100 pixels wide. visibleCenter gives the exact
// middle instead, 50 in that case.
QPoint GraphicsImageViewer::viewCenter() const
{
    const QSize vs = viewSize();
    return QPoint((vs.width() - 1) / 2, (vs.height() - 1) / 2);
}

QPointF GraphicsImageViewer::visibleCenter() const
{
    const QSize vs = viewSize();
    return mapToScene(QRect(0, 0, vs.width(), vs.height())).boundingRect().center();
}

QPointF GraphicsImageViewer::sceneCenter() const
{
    return m_scene->sceneRect().center();
}

// In logical pixels at the current scale, so it compares directly with viewSize; requestScaling
// multiplies it by the pixel ratio.
QSize GraphicsImageViewer::scaledSize() const
{
    const QRectF r = m_pixmapItem->sceneBoundingRect();
    return QSize(int(std::lround(r.width())), int(std::lround(r.height())));
}

bool GraphicsImageViewer::scaledImageFits() const
{
    if (!m_pixmap)
        return true;
    const QSize s = scaledSize();
    const QSize vs = viewSize();
    return s.width() <= vs.width() && s.height() <= vs.height();
}

// ---------------------------------------------------------------------------
// Queries

ImageFitMode GraphicsImageViewer::fitMode() const
{
    return m_fitMode;
}

// In viewport coordinates. The bottom right corner is mapped from the item's outer edge, so
// right() and bottom() lie one past the last image pixel; snapToEdges relies on this.
QRect GraphicsImageViewer::scaledRect() const
{
    const QRectF r = m_pixmapItem->sceneBoundingRect();
    return QRect(mapFromScene(r.topLeft()), mapFromScene(r.bottomRight()));
}

double GraphicsImageViewer::currentScale() const
{
    return m_pixmapItem->scale();
}

QSize GraphicsImageViewer::sourceSize() const
{
    return m_pixmap ? m_pixmap->size() : QSize(0, 0);
}

bool GraphicsImageViewer::isDisplaying() const
{
    return bool(m_pixmap);
}

// Asks whether the image would fit at scale 1.0, whatever the current scale; scaledImageFits asks
// about the current one. The pixmap's size is in device pixels, hence the view size times the
// ratio.
bool GraphicsImageViewer::imageFits() const
{
    if (!m_pixmap)
        return true;
    const QSize vs = viewSize();
    return m_pixmap->width() <= vs.width() * m_dpr && m_pixmap->height() <= vs.height() * m_dpr;
}

ScalingFilter GraphicsImageViewer::scalingFilter() const
{
    return m_filter;
}

QWidget* GraphicsImageViewer::widget()
{
    return this;
}

QImage GraphicsImageViewer::displayedImage() const
{
    return m_pixmap ? m_pixmap->toImage() : QImage();
}

ImageScrolling GraphicsImageViewer::imageScrolling() const
{
    return SCROLLING_BY_DRAG;
}

// ---------------------------------------------------------------------------
// Images

void GraphicsImageViewer::displayImage(std::unique_ptr<QPixmap> pixmap)
{
    // Clears the view before the new pixmap is looked at, so a null or empty one leaves no image
    // shown. The two update methods return early instead and keep the old image.
    reset();
    resetPixmap(std::move(pixmap));
}

// Swaps the pixels under the current view. With an equal size only the pixmap changes; scale,
// position and fit mode stay as they are.
void GraphicsImageViewer::updateDisplayImage(std::unique_ptr<QPixmap> pixmap)
{
    if (!pixmap || pixmap->isNull())
        return;
    if (!m_pixmap) {
        // Nothing shown yet: there is no view to keep.
        resetPixmap(std::move(pixmap));
        return;
    }
    // Size and position must be read before the swap, since both come from the image being
    // replaced.
    const QSize oldSize = m_pixmap->size();
    const QPointF relative = viewportRelativePos();
    m_pixmap = std::shared_ptr<QPixmap>(pixmap.release());
    if (m_pixmap->devicePixelRatio() != m_dpr)
        m_pixmap->setDevicePixelRatio(m_dpr);
    m_pixmapItem->setPixmap(*m_pixmap);
    if (m_pixmap->size() != oldSize) {
        // A replacement of another size (the original shown in place of a
        // cropped result) would sit off the scene centre with a stale scale
        // range: re-centre the item and keep scale and relative position.
        AdjustGuard guard(this);
        const QRectF sr = m_scene->sceneRect();
        m_pixmapItem->setOffset(sr.width() / 2.0 - m_pixmap->width() / (2.0 * m_dpr),
                                sr.height() / 2.0 - m_pixmap->height() / (2.0 * m_dpr));
        m_pixmapItem->setTransformOriginPoint(m_pixmapItem->boundingRect().center());
        updateMinScale();
        if (m_fitMode == FIT_WINDOW || m_fitMode == FIT_WIDTH) {
            applyFitMode();
        } else {
            // The minimum can rise with the new size: a crop that fits the view has minimum 1.0,
            // so a scale of 0.5 kept from the larger image is lifted to 1.0.
            if (currentScale() < m_minScale)
                doZoom(float(m_minScale));
            setViewportRelativePos(relative);
        }
    }
    m_pixmapItem->update();
}

// Replaces the image as if newly opened: scale and position are dropped and resetPixmap fits it
// afresh.
void GraphicsImageViewer::updateDisplayImage2(std::unique_ptr<QPixmap> pixmap)
{
    if (!pixmap || pixmap->isNull())
        return;
    m_pixmapItem->setPixmap(QPixmap());
    m_pixmapItem->setScale(1.0);
    m_pixmap.reset();
    centerOn(sceneCenter());
    viewport()->update();
    resetPixmap(std::move(pixmap));
}

void GraphicsImageViewer::displayAnimation(std::unique_ptr<QMovieProxy>)
{
    // Still images only: an animation source is never kept.
}

void GraphicsImageViewer::closeImage()
{
    reset();
}

// Sets the item's scale directly, past the clamp in doZoom and without emitting scaleChanged. The
// lock mode, locked scale and saved position are left alone, so they carry over to the next image.
void GraphicsImageViewer::reset()
{
    stopScrollTimelines();
    m_pixmapItem->setPixmap(QPixmap());
    m_pixmapItem->setScale(1.0);
    m_pixmap.reset();
    stopAnimation();
    m_movie.reset();
    centerOn(sceneCenter());
    viewport()->update();
}

void GraphicsImageViewer::resetPixmap(std::unique_ptr<QPixmap> pixmap)
{
    // A pixmap without pixels is shown as no image at all: fitting it would
    // divide by its zero size.
    if (!pixmap || pixmap->isNull())
        return;
    AdjustGuard guard(this);
    m_pixmap = std::shared_ptr<QPixmap>(pixmap.release());
    // Only touch the ratio when it differs: setting it detaches the pixmap,
    // which would copy every pixel of one shared with the caller.
    if (m_pixmap->devicePixelRatio() != m_dpr)
        m_pixmap->setDevicePixelRatio(m_dpr);
    m_pixmapItem->setPixmap(*m_pixmap);
    applyTransformationMode();
    m_pixmapItem->setVisible(true);

    const QRectF sr = m_scene->sceneRect();
    // Puts the image centre on the scene centre: 3000 pixels at ratio 2 are 1500 units, so the
    // left edge goes to 100000 - 750 = 99250.
    m_pixmapItem->setOffset(sr.width() / 2.0 - m_pixmap->width() / (2.0 * m_dpr),
                            sr.height() / 2.0 - m_pixmap->height() / (2.0 * m_dpr));
    // Scaling about the image's own centre keeps that centre on the scene centre at any scale,
    // which centerIfNecessary depends on.
    m_pixmapItem->setTransformOriginPoint(m_pixmapItem->boundingRect().center());

    // Has to precede the fitting below, because doZoom clamps to m_minScale and fitWindow reads
    // m_fitWindowScale.
    updateMinScale();
    m_fitMode = m_defaultFitMode;
    // A lock overrides the default fit. Mode 1 restores only the scale; mode 2 also restores the
    // saved position, so a saved x of 0.25 centres the view a quarter of the way across the new
    // image, even if its size differs.
    if (m_lockMode != 0) {
        m_fitMode = FIT_FREE;
        fitFree(float(m_lockedScale));
        if (m_lockMode == 2) {
            const QRectF b = m_pixmapItem->sceneBoundingRect();
            centerOn(b.topLeft() + QPointF(m_savedViewportPos.x() * b.width(),
                                           m_savedViewportPos.y() * b.height()));
            centerIfNecessary();
            snapToEdges();
        }
    } else {
        applyFitMode();
    }
    requestScaling();
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Fitting

void GraphicsImageViewer::applyFitMode()
{
    AdjustGuard guard(this);
    switch (m_fitMode) {
    case FIT_WINDOW:
        fitWindow();
        break;
    case FIT_WIDTH:
        fitWidth();
        break;
    case FIT_ORIGINAL:
        fitFree(1.0f);
        break;
    // Keeps whatever scale and position the user reached.
    case FIT_FREE:
        break;
    }
}

// Takes the smaller of the two axis ratios so the whole image shows. A 1000x500 view at pixel
// ratio 2 and a 4000x1000 image give 0.5 and 1.0, hence 0.5. A tiny image would give a large
// factor, which the expand limit caps. Needs a pixmap with a non-zero size.
void GraphicsImageViewer::updateFitWindowScale()
{
    const float w = float(viewSize().width());
    const float h = float(viewSize().height());
    const double r = devicePixelRatioF();
    const float sx = float(double(w) * r / m_pixmap->width());
    const float sy = float(double(h) * r / m_pixmap->height());
    double s = std::min(sx, sy);
    if (m_expandImage && s > m_expandLimit)
        s = m_expandLimit;
    m_fitWindowScale = s;
}

void GraphicsImageViewer::updateMinScale()
{
    if (!m_pixmap)
        return;
    updateFitWindowScale();
    // An image that fits can't be shrunk below its original size; a larger one can't go below the
    // scale that shows it whole.
    m_minScale = imageFits() ? 1.0 : m_fitWindowScale;
    // Without this doZoom would clamp the lock away: locked at 0.25, a small image that fits would
    // otherwise have minimum 1.0.
    if (m_lockMode != 0 && m_minScale > m_lockedScale)
        m_minScale = m_lockedScale;
    Q_EMIT scaleRangeChanged(m_minScale, m_maxScale);
}

void GraphicsImageViewer::fitWindow()
{
    if (!m_pixmap)
        return;
    // With expansion off, a small image stays at original size instead of growing to fill the
    // view.
    if (imageFits() && !m_expandImage) {
        fitFree(1.0f);
        return;
    }
    if (currentScale() != m_fitWindowScale) {
        m_pixmapItem->setVisible(true);
        doZoom(float(m_fitWindowScale));
    }
    centerOn(m_pixmapItem->mapToScene(m_pixmapItem->boundingRect().center()));
}

void GraphicsImageViewer::fitWidth()
{
    if (!m_pixmap)
        return;
    float s = float(double(float(viewSize().width())) * devicePixelRatioF() / m_pixmap->width());
    if (!m_expandImage)
        s = std::min(1.0f, s);
    // This cap also holds with expansion off, where the scale is already at most 1.0.
    if (s > m_expandLimit)
        s = float(m_expandLimit);
    if (currentScale() != double(s)) {
        m_pixmapItem->setVisible(true);
        doZoom(s);
    }
    centerIfNecessary();
    // Shows a tall image from its top: centring on y = 0 scrolls far above it, and snapToEdges
    // then brings its top edge to the top of the view.
    if (scaledSize().height() > viewSize().height())
        centerOn(QPointF(visibleCenter().x(), 0.0));
    snapToEdges();
}

// Sets a scale about the view centre. Placement still runs when the scale is unchanged and
// zoomAnchored returns at once. m_fitMode is left to the caller.
void GraphicsImageViewer::fitFree(float scale)
{
    if (!m_pixmap)
        return;
    setZoomAnchor(viewCenter());
    zoomAnchored(scale);
    centerIfNecessary();
    snapToEdges();
}

void GraphicsImageViewer::setFitMode(ImageFitMode mode)
{
    // The request at the end of this method replaces the delayed one.
    if (m_scaleTimer->isActive())
        m_scaleTimer->stop();
    stopScrollTimelines();
    m_fitMode = mode;
    applyFitMode();
    requestScaling();
}

void GraphicsImageViewer::setFitOriginal()
{
    setFitMode(FIT_ORIGINAL);
}

void GraphicsImageViewer::setFitWidth()
{
    setFitMode(FIT_WIDTH);
    requestScaling();
}

void GraphicsImageViewer::setFitWindow()
{
    setFitMode(FIT_WINDOW);
    requestScaling();
}

void GraphicsImageViewer::setExpandImage(bool expand)
{
    m_expandImage = expand;
    // Refreshes m_fitWindowScale, whose cap depends on m_expandImage, before the fit uses it.
    updateMinScale();
    if (m_fitMode != FIT_FREE)
        applyFitMode();
    requestScaling();
}

// ---------------------------------------------------------------------------
// Zooming

void GraphicsImageViewer::doZoom(float scale)
{
    if (!m_pixmap)
        return;
    const float s = float(std::max(m_minScale, std::min(m_maxScale, double(scale))));
    m_pixmapItem->setScale(s);
    applyTransformationMode();
    m_pixmapItem->setVisible(true);
    Q_EMIT scaleChanged(s);
}

void GraphicsImageViewer::applyTransformationMode()
{
    const bool fast = m_forceFastScale || m_filter == FILTER_NEAREST;
    m_pixmapItem->setTransformationMode(fast ? Qt::FastTransformation : Qt::SmoothTransformation);
}

// Remembers a view point together with the image point under it. The image point is in item
// coordinates, which scaling does not change, so one anchor serves a whole right-button drag.
void GraphicsImageViewer::setZoomAnchor(QPoint viewPos)
{
    m_zoomAnchorView = viewPos;
    m_zoomAnchorImage = m_pixmapItem->mapFromScene(mapToScene(viewPos));
}

void GraphicsImageViewer::zoomAnchored(float scale)
{
    if (m_pixmapItem->scale() == double(scale))
        return;
    // After scaling, the anchored image point has drifted to p; moving the view centre by the same
    // drift puts it back. A point 100 pixels right of the image centre lands at 120 after a step
    // from 1.0 to 1.2, so the view centre moves 20 to the right.
    const QPointF c = visibleCenter();
    doZoom(scale);
    const QPointF p = viewportTransform().map(m_pixmapItem->mapToScene(m_zoomAnchorImage));
    centerOn(c + (p - QPointF(m_zoomAnchorView)));
    requestScaling();
}

void GraphicsImageViewer::settleFitModeAfterZoom()
{
    // Exact comparison works because the window scale comes from float arithmetic and survives
    // doZoom's conversion to float. Returning to that scale makes later resizes fit the window
    // again.
    m_fitMode = currentScale() == m_fitWindowScale ? FIT_WINDOW : FIT_FREE;
}

void GraphicsImageViewer::zoomIn()
{
    if (!m_pixmap)
        return;
    setZoomAnchor(viewCenter());
    // With the step of 0.2 this multiplies by 1.2 and zoomOut by 0.8, so one step in and one out
    // from 1.0 ends at 0.96, unless the range cuts it.
    zoomAnchored(float(currentScale() * (1.0 + m_zoomStep)));
    centerIfNecessary();
    snapToEdges();
    settleFitModeAfterZoom();
}

void GraphicsImageViewer::zoomOut()
{
    if (!m_pixmap)
        return;
    setZoomAnchor(viewCenter());
    zoomAnchored(float(currentScale() * (1.0 - m_zoomStep)));
    centerIfNecessary();
    snapToEdges();
    settleFitModeAfterZoom();
}

void GraphicsImageViewer::zoomInCursor()
{
    if (!m_pixmap)
        return;
    // With the pointer elsewhere, as when a shortcut triggers the zoom, its position is no useful
    // anchor and the view centre is used.
    if (!testAttribute(Qt::WA_UnderMouse)) {
        zoomIn();
    } else {
        setZoomAnchor(viewport()->mapFromGlobal(QCursor::pos()));
        zoomAnchored(float(currentScale() * (1.0 + m_zoomStep)));
    }
    settleFitModeAfterZoom();
    centerIfNecessary();
    snapToEdges();
}

void GraphicsImageViewer::zoomOutCursor()
{
    if (!m_pixmap)
        return;
    if (!testAttribute(Qt::WA_UnderMouse)) {
        zoomOut();
    } else {
        setZoomAnchor(viewport()->mapFromGlobal(QCursor::pos()));
        zoomAnchored(float(currentScale() * (1.0 - m_zoomStep)));
    }
    settleFitModeAfterZoom();
    centerIfNecessary();
    snapToEdges();
}

void GraphicsImageViewer::zoom(float scale)
{
    if (!m_pixmap)
        return;
    setZoomAnchor(viewCenter());
    zoomAnchored(scale);
    centerIfNecessary();
    snapToEdges();
    settleFitModeAfterZoom();
}

void GraphicsImageViewer::requestScaling()
{
    // At or above the threshold no rescaled picture is asked for and the item's own scaling is all
    // that is shown.
    if (!m_pixmap || m_movie || currentScale() >= m_scalingRequestThreshold)
        return;
    // Listeners get the size in device pixels: 500x300 on screen at ratio 2 is requested as
    // 1000x600.
    const QSize s = scaledSize();
    Q_EMIT scalingRequested(QSize(int(std::lround(s.width() * m_dpr)), int(std::lround(s.height() * m_dpr))),
                            m_filter);
}

// ---------------------------------------------------------------------------
// Keeping the image in place

void GraphicsImageViewer::centerIfNecessary()
{
    if (!m_pixmap)
        return;
    // Handles the axes on which the image fits, centring them; the others keep their position for
    // snapToEdges to correct.
    QPointF c = visibleCenter();
    const QSize s = scaledSize();
    const QSize vs = viewSize();
    const QPointF sc = sceneCenter();
    if (vs.width() >= s.width())
        c.setX(sc.x());
    if (vs.height() >= s.height())
        c.setY(sc.y());
    centerOn(c);
}

void GraphicsImageViewer::snapToEdges()
{
    if (!m_pixmap)
        return;
    const QRect r = scaledRect();
    const QSize vs = viewSize();
    int dx = 0;
    int dy = 0;
    // Only an axis larger than the view is corrected, by closing the gap at one edge. With a view
    // of 1000 and an image from -600 to 900, dx is -100: the view centre moves left and the right
    // edge lands on 1000.
    if (r.right() - r.left() + 1 > vs.width()) {
        if (r.left() > 0)
            dx = r.left();
        else if (r.right() < vs.width())
            dx = r.right() - vs.width();
    }
    if (r.bottom() - r.top() + 1 > vs.height()) {
        if (r.top() > 0)
            dy = r.top();
        else if (r.bottom() < vs.height())
            dy = r.bottom() - vs.height();
    }
    if (dx != 0 || dy != 0)
        centerOn(visibleCenter() + QPointF(dx, dy));
}

void GraphicsImageViewer::saveViewportPos()
{
    // Only the view lock uses a saved position, so callers may call this after any move.
    if (m_lockMode != 2 || !m_pixmap)
        return;
    // viewCenter rounds down; the added pixel turns 49 into 50 for a 100-pixel view, the point
    // centerOn will use when the position is restored.
    const QPointF q = mapToScene(viewCenter()) + QPointF(1, 1);
    const QRectF b = m_pixmapItem->sceneBoundingRect();
    if (b.width() <= 0 || b.height() <= 0)
        return;
    m_savedViewportPos = QPointF(std::clamp((q.x() - b.left()) / b.width(), 0.0, 1.0),
                                 std::clamp((q.y() - b.top()) / b.height(), 0.0, 1.0));
}

// The image point at the view centre as a fraction of the image, so it can be applied to an image
// or view of another size. Clamped to 0..1, and the middle when nothing is shown.
QPointF GraphicsImageViewer::viewportRelativePos() const
{
    const QRectF b = m_pixmapItem->sceneBoundingRect();
    if (!m_pixmap || b.width() <= 0 || b.height() <= 0)
        return QPointF(0.5, 0.5);
    const QPointF c = visibleCenter();
    return QPointF(std::clamp((c.x() - b.left()) / b.width(), 0.0, 1.0),
                   std::clamp((c.y() - b.top()) / b.height(), 0.0, 1.0));
}

void GraphicsImageViewer::setViewportRelativePos(const QPointF& pos)
{
    if (!m_pixmap)
        return;
    // A running timeline would overwrite the new position at its next frame.
    stopScrollTimelines();
    const QRectF b = m_pixmapItem->sceneBoundingRect();
    centerOn(b.topLeft() + QPointF(pos.x() * b.width(), pos.y() * b.height()));
    centerIfNecessary();
    snapToEdges();
    saveViewportPos();
}

// ---------------------------------------------------------------------------
// Scrolling

void GraphicsImageViewer::stopScrollTimelines()
{
    if (m_scrollTimeLineX && m_scrollTimeLineX->state() == QTimeLine::Running)
        m_scrollTimeLineX->stop();
    if (m_scrollTimeLineY && m_scrollTimeLineY->state() == QTimeLine::Running)
        m_scrollTimeLineY->stop();
}

// Only the signs of dx and dy count; the distance is m_scrollStep. A repeat in the same direction
// while the animation runs extends its end point, so held keys speed up. Taking a step of 100 and
// an acceleration of 2, a second press during a run to 100 aims at 300. A reversal starts from the
// current position.
void GraphicsImageViewer::scrollSmooth(int dx, int dy)
{
    auto step = [this](QTimeLine* tl, QScrollBar* bar, int request) {
        if (request == 0)
            return;
        const int delta = request > 0 ? m_scrollStep : -m_scrollStep;
        const int v = bar->value();
        int target = v + delta;
        if (tl->state() == QTimeLine::Running) {
            const int end = tl->endFrame();
            const bool sameWay = delta > 0 ? end >= v : end <= v;
            if (sameWay)
                target = end + int(delta * m_scrollAcceleration);
        }
        tl->stop();
        // Restarts from where the bar is now, so extending a run causes no jump.
        tl->setFrameRange(v, target);
        tl->start();
    };
    step(m_scrollTimeLineX, horizontalScrollBar(), dx);
    step(m_scrollTimeLineY, verticalScrollBar(), dy);
    saveViewportPos();
}

void GraphicsImageViewer::scrollPrecise(int dx, int dy)
{
    // Direct moves take over from an animation, which would otherwise pull the view back.
    stopScrollTimelines();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
    centerIfNecessary();
    snapToEdges();
    saveViewportPos();
}

// Takes absolute scroll bar values, the same kind positionChanged reports, whereas scrollPrecise
// takes offsets.
void GraphicsImageViewer::scroll(int x, int y)
{
    stopScrollTimelines();
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    centerIfNecessary();
    snapToEdges();
    saveViewportPos();
}

void GraphicsImageViewer::scrollUp()
{
    scrollSmooth(0, -m_scrollStep);
}

void GraphicsImageViewer::scrollDown()
{
    scrollSmooth(0, m_scrollStep);
}

void GraphicsImageViewer::scrollLeft()
{
    scrollSmooth(-m_scrollStep, 0);
}

void GraphicsImageViewer::scrollRight()
{
    scrollSmooth(m_scrollStep, 0);
}

void GraphicsImageViewer::scrollToX(int x)
{
    horizontalScrollBar()->setValue(x);
    // Corrected on each frame, so an animation whose target lies past the image stops at its edge.
    centerIfNecessary();
    snapToEdges();
    viewport()->update();
    QCoreApplication::processEvents();
}

void GraphicsImageViewer::scrollToY(int y)
{
    verticalScrollBar()->setValue(y);
    centerIfNecessary();
    snapToEdges();
    viewport()->update();
    QCoreApplication::processEvents();
}

void GraphicsImageViewer::onScrollTimelineFinished()
{
    // scrollSmooth saved the position at the start of the run; this records where it ended.
    saveViewportPos();
}

// ---------------------------------------------------------------------------
// Settings, filters, locks

void GraphicsImageViewer::readSettings()
{
    m_expandImage = true;
    m_expandLimit = 4.0;
    m_defaultFitMode = FIT_WINDOW;
    m_zoomStep = 0.2;
    onFullscreenModeChanged(m_fullscreen);
    if (m_pixmap)
        updateMinScale();
    setScalingFilter(FILTER_BILINEAR);
    // Refits a shown image, so calling this again discards the user's zoom.
    setFitMode(m_defaultFitMode);
}

void GraphicsImageViewer::setFilterNearest()
{
    setScalingFilter(FILTER_NEAREST);
}

void GraphicsImageViewer::setFilterBilinear()
{
    setScalingFilter(FILTER_BILINEAR);
}

void GraphicsImageViewer::setScalingFilter(ScalingFilter filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    applyTransformationMode();
    if (m_filter == FILTER_NEAREST && m_pixmap)
        m_pixmapItem->setVisible(true);
    requestScaling();
}

void GraphicsImageViewer::onFullscreenModeChanged(bool fullscreen)
{
    m_fullscreen = fullscreen;
    m_scene->setBackgroundBrush(QBrush(kBackground));
}

void GraphicsImageViewer::toggleLockZoom()
{
    if (!m_pixmap)
        return;
    if (m_lockMode == 1) {
        m_lockMode = 0;
    } else {
        m_lockMode = 1;
        // The scale is fixed at the moment of locking. Later zooming does not update it, and the
        // next image opens at this value.
        m_lockedScale = currentScale();
        m_fitMode = FIT_FREE;
        saveViewportPos();
    }
}

bool GraphicsImageViewer::lockZoomEnabled()
{
    return m_lockMode == 1;
}

void GraphicsImageViewer::toggleLockView()
{
    if (!m_pixmap)
        return;
    if (m_lockMode == 2) {
        m_lockMode = 0;
    } else {
        // Set before saveViewportPos, which does nothing in another mode. Taking this lock
        // replaces a zoom lock, as both share m_lockMode.
        m_lockMode = 2;
        m_lockedScale = currentScale();
        m_fitMode = FIT_FREE;
        saveViewportPos();
    }
}

bool GraphicsImageViewer::lockViewEnabled()
{
    return m_lockMode == 2;
}

// QWidget::show is not virtual, so the tracking switch happens only when called through this
// class.
void GraphicsImageViewer::show()
{
    setAttribute(Qt::WA_MouseTracking, false);
    QWidget::show();
    setAttribute(Qt::WA_MouseTracking, true);
}

void GraphicsImageViewer::hide()
{
    setAttribute(Qt::WA_MouseTracking, false);
    QWidget::hide();
}

void GraphicsImageViewer::enableInteraction()
{
    // Gates mouse and wheel input only; the zoom and scroll methods work either way.
    m_interactionEnabled = true;
}

void GraphicsImageViewer::disableInteraction()
{
    m_interactionEnabled = false;
}

void GraphicsImageViewer::removeItem(QGraphicsItem* item)
{
    // Items of another scene, or of none, are left alone. After removal the scene no longer owns
    // the item, so the caller has to delete it.
    if (item && item->scene() == m_scene)
        m_scene->removeItem(item);
}

// ---------------------------------------------------------------------------
// Animation: still images only, so there is never a source to act on.

void GraphicsImageViewer::startAnimation() {}
void GraphicsImageViewer::stopAnimation()
{
    if (m_animationTimer)
        m_animationTimer->stop();
}
void GraphicsImageViewer::setLoopPlayback(bool) {}
void GraphicsImageViewer::nextFrame() {}
void GraphicsImageViewer::prevFrame() {}
bool GraphicsImageViewer::showAnimationFrame(int)
{
    return false;
}
void GraphicsImageViewer::onAnimationTimer() {}

// ---------------------------------------------------------------------------
// Events

void GraphicsImageViewer::mousePressEvent(QMouseEvent* event)
{
    if (!m_pixmap || !m_interactionEnabled) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    QGraphicsView::mousePressEvent(event);
    if (event->isAccepted())
        return; // an item of the scene took the press
    m_pressPos = m_lastDragPos = roundedPos(event->position());
    // A right drag zooms about this point for its whole length.
    if (event->button() == Qt::RightButton)
        setZoomAnchor(m_pressPos);
    m_pressed = true;
}

void GraphicsImageViewer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pixmap || !m_interactionEnabled) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
    const Qt::MouseButtons buttons = event->buttons();
    if (!(buttons & (Qt::LeftButton | Qt::RightButton))) {
        event->ignore(); // let the parent see plain moves
        return;
    }
    // Without a press taken by the view itself, for example when a scene item accepted it, a move
    // must not pan or zoom. State 5 marks a wheel zoom in progress.
    if (!m_pressed || m_mouseState == 5)
        return;

    const QPoint pos = roundedPos(event->position());
    if (buttons & Qt::LeftButton) {
        if (m_mouseState == 0) {
            // The first move decides what a left drag means: state 1 drags a fully visible image
            // out, state 3 pans a larger one.
            if (scaledImageFits()) {
                m_mouseState = 1;
            } else {
                m_mouseState = 3;
                if (viewport()->cursor().shape() != Qt::ClosedHandCursor)
                    viewport()->setCursor(Qt::ClosedHandCursor);
            }
        } else if (m_mouseState == 1) {
            if (std::abs(pos.x() - m_pressPos.x()) > m_dragOutDistance
                || std::abs(pos.y() - m_pressPos.y()) > m_dragOutDistance) {
                m_mouseState = 0;
                Q_EMIT draggedOut();
            }
        } else if (m_mouseState == 3) {
            if (!scaledImageFits()) {
                // Previous minus current, so the image follows the pointer: 10 pixels to the right
                // lowers the scroll bar by 10.
                const QPoint d = m_lastDragPos - pos;
                scrollPrecise(d.x(), d.y());
                m_lastDragPos = pos;
                saveViewportPos();
            }
        }
        return;
    }

    // Right button: vertical drag zooms about the press point.
    if (m_mouseState != 4 && std::abs(pos.y() - m_pressPos.y()) <= m_rightDragThreshold / m_dpr)
        return;
    if (viewport()->cursor().shape() != Qt::SizeVerCursor)
        viewport()->setCursor(Qt::SizeVerCursor);
    m_mouseState = 4;
    const QSize vs = viewSize();
    // Smooth scaling of a large area is slow, so quality is lowered during the drag and restored
    // on release.
    if (qint64(vs.width()) * vs.height() > m_largeViewArea)
        m_forceFastScale = true;
    // Dragging up enlarges: 10 pixels at ratio 1 multiply the scale by 1.03.
    const int dy = m_lastDragPos.y() - pos.y();
    const double newScale = currentScale() * (1.0 + 0.003f * dy * m_dpr);
    m_lastDragPos = pos;
    m_fitMode = FIT_FREE;
    zoomAnchored(float(newScale));
    centerIfNecessary();
    snapToEdges();
    if (currentScale() == m_fitWindowScale)
        m_fitMode = FIT_WINDOW;
}

void GraphicsImageViewer::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared even with interaction off, so a press cannot outlive its release.
    m_pressed = false;
    if (!m_interactionEnabled) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    viewport()->unsetCursor();
    if (m_forceFastScale) {
        m_forceFastScale = false;
        applyTransformationMode();
    }
    // A click without a drag is passed on to the parent; a release that ends a drag is not.
    if (!m_pixmap || m_mouseState == 0) {
        QGraphicsView::mouseReleaseEvent(event);
        event->ignore();
    }
    m_mouseState = 0;
}

void GraphicsImageViewer::wheelEvent(QWheelEvent* event)
{
    // These phases only bracket a touchpad gesture and carry no step to zoom by.
    if (event->phase() == Qt::ScrollBegin || event->phase() == Qt::ScrollEnd) {
        event->accept();
        return;
    }
    event->accept();
    if (!m_interactionEnabled)
        return;
    m_mouseState = 5;
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel movement has delta 0 and leaves the scale alone.
    if (delta > 0)
        zoomInCursor();
    else if (delta < 0)
        zoomOutCursor();
    m_mouseState = 0;
}

void GraphicsImageViewer::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void GraphicsImageViewer::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    m_pressPos = viewport()->mapFromGlobal(QCursor::pos());
    // A view inside a hidden parent keeps its state until it is laid out
    // for real; a top-level view has no parent to wait for.
    if (parentWidget() && !parentWidget()->isVisible())
        return;

    AdjustGuard guard(this);
    stopScrollTimelines();
    // The window scale depends on the view size, so it is recomputed before the fits below use it.
    updateMinScale();
    switch (m_fitMode) {
    case FIT_ORIGINAL:
    case FIT_FREE:
        centerIfNecessary();
        snapToEdges();
        break;
    case FIT_WINDOW:
        fitWindow();
        break;
    case FIT_WIDTH:
        fitWidth();
        break;
    }
    viewport()->update();
    if (m_scaleTimer->isActive())
        m_scaleTimer->stop();
    m_scaleTimer->start();
    // The view centre has moved with the new size, so a locked position is recorded again.
    saveViewportPos();
}

void GraphicsImageViewer::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    // The original-size fit waits until the pending layout has settled. It is
    // queued rather than run through a nested event loop: processing events
    // inside a show event can delete widgets while Qt is still walking the
    // window's children.
    QMetaObject::invokeMethod(this, [this] {
        // Checked when the queued call runs, since the mode or visibility may have changed in
        // between. With the view as context object, Qt drops the call if the view is destroyed
        // first.
        if (m_fitMode == FIT_ORIGINAL && isVisible()) {
            AdjustGuard guard(this);
            fitFree(1.0f);
        }
    }, Qt::QueuedConnection);
}
