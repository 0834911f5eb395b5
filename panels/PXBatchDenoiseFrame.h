#pragma once

#include "engines/denoise/PXDenoiseEngine.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>

class PXBatchThread;
class PXThumbsViewer;
class QHBoxLayout;
class QProgressDialog;
class QPushButton;
class QSliderWidget;
class QSpacerItem;
class QVBoxLayout;

namespace Ui {
// The batch form: the photos' thumbnails with the two noise sliders on their
// right, a rule, and the Start and Cancel buttons.
class PXBatchDenoiseFrame
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    PXThumbsViewer* listView = nullptr;
    QFrame* rightLine = nullptr;
    QVBoxLayout* verticalLayout_19 = nullptr;
    QFrame* filmGrainBox = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QSliderWidget* luminanceWidget = nullptr;
    QSliderWidget* chrominanceWidget = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    QFrame* bottomLine = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QHBoxLayout* horizontalLayout_9 = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* startButn = nullptr;
    QPushButton* cancelButn = nullptr;

    void setupUi(QFrame* form);
    void retranslateUi(QFrame* form);
};
} // namespace Ui

// The content of the batch dialog: the photos of the batch, the luminance
// and chrominance levels, and Start, which asks for the output folder and
// runs the batch behind a progress dialog, then reports how many photos were
// written and how many failed. Cancel asks the dialog to close (`cancel`).
//
// While a batch runs (`isProcessing`) Start does nothing and the dialog
// refuses to close. A frame destroyed during a batch (the application
// quitting) lets the photos in hand be written and stops the batch there.
class PXBatchDenoiseFrame : public QFrame
{
    Q_OBJECT
public:
    explicit PXBatchDenoiseFrame(const QStringList& fileList, QWidget* parent = nullptr);
    ~PXBatchDenoiseFrame() override;

    // Adds a thumbnail for each path not shown yet (compared without case
    // against the thumbnails present before the call); returns true.
    bool addFiles(const QStringList& files);

    // The thread's report, on the GUI thread: the counts are shown 100 ms
    // later, and the batch counts as over once that message is closed.
    void batchFinished(QStringList finishedFileList, QStringList errorFileList);

    bool isProcessing() const { return processing; }
    QStringList files() const { return fileList; }
    PXDenoiseParameters denoiseParameters() const { return denoiseParam; }
    PXThumbsViewer* thumbsViewer() const;

Q_SIGNALS:
    void cancel();

private Q_SLOTS:
    void on_startButn_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initFrame();

    Ui::PXBatchDenoiseFrame* ui;
    PXDenoiseParameters denoiseParam;
    QStringList fileList;
    bool processing = false;
    // The running batch (it deletes itself once finished) and its progress.
    QPointer<PXBatchThread> m_thread;
    QPointer<QProgressDialog> m_progress;
    bool m_batchReported = true;
};
