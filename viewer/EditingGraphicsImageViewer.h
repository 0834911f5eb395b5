#pragma once

#include "viewer/GraphicsImageViewer.h"

#include <QList>
#include <QRect>

class PXCropItem;
class PXGraphicsRectItem;

// The editor's after view: a graphics image viewer that can lay the
// detected faces' rectangles and the crop frame over the image.
class EditingGraphicsImageViewer : public GraphicsImageViewer
{
    Q_OBJECT
public:
    explicit EditingGraphicsImageViewer(QWidget* parent = nullptr);
    ~EditingGraphicsImageViewer() override;

    // A new image drops the face rectangles (a run result arrives through
    // updateDisplayImage, which keeps them).
    void displayImage(std::unique_ptr<QPixmap> pixmap) override;
    void doZoom(float scale) override;

    // Face rectangles in image pixels; they start hidden.
    virtual void setFaces(const QList<QRect>& rects);
    void resetFaces(const QList<QRect>& rects);
    void clearFaceItems();
    // Shows or hides all rectangles; the one at `selected` is drawn selected.
    void showFaceItems(bool show, int selected);

    // The crop frame, in pixels of the shown image.
    void beginImageCrop(QRect rect);
    void setImageCrop(QRect rect, bool keepRatio);
    void endImageCrop();

    const QList<QRect>& faceRectangles() const { return faceRects; }
    const QList<PXGraphicsRectItem*>& faceRectItems() const { return faceItems; }
    PXCropItem* cropFrame() const { return cropItem; }
    QGraphicsPixmapItem* imageItem() const { return pixmapItem(); }

Q_SIGNALS:
    void faceItemDoubleClicked(int index, int status);
    void cropRectChanged(QRect cropRect);

protected Q_SLOTS:
    void onFaceItemDoubleClicked(PXGraphicsRectItem* item);

private:
    void ensureCropItem();

    QList<QRect> faceRects;
    QList<PXGraphicsRectItem*> faceItems;
    PXCropItem* cropItem = nullptr;
};
