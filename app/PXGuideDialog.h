#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

// A small dialog with a "Don't show again" choice, recorded in the settings.
class PXGuideDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PXGuideDialog(QWidget* parent = nullptr);

    QCheckBox* showAgainCheckBox() const { return showAgainChckButn; }
    QPushButton* closeButton() const { return okButn; }

private Q_SLOTS:
    void on_okButn_clicked();
    void on_showAgainChckButn_stateChanged(int arg1);

private:
    void setupUi();
    void initDialog();

    QVBoxLayout* webLayout = nullptr;
    QCheckBox* showAgainChckButn = nullptr;
    QPushButton* okButn = nullptr;
};
