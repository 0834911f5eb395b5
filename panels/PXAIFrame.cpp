/*
 * Lists the AI functions as entries, each with a preview, and runs the chosen one on the open
 * photo. A toggled entry becomes the function in the panel's parameters, which go to the
 * controller before the data source starts the run. The preview overrides work on the controller
 * they are given and leave the panel's own parameters alone until lookRestored reads them back.
 */
#include "panels/PXAIFrame.h"

#include "pipeline/PXEngineDataSource.h"

#include <QButtonGroup>
#include <QLabel>

#include <iterator>

namespace {

// QT_TRANSLATE_NOOP only marks the texts for translation and leaves them as they are; modelName
// passes the same context, "PXAIFrame", to namesOf.
const PXLook kModels[] = {
    {PXAIParameters::AI_NONE, 0, QT_TRANSLATE_NOOP("PXAIFrame", "Original"), true},
    {PXAIParameters::AI_LOWLIGHT, 0, QT_TRANSLATE_NOOP("PXAIFrame", "Lowlight Recovery"), true},
    {PXAIParameters::AI_DENOISE, 0, QT_TRANSLATE_NOOP("PXAIFrame", "Noise Reduction"), true},
    {PXAIParameters::AI_DEHAZE, 0, QT_TRANSLATE_NOOP("PXAIFrame", "Haze Removal"), true},
};
constexpr int kModelCount = int(std::size(kModels));

// The cast is unchecked, so it is valid only for a controller of the type createController makes.
PXAIEngineController& ai(PXBaseEngineController& controller)
{
    return static_cast<PXAIEngineController&>(controller);
}

} // namespace

PXAIFrame::PXAIFrame(QWidget* parent) : PXPreviewListFrame(parent)
{
    // Comes first, because retranslateUi writes to the note label.
    setupUi("PXAIFrame", NoteBox::Horizontal);
    retranslateUi();
    initFrame();
}

PXAIFrame::~PXAIFrame() = default;

void PXAIFrame::retranslateUi()
{
    noteLabel()->setText(tr("The performance of AI inference depends on your hardware and memory, and it may take "
                            "longer for large size image. "));
}

void PXAIFrame::initFrame()
{
    buildList({tr("AI Retouch")});
    // Connected after the list is built, so a toggle made while building cannot start a run.
    connect(buttonGroup, &QButtonGroup::idToggled, this, &PXAIFrame::onModelToggled);
}

QList<int> PXAIFrame::models(int section)
{
    return idsOf(kModels, kModelCount, section);
}

QString PXAIFrame::modelName(int id)
{
    static const QMap<int, QString> names = namesOf("PXAIFrame", kModels, kModelCount);
    // An id that is not in the table gives an empty string.
    return names.value(id);
}

std::shared_ptr<PXBaseEngineController> PXAIFrame::createController() const
{
    return std::make_shared<PXAIEngineController>();
}

std::shared_ptr<PXAIEngineController> PXAIFrame::engineController()
{
    return std::dynamic_pointer_cast<PXAIEngineController>(openedController());
}

void PXAIFrame::onModelToggled(int id, bool checked)
{
    // The signal also reports the entry being switched off; only the one switched on starts a run.
    if (!checked)
        return;
    std::shared_ptr<PXAIEngineController> c = engineController();
    if (!c || !dataSource)
        return;
    parameters.function = PXAIParameters::enAIFunction(id);
    c->setAIEngineParam(parameters);
    dataSource->asyncRun(c);
}

void PXAIFrame::setPreviewLook(PXBaseEngineController& controller, int id)
{
    // A fresh parameter set, so previewing an entry does not change the user's choice in
    // `parameters`.
    PXAIParameters look;
    look.function = PXAIParameters::enAIFunction(id);
    ai(controller).setAIEngineParam(look);
}

QImage PXAIFrame::previewImage(PXBaseEngineController& controller, const QImage& thumbnail)
{
    return ai(controller).runEngine(thumbnail);
}

std::function<void()> PXAIFrame::keepRunLook(PXBaseEngineController& controller)
{
    PXAIEngineController* c = &ai(controller);
    // The parameters are copied before previews overwrite them, but the controller is held by
    // plain pointer, so the returned function must not be called after the controller is gone.
    const PXAIParameters kept = c->aiEngineParam();
    return [c, kept]() { c->setAIEngineParam(kept); };
}

void PXAIFrame::lookRestored(PXBaseEngineController& controller)
{
    parameters = ai(controller).aiEngineParam();
}
