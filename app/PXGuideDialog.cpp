/*
 * Builds the dialog in code: an empty layout for content above a row with the check box and the
 * close button. The constructor creates the widgets first, since initDialog() sets their texts,
 * and the two slots are connected by object name.
 */
#include "app/PXGuideDialog.h"

#include "app/PXSettingsNotice.h"
#include "pipeline/PXSettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

PXGuideDialog::PXGuideDialog(QWidget* parent) : QDialog(parent)
{
    setupUi();
    setWindowFlags(Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    initDialog();
}

void PXGuideDialog::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PXGuideDialog"));
    resize(533, 399);
    setWindowTitle(QString());

    auto* verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    webLayout = new QVBoxLayout();
    webLayout->setObjectName(QStringLiteral("webLayout"));
    verticalLayout_2->addLayout(webLayout);

    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    showAgainChckButn = new QCheckBox(this);
    showAgainChckButn->setObjectName(QStringLiteral("showAgainChckButn"));
    horizontalLayout->addWidget(showAgainChckButn);
    // The expanding spacer takes the spare width and keeps the close button at the right edge.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    okButn = new QPushButton(this);
    okButn->setObjectName(QStringLiteral("okButn"));
    horizontalLayout->addWidget(okButn);
    verticalLayout_2->addLayout(horizontalLayout);

    // Matches slots to children by name, as on_okButn_clicked to okButn, so the widgets must
    // already exist and be named. Renaming only one side compiles but drops the connection.
    QMetaObject::connectSlotsByName(this);
}

void PXGuideDialog::initDialog()
{
    showAgainChckButn->setText(tr("IDS_AC_DONTSHOWAGAIN"));
    okButn->setText(tr("IDS_AC_CLOSE"));
}

void PXGuideDialog::on_okButn_clicked()
{
    accept();
}

void PXGuideDialog::on_showAgainChckButn_stateChanged(int /*arg1*/)
{
    // Saved at each toggle, not on closing. The number is the box's check state: 2 when ticked, 0
    // when cleared.
    PXSettingsNotice::report(PXSettings::defaultSettings()->setShowGuide(static_cast<int>(showAgainChckButn->checkState())),
                             this);
}
