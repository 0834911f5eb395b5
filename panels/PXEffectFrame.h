#pragma once

#include "panels/PXPreviewListFrame.h"
#include "pipeline/PXEffectEngineController.h"

// The Filters tool: the OpenCV looks and film looks of the effect controller
// in three sections ("Filters" with Original, "Classic", "Black and White
// Film"), all in one exclusive group. The entry ids are the controller's
// effect types. Frosted Glass runs with the value 20; Painterly with one
// chosen from the photo's size and whether faces were found in it.
class PXEffectFrame : public PXPreviewListFrame
{
    Q_OBJECT
public:
    explicit PXEffectFrame(QWidget* parent = nullptr);
    ~PXEffectFrame() override;

    void initFrame();
    // The ids of a section in display order (sections 0, 1 and 2).
    static QList<int> effects(int section);
    static QString effectName(int id);

    std::shared_ptr<PXEffectEngineController> engineController();
    const tagEffectParam& effectParameters() const { return effectParam; }

public Q_SLOTS:
    void onEffectToggled(int id, bool checked);

protected:
    QList<int> sectionEntries(int section) const override { return effects(section); }
    QString entryName(int id) const override { return effectName(id); }
    std::shared_ptr<PXBaseEngineController> createController() const override;
    void controllerOpened(PXBaseEngineController& controller) override;
    void setPreviewLook(PXBaseEngineController& controller, int id) override;
    QImage previewImage(PXBaseEngineController& controller, const QImage& thumbnail) override;
    std::function<void()> keepRunLook(PXBaseEngineController& controller) override;
    void lookRestored(PXBaseEngineController& controller) override;

private:
    tagEffectParam effectParam;
};
