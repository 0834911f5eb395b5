#pragma once

#include "panels/PXStylizeListFrame.h"

// The AI Cartoonization tool: the photo drawn as a cartoon by one of two
// models (Classic, the lifestyle model; Portrait, for busts and selfies).
class PXCartoonFrame : public PXStylizeListFrame
{
    Q_OBJECT
public:
    explicit PXCartoonFrame(QWidget* parent = nullptr);
    ~PXCartoonFrame() override;

    void initFrame();
    // The ids of a section in display order (only section 0 has any).
    static QList<int> effects(int section);
    static QString effectName(int id);

protected:
    QList<int> sectionEntries(int section) const override { return effects(section); }
    QString entryName(int id) const override { return effectName(id); }
};
