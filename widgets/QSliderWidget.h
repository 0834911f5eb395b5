#pragma once

#include <QString>
#include <QWidget>

class QContinuesSlider;
class QHBoxLayout;
class QLabel;
class QNoMouseWheelSpinbox;
class QSpacerItem;
class QVBoxLayout;

namespace Ui {
// The form of the slider control: a caption and a numeric field in a row,
// the slider below them.
class QSliderWidget
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* valueDescLabel = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QNoMouseWheelSpinbox* valueSpinBox = nullptr;
    QContinuesSlider* valueSlider = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};
} // namespace Ui

// A captioned slider with a numeric field that reports one named integer
// property. Only user actions emit; setting from code is silent.
class QSliderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QSliderWidget(QWidget* parent = nullptr);
    ~QSliderWidget() override;

    void setDesc(const QString& desc);
    int value() const;
    void setValue(int value);
    void setMinMaxValue(int min, int max);

    // The key that every signal of the control carries; set by the owner.
    QString propertyName;

Q_SIGNALS:
    // A value to be applied.
    void propertyValueChanged(QString propertyName, int value);
    // The handle is being dragged.
    void propertyValueChanging(QString propertyName, int value);

private Q_SLOTS:
    void on_valueSlider_valueChanged(int value);
    void on_valueSlider_valueChanging(int value);
    void on_valueSpinBox_valueChanged(int arg1);

private:
    void initUI();
    void blockAllSignals(bool block);

    Ui::QSliderWidget* ui;
};
