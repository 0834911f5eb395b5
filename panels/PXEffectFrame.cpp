/*
 * Turns a choice in a list of effects into parameters for the effect controller and starts the
 * document's run with them. The table supplies ids, sections, captions and preview values;
 * captions missing there are taken from the controller's film looks. Previews and runs go through
 * the same kind of controller, which holds one set of parameters: setPreviewLook overwrites it,
 * and the function from keepRunLook puts it back. The member effectParam is the panel's own copy,
 * refreshed by lookRestored.
 */
#include "panels/PXEffectFrame.h"

#include "pipeline/PXEngineDataSource.h"
#include "widgets/QWaitingDialog.h"

#include <QButtonGroup>
#include <QMutexLocker>

#include <iterator>

namespace {

// The two looks whose value onEffectToggled sets. Table ids are passed on as the controller's
// effect type, so they cannot be renumbered here alone.
enum : int { FrostedGlass = 6, Painterly = 8 };

// Sections 0 "Filters", 1 "Classic", 2 "Black and White Film"; the film
// names are the film looks' own, shown as written in every language.
const PXLook kEffects[] = {
    {0, 0, QT_TRANSLATE_NOOP("PXEffectFrame", "Original"), true},
    {1, 1, QT_TRANSLATE_NOOP("PXEffectFrame", "Lomo"), true},
    {4, 1, QT_TRANSLATE_NOOP("PXEffectFrame", "Vivid"), true},
    {2, 1, QT_TRANSLATE_NOOP("PXEffectFrame", "Soft Light"), true},
    {3, 1, QT_TRANSLATE_NOOP("PXEffectFrame", "Dark Light"), true},
    {5, 1, QT_TRANSLATE_NOOP("PXEffectFrame", "Super Nature"), true},
    {14, 1, QT_TRANSLATE_NOOP("PXEffectFrame", "Chill"), true},
    {15, 1, QT_TRANSLATE_NOOP("PXEffectFrame", "Psychedelic"), true},
    {7, 1, QT_TRANSLATE_NOOP("PXEffectFrame", "Old Photo"), true},
    {FrostedGlass, 1, QT_TRANSLATE_NOOP("PXEffectFrame", "Frosted Glass"), true, 4},
    {Painterly, 1, QT_TRANSLATE_NOOP("PXEffectFrame", "Painterly"), true, 1},
    {13, 1, QT_TRANSLATE_NOOP("PXEffectFrame", "Color Superimpose"), true},
    {12, 1, QT_TRANSLATE_NOOP("PXEffectFrame", "Super B/W"), true},
    {9, 1, QT_TRANSLATE_NOOP("PXEffectFrame", "Pencil Sketch"), true},
    {16, 2, nullptr, false},
    {17, 2, nullptr, false},
    {18, 2, nullptr, false},
    {19, 2, nullptr, false},
    {20, 2, nullptr, false},
    {21, 2, nullptr, false},
    {22, 2, nullptr, false},
    {23, 2, nullptr, false},
    {24, 2, nullptr, false},
};
constexpr int kEffectCount = int(std::size(kEffects));

const PXLook* look(int id)
{
    // An id without a row gives null, which the callers test for.
    for (const PXLook& l : kEffects) {
        if (l.id == id)
            return &l;
    }
    return nullptr;
}

// The neighbourhood of the painterly effect: wider for larger photos, and
// narrower where faces are, which it would smear.
int painterlyValue(int width, int height, bool faces)
{
    // Either side below a limit is enough, so the shorter side decides: 4000 x 900 gives 4, or 2
    // with faces, and 6000 x 4000 gives 18, or 12 with faces.
    if (width < 200 || height < 200)
        return 2;
    if (width < 1000 || height < 1000)
        return faces ? 2 : 4;
    if (width < 3000 || height < 3000)
        return faces ? 6 : 10;
    return faces ? 12 : 18;
}

PXEffectEngineController& effect(PXBaseEngineController& controller)
{
    // The cast is not checked at run time; it relies on the controller being of the type that
    // createController makes.
    return static_cast<PXEffectEngineController&>(controller);
}

} // namespace

PXEffectFrame::PXEffectFrame(QWidget* parent) : PXPreviewListFrame(parent)
{
    setupUi("PXEffectFrame", NoteBox::None);
    initFrame();
}

PXEffectFrame::~PXEffectFrame() = default;

void PXEffectFrame::initFrame()
{
    buildList({tr("Filters"), tr("Classic"), tr("Black and White Film")});
    connect(buttonGroup, &QButtonGroup::idToggled, this, &PXEffectFrame::onEffectToggled);
}

QList<int> PXEffectFrame::effects(int section)
{
    return idsOf(kEffects, kEffectCount, section);
}

QString PXEffectFrame::effectName(int id)
{
    static const QMap<int, QString> names = [] {
        QMap<int, QString> m = namesOf("PXEffectFrame", kEffects, kEffectCount);
        for (int type = PXEffectEngineController::FirstFilmLook; type <= PXEffectEngineController::LastFilmLook;
             ++type) {
            // Only film looks that have a row without a caption get their name here; other rows
            // keep what namesOf gave them.
            const PXLook* entry = look(type);
            if (entry && !entry->caption)
                m.insert(type, QString::fromUtf8(PXEffectEngineController::filmLook(type)->name));
        }
        return m;
    }();
    return names.value(id);
}

std::shared_ptr<PXBaseEngineController> PXEffectFrame::createController() const
{
    return std::make_shared<PXEffectEngineController>();
}

void PXEffectFrame::controllerOpened(PXBaseEngineController& controller)
{
    // The faces inside the crop decide the Painterly value and are
    // retouched before Super Nature, Painterly and Super B/W.
    controller.detectFace(dataSource->transform, dataSource->faces);
}

std::shared_ptr<PXEffectEngineController> PXEffectFrame::engineController()
{
    return std::dynamic_pointer_cast<PXEffectEngineController>(openedController());
}

void PXEffectFrame::onEffectToggled(int id, bool checked)
{
    // A new choice also reports the button that was left, with checked false; only the button
    // taken starts a run.
    if (!checked)
        return;
    std::shared_ptr<PXEffectEngineController> c = engineController();
    if (!c || !dataSource)
        return;
    if (dataSource->facesPending()) {
        // The looks retouch the photo's faces: a choice made while the
        // document is still finding them waits for them behind the busy
        // sign, then takes them (a restore ends the wait without faces).
        QWaitingDialog dialog(this);
        dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        connect(dataSource.get(), &PXEngineDataSource::facesFound, &dialog, &QDialog::close);
        connect(dataSource.get(), &PXEngineDataSource::dataRestored, &dialog, &QDialog::close);
        dialog.exec();
        // exec runs an event loop, so the document may have gone or been restored meanwhile. A
        // restore can replace the controller, and the choice is then dropped rather than run on
        // the old one.
        if (!dataSource || dataSource->facesPending() || c != engineController())
            return;
        // The controller was opened while the faces were still being found, so detection inside
        // the crop is repeated now that the document has them.
        controllerOpened(*c);
    }
    if (id == FrostedGlass)
        effectParam.value = 20;
    if (id == Painterly) {
        const PXBGRData* image = c->imageData();
        // The size is that of the controller's image; a missing image counts as 0 x 0 and gets the
        // smallest value, 2.
        effectParam.value = painterlyValue(image ? image->width : 0, image ? image->height : 0, !c->faces().empty());
    }
    effectParam.type = id;
    // Set before asyncRun, so that the run starts with this look.
    c->setEffectParam(effectParam);
    dataSource->asyncRun(c);
}

void PXEffectFrame::setPreviewLook(PXBaseEngineController& controller, int id)
{
    // A local set, so previews leave the panel's effectParam alone. The value comes from the
    // table: 4 for Frosted Glass, where a run uses 20, and 1 for Painterly, where a run uses 2 to
    // 18.
    tagEffectParam preview;
    preview.type = id;
    if (const PXLook* entry = look(id))
        preview.value = entry->previewValue;
    effect(controller).setEffectParam(preview);
}

QImage PXEffectFrame::previewImage(PXBaseEngineController& controller, const QImage& thumbnail)
{
    // Runs with the parameters the controller holds at that moment, so setPreviewLook has to come
    // first.
    return effect(controller).runEngine(thumbnail);
}

std::function<void()> PXEffectFrame::keepRunLook(PXBaseEngineController& controller)
{
    PXEffectEngineController* c = &effect(controller);
    // The parameters are copied but the controller is held as a plain pointer, so the returned
    // function may only be called while that controller exists.
    const tagEffectParam kept = c->effectParam();
    return [c, kept]() { c->setEffectParam(kept); };
}

void PXEffectFrame::lookRestored(PXBaseEngineController& controller)
{
    // Without this copy the next choice would start from the panel's older parameters, as
    // onEffectToggled changes only the type and, for two looks, the value.
    effectParam = effect(controller).effectParam();
}
