#include "widgets/ClickableLabel.h"

ClickableLabel::ClickableLabel(QWidget* parent, Qt::WindowFlags f) : QLabel(parent, f) {}

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent, Qt::WindowFlags f)
    : QLabel(text, parent, f)
{
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent*)
{
    // Any button counts, and the pointer may have left the label meanwhile.
    Q_EMIT clicked();
}
