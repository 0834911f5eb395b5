#pragma once

#include "panels/PXPreviewListFrame.h"
#include "pipeline/PXStylizeEngineController.h"

// What the AI Cartoonization and AI Style Transfer panels share: their
// entries are style ids of the style controller, which a choice writes into
// the controller directly (the panels keep no record of their own).
class PXStylizeListFrame : public PXPreviewListFrame
{
    Q_OBJECT
public:
    ~PXStylizeListFrame() override;

    std::shared_ptr<PXStylizeEngineController> engineController();

public Q_SLOTS:
    void onEffectToggled(int id, bool checked);

protected:
    explicit PXStylizeListFrame(QWidget* parent);

    // The sections and the connection of the choice slot.
    void initList(const QStringList& sectionTitles);

    std::shared_ptr<PXBaseEngineController> createController() const override;
    void setPreviewLook(PXBaseEngineController& controller, int id) override;
    QImage previewImage(PXBaseEngineController& controller, const QImage& thumbnail) override;
    std::function<void()> keepRunLook(PXBaseEngineController& controller) override;
};
