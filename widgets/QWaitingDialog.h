#pragma once

#include <QDialog>

class QBusyIndicator;
class QHBoxLayout;

namespace Ui {
// The form of the waiting dialog: a white spinner in the middle.
class QWaitingDialog
{
public:
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* verticalWidget = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QBusyIndicator* progressIndictor = nullptr;

    void setupUi(QDialog* form);
    void retranslateUi(QDialog* form);
};
} // namespace Ui

// A small frameless translucent dialog with a spinner, run modally while an
// engine run goes or a file is read. Its owner closes it when the work ends;
// the user cannot dismiss it with Escape meanwhile.
class QWaitingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit QWaitingDialog(QWidget* parent = nullptr);
    ~QWaitingDialog() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Ui::QWaitingDialog* ui;
};
