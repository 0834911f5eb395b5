/*
 * Feeds the stylizing panel from one table of cartoon looks: effects takes a section's ids from it
 * and effectName an id's caption, so both follow the same rows.
 */
#include "panels/PXCartoonFrame.h"

#include <QLabel>

#include <iterator>

namespace {

const PXLook kCartoons[] = {
    {PXStyleOriginal, 0, QT_TRANSLATE_NOOP("PXCartoonFrame", "Original"), true},
    {PXStyleClassic, 0, QT_TRANSLATE_NOOP("PXCartoonFrame", "Classic"), true},
    {PXStylePortrait, 0, QT_TRANSLATE_NOOP("PXCartoonFrame", "Portrait"), true},
};
constexpr int kCartoonCount = int(std::size(kCartoons));

} // namespace

PXCartoonFrame::PXCartoonFrame(QWidget* parent) : PXStylizeListFrame(parent)
{
    setupUi("PXCartoonFrame", NoteBox::Vertical);
    noteLabel()->setText(tr("Note: Portrait mode is only suitable for busts or selfies."));
    initFrame();
}

PXCartoonFrame::~PXCartoonFrame() = default;

void PXCartoonFrame::initFrame()
{
    initList({tr("AI Cartoonization")});
}

QList<int> PXCartoonFrame::effects(int section)
{
    return idsOf(kCartoons, kCartoonCount, section);
}

QString PXCartoonFrame::effectName(int id)
{
    // The map is built once, on the first call; an id that has no row gives an empty string.
    static const QMap<int, QString> names = namesOf("PXCartoonFrame", kCartoons, kCartoonCount);
    return names.value(id);
}
