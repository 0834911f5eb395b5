#pragma once

// The editor page with its tools frame, as the tool panels' tests drive it:
// a document that counts its run requests, waiting for results, and the
// user's clicks on combo boxes, section buttons and the after view.

#include "app/PXEditingFrame.h"
#include "app/shell_test_env.h"
#include "panels/PXToolsFrame.h"
#include "pipeline/PXEngineDataSource.h"
#include "testsupport/px_gui_test_util.h"
#include "viewer/EditingGraphicsImageViewer.h"
#include "viewer/PXGraphicsRectItem.h"
#include "widgets/QToolBoxWidget.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

namespace paneltest {

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A document that counts the runs it is asked for and the results it sent.
class CountingDocument : public PXEngineDataSource
{
public:
    int requests = 0;
    std::vector<QImage> results;

    CountingDocument()
    {
        // Runs begin on the document's worker: counted there, at once.
        QObject::connect(this, &PXEngineDataSource::runBegan, &context, [this]() { ++began; },
                         Qt::DirectConnection);
        QObject::connect(this, &PXEngineDataSource::runFinished, &context, [this](QImage image, int) {
            results.push_back(image);
            ++finished;
        });
    }
    void asyncRun(std::shared_ptr<PXBaseEngineController> c) override
    {
        ++requests;
        beganBeforeLastRequest = began.load();
        PXEngineDataSource::asyncRun(std::move(c));
    }
    // Waits until the run of the last request has been reported. The newest
    // request wins, so earlier ones may never answer, and a run already
    // under way when the last request came reports first with older
    // values: the wait is for a run that began after the last request, and
    // then for a moment in which no further run begins or reports (up to
    // two minutes: the sanitizer builds are slow).
    bool settleRuns()
    {
        QElapsedTimer t;
        t.start();
        const auto done = [this] { return began.load() > beganBeforeLastRequest && finished >= began.load(); };
        for (;;) {
            while (!done() && t.elapsed() < 120000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const int seenBegan = began.load();
            const size_t seenResults = results.size();
            QElapsedTimer quiet;
            quiet.start();
            while (quiet.elapsed() < 150)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if ((began.load() == seenBegan && results.size() == seenResults) || t.elapsed() >= 120000)
                break;
        }
        return done();
    }
    QObject context;

private:
    std::atomic<int> began{0};
    int finished = 0;
    int beganBeforeLastRequest = 0;
};

// A document that keeps the code and the image of the run reported last.
class WatchedDocument : public CountingDocument
{
public:
    WatchedDocument()
    {
        QObject::connect(this, &PXEngineDataSource::runFinished, &context, [this](QImage image, int code) {
            lastCode = code;
            lastImage = image;
        });
    }
    // Waits until the run of the last request has been reported and the
    // page has shown it.
    bool settleLastRun()
    {
        const bool reported = settleRuns();
        settle();
        return reported;
    }

    int lastCode = -1;
    QImage lastImage;
};

// A photo with a distinct colour in every pixel.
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

// A document of the photo whose faces (found at opening) are `faces`.
inline std::shared_ptr<CountingDocument> document(const QImage& image, const std::vector<QRect>& faces = {})
{
    auto doc = std::make_shared<CountingDocument>();
    doc->resetImage(QStringLiteral("photo.png"), image, QImage());
    doc->waitForFaces();
    for (const QRect& r : faces) {
        auto face = std::make_shared<PXFace>();
        face->rect = r;
        doc->faces.push_back(face);
    }
    return doc;
}

// The editor page bound to a tools frame with the real panels, shown.
struct PanelEditor
{
    PXToolsFrame tools;
    PXEditingFrame page;
    std::shared_ptr<CountingDocument> doc;

    PanelEditor()
    {
        shelltest::useTemporarySettings();
        page.bindToolsFrame(&tools);
        page.resize(900, 700);
        page.show();
        tools.show();
        settle();
    }
    void open(std::shared_ptr<CountingDocument> document)
    {
        doc = std::move(document);
        page.resetEngineControllerManager(doc);
        settle();
    }
    // Chooses a tool by clicking its selector button.
    void choose(int tool)
    {
        QTest::mouseClick(tools.selectorButton(tool), Qt::LeftButton);
        settle();
    }
    template <class Panel>
    Panel* panel(int tool) const
    {
        return qobject_cast<Panel*>(tools.frame(tool));
    }
    EditingGraphicsImageViewer* view() const { return page.afterViewer(); }
    // The centre of the face rectangle `index` in the after view's viewport.
    QPoint faceCentre(int index) const
    {
        PXGraphicsRectItem* item = view()->faceRectItems().at(index);
        return view()->mapFromScene(item->mapToScene(item->rect().center()));
    }
    void doubleClickFace(int index)
    {
        pxtest::doubleClick(view()->viewport(), faceCentre(index));
        settle();
    }
};

// Opens a combo box's list with a click and clicks the item `index`.
inline void clickComboItem(QComboBox* box, int index)
{
    QTest::mouseClick(box, Qt::LeftButton);
    settle();
    QAbstractItemView* list = box->view();
    EXPECT_TRUE(list->isVisible()) << "the list did not open";
    // The open list takes no release until a double-click's time has
    // passed, as a hand could not click that fast.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QModelIndex item = list->model()->index(index, 0);
    list->scrollTo(item);
    const QPoint at = list->visualRect(item).center();
    QTest::mouseMove(list->viewport(), at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
}

// Clicks a check box on its box, where a user clicks.
inline void clickCheckBox(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
    settle();
}

// The section's reset button and its title bar.
inline QWidget* resetButton(QToolBoxWidget* section)
{
    return section->findChild<QWidget*>(QStringLiteral("actionButn"));
}
inline QPushButton* titleBar(QToolBoxWidget* section)
{
    return section->findChild<QPushButton*>(QStringLiteral("closureButn"));
}

} // namespace paneltest
