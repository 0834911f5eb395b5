/*
 * Points the process's home and XDG directories at one temporary directory, then hands tests the
 * settings object and paths to generated images. settings() does the redirection itself, while a
 * test that reaches the settings another way must call useTemporarySettings() first. Tests that
 * need images start with the macro, which fails them early when the images are absent.
 */
#pragma once

// Shared set-up of the browser tests: the settings file in a temporary home
// (never the real user's), the generated fixtures and small helpers.

#include "testsupport/px_gui_test_util.h"
#include "pipeline/PXSettings.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace browsertest {

inline QString useTemporarySettings()
{
    // Removed again when the process ends.
    static QTemporaryDir home;
    static bool prepared = false;
    // The environment is changed on the first call only; later calls just return the same path.
    if (!prepared) {
        prepared = true;
        const QString h = home.path();
        qputenv("HOME", h.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (h + "/share").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
    }
    return home.path();
}

inline PXSettings* settings()
{
    // Redirect before asking for the settings, so that their file is looked up under the temporary
    // home.
    const QString home = useTemporarySettings();
    PXSettings* s = PXSettings::defaultSettings();
    EXPECT_TRUE(QDir::cleanPath(s->fileName()).startsWith(QDir::cleanPath(home))) << s->fileName().toStdString();
    return s;
}

// A file of the generated fixtures (scripts/fixtures/browser-images.sh).
inline QString fixture(const QString& name)
{
    return QStringLiteral(PX_TEST_GENERATED_DIR "/browser/") + name;
}

// One image stands for the whole set; the others are not checked.
inline bool haveFixtures() { return QFileInfo::exists(fixture(QStringLiteral("tagged.jpg"))); }

// GTEST_FAIL returns from the enclosing function, so use this only where the return type is void.
#define BROWSER_REQUIRE_FIXTURES()                                                                                  \
    do {                                                                                                           \
        if (!browsertest::haveFixtures())                                                                          \
            GTEST_FAIL() << "the browser images are missing: run the tests through ctest, or "                      \
                             "scripts/fixtures/browser-images.sh " PX_TEST_GENERATED_DIR;                           \
    } while (0)

using pxtest::visibleTopLevel;
using pxtest::whenShown;

} // namespace browsertest
