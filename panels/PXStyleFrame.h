#pragma once

#include "panels/PXStylizeListFrame.h"

// The AI Style Transfer tool: the photo repainted in one of ten painting
// styles, each a sealed model file of the bundle.
class PXStyleFrame : public PXStylizeListFrame
{
    Q_OBJECT
public:
    explicit PXStyleFrame(QWidget* parent = nullptr);
    ~PXStyleFrame() override;

    void initFrame();
    // The ids of a section in display order (only section 0 has any).
    static QList<int> effects(int section);
    static QString effectName(int id);

protected:
    QList<int> sectionEntries(int section) const override { return effects(section); }
    QString entryName(int id) const override { return effectName(id); }
};
