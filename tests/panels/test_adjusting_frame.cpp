// The Adjust panel on a document: which slider reports ask for runs, what
// the three settings records hold, the section resets, attaching, Revert,
// the tool switch, and that every default leaves the photo as it is.

#include "panels/PXAdjustingFrame.h"
#include "panels/PXToolsFrame.h"
#include "pipeline/PXCVEngineController.h"
#include "pipeline/PXEngineDataSource.h"
#include "testsupport/px_gui_test_util.h"
#include "widgets/QHistogramWidget.h"
#include "widgets/QSliderWidget.h"
#include "widgets/QToolBoxWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTest>
#include <QMutexLocker>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A document that counts the run requests; with `forward` off it queues
// nothing, so the records can be checked without running the engines.
class CountingDocument : public PXEngineDataSource
{
public:
    // Counts a request whether or not it is forwarded. Tests set it back to 0 between steps so
    // that the next check sees just the requests of one action.
    int requests = 0;
    bool forward = false;
    // Shared ownership keeps the controller of the last request alive, so a test can still compare
    // it after the panel has moved on to another one. Null until the first request.
    std::shared_ptr<PXBaseEngineController> lastController;

    void asyncRun(std::shared_ptr<PXBaseEngineController> c) override
    {
        ++requests;
        // A copy, not a move: the forwarding call below still needs `c` and moves from it.
        lastController = c;
        if (forward)
            PXEngineDataSource::asyncRun(std::move(c));
    }
};

// Stretches the test picture to exactly w by h, ignoring its proportions. Tests that run no engine
// take 32 by 24, and the test that needs a busy worker takes 320 by 240.
QImage photo(int w = 96, int h = 64)
{
    QImage image(QStringLiteral(PX_TEST_DATA_DIR "/coffee.png"));
    EXPECT_FALSE(image.isNull());
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
}

// Forwarding is off in the returned document. A test that wants real results sets `forward` before
// it makes its first change.
std::shared_ptr<CountingDocument> document(const QImage& image)
{
    auto doc = std::make_shared<CountingDocument>();
    doc->resetImage(QStringLiteral("/tmp/adjust-panel.png"), image, QImage());
    return doc;
}

// Searches the panel's whole child tree by object name, so controls in hidden sections are found
// too. A missing name is recorded as a failure and null is returned; callers use the pointer at
// once, so the name must exist.
QSliderWidget* slider(QWidget& panel, const char* name)
{
    auto* s = panel.findChild<QSliderWidget*>(QLatin1String(name));
    EXPECT_NE(s, nullptr) << name;
    return s;
}

// Types a value into a control's number field and presses Return: the
// control reports it as set.
void type(QSliderWidget* s, int value)
{
    auto* field = s->findChild<QSpinBox*>(QStringLiteral("valueSpinBox"));
    // ASSERT leaves just this helper; the calling test goes on with its next statement.
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // Selects the old number so that the typed digits replace it instead of being added to it, as
    // with 6500 typed into a field that shows 5000.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::number(value));
    // The run counts in the tests rely on the number being reported as a whole: typing 6500 makes
    // one request, not one per digit.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(s->value(), value);
}

// Clicks a section's reset button.
void clickReset(QToolBoxWidget* section)
{
    // The search starts at the section, not at the panel, so the same object name can serve the
    // button of every section.
    auto* button = section->findChild<QPushButton*>(QStringLiteral("actionButn"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Waits until the document has reported `count` results in all.
struct Results
{
    std::vector<QImage> images;
    explicit Results(PXEngineDataSource* doc)
    {
        // With `context` as receiver, a result emitted on another thread is queued to the thread
        // that made this object, so `images` is changed there alone, while events are processed.
        // The connection ends when `context` is destroyed.
        QObject::connect(doc, &PXEngineDataSource::runFinished, &context,
                         [this](QImage image, int) { images.push_back(image); });
    }
    // The count runs from construction, not from this call: after two results, waitFor(2) returns
    // at once. Gives up after 20 seconds and returns false if too few have come.
    bool waitFor(size_t count)
    {
        QElapsedTimer t;
        t.start();
        while (images.size() < count && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // One more pass delivers what was posted while the last result was being handled.
        QCoreApplication::processEvents();
        return images.size() >= count;
    }
    // Waits for a first result, then until none has come for 400 ms, so the
    // last one is the result of the last request.
    bool settle()
    {
        QElapsedTimer t, quiet;
        t.start();
        quiet.start();
        // Results from before the call also count as the first one. If there are some already,
        // what remains to wait for is the quiet time.
        size_t seen = images.size();
        // While no result has come, only the 20 second limit can end the loop. After that each new
        // result restarts the quiet time: results at 100 ms and 350 ms end the wait at about 750
        // ms.
        while (t.elapsed() < 20000 && (images.empty() || quiet.elapsed() < 400)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (images.size() != seen) {
                seen = images.size();
                quiet.restart();
            }
        }
        return !images.empty();
    }
    // Declared last so that it is destroyed first. That cuts the connection before `images` goes
    // away, and a late result cannot reach a dead vector.
    QObject context;
};

// Returns the largest difference found in any colour channel of any pixel, 0 to 255; alpha is
// ignored. Pixels (10, 20, 30) and (12, 20, 25) give 5. Two empty images give 0, so callers make
// sure first that there is a result.
int maxDifference(const QImage& a, const QImage& b)
{
    // Sources and results can have different pixel formats. Converting both to 32-bit RGB lets the
    // lines be read as QRgb below.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // 256 is more than any real channel difference, so pictures of different sizes fail every
    // check for equality.
    if (x.size() != y.size())
        return 256;
    int worst = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c) {
            worst = std::max({worst, std::abs(qRed(p[c]) - qRed(q[c])), std::abs(qGreen(p[c]) - qGreen(q[c])),
                              std::abs(qBlue(p[c]) - qBlue(q[c]))});
        }
    }
    return worst;
}

// The average of red, green and blue over all pixels, 0 to 255, used to tell that a picture became
// brighter. One pixel of (30, 60, 90) gives 60. The image must not be empty, because the sum is
// divided by its pixel count.
double meanLevel(const QImage& image)
{
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        for (int c = 0; c < x.width(); ++c)
            sum += qRed(p[c]) + qGreen(p[c]) + qBlue(p[c]);
    }
    return sum / (3.0 * x.width() * x.height());
}

// The result of a run with every setting at its default: the photo itself.
QImage neutralResult(const QImage& source);

struct Control
{
    const char* widget;
    // The value expected after attaching and after Revert. It need not be 0 or the middle of the
    // range: temperature shows 5000 and tint 10.
    int shownDefault;
    int minimum;
    int maximum;
};

// Every visible control with the value it shows once a document is attached.
const Control kControls[] = {
    {"brightnessWidget", 0, -100, 100},   {"contrastWidget", 0, -100, 100},    {"hightlightsWidget", 0, -100, 100},
    {"shadowsWidget", 0, -100, 100},      {"saturationWidget", 0, -100, 100},  {"vibranceWidget", 0, -100, 100},
    {"temperatureWidget", 5000, 2000, 12000}, {"tintWidget", 10, -150, 150},   {"sharpnessWidget", 0, 0, 100},
    {"redWidget", 255, 0, 255},           {"greenWidget", 255, 0, 255},        {"blueWidget", 255, 0, 255},
    {"opacityWidget", 50, 0, 100},        {"vignettingWidget", 0, 0, 100},     {"luminanceWidget", 0, 0, 100},
    {"chrominanceWidget", 0, 0, 100},
};

// Without a result this returns a null image after recording the failure. Compared with a real
// photo, that gives 256 in maxDifference and so cannot pass as equal.
QImage neutralResult(const QImage& source)
{
    auto doc = document(source);
    doc->forward = true;
    Results results(doc.get());
    PXAdjustingFrame panel;
    panel.setEngineDataSource(doc);
    // Attaching asks for no run, so a section reset is used to get one while every setting is
    // still at its default.
    clickReset(panel.retouchSection());
    EXPECT_TRUE(results.settle());
    return results.images.empty() ? QImage() : results.images.back();
}

TEST(AdjustPanel, SectionsAndHiddenControls)
{
    PXAdjustingFrame panel;
    EXPECT_EQ(panel.objectName(), QStringLiteral("PXAdjustingFrame"));
    EXPECT_EQ(panel.minimumWidth(), 240);
    EXPECT_EQ(panel.maximumWidth(), 240);
    // isVisible() is false for all children until the panel itself is shown. Without this the
    // checks for visible sections would fail and those for hidden ones would prove nothing.
    panel.show();
    EXPECT_TRUE(panel.retouchSection()->isVisible());
    EXPECT_TRUE(panel.colorFilterSection()->isVisible());
    EXPECT_TRUE(panel.denoiseSection()->isVisible());
    EXPECT_FALSE(panel.hazeSection()->isVisible());
    EXPECT_FALSE(slider(panel, "blurWidget")->isVisible());
    EXPECT_EQ(panel.retouchSection()->actionName, QStringLiteral("adjust"));
    EXPECT_EQ(panel.colorFilterSection()->actionName, QStringLiteral("colorFilter"));
    EXPECT_EQ(panel.denoiseSection()->actionName, QStringLiteral("denoise"));
    EXPECT_EQ(panel.hazeSection()->actionName, QStringLiteral("haze"));
    EXPECT_EQ(panel.histogram()->height(), 120);
    // Without a document a change is stored but asks nothing of anyone.
    type(slider(panel, "brightnessWidget"), 30);
    EXPECT_EQ(panel.lomoSettings().exposure, 30);
    EXPECT_EQ(panel.engineController(), nullptr);
}

TEST(AdjustPanel, AttachShowsDefaultsAndRunsNothing)
{
    auto doc = document(photo());
    PXAdjustingFrame panel;
    type(slider(panel, "brightnessWidget"), 40); // left over from no document
    panel.setEngineDataSource(doc);
    // Putting the controls back to their defaults, here brightness from 40 to 0, must not be
    // reported as a change, or attaching would start a run.
    EXPECT_EQ(doc->requests, 0);
    for (const Control& c : kControls) {
        EXPECT_EQ(slider(panel, c.widget)->value(), c.shownDefault) << c.widget;
    }
    EXPECT_TRUE(PXLomoEngineParam::isDefaultSettings(panel.lomoSettings()));
    EXPECT_TRUE(panel.denoiseSettings().isDefault());
    EXPECT_TRUE(panel.cvSettings().isDefault());
    // The controller is made at once, on the working image.
    ASSERT_NE(panel.engineController(), nullptr);
    // 96 is the default width of photo().
    EXPECT_EQ(panel.engineController()->imageData()->width, 96);
    // The histogram is filled by attaching alone, since no run has been requested.
    EXPECT_FALSE(panel.histogram()->histogramValues().isEmpty());
}

// A control, the values typed into its number field in turn, the number
// of run requests they make and the record field that must end with the
// last value.
struct SequenceCase
{
    const char* widget;
    std::vector<int> typed;
    int runs;
    // Reads one field through the panel, so a case can check any of the three settings records.
    std::function<int(const PXAdjustingFrame&)> field;
    int stored;
};

TEST(AdjustPanel, TypedValuesToRunsAndRecords)
{
    const auto exposure = [](const PXAdjustingFrame& p) { return p.lomoSettings().exposure; };
    const auto saturation = [](const PXAdjustingFrame& p) { return p.lomoSettings().saturation; };
    const auto tint = [](const PXAdjustingFrame& p) { return p.lomoSettings().tint; };
    // A request depends on the value in force, not on the default: brightness 20 then 0 makes two
    // runs although it ends where it began, while 0 typed at the start makes none.
    const std::vector<SequenceCase> cases = {
        // One run per new value; the value already in force asks for nothing.
        {"saturationWidget", {1, 2, 2}, 2, saturation, 2},
        {"brightnessWidget", {50}, 1, exposure, 50},
        {"brightnessWidget", {0}, 0, exposure, 0},
        {"brightnessWidget", {20, 0}, 2, exposure, 0},
        // Tint starts at 10: 0 is a change, 10 again is one more.
        {"tintWidget", {0, 10}, 2, tint, 10},
        {"tintWidget", {10}, 0, tint, 10},
        {"temperatureWidget", {6500, 7000}, 2, [](auto& p) { return p.lomoSettings().temperature; }, 7000},
        {"contrastWidget", {-30}, 1, [](auto& p) { return p.lomoSettings().contrast; }, -30},
        {"vibranceWidget", {45}, 1, [](auto& p) { return p.lomoSettings().vibrance; }, 45},
        {"sharpnessWidget", {70}, 1, [](auto& p) { return p.lomoSettings().sharpness; }, 70},
        {"blurWidget", {12}, 1, [](auto& p) { return p.lomoSettings().blur; }, 12},
        {"hightlightsWidget", {-40}, 1, [](auto& p) { return p.cvSettings().highlight; }, -40},
        {"shadowsWidget", {35}, 1, [](auto& p) { return p.cvSettings().shadow; }, 35},
        {"hazeRadiusWidget", {25}, 1, [](auto& p) { return p.cvSettings().dehaze; }, 25},
        {"redWidget", {200}, 1, [](auto& p) { return p.lomoSettings().filterRed; }, 200},
        {"greenWidget", {100}, 1, [](auto& p) { return p.lomoSettings().filterGreen; }, 100},
        {"blueWidget", {0}, 1, [](auto& p) { return p.lomoSettings().filterBlue; }, 0},
        {"blueWidget", {255}, 0, [](auto& p) { return p.lomoSettings().filterBlue; }, 255},
        {"opacityWidget", {80}, 1, [](auto& p) { return p.lomoSettings().filterOpacity; }, 80},
        {"vignettingWidget", {60}, 1, [](auto& p) { return p.lomoSettings().vignetting; }, 60},
        {"luminanceWidget", {30, 30}, 1, [](auto& p) { return p.denoiseSettings().luminLevel; }, 30},
        {"chrominanceWidget", {15}, 1, [](auto& p) { return p.denoiseSettings().colorLevel; }, 15},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.widget);
        // A new document and panel for each case, so the count starts at 0 and no value is left
        // over from the case before. Nothing is forwarded, so no engine runs.
        auto doc = document(photo(32, 24));
        PXAdjustingFrame panel;
        panel.setEngineDataSource(doc);
        QSliderWidget* s = slider(panel, c.widget);
        for (int value : c.typed)
            type(s, value);
        EXPECT_EQ(doc->requests, c.runs);
        EXPECT_EQ(c.field(panel), c.stored);
        // Without a request `lastController` is still null while the panel has a controller, so
        // the comparison makes sense only if a run was asked for.
        if (c.runs > 0) {
            EXPECT_EQ(doc->lastController, panel.engineController());
        }
        // The other records stay as they were.
        PXLomoEngineParam others = panel.lomoSettings();
        // The fields that the cases change are put back to their defaults in a copy. What
        // isDefaultSettings then judges is the rest of the record, which no case may touch.
        const PXLomoEngineParam defaults;
        others.exposure = defaults.exposure;
        others.saturation = defaults.saturation;
        others.tint = defaults.tint;
        others.temperature = defaults.temperature;
        others.contrast = defaults.contrast;
        others.vibrance = defaults.vibrance;
        others.sharpness = defaults.sharpness;
        others.blur = defaults.blur;
        others.filterRed = defaults.filterRed;
        others.filterGreen = defaults.filterGreen;
        others.filterBlue = defaults.filterBlue;
        others.filterOpacity = defaults.filterOpacity;
        others.vignetting = defaults.vignetting;
        EXPECT_TRUE(PXLomoEngineParam::isDefaultSettings(others));
        EXPECT_EQ(others.gamma, 0);
    }
}

TEST(AdjustPanel, UnknownKeyStillRequestsARun)
{
    auto doc = document(photo(32, 24));
    PXAdjustingFrame panel;
    panel.setEngineDataSource(doc);
    // No control reports this name: the panel's own slot is the only way in.
    panel.onPropertyValueChanged(QStringLiteral("Exposure"), 10); // keys are case-sensitive
    // The request is made whether or not the key matched a field: one run is asked for, while the
    // 10 is dropped and exposure stays 0.
    EXPECT_EQ(doc->requests, 1);
    EXPECT_EQ(panel.lomoSettings().exposure, 0);
}

TEST(AdjustPanel, SectionResets)
{
    auto doc = document(photo(32, 24));
    PXAdjustingFrame panel;
    panel.setEngineDataSource(doc);
    // Gives the retouch, colour filter and noise sections values away from their defaults, so that
    // a reset shows both what it clears and what it must leave alone. The haze control is not
    // among them.
    const auto moveAll = [&panel]() {
        type(slider(panel, "brightnessWidget"), 40);
        type(slider(panel, "tintWidget"), -20);
        type(slider(panel, "temperatureWidget"), 8000);
        type(slider(panel, "hightlightsWidget"), 30);
        type(slider(panel, "blurWidget"), 20);
        type(slider(panel, "redWidget"), 120);
        type(slider(panel, "opacityWidget"), 90);
        type(slider(panel, "vignettingWidget"), 40);
        type(slider(panel, "luminanceWidget"), 25);
        type(slider(panel, "chrominanceWidget"), 35);
    };

    moveAll();
    doc->requests = 0;
    clickReset(panel.retouchSection());
    // One request for the whole section, although several controls go back to their defaults at
    // once.
    EXPECT_EQ(doc->requests, 1);
    EXPECT_EQ(panel.lomoSettings().exposure, 0);
    EXPECT_EQ(panel.lomoSettings().tint, 10);
    EXPECT_EQ(panel.lomoSettings().temperature, 5000);
    EXPECT_EQ(panel.cvSettings().highlight, 0);
    EXPECT_EQ(panel.lomoSettings().blur, 20); // blur is not part of the reset
    EXPECT_EQ(slider(panel, "brightnessWidget")->value(), 0);
    EXPECT_EQ(slider(panel, "tintWidget")->value(), 10);
    EXPECT_EQ(slider(panel, "temperatureWidget")->value(), 5000);
    EXPECT_EQ(slider(panel, "hightlightsWidget")->value(), 0);
    EXPECT_EQ(slider(panel, "redWidget")->value(), 120);
    EXPECT_EQ(slider(panel, "opacityWidget")->value(), 90);
    EXPECT_EQ(slider(panel, "vignettingWidget")->value(), 40);
    EXPECT_EQ(slider(panel, "luminanceWidget")->value(), 25);
    EXPECT_EQ(panel.denoiseSettings().colorLevel, 35);

    // Needed again because the reset above cleared brightness, tint, temperature and highlights.
    // The other controls already hold these values.
    moveAll();
    doc->requests = 0;
    clickReset(panel.colorFilterSection());
    EXPECT_EQ(doc->requests, 1);
    EXPECT_EQ(panel.lomoSettings().filterRed, 255);
    EXPECT_EQ(panel.lomoSettings().filterOpacity, 50);
    EXPECT_EQ(panel.lomoSettings().vignetting, 0);
    EXPECT_EQ(slider(panel, "redWidget")->value(), 255);
    EXPECT_EQ(slider(panel, "opacityWidget")->value(), 50);
    EXPECT_EQ(panel.lomoSettings().exposure, 40);
    EXPECT_EQ(slider(panel, "brightnessWidget")->value(), 40);
    EXPECT_EQ(slider(panel, "tintWidget")->value(), -20);
    EXPECT_EQ(panel.denoiseSettings().luminLevel, 25);

    // The noise sliders still hold 25 and 35 from the last moveAll(), so this reset has something
    // to clear.
    doc->requests = 0;
    clickReset(panel.denoiseSection());
    EXPECT_EQ(doc->requests, 1);
    EXPECT_TRUE(panel.denoiseSettings().isDefault());
    EXPECT_EQ(slider(panel, "luminanceWidget")->value(), 0);
    EXPECT_EQ(slider(panel, "chrominanceWidget")->value(), 0);
    EXPECT_EQ(panel.lomoSettings().exposure, 40);

    // moveAll() leaves this control out, so it gets a value of its own before its section is
    // reset.
    type(slider(panel, "hazeRadiusWidget"), 20);
    doc->requests = 0;
    clickReset(panel.hazeSection());
    EXPECT_EQ(doc->requests, 1);
    EXPECT_EQ(panel.cvSettings().dehaze, 0);
    // Highlights share a record with the haze value. The haze reset must clear its own field and
    // not the whole record.
    EXPECT_EQ(panel.cvSettings().highlight, 30);

    doc->requests = 0;
    // A section name no section has (only the slot itself can be given one).
    panel.onPropertyActionTrigged(QStringLiteral("other"));
    EXPECT_EQ(doc->requests, 1);
    EXPECT_EQ(panel.lomoSettings().exposure, 40);
}

TEST(AdjustPanel, RevertResetsWithoutARun)
{
    const QImage source = photo();
    auto doc = document(source);
    doc->forward = true;
    Results results(doc.get());
    PXAdjustingFrame panel;
    panel.setEngineDataSource(doc);
    type(slider(panel, "brightnessWidget"), 60);
    type(slider(panel, "luminanceWidget"), 20);
    // Two changes were made but one result is awaited: a newer request can replace an older one,
    // so two results are not certain.
    ASSERT_TRUE(results.waitFor(1));
    EXPECT_GT(meanLevel(results.images.back()), meanLevel(source) + 5);
    // Kept to show below that Revert makes a new controller. Holding it also keeps its address
    // from being used again, which would spoil that comparison.
    const auto before = panel.engineController();

    doc->requests = 0;
    doc->restore();
    QCoreApplication::processEvents();
    EXPECT_EQ(doc->requests, 0);
    for (const Control& c : kControls) {
        EXPECT_EQ(slider(panel, c.widget)->value(), c.shownDefault) << c.widget;
    }
    ASSERT_NE(panel.engineController(), nullptr);
    EXPECT_NE(panel.engineController(), before);
    EXPECT_FALSE(panel.histogram()->histogramValues().isEmpty());

    // The next change runs from the restored photo.
    type(slider(panel, "contrastWidget"), 1);
    // Contrast is already 0 after Revert, so typing 0 alone would ask for nothing. Going through 1
    // gets a run and ends with every setting at its default.
    type(slider(panel, "contrastWidget"), 0);
    ASSERT_TRUE(results.settle());
    // Any trace of the earlier brightness of 60 in the image the run started from would show up
    // here.
    EXPECT_EQ(maxDifference(results.images.back(), neutralResult(source)), 0);
}

TEST(AdjustPanel, ToolSwitchResetsSlidersAndKeepsTheResult)
{
    const QImage source = photo();
    auto doc = document(source);
    doc->forward = true;
    Results results(doc.get());
    PXToolsFrame tools;
    auto* panel = qobject_cast<PXAdjustingFrame*>(tools.frame(PXToolsFrame::Adjusting));
    ASSERT_NE(panel, nullptr);
    tools.setEngineDataSource(doc);
    EXPECT_EQ(doc->requests, 0);
    type(slider(*panel, "brightnessWidget"), 70);
    ASSERT_TRUE(results.waitFor(1));
    QImage kept;
    {
        // The worker may be writing the working image, so it is read under the document's lock.
        // The block ends the lock before the event loop runs again.
        QMutexLocker locker(&doc->mutex());
        // This QImage merely points into the document's buffer. copy() takes the pixels while the
        // lock is held, so `kept` stays as it is when the buffer changes or goes away.
        kept = QImage(doc->workingImage->data, doc->workingImage->width, doc->workingImage->height,
                      doc->workingImage->stride, QImage::Format_BGR888).copy();
    }
    EXPECT_GT(meanLevel(kept), meanLevel(source) + 5);

    tools.switchFrame(PXToolsFrame::Crop);
    // Leaving the tool makes the panel let go of both the document and its controller.
    EXPECT_EQ(panel->dataSource, nullptr);
    EXPECT_EQ(panel->controller, nullptr);
    tools.switchFrame(PXToolsFrame::Adjusting);
    // Still the one request from typing 70: neither leaving the tool nor coming back to it asks
    // for a run.
    EXPECT_EQ(doc->requests, 1);
    // The slider returns to 0 while the photo stays brighter: the adjusted picture is the new
    // starting point, and 0 now means no further change to it.
    EXPECT_EQ(slider(*panel, "brightnessWidget")->value(), 0);
    EXPECT_EQ(slider(*panel, "tintWidget")->value(), 10);
    EXPECT_EQ(panel->lomoSettings().exposure, 0);
    // The new controller starts from the adjusted working image.
    ASSERT_NE(panel->engineController(), nullptr);
    // Points into the controller's own image, so it is valid only while the panel keeps that
    // controller.
    const PXBGRData* opened = panel->engineController()->imageData();
    EXPECT_EQ(maxDifference(QImage(opened->data, opened->width, opened->height, opened->stride,
                                   QImage::Format_BGR888),
                            kept),
              0);

    tools.deactive();
    EXPECT_EQ(panel->dataSource, nullptr);
    type(slider(*panel, "brightnessWidget"), 10);
    // With no document attached, the typed 10 adds no request to the earlier one.
    EXPECT_EQ(doc->requests, 1);
}

// Each control moved away and back to its default leaves the photo as it
// was; the noise reduction is not even called at 0 / 0.
TEST(AdjustPanel, EveryDefaultLeavesThePhotoAsItIs)
{
    const QImage source = photo();
    const QImage neutral = neutralResult(source);
    // An exact match with the source, so comparing with `neutral` below is as strict as comparing
    // with the photo itself.
    EXPECT_EQ(maxDifference(neutral, source), 0);
    for (const Control& c : kControls) {
        SCOPED_TRACE(c.widget);
        auto doc = document(source);
        doc->forward = true;
        Results results(doc.get());
        PXAdjustingFrame panel;
        panel.setEngineDataSource(doc);
        QSliderWidget* s = slider(panel, c.widget);
        // Moves 40 up, or 40 down for a control whose default is its maximum: red goes from 255 to
        // 215, temperature from 5000 to 5040, opacity from 50 to 90.
        const int away = c.shownDefault == c.maximum ? c.maximum - 40 : std::min(c.maximum, c.shownDefault + 40);
        type(s, away);
        // Waits until the moved value has really run. Otherwise the return to the default could
        // replace that request, and neither the effect nor the noise reduction call would be
        // tested.
        ASSERT_TRUE(results.waitFor(1));
        type(s, c.shownDefault);
        ASSERT_TRUE(results.settle());
        EXPECT_EQ(maxDifference(results.images.back(), neutral), 0);
        const int denoiseCalls = panel.engineController()->denoiseCalls();
        // Noise reduction ran only for its own sliders' non-zero value.
        const bool denoising = QByteArray(c.widget) == "luminanceWidget" || QByteArray(c.widget) == "chrominanceWidget";
        // Comparing two truth values checks both directions: the noise sliders must have caused a
        // call, and the other controls must not have.
        EXPECT_EQ(denoiseCalls > 0, denoising);
    }
}

// The handle dragged with the mouse: one request per new position, none for
// the release, and the histogram follows the result.
TEST(AdjustPanel, MouseDragRequestsOneRunPerPosition)
{
    const QImage source = photo();
    auto doc = document(source);
    doc->forward = true;
    Results results(doc.get());
    PXAdjustingFrame panel;
    // The panel needs a size and must be shown so that the slider has a real layout in which to
    // find and drag the handle.
    panel.resize(240, 900);
    panel.show();
    panel.setEngineDataSource(doc);
    const QList<double> initial = panel.histogram()->histogramValues();

    auto* handle = slider(panel, "brightnessWidget")->findChild<QSlider*>(QStringLiteral("valueSlider"));
    ASSERT_NE(handle, nullptr);
    QPoint at = pxtest::sliderHandleCentre(handle);
    pxtest::sendMouse(handle, QEvent::MouseButtonPress, at, Qt::LeftButton);
    // Pressing on the centre of the handle does not move it, so nothing is requested yet.
    EXPECT_EQ(doc->requests, 0);
    std::vector<int> positions;
    for (int step = 0; step < 12; ++step) {
        at.rx() += 4;
        pxtest::sendMouse(handle, QEvent::MouseMove, at, Qt::LeftButton);
        // A step that leaves the value unchanged is not counted, just as it makes no request. The
        // first step is counted without a comparison, so 4 pixels must be enough to leave the
        // starting value.
        if (positions.empty() || positions.back() != handle->value())
            positions.push_back(handle->value());
    }
    pxtest::sendMouse(handle, QEvent::MouseButtonRelease, at, Qt::NoButton);
    ASSERT_GT(handle->value(), 0);
    // Checked after the release, so an extra request made by it would show up here.
    EXPECT_EQ(doc->requests, int(positions.size()));
    EXPECT_EQ(panel.lomoSettings().exposure, handle->value());
    ASSERT_TRUE(results.settle());
    EXPECT_GT(meanLevel(results.images.back()), meanLevel(source) + 2);
    EXPECT_NE(panel.histogram()->histogramValues(), initial);

    // A failed run, as the document reports it, clears the histogram and
    // leaves the controls alone.
    Q_EMIT doc->runFinished(QImage(), 1);
    // No events are processed in between, so the panel must have reacted during the emit itself.
    EXPECT_TRUE(panel.histogram()->histogramValues().isEmpty());
    EXPECT_EQ(slider(panel, "brightnessWidget")->value(), handle->value());
}

// Many positions sent faster than the worker runs: the shown result is the
// one of the last position.
TEST(AdjustPanel, NewestPositionWins)
{
    // A larger photo makes each run take longer, so that requests pile up while the worker is
    // busy.
    const QImage source = photo(320, 240);
    auto doc = document(source);
    doc->forward = true;
    Results results(doc.get());
    PXAdjustingFrame panel;
    panel.setEngineDataSource(doc);
    for (int v = 1; v <= 40; ++v)
        type(slider(panel, "brightnessWidget"), v);
    // The document is asked for every position; dropping the outdated ones happens behind
    // asyncRun().
    EXPECT_EQ(doc->requests, 40);
    ASSERT_TRUE(results.settle());
    ASSERT_FALSE(results.images.empty());
    // Fewer results than requests shows that some positions were passed over.
    EXPECT_LT(results.images.size(), 40u);

    // A fresh panel asked for 40 alone gives the same picture.
    auto other = document(source);
    other->forward = true;
    Results alone(other.get());
    PXAdjustingFrame second;
    second.setEngineDataSource(other);
    type(slider(second, "brightnessWidget"), 40);
    ASSERT_TRUE(alone.waitFor(1));
    // Equal pixels show that runs do not build on each other: if 40 were applied to the result of
    // an earlier position, the first picture would be brighter.
    EXPECT_EQ(maxDifference(results.images.back(), alone.images.back()), 0);
}

} // namespace
