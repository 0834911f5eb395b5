/*
 * Shows one before/after viewer in a layout and keeps a zoom slider in step with it. Calls go down
 * to the viewer; until bindViewLayout has made one, they do nothing or return an empty image,
 * scale 1.0 or mode 0. Scale changes come back as viewer signals, move the slider and are emitted
 * again, while slider moves reach the viewer through onZoomValueChanged. Both directions are
 * ignored while the after view shows no image.
 */
#include "app/PXBAImageFrame.h"

#include "viewer/BAImageViewerWidget.h"
#include "widgets/QDoubleSlider.h"

#include <QLayout>
#include <QPixmap>

#include <cmath>

PXBAImageFrame::PXBAImageFrame(QWidget* parent) : QFrame(parent) {}

PXBAImageFrame::~PXBAImageFrame()
{
    // The viewer is a child of the layout's parent widget, which need not be this frame, so it is
    // deleted here. Qt takes a deleted child out of its parent, so it is not deleted twice.
    delete viewer;
    viewer = nullptr;
}

void PXBAImageFrame::bindViewLayout(QLayout* layout)
{
    // The first layout wins: once a viewer exists, a further call changes nothing.
    if (viewer || !layout)
        return;
    // Made in the widget it is laid out in: moved there, its whole tree would
    // be styled again.
    viewer = new BAImageViewerWidget(layout->parentWidget());
    viewLayout = layout;
    layout->addWidget(viewer);
    connect(viewer, &BAImageViewerWidget::scaleChanged, this, &PXBAImageFrame::onScaleChanged);
    connect(viewer, &BAImageViewerWidget::scaleRangeChanged, this, &PXBAImageFrame::onScaleRangeChanged);
}

void PXBAImageFrame::bindZoomSlider(QDoubleSlider* slider)
{
    // Drops every connection from the old slider to this frame, so that two sliders cannot both
    // drive the zoom. Passing null just unbinds.
    if (zoomSlider)
        disconnect(zoomSlider, nullptr, this, nullptr);
    zoomSlider = slider;
    if (zoomSlider)
        connect(zoomSlider, qOverload<double>(&QDoubleSlider::valueChanged), this,
                &PXBAImageFrame::onZoomValueChanged);
}

QImage PXBAImageFrame::afterImage() const
{
    return viewer ? viewer->afterImage() : QImage();
}

QImage PXBAImageFrame::beforeImage() const
{
    return viewer ? viewer->beforeImage() : QImage();
}

bool PXBAImageFrame::hasAfterImage() const
{
    return viewer && viewer->afterViewer() && viewer->afterViewer()->isDisplaying();
}

void PXBAImageFrame::resetImages(const QImage& before, const QImage& after)
{
    if (!viewer)
        return;
    viewer->resetImages(std::make_unique<QPixmap>(QPixmap::fromImage(before)),
                        std::make_unique<QPixmap>(QPixmap::fromImage(after)));
}

void PXBAImageFrame::updateBeforeImage(const QImage& image, bool refit)
{
    if (viewer)
        viewer->updateBeforeImage(std::make_unique<QPixmap>(QPixmap::fromImage(image)), refit);
}

void PXBAImageFrame::updateAfterImage(const QImage& image, bool refit)
{
    if (viewer)
        viewer->updateAfterImage(std::make_unique<QPixmap>(QPixmap::fromImage(image)), refit);
}

void PXBAImageFrame::zoom(double scale)
{
    if (viewer && hasAfterImage())
        viewer->slotZoom(scale);
}

void PXBAImageFrame::zoomIn()
{
    if (viewer)
        viewer->slotZoomIn();
}

void PXBAImageFrame::zoomOut()
{
    if (viewer)
        viewer->slotZoomOut();
}

void PXBAImageFrame::zoomFit()
{
    if (viewer)
        viewer->setFitMode(FIT_WINDOW);
}

void PXBAImageFrame::zoomActual()
{
    if (viewer)
        viewer->setFitMode(FIT_ORIGINAL);
}

double PXBAImageFrame::zoomScale() const
{
    return viewer ? double(viewer->currentScale()) : 1.0;
}

int PXBAImageFrame::zoomMode() const
{
    if (!viewer)
        return 0;
    switch (viewer->fitMode()) {
    case FIT_WINDOW:
        return 0;
    case FIT_ORIGINAL:
        return 1;
    case FIT_WIDTH:
        return 2;
    case FIT_FREE:
        break;
    }
    // A free scale is compared with the limits, with a tolerance for rounding: for a largest scale
    // of 8, 7.9999999 gives 3. The largest is tested first, so equal limits also give 3.
    const double scale = viewer->currentScale();
    if (std::abs(scale - viewer->maxScale()) < 1e-6)
        return 3;
    if (std::abs(scale - viewer->minScale()) < 1e-6)
        return 4;
    return 2;
}

void PXBAImageFrame::releaseFrameImage()
{
    if (viewer)
        viewer->closeImage();
}

void PXBAImageFrame::onScaleChanged(double scale)
{
    if (!hasAfterImage())
        return;
    if (zoomSlider)
        zoomSlider->setValue(scale, true);
    Q_EMIT scaleChanged(scale);
}

void PXBAImageFrame::onScaleRangeChanged(double minScale, double maxScale)
{
    if (!hasAfterImage())
        return;
    if (zoomSlider) {
        // A valueChanged sent from here would return through onZoomValueChanged as a zoom request,
        // though the slider is only following the viewer. The range goes first, as the old one
        // might not hold the current scale.
        const QSignalBlocker blocker(zoomSlider);
        zoomSlider->setRange(minScale, maxScale);
        zoomSlider->setValue(zoomScale());
    }
    Q_EMIT scaleRangeChanged(minScale, maxScale);
}

void PXBAImageFrame::onZoomValueChanged(double value)
{
    if (viewer && hasAfterImage())
        viewer->slotZoom(value);
}
