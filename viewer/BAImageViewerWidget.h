#pragma once

#include "viewer/GraphicsImageViewer.h"

#include <QTimer>

#include "viewer/ViewerCursorTimer.h"
#include <QWidget>

#include <memory>

class QHBoxLayout;

// The before/after pair: two viewers side by side, the before view (left,
// the image as opened) shown only in comparison mode, the after view (right,
// the current result) always. Scale and position reached in one view are
// mirrored to the other; the after view leads whenever the two disagree.
class BAImageViewerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BAImageViewerWidget(QWidget* parent = nullptr);
    BAImageViewerWidget(GraphicsImageViewer* before, GraphicsImageViewer* after, QWidget* parent = nullptr);
    ~BAImageViewerWidget() override;

    bool resetImages(std::unique_ptr<QPixmap> before, std::unique_ptr<QPixmap> after);
    void updateAfterImage(std::unique_ptr<QPixmap> pixmap, bool reset);
    void updateBeforeImage(std::unique_ptr<QPixmap> pixmap, bool reset);
    QImage afterImage() const;
    QImage beforeImage() const;

    void setBA(bool on);
    bool isBA() const { return m_isBA; }

    ImageFitMode fitMode() const;
    float currentScale() const;
    double maxScale() const;
    double minScale() const;
    QRect imageRect() const;
    QSize sourceSize() const;
    ScalingFilter scalingFilter() const;
    bool lockZoomEnabled() const;
    bool lockViewEnabled() const;
    bool interactionEnabled() const { return m_interactionEnabled; }
    void enableInteraction();

    GraphicsImageViewer* beforeViewer() const { return m_before.get(); }
    GraphicsImageViewer* afterViewer() const { return m_after.get(); }

Q_SIGNALS:
    void scalingRequested(QSize size, ScalingFilter filter);
    void zoom(double scale);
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

private Q_SLOTS:
    void onScaleChanged(double scale);
    void onScaleRangeChanged(double minScale, double maxScale);
    void onPositionChanged(int x, int y);

public Q_SLOTS:
    void setFitMode(ImageFitMode mode);
    void closeImage();
    void hideCursor();
    void showCursor();
    void hideCursorTimed(bool restartTimer);
    void slotZoomIn();
    void slotZoomOut();
    void slotZoom(double scale);
    void showContextMenu();
    void hideContextMenu();
    void showContextMenu(QPoint pos);
    void onFullscreenModeChanged(bool fullscreen);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void init(GraphicsImageViewer* before, GraphicsImageViewer* after);
    void initView(GraphicsImageViewer* view);
    void connectPositions();
    void disconnectPositions();
    // Brings the before view to the after view's scale and relative
    // position (while the pair is visible and both show an image).
    void syncBeforeToAfter();

    QHBoxLayout* m_layout = nullptr;
    std::unique_ptr<GraphicsImageViewer> m_before;
    std::unique_ptr<GraphicsImageViewer> m_after;
    bool m_interactionEnabled = false;
    ViewerCursorTimer m_cursor{this};
    bool m_fullscreen = false;
    bool m_isBA = false;
};
