/*
 * Declares a widget that owns one GraphicsImageViewer and stands between it and the window around
 * it. Commands arrive either as direct slot calls or as the widget's own signals, which reach the
 * viewer through connections kept in a list while interaction is on. News travels the other way:
 * private slots take the viewer's scale and end-of-playback reports, and the widget has public
 * signals of its own for them. Key, mouse and Tab handling is overridden here as well.
 */
#pragma once

#include "viewer/GraphicsImageViewer.h"

#include <QList>
#include <QMetaObject>
#include <QTimer>

#include "viewer/ViewerCursorTimer.h"
#include <QWidget>

#include <memory>

class QHBoxLayout;

// A plain widget around one graphics image viewer: it lays the viewer out,
// relays its scale and drag-out signals and turns its own command signals
// into the viewer's slots while interaction is enabled.
class ImageViewerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ImageViewerWidget(QWidget* parent = nullptr);
    ImageViewerWidget(GraphicsImageViewer* viewer, QWidget* parent = nullptr);
    ~ImageViewerWidget() override;

    // The pixmap is a unique_ptr passed by value, so the caller gives it up with std::move and no
    // longer has it even when the result is false.
    bool showImage(std::unique_ptr<QPixmap> pixmap);
    void updateShownImage(std::unique_ptr<QPixmap> pixmap);
    void updateShownImage2(std::unique_ptr<QPixmap> pixmap);
    bool showAnimation(std::unique_ptr<QMovieProxy> movie);
    void setAnimationCallback(QObject* receiver);
    QImage displayedImage() const;
    void setExpandImage(bool expand);

    ImageFitMode fitMode() const;
    ScalingFilter scalingFilter() const;
    bool lockZoomEnabled() const;
    bool lockViewEnabled() const;
    QSize sourceSize() const;
    bool isDisplaying() const;
    double maxScale() const;
    double minScale() const;
    double currentScale() const;
    QRect imageRect() const;

    void enableInteraction();
    void disableInteraction();
    bool interactionEnabled() const { return m_interactionEnabled; }

    // The widget keeps ownership: callers must not delete this pointer or hold it beyond the
    // widget's life.
    GraphicsImageViewer* viewer() const { return m_viewer.get(); }

    // Registers QMovieProxy* with the meta-type system at program start.
    struct RegisterHelp {
        RegisterHelp();
    };

Q_SIGNALS:
    void scalingRequested(QSize size, ScalingFilter filter);
    void zoomIn();
    void zoomOut();
    void zoomInCursor();
    void zoomOutCursor();
    void scrollUp();
    void scrollDown();
    void scrollLeft();
    void scrollRight();
    void fitWindow();
    void fitWidth();
    void fitOriginal();
    void toggleTransparencyGrid();
    void draggedOut();
    void setFilterNearest();
    void setFilterBilinear();
    void playbackFinished();
    void toggleLockZoom();
    void toggleLockView();
    void scaleChanged(double scale);
    void scaleRangeChanged(double minScale, double maxScale);
    void animationPaused(bool paused);
    void frameChanged(int frame, QImage image);
    void durationChanged(int nextFrameDealy, int frames);

private Q_SLOTS:
    void onScaleChanged(double scale);
    void onScaleRangeChanged(double minScale, double maxScale);
    void onAnimationPlaybackFinished();

public Q_SLOTS:
    void stopPlayback();
    void setFitMode(ImageFitMode mode);
    void closeImage();
    void hideCursor();
    void showCursor();
    void hideCursorTimed(bool restartTimer);
    void slotZoomIn();
    void slotZoomOut();
    void slotZoom(double scale);
    void pauseResumePlayback();
    bool frameStep();
    bool frameStepBack();
    bool seek(int frame);
    void startPlayback();
    void showContextMenu();
    void hideContextMenu();
    // With two overloads, a pointer-based connect has to pick one through qOverload or a cast.
    void showContextMenu(QPoint pos);
    void onFullscreenModeChanged(bool fullscreen);
    void readSettings();
    void setLoopPlayback(bool loop);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Qt asks this first on Tab and Shift+Tab; a false result lets the key go on to keyPressEvent.
    bool focusNextPrevChild(bool next) override;

private:
    void init();

    QHBoxLayout* m_layout = nullptr;
    std::unique_ptr<GraphicsImageViewer> m_viewer;
    bool m_interactionEnabled = false;
    // Members are destroyed in reverse order of declaration, so this timer is gone before m_viewer
    // is.
    ViewerCursorTimer m_cursor{this};
    bool m_fullscreen = false;
    // Connections that interaction switches on and off.
    QList<QMetaObject::Connection> m_interaction;
};
