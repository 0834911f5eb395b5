/*
 * Holds the running product's data and turns it into web addresses. KVEnv owns a KVURL, which
 * keeps a plain pointer back to ask for the site and product number. Each address is put together
 * in compose() from the site's base, a language code where one applies and the product's path from
 * app().
 */
#include "app/KVEnv.h"

#include "app/PXSiteConfig.h"

KVAPP::KVAPP(const QString& name, const QString& guide, const QString& faq, const QString& support)
    : name(name), guidePath(guide), faqPath(faq), supportPath(support)
{
}

KVAPP& KVAPP::operator=(const KVAPP& other)
{
    name = other.name;
    guidePath = other.guidePath;
    faqPath = other.faqPath;
    supportPath = other.supportPath;
    return *this;
}

// KVURL gets a pointer to an object still under construction; its constructor must go on merely
// storing it.
KVEnv::KVEnv(envAppID appId, const QString& appName, int site,
             const QMap<QLocale::Language, QString>& languages, QObject* parent)
    : QObject(parent), m_appId(appId), m_appName(appName), m_site(site), m_languages(languages)
{
    // The address builder lives as long as its environment; the process-wide
    // environment is never deleted.
    m_url = std::make_unique<KVURL>(this, m_languages);
}

KVEnv::~KVEnv() = default;

// The codes are the site's folder names, not ISO language codes: Danish is "dk", Japanese "jp",
// Swedish "se". The key has no script or territory, so all Chinese locales share "tw".
QMap<QLocale::Language, QString> KVEnv::languageMap()
{
    return {
        {QLocale::Arabic, QStringLiteral("ar")},
        {QLocale::Chinese, QStringLiteral("tw")},
        {QLocale::Danish, QStringLiteral("dk")},
        {QLocale::Dutch, QStringLiteral("nl")},
        {QLocale::English, QStringLiteral("en")},
        {QLocale::French, QStringLiteral("fr")},
        {QLocale::German, QStringLiteral("de")},
        {QLocale::Greek, QStringLiteral("gr")},
        {QLocale::Italian, QStringLiteral("it")},
        {QLocale::Japanese, QStringLiteral("jp")},
        {QLocale::NorwegianBokmal, QStringLiteral("no")},
        {QLocale::Portuguese, QStringLiteral("pt")},
        {QLocale::Spanish, QStringLiteral("es")},
        {QLocale::Swedish, QStringLiteral("se")},
        {QLocale::Turkish, QStringLiteral("tr")},
    };
}

KVURL::KVURL(KVEnv* env, const QMap<QLocale::Language, QString>& languages)
    : m_env(env), m_languages(languages)
{
    // The paths have no leading slash, since compose() puts them straight after the base or after
    // the slash behind the language code.
    m_apps.insert(KVEnv::AppPictavo,
                  new KVAPP(QStringLiteral("pictavo"), QStringLiteral("pictavo/guide"),
                            QStringLiteral("faq/pictavo"), QStringLiteral("support")));
}

// The map holds plain pointers it owns; copying is disabled in the class, so each is freed once.
KVURL::~KVURL()
{
    qDeleteAll(m_apps);
}

QString KVURL::baseUrl() const
{
    return QString::fromLatin1(m_env && m_env->site() == 2 ? PXSiteConfig::kGermanSiteBase
                                                           : PXSiteConfig::kMainSiteBase);
}

// Does not return null, as the callers read a path from the result without a test. An unknown
// product gets the shared empty entry, whose address is the bare base, plus any language code.
const KVAPP* KVURL::app() const
{
    static const KVAPP empty;
    if (!m_env)
        return &empty;
    return m_apps.value(m_env->appId(), const_cast<KVAPP*>(&empty));
}

QString KVURL::compose(const QString& path, QLocale::Language language) const
{
    const QString base = baseUrl();
    // A language the site has no pages for gets the English pages, which
    // live at the site's root without a language segment.
    if ((m_env && m_env->site() == 2) || language == QLocale::English || !m_languages.contains(language))
        return QStringLiteral("%1%2").arg(base, path);
    // German on a site other than 2 gives base + "de/pictavo/guide"; English gives base +
    // "pictavo/guide". Filling all three places in one arg() call keeps a percent sign in one part
    // from being taken for a placeholder.
    return QStringLiteral("%1%2/%3").arg(base, m_languages.value(language), path);
}

QString KVURL::helpURL(QLocale::Language language) const { return compose(app()->guidePath, language); }
QString KVURL::faqURL(QLocale::Language language) const { return compose(app()->faqPath, language); }
// Despite its name this gives the address of the support page.
QString KVURL::cssURL(QLocale::Language language) const { return compose(app()->supportPath, language); }

// The default locale is read at each call, so a change of it counts from the next one.
QString KVURL::helpURL() const { return helpURL(QLocale().language()); }
QString KVURL::faqURL() const { return faqURL(QLocale().language()); }
QString KVURL::cssURL() const { return cssURL(QLocale().language()); }
