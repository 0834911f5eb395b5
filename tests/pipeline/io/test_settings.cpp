// The settings file: location, defaults, fall-backs, and that every setter is
// on disk when it returns. Runs against a temporary home folder so the real
// user's settings are never touched.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "input_test_util.h"

#include "pipeline/PXSettings.h"

namespace {

// What another process reading the file now would see.
QVariant onDisk(const QString& key)
{
    QSettings file(testSettingsFile(), QSettings::IniFormat);
    return file.value(key);
}

} // namespace

TEST_F(SettingsTest, FoldersRoundTripAndFallBackWhenRemoved)
{
    PXSettings* settings = PXSettings::defaultSettings();
    const struct {
        const char* key;
        bool (PXSettings::*set)(const QString&);
        QString (PXSettings::*get)() const;
    } keys[] = {
        {"app/lastOpenDir", &PXSettings::setLastOpenDir, &PXSettings::lastOpenDir},
        {"app/lastSaveDir", &PXSettings::setLastSaveDir, &PXSettings::lastSaveDir},
        {"app/lastBatchDir", &PXSettings::setLastBatchDir, &PXSettings::lastBatchDir},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        (settings->*k.set)(folder.path());
        EXPECT_EQ((settings->*k.get)(), folder.path());
        EXPECT_EQ(onDisk(k.key).toString(), folder.path());

        // A folder removed since: the fall-back is returned, the file keeps it.
        folder.remove();
        EXPECT_EQ((settings->*k.get)(), testPicturesFolder());
        EXPECT_EQ(onDisk(k.key).toString(), folder.path());

        (settings->*k.set)(QString());
        EXPECT_EQ((settings->*k.get)(), testPicturesFolder());
    }
}

TEST_F(SettingsTest, GuideFlagIsStoredAsText)
{
    PXSettings* settings = PXSettings::defaultSettings();
    for (int state : {2, 0}) {
        settings->setShowGuide(state);
        EXPECT_EQ(settings->showGuide(), state);
        const QVariant stored = onDisk("app/showGuide");
        EXPECT_EQ(stored.toString(), QString::number(state));
    }
    QFile file(testSettingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("showGuide=0"));
}

TEST_F(SettingsTest, LanguageIsOnDiskBeforeTheSetterReturns)
{
    PXSettings* settings = PXSettings::defaultSettings();
    for (int language : {int(QLocale::German), int(QLocale::Chinese), 0}) {
        settings->setLanguage(language);
        EXPECT_EQ(settings->language(), language);
        EXPECT_EQ(onDisk("app/language").toInt(), language);
    }
}

TEST_F(SettingsTest, UnreadableValuesFallBackToDefaults)
{
    PXSettings* settings = PXSettings::defaultSettings();
    settings->setLanguage(int(QLocale::French));
    // Another writer leaves garbage in the file; the getters still answer.
    {
        QSettings file(testSettingsFile(), QSettings::IniFormat);
        file.setValue("app/language", "not a number");
        file.setValue("app/lastOpenDir", "/no/such/folder/anywhere");
        file.sync();
    }
    settings->setShowGuide(2); // syncs, rereading what changed on disk
    EXPECT_EQ(settings->language(), 0);
    EXPECT_EQ(settings->lastOpenDir(), testPicturesFolder());
}
