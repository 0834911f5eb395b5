/*
 * Loads a film table, by default from the Qt resources, whole into memory.
 */
#include "pipeline/PXFilmTable.h"

#include <QFile>

QByteArray PXFilmTable::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
