#pragma once

// Set-up shared by the fuzz targets: a private scratch folder for the
// process, and the application object the way the application makes it (on
// Qt's offscreen platform, with HOME and the XDG folders inside the scratch
// folder so that no run touches the user's files). Header-only: each target
// is one executable.

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace pxfuzz {

// A folder of this process under $TMPDIR (or /tmp), removed at a normal exit.
inline const std::string& scratchDir()
{
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/px-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("px-fuzz: mkdtemp");
            std::abort();
        }
        static std::string removed;
        removed = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        return pattern;
    }();
    return dir;
}

// Writes `size` bytes to `path` (replacing it); aborts when it cannot, since
// every later result would be meaningless.
inline void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(("px-fuzz: cannot write " + path).c_str());
        std::abort();
    }
}

inline void discardMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // The decoders warn about every damaged file; only a fatal message is
    // shown (Qt aborts after it).
    if (type == QtFatalMsg)
        std::fprintf(stderr, "qFatal: %s\n", message.toLocal8Bit().constData());
}

// The QGuiApplication of the process, made once and never destroyed (like
// the application's, it lives until the process ends).
inline void startGuiApplication()
{
    static QGuiApplication* app = [] {
        const std::string& scratch = scratchDir();
        for (const char* sub : {"home", "runtime", "data", "config", "cache"})
            std::filesystem::create_directories(scratch + "/" + sub);
        std::filesystem::permissions(scratch + "/runtime", std::filesystem::perms::owner_all);
        setenv("HOME", (scratch + "/home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (scratch + "/runtime").c_str(), 1);
        setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // A fixed zone: without TZ every local-time conversion makes the C
        // library copy the zone's name anew, which reads as a leak per input.
        setenv("TZ", "UTC", 1);
        qInstallMessageHandler(discardMessage);
        static int argc = 1;
        static char name[] = "pictavo";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// Delivers the events that an input's work posted, as the application's
// event loop would between two files (QSettings, for one, posts itself an
// update request on every change).
inline void deliverPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace pxfuzz
