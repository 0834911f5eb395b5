#pragma once

#include "viewer/ImageViewerTypes.h"
#include "viewer/QMovieProxy.h"

#include <QGraphicsView>
#include <QPixmap>
#include <QPointF>

#include <memory>

class QGraphicsScene;
class QGraphicsPixmapItem;
class QGraphicsItem;
class QTimeLine;
class QTimer;
class QScrollBar;

// The zooming, panning and fitting view every image view stands on. It shows
// one pixmap centred in a large scene; scale 1.0 is one image pixel per
// device pixel. The view itself is never transformed: the pixmap item is
// scaled about its centre and the view scrolls through its (hidden) bars.
class GraphicsImageViewer : public QGraphicsView
{
    Q_OBJECT

public:
    explicit GraphicsImageViewer(QWidget* parent = nullptr);
    ~GraphicsImageViewer() override;

    virtual ImageFitMode fitMode() const;
    virtual QRect scaledRect() const;
    virtual double currentScale() const;
    virtual QSize sourceSize() const;
    virtual void displayImage(std::unique_ptr<QPixmap> pixmap);
    virtual void updateDisplayImage(std::unique_ptr<QPixmap> pixmap);
    virtual void updateDisplayImage2(std::unique_ptr<QPixmap> pixmap);
    virtual void displayAnimation(std::unique_ptr<QMovieProxy> movie);
    virtual bool isDisplaying() const;
    virtual bool imageFits() const;
    virtual ScalingFilter scalingFilter() const;
    virtual QWidget* widget();

public Q_SLOTS:
    virtual void setFitMode(ImageFitMode mode);
    virtual void setFitOriginal();
    virtual void setFitWidth();
    virtual void setFitWindow();
    virtual void zoomIn();
    virtual void zoomOut();
    virtual void zoomInCursor();
    virtual void zoomOutCursor();
    virtual void zoom(float scale);
    virtual void readSettings();
    virtual void scrollUp();
    virtual void scrollDown();
    virtual void scrollLeft();
    virtual void scrollRight();
    virtual void startAnimation();
    virtual void stopAnimation();
    virtual void closeImage();
    virtual void setExpandImage(bool expand);
    virtual void show();
    virtual void hide();
    virtual void setFilterNearest();
    virtual void setFilterBilinear();
    virtual void setScalingFilter(ScalingFilter filter);

public:
    // Applies a scale (clamped to the scale range) to the pixmap item.
    virtual void doZoom(float scale);

    QImage displayedImage() const;
    void enableInteraction();
    void disableInteraction();
    bool interactionEnabled() const { return m_interactionEnabled; }
    void removeItem(QGraphicsItem* item);
    double minimumScale() const { return m_minScale; }
    double maximalScale() const { return m_maxScale; }
    double fitWindowScale() const { return m_fitWindowScale; }
    bool expandImage() const { return m_expandImage; }
    // Sets both scroll bars to absolute values, then centres and snaps.
    void scroll(int x, int y);
    void setZoomAnchor(QPoint viewPos);

    // Where the centre of the view lies within the image, as fractions of
    // the image's width and height (0.5, 0.5 for a centred image). Used to
    // keep two views of images of different sizes on the same region.
    QPointF viewportRelativePos() const;
    void setViewportRelativePos(const QPointF& pos);

    // True while the view re-fits or re-positions the image by itself (a
    // new image, a fit mode being applied, a resize), as opposed to a zoom
    // or pan asked for by the user.
    bool isAdjusting() const { return m_adjusting > 0; }

    // Whether a press handled by this viewer is still held.
    bool isPressed() const { return m_pressed; }
    int mouseState() const { return m_mouseState; }

public Q_SLOTS:
    void setLoopPlayback(bool loop);
    void nextFrame();
    void prevFrame();
    bool showAnimationFrame(int frame);
    void onFullscreenModeChanged(bool fullscreen);
    void toggleLockZoom();
    bool lockZoomEnabled();
    void toggleLockView();
    bool lockViewEnabled();
    ImageScrolling imageScrolling() const;

Q_SIGNALS:
    void scalingRequested(QSize size, ScalingFilter filter);
    void scaleChanged(double scale);
    void scaleRangeChanged(double minScale, double maxScale);
    void sourceSizeChanged(QSize size);
    void imageAreaChanged(QRect rect);
    void draggedOut();
    void playbackFinished();
    void animationPaused(bool paused);
    void frameChanged(int frame, QImage image);
    void durationChanged(int nextFrameDealy, int frames);
    void positionChanged(int x, int y);

protected Q_SLOTS:
    void onAnimationTimer();

private Q_SLOTS:
    void requestScaling();
    void scrollToX(int x);
    void scrollToY(int y);
    void onScrollTimelineFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Keeps the image centred on each axis where it fits the view.
    void centerIfNecessary();
    // Pulls the image against the view's edges on each axis where it is
    // larger than the view, so no background shows beside it.
    void snapToEdges();

    QGraphicsPixmapItem* pixmapItem() const { return m_pixmapItem; }
    const std::shared_ptr<QPixmap>& pixmap() const { return m_pixmap; }

    QGraphicsScene* m_scene = nullptr;
    QGraphicsPixmapItem* m_pixmapItem = nullptr;
    std::shared_ptr<QPixmap> m_pixmap;
    double m_minScale;
    double m_maxScale = 10.0;
    double m_fitWindowScale = 0.125;
    ImageFitMode m_fitMode = FIT_WINDOW;

private:
    class AdjustGuard;

    QSize viewSize() const;
    QPoint viewCenter() const;
    QPointF visibleCenter() const;
    QPointF sceneCenter() const;
    QSize scaledSize() const;
    bool scaledImageFits() const;
    void stopScrollTimelines();
    void scrollSmooth(int dx, int dy);
    void scrollPrecise(int dx, int dy);
    void saveViewportPos();
    void reset();
    void resetPixmap(std::unique_ptr<QPixmap> pixmap);
    void applyFitMode();
    void fitWindow();
    void fitWidth();
    void fitFree(float scale);
    void zoomAnchored(float scale);
    void updateFitWindowScale();
    void updateMinScale();
    void settleFitModeAfterZoom();
    void applyTransformationMode();

    std::unique_ptr<QMovieProxy> m_movie;
    QTimeLine* m_scrollTimeLineX = nullptr;
    QTimeLine* m_scrollTimeLineY = nullptr;
    QTimer* m_animationTimer = nullptr;
    QTimer* m_scaleTimer = nullptr;

    bool m_expandImage = false;
    double m_expandLimit = 4.0;
    bool m_forceFastScale = false;
    bool m_interactionEnabled = true;
    bool m_fullscreen = false;
    int m_mouseState = 0;
    QPoint m_pressPos;
    QPoint m_lastDragPos;
    QPointF m_zoomAnchorImage;
    QPoint m_zoomAnchorView;
    int m_scrollStep = 220;
    double m_scrollAcceleration = 1.3;
    int m_dragOutDistance = 10;
    int m_rightDragThreshold = 4;
    int m_largeViewArea = 2073600;
    float m_scalingRequestThreshold = 1.0f;
    double m_zoomStep = 0.1;
    double m_dpr = 1.0;
    int m_lockMode = 0;
    double m_lockedScale = 1.0;
    QPointF m_savedViewportPos;
    ImageFitMode m_defaultFitMode = FIT_WINDOW;
    ScalingFilter m_filter = FILTER_BILINEAR;
    bool m_pressed = false;
    int m_adjusting = 0;
};
