/*
 * Keeps a slider and a spin box on the same integer and reports the user's edits under
 * propertyName. The form connects the slots by object name, and each control's change is then
 * copied to the other. The spin box is muted while the slider writes to it, so one edit is not
 * reported twice. Calls from code go through blockAllSignals, which mutes the control and its
 * child widgets. Set the range before the value, because a value is held to the range in force.
 */
#include "widgets/QSliderWidget.h"

#include "widgets/QContinuesSlider.h"
#include "widgets/QNoMouseWheel.h"

#include <QAbstractSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui::QSliderWidget::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QString::fromLatin1("QSliderWidget"));
    form->resize(345, 134);

    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QString::fromLatin1("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QString::fromLatin1("horizontalLayout"));

    valueDescLabel = new QLabel(form);
    valueDescLabel->setObjectName(QString::fromLatin1("valueDescLabel"));
    valueDescLabel->setMinimumSize(QSize(0, 0));
    valueDescLabel->setMaximumSize(QSize(16777215, 16777215));
    valueDescLabel->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    valueDescLabel->setWordWrap(false);
    horizontalLayout->addWidget(valueDescLabel);

    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);

    valueSpinBox = new QNoMouseWheelSpinbox(form);
    valueSpinBox->setObjectName(QString::fromLatin1("valueSpinBox"));
    valueSpinBox->setStyleSheet(QString::fromLatin1(
        "QSpinBox\n{\n\tborder:1px solid #242424;\n\theight:14\n}\n"
        "QSpinBox::up-button,QSpinBox::down-button\n{\n\twidth:0px;\n}"));
    valueSpinBox->setAlignment(Qt::AlignCenter);
    // A Qt spin box stops at 99 by default; 100 matches the maximum given to the slider below.
    valueSpinBox->setMaximum(100);
    horizontalLayout->addWidget(valueSpinBox);

    verticalLayout->addLayout(horizontalLayout);

    valueSlider = new QContinuesSlider(form);
    valueSlider->setObjectName(QString::fromLatin1("valueSlider"));
    valueSlider->setMinimumSize(QSize(0, 0));
    valueSlider->setMaximumSize(QSize(16777215, 16777215));
    valueSlider->setStyleSheet(QString());
    valueSlider->setMaximum(100);
    valueSlider->setOrientation(Qt::Horizontal);
    verticalLayout->addWidget(valueSlider);

    retranslateUi(form);
    // Finds slots such as on_valueSlider_valueChanged by object name, so it must run after the
    // children are created and named. Renaming a child disconnects its slot without a build error.
    QMetaObject::connectSlotsByName(form);
}

void Ui::QSliderWidget::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QString());
}

QSliderWidget::QSliderWidget(QWidget* parent) : QWidget(parent), ui(new Ui::QSliderWidget)
{
    ui->setupUi(this);
    initUI();
}

QSliderWidget::~QSliderWidget()
{
    // Frees only the struct of pointers; the widgets are children of the form and are destroyed
    // with it.
    delete ui;
}

void QSliderWidget::initUI()
{
    // Page and single steps of 0: a press beside the handle moves nothing.
    ui->valueSlider->setSingleStep(0);
    ui->valueSlider->setPageStep(0);
    ui->valueSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The spin box reports a typed number only once the entry is finished: typing 75 gives 75, not
    // 7 first.
    ui->valueSpinBox->setKeyboardTracking(false);
    ui->valueSlider->continuous = true;
}

void QSliderWidget::setDesc(const QString& desc)
{
    ui->valueDescLabel->setText(desc);
}

int QSliderWidget::value() const
{
    return ui->valueSlider->value();
}

void QSliderWidget::blockAllSignals(bool block)
{
    blockSignals(block);
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* child : children)
        child->blockSignals(block);
}

void QSliderWidget::setValue(int value)
{
    blockAllSignals(true);
    ui->valueSpinBox->setValue(value);
    ui->valueSlider->setValue(value, true);
    blockAllSignals(false);
}

void QSliderWidget::setMinMaxValue(int min, int max)
{
    // Minimum first also works when the ranges do not overlap. Going from 0..100 to 200..300, the
    // spin box passes through 200..200 and ends at 200..300. A value outside the new range is
    // moved to its nearest end, and the owner gets no signal about it.
    blockAllSignals(true);
    ui->valueSlider->setMinimum(min);
    ui->valueSlider->setMaximum(max);
    ui->valueSpinBox->setMinimum(min);
    ui->valueSpinBox->setMaximum(max);
    blockAllSignals(false);
}

void QSliderWidget::on_valueSlider_valueChanged(int value)
{
    // Without the block, on_valueSpinBox_valueChanged would emit propertyValueChanged a second
    // time. Restoring the earlier state keeps a block that was already in place.
    const bool wasBlocked = ui->valueSpinBox->blockSignals(true);
    ui->valueSpinBox->setValue(value);
    ui->valueSpinBox->blockSignals(wasBlocked);
    Q_EMIT propertyValueChanged(propertyName, value);
}

void QSliderWidget::on_valueSlider_valueChanging(int value)
{
    const bool wasBlocked = ui->valueSpinBox->blockSignals(true);
    ui->valueSpinBox->setValue(value);
    ui->valueSpinBox->blockSignals(wasBlocked);
    Q_EMIT propertyValueChanging(propertyName, value);
}

void QSliderWidget::on_valueSpinBox_valueChanged(int arg1)
{
    ui->valueSlider->setValue(arg1, true);
    Q_EMIT propertyValueChanged(propertyName, arg1);
}
