#pragma once

#include <QDialog>
#include <QStringList>

class PXBatchDenoiseFrame;
class QVBoxLayout;

namespace Ui {
// The dialog's form: one layout that receives the batch frame.
class PXBatchDenoiseDialog
{
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QVBoxLayout* subBatchLayout = nullptr;

    void setupUi(QDialog* form);
    void retranslateUi(QDialog* form);
};
} // namespace Ui

// "Batch Noise Reduction": a window-modal dialog over its parent (the main
// window) holding the batch frame for a list of photos. It refuses to close
// while a batch runs; the frame's Cancel rejects it.
class PXBatchDenoiseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PXBatchDenoiseDialog(const QStringList& fileList, QWidget* parent = nullptr);
    ~PXBatchDenoiseDialog() override;

    PXBatchDenoiseFrame* frame() const { return m_frame; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void initDialog(const QStringList& fileList);

    Ui::PXBatchDenoiseDialog* ui;
    PXBatchDenoiseFrame* m_frame = nullptr;
};
