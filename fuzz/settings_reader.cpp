// The settings file: arbitrary bytes as PXSettings.ini, read through every
// accessor of PXSettings; then a setter writes the file back (with all that
// was read from it) and its value must read back unchanged.

#include <QSettings>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "fuzz/FuzzSupport.h"
#include "pipeline/PXSettings.h"

namespace {

std::string g_file;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "settings: %s\n", what);
    std::abort();
}

// Puts `size` bytes in the settings file and has the application's settings
// read it again, as after another process changed the file: every QSettings
// of a file shares its contents, and a new one re-reads a file whose size or
// modification time changed. The time is set to one never used before, so
// that two inputs of one size written within a millisecond are told apart.
void replaceFile(const uint8_t* data, size_t size)
{
    static long stamp = 946684800; // 2000-01-01, then one second per input
    pxfuzz::writeFile(g_file, data, size);
    const struct timespec times[2] = {{++stamp, 0}, {stamp, 0}};
    if (utimensat(AT_FDCWD, g_file.c_str(), times, 0) != 0)
        fail("cannot set the time of the settings file");
    QSettings reread(QString::fromStdString(g_file), QSettings::IniFormat);
    (void)reread.status();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pxfuzz::startGuiApplication();
    PXSettings* settings = PXSettings::defaultSettings();
    g_file = settings->fileName().toStdString();

    // The harness itself: a file replaced on disk is what the accessors see,
    // also when its size and time do not change.
    const char first[] = "[app]\nlanguage=31\n";
    const char second[] = "[app]\nlanguage=42\n";
    replaceFile(reinterpret_cast<const uint8_t*>(first), sizeof(first) - 1);
    if (settings->language() != 31)
        fail("the settings file is not re-read");
    replaceFile(reinterpret_cast<const uint8_t*>(second), sizeof(second) - 1);
    if (settings->language() != 42)
        fail("the settings file is not re-read after a change of the same size");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    replaceFile(data, size);
    PXSettings* settings = PXSettings::defaultSettings();
    (void)settings->lastBatchDir();
    (void)settings->lastOpenDir();
    (void)settings->lastSaveDir();
    const int guide = settings->showGuide();
    const int language = settings->language();

    // A setter rewrites the whole file from what was parsed (which one, by
    // the input's length).
    if (size % 2) {
        settings->setShowGuide(guide);
        if (settings->showGuide() != guide)
            fail("showGuide does not read back what was stored");
    } else {
        settings->setLanguage(language);
        if (settings->language() != language)
            fail("language does not read back what was stored");
    }
    pxfuzz::deliverPostedEvents();
    return 0;
}
