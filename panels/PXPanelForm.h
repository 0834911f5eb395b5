#pragma once

#include "pipeline/PXEngineDataSource.h"
#include "widgets/QToolBoxWidget.h"

#include <QMutexLocker>
#include <memory>

#include <QString>
#include <QVBoxLayout>

class QFrame;
class QHistogramWidget;
class QLabel;
class QPixmap;
class QScrollArea;
class QSliderWidget;
class QWidget;

// The frame that every tool panel's form shares: the histogram of the
// latest result at the top, a black rule under it, and a scroll area whose
// `scrollLayout` takes the panel's sections, above a spacer that pushes
// them up.
struct PXPanelFrameForm
{
    QVBoxLayout* verticalLayout_4 = nullptr;
    QHistogramWidget* histWidget = nullptr;
    QFrame* line = nullptr;
    QVBoxLayout* verticalLayout_19 = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QVBoxLayout* verticalLayout_10 = nullptr;
    QVBoxLayout* scrollLayout = nullptr;

    // Builds the frame on `panel`, which gets `objectName` when it has none
    // and a fixed width of 240.
    void setupUi(QFrame* panel, const char* objectName, int height);
};

class QBusyIndicator;

namespace PXPanelForm {

// A 1-pixel horizontal rule: the black one under the histogram, or the grey
// one between the groups of a section.
enum LineKind { BlackRule, GreyRule };
QFrame* makeLine(QWidget* parent, const char* name, LineKind kind);

// The face panels' notice in place of their controls when a photo shows no
// face: the crying icon beside a word-wrapped text, in `layout`.
QWidget* makeWarningWidget(QWidget* parent, QLabel*& iconLabel, QLabel*& faceLabel);
// The notice's icon at the device pixel ratio of `widget`.
QPixmap warningIcon(const QWidget* widget);
// The face panels' busy sign while the document is still finding the faces
// of a photo just opened: the waiting dialog's spinner, hidden until
// showFaceSearch turns it on.
QBusyIndicator* makeFaceSearchIndicator(QWidget* parent);
// Shows and runs the busy sign, or stops and hides it.
void showFaceSearch(QBusyIndicator* indicator, bool searching);

// A controller of type T opened on the document's working image and alpha
// mask, taken under the document's lock so that no run writes the image
// meanwhile; empty when the document has no working image.
template <class T>
std::shared_ptr<T> openController(PXEngineDataSource& document)
{
    auto made = std::make_shared<T>();
    QMutexLocker locker(&document.mutex());
    if (!document.workingImage)
        return {};
    // The controller only reads its copy: the document's frozen view of
    // the working image when it has one, so no whole-image copy is made.
    const std::unique_ptr<PXBGRData> snapshot(document.workingSnapshot());
    made->openEngine(snapshot.get(), QImage(document.alphaMask));
    return made;
}

// A slider of a section's content, added to its layout.
QSliderWidget* makeSlider(QWidget* parent, QVBoxLayout* layout, const char* name);

// A plain section around `content` with its reset button, whose action
// reaches `slot` of the panel; added to the panel's section layout.
template <class Panel>
QToolBoxWidget* addSection(QVBoxLayout* sections, const QString& title, QWidget* content, const char* actionName,
                           Panel* panel, void (Panel::*slot)(QString))
{
    auto* box = new QToolBoxWidget(nullptr, QToolBoxWidget::PlainSection);
    box->addWidget(title, content, true);
    box->actionName = QLatin1String(actionName);
    QObject::connect(box, &QToolBoxWidget::actionTrigged, panel, slot);
    sections->addWidget(box);
    return box;
}

} // namespace PXPanelForm
