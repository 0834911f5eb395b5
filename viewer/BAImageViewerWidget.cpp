/*
 * Shows two image views side by side, or the after view alone, and keeps them at one scale and on
 * the same region. The after view leads: relative commands go to it, queries are answered from it,
 * and syncBeforeToAfter() brings the before view in line. When the user moves either view, its
 * signals reach onScaleChanged() or onPositionChanged(), which copy the change to the other. Each
 * copy must be kept from echoing back, by blocked signals for scales and by cut connections for
 * positions.
 */
#include "viewer/BAImageViewerWidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

BAImageViewerWidget::BAImageViewerWidget(QWidget* parent)
    : QWidget(parent)
{
    init(new GraphicsImageViewer(this), new GraphicsImageViewer(this));
}

// Takes over the views passed in: they are deleted with the pair. A null pointer is replaced by a
// new view.
BAImageViewerWidget::BAImageViewerWidget(GraphicsImageViewer* before, GraphicsImageViewer* after, QWidget* parent)
    : QWidget(parent)
{
    init(before ? before : new GraphicsImageViewer(this), after ? after : new GraphicsImageViewer(this));
}

BAImageViewerWidget::~BAImageViewerWidget()
{
    // The views go first, while the pair is still a whole widget.
    m_before.reset();
    m_after.reset();
}

// Shared by both constructors. Both views must be stored before enableInteraction(), which
// connects to the two of them.
void BAImageViewerWidget::init(GraphicsImageViewer* before, GraphicsImageViewer* after)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, moves arrive only while a button is held, and mouseMoveEvent() could not
    // bring the cursor back.
    setAttribute(Qt::WA_MouseTracking);
    m_layout = new QHBoxLayout;
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(1);
    setLayout(m_layout);

    m_before.reset(before);
    m_layout->addWidget(before);
    initView(before);
    m_after.reset(after);
    m_layout->addWidget(after);
    initView(after);
    // Equal factors give each view half the width; while the before view is hidden, the after view
    // takes it all.
    m_layout->setStretchFactor(before, 1);
    m_layout->setStretchFactor(after, 1);

    m_after->show();
    if (m_isBA)
        m_before->show();

    enableInteraction();
    connect(m_cursor.timer(), &QTimer::timeout, this, &BAImageViewerWidget::hideCursor);
}

// Wires up what works from the start. Mouse input and the zoom, scroll, lock and fit commands are
// added by enableInteraction().
void BAImageViewerWidget::initView(GraphicsImageViewer* view)
{
    // The pair never enlarges a small image beyond its original size.
    view->setExpandImage(false);
    connect(view, &GraphicsImageViewer::scalingRequested, this, &BAImageViewerWidget::scalingRequested);
    connect(view, &GraphicsImageViewer::scaleChanged, this, &BAImageViewerWidget::onScaleChanged);
    connect(view, &GraphicsImageViewer::scaleRangeChanged, this, &BAImageViewerWidget::onScaleRangeChanged);
    connect(view, &GraphicsImageViewer::positionChanged, this, &BAImageViewerWidget::onPositionChanged);
    connect(this, &BAImageViewerWidget::setFilterNearest, view, &GraphicsImageViewer::setFilterNearest);
    connect(this, &BAImageViewerWidget::setFilterBilinear, view, &GraphicsImageViewer::setFilterBilinear);
    // Hidden at first; init() then shows the views that the current mode needs.
    view->hide();
}

void BAImageViewerWidget::enableInteraction()
{
    // A second round of connections would run each command twice, so that one zoom step became
    // two.
    if (m_interactionEnabled)
        return;
    // Zoom and scroll steps are relative: sent to both views, each view's
    // own step would add to the step mirrored from the other. They go to
    // the after view alone and the before view follows by mirroring.
    GraphicsImageViewer* a = m_after.get();
    connect(this, &BAImageViewerWidget::zoom, a, [a](double s) { a->zoom(float(s)); });
    connect(this, &BAImageViewerWidget::zoomIn, a, &GraphicsImageViewer::zoomIn);
    connect(this, &BAImageViewerWidget::zoomOut, a, &GraphicsImageViewer::zoomOut);
    connect(this, &BAImageViewerWidget::zoomInCursor, a, &GraphicsImageViewer::zoomInCursor);
    connect(this, &BAImageViewerWidget::zoomOutCursor, a, &GraphicsImageViewer::zoomOutCursor);
    connect(this, &BAImageViewerWidget::scrollUp, a, &GraphicsImageViewer::scrollUp);
    connect(this, &BAImageViewerWidget::scrollDown, a, &GraphicsImageViewer::scrollDown);
    connect(this, &BAImageViewerWidget::scrollLeft, a, &GraphicsImageViewer::scrollLeft);
    connect(this, &BAImageViewerWidget::scrollRight, a, &GraphicsImageViewer::scrollRight);

    // Locks and fits are states each view keeps for itself: both get them,
    // the after view first.
    for (GraphicsImageViewer* v : {m_after.get(), m_before.get()}) {
        connect(this, &BAImageViewerWidget::toggleLockZoom, v, &GraphicsImageViewer::toggleLockZoom);
        connect(this, &BAImageViewerWidget::toggleLockView, v, &GraphicsImageViewer::toggleLockView);
        connect(this, &BAImageViewerWidget::fitWindow, v, &GraphicsImageViewer::setFitWindow);
        connect(this, &BAImageViewerWidget::fitWidth, v, &GraphicsImageViewer::setFitWidth);
        connect(this, &BAImageViewerWidget::fitOriginal, v, &GraphicsImageViewer::setFitOriginal);
        connect(v, &GraphicsImageViewer::draggedOut, this, &BAImageViewerWidget::draggedOut);
        // Lets mouse events reach the views themselves, so that the user can drag and zoom in
        // either one.
        v->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    m_interactionEnabled = true;
}

// ---------------------------------------------------------------------------
// Images

bool BAImageViewerWidget::resetImages(std::unique_ptr<QPixmap> before, std::unique_ptr<QPixmap> after)
{
    // Both or nothing: if one image is missing, the pair keeps showing what it had.
    if (!before || !after)
        return false;
    // The before view gets a deep copy of its pixmap, while the after view takes over the one
    // passed in.
    m_before->displayImage(std::make_unique<QPixmap>(before->copy()));
    m_after->displayImage(std::move(after));
    // Has to wait until both images are in place, as it does nothing unless both views are
    // displaying.
    syncBeforeToAfter();
    hideCursorTimed(false);
    return true;
}

void BAImageViewerWidget::updateAfterImage(std::unique_ptr<QPixmap> pixmap, bool reset)
{
    if (!pixmap)
        return;
    // A reset shows the pixmap as a new image, after which the before view has to be lined up
    // again. Otherwise the pixmap goes in as an update of the current image.
    if (reset) {
        m_after->displayImage(std::move(pixmap));
        syncBeforeToAfter();
    } else {
        m_after->updateDisplayImage(std::move(pixmap));
    }
    hideCursorTimed(false);
}

void BAImageViewerWidget::updateBeforeImage(std::unique_ptr<QPixmap> pixmap, bool reset)
{
    // Here a reset passes the pixmap on even when it is null, whereas updateAfterImage() returns
    // early in that case.
    if (reset) {
        m_before->displayImage(std::move(pixmap));
        syncBeforeToAfter();
    } else if (pixmap) {
        m_before->updateDisplayImage(std::move(pixmap));
    } else {
        return;
    }
    hideCursorTimed(false);
}

QImage BAImageViewerWidget::afterImage() const
{
    return m_after->displayedImage();
}

QImage BAImageViewerWidget::beforeImage() const
{
    return m_before->displayedImage();
}

// ---------------------------------------------------------------------------
// Comparison mode and commands

void BAImageViewerWidget::setBA(bool on)
{
    m_after->show();
    if (on)
        m_before->show();
    else
        m_before->hide();
    // Done after the before view is shown, because the after view may have been zoomed or moved
    // while it stood alone.
    if (on)
        syncBeforeToAfter();
    m_isBA = on;
}

// Sends the fit command to both views, the after view first, and then lines up the before view,
// since each view fits its own image and two images of different size can end at different scales.
void BAImageViewerWidget::setFitMode(ImageFitMode mode)
{
    switch (mode) {
    case FIT_WINDOW:
        Q_EMIT fitWindow();
        break;
    case FIT_WIDTH:
        Q_EMIT fitWidth();
        break;
    case FIT_ORIGINAL:
        Q_EMIT fitOriginal();
        break;
    // Free is the absence of a fit, so there is no command to send and nothing to line up.
    case FIT_FREE:
        return;
    }
    syncBeforeToAfter();
}

// The after view answers for the pair in this and the following queries; it is visible in both
// modes.
ImageFitMode BAImageViewerWidget::fitMode() const { return m_after->fitMode(); }
float BAImageViewerWidget::currentScale() const { return float(m_after->currentScale()); }
double BAImageViewerWidget::maxScale() const { return m_after->maximalScale(); }
double BAImageViewerWidget::minScale() const { return m_after->minimumScale(); }
QRect BAImageViewerWidget::imageRect() const { return m_after->scaledRect(); }
QSize BAImageViewerWidget::sourceSize() const { return m_after->sourceSize(); }
ScalingFilter BAImageViewerWidget::scalingFilter() const { return m_after->scalingFilter(); }
bool BAImageViewerWidget::lockZoomEnabled() const { return m_after->lockZoomEnabled(); }
bool BAImageViewerWidget::lockViewEnabled() const { return m_after->lockViewEnabled(); }

// Goes out as a signal, which enableInteraction() has connected to the after view alone; the
// before view follows through onScaleChanged().
void BAImageViewerWidget::slotZoom(double scale)
{
    Q_EMIT zoom(scale);
}

void BAImageViewerWidget::slotZoomIn()
{
    Q_EMIT zoomIn();
}

void BAImageViewerWidget::slotZoomOut()
{
    Q_EMIT zoomOut();
}

void BAImageViewerWidget::closeImage()
{
    m_after->closeImage();
    m_before->closeImage();
    // The cursor may have been hidden over the image and must come back once there is none.
    showCursor();
}

void BAImageViewerWidget::onFullscreenModeChanged(bool fullscreen)
{
    m_after->onFullscreenModeChanged(fullscreen);
    m_before->onFullscreenModeChanged(fullscreen);
    m_fullscreen = fullscreen;
}

void BAImageViewerWidget::hideCursor()
{
    m_cursor.hide();
}

void BAImageViewerWidget::showCursor()
{
    m_cursor.show();
}

void BAImageViewerWidget::hideCursorTimed(bool restartTimer)
{
    m_cursor.hideTimed(restartTimer);
}

void BAImageViewerWidget::showContextMenu() {}
void BAImageViewerWidget::hideContextMenu() {}
void BAImageViewerWidget::showContextMenu(QPoint) {}

// ---------------------------------------------------------------------------
// Mirroring

void BAImageViewerWidget::syncBeforeToAfter()
{
    // Nothing to do while the pair is hidden; the resize and layout events that event() listens
    // for make up for it later.
    if (!isVisible() || !m_before->isDisplaying() || !m_after->isDisplaying())
        return;
    // Both views are silenced, otherwise the zoom below would enter onScaleChanged() and be
    // reported as a change by the user.
    const QSignalBlocker blockBefore(m_before.get());
    const QSignalBlocker blockAfter(m_after.get());
    if (m_before->currentScale() != m_after->currentScale())
        m_before->zoom(float(m_after->currentScale()));
    // Set after the zoom, because a change of scale can shift the region shown.
    m_before->setViewportRelativePos(m_after->viewportRelativePos());
    m_before->viewport()->update();
}

void BAImageViewerWidget::onScaleChanged(double scale)
{
    if (!isVisible())
        return;
    // The direction of the copy depends on sender(), so this slot works only when called through a
    // signal of one of the views; a direct call does nothing.
    QObject* from = sender();
    if (from == m_after.get()) {
        {
            // Keeps the mirrored zoom from coming back here as a change of the before view.
            const QSignalBlocker blockBefore(m_before.get());
            const QSignalBlocker blockAfter(m_after.get());
            m_before->zoom(float(scale));
            m_before->viewport()->update();
        }
        Q_EMIT scaleChanged(scale);
    } else if (from == m_before.get()) {
        if (m_before->isAdjusting() && m_after->isDisplaying()) {
            // The before view fitted itself (new image, fit command, resize):
            // the after view's fit wins and the before view follows it.
            syncBeforeToAfter();
            return;
        }
        // The scale the pair ends on. If the before view goes to 8.0 but the after view stops at
        // 4.0, the before view is set back to 4.0 and 4.0 is what gets reported.
        double reached = scale;
        {
            const QSignalBlocker blockBefore(m_before.get());
            const QSignalBlocker blockAfter(m_after.get());
            m_after->zoom(float(scale));
            m_after->viewport()->update();
            if (m_after->isDisplaying() && m_after->currentScale() != scale) {
                // The after view's range stopped the mirrored scale: keep
                // the pair at one scale, the after view's.
                reached = m_after->currentScale();
                m_before->zoom(float(reached));
            }
        }
        Q_EMIT scaleChanged(reached);
    }
}

void BAImageViewerWidget::onScaleRangeChanged(double minScale, double maxScale)
{
    // Only the after view's range is passed on, as it is the one that limits the pair.
    if (isVisible() && sender() == m_after.get())
        Q_EMIT scaleRangeChanged(minScale, maxScale);
}

// Restores the connections that initView() made. The unique flag keeps a repeated call from
// doubling them; it needs member functions as slots and would not work with a lambda.
void BAImageViewerWidget::connectPositions()
{
    connect(m_before.get(), &GraphicsImageViewer::positionChanged, this, &BAImageViewerWidget::onPositionChanged,
            Qt::UniqueConnection);
    connect(m_after.get(), &GraphicsImageViewer::positionChanged, this, &BAImageViewerWidget::onPositionChanged,
            Qt::UniqueConnection);
}

void BAImageViewerWidget::disconnectPositions()
{
    disconnect(m_before.get(), &GraphicsImageViewer::positionChanged, this, &BAImageViewerWidget::onPositionChanged);
    disconnect(m_after.get(), &GraphicsImageViewer::positionChanged, this, &BAImageViewerWidget::onPositionChanged);
}

void BAImageViewerWidget::onPositionChanged(int, int)
{
    if (!isVisible())
        return;
    QObject* from = sender();
    if (from != m_after.get() && from != m_before.get())
        return;
    // With a single image there is no matching region to copy.
    if (!m_before->isDisplaying() || !m_after->isDisplaying())
        return;
    // Setting the other view's position makes it emit positionChanged() in turn, which would lead
    // back here. Cutting the connections, rather than blocking the views' signals, still lets
    // other listeners hear of the move.
    disconnectPositions();
    // Raw scroll values only match while both images have the same size;
    // the relative position names the same region of either image.
    if (from == m_after.get())
        m_before->setViewportRelativePos(m_after->viewportRelativePos());
    else if (m_before->isAdjusting())
        m_before->setViewportRelativePos(m_after->viewportRelativePos());
    else
        m_after->setViewportRelativePos(m_before->viewportRelativePos());
    // Must be reached on every path after the disconnect, or the views would stop following each
    // other; add no return in between.
    connectPositions();
}

// ---------------------------------------------------------------------------
// Events

bool BAImageViewerWidget::event(QEvent* event)
{
    // The base class goes first, since the views get their new geometry during its handling.
    const bool result = QWidget::event(event);
    // The layout has placed both views by now; whatever each did for itself
    // on the way, the before view ends on the after view.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        syncBeforeToAfter();
    return result;
}

void BAImageViewerWidget::mousePressEvent(QMouseEvent* event)
{
    // Left unhandled so that the parent widget receives the press, as with the releases and moves
    // below.
    event->ignore();
}

void BAImageViewerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    showCursor();
    hideCursorTimed(false);
    event->ignore();
}

void BAImageViewerWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Moves with the left or right button held belong to a drag and leave the cursor as it is;
    // free moves show it and restart the wait before it is hidden.
    if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton))) {
        showCursor();
        hideCursorTimed(true);
    }
    event->ignore();
}

void BAImageViewerWidget::keyPressEvent(QKeyEvent* event)
{
    // Accepted without being acted on, so that key presses arriving here do not travel on to the
    // parent widget.
    event->accept();
}

bool BAImageViewerWidget::focusNextPrevChild(bool)
{
    // Refuses to move the focus, so Tab and Shift+Tab end up in keyPressEvent() like other keys.
    return false;
}
