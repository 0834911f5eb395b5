// Interface languages: the language table, the stored choice, the
// translators, and the Language menu of the main window.
#include "shell_test_env.h"

#include "app/MainWindow.h"
#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "app/PXWizardFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTranslator>

namespace {

// Checks how a stored language number becomes translation file paths, installed translators and
// texts in the window, and how the Language menu writes a new choice back. One table of sixteen
// languages feeds the path and resource tests and the parameterized window test. The order in the
// window tests matters: settings first, then translators, then the MainWindow, whose texts are
// read as built. The settings and the installed translators outlast a single test, so cases that
// touch them set the language back to 0 and remove what they installed.
struct LanguageCase;
void PrintTo(const LanguageCase& c, std::ostream* os);

// One expectation row. The menu and button texts are UTF-8 literals and are read with
// QString::fromUtf8, while suffix and qtPath are plain ASCII and go through QLatin1String.
struct LanguageCase
{
    QLocale::Language language;
    // Ending of the application and update files: "_jp" gives :/qm/language_jp and
    // :/update/update_jp. It differs from the site's code in places, as Danish is "_da" here and
    // "dk" in the web addresses.
    const char* suffix;
    const char* qtPath;
    const char* fileMenu; // the File menu's title in that language
    const char* copy;     // Edit > Copy, from Qt's own translations
    const char* import;   // the start page's button
};

// Swedish has no Qt translation file, and the system lacks Qt's Portuguese
// of Portugal: their Edit menus keep Qt's English texts. Greek and Norwegian
// use Qt's English file.
const LanguageCase kLanguages[] = {
    {QLocale::Arabic, "_ae", ":/qt/qtbase_ar", "ملف", "انسخ", "استيراد"},
    {QLocale::Chinese, "_cn", ":/qt/qtbase_zh_TW", "檔案", "複製", "匯入"},
    {QLocale::Danish, "_da", ":/qt/qtbase_da", "Filer", "Kopiér", "Importér"},
    {QLocale::Dutch, "_du", ":/qt/qtbase_nl", "Bestand", "Kopiëren", "Importeren"},
    {QLocale::English, "_en", ":/qt/qtbase_en", "File", "Copy", "Import"},
    {QLocale::French, "_fr", ":/qt/qtbase_fr", "Fichier", "Copier", "Importer"},
    {QLocale::German, "_de", ":/qt/qtbase_de", "Datei", "Kopieren", "Importieren"},
    {QLocale::Greek, "_gr", ":/qt/qtbase_en", "Αρχείο", "Copy", "Εισαγωγή"},
    {QLocale::Italian, "_it", ":/qt/qtbase_it", "File", "Copia", "Importa"},
    {QLocale::Japanese, "_jp", ":/qt/qtbase_ja", "ファイル", "コピー", "読み込む"},
    {QLocale::NorwegianBokmal, "_no", ":/qt/qtbase_en", "Fil", "Copy", "Importer"},
    {QLocale::Portuguese, "_pr", ":/qt/qtbase_pt_PT", "Ficheiro", "Copy", "Importar"},
    {QLocale::Russian, "_ru", ":/qt/qtbase_ru", "Файл", "Копировать", "Импорт"},
    {QLocale::Spanish, "_sp", ":/qt/qtbase_es", "Archivo", "Copiar", "Importar"},
    {QLocale::Swedish, "_sw", ":/qt/qtbase_sv", "Arkiv", "Copy", "Importera"},
    {QLocale::Turkish, "_tk", ":/qt/qtbase_tr", "Dosya", "Kopyala", "İçe Aktar"},
};

// GoogleTest finds this by argument-dependent lookup and prints a parameter as its suffix, such as
// "_de", instead of a dump of the struct's bytes.
void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.suffix;
}

// Searches by object name, which stays the same in the sixteen languages while the title changes.
// Gives null when there is no such menu.
QMenu* menuNamed(MainWindow& w, const char* name)
{
    return w.menuBar()->findChild<QMenu*>(QLatin1String(name));
}

TEST(ShellLanguage, TablePaths)
{
    for (const LanguageCase& c : kLanguages) {
        const PXTranslationPaths p = PXLanguage::translationPaths(c.language);
        EXPECT_EQ(PXLanguage::suffix(c.language), QLatin1String(c.suffix));
        EXPECT_EQ(p.application, QLatin1String(":/qm/language") + QLatin1String(c.suffix));
        EXPECT_EQ(p.update, QLatin1String(":/update/update") + QLatin1String(c.suffix));
        EXPECT_EQ(p.qt, QLatin1String(c.qtPath));
    }
    const PXTranslationPaths other = PXLanguage::translationPaths(QLocale::Korean);
    EXPECT_EQ(other.application, ":/qm/language_en");
    EXPECT_EQ(other.update, ":/update/update_en");
    EXPECT_EQ(other.qt, ":/qt/qtbase_en");
}

TEST(ShellLanguage, StoredChoiceOrSystemLanguage)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(PXLanguage::effectiveLanguage(0), QLocale::Russian);
    // Only the low 16 bits decide whether a choice is stored.
    EXPECT_EQ(PXLanguage::effectiveLanguage(0x10000), QLocale::Russian);
    // German is 94, so its low 16 bits are not zero and the choice beats the Russian default,
    // while 0x10000 leaves zero there and counts as no choice.
    EXPECT_EQ(PXLanguage::effectiveLanguage(int(QLocale::German)), QLocale::German);
    QLocale::setDefault(saved);
}

TEST(ShellLanguage, EveryLanguageHasItsResources)
{
    for (const LanguageCase& c : kLanguages) {
        const PXTranslationPaths p = PXLanguage::translationPaths(c.language);
        QTranslator app, update, qt;
        EXPECT_TRUE(app.load(p.application)) << c.suffix;
        EXPECT_TRUE(update.load(p.update)) << c.suffix;
        EXPECT_FALSE(app.isEmpty()) << c.suffix;
    }
    QTranslator sv;
    EXPECT_FALSE(sv.load(":/qt/qtbase_sv")) << "no Swedish Qt file is expected";
}

// Keeps the translators in the fixture, so they outlive the window a test body creates, and
// TearDown also removes them when a fatal assertion ends the body early.
class ShellLanguageStart : public ::testing::TestWithParam<LanguageCase>
{
protected:
    void TearDown() override
    {
        QCoreApplication::removeTranslator(&app);
        QCoreApplication::removeTranslator(&qt);
        QCoreApplication::removeTranslator(&update);
    }
    QTranslator app, qt, update;
};

// A stored language starts the interface in it, Qt's own texts included.
TEST_P(ShellLanguageStart, StoredLanguageTranslatesTheWindow)
{
    const LanguageCase& c = GetParam();
    PXSettings* s = shelltest::settings();
    s->setLanguage(int(c.language));
    ASSERT_EQ(PXLanguage::currentLanguage(), c.language);
    // The translators go in before the window exists, so its texts are looked up in the new
    // language while it is being built.
    PXLanguage::installTranslators(PXLanguage::currentLanguage(), app, qt, update);

    MainWindow w;
    ASSERT_NE(menuNamed(w, "fileMenu"), nullptr);
    EXPECT_EQ(menuNamed(w, "fileMenu")->title(), QString::fromUtf8(c.fileMenu));
    const QList<QAction*> edit = menuNamed(w, "editMenu")->actions();
    ASSERT_FALSE(edit.isEmpty());
    // Copy comes from Qt's file and the File title from the application's, so the two checks cover
    // different translators. For Greek the title is Greek and this text stays "Copy".
    EXPECT_EQ(edit.first()->text(), QString::fromUtf8(c.copy));
    EXPECT_EQ(w.startPage()->importButton()->text(), QString::fromUtf8(c.import));

    // No key of the form IDS_... shows anywhere in the menus or the start page.
    QStringList texts;
    for (QMenu* m : w.menuBar()->findChildren<QMenu*>()) {
        texts << m->title();
        for (QAction* a : m->actions())
            texts << a->text();
    }
    texts << w.startPage()->orTextLabel()->text() << w.startPage()->dragTextLabel()->text();
    for (const QString& t : texts)
        EXPECT_FALSE(t.startsWith("IDS_")) << c.suffix << ": " << t.toStdString();

    // The Language menu checks the stored language; Russian is not offered.
    int checked = 0;
    for (QAction* a : w.languageActionGroup()->actions()) {
        if (a->isChecked()) {
            ++checked;
            EXPECT_EQ(a->data().toInt(), int(c.language));
        }
    }
    // Fifteen languages have an entry whose data is their number, giving one check mark; Russian
    // has none, so its count is 0.
    EXPECT_EQ(checked, c.language == QLocale::Russian ? 0 : 1) << c.suffix;
    s->setLanguage(0);
}

INSTANTIATE_TEST_SUITE_P(AllSixteen, ShellLanguageStart, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             // Skips the underscore, so the cases are named "de", "jp" and so on.
                             // GoogleTest needs these names to be unique.
                             return std::string(info.param.suffix + 1);
                         });

TEST(ShellLanguageStartSystem, RussianSystemWithoutChoice)
{
    const QLocale saved;
    PXSettings* s = shelltest::settings();
    s->setLanguage(0);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    ASSERT_EQ(PXLanguage::currentLanguage(), QLocale::Russian);
    QTranslator app, qt, update;
    EXPECT_EQ(PXLanguage::installTranslators(QLocale::Russian, app, qt, update), 3);
    {
        // The inner block destroys the window before the translators go, so it does not receive
        // the LanguageChange events that removing them sends.
        MainWindow w;
        EXPECT_EQ(w.menuBar()->findChild<QMenu*>("fileMenu")->title(), "Файл");
        for (QAction* a : w.languageActionGroup()->actions())
            EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
    }
    QCoreApplication::removeTranslator(&app);
    QCoreApplication::removeTranslator(&qt);
    QCoreApplication::removeTranslator(&update);
    QLocale::setDefault(saved);
}

TEST(ShellLanguageMenu, OffersFifteenLanguagesInOrder)
{
    shelltest::settings()->setLanguage(int(QLocale::English));
    MainWindow w;
    QActionGroup* group = w.languageActionGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isExclusive());
    QStringList names;
    for (QAction* a : group->actions()) {
        names << a->text();
        EXPECT_TRUE(a->isCheckable());
    }
    // The entries show the languages' own names but are ordered by the English ones, from Arabic
    // to Turkish, the order of kLanguages without Russian.
    EXPECT_EQ(names, QStringList({"العربية", "中文", "Dansk", "Nederlands", "English", "Français", "Deutsch",
                                  "Ελληνικά", "Italiano", "日本語", "Norsk", "Português", "Español", "Svenska",
                                  "Türkçe"}));
    QMenu* language = w.findChild<QMenu*>("languageMenu");
    ASSERT_NE(language, nullptr);
    // The submenu heads the Help menu.
    QMenu* help = w.menuBar()->findChild<QMenu*>("helpMenu");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->actions().first()->menu(), language);
    shelltest::settings()->setLanguage(0);
}

TEST(ShellLanguageMenu, ChoosingStoresAndAsksForRestart)
{
    PXSettings* s = shelltest::settings();
    s->setLanguage(int(QLocale::English));
    MainWindow w;
    const QString fileTitle = w.menuBar()->findChild<QMenu*>("fileMenu")->title();
    // In the second German round the entry is already checked, and an exclusive group emits no
    // toggled() for it, so storing and asking must hang on the trigger itself.
    for (QLocale::Language chosen : {QLocale::German, QLocale::German, QLocale::Japanese}) {
        QAction* entry = nullptr;
        for (QAction* a : w.languageActionGroup()->actions()) {
            if (a->data().toInt() == int(chosen))
                entry = a;
        }
        ASSERT_NE(entry, nullptr);
        shelltest::MessageBoxCatcher box;
        // Armed before the trigger, because the message box opens and closes within that call.
        box.arm();
        entry->trigger(); // the same entry twice still stores and still asks
        EXPECT_TRUE(box.seen);
        EXPECT_EQ(box.text, "The language is switched successfully, please restart your application.");
        EXPECT_EQ(s->language(), int(chosen));
        EXPECT_TRUE(entry->isChecked());
        // The running interface keeps its language until the next start.
        EXPECT_EQ(w.menuBar()->findChild<QMenu*>("fileMenu")->title(), fileTitle);
    }
    s->setLanguage(0);
}

} // namespace
