/*
 * Each constructor only sets the object name by which findChild() and style sheets can address the
 * frame.
 */
#include "app/PXPagePlaceholders.h"

PXEditorPlaceholder::PXEditorPlaceholder(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PXEditingFrame"));
}

PXToolsPlaceholder::PXToolsPlaceholder(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PXToolsFrame"));
}
