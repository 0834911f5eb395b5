// Face Clean on real portraits (astronaut.png, grace_hopper.jpg) with the
// face-salon engine, driven in the editor with the mouse as a user does,
// and measured with OpenCV against the photo after the pipeline's BGR ->
// YUYV -> BGR round trip (every retouch run goes through 4:2:2, so that is
// what an untouched pixel comes back as). The landmarks are the mean face
// shape placed by the face box, near the features rather than on them: the
// checks look at the direction of a change and where it lies, never at an
// exact placement. The Filters tool's Super Nature, which retouches faces
// before its effect, is measured against the same look run by a controller
// that has no face to retouch.

#include "tool_panel_test_util.h"

#include "face/salon/PXFaceSalonEngine.h"
#include "panels/PXEffectFrame.h"
#include "panels/PXFaceFrame.h"
#include "panels/PXPreviewListFrame.h"
#include "pipeline/PXEffectEngineController.h"
#include "pipeline/PXFaceEngineController.h"
#include "testsupport/face_clean_measure.h"
#include "widgets/PixmapButton.h"
#include "widgets/QOnOffWidget.h"
#include "widgets/QSliderWidget.h"

#include <QCheckBox>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace paneltest;

namespace {

QImage loadPhoto(const char* name)
{
    QImage image(QStringLiteral(PX_TEST_DATA_DIR "/") + QLatin1String(name));
    EXPECT_FALSE(image.isNull()) << name;
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Paints a highlight into a photo: a disc of `diameter` pixels pulled toward
// `colour` by `strength` (0..1) with a Gaussian falloff (sigma = radius / 2,
// cut at the radius), so it reads as skin texture rather than a hard sticker.
void paintHighlight(QImage& image, QPointF centre, double diameter, QColor colour, double strength)
{
    const double r = diameter / 2.0, sigma = r / 2.0;
    for (int y = int(centre.y() - r - 1); y <= int(centre.y() + r + 1); ++y) {
        for (int x = int(centre.x() - r - 1); x <= int(centre.x() + r + 1); ++x) {
            const double d2 = (x + 0.5 - centre.x()) * (x + 0.5 - centre.x()) +
                              (y + 0.5 - centre.y()) * (y + 0.5 - centre.y());
            if (d2 > r * r || !image.rect().contains(x, y))
                continue;
            const double a = strength * std::exp(-d2 / (2 * sigma * sigma));
            const QColor p = image.pixelColor(x, y);
            image.setPixelColor(x, y, QColor(int(p.red() + (colour.red() - p.red()) * a + 0.5),
                                             int(p.green() + (colour.green() - p.green()) * a + 0.5),
                                             int(p.blue() + (colour.blue() - p.blue()) * a + 0.5)));
        }
    }
}

// Paints a dark spot: luma lowered by 44 at its centre and by 18 at its
// rim (a rounded blemish profile), the same in every channel.
void paintDarkSpot(QImage& image, cv::Point centre, double diameter)
{
    const double r = diameter / 2.0;
    for (int y = centre.y - int(r) - 1; y <= centre.y + int(r) + 1; ++y) {
        for (int x = centre.x - int(r) - 1; x <= centre.x + int(r) + 1; ++x) {
            const double d = std::hypot(x - centre.x, y - centre.y);
            if (d >= r || !image.rect().contains(x, y))
                continue;
            const int depth = int(std::lround(44 * (1.0 - (d / r) * (d / r) * 0.6)));
            const QColor p = image.pixelColor(x, y);
            image.setPixelColor(x, y, QColor(std::max(0, p.red() - depth), std::max(0, p.green() - depth),
                                             std::max(0, p.blue() - depth)));
        }
    }
}

// What a row's check sees.
struct Outcome
{
    cv::Mat plain;       // the photo as opened (spots and highlights painted in), round-tripped
    cv::Mat unpainted;   // the photo without them, round-tripped
    cv::Mat after;       // the after view's image
    cv::Rect face;       // the face the panel's controller found
    std::vector<__tag_point> landmarks; // what the engine reports for it
    std::vector<std::pair<cv::Point, int>> painted; // centres and radii of what the row painted
};

cv::Mat floatLuma(const cv::Mat& bgr)
{
    cv::Mat y;
    pxface::lumaOf(bgr).convertTo(y, CV_32F);
    return y;
}

// The painted marks' excess over the unpainted skin, in luma x pixels:
// brighter for highlights (sign 1), darker for spots (sign -1).
double excess(const cv::Mat& image, const Outcome& o, int sign)
{
    const cv::Mat diff = (floatLuma(image) - floatLuma(o.unpainted)) * sign;
    double sum = 0;
    for (const auto& [centre, radius] : o.painted) {
        cv::Mat mask = cv::Mat::zeros(image.size(), CV_8U);
        cv::circle(mask, centre, radius, cv::Scalar(255), cv::FILLED);
        const cv::Mat positive = cv::max(diff, 0.0);
        sum += cv::mean(positive, mask)[0] * cv::countNonZero(mask);
    }
    return sum;
}

class FaceCleanOnPhotos : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shelltest::useTemporarySettings(); }

    // Opens the photo in the editor (the document finds its faces as it
    // opens) and chooses Face Clean with the mouse.
    void open(const QImage& photo)
    {
        editor = std::make_unique<PanelEditor>();
        auto doc = std::make_shared<WatchedDocument>();
        doc->resetImage(QStringLiteral("portrait.png"), photo, QImage());
        doc->waitForFaces();
        watched = doc.get();
        editor->open(doc);
        editor->choose(PXToolsFrame::Face);
        face = editor->panel<PXFaceFrame>(PXToolsFrame::Face);
        ASSERT_NE(face, nullptr);
        ASSERT_NE(face->engineController(), nullptr);
        ASSERT_EQ(face->engineController()->faces().size(), 1u) << "one face in each portrait";
        faceBox = pxface::rectOf(face->engineController()->faces().front()->rect);
        ASSERT_TRUE(face->findChild<QWidget*>(QStringLiteral("faceWidget"))->isVisible());
    }
    // Drags a slider's handle past the right end of its track with the
    // mouse, a few pixels per event as a hand moves.
    void dragToEnd(const char* widget)
    {
        auto* control = face->findChild<QSliderWidget*>(QLatin1String(widget));
        ASSERT_NE(control, nullptr) << widget;
        auto* handle = control->findChild<QSlider*>(QStringLiteral("valueSlider"));
        ASSERT_NE(handle, nullptr);
        pxtest::dragSliderHandleToTheEnd(handle);
        settle();
        EXPECT_EQ(control->value(), 100) << widget;
    }
    // Types a level into a control's number field and presses Return.
    void typeLevel(const char* widget, int level)
    {
        auto* control = face->findChild<QSliderWidget*>(QLatin1String(widget));
        ASSERT_NE(control, nullptr) << widget;
        auto* spin = control->findChild<QSpinBox*>(QStringLiteral("valueSpinBox"));
        ASSERT_NE(spin, nullptr);
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, QString::number(level));
        QTest::keyClick(spin, Qt::Key_Return);
        settle();
        EXPECT_EQ(control->value(), level) << widget;
    }
    void clickBlemishSwitch()
    {
        auto* box = face->findChild<QOnOffWidget*>(QStringLiteral("blemishWidget"));
        ASSERT_NE(box, nullptr);
        clickCheckBox(box->findChild<QCheckBox*>(QStringLiteral("onoffChckButn")));
    }
    // Whether the after view comes to show the image (it is put there by
    // the page's own receiver of the same report).
    bool showsInAfterView(const QImage& image)
    {
        const QImage wanted = image.convertToFormat(QImage::Format_RGB32);
        QElapsedTimer t;
        t.start();
        while (editor->page.afterImage().convertToFormat(QImage::Format_RGB32) != wanted && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return editor->page.afterImage().convertToFormat(QImage::Format_RGB32) == wanted;
    }
    std::vector<__tag_point> reportedLandmarks()
    {
        PXFaceSalonEngine* engine = face->engineController()->faceSalonEngine();
        if (!engine)
            return {};
        std::vector<__tag_point> points(95);
        long count = 0;
        engine->getFeaturePoints(0, points.data(), &count);
        points.resize(size_t(std::max(0L, std::min(count, 95L))));
        return points;
    }

    std::unique_ptr<PanelEditor> editor;
    WatchedDocument* watched = nullptr;
    PXFaceFrame* face = nullptr;
    cv::Rect faceBox;
};

// Where the mean shape's eye corners put the pouches: for each eye the band
// from a little above its corners down to a third of a face width below
// them, between the corners widened by a tenth of the face.
cv::Mat pouchBands(const Outcome& o)
{
    cv::Mat mask = cv::Mat::zeros(o.after.size(), CV_8U);
    const int w = o.face.width;
    for (const auto& [a, b] : {std::pair<int, int>{39, 45}, std::pair<int, int>{51, 57}}) {
        const __tag_point p = o.landmarks[size_t(a)], q = o.landmarks[size_t(b)];
        const int left = std::min(p.x, q.x) - w / 10, right = std::max(p.x, q.x) + w / 10;
        // The lift reaches a little above the outer corner (13 pixels on
        // grace_hopper.jpg's 259-pixel face): w / 16 above the corners.
        const int top = std::min(p.y, q.y) - w / 16, bottom = std::max(p.y, q.y) + w / 3;
        mask(cv::Rect(left, top, right - left, bottom - top) & cv::Rect(0, 0, mask.cols, mask.rows)).setTo(255);
    }
    return mask;
}

// Softening leaves the cheeks with clearly less fine texture.
void smootherCheeks(const Outcome& o)
{
    const cv::Mat cheeks = pxface::cheekMask(o.after.size(), o.face);
    const double before = pxface::laplacianVariance(pxface::lumaOf(o.plain), cheeks);
    const double after = pxface::laplacianVariance(pxface::lumaOf(o.after), cheeks);
    EXPECT_LT(after, 0.75 * before) << "Laplacian variance " << before << " -> " << after;
}

// Whitening raises the skin's mean luma and lowers no pixel anywhere.
void brighterSkin(const Outcome& o)
{
    const cv::Mat cheeks = pxface::cheekMask(o.after.size(), o.face);
    const double before = pxface::meanUnder(pxface::lumaOf(o.plain), cheeks);
    const double after = pxface::meanUnder(pxface::lumaOf(o.after), cheeks);
    EXPECT_GT(after, before + 2.0) << "mean skin luma " << before << " -> " << after;
    const cv::Mat darker = pxface::lumaOf(o.after) < pxface::lumaOf(o.plain);
    EXPECT_EQ(cv::countNonZero(darker), 0) << "pixels darkened by whitening";
}

// Highlights on both cheeks, well away from the mouth that shine removal
// spares.
void paintCheekHighlights(QImage& image, const cv::Rect& box, Outcome& o)
{
    for (const pxface::Disc& d : pxface::cheekDiscs(box)) {
        paintHighlight(image, QPointF(d.centre.x, d.centre.y), box.width * 0.16, QColor(255, 250, 240), 0.7);
        o.painted.emplace_back(d.centre, int(box.width * 0.08 + 1));
    }
}

// Shine removal takes most of the painted highlights' excess away.
void smallerHighlights(const Outcome& o)
{
    const double before = excess(o.plain, o, 1), after = excess(o.after, o, 1);
    ASSERT_GT(before, 0);
    EXPECT_LT(after, 0.5 * before) << "highlight excess " << before << " -> " << after;
}

// Eye-circle removal changes nothing outside the bands below the reported
// eye corners and, within them, brightens.
void brighterPouches(const Outcome& o)
{
    ASSERT_EQ(o.landmarks.size(), 95u);
    const cv::Mat bands = pouchBands(o);
    const cv::Mat change = floatLuma(o.after) - floatLuma(o.plain);
    const cv::Mat changed = cv::abs(change) > 1.0;
    cv::Mat outside;
    cv::bitwise_and(changed, ~bands, outside);
    EXPECT_EQ(cv::countNonZero(outside), 0) << "changes away from the pouches";
    const double before = pxface::meanUnder(pxface::lumaOf(o.plain), bands);
    const double after = pxface::meanUnder(pxface::lumaOf(o.after), bands);
    EXPECT_GT(after, before + 0.5) << "mean luma below the eyes " << before << " -> " << after;
    // The lift also smooths the pouch, which takes a few bright specks
    // down; most changed pixels come out brighter.
    const int brighter = cv::countNonZero(change > 1.0), darker = cv::countNonZero(change < -1.0);
    EXPECT_GT(brighter, 2 * darker) << brighter << " pixels brighter, " << darker << " darker";
}

struct Row
{
    const char* what;
    const char* photo;
    // Paints into the photo before it is opened (spots, highlights); the
    // face box is OpenCV's for the photo, before the editor finds its own.
    std::function<void(QImage&, const cv::Rect&, Outcome&)> paint;
    const char* slider; // null: the Blemish Removal switch
    std::function<void(const Outcome&)> check;
};

// OpenCV's frontal-face boxes of the two portraits (tests/data/README.md),
// where the rows paint before the editor has found its own.
const cv::Rect kAstronautBox(173, 63, 103, 103);
const cv::Rect kGraceHopperBox(155, 104, 224, 224);

const Row kRows[] = {
    {"soften 100 takes the texture off the cheeks", "astronaut.png", nullptr, "skinSoftenWidget", smootherCheeks},
    {"soften 100 on a larger face", "grace_hopper.jpg", nullptr, "skinSoftenWidget", smootherCheeks},
    {"whiten 100 brightens the skin and darkens nothing", "astronaut.png", nullptr, "skinBrightnessWidget",
     brighterSkin},
    {"whiten 100 on a larger face, bright cap badge beside it", "grace_hopper.jpg", nullptr,
     "skinBrightnessWidget", brighterSkin},
    {"shine 100 pulls painted highlights toward the skin", "astronaut.png", paintCheekHighlights,
     "skinShineWidget", smallerHighlights},
    {"eye circles 100 brightens below the eye corners only", "astronaut.png", nullptr, "depouchWidget",
     brighterPouches},
    {"eye circles 100 on a larger face", "grace_hopper.jpg", nullptr, "depouchWidget", brighterPouches},
    {"blemish removal takes painted cheek spots away", "grace_hopper.jpg",
     [](QImage& image, const cv::Rect&, Outcome& o) {
         // Spots of 6, 7 and 8 pixels on the cheeks where the skin is
         // smooth enough for the patching to find clean skin around them
         // (this face's wrinkles are edges it takes no source from), away
         // from the eyes and mouth that blemish removal leaves be.
         const std::pair<cv::Point, double> spots[] = {
             {cv::Point(209, 242), 6.0}, {cv::Point(325, 258), 7.0}, {cv::Point(200, 262), 8.0}};
         for (const auto& [centre, diameter] : spots) {
             paintDarkSpot(image, centre, diameter);
             o.painted.emplace_back(centre, int(diameter / 2 + 1));
         }
     },
     nullptr,
     [](const Outcome& o) {
         for (const auto& spot : o.painted) {
             Outcome one = o;
             one.painted = {spot};
             const double before = excess(o.plain, one, -1), after = excess(o.after, one, -1);
             ASSERT_GT(before, 0);
             EXPECT_LT(after, 0.4 * before) << "spot at " << spot.first.x << ", " << spot.first.y << ": darkness "
                                            << before << " -> " << after;
         }
     }},
    {"blemish removal leaves a face under its 150-pixel floor alone", "astronaut.png", nullptr, nullptr,
     [](const Outcome& o) { EXPECT_EQ(pxface::differingPixels(o.after, o.plain, cv::Mat()), 0); }},
};

} // namespace

// Each feature at full strength through its control on a real portrait:
// the change it makes where it should, and nothing changed more than one
// face width from the face.
TEST_F(FaceCleanOnPhotos, EachFeatureChangesTheFaceAsItShouldAndNothingElse)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        const bool astronaut = std::string(row.photo) == "astronaut.png";
        QImage photo = loadPhoto(row.photo);
        Outcome o;
        o.unpainted = pxface::yuyvRoundTrip(pxface::bgrOf(photo));
        if (row.paint)
            row.paint(photo, astronaut ? kAstronautBox : kGraceHopperBox, o);
        o.plain = pxface::yuyvRoundTrip(pxface::bgrOf(photo));
        open(photo);
        if (HasFatalFailure())
            return;
        if (row.slider)
            dragToEnd(row.slider);
        else
            clickBlemishSwitch();
        ASSERT_TRUE(watched->settleLastRun());
        ASSERT_EQ(watched->lastCode, 0) << "the retouch failed";
        ASSERT_TRUE(showsInAfterView(watched->lastImage));
        o.after = pxface::bgrOf(editor->page.afterImage());
        o.face = faceBox;
        o.landmarks = reportedLandmarks();
        ASSERT_EQ(o.after.size(), o.plain.size());

        const cv::Mat far = pxface::farFromFaces(o.after.size(), {o.face});
        ASSERT_GT(cv::countNonZero(far), 0);
        EXPECT_EQ(pxface::differingPixels(o.after, o.plain, far), 0)
            << "pixels more than a face width from the face differ from the YUYV round trip";
        row.check(o);
        editor.reset();
    }
}

// Skin Soften at a quarter and at half strength on the astronaut's cheeks,
// typed into the control's number field: the share of fine texture
// (Laplacian variance) that stays and the mean luma change, each within a
// few per cent of what was measured on this photo through the editor.
// Measured (level: share kept, mean change), with softening kept inside the
// face outline and off the eyes and lips: 24: 0.682, 0.627; 25: 0.623,
// 0.736; 26: 0.578, 0.857; 49: 0.435, 1.304; 50: 0.352, 1.535; 51: 0.347,
// 1.546; 100: 0.304, 2.332. The change at 25 is about half the change at 50,
// as the smoothing strength is half; past 50 the strength stays and only the
// detail gain grows, so 50 and 51 are close. The ranges leave out the level
// a step lower.
TEST_F(FaceCleanOnPhotos, SoftenLevelsTakeTheirShareOfTheTexture)
{
    struct Level
    {
        int level;
        double keptLow, keptHigh;     // Laplacian variance after / before
        double changeLow, changeHigh; // mean |luma change| on the cheeks
    };
    const Level levels[] = {
        {25, 0.600, 0.650, 0.70, 0.78},
        {50, 0.330, 0.380, 1.45, 1.60},
    };
    const QImage photo = loadPhoto("astronaut.png");
    const cv::Mat plain = pxface::yuyvRoundTrip(pxface::bgrOf(photo));
    for (const Level& l : levels) {
        SCOPED_TRACE(testing::Message() << "level " << l.level);
        open(photo);
        if (HasFatalFailure())
            return;
        typeLevel("skinSoftenWidget", l.level);
        ASSERT_TRUE(watched->settleLastRun());
        ASSERT_EQ(watched->lastCode, 0) << "the retouch failed";
        ASSERT_TRUE(showsInAfterView(watched->lastImage));
        const cv::Mat after = pxface::bgrOf(editor->page.afterImage());
        ASSERT_EQ(after.size(), plain.size());
        const cv::Mat cheeks = pxface::cheekMask(after.size(), faceBox);
        const double kept = pxface::laplacianVariance(pxface::lumaOf(after), cheeks) /
                            pxface::laplacianVariance(pxface::lumaOf(plain), cheeks);
        const double change = cv::mean(cv::abs(floatLuma(after) - floatLuma(plain)), cheeks)[0];
        EXPECT_GE(kept, l.keptLow) << "share of the texture kept";
        EXPECT_LE(kept, l.keptHigh) << "share of the texture kept";
        EXPECT_GE(change, l.changeLow) << "mean luma change";
        EXPECT_LE(change, l.changeHigh) << "mean luma change";
        editor.reset();
    }
}

// Super Nature retouches the face (softening, shine and eye circles at full
// strength) before its effect: the skin comes out smoother than the same
// effect gives on the photo when the controller has no face to retouch.
TEST_F(FaceCleanOnPhotos, SuperNatureSoftensTheSkinBeforeItsEffect)
{
    const QImage photo = loadPhoto("astronaut.png");
    editor = std::make_unique<PanelEditor>();
    auto doc = std::make_shared<WatchedDocument>();
    doc->resetImage(QStringLiteral("portrait.png"), photo, QImage());
    doc->waitForFaces();
    ASSERT_EQ(doc->faces.size(), 1u);
    const cv::Rect box = pxface::rectOf(doc->faces.front()->rect);
    editor->open(doc);
    editor->choose(PXToolsFrame::Effect);
    auto* filters = editor->panel<PXEffectFrame>(PXToolsFrame::Effect);
    ASSERT_NE(filters, nullptr);
    PixmapTextButton* look = filters->entryButton(5);
    ASSERT_NE(look, nullptr);
    ASSERT_EQ(look->text(), QStringLiteral("Super Nature"));
    filters->findChild<QScrollArea*>(QStringLiteral("scrollArea"))->ensureWidgetVisible(look, 0, 0);
    settle();
    QTest::mouseClick(look, Qt::LeftButton, Qt::NoModifier, look->rect().center());
    ASSERT_TRUE(doc->settleLastRun());
    ASSERT_EQ(doc->lastCode, 0);
    ASSERT_TRUE(showsInAfterView(doc->lastImage));
    ASSERT_EQ(filters->effectParameters().type, 5);
    auto* controller = dynamic_cast<PXEffectEngineController*>(filters->controller.get());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->lastFacePassCode(), 0) << "the face pass retouched";
    const cv::Mat withFacePass = pxface::bgrOf(editor->page.afterImage());

    // The same look on a controller that has no face, opened on the photo
    // after the YUYV round trip the face pass takes it through: its run is
    // the effect alone on what the face pass started from.
    PXEffectEngineController alone;
    alone.openEngine(pxface::qimageOf(pxface::yuyvRoundTrip(pxface::bgrOf(photo))));
    alone.setEffectParam(filters->effectParameters());
    std::unique_ptr<PXBGRData> out(PXBGRData::bgrData(photo.width(), photo.height()));
    ASSERT_EQ(alone.run(out.get(), tagTransformInfo()), 0);
    const cv::Mat effectAlone =
        cv::Mat(out->height, out->width, CV_8UC3, out->data, size_t(out->stride)).clone();

    const cv::Mat cheeks = pxface::cheekMask(effectAlone.size(), box);
    const double smooth = pxface::laplacianVariance(pxface::lumaOf(withFacePass), cheeks);
    const double plain = pxface::laplacianVariance(pxface::lumaOf(effectAlone), cheeks);
    EXPECT_LT(smooth, 0.7 * plain) << "cheek Laplacian variance with the face pass " << smooth << ", without "
                                   << plain;
}
