/*
 * Ties a list of looks to a stylize controller: the checked entry's id becomes the controller's
 * styleId, and the document is then asked for a run. Previews borrow the same styleId, which the
 * base class saves and puts back under the controller's lock.
 */
#include "panels/PXStylizeListFrame.h"

#include "pipeline/PXEngineDataSource.h"

#include <QButtonGroup>
#include <QMutexLocker>

namespace {

// The unchecked cast relies on createController making this class.
PXStylizeEngineController& stylize(PXBaseEngineController& controller)
{
    return static_cast<PXStylizeEngineController&>(controller);
}

} // namespace

PXStylizeListFrame::PXStylizeListFrame(QWidget* parent) : PXPreviewListFrame(parent) {}

PXStylizeListFrame::~PXStylizeListFrame() = default;

void PXStylizeListFrame::initList(const QStringList& sectionTitles)
{
    buildList(sectionTitles);
    connect(buttonGroup, &QButtonGroup::idToggled, this, &PXStylizeListFrame::onEffectToggled);
}

std::shared_ptr<PXBaseEngineController> PXStylizeListFrame::createController() const
{
    return std::make_shared<PXStylizeEngineController>();
}

std::shared_ptr<PXStylizeEngineController> PXStylizeListFrame::engineController()
{
    return std::dynamic_pointer_cast<PXStylizeEngineController>(openedController());
}

void PXStylizeListFrame::onEffectToggled(int id, bool checked)
{
    // Moving from entry 0 to 3 toggles both buttons; only the newly checked one starts a run.
    if (!checked)
        return;
    std::shared_ptr<PXStylizeEngineController> c = engineController();
    if (!c || !dataSource)
        return;
    {
        QMutexLocker locker(&c->mutex());
        c->styleId = enPXStyleID(id);
    }
    dataSource->asyncRun(c);
}

void PXStylizeListFrame::setPreviewLook(PXBaseEngineController& controller, int id)
{
    stylize(controller).styleId = enPXStyleID(id);
}

QImage PXStylizeListFrame::previewImage(PXBaseEngineController& controller, const QImage& thumbnail)
{
    return stylize(controller).runEngine(thumbnail);
}

std::function<void()> PXStylizeListFrame::keepRunLook(PXBaseEngineController& controller)
{
    PXStylizeEngineController* c = &stylize(controller);
    const enPXStyleID kept = c->styleId.load();
    // Takes no lock and holds a plain pointer, so the caller must hold the lock and keep the
    // controller alive.
    return [c, kept]() { c->styleId = kept; };
}
