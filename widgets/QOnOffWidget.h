#pragma once

#include <QString>
#include <QWidget>

class ClickableLabel;
class QCheckBox;
class QHBoxLayout;

namespace Ui {
// The form of the switch: a caption and an on/off check box in a row.
class QOnOffWidget
{
public:
    QHBoxLayout* horizontalLayout = nullptr;
    ClickableLabel* descLabel = nullptr;
    QCheckBox* onoffChckButn = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};
} // namespace Ui

// A captioned on/off switch that reports one named property. A click on the
// caption toggles the switch like a click on the switch itself.
class QOnOffWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QOnOffWidget(QWidget* parent = nullptr);
    ~QOnOffWidget() override;

    void setDesc(const QString& desc);
    // With silent true no signal leaves the control.
    void setStatus(Qt::CheckState state, bool silent);

    // The key that every signal of the control carries; set by the owner.
    QString propertyName;

Q_SIGNALS:
    // The property name and the new check state: 2 on, 0 off.
    void onOffStateChanged(QString propertyName, int state);

public Q_SLOTS:
    void on_onoffChckButn_stateChanged(int arg1);
    void onLabelClicked();

private:
    void initUI();

    Ui::QOnOffWidget* ui;
};
