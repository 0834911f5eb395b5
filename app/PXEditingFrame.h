#pragma once

#include "app/PXBAImageFrame.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>

#include <memory>

class EditingGraphicsImageViewer;
class PXEngineDataSource;
class PXToolsFrame;
class QFrame;
class QToast;
class QHBoxLayout;
class QVBoxLayout;
struct tagTransformInfo;

// The editor page: the open document in a before/after pair, its rotation
// and crop turned into what the views show, the crop overlay and the face
// rectangles of the after view for the tool panels, each finished run in
// the after view, and Save As.
class PXEditingFrame : public PXBAImageFrame
{
    Q_OBJECT
public:
    explicit PXEditingFrame(QWidget* parent = nullptr);
    ~PXEditingFrame() override;

    void initFrame();
    void bindViewLayout(QLayout* layout) override;
    EditingGraphicsImageViewer* afterViewer() const;

    // Takes the tools frame that the page hands its documents to, and
    // answers its panels' requests for the crop overlay and face rectangles.
    void bindToolsFrame(PXToolsFrame* frame);
    PXToolsFrame* boundToolsFrame() const { return toolsFrame; }
    // Takes a newly opened document.
    void resetEngineControllerManager(std::shared_ptr<PXEngineDataSource> source);
    std::shared_ptr<PXEngineDataSource> engineDataSource() const { return dataSource; }
    // Leaves the document: both views emptied, every panel deactivated.
    void deactive();

    bool isBeforeAndAfter() const;
    bool isShowingOriginal() const { return showingOriginal; }

    // The crop mode of the Crop panel; rectangles are in pixels of the
    // rotated, uncropped image.
    void beginCrop(QRect rect);
    void setCrop(QRect rect, bool keepRatio);
    void endCrop();
    bool isCropping() const { return cropping; }

    // Face rectangles of the after view, for the Face Mosaic panel.
    void setFaceRects(const QList<QRect>& rects);
    void showFaceRects(bool show, int selected);

    // What the user is told when a run ends with `errorCode` (not 0): the
    // one place where a code gets its message.
    static QString runFailureText(int errorCode);

    // Writes the shown result to a file; the format follows the suffix.
    // Shows "Cannot write ..." and returns false when that fails.
    bool writeImage(const QString& fileName);

    // Set by a shown run result, an applied crop and a rotation; cleared by
    // a new document, Revert, Discard and a successful Save As.
    bool hasUnsavedChanges = false;

Q_SIGNALS:
    void imageChanged(QImage image);
    void imageProcessing();
    void imageProcessed(QImage image);

public Q_SLOTS:
    // 1 when the image was written; 0 when the write failed; otherwise the
    // save dialog's result.
    int saveAs();
    void toggleBeforeAndAfter();
    void toggleOriginalAndResult();
    void rotateLeft();
    void rotateRight();
    void restore();
    // A run's result: shown in the after view and marked unsaved; a nonzero
    // code leaves the shown result and the mark alone and says so in a toast.
    void onProcessFinished(QImage image, int errorCode);
    void onFaceItemDoubleClicked(int index, int status);
    void onCropRectChaned(QRect cropRect);

private:
    void setupUi();
    void rotate(int degrees);
    // The document's result and source images, cut to the transform's crop
    // when `cropped` and turned by its rotation. The caller holds the
    // document's lock.
    QImage composeResult(const tagTransformInfo& transform, bool cropped) const;
    QImage composeSource(const tagTransformInfo& transform, bool cropped) const;
    // Shows a pair and keeps View Original's saved result in step with it.
    void showPair(const QImage& before, const QImage& after);
    // Results of runs that ended before the page changed what it shows
    // (rotation, crop, Revert) are still on their way; they are dropped.
    void dropResultsInFlight();
    // Writes an image to a file; the reason when that fails, else empty.
    static QString encodeAndWrite(const QImage& image, const QString& fileName);
    // encodeAndWrite on a worker thread behind the modal waiting dialog.
    QString encodeAndWriteBehindWaitingDialog(const QImage& image, const QString& fileName);
    // One toast at a time: a failure while the toast of another is still
    // shown with the same text needs no second one.
    void showRunFailure(int errorCode);

    // Form.
    QVBoxLayout* verticalLayout_2 = nullptr;
    QFrame* line_2 = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* graphicsLayout = nullptr;
    QFrame* line = nullptr;

    PXToolsFrame* toolsFrame = nullptr;
    std::shared_ptr<PXEngineDataSource> dataSource;
    QImage savedResultImage;
    bool showingOriginal = false;
    bool cropping = false;
    int staleResults = 0;
    QPointer<QToast> runFailureToast;
    QString runFailureToastText;
};
