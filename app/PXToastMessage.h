#pragma once

#include <QString>

class QToast;
class QWidget;

// A short message in the application's look, white text on a translucent
// grey panel, that floats over a widget for a while and then fades away.
class PXToastMessage
{
public:
    // Shows `text` over `parent` with its centre at x, y (fractions of the
    // parent's size) for `milliseconds` before it fades. The toast deletes
    // itself once it has gone.
    static QToast* show(const QString& text, int milliseconds, QWidget* parent, double x, double y);
};
