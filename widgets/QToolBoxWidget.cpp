/*
 * Builds a section whose title bar opens and closes a content area. A click on the bar reaches
 * on_closureButn_clicked, which calls expand or collapse; these two change the content's
 * visibility, the expanded flag and the arrow together, so state changes should go through them.
 * Content is stacked in verticalLayoutContent inside widgetContent, so hiding that one widget
 * hides it all. The second button only emits actionTrigged and leaves any resetting to the
 * receiver.
 */
#include "widgets/QToolBoxWidget.h"

#include "widgets/PixmapButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char* const kCollapsedIcon = ":/kp/icon/Icon_ret.png";
const char* const kExpandedIcon = ":/kp/icon/Icon_ex.png";
const char* const kRestoreIcon = ":/kp/icon/restore_small.png";
} // namespace

void Ui::QToolBoxWidget::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QString::fromLatin1("QToolBoxWidget"));
    form->resize(166, 51);

    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName(QString::fromLatin1("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    horizontalWidget = new QWidget(form);
    horizontalWidget->setObjectName(QString::fromLatin1("horizontalWidget"));
    horizontalLayout = new QHBoxLayout(horizontalWidget);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setObjectName(QString::fromLatin1("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 12, 0);

    closureButn = new QPushButton(horizontalWidget);
    closureButn->setObjectName(QString::fromLatin1("closureButn"));
    // A QPushButton takes its size hint from its own text and icon, not from a layout placed on
    // it. The text stays empty here, so this minimum gives the bar its height.
    closureButn->setMinimumSize(QSize(0, 32));
    closureButn->setCheckable(false);
    closureButn->setFlat(true);
    horizontalLayout->addWidget(closureButn);

    actionButn = new PixmapButton(horizontalWidget);
    actionButn->setObjectName(QString::fromLatin1("actionButn"));
    horizontalLayout->addWidget(actionButn);

    verticalLayout->addWidget(horizontalWidget);

    // The rule belongs to the form and not to widgetContent, so it stays visible while the section
    // is collapsed.
    line = new QFrame(form);
    line->setObjectName(QString::fromLatin1("line"));
    line->setStyleSheet(QString::fromLatin1(
        "QFrame\n{\n\tborder:none;\n\tbackground-color:rgba(0,0,0,128);\n\tmax-height : 1px;\n}"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(line);

    widgetContent = new QWidget(form);
    widgetContent->setObjectName(QString::fromLatin1("widgetContent"));
    verticalLayout_3 = new QVBoxLayout(widgetContent);
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setObjectName(QString::fromLatin1("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    verticalLayoutContent = new QVBoxLayout();
    verticalLayoutContent->setSpacing(6);
    verticalLayoutContent->setObjectName(QString::fromLatin1("verticalLayoutContent"));
    verticalLayoutContent->setContentsMargins(0, 0, 0, 0);
    verticalLayout_3->addLayout(verticalLayoutContent);
    verticalLayout->addWidget(widgetContent);

    retranslateUi(form);
    // The names closureButn and actionButn set above must match the on_..._clicked slots, or the
    // clicks go nowhere.
    QMetaObject::connectSlotsByName(form);
}

void Ui::QToolBoxWidget::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QString());
    closureButn->setText(QString());
    actionButn->setText(QString());
}

QToolBoxWidget::QToolBoxWidget(QWidget* parent, ToolboxType type)
    : QWidget(parent), ui(new Ui::QToolBoxWidget), toolboxType(type)
{
    ui->setupUi(this);
    initUI();
}

QToolBoxWidget::~QToolBoxWidget()
{
    // The struct alone is freed here; the widgets it points to belong to the form's object tree.
    delete ui;
}

void QToolBoxWidget::initUI()
{
    arrowLabel = new QLabel;
    arrowLabel->setFixedSize(9, 9);
    arrowLabel->setAlignment(Qt::AlignCenter);
    arrowLabel->setPixmap(closureIcon(QString::fromLatin1(kCollapsedIcon)));

    titleLabel = new QLabel;
    titleLabel->setStyleSheet(QString::fromLatin1("font-weight:bold"));

    // The arrow and the title sit inside the title bar's button, so a click
    // on them is a click on the button.
    auto* buttonLayout = new QHBoxLayout;
    buttonLayout->addSpacing(toolboxType != PlainSection ? 10 : 2);
    buttonLayout->addWidget(arrowLabel);
    buttonLayout->addSpacing(2);
    buttonLayout->addWidget(titleLabel);
    ui->closureButn->setLayout(buttonLayout);

    ui->closureButn->setFlat(true);
    // The bar's colour, set below on horizontalWidget, also applies to its children. The
    // transparent background lets it show through the button.
    ui->closureButn->setStyleSheet(QString::fromLatin1("background-color:rgba(0,0,0,0);border:none"));

    ui->actionButn->setFixedSize(16, 16);
    ui->actionButn->setPixmap(QPixmap(QString::fromLatin1(kRestoreIcon)));
    ui->actionButn->setToolTip(tr("Restore"));

    ui->horizontalWidget->setStyleSheet(QString::fromLatin1("background-color:#303030"));
}

void QToolBoxWidget::addWidget(const QString& title, QWidget* widget, bool expand)
{
    setTitle(title);
    // Overwrites earlier margins, so call setMargins after this method to keep other values. The
    // left margin is 6 for an IndentedSection and 0 for a PlainSection.
    setMargins(toolboxType != PlainSection ? 6 : 0, 0, 0, 0);
    // A null widget gives a section with a title and no new content. Otherwise the layout makes
    // the widget a child of the content area, below those added before.
    if (widget)
        ui->verticalLayoutContent->addWidget(widget);
    if (expand)
        this->expand();
    else
        collapse();
}

// Appends below the existing content and leaves title, margins and open state alone. Expects a
// non-null widget.
void QToolBoxWidget::addWidget(QWidget* widget)
{
    ui->verticalLayoutContent->addWidget(widget);
}

void QToolBoxWidget::setTitle(QString title)
{
    titleLabel->setText(title);
}

void QToolBoxWidget::setMargins(int left, int top, int right, int bottom)
{
    ui->verticalLayoutContent->setContentsMargins(left, top, right, bottom);
}

void QToolBoxWidget::setHasTrigger(bool hasTrigger)
{
    ui->actionButn->setVisible(hasTrigger);
}

// Hides QWidget::setEnabled, which is not virtual: a call through a QWidget pointer reaches the
// base version and disables the title bar as well.
void QToolBoxWidget::setEnabled(bool enabled)
{
    ui->actionButn->setEnabled(enabled);
    ui->widgetContent->setEnabled(enabled);
}

// Stops only clicks on the title bar; the section keeps its current state, and expand() and
// collapse() still work from code.
void QToolBoxWidget::setCollapsible(bool collapsible)
{
    this->collapsible = collapsible;
    arrowLabel->setVisible(collapsible);
}

void QToolBoxWidget::expand()
{
    ui->widgetContent->show();
    expanded = true;
    arrowLabel->setPixmap(closureIcon(QString::fromLatin1(kExpandedIcon)));
}

void QToolBoxWidget::collapse()
{
    ui->widgetContent->hide();
    expanded = false;
    arrowLabel->setPixmap(closureIcon(QString::fromLatin1(kCollapsedIcon)));
}

QPixmap QToolBoxWidget::closureIcon(QString path)
{
    QPixmap pixmap(path);
    // The metric is the pixel ratio multiplied by the scale, so the division restores the
    // fraction: at 150 % scaling, 98304 / 65536 = 1.5.
    const double ratio = metric(PdmDevicePixelRatioScaled) / devicePixelRatioFScale();
    // On a scaled display the image keeps all its pixels and is drawn smaller: 18 pixels at ratio
    // 2 take 9 units, the width of the arrow label. At ratio 1 it is resized to 9 pixels instead.
    // The null check skips scaling when the image failed to load.
    if (ratio >= 1.001)
        pixmap.setDevicePixelRatio(ratio);
    else if (!pixmap.isNull())
        pixmap = pixmap.scaledToWidth(9, Qt::FastTransformation);
    return pixmap;
}

void QToolBoxWidget::on_closureButn_clicked()
{
    if (!collapsible)
        return;
    if (expanded)
        collapse();
    else
        expand();
}

void QToolBoxWidget::on_actionButn_clicked()
{
    // actionName is read at the click, so the owner may set or change it after construction.
    Q_EMIT actionTrigged(actionName);
}
