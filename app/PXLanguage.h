#pragma once

#include <QLocale>
#include <QString>

class QApplication;
class QTranslator;

// The three translation files of one interface language, as resource paths
// without the ".qm" suffix (QTranslator::load adds it).
struct PXTranslationPaths
{
    QString application; // ":/qm/language" + suffix
    QString update;      // ":/update/update" + suffix
    QString qt;          // Qt's own texts
};

namespace PXLanguage {

// The file suffix of a language ("_de", "_jp", ...); "_en" for a language
// without translations of its own.
QString suffix(QLocale::Language language);
PXTranslationPaths translationPaths(QLocale::Language language);

// The language the interface uses for a stored choice: the stored
// QLocale::Language number, or the system language when its low 16 bits are 0.
QLocale::Language effectiveLanguage(int storedLanguage);
// The same for the choice stored in the settings file.
QLocale::Language currentLanguage();

// Loads the three translators for a language and installs, in this order,
// the application, the Qt and the update translator, each only when it
// loads. Returns how many loaded.
int installTranslators(QLocale::Language language, QTranslator& application, QTranslator& qt,
                       QTranslator& update);

} // namespace PXLanguage

// Picks the interface language and installs the application, Qt and update
// translators (each only when it loads). Call once, before any window exists.
void initLanguage(QApplication* app);
