#pragma once

#include <QLocale>
#include <QMap>
#include <QString>

class KVEnv;
class QSettings;

// The application's identity and its process-wide environment objects.
class PXEnvironment
{
public:
    static QString applicationName();
    static QString applicationVersion();
    static int applicationId();
    static int channel();
    // Created on first use and kept for the life of the process.
    static KVEnv* env();
    // The read-only Settings.ini of the process's current folder.
    static QSettings* defaultSettings();
    static QString checkUpdateUrl();
};

// The interface languages and their native names.
class PXOEM
{
public:
    static QMap<QLocale::Language, QString> languageMap();
    // The language of a default-constructed QLocale (the system language).
    static QLocale::Language language();
    static QString languageName(QLocale::Language language);
};
