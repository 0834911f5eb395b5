/*
 * Builds the start page in code and turns a click on its button into the select_file signal. The
 * constructor runs setupUi() first, because initFrame() writes the translated texts into the
 * widgets created there. The click reaches its slot by name matching, not by an explicit connect,
 * so the button's object name and the slot's name must change together.
 */
#include "app/PXWizardFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

PXWizardFrame::PXWizardFrame(QWidget* parent) : QFrame(parent)
{
    setupUi();
    initFrame();
}

void PXWizardFrame::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PXWizardFrame"));
    resize(530, 331);
    setWindowTitle(QString());

    // Constructed with the frame, this becomes its top layout; the inner layouts have no parent
    // until addLayout() hands them over.
    auto* horizontalLayout_2 = new QHBoxLayout(this);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    auto* verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    // This spacer and the matching one at the end share the spare height, which keeps the content
    // vertically centred.
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    importButn = new QPushButton(this);
    importButn->setObjectName(QStringLiteral("importButn"));
    importButn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    importButn->setMinimumSize(120, 32);
    QFont buttonFont;
    buttonFont.setFamily(QStringLiteral("Arial"));
    buttonFont.setPointSize(14);
    buttonFont.setWeight(QFont::Normal);
    buttonFont.setItalic(false);
    importButn->setFont(buttonFont);
    // A style sheet font takes precedence over setFont(), so a change of the button's font has to
    // be made here as well.
    importButn->setStyleSheet(QStringLiteral("font: 14pt \"Arial\";"));
    importButn->setText(QStringLiteral("Import"));
    importButn->setAutoDefault(false);
    importButn->setDefault(true);
    horizontalLayout_3->addWidget(importButn);
    verticalLayout->addLayout(horizontalLayout_3);

    // In a vertical layout the second number counts: at least 20 pixels between the button and the
    // label.
    verticalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    QFont labelFont;
    labelFont.setPointSize(18);
    orLabel = new QLabel(this);
    orLabel->setObjectName(QStringLiteral("orLabel"));
    orLabel->setFont(labelFont);
    orLabel->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(orLabel);

    verticalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    dragLabel = new QLabel(this);
    dragLabel->setObjectName(QStringLiteral("dragLabel"));
    dragLabel->setFont(labelFont);
    dragLabel->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(dragLabel);

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    horizontalLayout->addLayout(verticalLayout);
    horizontalLayout_2->addLayout(horizontalLayout);

    // Looks up child widgets by object name, so it must run after the button has been created and
    // named.
    QMetaObject::connectSlotsByName(this);
}

void PXWizardFrame::initFrame()
{
    // The source texts are identifiers: without a loaded translation the page shows "IDS_IMPORT"
    // itself.
    importButn->setText(tr("IDS_IMPORT"));
    orLabel->setText(tr("IDS_OR"));
    dragLabel->setText(tr("IDS_DARGDROP"));
}

void PXWizardFrame::on_importButn_clicked()
{
    Q_EMIT select_file();
}
