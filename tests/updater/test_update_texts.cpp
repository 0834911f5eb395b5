// Version comparison, the dialog's size and time texts, rounding and the
// names downloads are stored under: tables of hand-worked cases.
#include "updater/Downloader.h"
#include "updater/Updater.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The result is true only if the first version is strictly newer; equal versions give false.
TEST(UpdateVersions, CompareReadsDottedNumbers)
{
    struct Case
    {
        const char* x;
        const char* y;
        bool newer;
    };
    // Parts are compared as numbers, so 1.10 beats 1.9. When the common parts are equal the longer
    // version wins: 1.2.0 is newer than 1.2. An empty part ranks as zero would, so in "1..3"
    // against "1.0.2" the third part decides, 3 over 2. "1.2a" loses to 1.0 but beats 0.9, so a
    // part with a letter does not count as its leading digits.
    const Case cases[] = {
        {"1.10", "1.9", true},    {"1.9", "1.10", false},   {"2.0", "1.9.9", true},
        {"1.2.0", "1.2", true},   {"1.2", "1.2.0", false},  {"1.2", "1.2", false},
        {"", "1.0", false},       {"1.0", "", true},        {"1.2a", "1.0", false},
        {"1.2a", "0.9", true},    {"1..3", "1.0.2", true},  {"1.2.3.4", "1.2.3", true},
        {"10", "9", true},        {"0.0.1", "0.0.0", true}, {"1.-1", "1.0", false},
        {"1.0.0", "1.0.0", false}, {"3", "2.99", true},     {"x.y", "0.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Updater::compare(QString::fromLatin1(c.x), QString::fromLatin1(c.y)), c.newer)
            << c.x << " vs " << c.y;
}

TEST(UpdateTexts, RoundKeepsTwoDecimalsHalvesAwayFromZero)
{
    struct Case
    {
        double in;
        double out;
    };
    // 0.125 is exact in binary: 12.5 + 0.49999997 reaches 13 in single
    // precision, so halves go away from zero.
    const Case cases[] = {{0.124, 0.12}, {0.125, 0.13}, {-0.125, -0.13}, {3.0, 3.0},
                          {1023.0, 1023.0}, {2.5, 2.5},  {-0.004, 0.0},   {7.999, 8.0}};
    // Values such as 0.13 have no exact binary form, so the comparison allows a small error, far
    // below the 0.01 step being tested. As an example, 7.999 becomes 799.9, then 800, then 8.
    for (const Case& c : cases)
        EXPECT_NEAR(Downloader::round(c.in), c.out, 1e-6) << c.in;
}

TEST(UpdateTexts, SizesInBytesKilobytesAndMegabytes)
{
    struct Case
    {
        qint64 received;
        qint64 total;
        const char* label;
    };
    // Each of the two sizes gets its own unit, switching at 1024 and 1048576. KB and MB are cut,
    // not rounded: 1048575 bytes are 1023.999 KB and show as 1023. There is no larger unit, so
    // 3221225472 bytes show as 3072 MB; that total also does not fit a signed 32-bit integer.
    const Case cases[] = {
        {0, 1023, "Downloading updates (0 bytes of 1023 bytes)"},
        {1023, 1024, "Downloading updates (1023 bytes of 1 KB)"},
        {1024, 1048575, "Downloading updates (1 KB of 1023 KB)"},
        {1048575, 1048576, "Downloading updates (1023 KB of 1 MB)"},
        {5 * 1048576 + 1, 3221225472, "Downloading updates (5 MB of 3072 MB)"},
    };
    Downloader dialog;
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("downloadLabel"));
    ASSERT_NE(label, nullptr);
    for (const Case& c : cases) {
        dialog.calculateSizes(c.received, c.total);
        EXPECT_EQ(label->text().toStdString(), c.label);
    }
}

TEST(UpdateTexts, TimeRemainingFromTheInjectedClock)
{
    struct Case
    {
        qint64 elapsed; // seconds since the start
        qint64 received;
        qint64 total;
        const char* text; // empty: the label keeps its text
    };
    // The estimate is elapsed * (total - received) / received. With 1 second and 1 byte it equals
    // total - 1, so the total sets the seconds directly. Up to 60 it shows seconds, up to 7200
    // rounded minutes, above that rounded hours. Rounding 8999 / 3600 to 2.50 first would wrongly
    // give 3 hours.
    const Case cases[] = {
        {10, 1000000, 2000000, "Time remaining: 10 seconds"},
        {1, 1, 90, "Time remaining: 1 minute"},          // 89 s
        {1, 1, 91, "Time remaining: 2 minutes"},         // 90 s
        {1, 1, 7202, "Time remaining: about 2 hours"},   // 7201 s
        {1, 1, 7201, "Time remaining: 120 minutes"},     // 7200 s
        {1, 1, 5401, "Time remaining: 90 minutes"},      // 5400 s
        {1, 1, 61, "Time remaining: 60 seconds"},        // 60 s
        {1, 1, 62, "Time remaining: 1 minute"},          // 61 s
        {1, 1, 2, "Time remaining: 1 second"},           // 1 s
        {2, 10, 10, "Time remaining: 1 second"},         // done: 0 s
        {3, 0, 1000, "Time remaining: unknown"},         // nothing received yet
        {1, 1, 10801, "Time remaining: about 3 hours"},  // 10800 s
        {1, 1, 9000, "Time remaining: about 2 hours"},   // 8999 s: 2.4997 hours
        {0, 500, 1000, ""},                              // within the first second
    };
    for (const Case& c : cases) {
        // A new dialog for each row, so that the row expecting an unchanged label is not affected
        // by an earlier text.
        Downloader dialog;
        const qint64 elapsed = c.elapsed;
        // The dialog's start time is 0 until a download starts.
        dialog.setClock([elapsed] { return elapsed; });
        auto* label = dialog.findChild<QLabel*>(QStringLiteral("timeLabel"));
        ASSERT_NE(label, nullptr);
        const QString before = label->text();
        dialog.calculateTimeRemaining(c.received, c.total);
        // An empty expected text stands for whatever the label showed before the call.
        const std::string expected = *c.text ? c.text : before.toStdString();
        EXPECT_EQ(label->text().toStdString(), expected) << c.received << " of " << c.total;
    }
}

TEST(UpdateTexts, OnlyPlainNamesAreKept)
{
    struct Case
    {
        QString in;
        const char* out;
    };
    // Only ASCII letters, digits, dot, dash and underscore pass, with no leading dot and at most
    // 100 characters. A name that breaks a rule is replaced as a whole, not repaired, so no part
    // of a path such as "a/b" survives.
    const Case cases[] = {
        {"Setup-1.2_x64.exe", "Setup-1.2_x64.exe"},
        {"", "PendingUpdate.bin"},
        {".", "PendingUpdate.bin"},
        {"..", "PendingUpdate.bin"},
        {".hidden", "PendingUpdate.bin"},
        {"a/b", "PendingUpdate.bin"},
        {"a\\b", "PendingUpdate.bin"},
        {"set up.exe", "PendingUpdate.bin"},
        {"setup\n.exe", "PendingUpdate.bin"},
        {QString::fromUtf8("Einrichtung\xc3\xa4.exe"), "PendingUpdate.bin"},
        {QString(100, QLatin1Char('a')), nullptr},
        {QString(101, QLatin1Char('a')), "PendingUpdate.bin"},
    };
    for (const Case& c : cases) {
        // A null second column means that the name must come back unchanged, which saves writing
        // out the 100 letters.
        const QString expected = c.out ? QString::fromLatin1(c.out) : c.in;
        EXPECT_EQ(Downloader::safeFileName(c.in), expected) << c.in.toStdString();
    }
    Downloader dialog;
    // The setter has to apply the same rule as safeFileName, here to a null string.
    dialog.setFileName(QString());
    EXPECT_EQ(dialog.fileName(), QStringLiteral("PendingUpdate.bin"));
}

} // namespace
