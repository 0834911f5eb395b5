/*
 * Wraps one GraphicsImageViewer in a plain widget and stands between it and the rest of the
 * program. Commands reach the viewer in two ways: as signals of this widget wired to the viewer's
 * slots, or as direct calls through m_viewer. The zoom, scroll and fit signals are wired only
 * while interaction is enabled, whereas direct calls and the lock and filter signals do not depend
 * on that. Results come back as viewer signals that are relayed outward. Showing an image and
 * moving or releasing the mouse also drive the cursor's hiding through m_cursor.
 */
#include "viewer/ImageViewerWidget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

ImageViewerWidget::RegisterHelp::RegisterHelp()
{
    registerImageViewerTypes();
}

namespace {
// Constructed during static initialisation, so the types are registered before the first widget of
// this class is built in main.
const ImageViewerWidget::RegisterHelp registerHelp;
}

ImageViewerWidget::ImageViewerWidget(QWidget* parent)
    : QWidget(parent)
{
    m_viewer = std::make_unique<GraphicsImageViewer>(this);
    init();
}

// Takes ownership of the viewer, which must therefore be allocated with new and not be deleted
// elsewhere. Null gets a default viewer, so m_viewer is set in every constructed widget and the
// other methods use it unchecked.
ImageViewerWidget::ImageViewerWidget(GraphicsImageViewer* viewer, QWidget* parent)
    : QWidget(parent)
{
    m_viewer.reset(viewer ? viewer : new GraphicsImageViewer(this));
    init();
}

ImageViewerWidget::~ImageViewerWidget()
{
    // The viewer is also a child of this widget through the layout. Deleting it here takes it off
    // the child list, so the QWidget destructor does not delete it a second time.
    m_viewer.reset();
}

void ImageViewerWidget::init()
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt delivers moves only while a button is held, and mouseMoveEvent would
    // not get the button-free moves that bring the cursor back.
    setAttribute(Qt::WA_MouseTracking);
    m_layout = new QHBoxLayout;
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setLayout(m_layout);

    GraphicsImageViewer* v = m_viewer.get();
    m_layout->addWidget(v);
    v->hide();

    connect(v, &GraphicsImageViewer::scalingRequested, this, &ImageViewerWidget::scalingRequested);
    connect(v, &GraphicsImageViewer::scaleChanged, this, &ImageViewerWidget::onScaleChanged);
    connect(v, &GraphicsImageViewer::scaleRangeChanged, this, &ImageViewerWidget::onScaleRangeChanged);
    connect(v, &GraphicsImageViewer::playbackFinished, this, &ImageViewerWidget::onAnimationPlaybackFinished);
    // The filter signals are wired here and not in enableInteraction(), so they keep working while
    // interaction is disabled.
    connect(this, &ImageViewerWidget::setFilterNearest, v, &GraphicsImageViewer::setFilterNearest);
    connect(this, &ImageViewerWidget::setFilterBilinear, v, &GraphicsImageViewer::setFilterBilinear);

    connect(v, &GraphicsImageViewer::durationChanged, this, &ImageViewerWidget::durationChanged);
    connect(v, &GraphicsImageViewer::frameChanged, this, &ImageViewerWidget::frameChanged);
    connect(v, &GraphicsImageViewer::animationPaused, this, &ImageViewerWidget::animationPaused);
    v->show();

    // The lock commands stay connected whatever the interaction state.
    connect(this, &ImageViewerWidget::toggleLockZoom, v, &GraphicsImageViewer::toggleLockZoom);
    connect(this, &ImageViewerWidget::toggleLockView, v, &GraphicsImageViewer::toggleLockView);

    enableInteraction();
    connect(m_cursor.timer(), &QTimer::timeout, this, &ImageViewerWidget::hideCursor);
}

void ImageViewerWidget::enableInteraction()
{
    // A second round of connects would make one zoomIn signal zoom twice, and overwriting
    // m_interaction would lose the handles needed to undo the first round.
    if (m_interactionEnabled)
        return;
    GraphicsImageViewer* v = m_viewer.get();
    m_interaction = {
        connect(this, &ImageViewerWidget::zoomIn, v, &GraphicsImageViewer::zoomIn),
        connect(this, &ImageViewerWidget::zoomOut, v, &GraphicsImageViewer::zoomOut),
        connect(this, &ImageViewerWidget::zoomInCursor, v, &GraphicsImageViewer::zoomInCursor),
        connect(this, &ImageViewerWidget::zoomOutCursor, v, &GraphicsImageViewer::zoomOutCursor),
        connect(this, &ImageViewerWidget::scrollUp, v, &GraphicsImageViewer::scrollUp),
        connect(this, &ImageViewerWidget::scrollDown, v, &GraphicsImageViewer::scrollDown),
        connect(this, &ImageViewerWidget::scrollLeft, v, &GraphicsImageViewer::scrollLeft),
        connect(this, &ImageViewerWidget::scrollRight, v, &GraphicsImageViewer::scrollRight),
        connect(this, &ImageViewerWidget::fitWindow, v, &GraphicsImageViewer::setFitWindow),
        connect(this, &ImageViewerWidget::fitWidth, v, &GraphicsImageViewer::setFitWidth),
        connect(this, &ImageViewerWidget::fitOriginal, v, &GraphicsImageViewer::setFitOriginal),
        connect(v, &GraphicsImageViewer::draggedOut, this, &ImageViewerWidget::draggedOut),
    };
    v->enableInteraction();
    m_interactionEnabled = true;
}

void ImageViewerWidget::disableInteraction()
{
    if (!m_interactionEnabled)
        return;
    // Disconnecting by stored handle removes exactly the links made in enableInteraction(),
    // including draggedOut, which runs from the viewer outward. The relays made in init() stay.
    for (const QMetaObject::Connection& c : qAsConst(m_interaction))
        disconnect(c);
    m_interaction.clear();
    m_viewer->disableInteraction();
    m_interactionEnabled = false;
}

bool ImageViewerWidget::showImage(std::unique_ptr<QPixmap> pixmap)
{
    // A null pixmap is refused before the viewer is touched, so the image already shown stays.
    // Otherwise ownership passes on to the viewer.
    if (!pixmap)
        return false;
    m_viewer->displayImage(std::move(pixmap));
    hideCursorTimed(false);
    return true;
}

void ImageViewerWidget::updateShownImage(std::unique_ptr<QPixmap> pixmap)
{
    if (!pixmap)
        return;
    m_viewer->updateDisplayImage(std::move(pixmap));
    hideCursorTimed(false);
}

void ImageViewerWidget::updateShownImage2(std::unique_ptr<QPixmap> pixmap)
{
    if (!pixmap)
        return;
    m_viewer->updateDisplayImage2(std::move(pixmap));
    hideCursorTimed(false);
}

// The movie is taken by value, so one moved in is destroyed by the time the call is over, although
// the result is false.
bool ImageViewerWidget::showAnimation(std::unique_ptr<QMovieProxy>)
{
    return false;
}

void ImageViewerWidget::setAnimationCallback(QObject*) {}

QImage ImageViewerWidget::displayedImage() const
{
    return m_viewer->displayedImage();
}

void ImageViewerWidget::setExpandImage(bool expand)
{
    m_viewer->setExpandImage(expand);
}

ImageFitMode ImageViewerWidget::fitMode() const { return m_viewer->fitMode(); }
ScalingFilter ImageViewerWidget::scalingFilter() const { return m_viewer->scalingFilter(); }
bool ImageViewerWidget::lockZoomEnabled() const { return m_viewer->lockZoomEnabled(); }
bool ImageViewerWidget::lockViewEnabled() const { return m_viewer->lockViewEnabled(); }
QSize ImageViewerWidget::sourceSize() const { return m_viewer->sourceSize(); }
bool ImageViewerWidget::isDisplaying() const { return m_viewer->isDisplaying(); }
double ImageViewerWidget::maxScale() const { return m_viewer->maximalScale(); }
double ImageViewerWidget::minScale() const { return m_viewer->minimumScale(); }
double ImageViewerWidget::currentScale() const { return m_viewer->currentScale(); }
QRect ImageViewerWidget::imageRect() const { return m_viewer->scaledRect(); }

void ImageViewerWidget::onScaleChanged(double scale)
{
    // Changes that occur while this widget or a parent is hidden are dropped, not queued. After
    // showing it again, read currentScale() for the present value.
    if (isVisible())
        Q_EMIT scaleChanged(scale);
}

void ImageViewerWidget::onScaleRangeChanged(double minScale, double maxScale)
{
    if (isVisible())
        Q_EMIT scaleRangeChanged(minScale, maxScale);
}

void ImageViewerWidget::onAnimationPlaybackFinished()
{
    Q_EMIT playbackFinished();
}

// Works by emitting the fit signals, so it has no effect on the viewer while interaction is
// disabled. For example, FIT_WIDTH emits fitWidth, which reaches setFitWidth() only through its
// m_interaction link.
void ImageViewerWidget::setFitMode(ImageFitMode mode)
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
    // A free fit has no scale of its own to apply, so the viewer keeps its current scale and mode.
    case FIT_FREE:
        break;
    }
}

void ImageViewerWidget::closeImage()
{
    m_viewer->closeImage();
    // With the image gone, a cursor hidden over it must not stay hidden.
    showCursor();
}

void ImageViewerWidget::hideCursor()
{
    m_cursor.hide();
}

void ImageViewerWidget::showCursor()
{
    m_cursor.show();
}

void ImageViewerWidget::hideCursorTimed(bool restartTimer)
{
    m_cursor.hideTimed(restartTimer);
}

void ImageViewerWidget::slotZoomIn()
{
    Q_EMIT zoomIn();
}

void ImageViewerWidget::slotZoomOut()
{
    Q_EMIT zoomOut();
}

void ImageViewerWidget::slotZoom(double scale)
{
    // Calls the viewer directly, unlike slotZoomIn() and slotZoomOut(), so this path does not pass
    // through the m_interaction links.
    m_viewer->zoom(float(scale));
}

void ImageViewerWidget::onFullscreenModeChanged(bool fullscreen)
{
    m_viewer->onFullscreenModeChanged(fullscreen);
    m_fullscreen = fullscreen;
}

void ImageViewerWidget::stopPlayback() {}
void ImageViewerWidget::pauseResumePlayback() {}
bool ImageViewerWidget::frameStep() { return false; }
bool ImageViewerWidget::frameStepBack() { return false; }
bool ImageViewerWidget::seek(int) { return false; }
void ImageViewerWidget::startPlayback() {}
void ImageViewerWidget::showContextMenu() {}
void ImageViewerWidget::hideContextMenu() {}
void ImageViewerWidget::showContextMenu(QPoint) {}
void ImageViewerWidget::readSettings() {}
void ImageViewerWidget::setLoopPlayback(bool) {}

void ImageViewerWidget::mousePressEvent(QMouseEvent* event)
{
    // An ignored mouse event travels on to the parent widget, which can then handle the click
    // itself.
    event->ignore();
}

void ImageViewerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    showCursor();
    hideCursorTimed(false);
    event->ignore();
}

void ImageViewerWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_interactionEnabled) {
        event->ignore();
        return;
    }
    // Only moves with neither the left nor the right button down wake the cursor. A drag leaves
    // its state alone until mouseReleaseEvent() shows it again; a move with just the middle button
    // held still counts as free.
    if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton))) {
        showCursor();
        hideCursorTimed(true);
    }
    event->ignore();
}

void ImageViewerWidget::keyPressEvent(QKeyEvent* event)
{
    // Accepting the event keeps keys that arrive here from travelling on to the parent widget.
    event->accept();
}

bool ImageViewerWidget::focusNextPrevChild(bool)
{
    // Returning false refuses to move the focus, so Qt passes Tab and Backtab on to
    // keyPressEvent() as ordinary keys.
    return false;
}
