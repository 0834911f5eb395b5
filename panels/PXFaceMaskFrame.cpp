/*
 * Keeps one mask record per detected face and lets three exclusive check box groups edit the
 * record of the selected face. A choice goes from the group's signal into masks and then through
 * runEngine, which gives all records to the controller and asks the data source for a run. The
 * records, the controller's faces and the rectangles sent to the tools frame share one order, so a
 * single index names the same face in all three. Restored data or newly found faces rebuild all of
 * them through onDataSourceRestored, while a changed transform only moves the rectangles.
 */
#include "panels/PXFaceMaskFrame.h"

#include "panels/PXToolsFrame.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/PXFaceEngineController.h"
#include "pipeline/PXImageCompose.h"
#include "widgets/QBusyIndicator.h"
#include "widgets/QHistogramWidget.h"
#include "widgets/QToolBoxWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMutexLocker>
#include <QSignalBlocker>
#include <QVBoxLayout>

PXFaceMaskFrame::PXFaceMaskFrame(QWidget* parent) : PXProcessingFrame(parent)
{
    // setupUi has to come first, because initFrame groups the check boxes it creates.
    setupUi();
    initFrame();
}

PXFaceMaskFrame::~PXFaceMaskFrame()
{
    // The groups are created without a parent, so nothing else deletes them. The check boxes
    // belong to the widget tree and are not deleted with their group.
    delete typeGroup;
    delete strengthGroup;
    delete shapeGroup;
}

void PXFaceMaskFrame::setupUi()
{
    form.setupUi(this, "PXFaceMaskFrame", 563);

    faceMasoicWidget = new QWidget(form.scrollAreaWidgetContents);
    faceMasoicWidget->setObjectName(QStringLiteral("faceMasoicWidget"));
    auto* verticalLayout_3 = new QVBoxLayout(faceMasoicWidget);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(9);
    {
        const QMargins m = verticalLayout_3->contentsMargins();
        verticalLayout_3->setContentsMargins(13, m.top(), 13, m.bottom());
    }
    maskOptionWidget = new QWidget(faceMasoicWidget);
    maskOptionWidget->setObjectName(QStringLiteral("maskOptionWidget"));
    auto* verticalLayout_2 = new QVBoxLayout(maskOptionWidget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(9);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    // Both helpers append to the same layout, so the order of the calls below is the order on
    // screen.
    auto addLabel = [this, verticalLayout_2](const char* name) {
        auto* l = new QLabel(maskOptionWidget);
        l->setObjectName(QLatin1String(name));
        verticalLayout_2->addWidget(l);
        return l;
    };
    auto addCheck = [this, verticalLayout_2](const char* name) {
        auto* c = new QCheckBox(maskOptionWidget);
        c->setObjectName(QLatin1String(name));
        verticalLayout_2->addWidget(c);
        return c;
    };
    tipsLabel = addLabel("tipsLabel");
    tipsLabel->setWordWrap(true);
    tipsLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    verticalLayout_2->addWidget(PXPanelForm::makeLine(maskOptionWidget, "line_3", PXPanelForm::GreyRule));
    label = addLabel("label");
    nomaskChck = addCheck("nomaskChck");
    mosaicChck = addCheck("mosaicChck");
    glassChck = addCheck("glassChck");
    verticalLayout_2->addWidget(PXPanelForm::makeLine(maskOptionWidget, "line_4", PXPanelForm::GreyRule));
    label_2 = addLabel("label_2");
    lowChck = addCheck("lowChck");
    mediumChck = addCheck("mediumChck");
    highChck = addCheck("highChck");
    verticalLayout_2->addWidget(PXPanelForm::makeLine(maskOptionWidget, "line_2", PXPanelForm::GreyRule));
    label_3 = addLabel("label_3");
    roundedChck = addCheck("roundedChck");
    ellipseChck = addCheck("ellipseChck");
    verticalLayout_3->addWidget(maskOptionWidget);

    // These two go below the scroll area, outside faceMasoicWidget, and so can be shown while the
    // controls are hidden.
    warningWidget = PXPanelForm::makeWarningWidget(this, iconLabel, faceLabel);
    form.verticalLayout_19->addWidget(warningWidget);
    searchIndicator = PXPanelForm::makeFaceSearchIndicator(this);
    form.verticalLayout_19->addWidget(searchIndicator);

    label->setText(tr("Mask Mode"));
    nomaskChck->setText(tr("None"));
    mosaicChck->setText(tr("Mosaic"));
    glassChck->setText(tr("Blur"));
    label_2->setText(tr("Strength"));
    lowChck->setText(tr("Low"));
    mediumChck->setText(tr("Medium"));
    highChck->setText(tr("High"));
    label_3->setText(tr("Shape"));
    roundedChck->setText(tr("Rounded Box"));
    ellipseChck->setText(tr("Ellipse"));
}

void PXFaceMaskFrame::initFrame()
{
    // Numbers the boxes from 0 in the order given. These ids are written straight into a record's
    // type, strength and shape and used to find the button again, so the order in each list must
    // match the values of PXFaceMask.
    auto group = [](std::initializer_list<QCheckBox*> boxes) {
        auto* g = new QButtonGroup;
        g->setExclusive(true);
        int id = 0;
        for (QCheckBox* b : boxes)
            g->addButton(b, id++);
        return g;
    };
    typeGroup = group({nomaskChck, mosaicChck, glassChck});
    strengthGroup = group({lowChck, mediumChck, highChck});
    shapeGroup = group({roundedChck, ellipseChck});
    // An exclusive group reports a new choice twice, once for the box that goes off and once for
    // the one that goes on; the slots act only on the second.
    connect(typeGroup, &QButtonGroup::idToggled, this, &PXFaceMaskFrame::onMaskTypeToggled);
    connect(strengthGroup, &QButtonGroup::idToggled, this, &PXFaceMaskFrame::onMaskStrengthToggled);
    connect(shapeGroup, &QButtonGroup::idToggled, this, &PXFaceMaskFrame::onMaskShapeToggled);

    // The tip keeps the room of its text laid out in a column 200 wide.
    const QString tip = tr("Double click face rectangle to switch face.");
    // The height of 20 does not limit the result, since boundingRect grows downward with the
    // wrapped text. If the text takes two lines of 15 and the capital height is 9, the label keeps
    // at least 30 + 9 = 39.
    const QFontMetrics metrics(tipsLabel->font());
    const QRect room = metrics.boundingRect(QRect(0, 0, 200, 20), Qt::TextWordWrap | Qt::AlignLeft, tip);
    tipsLabel->setMinimumHeight(room.height() + metrics.capHeight());
    tipsLabel->setText(tip);
    tipsLabel->adjustSize();

    toolBox = PXPanelForm::addSection(form.scrollLayout, tr("Face Mosaic"), faceMasoicWidget, "mask", this,
                                      &PXFaceMaskFrame::onPropertyActionTrigged);

    faceLabel->setText(tr("Failed to recognize face, It is either obscured or too small."));
    iconLabel->setPixmap(PXPanelForm::warningIcon(this));
    // Shows the default choices with the groups' signals blocked, so building the panel starts no
    // run.
    updateMaskControlsAsDefault();
}

// Makes the controller on the first call that finds a document with its faces known, then reuses
// it. A null result is an ordinary answer that callers have to check.
std::shared_ptr<PXFaceEngineController> PXFaceMaskFrame::engineController()
{
    if (!controller) {
        // No controller before the document knows the photo's faces.
        if (!dataSource || dataSource->facesPending())
            return {};
        auto made = PXPanelForm::openController<PXFaceEngineController>(*dataSource);
        if (!made)
            return {};
        tagTransformInfo transform;
        {
            // Held just long enough to copy the transform; detectFace runs without the lock.
            QMutexLocker locker(&dataSource->mutex());
            transform = dataSource->transform;
        }
        made->detectFace(transform, dataSource->faces);
        // Assigned last, so displayRects and other users of the member do not meet a controller
        // that has not been given its faces.
        controller = made;
    }
    return std::dynamic_pointer_cast<PXFaceEngineController>(controller);
}

// Uses the controller only if it already exists and never makes one; without it the list is empty.
// The result follows the order of the controller's faces, which is also the order of the mask
// records.
QList<QRect> PXFaceMaskFrame::displayRects() const
{
    QList<QRect> rects;
    if (!controller || !dataSource)
        return rects;
    tagTransformInfo transform;
    {
        QMutexLocker locker(&dataSource->mutex());
        transform = dataSource->transform;
    }
    for (const auto& face : controller->faces()) {
        // Moves the face from image coordinates to coordinates inside the crop. With the crop's
        // corner at (100, 50), a face at (150, 80) lands at (50, 30). The turn comes afterwards,
        // because it works with the width and height of the crop.
        const QRect moved = face->rect.translated(-transform.crop.topLeft());
        rects.append(PXImageCompose::turnedRect(moved, transform.rotation, transform.crop.width(),
                                                transform.crop.height()));
    }
    return rects;
}

void PXFaceMaskFrame::setEngineDataSource(std::shared_ptr<PXEngineDataSource> source)
{
    // Dropped before the new source arrives, as its faces and image come from the old one.
    controller.reset();
    PXProcessingFrame::setEngineDataSource(std::move(source));
    if (!dataSource)
        return;
    connect(dataSource.get(), &PXEngineDataSource::runFinished, this, &PXFaceMaskFrame::onDataSourceRunFinished);
    connect(dataSource.get(), &PXEngineDataSource::dataRestored, this, &PXFaceMaskFrame::onDataSourceRestored);
    // Found faces take the same path as restored data, because the pending branch there leaves no
    // controller and no records behind.
    connect(dataSource.get(), &PXEngineDataSource::facesFound, this, &PXFaceMaskFrame::onDataSourceRestored);
    connect(dataSource.get(), &PXEngineDataSource::transformChanged, this,
            &PXFaceMaskFrame::onDataSourceTransformChanged);
    toolBox->setEnabled(true);
    onDataSourceRestored();
}

// Rebuilds the panel from the document's current state. Earlier mask choices are discarded, since
// they were tied to the positions of faces in the old list, and no run is started.
void PXFaceMaskFrame::onDataSourceRestored()
{
    controller.reset();
    if (dataSource && dataSource->facesPending()) {
        // The faces are still being found: the busy sign until they are in
        // (facesFound brings the panel back here).
        masks.masks.clear();
        toolBox->setEnabled(false);
        faceMasoicWidget->setVisible(false);
        warningWidget->setVisible(false);
        // Rectangles of the previous faces would otherwise stay in the view with no records behind
        // them.
        if (toolsFrame) {
            toolsFrame->setFaceRects({});
            toolsFrame->showFaceRects(false, 0);
        }
        PXPanelForm::showFaceSearch(searchIndicator, true);
        return;
    }
    PXPanelForm::showFaceSearch(searchIndicator, false);
    std::shared_ptr<PXFaceEngineController> c = engineController();
    masks.masks.clear();
    if (c) {
        tagTransformInfo transform;
        {
            QMutexLocker locker(&dataSource->mutex());
            transform = dataSource->transform;
        }
        form.histWidget->setImage(c->image(transform));
        // Appending in the controller's order is what makes an index valid for both lists. The
        // other fields of the record keep their defaults.
        for (const auto& face : c->faces()) {
            PXFaceMask mask;
            mask.rect = face->rect;
            masks.masks.append(mask);
        }
    } else {
        form.histWidget->setImage(QImage());
    }
    // The selection is set before the rectangles are shown, and the 0 passed to showFaceRects
    // below names the same face.
    if (!masks.masks.isEmpty())
        currentFace = 0;
    updateMaskControlsAsDefault();
    const bool found = !masks.masks.isEmpty();
    toolBox->setEnabled(found);
    faceMasoicWidget->setVisible(found);
    warningWidget->setVisible(!found);
    if (toolsFrame) {
        toolsFrame->setFaceRects(displayRects());
        toolsFrame->showFaceRects(true, 0);
    }
}

// Faces and records stay as they are; only their place in the view is worked out again. Passing
// currentFace keeps the selection, unlike a restore, which goes back to the first face.
void PXFaceMaskFrame::onDataSourceTransformChanged()
{
    if (masks.masks.isEmpty() || !toolsFrame)
        return;
    toolsFrame->setFaceRects(displayRects());
    toolsFrame->showFaceRects(true, currentFace);
}

void PXFaceMaskFrame::setFaceIndex(int index)
{
    // The view reports only its own rectangles, one per record; anything
    // else (-1 for none) selects nothing.
    if (index == currentFace || !hasFace(index))
        return;
    // Changing the selection only loads another record into the controls; no record changes, so no
    // run is needed.
    currentFace = index;
    updateMaskControls(masks.masks.at(index));
}

void PXFaceMaskFrame::enableStrengthAndShape(bool enabled)
{
    for (QCheckBox* b : {lowChck, mediumChck, highChck, roundedChck, ellipseChck})
        b->setEnabled(enabled);
}

// Shows a record without editing one. Blocking the group silences idToggled; otherwise each box
// set here would be treated as a user's choice, written into the current record and followed by a
// run.
void PXFaceMaskFrame::updateMaskControls(const PXFaceMask& mask)
{
    auto check = [](QButtonGroup* group, int id) {
        const QSignalBlocker blocker(group);
        if (QAbstractButton* b = group->button(id))
            b->setChecked(true);
    };
    check(typeGroup, mask.type);
    check(strengthGroup, mask.strength);
    check(shapeGroup, mask.shape);
    // Done by hand because the blocked signal does not reach onMaskTypeToggled, which otherwise
    // does this.
    enableStrengthAndShape(mask.type != PXFaceMask::None);
}

void PXFaceMaskFrame::updateMaskControlsAsDefault()
{
    updateMaskControls(PXFaceMask());
}

// Strength and shape stay in the record when None is chosen, so going from High to None and back
// to Mosaic still gives High. The boxes are enabled or disabled even when there is no face to
// write to.
void PXFaceMaskFrame::onMaskTypeToggled(int id, bool checked)
{
    if (!checked)
        return;
    if (hasFace(currentFace)) {
        masks.masks[currentFace].type = id;
        runEngine(false);
    }
    enableStrengthAndShape(id != PXFaceMask::None);
}

// The test of currentFace guards the list access below, as the index is -1 after deactive and the
// list may be empty.
void PXFaceMaskFrame::onMaskStrengthToggled(int id, bool checked)
{
    if (!checked || !hasFace(currentFace))
        return;
    masks.masks[currentFace].strength = id;
    runEngine(false);
}

void PXFaceMaskFrame::onMaskShapeToggled(int id, bool checked)
{
    if (!checked || !hasFace(currentFace))
        return;
    masks.masks[currentFace].shape = id;
    runEngine(false);
}

// Sends the records of all faces, not just the selected one, so masks set earlier on other faces
// remain part of the run.
void PXFaceMaskFrame::runEngine(bool /*flag*/)
{
    std::shared_ptr<PXFaceEngineController> c = engineController();
    if (!c || !dataSource)
        return;
    c->setFaceMaskParam(masks);
    dataSource->asyncRun(c);
}

void PXFaceMaskFrame::onPropertyActionTrigged(QString actionName)
{
    if (actionName != QLatin1String("mask"))
        return;
    // The reset covers every face, while the controls show only the selected one; one run
    // afterwards serves them all.
    for (PXFaceMask& mask : masks.masks) {
        mask.type = PXFaceMask::None;
        mask.strength = PXFaceMask::Low;
        mask.shape = PXFaceMask::RoundedBox;
    }
    updateMaskControlsAsDefault();
    runEngine(false);
}

void PXFaceMaskFrame::onDataSourceRunFinished(QImage image, int /*code*/)
{
    form.histWidget->setImage(image);
}

// Disconnects before clearing, so a late signal from the document cannot fill the panel again. The
// view's rectangles are removed too, because they belong to the tools frame and would outlast the
// records.
void PXFaceMaskFrame::deactive()
{
    if (dataSource)
        QObject::disconnect(dataSource.get(), nullptr, this, nullptr);
    dataSource.reset();
    controller.reset();
    PXPanelForm::showFaceSearch(searchIndicator, false);
    masks.masks.clear();
    currentFace = -1;
    updateMaskControlsAsDefault();
    if (toolsFrame) {
        toolsFrame->setFaceRects({});
        toolsFrame->showFaceRects(false, 0);
    }
}
