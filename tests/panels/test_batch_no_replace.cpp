// The batch never replaces a file, even one that appears under the chosen
// name after the batch looked and before it claims the name: the file that
// came first keeps every byte, and the photo takes the next free name.
#include "batch_test_util.h"

#include "panels/PXBatchThread.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <atomic>
#include <ostream>

// Readable names in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace batchtest;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage photo(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 4, y * 4, 128));
    return img;
}

// Another program's file (or link) under the name the batch is about to
// claim, made at that moment, for the first `times` names.
struct Intruder
{
    enum Kind { File, DanglingLink };
    Kind kind = File;
    int times = 1;
    std::atomic<int> made{0};
    QStringList names;

    void install()
    {
        PXBatchThread::setBeforeClaimingName([this](const QString& name) {
            if (made >= times)
                return;
            ++made;
            names << name;
            if (kind == File) {
                QFile f(name);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) << name.toStdString();
                f.write(bytesFor(name));
            } else {
                ASSERT_TRUE(QFile::link(name + ".nowhere", name));
            }
        });
    }
    ~Intruder() { PXBatchThread::setBeforeClaimingName({}); }
    static QByteArray bytesFor(const QString& name) { return "another program's " + name.toUtf8(); }
    void expectIntact() const
    {
        for (const QString& name : names) {
            if (kind == File)
                EXPECT_EQ(contentOf(name), bytesFor(name)) << name.toStdString();
            else
                EXPECT_EQ(QFileInfo(name).symLinkTarget(), QFileInfo(name + ".nowhere").absoluteFilePath());
        }
    }
};

} // namespace

// writeImage, as the batch calls it for each finished photo.
TEST(BatchNoReplace, AFileThatAppearsUnderTheChosenNameSurvives)
{
    const struct
    {
        Intruder::Kind kind;
        int times;
        const char* written;
        QStringList taken;
    } cases[] = {
        {Intruder::File, 1, "beach_1.png", {"beach.png"}},
        {Intruder::File, 2, "beach_2.png", {"beach.png", "beach_1.png"}},
        {Intruder::DanglingLink, 1, "beach_1.png", {"beach.png"}},
    };
    const QImage image = photo(40, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        QTemporaryDir out;
        Intruder intruder;
        intruder.kind = c.kind;
        intruder.times = c.times;
        intruder.install();
        const QString written = PXBatchThread::writeImage(image, QStringLiteral("/in/beach.png"), out.path());
        EXPECT_EQ(written, out.filePath(QLatin1String(c.written)));
        QStringList expectedNames;
        for (const QString& name : c.taken)
            expectedNames << out.filePath(name);
        EXPECT_EQ(intruder.names, expectedNames);
        intruder.expectIntact();
        EXPECT_EQ(QImageReader(written).read().convertToFormat(QImage::Format_RGB32), image);
        // Nothing else: no hidden file left over.
        QStringList all = c.taken;
        all << QLatin1String(c.written);
        all.sort();
        EXPECT_EQ(entries(out.path()), all);
    }
}

// The whole batch on a real photo: the same at the moment of its rename.
TEST(BatchNoReplace, ABatchRunLeavesTheIntrudersFileAlone)
{
    BATCH_REQUIRE_FIXTURES();
    QTemporaryDir out;
    Intruder intruder;
    intruder.install();
    const BatchResult result = runBatch({fixture(QStringLiteral("noisy-flat.png"))}, 50, 50, out.path());
    EXPECT_EQ(result.finished, QStringList{fixture(QStringLiteral("noisy-flat.png"))});
    EXPECT_TRUE(result.failed.isEmpty());
    EXPECT_EQ(intruder.names, QStringList{out.filePath(QStringLiteral("noisy-flat.png"))});
    intruder.expectIntact();
    EXPECT_EQ(entries(out.path()), (QStringList{"noisy-flat.png", "noisy-flat_1.png"}));
    EXPECT_FALSE(QImageReader(out.filePath(QStringLiteral("noisy-flat_1.png"))).read().isNull());
}
