/*
 * Drives the editing page through the Editor helper and checks what its before and after views
 * show, when the unsaved mark changes and what saving leaves on disk. Tests open a generated
 * photo, and many let a run invert it before they turn, crop, revert or save; the expected
 * pictures are computed from the same photo with inverted() and turned(). Crop and face requests
 * also arrive through the tools frame the page is bound to, and double clicks on faces travel back
 * to it. Results of runs arrive through the event loop, so a test that starts a run itself has to
 * process events before it looks.
 */
#include "editor_test_util.h"

#include "pipeline/PXSettings.h"
#include "testsupport/px_gui_test_util.h"
#include "viewer/EditingGraphicsImageViewer.h"
#include "panels/PXProcessingFrame.h"
#include "viewer/PXCropItem.h"
#include "viewer/PXGraphicsRectItem.h"

#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTransform>

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// Builds the picture expected after a clockwise turn. The tests pass only multiples of 90 degrees,
// which move pixels without blending them, so the result can be compared with what the page shows.
// A quarter turn makes 160 by 120 into 120 by 160.
QImage turned(const QImage& image, int degrees)
{
    QTransform t;
    t.rotate(degrees);
    return image.transformed(t, Qt::SmoothTransformation);
}

} // namespace

TEST(EditingFrame, NewDocumentShowsItsSourceAndGoesToTheCurrentPanel)
{
    Editor e;
    // Attached before the document is opened, because opening is what sends the signal counted
    // below.
    QSignalSpy changed(&e.page, &PXEditingFrame::imageChanged);
    const QImage image = photo(160, 120);
    e.open(image);
    EXPECT_TRUE(samePixels(e.after(), image));
    EXPECT_TRUE(samePixels(e.before(), image));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(samePixels(changed.first().at(0).value<QImage>(), image));
    // Opening hands the same document to the page, the tools frame and its first panel, so a run
    // started from a panel works on what is shown.
    EXPECT_EQ(e.tools.engineDataSource(), e.doc);
    EXPECT_EQ(e.tools.frame(0)->dataSource, e.doc);
    EXPECT_FALSE(e.page.hasUnsavedChanges);

    // Leaving the page must let go of the document in the tools frame as well as in the page
    // itself.
    e.page.deactive();
    EXPECT_FALSE(e.page.hasAfterImage());
    EXPECT_EQ(e.page.engineDataSource(), nullptr);
    EXPECT_EQ(e.tools.engineDataSource(), nullptr);
}

TEST(EditingFrame, RunResultShowsInTheAfterViewOnly)
{
    Editor e;
    const QImage image = photo(160, 120);
    e.open(image);
    // Both spies start after opening, so the counts of one below belong to the run alone.
    QSignalSpy processed(&e.page, &PXEditingFrame::imageProcessed);
    QSignalSpy processing(&e.page, &PXEditingFrame::imageProcessing);
    ASSERT_TRUE(e.runInvert());
    EXPECT_TRUE(samePixels(e.after(), inverted(image)));
    EXPECT_TRUE(samePixels(e.before(), image));
    EXPECT_EQ(processed.count(), 1);
    EXPECT_EQ(processing.count(), 1);
    EXPECT_TRUE(e.page.hasUnsavedChanges);
}

TEST(EditingFrame, ErrorCodeOrNullImageChangesNothing)
{
    Editor e;
    const QImage image = photo(160, 120);
    e.open(image);
    QSignalSpy processed(&e.page, &PXEditingFrame::imageProcessed);
    // The code and the picture are judged separately: a valid picture with code 3 is dropped, and
    // so is a null picture with code 0.
    e.page.onProcessFinished(inverted(image), 3);
    e.page.onProcessFinished(QImage(), 0);
    // The same refusal by way of a real run. runInvert() returns true even with -5, so its return
    // value does not mean that the result was accepted.
    ASSERT_TRUE(e.runInvert(-5));
    EXPECT_TRUE(samePixels(e.after(), image));
    EXPECT_FALSE(e.page.hasUnsavedChanges);
    EXPECT_EQ(processed.count(), 0);
}

// All steps act on one page in the order listed, and each starts from the state the step before it
// left. Moving or removing one can change what the later ones test.
TEST(EditingFrame, UnsavedMark)
{
    QTemporaryDir dir;
    struct Step
    {
        const char* what;
        std::function<void(Editor&)> act;
        // The state expected after the step has run, whatever it was before.
        bool marked;
    };
    const std::vector<Step> steps = {
        {"opened", [](Editor&) {}, false},
        {"run result", [](Editor& e) { ASSERT_TRUE(e.runInvert()); }, true},
        {"Revert", [](Editor& e) { e.page.restore(); }, false},
        {"rotation", [](Editor& e) { e.page.rotateRight(); }, true},
        {"Save As written", [&dir](Editor& e) { ASSERT_TRUE(e.page.writeImage(dir.filePath("a.png"))); }, false},
        {"crop mode with the whole image", [](Editor& e) { e.page.beginCrop(QRect(0, 0, 120, 160)); e.page.endCrop(); },
         false},
        {"crop applied",
         [](Editor& e) {
             // The turn from the rotation step is still in place, so the whole picture is 120 by
             // 160 here, not 160 by 120.
             e.page.beginCrop(QRect(0, 0, 120, 160));
             e.page.setCrop(QRect(10, 10, 60, 80), false);
             e.page.endCrop();
         },
         true},
        {"new document", [](Editor& e) { e.open(photo(90, 60)); }, false},
        {"failed run", [](Editor& e) { ASSERT_TRUE(e.runInvert(-3)); }, false},
    };
    Editor e;
    e.open(photo(160, 120));
    for (const Step& s : steps) {
        // A failed ASSERT inside a step leaves only that lambda; the loop still checks the mark
        // and goes on to the next step.
        s.act(e);
        EXPECT_EQ(e.page.hasUnsavedChanges, s.marked) << s.what;
    }
}

TEST(EditingFrame, FourTurnsReturnToTheStart)
{
    Editor e;
    const QImage image = photo(160, 120);
    e.open(image);
    ASSERT_TRUE(e.runInvert());
    // Kept unturned, so each picture below is compared with one turn of the original result and
    // not with a chain of turns.
    const QImage result = e.after();
    const int expected[] = {90, 180, 270, 0};
    for (int r : expected) {
        e.page.rotateRight();
        // The angle stays within 0 to 270: a right turn from 270 gives 0, and a left turn from 0
        // gives 270.
        EXPECT_EQ(e.doc->transform.rotation, r);
        EXPECT_TRUE(samePixels(e.after(), turned(result, r))) << r;
        EXPECT_TRUE(samePixels(e.before(), turned(image, r))) << r;
    }
    e.page.rotateLeft();
    EXPECT_EQ(e.doc->transform.rotation, 270);
    e.page.rotateRight();
    EXPECT_EQ(e.doc->transform.rotation, 0);
    // Turning never touches the crop, which still covers the whole source.
    EXPECT_EQ(e.doc->transform.crop, image.rect());
}

TEST(EditingFrame, CropMapsThroughTheRotation)
{
    const QImage image = photo(160, 120);
    // Reaches to 80 across and 110 down, so it fits the photo both lying (160 by 120) and upright
    // (120 by 160).
    const QRect framed(10, 20, 70, 90); // in the image turned by the rotation
    for (int rotation : {0, 90, 180, 270}) {
        Editor e;
        e.open(image);
        ASSERT_TRUE(e.runInvert());
        for (int r = 0; r < rotation; r += 90)
            e.page.rotateRight();
        // Created after the turns, so that only signals from cropping are counted.
        QSignalSpy transformChanged(e.doc.get(), &PXEngineDataSource::transformChanged);
        // Crop mode is entered with the size of the turned picture, and the after view then shows
        // all of it.
        e.page.beginCrop(QRect(QPoint(0, 0), turned(image, rotation).size()));
        EXPECT_TRUE(samePixels(e.after(), turned(inverted(image), rotation))) << rotation;
        e.page.setCrop(framed, false);
        EXPECT_GE(transformChanged.count(), 1);
        e.page.endCrop();
        // What was framed is what is cut, and the crop stays on the source.
        EXPECT_TRUE(samePixels(e.after(), turned(inverted(image), rotation).copy(framed))) << rotation;
        EXPECT_TRUE(samePixels(e.before(), turned(image, rotation).copy(framed))) << rotation;
        // The frame is given in the turned picture, but the document stores the crop in source
        // coordinates. At 90 degrees, the frame at (10, 20) of 70 by 90 is the source area at (20,
        // 40) of 90 by 70.
        EXPECT_TRUE(image.rect().contains(e.doc->transform.crop)) << rotation;
        EXPECT_EQ(e.doc->transform.crop.size(),
                  rotation % 180 ? framed.size().transposed() : framed.size()) << rotation;

        // Turning with the crop in place shows the cropped area turned.
        const QRect crop = e.doc->transform.crop;
        // The stored crop stays the same because it refers to the source; only the angle moves on.
        // From 270 it wraps to 0, hence the remainder below.
        e.page.rotateRight();
        EXPECT_EQ(e.doc->transform.crop, crop);
        EXPECT_TRUE(samePixels(e.after(), turned(inverted(image).copy(crop), (rotation + 90) % 360))) << rotation;
    }
}

TEST(EditingFrame, CropModeHidesBeforeAndShowsTheFrame)
{
    // Asked for through the tools frame, as the Crop panel does.
    Editor e;
    e.open(photo(160, 120));
    e.page.toggleBeforeAndAfter();
    EXPECT_TRUE(e.page.isBeforeAndAfter());
    e.tools.beginCrop(QRect(0, 0, 160, 120));
    EXPECT_TRUE(e.page.isCropping());
    EXPECT_FALSE(e.page.isBeforeAndAfter());
    // The frame item exists only while cropping: it is there after beginCrop() and null again
    // after endCrop().
    ASSERT_NE(e.page.afterViewer()->cropFrame(), nullptr);
    EXPECT_TRUE(e.page.afterViewer()->cropFrame()->isVisible());
    e.tools.setCrop(QRect(20, 10, 100, 80), true);
    // Without a rotation or an earlier crop, the frame has the same coordinates as the requested
    // rectangle.
    EXPECT_EQ(e.page.afterViewer()->cropFrame()->cropRect().toRect(), QRect(20, 10, 100, 80));
    e.tools.endCrop();
    EXPECT_FALSE(e.page.isCropping());
    EXPECT_EQ(e.page.afterViewer()->cropFrame(), nullptr);
}

TEST(EditingFrame, AnswersOnlyTheToolsFrameItIsBoundTo)
{
    Editor e;
    e.open(photo(160, 120));
    PXToolsFrame other;
    // Binding another frame must also release the first one, whose request below is then ignored.
    e.page.bindToolsFrame(&other);
    e.tools.beginCrop(QRect(0, 0, 160, 120));
    EXPECT_FALSE(e.page.isCropping());
    other.beginCrop(QRect(0, 0, 160, 120));
    EXPECT_TRUE(e.page.isCropping());
    other.endCrop();
    e.page.bindToolsFrame(&e.tools);
    // Binding the same frame twice still gives one answer per request.
    e.page.bindToolsFrame(&e.tools);
    // Counts the answers to one request. A connection made twice by the repeated binding would
    // show up as 2.
    QSignalSpy processed(&e.page, &PXEditingFrame::imageProcessed);
    e.tools.beginCrop(QRect(0, 0, 160, 120));
    EXPECT_EQ(processed.count(), 1);
    e.tools.endCrop();
}

// The toggle works as press and release: an odd call shows the original and the next one returns
// to the result. While the original is held, new results are kept but not shown.
TEST(EditingFrame, ViewOriginalShowsTheLatestResultOnRelease)
{
    Editor e;
    const QImage image = photo(160, 120);
    e.open(image);
    ASSERT_TRUE(e.runInvert());
    const QImage result = e.after();
    e.page.toggleOriginalAndResult();
    EXPECT_TRUE(samePixels(e.after(), image));
    e.page.toggleOriginalAndResult();
    EXPECT_TRUE(samePixels(e.after(), result));

    // A run that finishes while the original is held shows on release.
    e.page.toggleOriginalAndResult();
    // Reverting while the original is held removes the earlier result, so the picture seen on
    // release can only come from the run that follows.
    e.page.restore();
    EXPECT_TRUE(samePixels(e.after(), image));
    ASSERT_TRUE(e.runInvert());
    EXPECT_TRUE(samePixels(e.after(), image));
    e.page.toggleOriginalAndResult();
    EXPECT_TRUE(samePixels(e.after(), inverted(image)));
    EXPECT_FALSE(e.page.isShowingOriginal());
}

TEST(EditingFrame, LateResultsOfAnotherDocumentAreIgnored)
{
    Editor e;
    const QImage first = photo(160, 120);
    e.open(first);
    // Keeps hold of the first document, so that it can still send signals and run after the second
    // has replaced it.
    auto old = e.doc;
    // Differs from the first photo in size as well as content, so a late result that got through
    // would be noticed.
    const QImage second = photo(90, 60).mirrored();
    e.open(second);
    Q_EMIT old->runFinished(inverted(first), 0);
    // A run of the old document that ends now arrives queued.
    old->asyncRun(invertController(*old));
    QElapsedTimer t;
    t.start();
    // There is no event to wait for, since the test passes when nothing changes. The loop gives
    // the late result 300 ms to arrive before the views are checked.
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(samePixels(e.after(), second));
    EXPECT_FALSE(e.page.hasUnsavedChanges);
}

// A result computed before a turn must neither be lost nor bring back the unturned picture when
// its report comes in.
TEST(EditingFrame, ResultMadeBeforeATurnDoesNotUndoIt)
{
    Editor e;
    const QImage image = photo(160, 120);
    e.open(image);
    auto c = invertController(*e.doc);
    e.doc->asyncRun(c);
    // The run has written its result; its report is still on the way when
    // the page turns the image.
    while (!c->ran)
        QThread::msleep(1);
    e.page.rotateRight();
    settle();
    QElapsedTimer t;
    t.start();
    // Leaves time for the delayed report to be handled, so that the check sees the state after it.
    while (t.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(samePixels(e.after(), turned(inverted(image), 90)));
    // Later runs show as usual, turned.
    e.page.restore();
    ASSERT_TRUE(e.runInvert());
    // restore() has also taken back the turn, so the picture expected here is upright again.
    EXPECT_TRUE(samePixels(e.after(), inverted(image)));
}

TEST(EditingFrame, SaveAsWritesThePngThatIsShown)
{
    Editor e;
    const QImage image = photo(160, 120);
    e.open(image);
    ASSERT_TRUE(e.runInvert());
    e.page.rotateRight();
    QTemporaryDir dir;
    // The name has no suffix; the file is later read as result.png, so the suffix comes from the
    // chosen filter.
    SaveDialogDriver driver{"PNG image (*.png)", dir.filePath("result"), false};
    // Armed before saveAs(), which returns only once the dialog has been dealt with.
    driver.arm();
    // 1 means a file was written. A cancelled dialog and a failed write both return 0.
    EXPECT_EQ(e.page.saveAs(), 1);
    EXPECT_TRUE(driver.seen);
    EXPECT_FALSE(e.page.hasUnsavedChanges);
    // Reads the file back from disk, so format, size and pixels are those that were written, not
    // those still held by the page.
    QImageReader reader(dir.filePath("result.png"));
    EXPECT_EQ(reader.format(), "png");
    const QImage written = reader.read();
    EXPECT_EQ(written.size(), QSize(120, 160));
    EXPECT_TRUE(samePixels(written, turned(inverted(image), 90)));
    EXPECT_EQ(PXSettings::defaultSettings()->lastSaveDir(), dir.path());

    // A cancelled dialog writes nothing and keeps the folder.
    QTemporaryDir other;
    // Set to a different folder first, so the check after cancelling can tell "kept" from "set
    // again".
    PXSettings::defaultSettings()->setLastSaveDir(other.path());
    SaveDialogDriver cancel{QString(), QString(), false};
    cancel.arm();
    EXPECT_EQ(e.page.saveAs(), 0);
    EXPECT_TRUE(cancel.seen);
    EXPECT_EQ(PXSettings::defaultSettings()->lastSaveDir(), other.path());
}

TEST(EditingFrame, FailedWriteTellsWhyAndKeepsTheMark)
{
    Editor e;
    e.open(photo(160, 120));
    ASSERT_TRUE(e.runInvert());
    QTemporaryDir dir;
    // A name whose folder does not exist, a suffix no writer knows, and a
    // file on a device that is always full (the write itself fails).
    QStringList names = {dir.filePath("missing/out.png"), dir.filePath("out.xyz")};
    // The device is not present on every system, so this case joins the list only when the link
    // can be made. The link ends in .png, so the suffix is a known one and only the writing fails.
    if (QFile::exists("/dev/full") && QFile::link("/dev/full", dir.filePath("full.png")))
        names << dir.filePath("full.png");
    for (const QString& name : names) {
        // A fresh catcher for each name, so a box seen for an earlier name cannot satisfy the
        // checks for this one.
        shelltest::MessageBoxCatcher box;
        box.arm();
        EXPECT_FALSE(e.page.writeImage(name));
        ASSERT_TRUE(box.seen);
        EXPECT_TRUE(box.text.startsWith("Cannot write " + QDir::toNativeSeparators(name) + ": "))
            << box.text.toStdString();
        // The message has to go on after the colon, which means that a reason is given.
        EXPECT_GT(box.text.size(), QString("Cannot write " + name + ": ").size());
        EXPECT_TRUE(e.page.hasUnsavedChanges);
    }
    // Through Save As the write error returns 0 and still keeps the folder:
    // a folder where no file can be made, not even by root. (A suffix no
    // writer knows is no error there: the filter's suffix is added.)
    const QString unwritable = QStringLiteral("/proc/out.png");
    // Two windows appear during one saveAs() call, first the file dialog and then the message box,
    // so both helpers are armed beforehand.
    SaveDialogDriver driver{"PNG image (*.png)", unwritable, false};
    driver.arm();
    shelltest::MessageBoxCatcher box;
    box.arm();
    EXPECT_EQ(e.page.saveAs(), 0);
    EXPECT_TRUE(box.seen);
    EXPECT_TRUE(box.text.startsWith("Cannot write " + unwritable + ": ")) << box.text.toStdString();
    EXPECT_TRUE(e.page.hasUnsavedChanges);
    // Unlike a cancelled dialog, a failed write still changes the remembered folder, although both
    // return 0.
    EXPECT_EQ(PXSettings::defaultSettings()->lastSaveDir(), QStringLiteral("/proc"));
}

namespace {

// Stands in for a face panel: records the face indices the tools frame
// hands it.
class FaceIndexRecorder : public PXProcessingFrame
{
    Q_OBJECT
public:
    // Kept in order of arrival, so a test can check the sequence of clicks as well as the faces
    // hit.
    std::vector<int> indices;
public Q_SLOTS:
    void setFaceIndex(int index) { indices.push_back(index); }
};

} // namespace

TEST(EditingFrame, FaceRectanglesAndDoubleClickReachTheTools)
{
    Editor e;
    // The frame is shown because a panel button in it is clicked with the mouse below.
    e.tools.show();
    e.open(photo(400, 300));
    auto* recorder = new FaceIndexRecorder;
    // Has to happen before the panel is selected, so that the recorder is the current panel when
    // the face indices arrive.
    e.tools.replaceFrame(PXToolsFrame::FaceMask, recorder);
    QTest::mouseClick(e.tools.selectorButton(PXToolsFrame::FaceMask), Qt::LeftButton);
    settle();
    ASSERT_EQ(e.tools.frameStack()->currentIndex(), int(PXToolsFrame::FaceMask));

    // Asked for through the tools frame, as the Face Mosaic panel does.
    e.tools.setFaceRects({QRect(10, 10, 50, 50), QRect(100, 100, 60, 60)});
    e.tools.showFaceRects(true, 1);
    EditingGraphicsImageViewer* viewer = e.page.afterViewer();
    const auto& items = viewer->faceRectItems();
    // Stops the test before items[1] is read if the rectangles did not arrive.
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[1]->isVisible());
    // The index given to showFaceRects() picks the highlighted face, here the second.
    EXPECT_TRUE(items[1]->state());

    // A double-click on the second face, as the user makes it, reaches the
    // face panel with that face's index; one on the first face with its own.
    const QPoint second = viewer->mapFromScene(items[1]->sceneBoundingRect().center());
    pxtest::doubleClick(viewer->viewport(), second);
    settle();
    const QPoint first = viewer->mapFromScene(items[0]->sceneBoundingRect().center());
    pxtest::doubleClick(viewer->viewport(), first);
    settle();
    // The second face was clicked first, hence 1 before 0. Two entries also show that each double
    // click is reported once.
    EXPECT_EQ(recorder->indices, std::vector<int>({1, 0}));
    EXPECT_FALSE(e.page.hasUnsavedChanges);

    e.tools.showFaceRects(false, 0);
    EXPECT_FALSE(items[1]->isVisible());
}

TEST(EditingFrame, ZoomModeAndSecondBindingDoNothingExtra)
{
    Editor e;
    e.open(photo(2000, 1500));
    // The tests tell the modes apart by number: 0 after opening and after zoomFit(), 1 after
    // zoomActual(), and 3 at the largest scale.
    EXPECT_EQ(e.page.zoomMode(), 0);
    e.page.zoomActual();
    EXPECT_EQ(e.page.zoomMode(), 1);
    // Takes the limit from the viewer itself, so the test holds if the largest scale is changed.
    e.page.zoom(e.page.imageViewer()->maxScale());
    EXPECT_EQ(e.page.zoomMode(), 3);
    e.page.zoomFit();
    EXPECT_EQ(e.page.zoomMode(), 0);
    BAImageViewerWidget* viewer = e.page.imageViewer();
    // A repeated call must keep the existing viewer; comparing the pointers shows that no second
    // one replaced it.
    e.page.initFrame();
    EXPECT_EQ(e.page.imageViewer(), viewer);
}

#include "test_editing_frame.moc"
