#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <ostream>

// The temporary home folder of this test process (HOME and the XDG folders
// point into it, and QStandardPaths is in test mode), set before main runs
// so that no test, dialog or settings file touches the real user's files.
const QString& testHome();
// The settings file under that home, and the folder the settings fall back
// to, worked out by hand: the home has no folder configuration of its own,
// so the user's Pictures folder is ~/Pictures.
QString testSettingsFile();
QString testPicturesFolder();

// Path of a fixture written by scripts/fixtures/input-images.sh.
QString fixture(const QString& name);

// Colour classes of the fixture scene (left half red, right half blue, a
// green square top-left), with room for JPEG and demosaicing error.
enum class Hue { Red, Green, Blue, Yellow, White, Other };
Hue hueOf(QRgb pixel);
const char* hueName(Hue hue);

// Checks that `image` shows the upright scene: green square top-left, red
// left half, blue right half. Returns an empty string or what is wrong.
// `corner` is the hue expected at the bottom-right corner (the RAW previews
// carry a yellow square there).
QString checkUprightScene(const QImage& image, Hue corner = Hue::Blue);

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Tests of the settings file: they run against the temporary home, never
// the user's own settings.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(testHome().isEmpty());
        ASSERT_TRUE(testSettingsFile().startsWith(testHome()));
    }
};

