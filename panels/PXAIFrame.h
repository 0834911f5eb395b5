#pragma once

#include "panels/PXPreviewListFrame.h"
#include "pipeline/PXAIEngineController.h"

// The AI Retouch tool: low-light recovery, noise reduction and haze removal
// by neural networks, each entry previewed on the photo. The entry ids are
// the AI controller's functions.
class PXAIFrame : public PXPreviewListFrame
{
    Q_OBJECT
public:
    explicit PXAIFrame(QWidget* parent = nullptr);
    ~PXAIFrame() override;

    void initFrame();
    // The ids of a section in display order (only section 0 has any).
    static QList<int> models(int section);
    static QString modelName(int id);

    std::shared_ptr<PXAIEngineController> engineController();
    const PXAIParameters& aiParameters() const { return parameters; }

public Q_SLOTS:
    void onModelToggled(int id, bool checked);

protected:
    QList<int> sectionEntries(int section) const override { return models(section); }
    QString entryName(int id) const override { return modelName(id); }
    std::shared_ptr<PXBaseEngineController> createController() const override;
    void setPreviewLook(PXBaseEngineController& controller, int id) override;
    QImage previewImage(PXBaseEngineController& controller, const QImage& thumbnail) override;
    std::function<void()> keepRunLook(PXBaseEngineController& controller) override;
    void lookRestored(PXBaseEngineController& controller) override;

private:
    void retranslateUi();

    PXAIParameters parameters;
};
