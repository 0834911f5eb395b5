#pragma once

#include <QCoreApplication>

class QWidget;

// Tells the user when a choice could not be saved to the settings file (a
// folder that cannot be written, a full disk): one toast for a run of
// failed writes, and the next only once a write has succeeded again.
class PXSettingsNotice
{
    Q_DECLARE_TR_FUNCTIONS(PXSettingsNotice)

public:
    // `saved` is what a PXSettings setter returned; the toast shows over
    // the window of `over`.
    static void report(bool saved, QWidget* over);

private:
    static inline bool told = false;
};
