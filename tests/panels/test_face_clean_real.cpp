// Face Clean as a new user meets it, through the application's own road:
// the main window, the browser's open (the reader thread), the document the
// shell makes, the tool chosen and its controls moved with the mouse.
// - A busy photo of 550 x 340 (coffee.png) with one frontal face about 40
//   pixels wide in it (grace_hopper.jpg scaled down into it): both face
//   panels find the face, and Skin Soften smooths it.
// - Revert to Original after a retouch: the faces are there again and the
//   sliders work on the restored photo.

#include "face_marks_regions.h"
#include "tool_panel_test_util.h"

#include "app/MainWindow.h"
#include "app/PXBrowserFrame.h"
#include "panels/PXFaceFrame.h"
#include "panels/PXFaceMaskFrame.h"
#include "pipeline/PXFaceEngineController.h"
#include "testsupport/face_clean_measure.h"
#include "widgets/QOnOffWidget.h"
#include "widgets/PXThumbsViewer.h"
#include "widgets/QSliderWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using namespace paneltest;

namespace {

// grace_hopper.jpg's face box (tests/data/README.md) and where its scaled
// head goes in the busy photo.
const QRect kPortraitFace(149, 103, 231, 231);
const QPoint kHeadAt(390, 60);

// The busy photo: coffee.png cut to 550 x 340, and the portrait's head
// (the face box and some hair, collar and background around it), scaled so
// that the face is faceWidth pixels wide, laid in as an ellipse. Returns the
// face's box in the photo through `face` and the portrait's marked points
// where they land through `marks`.
QImage busyPhotoWithSmallFace(int faceWidth, QRect* face, facemarks::Marks* marks)
{
    const QImage scene = QImage(QStringLiteral(PX_TEST_DATA_DIR "/coffee.png")).copy(25, 30, 550, 340);
    const QImage portrait(QStringLiteral(PX_TEST_DATA_DIR "/grace_hopper.jpg"));
    if (scene.isNull() || portrait.isNull())
        return QImage();
    const QRect head = kPortraitFace.adjusted(-60, -80, 60, 90) & portrait.rect();
    const double s = double(faceWidth) / kPortraitFace.width();
    const QImage small = portrait.copy(head).scaled(int(head.width() * s + 0.5), int(head.height() * s + 0.5),
                                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out = scene.convertToFormat(QImage::Format_RGB32);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(QRectF(kHeadAt, small.size()));
    p.setClipPath(clip);
    p.drawImage(kHeadAt, small);
    p.end();
    if (face) {
        const QPoint offset = kPortraitFace.topLeft() - head.topLeft();
        *face = QRect(kHeadAt + QPoint(int(offset.x() * s + 0.5), int(offset.y() * s + 0.5)),
                      QSize(faceWidth, faceWidth));
    }
    if (marks) {
        *marks = facemarks::read(QStringLiteral(PX_TEST_DATA_DIR "/face_marks.csv"), "grace_hopper.jpg");
        for (auto& [name, p] : marks->points)
            p = (p - cv::Point2d(head.x(), head.y())) * s + cv::Point2d(kHeadAt.x(), kHeadAt.y());
    }
    return out;
}

class FaceCleanOpenRoad : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shelltest::useTemporarySettings(); }

    // Imports the file into the browser and double-clicks its tile: the
    // reader thread decodes it and the shell makes the document.
    void openInWindow(const QString& file)
    {
        window = std::make_unique<MainWindow>();
        ASSERT_TRUE(window->importFiles({file}));
        window->show();
        settle();
        PXThumbsViewer* grid = window->browserPage()->thumbsViewer();
        pxtest::doubleClick(grid->viewport(), grid->visualRect(grid->model()->index(0, 0)).center());
        QElapsedTimer t;
        t.start();
        while (window->currentPage() != MainWindow::EditorPage && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(window->currentPage(), MainWindow::EditorPage);
        ASSERT_NE(window->editorPage()->engineDataSource(), nullptr);
    }
    template <class Panel>
    Panel* choose(int tool)
    {
        QTest::mouseClick(window->toolsPanel()->selectorButton(tool), Qt::LeftButton);
        settle();
        return qobject_cast<Panel*>(window->toolsPanel()->frame(tool));
    }
    // Drags a Face Clean slider's handle past the right end of its track, a
    // few pixels per event as a hand moves, and waits for the run of the
    // last value to be shown.
    void dragToEnd(PXFaceFrame* face, const char* widget)
    {
        auto* control = face->findChild<QSliderWidget*>(QLatin1String(widget));
        ASSERT_NE(control, nullptr) << widget;
        auto* handle = control->findChild<QSlider*>(QStringLiteral("valueSlider"));
        ASSERT_NE(handle, nullptr);
        auto doc = window->editorPage()->engineDataSource();
        int finished = 0;
        QObject context;
        QObject::connect(doc.get(), &PXEngineDataSource::runFinished, &context, [&](QImage, int) { ++finished; },
                         Qt::QueuedConnection);
        pxtest::dragSliderHandleToTheEnd(handle);
        EXPECT_EQ(control->value(), 100) << widget;
        // The newest request wins: wait until results stop coming.
        QElapsedTimer t, quiet;
        t.start();
        quiet.start();
        int seen = 0;
        while (t.elapsed() < 60000 && (finished == 0 || quiet.elapsed() < 500)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (finished != seen) {
                seen = finished;
                quiet.restart();
            }
        }
        ASSERT_GT(finished, 0) << "no result shown";
        settle();
    }
    // The cheek boxes' Laplacian variance in the after view against the
    // photo as opened falls by at least `drop` under Skin Soften at 100.
    void expectSmootherCheeks(const QImage& opened, const facemarks::Marks& marks, double drop)
    {
        ASSERT_TRUE(marks.complete());
        const cv::Mat before = pxface::yuyvRoundTrip(pxface::bgrOf(opened));
        const cv::Mat after = pxface::bgrOf(window->editorPage()->afterImage());
        ASSERT_EQ(after.size(), before.size());
        const cv::Mat cheeks = facemarks::regionsOf(marks, before.size()).cheeks;
        const double b = pxface::laplacianVariance(pxface::lumaOf(before), cheeks);
        const double a = pxface::laplacianVariance(pxface::lumaOf(after), cheeks);
        EXPECT_LE(a, (1 - drop) * b) << "cheek Laplacian variance " << b << " -> " << a;
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
};

// Waits, as a user does, until a face panel has stopped showing its busy
// sign: the document's search for faces runs after the photo shows. The
// panel then shows either its controls (`found`, the widget Face Clean and
// Face Mosaic each name for them) or its warning; returns whether it did.
bool waitForFaceSearch(QWidget* panel, const char* found = "faceWidget")
{
    QElapsedTimer t;
    t.start();
    const auto shown = [panel](const char* name) {
        QWidget* w = panel->findChild<QWidget*>(QLatin1String(name));
        return w && w->isVisible();
    };
    while (t.elapsed() < 120000 && !shown(found) && !shown("warningWidget"))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
    return shown(found) || shown("warningWidget");
}

} // namespace

TEST_F(FaceCleanOpenRoad, SmallFaceInABusyPhotoIsFoundByBothFacePanels)
{
    QRect pasted;
    facemarks::Marks marks;
    const QImage photo = busyPhotoWithSmallFace(40, &pasted, &marks);
    ASSERT_FALSE(photo.isNull());
    // As a camera or a browser saves it: a JPEG.
    const QString file = dir.filePath(QStringLiteral("cafe.jpg"));
    ASSERT_TRUE(photo.save(file, "JPG", 92));
    openInWindow(file);
    if (HasFatalFailure())
        return;

    auto* face = choose<PXFaceFrame>(PXToolsFrame::Face);
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(waitForFaceSearch(face)) << "Face Clean still searching";
    EXPECT_FALSE(face->findChild<QWidget*>(QStringLiteral("warningWidget"))->isVisible())
        << "Face Clean says it found no face";
    EXPECT_TRUE(face->findChild<QWidget*>(QStringLiteral("faceWidget"))->isVisible());
    ASSERT_NE(face->engineController(), nullptr);
    ASSERT_EQ(face->engineController()->faces().size(), 1u);
    const QRect found = face->engineController()->faces().front()->rect;
    EXPECT_TRUE(found.intersects(pasted)) << "found at " << found.x() << ", " << found.y();
    dragToEnd(face, "skinSoftenWidget");
    if (HasFatalFailure())
        return;
    // The 30 % the same face gets when the portrait is only scaled down
    // (SkinSoftenKeepsItsStrengthAtEveryFaceSize). In this wider photo the
    // skin mask's cells were 4 pixels, the face 10 cells, and the mask's
    // smoothing left a faint blob of it (about 9 % came off).
    expectSmootherCheeks(QImage(file), marks, 0.3);

    auto* mosaic = choose<PXFaceMaskFrame>(PXToolsFrame::FaceMask);
    ASSERT_NE(mosaic, nullptr);
    ASSERT_TRUE(waitForFaceSearch(mosaic, "faceMasoicWidget")) << "Face Mosaic still searching";
    EXPECT_FALSE(mosaic->findChild<QWidget*>(QStringLiteral("warningWidget"))->isVisible())
        << "Face Mosaic says it found no face";
    EXPECT_TRUE(mosaic->findChild<QWidget*>(QStringLiteral("faceMasoicWidget"))->isVisible());
}

TEST_F(FaceCleanOpenRoad, AfterRevertTheFacesAreThereAndTheSlidersWork)
{
    const QString file = dir.filePath(QStringLiteral("grace_hopper.jpg"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PX_TEST_DATA_DIR "/grace_hopper.jpg"), file));
    openInWindow(file);
    if (HasFatalFailure())
        return;
    auto* face = choose<PXFaceFrame>(PXToolsFrame::Face);
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(waitForFaceSearch(face));
    ASSERT_NE(face->engineController(), nullptr);
    ASSERT_EQ(face->engineController()->faces().size(), 1u);
    const QRect box = face->engineController()->faces().front()->rect;
    const facemarks::Marks marks =
        facemarks::read(QStringLiteral(PX_TEST_DATA_DIR "/face_marks.csv"), "grace_hopper.jpg");
    dragToEnd(face, "skinSoftenWidget");
    if (HasFatalFailure())
        return;

    // Revert to Original on the toolbar, clicked.
    QToolButton* revert = nullptr;
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (a->text() == QStringLiteral("Revert to Original"))
                revert = qobject_cast<QToolButton*>(bar->widgetForAction(a));
    ASSERT_NE(revert, nullptr);
    ASSERT_TRUE(revert->isEnabled());
    QTest::mouseClick(revert, Qt::LeftButton);
    settle();
    ASSERT_TRUE(waitForFaceSearch(face));
    const QImage opened(file);
    EXPECT_EQ(window->editorPage()->afterImage().convertToFormat(QImage::Format_RGB32),
              opened.convertToFormat(QImage::Format_RGB32))
        << "the after view shows the original";

    EXPECT_FALSE(face->findChild<QWidget*>(QStringLiteral("warningWidget"))->isVisible())
        << "after Revert Face Clean says it found no face";
    ASSERT_NE(face->engineController(), nullptr);
    ASSERT_EQ(face->engineController()->faces().size(), 1u);
    EXPECT_EQ(face->engineController()->faces().front()->rect, box);
    EXPECT_EQ(face->findChild<QSliderWidget*>(QStringLiteral("skinSoftenWidget"))->value(), 0);
    dragToEnd(face, "skinSoftenWidget");
    if (HasFatalFailure())
        return;
    expectSmootherCheeks(opened, marks, 0.3);
}

namespace {

// The mean absolute change of the pixels under a mask, over the three
// channels.
double meanChange(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask)
{
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    const cv::Scalar m = cv::mean(diff, mask);
    return (m[0] + m[1] + m[2]) / 3;
}

// The mean signed change of each channel under a mask (B, G, R).
cv::Scalar channelShift(const cv::Mat& before, const cv::Mat& after, const cv::Mat& mask)
{
    return cv::mean(after, mask) - cv::mean(before, mask);
}

double lumaMean(const cv::Mat& bgr, const cv::Mat& mask) { return cv::mean(pxface::lumaOf(bgr), mask)[0]; }

const char kBlemishSwitch[] = "blemishWidget";
const char* const kPortraits[] = {"grace_hopper.jpg", "astronaut.png", "portrait_smile.jpg", "portrait_beard.jpg"};

class FaceCleanMarked : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shelltest::useTemporarySettings(); }

    // Opens the photo in the editor, chooses Face Clean with the mouse,
    // moves one slider to 100 (or clicks the Blemish Removal switch) and
    // returns the result shown.
    cv::Mat retouched(const QImage& photo, const char* slider)
    {
        editor = std::make_unique<PanelEditor>();
        auto doc = std::make_shared<WatchedDocument>();
        doc->resetImage(QStringLiteral("portrait.png"), photo, QImage());
        doc->waitForFaces();
        editor->open(doc);
        editor->choose(PXToolsFrame::Face);
        auto* face = editor->panel<PXFaceFrame>(PXToolsFrame::Face);
        EXPECT_NE(face, nullptr);
        if (!face || !face->engineController() || face->engineController()->faces().size() != 1) {
            ADD_FAILURE() << "one face in each portrait";
            return cv::Mat();
        }
        if (std::string(slider) == kBlemishSwitch) {
            auto* box = face->findChild<QOnOffWidget*>(QLatin1String(kBlemishSwitch));
            clickCheckBox(box->findChild<QCheckBox*>(QStringLiteral("onoffChckButn")));
            EXPECT_TRUE(face->faceSettings().deblemish);
        } else {
            auto* control = face->findChild<QSliderWidget*>(QLatin1String(slider));
            auto* handle = control->findChild<QSlider*>(QStringLiteral("valueSlider"));
            pxtest::dragSliderHandleToTheEnd(handle);
            EXPECT_EQ(control->value(), 100);
        }
        EXPECT_TRUE(doc->settleLastRun());
        EXPECT_EQ(doc->lastCode, 0);
        if (doc->lastImage.isNull())
            return cv::Mat();
        return pxface::bgrOf(doc->lastImage);
    }
    void checkEachFeature();
    std::unique_ptr<PanelEditor> editor;
};

QImage loadPortrait(const char* name)
{
    return QImage(QStringLiteral(PX_TEST_DATA_DIR "/") + QLatin1String(name)).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each feature alone at 100 on the four portraits, measured in the regions
// of the hand-marked points against the photo after the YUYV round trip
// that every run makes anyway. astronaut.png's eyes are only about six
// skin-mask cells wide: Skin Soften keeps off its irises only when such
// small eyes are cut out of the mask and the softened result fades out
// pixel by pixel where the mask ends (it changed them by about 10 levels
// before).
struct Figures
{
    double irises, underEyes, lips, cheeksLuma, hair, background;
    cv::Scalar lipsShift;
};
struct Check
{
    const char* slider;
    const char* what;
    std::function<bool(const Figures&)> holds;
};

void FaceCleanMarked::checkEachFeature()
{
    const Check checks[] = {
        {"depouchWidget", "Eye Circles Removal: irises change at most 3 levels",
         [](const Figures& f) { return f.irises <= 3; }},
        {"depouchWidget", "Eye Circles Removal: below the lower lids brighter",
         [](const Figures& f) { return f.underEyes > 0; }},
        {"skinSoftenWidget", "Skin Soften: lips and teeth change at most 4 levels",
         [](const Figures& f) { return f.lips <= 4; }},
        {"skinSoftenWidget", "Skin Soften: irises change at most 3 levels",
         [](const Figures& f) { return f.irises <= 3; }},
        {"skinBrightnessWidget", "Skin Whiten: hair changes at most 2 levels",
         [](const Figures& f) { return f.hair <= 2; }},
        {"skinBrightnessWidget", "Skin Whiten: background changes at most 2 levels",
         [](const Figures& f) { return f.background <= 2; }},
        {"skinBrightnessWidget", "Skin Whiten: cheeks 3 levels brighter or more",
         [](const Figures& f) { return f.cheeksLuma >= 3; }},
        {kBlemishSwitch, "Blemish Removal: irises and lips change at most 1 level",
         [](const Figures& f) { return f.irises <= 1 && f.lips <= 1; }},
        {"skinShineWidget", "Shine Removal: lips and teeth change at most 4 levels",
         [](const Figures& f) { return f.lips <= 4; }},
        {"skinShineWidget", "Shine Removal: the lips' colour balance moves at most 3 levels",
         [](const Figures& f) {
             const cv::Scalar& d = f.lipsShift;
             return std::max({std::abs(d[0] - d[1]), std::abs(d[1] - d[2]), std::abs(d[0] - d[2])}) <= 3;
         }},
    };
    for (const char* name : kPortraits) {
        SCOPED_TRACE(name);
        const QImage photo = loadPortrait(name);
        ASSERT_FALSE(photo.isNull());
        const facemarks::Marks marks = facemarks::read(QStringLiteral(PX_TEST_DATA_DIR "/face_marks.csv"), name);
        ASSERT_TRUE(marks.complete());
        const cv::Mat plain = pxface::yuyvRoundTrip(pxface::bgrOf(photo));
        const facemarks::Regions r = facemarks::regionsOf(marks, plain.size());
        std::map<std::string, Figures> bySlider;
        for (const char* slider :
             {"depouchWidget", "skinSoftenWidget", "skinBrightnessWidget", "skinShineWidget", kBlemishSwitch}) {
            const cv::Mat after = retouched(photo, slider);
            editor.reset();
            ASSERT_FALSE(after.empty());
            Figures f{};
            f.irises = meanChange(plain, after, r.irises);
            f.underEyes = lumaMean(after, r.underEyes) - lumaMean(plain, r.underEyes);
            f.lips = meanChange(plain, after, r.lips);
            f.lipsShift = channelShift(plain, after, r.lips);
            f.cheeksLuma = lumaMean(after, r.cheeks) - lumaMean(plain, r.cheeks);
            f.hair = meanChange(plain, after, r.hair);
            f.background = meanChange(plain, after, r.background);
            bySlider[slider] = f;
        }
        for (const Check& c : checks) {
            const Figures& f = bySlider[c.slider];
            EXPECT_TRUE(c.holds(f)) << c.what << " -- irises " << f.irises << ", below the lids " << f.underEyes
                                    << ", lips " << f.lips << " (B " << f.lipsShift[0] << ", G " << f.lipsShift[1]
                                    << ", R " << f.lipsShift[2] << "), cheeks " << f.cheeksLuma << ", hair " << f.hair
                                    << ", background " << f.background;
        }
    }
}

TEST_F(FaceCleanMarked, EachFeatureAt100InTheMarkedRegions)
{
    checkEachFeature();
}

// Skin Whiten at 100 fades out up the forehead: on the two portraits with a
// bare forehead, the whitening's mean over a strip up the forehead's middle
// (a third of the eyes' distance wide, from a quarter of it above the eye
// line to the hair box) falls by at most a few levels from one row to the
// next. A whitened face cut off at a line falls there by the whole
// whitening at once: some 40 levels.
TEST_F(FaceCleanMarked, SkinWhitenFadesOutUpTheForehead)
{
    for (const char* name : {"portrait_smile.jpg", "portrait_beard.jpg"}) {
        SCOPED_TRACE(name);
        const QImage photo = loadPortrait(name);
        ASSERT_FALSE(photo.isNull());
        const facemarks::Marks marks = facemarks::read(QStringLiteral(PX_TEST_DATA_DIR "/face_marks.csv"), name);
        ASSERT_TRUE(marks.complete());
        const cv::Point2d le = marks.at("left_eye_centre"), re = marks.at("right_eye_centre");
        const double iod = cv::norm(re - le);
        const cv::Point2d mid = (le + re) * 0.5;
        const cv::Mat plain = pxface::lumaOf(pxface::yuyvRoundTrip(pxface::bgrOf(photo)));
        const cv::Mat after = retouched(photo, "skinBrightnessWidget");
        editor.reset();
        ASSERT_FALSE(after.empty());
        cv::Mat change;
        cv::subtract(pxface::lumaOf(after), plain, change, cv::noArray(), CV_32F);
        const int x0 = int(std::lround(mid.x - iod / 6)), x1 = int(std::lround(mid.x + iod / 6));
        const int yLow = int(std::lround(mid.y - iod / 4)), yHigh = int(std::lround(mid.y - iod * 1.15));
        ASSERT_GE(yHigh, 1);
        cv::Mat rows; // the strip's mean change, one value a row
        cv::reduce(change(cv::Range::all(), cv::Range(x0, x1)), rows, 1, cv::REDUCE_AVG);
        double steepest = 0, whitest = 0;
        for (int y = yLow; y > yHigh; --y) {
            const double here = rows.at<float>(y), above = rows.at<float>(y - 1);
            steepest = std::max(steepest, here - above);
            whitest = std::max(whitest, here);
        }
        std::printf("%s: forehead whitened by up to %.1f levels, falling by at most %.1f a row\n", name, whitest,
                    steepest);
        EXPECT_GE(whitest, 20) << "the forehead is whitened";
        EXPECT_LE(steepest, 6) << "the whitening ends at a line";
    }
}

// Skin Soften at 100 on grace_hopper.jpg scaled so that the face is 40 to
// 1,500 pixels wide: the cheeks' Laplacian variance falls by at least 30 %
// at every size. A portrait scaled up has no texture finer than its own
// pixels, so above the photo's own size the variance is taken at that size
// (both images reduced by the same factor, by area).
TEST_F(FaceCleanMarked, SkinSoftenKeepsItsStrengthAtEveryFaceSize)
{
    const QImage photo = loadPortrait("grace_hopper.jpg");
    ASSERT_FALSE(photo.isNull());
    const facemarks::Marks marks =
        facemarks::read(QStringLiteral(PX_TEST_DATA_DIR "/face_marks.csv"), "grace_hopper.jpg");
    ASSERT_TRUE(marks.complete());
    const double markedFace = 231.0; // the face box's width (tests/data/README.md)
    for (const int faceWidth : {40, 80, 231, 500, 1000, 1500}) {
        SCOPED_TRACE(testing::Message() << "face " << faceWidth << " px");
        const double s = faceWidth / markedFace;
        const QImage scaled = photo.scaled(int(photo.width() * s + 0.5), int(photo.height() * s + 0.5),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        facemarks::Marks m = marks;
        for (auto& [name, p] : m.points)
            p *= s;
        cv::Mat plain = pxface::yuyvRoundTrip(pxface::bgrOf(scaled));
        cv::Mat cheeks = facemarks::regionsOf(m, plain.size()).cheeks;
        cv::Mat after = retouched(scaled, "skinSoftenWidget");
        editor.reset();
        ASSERT_FALSE(after.empty());
        if (s > 1) {
            cv::Mat small;
            cv::resize(plain, small, cv::Size(), 1 / s, 1 / s, cv::INTER_AREA);
            const cv::Size at = small.size();
            plain = small;
            cv::resize(after, after, at, 0, 0, cv::INTER_AREA);
            cv::resize(cheeks, cheeks, at, 0, 0, cv::INTER_NEAREST);
        }
        const double before = pxface::laplacianVariance(pxface::lumaOf(plain), cheeks);
        const double softened = pxface::laplacianVariance(pxface::lumaOf(after), cheeks);
        EXPECT_LE(softened, 0.7 * before) << "cheek Laplacian variance " << before << " -> " << softened;
    }
}
