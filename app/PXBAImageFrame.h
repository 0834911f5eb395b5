#pragma once

#include <QFrame>
#include <QImage>

class BAImageViewerWidget;
class QDoubleSlider;
class QLayout;

// A frame that owns one before/after pair of views and wraps its zoom
// operations, with an optional zoom slider that follows the views' scale.
class PXBAImageFrame : public QFrame
{
    Q_OBJECT
public:
    explicit PXBAImageFrame(QWidget* parent = nullptr);
    ~PXBAImageFrame() override;

    virtual void bindZoomSlider(QDoubleSlider* slider);
    virtual void bindViewLayout(QLayout* layout);

    QImage afterImage() const;
    QImage beforeImage() const;
    // Whether the after view shows an image (without converting it).
    bool hasAfterImage() const;

    void resetImages(const QImage& before, const QImage& after);
    void updateBeforeImage(const QImage& image, bool refit);
    void updateAfterImage(const QImage& image, bool refit);

    double zoomScale() const;
    // 0 fitted to the window, 1 actual size, 2 another scale, 3 at the
    // largest and 4 at the smallest scale (0 without a viewer).
    int zoomMode() const;
    void releaseFrameImage();

    BAImageViewerWidget* imageViewer() const { return viewer; }

public Q_SLOTS:
    void zoom(double scale);
    void zoomIn();
    void zoomOut();
    void zoomFit();
    void zoomActual();

Q_SIGNALS:
    void scaleChanged(double scale);
    void scaleRangeChanged(double minScale, double maxScale);

protected:
    void onScaleChanged(double scale);
    void onScaleRangeChanged(double minScale, double maxScale);
    void onZoomValueChanged(double value);

    BAImageViewerWidget* viewer = nullptr;
    QLayout* viewLayout = nullptr;
    QDoubleSlider* zoomSlider = nullptr;
};
