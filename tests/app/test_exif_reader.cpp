// The EXIF reader's child process: the answer of the real helper, what is
// refused without a process, the limits it runs under, and that a helper
// that hangs, floods or crashes is ended and reported as a failure.
#include "hostile_test_env.h"

#include "app/PXExifReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using hostiletest::fixture;

namespace {

// A stand-in helper: a shell script with the given body.
QString script(const QTemporaryDir& dir, const char* name, const QByteArray& body)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

struct Answer {
    QString path;
    QMap<QString, QString> tags;
    bool ok = false;
};

// Waits for the reader's next answer; false when none comes in `ms`.
bool waitForAnswer(PXExifReader& reader, QSignalSpy& spy, Answer* answer, int ms = 10000)
{
    if (spy.isEmpty() && !spy.wait(ms))
        return false;
    const QList<QVariant> args = spy.takeFirst();
    answer->path = args.at(0).toString();
    answer->tags = args.at(1).value<QMap<QString, QString>>();
    answer->ok = args.at(2).toBool();
    EXPECT_FALSE(reader.isReading());
    return true;
}

} // namespace

TEST(ExifReader, HelperAnswersForStillImagesOnly)
{
    HOSTILE_REQUIRE_FIXTURES();
    PXExifReader reader;
    QSignalSpy spy(&reader, &PXExifReader::finished);
    struct Case {
        const char* file;
        bool ok;
        const char* make;
        bool process; // whether a child process was started
    };
    const Case cases[] = {
        {"tagged.jpg", true, "Korvane Optics", true},
        {"tagged.heic", true, "Korvane Optics", true},
        {"plain.png", true, "", true},
        {"damaged.jpg", false, "", true},
        {"text.jpg", false, "", false},
        {"plain.bmp", false, "", false},
        {"video.mp4", false, "", false},
        {"ftyp-damaged.heic", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        reader.read(fixture(c.file));
        EXPECT_EQ(reader.isReading(), c.process);
        // Refused files are answered before read() returns.
        EXPECT_EQ(spy.size(), c.process ? 0 : 1);
        Answer answer;
        ASSERT_TRUE(waitForAnswer(reader, spy, &answer));
        EXPECT_EQ(answer.path, fixture(c.file));
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.tags.value("Make"), QLatin1String(c.make));
    }
}

TEST(ExifReader, NewReadDropsTheAnswerOfTheOneBefore)
{
    HOSTILE_REQUIRE_FIXTURES();
    PXExifReader reader;
    QSignalSpy spy(&reader, &PXExifReader::finished);
    reader.read(fixture("tagged.jpg"));
    reader.read(fixture("plain.png"));
    Answer answer;
    ASSERT_TRUE(waitForAnswer(reader, spy, &answer));
    EXPECT_EQ(answer.path, fixture("plain.png"));
    EXPECT_TRUE(answer.tags.isEmpty());
    // The first read's answer never comes.
    EXPECT_FALSE(spy.wait(300));

    reader.read(fixture("tagged.jpg"));
    reader.cancel();
    EXPECT_FALSE(reader.isReading());
    EXPECT_FALSE(spy.wait(300));
}

TEST(ExifReader, ChildRunsUnderTimeAndMemoryLimits)
{
    HOSTILE_REQUIRE_FIXTURES();
    QTemporaryDir dir;
    // Reports its own limits as tags: processor seconds and kilobytes.
    const QString helper = script(dir, "limits", R"sh(printf '{"Make":"%s","Model":"%s"}' "$(ulimit -t)" "$(ulimit -v)")sh");
    PXExifReader::Limits limits;
    limits.cpuSeconds = 3;
    limits.addressSpaceBytes = qint64(768) << 20;
    PXExifReader reader(helper, limits);
    QSignalSpy spy(&reader, &PXExifReader::finished);
    reader.read(fixture("tagged.jpg"));
    Answer answer;
    ASSERT_TRUE(waitForAnswer(reader, spy, &answer));
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.tags.value("Make"), "3");
    if (PXExifReader::limitsAddressSpace()) {
        EXPECT_EQ(answer.tags.value("Model"), QString::number(768 * 1024));
    } else {
        EXPECT_EQ(answer.tags.value("Model"), "unlimited");
    }
}

TEST(ExifReader, HungFloodingOrCrashingHelperIsEndedAndFails)
{
    HOSTILE_REQUIRE_FIXTURES();
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QByteArray body;
    };
    const Case cases[] = {
        // Sleeping uses no processor time: only the clock ends it.
        {"hangs", "exec sleep 60"},
        {"spins", "while :; do :; done"},
        {"floods its output", "exec yes '{\"Make\":\"x\"}'"},
        {"crashes", "kill -SEGV $$"},
        {"prints no tag list", "echo 'not json'"},
        {"fails", "exit 1"},
    };
    PXExifReader::Limits limits;
    limits.timeoutMs = 400;
    limits.cpuSeconds = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PXExifReader reader(script(dir, c.what, c.body), limits);
        QSignalSpy spy(&reader, &PXExifReader::finished);
        QElapsedTimer clock;
        clock.start();
        reader.read(fixture("tagged.jpg"));
        Answer answer;
        ASSERT_TRUE(waitForAnswer(reader, spy, &answer));
        EXPECT_FALSE(answer.ok);
        EXPECT_TRUE(answer.tags.isEmpty());
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_FALSE(spy.wait(100)) << "answered twice";
    }

    PXExifReader missing(dir.filePath("no-such-helper"), limits);
    QSignalSpy spy(&missing, &PXExifReader::finished);
    missing.read(fixture("tagged.jpg"));
    Answer answer;
    ASSERT_TRUE(waitForAnswer(missing, spy, &answer));
    EXPECT_FALSE(answer.ok);
}
