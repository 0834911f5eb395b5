// The settings file when it cannot be written: every setter says so, the
// value is kept for the run and written with the next write that succeeds,
// and a damaged file that is rewritten counts as written.
#include "pipeline/PXSettings.h"
#include "testsupport/px_unwritable_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The settings file lives in a temporary home, set before any test runs.
const QString& home()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        qputenv("HOME", dir.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (dir.path() + "/share").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        return dir.path();
    }();
    return path;
}
const QString& homeAtStartUp = home();

PXSettings* settings()
{
    PXSettings* s = PXSettings::defaultSettings();
    EXPECT_TRUE(QDir::cleanPath(s->fileName()).startsWith(QDir::cleanPath(home()))) << s->fileName().toStdString();
    return s;
}

QString settingsFolder()
{
    return QFileInfo(settings()->fileName()).absolutePath();
}

// What another process reading the file now would see: the file's own
// text ("key=value" under "[app]"). A QSettings of this process would share
// the cache of the settings object, values not yet written included.
QVariant onDisk(const QString& key)
{
    QFile file(settings()->fileName());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QVariant();
    const QString name = key.section(QLatin1Char('/'), 1);
    bool inApp = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inApp = line == QLatin1String("[app]");
        else if (inApp && line.startsWith(name + QLatin1Char('=')))
            return line.mid(name.size() + 1);
    }
    return QVariant();
}

struct Setter {
    const char* key;
    std::function<bool(PXSettings*, const QString&)> set;
    std::function<QString(PXSettings*)> get;
};

// Each setter with a value it stores as the given text.
std::vector<Setter> setters()
{
    return {
        {"app/lastOpenDir", [](PXSettings* s, const QString& v) { return s->setLastOpenDir(v); },
         [](PXSettings* s) { return s->lastOpenDir(); }},
        {"app/lastSaveDir", [](PXSettings* s, const QString& v) { return s->setLastSaveDir(v); },
         [](PXSettings* s) { return s->lastSaveDir(); }},
        {"app/lastBatchDir", [](PXSettings* s, const QString& v) { return s->setLastBatchDir(v); },
         [](PXSettings* s) { return s->lastBatchDir(); }},
        {"app/showGuide", [](PXSettings* s, const QString& v) { return s->setShowGuide(v.toInt()); },
         [](PXSettings* s) { return QString::number(s->showGuide()); }},
        {"app/language", [](PXSettings* s, const QString& v) { return s->setLanguage(v.toInt()); },
         [](PXSettings* s) { return QString::number(s->language()); }},
    };
}

} // namespace

TEST(SettingsUnwritable, EverySetterSaysWhetherItWasWritten)
{
    PXSettings* s = settings();
    QTemporaryDir first, second;
    for (const Setter& setter : setters()) {
        SCOPED_TRACE(setter.key);
        const bool folder = QString(setter.key).endsWith("Dir");
        const QString saved = folder ? first.path() : QStringLiteral("2");
        const QString unsaved = folder ? second.path() : QStringLiteral("31");

        EXPECT_TRUE(setter.set(s, saved));
        EXPECT_EQ(onDisk(setter.key).toString(), saved);

        pxtest::UnwritableFolder blocked(settingsFolder());
        ASSERT_TRUE(blocked.isValid());
        EXPECT_FALSE(setter.set(s, unsaved));
        // Kept for the rest of the run, though not on disk.
        EXPECT_EQ(setter.get(s), unsaved);
        // Still failing: every write says so, not only the first.
        EXPECT_FALSE(setter.set(s, unsaved));

        blocked.restore();
        EXPECT_EQ(onDisk(setter.key).toString(), saved);
        // The folder can be written again: the next write succeeds and
        // takes the value kept meanwhile along.
        EXPECT_TRUE(setter.set(s, unsaved));
        EXPECT_EQ(onDisk(setter.key).toString(), unsaved);
    }
}

TEST(SettingsUnwritable, PendingValueIsWrittenWithTheNextSuccess)
{
    PXSettings* s = settings();
    ASSERT_TRUE(s->setLanguage(int(QLocale::German)));
    {
        pxtest::UnwritableFolder blocked(settingsFolder());
        ASSERT_TRUE(blocked.isValid());
        EXPECT_FALSE(s->setLanguage(int(QLocale::Japanese)));
    }
    QTemporaryDir folder;
    EXPECT_TRUE(s->setLastOpenDir(folder.path()));
    EXPECT_EQ(onDisk("app/language").toInt(), int(QLocale::Japanese));
    EXPECT_EQ(onDisk("app/lastOpenDir").toString(), folder.path());
}

TEST(SettingsUnwritable, DamagedFileThatIsRewrittenCountsAsWritten)
{
    PXSettings* s = settings();
    ASSERT_TRUE(s->setLanguage(int(QLocale::German)));
    {
        // An unclosed section header: the file no longer parses.
        QFile file(s->fileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[app\nlanguage=not a number\n");
    }
    EXPECT_TRUE(s->setShowGuide(2));
    EXPECT_EQ(onDisk("app/showGuide").toString(), "2");
    // The file parses again, so the next write has nothing to hide.
    pxtest::UnwritableFolder blocked(settingsFolder());
    ASSERT_TRUE(blocked.isValid());
    EXPECT_FALSE(s->setShowGuide(0));
}
