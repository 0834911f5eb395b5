/*
 * Shows a toast for the first failed save, then stays quiet until a successful save clears the
 * shared flag.
 */
#include "app/PXSettingsNotice.h"

#include "app/PXToastMessage.h"

#include <QWidget>

void PXSettingsNotice::report(bool saved, QWidget* over)
{
    if (saved) {
        told = false;
        return;
    }
    // A failure without a widget leaves the flag clear, so the next one can still be shown.
    if (told || !over)
        return;
    told = true;
    PXToastMessage::show(tr("Your settings could not be saved."), 2000, over->window(), 0.5, 0.5);
}
