// Save As onto a disk that runs out of room, through the real dialog: the
// photo that was there keeps every byte, a new name leaves no file, and the
// message says why in the system's words.
//
// Two ways to run out of room, neither of them a stand-in for the writer:
//  - a real, small file system: a tmpfs mounted for the test in a mount
//    namespace of this process alone (made before main, while the process
//    has one thread), so that it goes away with the process whatever
//    happens. That needs root (as the CI has); elsewhere the case is skipped.
//  - a limit on the size of any file the process writes (RLIMIT_FSIZE, with
//    SIGXFSZ ignored the write fails with EFBIG). No privilege needed.
#include "editor_test_util.h"

#include "pipeline/io/PXFileWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace editortest;

namespace {

// Whether this process has mounts of its own (see above).
const bool g_privateMounts = [] {
    if (::unshare(CLONE_NEWNS) != 0)
        return false;
    // Nothing mounted here reaches the rest of the machine.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Noise does not compress: its PNG is about as large as its pixels.
QImage noisePhoto(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    QRandomGenerator random(59);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return img;
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A tmpfs of `kib` KiB on a temporary folder, unmounted when it goes.
struct SmallDisk
{
    QTemporaryDir dir;
    bool mounted = false;

    explicit SmallDisk(int kib)
    {
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        mounted = g_privateMounts && dir.isValid()
                  && ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                             options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Fills what is left with one file, then frees `keepKiB` KiB of it.
    bool fill(int keepKiB)
    {
        QFile filler(path("filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (::write(filler.handle(), block.constData(), size_t(block.size())) == block.size()) {
        }
        if (errno != ENOSPC)
            return false;
        return filler.resize(std::max<qint64>(0, filler.size() - qint64(keepKiB) * 1024));
    }
};

// While it lives, no file of the process may grow past `bytes`.
struct FileSizeLimit
{
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    rlimit saved{};
    void (*savedHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
};

// Save As through the dialog, with the name typed under the PNG filter.
// The texts of the message boxes that came up.
QStringList saveAsPng(Editor& e, const QString& name, int* result)
{
    SaveDialogDriver driver{QStringLiteral("PNG image (*.png)"), name, false};
    driver.arm();
    // A replacement question is answered Yes, a message OK.
    shelltest::MessageBoxCatcher boxes;
    boxes.answer = QMessageBox::Yes;
    boxes.once = false;
    boxes.arm();
    *result = e.page.saveAs();
    EXPECT_TRUE(driver.seen);
    return boxes.texts;
}

// The old photo, then Save As over it and under a new name, on a folder
// where the new picture does not fit; `reason` is what the message must say.
// With `fileSizeLimit` no file may grow past that many bytes during Save As.
void expectNothingLost(Editor& e, const QString& folder, const QString& reason, rlim_t fileSizeLimit = 0)
{
    const QString holiday = folder + QStringLiteral("/holiday.png");
    const QByteArray old = contentOf(holiday);
    ASSERT_FALSE(old.isEmpty());
    const QStringList before = entries(folder);

    // Over the old photo (after the dialog's replacement question) and
    // under a new name.
    const struct
    {
        QString name;
        bool asked;
    } cases[] = {{holiday, true}, {folder + QStringLiteral("/new.png"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        int result = -1;
        QStringList messages;
        {
            std::optional<FileSizeLimit> limit;
            if (fileSizeLimit)
                limit.emplace(fileSizeLimit);
            messages = saveAsPng(e, c.name, &result);
        }
        EXPECT_EQ(result, 0);
        ASSERT_EQ(messages.size(), c.asked ? 2 : 1) << messages.join('|').toStdString();
        if (c.asked) {
            EXPECT_TRUE(messages.first().startsWith("holiday.png already exists.")) << messages.first().toStdString();
        }
        EXPECT_EQ(messages.last(), "Cannot write " + QDir::toNativeSeparators(c.name) + ": " + reason);
        EXPECT_TRUE(contentOf(holiday) == old) << "the old photo changed";
        EXPECT_EQ(entries(folder), before);
        EXPECT_TRUE(e.page.hasUnsavedChanges);
    }
}

} // namespace

TEST(SaveAsFullDisk, ASmallFileSystemThatRunsOutKeepsTheOldPhotoAndSaysWhy)
{
    if (!g_privateMounts)
        GTEST_SKIP() << "no mount namespace of its own here (needs root)";
    SmallDisk disk(512);
    ASSERT_TRUE(disk.mounted) << std::strerror(errno);

    Editor e;
    e.open(noisePhoto(400, 300));
    ASSERT_TRUE(e.runInvert());
    const QByteArray old = pngOf(noisePhoto(48, 32));
    {
        QFile f(disk.path("holiday.png"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(old), old.size());
    }
    // 16 KiB left for a picture of about 350 KiB.
    ASSERT_TRUE(disk.fill(16));
    expectNothingLost(e, disk.dir.path(), systemReason(ENOSPC));

    // With room again the same Save As replaces the photo.
    ASSERT_TRUE(QFile::remove(disk.path("filler")));
    int result = -1;
    const QStringList messages = saveAsPng(e, disk.path("holiday.png"), &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(messages.size(), 1); // the replacement question
    EXPECT_TRUE(samePixels(QImageReader(disk.path("holiday.png")).read(), e.after()));
    EXPECT_EQ(entries(disk.dir.path()), QStringList{"holiday.png"});
}

TEST(SaveAsFullDisk, AFileSizeLimitKeepsTheOldPhotoAndSaysWhy)
{
    Editor e;
    e.open(noisePhoto(400, 300));
    ASSERT_TRUE(e.runInvert());
    QTemporaryDir dir;
    const QByteArray old = pngOf(noisePhoto(48, 32));
    {
        QFile f(dir.filePath("holiday.png"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(old), old.size());
    }
    expectNothingLost(e, dir.path(), systemReason(EFBIG), 64 * 1024);
}

// The writer alone, on what Save As may meet besides a full disk; after a
// failure nothing is left and the old file is whole.
TEST(SaveAsFullDisk, TheWriterReplacesOnlyWhatItWroteWhole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("photo.png");
    EXPECT_EQ(PXFileWriter::writeFile(file, "first"), QString());
    EXPECT_EQ(contentOf(file), "first");
    EXPECT_EQ(PXFileWriter::writeFile(file, "second"), QString());
    EXPECT_EQ(contentOf(file), "second");

    // A photo only its owner may read stays so.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(PXFileWriter::writeFile(file, "private"), QString());
    EXPECT_EQ(contentOf(file), "private");
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Through a link the file it points to is replaced, the link stays.
    ASSERT_TRUE(QFile::link(file, dir.filePath("link.png")));
    EXPECT_EQ(PXFileWriter::writeFile(dir.filePath("link.png"), "third"), QString());
    EXPECT_TRUE(QFileInfo(dir.filePath("link.png")).isSymLink());
    EXPECT_EQ(contentOf(file), "third");

    // A folder that does not exist, and a device that is always full, which
    // is written as it is (never replaced by a file).
    EXPECT_EQ(PXFileWriter::writeFile(dir.filePath("missing/photo.png"), "x"), systemReason(ENOENT));
    if (QFileInfo(QStringLiteral("/dev/full")).exists()) {
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), dir.filePath("full.png")));
        EXPECT_EQ(PXFileWriter::writeFile(dir.filePath("full.png"), QByteArray(8192, 'x')), systemReason(ENOSPC));
        EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile());
    }
    EXPECT_EQ(entries(dir.path()), (QStringList{"full.png", "link.png", "photo.png"}));
}
