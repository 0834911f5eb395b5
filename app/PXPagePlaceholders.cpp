#include "app/PXPagePlaceholders.h"

PXBrowserPlaceholder::PXBrowserPlaceholder(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PXBrowserFrame"));
}

void PXBrowserPlaceholder::addFiles(const QStringList& files)
{
    for (const QString& f : files) {
        if (!m_files.contains(f))
            m_files.append(f);
    }
    Q_EMIT countChanged(int(m_files.size()));
}

void PXBrowserPlaceholder::active()
{
    Q_EMIT countChanged(int(m_files.size()));
}

PXEditorPlaceholder::PXEditorPlaceholder(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PXEditingFrame"));
}

PXToolsPlaceholder::PXToolsPlaceholder(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PXToolsFrame"));
}
