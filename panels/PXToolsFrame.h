#pragma once

#include <QFrame>
#include <QImage>
#include <QList>
#include <QMap>
#include <QRect>

#include <memory>

class PXEngineDataSource;
class PXProcessingFrame;
class QButtonGroup;
class QFrame;
class QHBoxLayout;
class QRadioButton;
class QSpacerItem;
class QStackedLayout;
class QVBoxLayout;

// The content of the editor's dock: a column of eight tool selectors beside
// a stack of the eight tool panels. It owns the panels, hands the open
// document to the current one and runs the tool switch (the old panel is
// deactivated, the new one receives the document and is activated). What the
// panels ask of the editor page (the crop overlay, the face rectangles) goes
// out as signals, which the page connects when it binds the frame.
class PXToolsFrame : public QFrame
{
    Q_OBJECT
public:
    // The panels' stack indexes and selector ids, in the order they are made.
    enum enProcessingFrame {
        Adjusting = 0,
        Face = 1,
        FaceMask = 2,
        Effect = 3,
        Style = 4,
        Crop = 5,
        AI = 6,
        Cartoon = 7,
    };
    Q_ENUM(enProcessingFrame)
    static constexpr int FrameCount = 8;

    explicit PXToolsFrame(QWidget* parent = nullptr);
    ~PXToolsFrame() override;

    // Takes a newly opened document and hands it to the current panel
    // (without activating it).
    void setEngineDataSource(std::shared_ptr<PXEngineDataSource> source);
    // Deactivates every panel, then releases the document.
    void deactive();
    // A face rectangle was double-clicked: the Face Clean or Face Mosaic
    // panel, when current, receives the index through its setFaceIndex(int).
    void setFaceStatus(int index, int status);
    // Makes a panel current without moving the selector buttons.
    void switchFrame(enProcessingFrame frame);

    // The panel of a slot, built now if it was not yet (panels are built on
    // first use, so that the window opens without building any of the
    // eight).
    PXProcessingFrame* frame(int index) const;
    // Whether a slot's panel has been built.
    bool frameBuilt(int index) const { return frames.contains(index); }
    // Puts a panel into a slot in place of the one there (which is deleted),
    // keeping the current slot; starts no tool switch.
    void replaceFrame(int index, PXProcessingFrame* panel);
    QRadioButton* selectorButton(int index) const;
    QButtonGroup* selectorGroup() const { return buttonGroup; }
    QStackedLayout* frameStack() const { return stackedLayout; }
    std::shared_ptr<PXEngineDataSource> engineDataSource() const { return dataSource; }

    // The editor page's crop mode, for the Crop panel: rectangles are in
    // pixels of the rotated, uncropped image.
    void beginCrop(QRect rect);
    void setCrop(QRect rect, bool keepRatio);
    void endCrop();
    // The face rectangles of the editor page's after view, for the Face
    // Mosaic panel.
    void setFaceRects(const QList<QRect>& rects);
    void showFaceRects(bool show, int selected);

    int currentFrame = Adjusting;

Q_SIGNALS:
    // At the end of each tool switch, with the new panel's value.
    void frameChanged(int frame);
    // Requests to the editor page, one per operation above.
    void beginCropRequested(QRect rect);
    void setCropRequested(QRect rect, bool keepRatio);
    void endCropRequested();
    void setFaceRectsRequested(QList<QRect> rects);
    void showFaceRectsRequested(bool show, int selected);

public Q_SLOTS:
    void onFrameChanged(int index);
    void onRetuchGroupToggled(int id, bool state);
    void onDataSourceRunFinished(QImage image, int error);
    void onDataSourceRestored();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();
    void retranslateUi();
    void initFrame();
    // The panel of a slot; a tool whose panel is not built yet gets an
    // empty page.
    static PXProcessingFrame* createFrame(int index);
    // Builds the panel of a slot in place of its stand-in, the stack then
    // showing slot `shown` (-1: the current one); the built panel, or null
    // for a slot out of range.
    PXProcessingFrame* ensureFrame(int index, int shown = -1);
    // Puts `panel` into slot `index` in place of what the stack holds
    // there, the stack then showing slot `shown` (-1: the current one).
    void placeFrame(int index, PXProcessingFrame* panel, int shown = -1);

    // Form.
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QFrame* leftLine = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QVBoxLayout* controlLayout = nullptr;
    QFrame* line = nullptr;
    QVBoxLayout* optionLayout = nullptr;
    QFrame* line_3 = nullptr;
    QRadioButton* adjustingRadio = nullptr;
    QRadioButton* aiRetouchRadio = nullptr;
    QRadioButton* faceRadio = nullptr;
    QRadioButton* faceMaskRadio = nullptr;
    QRadioButton* filterRadio = nullptr;
    QRadioButton* cartoonRadio = nullptr;
    QRadioButton* stylizationRadio = nullptr;
    QRadioButton* cropRadio = nullptr;

    QStackedLayout* stackedLayout = nullptr;
    QButtonGroup* buttonGroup = nullptr;
    QMap<int, PXProcessingFrame*> frames;   // the panels built so far
    // Until a slot's panel is built, an empty page as wide as a panel
    // stands in the stack for it.
    QMap<int, PXProcessingFrame*> standIns;
    std::shared_ptr<PXEngineDataSource> dataSource;
};
