/*
 * Builds a label and a small check box side by side that act as one switch. A click on the label
 * toggles the box, and the box's stateChanged signal leads to onOffStateChanged, so both ways of
 * switching are reported alike. setStatus sets the state from code and can keep that report from
 * being sent.
 */
#include "widgets/QOnOffWidget.h"

#include "widgets/ClickableLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>

void Ui::QOnOffWidget::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QString::fromLatin1("QOnOffWidget"));
    form->resize(96, 23);

    horizontalLayout = new QHBoxLayout(form);
    horizontalLayout->setObjectName(QString::fromLatin1("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    descLabel = new ClickableLabel(form);
    descLabel->setObjectName(QString::fromLatin1("descLabel"));
    QFont font;
    font.setWeight(QFont::Normal);
    descLabel->setFont(font);
    horizontalLayout->addWidget(descLabel);

    onoffChckButn = new QCheckBox(form);
    onoffChckButn->setObjectName(QString::fromLatin1("onoffChckButn"));
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(onoffChckButn->sizePolicy().hasHeightForWidth());
    onoffChckButn->setSizePolicy(policy);
    onoffChckButn->setMinimumSize(QSize(20, 10));
    onoffChckButn->setMaximumSize(QSize(20, 10));
    horizontalLayout->addWidget(onoffChckButn);

    retranslateUi(form);
    // Connects on_onoffChckButn_stateChanged to the check box by matching its object name, so the
    // box must already exist and renaming either side breaks the link.
    QMetaObject::connectSlotsByName(form);
}

void Ui::QOnOffWidget::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QString());
    onoffChckButn->setText(QString());
}

QOnOffWidget::QOnOffWidget(QWidget* parent) : QWidget(parent), ui(new Ui::QOnOffWidget)
{
    ui->setupUi(this);
    initUI();
}

QOnOffWidget::~QOnOffWidget()
{
    // The label and check box are not deleted here: they are children of the form, and Qt destroys
    // them with it.
    delete ui;
}

void QOnOffWidget::initUI()
{
    ui->onoffChckButn->setStyleSheet(QString::fromLatin1(
        "QCheckBox::indicator {width:16px;height:9px;border-radius:0px}"
        "QCheckBox::indicator:checked {image: url(:/kp/icon/CK_OnOff2.png);}"
        "QCheckBox::indicator:unchecked {image: url(:/kp/icon/CK_OnOff1.png);}"));
    ui->onoffChckButn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(ui->descLabel, &ClickableLabel::clicked, this, &QOnOffWidget::onLabelClicked);
}

void QOnOffWidget::setDesc(const QString& desc)
{
    ui->descLabel->setText(desc);
}

void QOnOffWidget::setStatus(Qt::CheckState state, bool silent)
{
    // blockSignals returns the previous setting, which is put back below, so a block set by
    // someone else survives a silent change.
    const bool wasBlocked = silent ? ui->onoffChckButn->blockSignals(true) : false;
    ui->onoffChckButn->setCheckState(state);
    if (silent)
        ui->onoffChckButn->blockSignals(wasBlocked);
}

void QOnOffWidget::on_onoffChckButn_stateChanged(int arg1)
{
    Q_EMIT onOffStateChanged(propertyName, arg1);
}

void QOnOffWidget::onLabelClicked()
{
    // Goes through the check box without blocking its signals, so the change is announced just
    // like a click on the box.
    ui->onoffChckButn->setChecked(!ui->onoffChckButn->isChecked());
}
