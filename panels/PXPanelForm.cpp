/*
 * Builds the common frame of the tool panels and the small parts they share.
 * PXPanelFrameForm::setupUi stacks a histogram, a black rule and a scroll area in a column of
 * fixed width, and must run before a panel adds anything, since it creates the layouts that panels
 * fill. Sections go into scrollLayout, while verticalLayout_19 also takes widgets that should stay
 * outside the scrolling part. The PXPanelForm functions make rules, sliders, the notice and the
 * busy sign, all owned by the parent passed in.
 */
#include "panels/PXPanelForm.h"

#include "widgets/QBusyIndicator.h"
#include "widgets/QHistogramWidget.h"
#include "widgets/QSliderWidget.h"
#include "widgets/PXRule.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Shared by the panel, the scroll area and its contents, so the three stay equally wide and
// nothing needs to scroll sideways.
constexpr int kPanelWidth = 240;

const char* const kBlackRuleStyle = "QFrame\n{\n\tborder:none;\n\tbackground-color:black;\n\tmax-height : 1px;\n}";
const char* const kGreyRuleStyle = "QFrame\n{\n\tborder:none;\n\tbackground-color:#444444;\n\tmax-height : 1px;\n}";

} // namespace

void PXPanelFrameForm::setupUi(QFrame* panel, const char* objectName, int height)
{
    // A name the panel already carries is kept; objectName is only the fallback.
    if (panel->objectName().isEmpty())
        panel->setObjectName(QLatin1String(objectName));
    // The height is just a starting size: the minimum is 0 and the maximum is open, so the
    // surrounding layout may change it. The width is held at 240 from both sides.
    panel->resize(kPanelWidth, height);
    panel->setMinimumSize(kPanelWidth, 0);
    panel->setMaximumSize(kPanelWidth, QWIDGETSIZE_MAX);
    panel->setWindowTitle(QString());

    verticalLayout_4 = new QVBoxLayout(panel);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);

    histWidget = new QHistogramWidget(panel);
    histWidget->setObjectName(QStringLiteral("histWidget"));
    histWidget->setFixedHeight(120);
    verticalLayout_4->addWidget(histWidget);

    line = PXPanelForm::makeLine(panel, "line", PXPanelForm::BlackRule);
    verticalLayout_4->addWidget(line);

    // Created without a parent; addLayout at the end hands it to the panel's main layout.
    verticalLayout_19 = new QVBoxLayout;
    verticalLayout_19->setObjectName(QStringLiteral("verticalLayout_19"));
    {
        const QMargins m = verticalLayout_19->contentsMargins();
        verticalLayout_19->setContentsMargins(m.left(), 0, m.right(), 0);
    }

    scrollArea = new QScrollArea(panel);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrollArea->setMinimumWidth(kPanelWidth);
    scrollArea->setMaximumWidth(kPanelWidth);
    scrollArea->setBaseSize(0, 1000);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Lets the scroll area resize the contents to its viewport, which gives the spacer below room
    // to stretch.
    scrollArea->setWidgetResizable(true);
    scrollArea->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);

    // Has no parent yet; setWidget below makes the scroll area its owner.
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    scrollAreaWidgetContents->setFixedWidth(kPanelWidth);
    scrollAreaWidgetContents->setContextMenuPolicy(Qt::NoContextMenu);
    verticalLayout_10 = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout_10->setObjectName(QStringLiteral("verticalLayout_10"));
    verticalLayout_10->setSpacing(0);
    verticalLayout_10->setContentsMargins(0, 0, 0, 0);
    scrollLayout = new QVBoxLayout;
    scrollLayout->setObjectName(QStringLiteral("scrollLayout"));
    verticalLayout_10->addLayout(scrollLayout);
    // Takes up the spare height below scrollLayout, so a few short sections stay at the top and do
    // not spread out.
    verticalLayout_10->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout_19->addWidget(scrollArea);
    verticalLayout_4->addLayout(verticalLayout_19);
}

QFrame* PXPanelForm::makeLine(QWidget* parent, const char* name, LineKind kind)
{
    return makeRule(parent, name, QFrame::HLine, QLatin1String(kind == BlackRule ? kBlackRuleStyle : kGreyRuleStyle));
}

// Returns the row and passes its two labels back through the references, overwriting what they
// held. The labels belong to the returned widget, and the caller supplies the text and the icon.
// Visibility is left to the caller as well.
QWidget* PXPanelForm::makeWarningWidget(QWidget* parent, QLabel*& iconLabel, QLabel*& faceLabel)
{
    auto* warning = new QWidget(parent);
    warning->setObjectName(QStringLiteral("warningWidget"));
    auto* row = new QHBoxLayout(warning);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(9);
    row->setContentsMargins(13, 12, 13, 12);
    iconLabel = new QLabel(warning);
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    iconLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    row->addWidget(iconLabel);
    faceLabel = new QLabel(warning);
    faceLabel->setObjectName(QStringLiteral("faceLabel"));
    faceLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The limit together with word wrap makes a long message grow in height instead of pushing
    // past the panel's width.
    faceLabel->setMaximumWidth(170);
    faceLabel->setWordWrap(true);
    row->addWidget(faceLabel);
    return warning;
}

QBusyIndicator* PXPanelForm::makeFaceSearchIndicator(QWidget* parent)
{
    auto* indicator = new QBusyIndicator(parent);
    indicator->setObjectName(QStringLiteral("faceSearchIndicator"));
    indicator->setMinimumSize(32, 32);
    indicator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    indicator->setColor(QColor(0x99, 0x99, 0x99));
    // Hidden explicitly, so showing the panel does not bring it up; it appears only through
    // showFaceSearch.
    indicator->hide();
    return indicator;
}

// Animation and visibility change together, so a hidden sign is not left animating. A null
// indicator is accepted and ignored.
void PXPanelForm::showFaceSearch(QBusyIndicator* indicator, bool searching)
{
    if (!indicator)
        return;
    if (searching) {
        indicator->startAnimation();
        indicator->show();
    } else {
        indicator->stopAnimation();
        indicator->hide();
    }
}

QPixmap PXPanelForm::warningIcon(const QWidget* widget)
{
    QPixmap icon(QStringLiteral(":/kp/icon/icon_cry.png"));
    // Marks the pixels as device pixels of the widget's screen. At a ratio of 2, an image 48
    // pixels wide would take up 24 units in the layout, so the icon looks smaller on dense screens
    // but stays sharp.
    icon.setDevicePixelRatio(widget->devicePixelRatioF());
    return icon;
}

// The slider comes without caption, range or key; the calling panel has to set these and connect
// its signals. The parent owns it, so the returned pointer must not be deleted separately.
QSliderWidget* PXPanelForm::makeSlider(QWidget* parent, QVBoxLayout* layout, const char* name)
{
    auto* s = new QSliderWidget(parent);
    s->setObjectName(QLatin1String(name));
    layout->addWidget(s);
    return s;
}
