#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

// The start page: an Import button with the drop hint under it. Drops are
// handled by the main window, which accepts them on the whole window.
class PXWizardFrame : public QFrame
{
    Q_OBJECT
public:
    explicit PXWizardFrame(QWidget* parent = nullptr);

    QPushButton* importButton() const { return importButn; }
    QLabel* orTextLabel() const { return orLabel; }
    QLabel* dragTextLabel() const { return dragLabel; }

Q_SIGNALS:
    void select_file();

private Q_SLOTS:
    void on_importButn_clicked();

private:
    void setupUi();
    void initFrame();

    QPushButton* importButn = nullptr;
    QLabel* orLabel = nullptr;
    QLabel* dragLabel = nullptr;
};
