/*
 * Lays out a column of radio buttons beside a stack of tool pages and runs the switch between
 * tools. One index serves as enum value, button id, stack position and map key, so these must stay
 * equal. A click reaches onRetuchGroupToggled, which builds the panel if needed and moves the
 * stack; the stack's currentChanged then runs onFrameChanged, where the old panel is deactivated
 * and the new one gets the document and is activated. Swapping a page inside a slot blocks the
 * stack's signals, so it starts no switch.
 */
#include "panels/PXToolsFrame.h"

#include "panels/PXAIFrame.h"
#include "panels/PXAdjustingFrame.h"
#include "panels/PXCartoonFrame.h"
#include "panels/PXCropFrame.h"
#include "panels/PXEffectFrame.h"
#include "panels/PXFaceFrame.h"
#include "panels/PXFaceMaskFrame.h"
#include "panels/PXProcessingFrame.h"
#include "panels/PXStyleFrame.h"
#include "pipeline/PXEngineDataSource.h"
#include "widgets/PXRule.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Selector id, icon base name, in the order of the column top to bottom.
struct Selector
{
    int id;
    const char* icon;
};
// initFrame() uses this table only to give each button its icon by id; the visible order comes
// from the radio() calls in setupUi(), so moving a row here moves no button. The ids follow the
// enum, not the column: AI is second in the column but has id 6.
const Selector kColumn[] = {
    {PXToolsFrame::Adjusting, "adjust"}, {PXToolsFrame::AI, "ai"},
    {PXToolsFrame::Face, "face"},        {PXToolsFrame::FaceMask, "mosaic"},
    {PXToolsFrame::Effect, "filters"},   {PXToolsFrame::Cartoon, "cartoon"},
    {PXToolsFrame::Style, "style"},      {PXToolsFrame::Crop, "crop"},
};

// The width of a tool panel beside the selector column.
constexpr int kPanelWidth = 240;

// The _H image serves the checked and hovered states, the _N image the plain unchecked one; for
// "adjust" these are adjust_H.png and adjust_N.png.
QString selectorStyle(const char* icon)
{
    const QString h = QStringLiteral("image: url(:/kp/icon/%1_H.png);").arg(QLatin1String(icon));
    const QString n = QStringLiteral("image: url(:/kp/icon/%1_N.png);").arg(QLatin1String(icon));
    return QStringLiteral("QRadioButton::indicator {width:24px;height:24px;border-radius:0px}"
                          "QRadioButton::indicator:checked {%1}"
                          "QRadioButton::indicator:checked:hover {%1}"
                          "QRadioButton::indicator:unchecked:hover {%1}"
                          "QRadioButton::indicator:unchecked {%2}")
        .arg(h, n);
}

QFrame* makeLine(QWidget* parent, const char* name, QFrame::Shape shape, const char* style)
{
    return makeRule(parent, name, shape, QLatin1String(style));
}

} // namespace

PXToolsFrame::PXToolsFrame(QWidget* parent) : QFrame(parent)
{
    setupUi();
    initFrame();
}

PXToolsFrame::~PXToolsFrame() = default;

void PXToolsFrame::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PXToolsFrame"));
    resize(259, 473);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setSizePolicy(policy);
    setMinimumSize(0, 0);
    setWindowTitle(QString());

    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    {
        const QMargins m = horizontalLayout->contentsMargins();
        horizontalLayout->setContentsMargins(0, m.top(), m.right(), m.bottom());
    }
    leftLine = makeLine(this, "leftLine", QFrame::VLine,
                        "QFrame\n{\n\tborder:none;\n\tbackground-color:#191919;\n\tmax-width : 1px;\n}");
    horizontalLayout->addWidget(leftLine);
    horizontalLayout_2->addLayout(horizontalLayout);

    verticalLayout_4 = new QVBoxLayout;
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    {
        const QMargins m = verticalLayout_4->contentsMargins();
        verticalLayout_4->setContentsMargins(0, 1, m.right(), 0);
    }
    controlLayout = new QVBoxLayout;
    controlLayout->setObjectName(QStringLiteral("controlLayout"));
    controlLayout->setSpacing(0);
    verticalLayout_4->addLayout(controlLayout);
    horizontalLayout_2->addLayout(verticalLayout_4);

    line = makeLine(this, "line", QFrame::VLine,
                    "QFrame\n{\n\tborder:none;\n\tbackground-color:black;\n\tmax-width : 1px;\n}");
    horizontalLayout_2->addWidget(line);

    optionLayout = new QVBoxLayout;
    optionLayout->setObjectName(QStringLiteral("optionLayout"));
    optionLayout->setSpacing(40);
    {
        const QMargins m = optionLayout->contentsMargins();
        optionLayout->setContentsMargins(6, m.top(), 0, m.bottom());
    }
    optionLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Each call appends to optionLayout, so the order of the calls below is the order on screen,
    // top to bottom.
    auto radio = [this](const char* name) {
        auto* b = new QRadioButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(QString());
        optionLayout->addWidget(b);
        return b;
    };
    adjustingRadio = radio("adjustingRadio");
    aiRetouchRadio = radio("aiRetouchRadio");
    faceRadio = radio("faceRadio");
    faceMaskRadio = radio("faceMaskRadio");
    filterRadio = radio("filterRadio");
    cartoonRadio = radio("cartoonRadio");
    stylizationRadio = radio("stylizationRadio");
    cropRadio = radio("cropRadio");
    optionLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout_2->addLayout(optionLayout);

    verticalLayout->addLayout(horizontalLayout_2);
    line_3 = makeLine(this, "line_3", QFrame::HLine,
                      "QFrame\n{\n\tborder:none;\n\tbackground-color:#191919;\n\tmax-height : 1px;\n}");
    verticalLayout->addWidget(line_3);

    QMetaObject::connectSlotsByName(this);
}

// The one mapping from slot index to button. initFrame() uses the result unchecked for every index
// below FrameCount, so a new slot needs a case here too; other values give null.
QRadioButton* PXToolsFrame::selectorButton(int index) const
{
    switch (index) {
    case Adjusting: return adjustingRadio;
    case Face: return faceRadio;
    case FaceMask: return faceMaskRadio;
    case Effect: return filterRadio;
    case Style: return stylizationRadio;
    case Crop: return cropRadio;
    case AI: return aiRetouchRadio;
    case Cartoon: return cartoonRadio;
    default: return nullptr;
    }
}

void PXToolsFrame::retranslateUi()
{
    adjustingRadio->setToolTip(tr("Adjust"));
    faceRadio->setToolTip(tr("Face Clean"));
    faceMaskRadio->setToolTip(tr("Face Mosaic"));
    filterRadio->setToolTip(tr("Filters"));
    stylizationRadio->setToolTip(tr("AI Style Transfer"));
    cropRadio->setToolTip(tr("Crop"));
    aiRetouchRadio->setToolTip(tr("AI Retouch"));
    cartoonRadio->setToolTip(tr("AI Cartoonization"));
}

PXProcessingFrame* PXToolsFrame::createFrame(int index)
{
    // Each tool's panel joins here as it is built; until then its slot is an
    // empty page of the frame.
    switch (index) {
    case Adjusting: return new PXAdjustingFrame(nullptr);
    case Face: return new PXFaceFrame(nullptr);
    case FaceMask: return new PXFaceMaskFrame(nullptr);
    case Effect: return new PXEffectFrame(nullptr);
    case Style: return new PXStyleFrame(nullptr);
    case Crop: return new PXCropFrame(nullptr);
    case AI: return new PXAIFrame(nullptr);
    case Cartoon: return new PXCartoonFrame(nullptr);
    default: {
        // As wide as a panel, so the dock keeps its width between tools.
        auto* empty = new PXProcessingFrame(nullptr);
        empty->setMinimumWidth(kPanelWidth);
        return empty;
    }
    }
}

void PXToolsFrame::initFrame()
{
    stackedLayout = new QStackedLayout;
    stackedLayout->setObjectName(QStringLiteral("stackedLayout"));
    controlLayout->addLayout(stackedLayout);

    // Every panel is built when it is first needed: the current tool's when
    // the frame is first shown or given a document (the window opens on a
    // page without the dock), the others when they are first chosen.
    for (int i = 0; i < FrameCount; ++i) {
        PXProcessingFrame* standIn = createFrame(-1);
        stackedLayout->addWidget(standIn);
        standIns.insert(i, standIn);
    }
    connect(stackedLayout, &QStackedLayout::currentChanged, this, &PXToolsFrame::onFrameChanged);

    for (const Selector& s : kColumn)
        selectorButton(s.id)->setStyleSheet(selectorStyle(s.icon));
    retranslateUi();

    buttonGroup = new QButtonGroup(this);
    buttonGroup->setExclusive(true);
    for (int i = 0; i < FrameCount; ++i)
        buttonGroup->addButton(selectorButton(i), i);
    // Checked before the connection below, so the initial selection starts no switch; currentFrame
    // already is Adjusting.
    selectorButton(Adjusting)->setChecked(true);
    connect(buttonGroup, &QButtonGroup::idToggled, this, &PXToolsFrame::onRetuchGroupToggled);
}

// Const, yet it may build the panel, which changes frames, standIns and the stack; a caller that
// only wants to ask should use frameBuilt().
PXProcessingFrame* PXToolsFrame::frame(int index) const
{
    return const_cast<PXToolsFrame*>(this)->ensureFrame(index);
}

// A panel built here has no document yet and is not activated; that is left to the caller. With
// the default shown the stack stays on the current slot, so a following setCurrentIndex() is a
// real change: going from 0 to 3, panel 3 is built while page 0 stays up, then the stack moves and
// emits currentChanged.
PXProcessingFrame* PXToolsFrame::ensureFrame(int index, int shown)
{
    if (index < 0 || index >= FrameCount)
        return nullptr;
    if (PXProcessingFrame* panel = frames.value(index, nullptr))
        return panel;
    PXProcessingFrame* panel = createFrame(index);
    placeFrame(index, panel, shown);
    return panel;
}

void PXToolsFrame::placeFrame(int index, PXProcessingFrame* panel, int shown)
{
    // Inserting, removing and resetting the index can each make the stack emit currentChanged;
    // without the blocker a mere swap would run onFrameChanged().
    const QSignalBlocker blocker(stackedLayout);
    PXProcessingFrame* old = frames.value(index, nullptr);
    if (!old)
        old = standIns.take(index);
    panel->toolsFrame = this;
    // The new page goes in at the slot's index first, pushing the old one to index + 1; removing
    // the old one then brings the later slots back to their indexes.
    stackedLayout->insertWidget(index, panel);
    frames.insert(index, panel);
    if (old) {
        stackedLayout->removeWidget(old);
        // Deferred to the event loop, so a panel replaced from within one of its own calls is not
        // destroyed under it.
        old->deleteLater();
    }
    // Insertion and removal may have moved the current page, so it is set again. During
    // onFrameChanged() the stack is already on the new slot while currentFrame is the old one,
    // which is why that caller passes the slot to show.
    stackedLayout->setCurrentIndex(shown >= 0 ? shown : currentFrame);
}

void PXToolsFrame::replaceFrame(int index, PXProcessingFrame* panel)
{
    if (!panel || index < 0 || index >= FrameCount)
        return;
    placeFrame(index, panel);
}

void PXToolsFrame::setEngineDataSource(std::shared_ptr<PXEngineDataSource> source)
{
    // Cuts the old document's signals to this frame before the pointer is replaced. Setting the
    // same document again skips this, and the unique connections below then add no second link.
    if (dataSource && dataSource != source)
        disconnect(dataSource.get(), nullptr, this, nullptr);
    dataSource = std::move(source);
    if (dataSource) {
        ensureFrame(currentFrame);
        connect(dataSource.get(), &PXEngineDataSource::runFinished, this, &PXToolsFrame::onDataSourceRunFinished,
                Qt::UniqueConnection);
        connect(dataSource.get(), &PXEngineDataSource::dataRestored, this, &PXToolsFrame::onDataSourceRestored,
                Qt::UniqueConnection);
    }
    // A null source builds no panel, but a current panel already built still receives the null.
    // Panels of other slots get the document when they are switched to, in onFrameChanged().
    if (PXProcessingFrame* panel = frames.value(currentFrame, nullptr))
        panel->setEngineDataSource(dataSource);
}

void PXToolsFrame::showEvent(QShowEvent* event)
{
    if (!frames.contains(currentFrame)) {
        PXProcessingFrame* panel = ensureFrame(currentFrame);
        if (panel && dataSource)
            panel->setEngineDataSource(dataSource);
    }
    QFrame::showEvent(event);
}

void PXToolsFrame::deactive()
{
    // Goes over the built panels only, and before the document is released, so dataSource is still
    // set while they wind down.
    for (auto it = frames.constBegin(); it != frames.constEnd(); ++it)
        it.value()->deactive();
    if (dataSource)
        disconnect(dataSource.get(), nullptr, this, nullptr);
    dataSource.reset();
}

void PXToolsFrame::setFaceStatus(int index, int /*status*/)
{
    if (currentFrame != FaceMask && currentFrame != Face)
        return;
    // Called by name, so the two face panels need only an invokable setFaceIndex(int). If the
    // panel is not built yet, the index is dropped.
    if (PXProcessingFrame* panel = frames.value(currentFrame, nullptr))
        QMetaObject::invokeMethod(panel, "setFaceIndex", Q_ARG(int, index));
}

void PXToolsFrame::switchFrame(enProcessingFrame frame)
{
    if (int(frame) != currentFrame && ensureFrame(int(frame)))
        stackedLayout->setCurrentIndex(int(frame));
}

// This and the next four calls keep nothing in the frame: each only emits its signal, so without a
// connected slot it has no effect.
void PXToolsFrame::beginCrop(QRect rect)
{
    Q_EMIT beginCropRequested(rect);
}

void PXToolsFrame::setCrop(QRect rect, bool keepRatio)
{
    Q_EMIT setCropRequested(rect, keepRatio);
}

void PXToolsFrame::endCrop()
{
    Q_EMIT endCropRequested();
}

void PXToolsFrame::setFaceRects(const QList<QRect>& rects)
{
    Q_EMIT setFaceRectsRequested(rects);
}

void PXToolsFrame::showFaceRects(bool show, int selected)
{
    Q_EMIT showFaceRectsRequested(show, selected);
}

void PXToolsFrame::onRetuchGroupToggled(int id, bool state)
{
    // An exclusive group reports both the button that goes off and the one that comes on; only the
    // latter switches.
    if (state && id != currentFrame && ensureFrame(id))
        stackedLayout->setCurrentIndex(id);
}

void PXToolsFrame::onFrameChanged(int index)
{
    // currentFrame still holds the previous slot here and changes only after activate(), so code
    // that panels run from deactive() or activate() reads the old index.
    if (PXProcessingFrame* old = frames.value(currentFrame, nullptr))
        old->deactive();
    // A slot shown through the stack itself gets its panel now.
    PXProcessingFrame* panel = frames.contains(index) ? frames.value(index) : ensureFrame(index, index);
    if (panel)
        panel->setEngineDataSource(dataSource);
    if (panel)
        panel->activate();
    currentFrame = index;
    Q_EMIT frameChanged(index);
}

void PXToolsFrame::onDataSourceRunFinished(QImage /*image*/, int /*error*/) {}

void PXToolsFrame::onDataSourceRestored() {}
