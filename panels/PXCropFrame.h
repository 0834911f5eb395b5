#pragma once

#include "panels/PXPanelForm.h"
#include "panels/PXProcessingFrame.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

class PXCropEngineController;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolBoxWidget;

// The Crop tool. While it is current the editor page is in crop mode: the
// after view shows the whole turned photo with the crop frame on it. The
// crop itself is the document's transform, which the page sets from every
// move of the frame; the panel shows the selection's size and position and
// offers fixed proportions. It never starts a run; leaving it shows the
// cropped result.
class PXCropFrame : public PXProcessingFrame
{
    Q_OBJECT
public:
    // One entry of the proportion list: its text, whether that text is
    // translated, and width : height (0 : 0 for none).
    struct CropRatio
    {
        const char* text;
        bool translated;
        int width;
        int height;
    };
    static const CropRatio kRatios[10];

    explicit PXCropFrame(QWidget* parent = nullptr);
    ~PXCropFrame() override;

    void setEngineDataSource(std::shared_ptr<PXEngineDataSource> source) override;
    void deactive() override;

    // The panel's controller, made on the document's working image when the
    // panel holds none; empty without a document.
    std::shared_ptr<PXCropEngineController> engineController();

    // The selection in pixels of the turned photo.
    QRect selection() const { return selectionRect; }
    // The rectangle that the proportion `index` of the list makes of
    // `current` on a turned photo of `displaySize`: the top-left corner
    // stays, the width stays where the proportion allows, and the whole
    // shrinks when the height would pass the bottom or the width the right
    // edge. `current` itself for "Free" or an index off the list.
    static QRect ratioRect(const QRect& current, int index, QSize displaySize);

    QToolBoxWidget* cropSection() const { return toolBox; }
    QComboBox* ratioBox() const { return comboBox; }
    QHistogramWidget* histogram() const { return form.histWidget; }

private Q_SLOTS:
    void onPropertyActionTrigged(QString actionName);
    void onCropRatioChanged(int index);
    void onDataSourceRunFinished(QImage image, int code);
    void onDataSourceRestored();
    void onDataSourceTransformChanged();

private:
    void setupUi();
    void initFrame();
    // The turned photo's size: the controller image's, swapped for a
    // quarter turn.
    QSize displaySize() const;
    void showSelection();

    QToolBoxWidget* toolBox = nullptr;
    QRect selectionRect;

    // Form.
    PXPanelFrameForm form;
    QWidget* faceMasoicWidget = nullptr;
    QWidget* maskOptionWidget = nullptr;
    QLabel* tipsLabel = nullptr;
    QLabel* label = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* label_6 = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* widthEdit = nullptr;
    QLineEdit* heightEdit = nullptr;
    QLineEdit* xPosEdit = nullptr;
    QLineEdit* yPosEdit = nullptr;
    QComboBox* comboBox = nullptr;
};
