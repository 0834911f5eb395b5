/*
 * Shows a spinner on a rounded, half-transparent panel while the application is busy. The
 * constructor builds the form and starts the spinner, which turns until the destructor stops it,
 * whether or not the dialog is visible. Painting supplies the panel, since the window has no
 * background of its own, and key handling swallows the cancel key.
 */
#include "widgets/QWaitingDialog.h"

#include "widgets/QBusyIndicator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

void Ui::QWaitingDialog::setupUi(QDialog* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QString::fromLatin1("QWaitingDialog"));
    form->setWindowModality(Qt::ApplicationModal);
    form->resize(104, 104);
    form->setWindowOpacity(0.7);

    horizontalLayout = new QHBoxLayout(form);
    horizontalLayout->setObjectName(QString::fromLatin1("horizontalLayout"));

    verticalWidget = new QWidget(form);
    verticalWidget->setObjectName(QString::fromLatin1("verticalWidget"));
    horizontalLayout_2 = new QHBoxLayout(verticalWidget);
    horizontalLayout_2->setObjectName(QString::fromLatin1("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

    progressIndictor = new QBusyIndicator(verticalWidget);
    progressIndictor->setObjectName(QString::fromLatin1("progressIndictor"));
    // The fixed policy and equal minimum and maximum keep the spinner at 80x80 whatever size the
    // dialog gets.
    progressIndictor->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    progressIndictor->setMinimumSize(QSize(80, 80));
    progressIndictor->setMaximumSize(QSize(80, 80));
    progressIndictor->setBaseSize(QSize(0, 0));
    horizontalLayout_2->addWidget(progressIndictor);

    horizontalLayout->addWidget(verticalWidget);

    retranslateUi(form);
    QMetaObject::connectSlotsByName(form);
}

void Ui::QWaitingDialog::retranslateUi(QDialog* form)
{
    form->setWindowTitle(QString());
}

QWaitingDialog::QWaitingDialog(QWidget* parent) : QDialog(parent), ui(new Ui::QWaitingDialog)
{
    ui->setupUi(this);
    ui->progressIndictor->setColor(Qt::white);
    ui->progressIndictor->startAnimation();
    // setWindowFlags hides a widget that is already visible, so it belongs here, before the first
    // show.
    setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
}

QWaitingDialog::~QWaitingDialog()
{
    // The spinner is reached through ui, so it must be stopped before ui is deleted. The spinner
    // itself is destroyed later as a child widget.
    ui->progressIndictor->stopAnimation();
    delete ui;
}

void QWaitingDialog::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::transparent);
    QColor fill(0x22, 0x22, 0x22);
    fill.setAlpha(128);
    painter.setBrush(fill);
    // One less than the size keeps the right and bottom edges inside the widget: at 104 wide, the
    // shape ends at column 103. The corners outside the radius of 12 stay see-through.
    painter.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), 12, 12);
    // Qt allows one active painter per widget, so this one ends before the base handler runs.
    painter.end();
    QDialog::paintEvent(event);
}

void QWaitingDialog::keyPressEvent(QKeyEvent* event)
{
    // The dialog is the only sign that work is going on and is closed by
    // its owner when the work ends: the cancel key must not dismiss it.
    if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Escape) {
        // Accepting the event also keeps the key from travelling on to the parent widget.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
