/*
 * Supplies the painting styles to the shared list panel from one table, whose row order is the
 * display order. The constructor builds the form first and the list second, since the list is
 * placed inside the form.
 */
#include "panels/PXStyleFrame.h"

#include <iterator>

namespace {

// Starry Night stands before Udine.
const PXLook kStyles[] = {
    {PXStyleOriginal, 0, QT_TRANSLATE_NOOP("PXStyleFrame", "Original"), true},
    {PXStyleVanGogh, 0, QT_TRANSLATE_NOOP("PXStyleFrame", "Van Gogh"), true},
    {PXStyleMonet, 0, QT_TRANSLATE_NOOP("PXStyleFrame", "Monet"), true},
    {PXStyleCezanne, 0, QT_TRANSLATE_NOOP("PXStyleFrame", "Cezanne"), true},
    {PXStyleUkiyoe, 0, QT_TRANSLATE_NOOP("PXStyleFrame", "Ukiyoe"), true},
    {PXStyleCandy, 0, QT_TRANSLATE_NOOP("PXStyleFrame", "Candy"), true},
    {PXStyleMosaic, 0, QT_TRANSLATE_NOOP("PXStyleFrame", "Mosaic"), true},
    {PXStylePointillism, 0, QT_TRANSLATE_NOOP("PXStyleFrame", "Pointillism"), true},
    {PXStyleNeonLight, 0, QT_TRANSLATE_NOOP("PXStyleFrame", "Neon Light"), true},
    {PXStyleStarryNight, 0, QT_TRANSLATE_NOOP("PXStyleFrame", "Starry Night"), true},
    {PXStyleUdine, 0, QT_TRANSLATE_NOOP("PXStyleFrame", "Udine"), true},
};
constexpr int kStyleCount = int(std::size(kStyles));

} // namespace

PXStyleFrame::PXStyleFrame(QWidget* parent) : PXStylizeListFrame(parent)
{
    setupUi("PXStyleFrame", NoteBox::None);
    initFrame();
}

PXStyleFrame::~PXStyleFrame() = default;

void PXStyleFrame::initFrame()
{
    initList({tr("AI Style Transfer")});
}

// Every row of the table has section 0, so any other section gives an empty list.
QList<int> PXStyleFrame::effects(int section)
{
    return idsOf(kStyles, kStyleCount, section);
}

QString PXStyleFrame::effectName(int id)
{
    // Built once, on the first call, so the captions stay in the language that was active then. An
    // id outside the table gives an empty string.
    static const QMap<int, QString> names = namesOf("PXStyleFrame", kStyles, kStyleCount);
    return names.value(id);
}
