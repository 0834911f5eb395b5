#pragma once

#include "app/MainWindow.h"
#include "app/PXEditingFrame.h"
#include "shell_test_env.h"
#include "panels/PXToolsFrame.h"
#include "pipeline/PXBaseEngineController.h"
#include "pipeline/PXEngineDataSource.h"
#include "viewer/BAImageViewerWidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace editortest {

// A test-only tool: its run writes the inverse of the image it was opened
// on, or fails with the code it is given.
class InvertController : public PXBaseEngineController
{
public:
    std::atomic<int> errorCode{0};
    std::atomic<bool> ran{false};

    int run(PXBGRData* output, const tagTransformInfo&) override
    {
        QMutexLocker locker(&mutex());
        const int code = errorCode.load();
        if (code == 0 && m_imageData) {
            for (int y = 0; y < output->height; ++y) {
                const uint8_t* in = m_imageData->data + std::size_t(y) * m_imageData->stride;
                uint8_t* out = output->data + std::size_t(y) * output->stride;
                for (int x = 0; x < output->width * 3; ++x)
                    out[x] = uint8_t(255 - in[x]);
            }
        }
        ran = true;
        return code;
    }
};

// A photo with a distinct colour in every pixel, so turns and cuts show.
inline QImage photo(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb((x * 7) & 255, (y * 5) & 255, (x + y) & 255);
    }
    return img;
}

inline QImage inverted(const QImage& image)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    out.invertPixels();
    return out;
}

// Same pixels, whatever the formats.
inline bool samePixels(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline std::shared_ptr<PXEngineDataSource> document(const QImage& image, const QString& path = "photo.png")
{
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage(path, image, QImage());
    doc->waitForFaces();
    return doc;
}

inline std::shared_ptr<InvertController> invertController(PXEngineDataSource& doc)
{
    auto c = std::make_shared<InvertController>();
    PXBGRData* copy = doc.cloneWorkingImage();
    c->openEngine(copy, doc.alphaMask);
    delete copy;
    return c;
}

// The editor page bound to a tools frame, shown.
struct Editor
{
    PXToolsFrame tools;
    PXEditingFrame page;
    std::shared_ptr<PXEngineDataSource> doc;

    Editor()
    {
        shelltest::useTemporarySettings();
        page.bindToolsFrame(&tools);
        page.resize(800, 600);
        page.show();
        settle();
    }
    void open(const QImage& image)
    {
        doc = document(image);
        page.resetEngineControllerManager(doc);
        settle();
    }
    // Runs the inverting tool on the document and waits for the page to
    // show the result.
    bool runInvert(int errorCode = 0)
    {
        auto c = invertController(*doc);
        c->errorCode = errorCode;
        // Queued to the GUI thread after the page's own connection, so the
        // page has handled the result when the flag is up.
        QObject context;
        bool finished = false;
        QObject::connect(doc.get(), &PXEngineDataSource::runFinished, &context,
                         [&finished](QImage, int) { finished = true; }, Qt::QueuedConnection);
        doc->asyncRun(c);
        QElapsedTimer timer;
        timer.start();
        while (!finished && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
        return finished;
    }
    QImage after() const { return page.afterImage(); }
    QImage before() const { return page.beforeImage(); }
};

// Saves `image` as `path`, imports it into the window's browser and opens it
// in the editor as a double click does; true when the editor shows it.
inline bool openInEditor(MainWindow& w, const QImage& image, const QString& path)
{
    if (!image.save(path) || !w.importFiles({path}))
        return false;
    w.show();
    settle();
    w.onBrowserFileTriggered(path);
    settle();
    return w.currentPage() == MainWindow::EditorPage;
}

// Answers the next save dialog: picks a filter, types a name, accepts (or
// cancels when the name is empty).
struct SaveDialogDriver
{
    QString filter;
    QString name;
    bool seen = false;
    void arm()
    {
        QTimer::singleShot(0, [this]() { poll(); });
    }
    void poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
                seen = true;
                if (name.isEmpty()) {
                    d->reject();
                    return;
                }
                d->selectNameFilter(filter);
                Q_EMIT d->filterSelected(filter);
                d->selectFile(name);
                QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
                return;
            }
        }
        QTimer::singleShot(10, [this]() { poll(); });
    }
};

} // namespace editortest
