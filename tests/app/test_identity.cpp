// Identity values, the language names and the help addresses.
#include "app/KVEnv.h"
#include "app/PXEnvironment.h"
#include "app/PXSiteConfig.h"

#include <QDir>
#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

namespace {

// Pins the application's name, number and channel, its language tables and the addresses of its
// help, FAQ and support pages. The address cases use the process-wide environment and its KVURL,
// except the German-site case, which builds its own KVEnv. Expected main-site addresses start from
// this string, so a new base address moves them along while the paths behind it stay fixed. Cases
// that change the default locale or the current folder put it back, since the whole process shares
// both.
const QString kBase = QString::fromLatin1(PXSiteConfig::kMainSiteBase);

TEST(ShellIdentity, NameNumberAndChannel)
{
    EXPECT_EQ(PXEnvironment::applicationName(), "Korvane Pictavo");
    EXPECT_EQ(PXEnvironment::applicationId(), 7);
    EXPECT_EQ(PXEnvironment::channel(), 0);
    EXPECT_FALSE(PXEnvironment::applicationVersion().isEmpty());
    KVEnv* env = PXEnvironment::env();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(int(env->appId()), PXEnvironment::applicationId());
    // One environment for the process: a worker thread gets the same object
    // and the same address builder.
    KVEnv* fromWorker = nullptr;
    KVURL* urlFromWorker = nullptr;
    std::thread([&] {
        fromWorker = PXEnvironment::env();
        urlFromWorker = fromWorker->url();
    }).join();
    EXPECT_EQ(fromWorker, env);
    EXPECT_EQ(urlFromWorker, env->url());
    EXPECT_EQ(PXEnvironment::env()->site(), 0);
    EXPECT_EQ(PXEnvironment::env()->appName(), "Korvane Pictavo");
}

TEST(ShellIdentity, BaseAddressesAreSecureAndEndWithSlash)
{
    // Paths such as "de/" and "faq/pictavo" are appended straight to a base, so a base without the
    // final slash would run the two together.
    for (const char* base : {PXSiteConfig::kMainSiteBase, PXSiteConfig::kGermanSiteBase}) {
        const QString b = QString::fromLatin1(base);
        EXPECT_TRUE(b.startsWith("https://")) << base;
        EXPECT_TRUE(b.endsWith("/")) << base;
    }
    EXPECT_TRUE(QString::fromLatin1(PXSiteConfig::kDefaultUpdateUrl).startsWith(kBase));
}

TEST(ShellIdentity, LanguageMapInAscendingOrderWithSiteCodes)
{
    const QMap<QLocale::Language, QString> map = PXOEM::languageMap();
    // The numbers are Qt's QLocale::Language values, 75 for English and 94 for German. QMap
    // iterates by ascending key, so this list must stay sorted by number for index i to meet the
    // matching entry.
    const QList<QPair<int, QString>> expected = {
        {14, "ar"}, {58, "tw"}, {68, "dk"}, {72, "nl"}, {75, "en"}, {85, "fr"}, {94, "de"}, {96, "gr"},
        {119, "it"}, {120, "jp"}, {209, "no"}, {231, "pt"}, {270, "es"}, {275, "se"}, {298, "tr"}};
    ASSERT_EQ(map.size(), expected.size());
    int i = 0;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it, ++i) {
        EXPECT_EQ(int(it.key()), expected[i].first);
        EXPECT_EQ(it.value(), expected[i].second);
    }
}

TEST(ShellIdentity, NativeLanguageNames)
{
    // Russian has a native name here although the site-code map above leaves it out; Korean and
    // AnyLanguage show the fallback to English.
    const QList<QPair<QLocale::Language, QString>> names = {
        {QLocale::Arabic, "العربية"}, {QLocale::Chinese, "中文"}, {QLocale::Danish, "Dansk"},
        {QLocale::Dutch, "Nederlands"}, {QLocale::English, "English"}, {QLocale::French, "Français"},
        {QLocale::German, "Deutsch"}, {QLocale::Greek, "Ελληνικά"}, {QLocale::Italian, "Italiano"},
        {QLocale::Japanese, "日本語"}, {QLocale::NorwegianBokmal, "Norsk"}, {QLocale::Portuguese, "Português"},
        {QLocale::Russian, "Русский"}, {QLocale::Spanish, "Español"}, {QLocale::Swedish, "Svenska"},
        {QLocale::Turkish, "Türkçe"}, {QLocale::Korean, "English"}, {QLocale::AnyLanguage, "English"}};
    for (const auto& [language, name] : names)
        EXPECT_EQ(PXOEM::languageName(language), name) << int(language);
}

// One expected address row. The segment brings its own slash, so an empty one leaves no double
// slash behind the base.
struct UrlCase
{
    QLocale::Language language;
    const char* segment; // "" for the English pages at the site's root
};

TEST(ShellHelpLinks, AddressesPerLanguage)
{
    const UrlCase cases[] = {
        {QLocale::Arabic, "ar/"}, {QLocale::Chinese, "tw/"}, {QLocale::Danish, "dk/"},
        {QLocale::Dutch, "nl/"}, {QLocale::English, ""}, {QLocale::French, "fr/"},
        {QLocale::German, "de/"}, {QLocale::Greek, "gr/"}, {QLocale::Italian, "it/"},
        {QLocale::Japanese, "jp/"}, {QLocale::NorwegianBokmal, "no/"}, {QLocale::Portuguese, "pt/"},
        {QLocale::Spanish, "es/"}, {QLocale::Swedish, "se/"}, {QLocale::Turkish, "tr/"},
        // Languages the site has no pages for get the English pages.
        {QLocale::Russian, ""}, {QLocale::Korean, ""}, {QLocale::AnyLanguage, ""}};
    KVURL* url = PXEnvironment::env()->url();
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->baseUrl(), kBase);
    for (const UrlCase& c : cases) {
        // For German this gives the base plus "de/" and a help address ending in
        // "de/pictavo/guide"; for Korean it is the bare base.
        const QString prefix = kBase + QLatin1String(c.segment);
        EXPECT_EQ(url->helpURL(c.language), prefix + "pictavo/guide") << int(c.language);
        EXPECT_EQ(url->faqURL(c.language), prefix + "faq/pictavo") << int(c.language);
        EXPECT_EQ(url->cssURL(c.language), prefix + "support") << int(c.language);
    }
}

TEST(ShellHelpLinks, DefaultLocaleDecidesTheLanguage)
{
    const QLocale saved;
    KVURL* url = PXEnvironment::env()->url();
    // The same KVURL serves three default locales in turn, so the calls without an argument must
    // look the locale up at call time.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(url->helpURL(), kBase + "de/pictavo/guide");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(url->faqURL(), kBase + "faq/pictavo");
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    EXPECT_EQ(url->cssURL(), kBase + "support");
    QLocale::setDefault(saved);
}

TEST(ShellHelpLinks, GermanSiteHasNoLanguageSegment)
{
    // A separate environment, so the shared one keeps its site. Japanese would add "jp/" on the
    // main site and adds nothing here.
    KVEnv env(KVEnv::AppPictavo, "Korvane Pictavo", 2, KVEnv::languageMap());
    const QString base = QString::fromLatin1(PXSiteConfig::kGermanSiteBase);
    EXPECT_EQ(env.url()->baseUrl(), base);
    EXPECT_EQ(env.url()->helpURL(QLocale::Japanese), base + "pictavo/guide");
    EXPECT_EQ(env.url()->faqURL(QLocale::German), base + "faq/pictavo");
}

TEST(ShellIdentity, UpdateAddressDefaultsWithoutSettingsFile)
{
    // Settings.ini is looked up in the current folder; an empty one has none.
    QTemporaryDir dir;
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_EQ(PXEnvironment::checkUpdateUrl(), QString::fromLatin1(PXSiteConfig::kDefaultUpdateUrl));
    // Restored while dir still exists, because its destructor deletes the folder the process would
    // otherwise be standing in.
    QDir::setCurrent(saved);
}

} // namespace
