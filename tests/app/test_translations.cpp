// Translation sources: every text of every language is translated, no
// IDS_ key is left to show as itself, and the sources hold every text of
// the code (scripts/update-translations.sh keeps them in step).
#include "app/PXLanguage.h"
#include "updater/Downloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// One message element of a .ts file together with the context that encloses it. Context and source
// identify a text in the tests below; translation and type tell how far it is done.
struct Message
{
    QString context;
    QString source;
    QString translation;
    // Empty for a finished translation; otherwise the mark Qt's tools set, such as unfinished,
    // obsolete or vanished.
    QString type;
};

// Reads the file in one forward pass and relies on the element order: the context's name before
// its messages, the source before its translation. A message is stored only once its translation
// element is read. An unreadable file records a failure and gives an empty list, so the caller
// carries on.
QList<Message> readTs(const QString& path, QString* language = nullptr)
{
    QList<Message> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return out;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message m;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("TS") && language) {
            *language = xml.attributes().value("language").toString();
        } else if (name == QLatin1String("name")) {
            // Stays in force for each message until the next name element.
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starts from empty fields, so nothing of the previous message is carried over.
            m = Message{context, {}, {}, {}};
        } else if (name == QLatin1String("source")) {
            m.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            // The attribute has to be read first: readElementText moves the reader on to the end
            // tag.
            m.type = xml.attributes().value("type").toString();
            m.translation = xml.readElementText();
            out.append(m);
        }
    }
    // A parse error also ends the loop above, so without this check a damaged file would pass as a
    // shorter list.
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return out;
}

QString translationsDir()
{
    return QStringLiteral(PX_SOURCE_DIR "/resources/translations");
}

// The suffixes build both the .ts file names and the resource names. 16 suffixes in two families
// make the 32 files that EveryTextIsTranslated asks for at least.
const char* const kSuffixes[] = {"ae", "cn", "da", "du", "en", "fr", "de", "gr",
                                 "it", "jp", "no", "pr", "ru", "sp", "sw", "tk"};

TEST(Translations, EveryLanguageHasBothFiles)
{
    for (const char* s : kSuffixes) {
        EXPECT_TRUE(QFile::exists(translationsDir() + "/language_" + s + ".ts")) << s;
        EXPECT_TRUE(QFile::exists(translationsDir() + "/update_" + s + ".ts")) << s;
    }
}

TEST(Translations, EveryTextIsTranslated)
{
    // Lists the folder instead of going through kSuffixes, so a .ts file with another suffix is
    // checked too.
    const QStringList files = QDir(translationsDir()).entryList({"*.ts"}, QDir::Files, QDir::Name);
    // With an empty listing the loop would check nothing and pass.
    ASSERT_GE(files.size(), 32);
    for (const QString& f : files) {
        for (const Message& m : readTs(translationsDir() + "/" + f)) {
            // Entries the code no longer uses stay in the file and need no translation.
            if (m.type == QLatin1String("obsolete") || m.type == QLatin1String("vanished"))
                continue;
            EXPECT_NE(m.type, QLatin1String("unfinished"))
                << f.toStdString() << ": " << m.context.toStdString() << " / " << m.source.toStdString();
            EXPECT_FALSE(m.translation.trimmed().isEmpty())
                << f.toStdString() << ": " << m.context.toStdString() << " / " << m.source.toStdString();
            EXPECT_FALSE(m.translation.startsWith(QLatin1String("IDS_")))
                << f.toStdString() << ": " << m.source.toStdString();
        }
    }
}

TEST(Translations, AllLanguageFilesHoldTheSameTexts)
{
    // The null character keeps the two parts apart: "ab" + "c" and "a" + "bc" would otherwise give
    // the same key.
    const auto key = [](const Message& m) { return m.context + QChar(0) + m.source; };
    for (const QString& family : {QStringLiteral("language_"), QStringLiteral("update_")}) {
        QStringList reference;
        for (const Message& m : readTs(translationsDir() + "/" + family + "en.ts"))
            reference << key(m);
        // Sorting makes the order within a file irrelevant, while a duplicate still counts.
        // Obsolete entries are compared as well, because readTs returns them.
        reference.sort();
        for (const char* s : kSuffixes) {
            QStringList keys;
            for (const Message& m : readTs(translationsDir() + "/" + family + s + ".ts"))
                keys << key(m);
            keys.sort();
            EXPECT_EQ(keys, reference) << family.toStdString() << s;
        }
    }
}

// The compiled resources: no IDS_ key comes back untranslated, in any language.
TEST(Translations, NoKeyShowsRawInAnyLanguage)
{
    // The keys come from the source tree but the texts from the compiled resources, so a resource
    // built without a key shows up as an empty text.
    const QList<Message> english = readTs(translationsDir() + "/language_en.ts");
    int keys = 0;
    for (const char* s : kSuffixes) {
        QTranslator tr;
        ASSERT_TRUE(tr.load(QStringLiteral(":/qm/language_") + s)) << s;
        for (const Message& m : english) {
            if (!m.source.startsWith(QLatin1String("IDS_")))
                continue;
            ++keys;
            const QString text = tr.translate(m.context.toUtf8().constData(), m.source.toUtf8().constData());
            EXPECT_FALSE(text.isEmpty()) << s << ": " << m.source.toStdString();
            EXPECT_FALSE(text.startsWith(QLatin1String("IDS_"))) << s << ": " << m.source.toStdString();
        }
    }
    // Guards against a run in which no source started with IDS_ and nothing was compared.
    EXPECT_GT(keys, 0);
}

// Every translatable text of the folders is in the given translation file: a
// fresh extraction finds nothing the committed file lacks.
void expectSourcesHoldEveryText(const QStringList& folders, const QString& committedFile)
{
    // The folder is deleted when the function returns, so the fresh file has to be read before
    // that.
    QTemporaryDir dir;
    const QString fresh = dir.path() + "/fresh.ts";
    QStringList args = {"-silent", "-locations", "none", "-I", PX_SOURCE_DIR, "-extensions", "cpp,h"};
    for (const QString& d : folders) {
        const QString path = QStringLiteral(PX_SOURCE_DIR "/") + d;
        if (QDir(path).exists())
            args << path;
    }
    args << "-ts" << fresh;
    QProcess lupdate;
    lupdate.start(QStringLiteral(PX_LUPDATE), args);
    // Also false when lupdate cannot be started. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    ASSERT_TRUE(lupdate.waitForFinished(60000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();

    // The check runs one way: a committed text that the fresh extraction lacks is accepted.
    QSet<QString> committed;
    for (const Message& m : readTs(translationsDir() + "/" + committedFile))
        committed.insert(m.context + " / " + m.source);
    for (const Message& m : readTs(fresh)) {
        EXPECT_TRUE(committed.contains(m.context + " / " + m.source))
            << "not in resources/translations/" << committedFile.toStdString()
            << " (run scripts/update-translations.sh): " << m.context.toStdString() << " / "
            << m.source.toStdString();
    }
}

TEST(Translations, SourcesHoldEveryTextOfTheCode)
{
    expectSourcesHoldEveryText({"app", "widgets", "viewer", "panels", "pipeline"}, "language_en.ts");
}

// The update checker's texts live in the update files of their own.
TEST(Translations, UpdateFilesHoldEveryTextOfTheUpdater)
{
    expectSourcesHoldEveryText({"updater"}, "update_en.ts");
    // If the extraction found nothing, the check above would hold even for an empty file.
    EXPECT_FALSE(readTs(translationsDir() + "/update_en.ts").isEmpty());
}

// The update texts are compiled into the resources the language set-up
// installs, and the download dialog shows them.
TEST(Translations, TheDownloadDialogSpeaksTheInstalledLanguage)
{
    QTranslator german;
    ASSERT_TRUE(german.load(PXLanguage::translationPaths(QLocale::German).update));
    // Installed before the dialog is built, so that texts looked up during construction already
    // find it.
    QCoreApplication::installTranslator(&german);
    {
        Downloader dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Update"));
        // findChild matches type and object name, so renaming the widget in the dialog breaks this
        // lookup.
        EXPECT_EQ(dialog.findChild<QPushButton*>("stopButton")->text(), QStringLiteral("Anhalten"));
        EXPECT_EQ(dialog.findChild<QLabel*>("downloadLabel")->text(), QStringLiteral("Updates werden heruntergeladen"));
    }
    // The dialog is already gone here, and later tests in the same process get their texts without
    // German.
    QCoreApplication::removeTranslator(&german);
}

} // namespace
