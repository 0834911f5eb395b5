#pragma once

// Shared set-up of the tests with damaged and hostile files: the settings
// file in a temporary home (never the real user's), the fixtures of
// scripts/fixtures/hostile-images.sh, and small helpers.

#include "testsupport/px_gui_test_util.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace hostiletest {

// Points HOME and the XDG folders into a temporary folder, once per
// process; returns it.
inline QString useTemporaryHome()
{
    static QTemporaryDir home; // removed when the process ends
    static const bool prepared = [] {
        const QString h = home.path();
        qputenv("HOME", h.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (h + "/share").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        return true;
    }();
    Q_UNUSED(prepared);
    return home.path();
}

inline QString fixture(const QString& name)
{
    return QStringLiteral(PX_TEST_GENERATED_DIR "/hostile/") + name;
}

inline bool haveFixtures() { return QFileInfo::exists(fixture(QStringLiteral("ftyp-damaged.heic"))); }

#define HOSTILE_REQUIRE_FIXTURES()                                                                                 \
    do {                                                                                                           \
        if (!hostiletest::haveFixtures())                                                                          \
            GTEST_FAIL() << "the hostile images are missing: run the tests through ctest, or "                     \
                            "scripts/fixtures/hostile-images.sh " PX_TEST_GENERATED_DIR;                           \
    } while (0)

// The texts of the toasts shown over `parent` (its child toasts that are
// visible), oldest first.
QStringList toastTexts(const QWidget& parent);

// How many of those show `text`.
inline int toastCount(const QWidget& parent, const QString& text)
{
    return int(toastTexts(parent).count(text));
}

} // namespace hostiletest
