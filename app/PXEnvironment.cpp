/*
 * Supplies the program's identity, settings file, update address and language names from fixed
 * values and two objects built on first use. env() takes its name and language map from other
 * functions here, and checkUpdateUrl() reads through defaultSettings(), so either may be what
 * creates the settings object. Both objects are handed out as plain pointers that callers share
 * and must not delete.
 */
#include "app/PXEnvironment.h"

#include "app/KVEnv.h"
#include "app/PXSiteConfig.h"

#include <QSettings>

#ifndef PX_VERSION
#define PX_VERSION "1.0.0"
#endif

QString PXEnvironment::applicationName()
{
    return QStringLiteral("Korvane Pictavo");
}

QString PXEnvironment::applicationVersion()
{
    return QStringLiteral(PX_VERSION);
}

int PXEnvironment::applicationId()
{
    return KVEnv::AppPictavo;
}

int PXEnvironment::channel()
{
    return 0;
}

KVEnv* PXEnvironment::env()
{
    static KVEnv* env = new KVEnv(KVEnv::AppPictavo, applicationName(), 0, PXOEM::languageMap(), nullptr);
    return env;
}

QSettings* PXEnvironment::defaultSettings()
{
    // The relative name is resolved against the current folder at the first call, so changing
    // folder later does not switch files.
    static QSettings* settings = new QSettings(QStringLiteral("Settings.ini"), QSettings::IniFormat);
    return settings;
}

QString PXEnvironment::checkUpdateUrl()
{
    // The built-in address is used only when the key is absent; a key present with an empty value
    // gives an empty string.
    return defaultSettings()
        ->value(QStringLiteral("checkupdate/url"), QString::fromLatin1(PXSiteConfig::kDefaultUpdateUrl))
        .toString();
}

QMap<QLocale::Language, QString> PXOEM::languageMap()
{
    return KVEnv::languageMap();
}

QLocale::Language PXOEM::language()
{
    return QLocale().language();
}

QString PXOEM::languageName(QLocale::Language language)
{
    // A language without a case takes the default, so Korean, like English itself, gives
    // "English".
    switch (language) {
    case QLocale::Arabic: return QStringLiteral("العربية");
    case QLocale::Chinese: return QStringLiteral("中文");
    case QLocale::Danish: return QStringLiteral("Dansk");
    case QLocale::Dutch: return QStringLiteral("Nederlands");
    case QLocale::French: return QStringLiteral("Français");
    case QLocale::German: return QStringLiteral("Deutsch");
    case QLocale::Greek: return QStringLiteral("Ελληνικά");
    case QLocale::Italian: return QStringLiteral("Italiano");
    case QLocale::Japanese: return QStringLiteral("日本語");
    case QLocale::NorwegianBokmal: return QStringLiteral("Norsk");
    case QLocale::Portuguese: return QStringLiteral("Português");
    case QLocale::Russian: return QStringLiteral("Русский");
    case QLocale::Spanish: return QStringLiteral("Español");
    case QLocale::Swedish: return QStringLiteral("Svenska");
    case QLocale::Turkish: return QStringLiteral("Türkçe");
    default: return QStringLiteral("English");
    }
}
