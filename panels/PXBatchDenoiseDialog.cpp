/*
 * Hosts one batch frame in a window-modal dialog and ties their lifetimes together. The form has
 * to be built first, because the frame goes into a layout that setupUi makes. After that the frame
 * drives the dialog: its cancel signal rejects it, and its processing state decides whether a
 * close event is accepted.
 */
#include "panels/PXBatchDenoiseDialog.h"

#include "panels/PXBatchDenoiseFrame.h"

#include <QCloseEvent>
#include <QVBoxLayout>

void Ui::PXBatchDenoiseDialog::setupUi(QDialog* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("PXBatchDenoiseDialog"));
    form->setWindowModality(Qt::WindowModal);
    form->resize(800, 480);
    form->setMinimumSize(800, 480);
    verticalLayout_2 = new QVBoxLayout(form);
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    subBatchLayout = new QVBoxLayout();
    subBatchLayout->setObjectName(QStringLiteral("subBatchLayout"));
    verticalLayout_2->addLayout(subBatchLayout);
    retranslateUi(form);
    QMetaObject::connectSlotsByName(form);
}

void Ui::PXBatchDenoiseDialog::retranslateUi(QDialog* form) { form->setWindowTitle(QString()); }

PXBatchDenoiseDialog::PXBatchDenoiseDialog(const QStringList& fileList, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::PXBatchDenoiseDialog)
{
    ui->setupUi(this);
    setWindowTitle(tr("Batch Noise Reduction"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    initDialog(fileList);
}

PXBatchDenoiseDialog::~PXBatchDenoiseDialog()
{
    // The frame first: it waits for a running batch while the dialog stands.
    delete m_frame;
    m_frame = nullptr;
    // The form holds bare pointers only; the layouts it names belong to the dialog and go with it.
    delete ui;
}

void PXBatchDenoiseDialog::initDialog(const QStringList& fileList)
{
    m_frame = new PXBatchDenoiseFrame(fileList, this);
    connect(m_frame, &PXBatchDenoiseFrame::cancel, this, &QDialog::reject);
    ui->subBatchLayout->addWidget(m_frame);
}

void PXBatchDenoiseDialog::closeEvent(QCloseEvent* event)
{
    // Still true while the frame's final message is open, so the window stays until that has been
    // closed too.
    if (m_frame && m_frame->isProcessing())
        event->ignore();
    else
        event->accept();
}
