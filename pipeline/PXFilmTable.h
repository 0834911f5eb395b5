#pragma once

#include <QByteArray>
#include <QString>

// The compiled-in film table of the film looks, read for the film engine.
class PXFilmTable
{
public:
    static QString resourcePath() { return QStringLiteral(":/film/data/filmdata/film.data"); }
    // The bytes of the table at `path`; empty when it cannot be read.
    static QByteArray read(const QString& path = resourcePath());
};
