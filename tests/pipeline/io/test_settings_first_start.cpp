// The settings at the first start: no file yet, so every getter gives its
// default. A process of its own, so that no other test has written the file.
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "input_test_util.h"

#include "pipeline/PXSettings.h"

TEST_F(SettingsTest, FirstStartDefaults)
{
    ASSERT_FALSE(QFile::exists(testSettingsFile()));
    PXSettings* settings = PXSettings::defaultSettings();
    EXPECT_EQ(settings, PXSettings::defaultSettings());
    EXPECT_EQ(QDir::cleanPath(settings->fileName()), QDir::cleanPath(testSettingsFile()));
    EXPECT_TRUE(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).exists());
    EXPECT_EQ(settings->lastOpenDir(), testPicturesFolder());
    EXPECT_EQ(settings->lastSaveDir(), testPicturesFolder());
    EXPECT_EQ(settings->lastBatchDir(), testPicturesFolder());
    EXPECT_EQ(settings->language(), 0);
    EXPECT_EQ(settings->showGuide(), 1);
}

