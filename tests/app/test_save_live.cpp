// Save As encodes and writes on a worker thread behind the waiting dialog:
// the window keeps answering events (a timer ticks) while the file is
// written, and the file holds the same bytes the encoder gives the image
// the after view shows.
#include "editor_test_util.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "widgets/QWaitingDialog.h"

using namespace editortest;

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

QByteArray fileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SaveAsLive, TheWindowAnswersEventsWhileTheFileIsWrittenAndTheFileIsTheSame)
{
    Editor e;
    // Large enough that encoding takes many timer periods.
    e.open(photo(2400, 1600));
    ASSERT_TRUE(e.runInvert());
    const QImage shown = e.after();
    QTemporaryDir dir;

    for (const char* format : {"png", "jpg", "bmp"}) {
        SCOPED_TRACE(format);
        const QString name = dir.filePath(QStringLiteral("out.") + format);
        int ticks = 0;
        bool waitingShown = false;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            if (qobject_cast<QWaitingDialog*>(QApplication::activeModalWidget()))
                waitingShown = true;
        });
        timer.start();
        ASSERT_TRUE(e.page.writeImage(name));
        timer.stop();
        EXPECT_GT(ticks, 0) << "the window did not answer events during the save";
        EXPECT_TRUE(waitingShown);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_FALSE(e.page.hasUnsavedChanges);
        EXPECT_EQ(fileBytes(name), encoded(shown, format));
    }
}
