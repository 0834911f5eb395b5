#include "app/PXLanguage.h"

#include "app/PXEnvironment.h"
#include "pipeline/PXSettings.h"

#include <QApplication>
#include <QTranslator>

#include <utility>

namespace {

struct LanguageRow
{
    QLocale::Language language;
    const char* suffix;
    const char* qtPath;
};

// Languages with translations of their own. Greek and Norwegian have no Qt
// translation and use Qt's English file; Swedish names a Qt file that the
// resources do not hold, so Qt's texts stay in English there.
const LanguageRow kLanguages[] = {
    {QLocale::Arabic, "_ae", ":/qt/qtbase_ar"},
    {QLocale::Chinese, "_cn", ":/qt/qtbase_zh_TW"},
    {QLocale::Danish, "_da", ":/qt/qtbase_da"},
    {QLocale::Dutch, "_du", ":/qt/qtbase_nl"},
    {QLocale::English, "_en", ":/qt/qtbase_en"},
    {QLocale::French, "_fr", ":/qt/qtbase_fr"},
    {QLocale::German, "_de", ":/qt/qtbase_de"},
    {QLocale::Greek, "_gr", ":/qt/qtbase_en"},
    {QLocale::Italian, "_it", ":/qt/qtbase_it"},
    {QLocale::Japanese, "_jp", ":/qt/qtbase_ja"},
    {QLocale::NorwegianBokmal, "_no", ":/qt/qtbase_en"},
    {QLocale::Portuguese, "_pr", ":/qt/qtbase_pt_PT"},
    {QLocale::Russian, "_ru", ":/qt/qtbase_ru"},
    {QLocale::Spanish, "_sp", ":/qt/qtbase_es"},
    {QLocale::Swedish, "_sw", ":/qt/qtbase_sv"},
    {QLocale::Turkish, "_tk", ":/qt/qtbase_tr"},
};

const LanguageRow kOtherLanguage = {QLocale::AnyLanguage, "_en", ":/qt/qtbase_en"};

const LanguageRow& row(QLocale::Language language)
{
    for (const LanguageRow& r : kLanguages) {
        if (r.language == language)
            return r;
    }
    return kOtherLanguage;
}

} // namespace

QString PXLanguage::suffix(QLocale::Language language)
{
    return QString::fromLatin1(row(language).suffix);
}

PXTranslationPaths PXLanguage::translationPaths(QLocale::Language language)
{
    const LanguageRow& r = row(language);
    const QString s = QString::fromLatin1(r.suffix);
    return {QStringLiteral(":/qm/language") + s, QStringLiteral(":/update/update") + s,
            QString::fromLatin1(r.qtPath)};
}

QLocale::Language PXLanguage::effectiveLanguage(int storedLanguage)
{
    if ((storedLanguage & 0xffff) == 0)
        return PXOEM::language();
    return static_cast<QLocale::Language>(storedLanguage);
}

QLocale::Language PXLanguage::currentLanguage()
{
    return effectiveLanguage(PXSettings::defaultSettings()->language());
}

int PXLanguage::installTranslators(QLocale::Language language, QTranslator& application, QTranslator& qt,
                                   QTranslator& update)
{
    const PXTranslationPaths paths = translationPaths(language);
    int installed = 0;
    for (auto [translator, path] : {std::pair{&application, &paths.application}, std::pair{&qt, &paths.qt},
                                    std::pair{&update, &paths.update}}) {
        if (translator->load(*path)) {
            // installTranslator reports false for a file without messages
            // (the update texts may have none) but installs it all the same.
            QCoreApplication::installTranslator(translator);
            ++installed;
        }
    }
    return installed;
}

void initLanguage(QApplication* app)
{
    // Created once and kept as long as the application object: the language
    // does not change while the application runs.
    static bool done = false;
    if (done)
        return;
    done = true;
    auto* appTranslator = new QTranslator(app);
    auto* updateTranslator = new QTranslator(app);
    auto* qtTranslator = new QTranslator(app);

    // No codec is set for the locale: text from the system is UTF-8 here.
    PXLanguage::installTranslators(PXLanguage::currentLanguage(), *appTranslator, *qtTranslator,
                                   *updateTranslator);
}
