// Histogram, toast, spinner and waiting dialog.

#include "widgets/QBusyIndicator.h"
#include "widgets/QHistogramWidget.h"
#include "widgets/QToast.h"
#include "widgets/QWaitingDialog.h"
#include "widgets_test_util.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pxtest;

namespace {

// Checks the display widgets mostly by what they paint and when they change. Histogram and spinner
// are rendered to an image with renderWidget() and single pixels or columns are compared with
// worked-out positions, the histogram against these two colours. The toast and the spinner's timer
// are followed through the running event loop, with lower bounds on elapsed time a little below
// the nominal ones and generous upper limits. The waiting dialog is driven by timers armed before
// its blocking exec().
const QRgb kBack = qRgb(0x22, 0x22, 0x22);
const QRgb kBar = qRgb(0xf4, 0xf4, 0xf4);

// Rows of one column that show the bar colour.
int barHeight(const QImage& img, int column)
{
    int n = 0;
    // Counts matching pixels anywhere in the column, not one unbroken run, so where a bar stands
    // has to be checked separately. The match is exact, so a blended edge pixel would not count.
    for (int y = 0; y < img.height(); ++y)
        n += img.pixel(column, y) == kBar;
    return n;
}

bool columnIs(const QImage& img, int column, QRgb c)
{
    for (int y = 0; y < img.height(); ++y)
        if (img.pixel(column, y) != c)
            return false;
    return true;
}

// Red grows to the right, blue downwards and green along both, each reaching 255 at the far
// corner, which spreads the grey levels widely. Width and height must both exceed 1, or a divisor
// becomes zero.
QImage gradientImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / (w - 1), (x + y) * 255 / (w + h - 2), y * 255 / (h - 1)));
    return img;
}

} // namespace

TEST(QHistogramWidgetTest, OneColourImageGivesOneFullHeightColumn)
{
    QImage img(300, 200, QImage::Format_RGB32);
    // The sum is 4050, and 4050 / 32 = 126.56 is cut to 126.
    img.fill(qRgb(200, 100, 50)); // grey (11*200 + 16*100 + 5*50) >> 5 = 126
    QHistogramWidget hist;
    hist.setImage(img);
    const QList<double>& bins = hist.histogramValues();
    ASSERT_EQ(bins.size(), 256);
    // Bins are scaled by the largest one, so the only filled bin is exactly 1 whatever the number
    // of pixels.
    for (int i = 0; i < 256; ++i)
        EXPECT_DOUBLE_EQ(bins[i], i == 126 ? 1.0 : 0.0) << "bin " << i;

    // At 256 pixels each level has a column of its own, so column and level numbers agree.
    hist.resize(256, 120);
    const QImage full = renderWidget(&hist);
    EXPECT_EQ(barHeight(full, 126), 120);
    EXPECT_TRUE(columnIs(full, 125, kBack));
    EXPECT_TRUE(columnIs(full, 127, kBack));

    // At 200 pixels level 126 owns column trunc(126 * 200 / 256) = 98 alone.
    hist.resize(200, 120);
    // The neighbours land beside it: level 125 gives 97.66, cut to 97, and level 127 gives 99.2,
    // cut to 99.
    const QImage narrow = renderWidget(&hist);
    EXPECT_EQ(barHeight(narrow, 98), 120);
    EXPECT_TRUE(columnIs(narrow, 97, kBack));
    EXPECT_TRUE(columnIs(narrow, 99, kBack));
}

// Three pixels of grey 50 for each of grey 200: after scaling by the largest
// bin the two bins are 1 and 1/3, and the bars are the full height and a
// third of it.
TEST(QHistogramWidgetTest, BinsAndBarsFollowThePixelProportions)
{
    // The split is 75 rows to 25. The grey weights add up to 32, so a pure grey keeps its value:
    // 32 * 50 >> 5 = 50.
    QImage img(256, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 256; ++x)
            img.setPixel(x, y, y < 75 ? qRgb(50, 50, 50) : qRgb(200, 200, 200));
    QHistogramWidget hist;
    hist.setImage(img);
    const QList<double>& bins = hist.histogramValues();
    ASSERT_EQ(bins.size(), 256);
    for (int i = 0; i < 256; ++i) {
        const double expected = i == 50 ? 1.0 : i == 200 ? 1.0 / 3.0 : 0.0;
        EXPECT_NEAR(bins[i], expected, 1e-12) << "bin " << i;
    }

    hist.resize(256, 120);
    const QImage shown = renderWidget(&hist);
    EXPECT_EQ(barHeight(shown, 50), 120);
    // A third of 120 rows is 40, so this bar fills rows 80 to 119; row 79 checked below is the
    // first one above it.
    EXPECT_EQ(barHeight(shown, 200), 40);
    EXPECT_TRUE(columnIs(shown, 100, kBack));
    // The bars stand on the bottom edge.
    EXPECT_EQ(shown.pixel(200, 119), kBar);
    EXPECT_EQ(shown.pixel(200, 79), kBack);
}

TEST(QHistogramWidgetTest, TransparentAndNullImagesDrawOnlyTheBackground)
{
    QImage clear(64, 64, QImage::Format_ARGB32);
    clear.fill(qRgba(255, 255, 255, 127)); // alpha below 128 everywhere
    QHistogramWidget hist;
    hist.resize(256, 100);
    hist.setImage(clear);
    // No pixel is counted, so the largest bin is zero as well. The result must still be 256 plain
    // zeros, not the outcome of dividing by that zero.
    EXPECT_EQ(hist.histogramValues(), QList<double>(256, 0.0));
    const QImage zeros = renderWidget(&hist);
    EXPECT_EQ(zeros.copy(), [&] { QImage b(zeros.size(), zeros.format()); b.fill(kBack); return b; }());

    hist.setImage(QImage());
    // A null image leaves an empty list, in contrast to the 256 zeros of a fully transparent one.
    // Painting has to cope with both.
    EXPECT_TRUE(hist.histogramValues().isEmpty());
    hist.setBackColor(QColor(10, 20, 30));
    const QImage none = renderWidget(&hist);
    for (int x : {0, 128, 255})
        EXPECT_TRUE(columnIs(none, x, qRgb(10, 20, 30)));
}

TEST(QHistogramWidgetTest, ScaledCopyAndExtremeAspectRatio)
{
    QHistogramWidget hist;
    const QImage big = gradientImage(1024, 300);
    // The 1024 x 300 image shrinks to 256 x 75 here. Exact equality demands that counting the
    // large image gives the same bins as counting its unsmoothed 256 pixel wide copy.
    EXPECT_EQ(hist.calcHist(big), hist.calcHist(big.scaledToWidth(256, Qt::FastTransformation)));

    // A strip far wider than high still counts its pixels.
    QImage strip(6000, 3, QImage::Format_RGB32);
    // Scaled to a width of 256 in proportion, the height would be 3 * 256 / 6000 = 0.128, less
    // than one pixel, which must not end in an empty count.
    strip.fill(qRgb(255, 255, 255));
    const QList<double> bins = hist.calcHist(strip);
    ASSERT_EQ(bins.size(), 256);
    EXPECT_DOUBLE_EQ(bins[255], 1.0);
}

TEST(QHistogramWidgetTest, NarrowWidgetShowsTheLastLevelOfEachColumn)
{
    QHistogramWidget hist;
    hist.setImage(gradientImage(512, 256));
    const QList<double> bins = hist.histogramValues();
    const int w = 200, h = 120;
    hist.resize(w, h);
    const QImage img = renderWidget(&hist);
    for (int c = 0; c < w; ++c) {
        // Later levels overwrite earlier ones, so the last level of the column remains. At width
        // 200, levels 0 and 1 both fall in column 0 and level 1 is the one shown, while column 1
        // holds only level 2.
        int shown = -1;
        for (int i = 0; i < 256; ++i)
            if (i * w / 256 == c)
                shown = i;
        // Holds for widths up to 256; a wider widget would have columns that no level maps to
        // under this formula.
        ASSERT_GE(shown, 0);
        // Cutting the top edge rounds the bar height up: a bin of 0.001 gives 119.88, cut to 119,
        // and so a bar of one row.
        const int top = int(h - bins[shown] * h);
        EXPECT_EQ(barHeight(img, c), h - top) << "column " << c << " level " << shown;
    }
}

namespace {

// The cast gives null if the toast carries no effect or one of another kind.
QGraphicsOpacityEffect* effectOf(QToast* t)
{
    return qobject_cast<QGraphicsOpacityEffect*>(t->graphicsEffect());
}

// The fade-out animation: the one that runs for a second.
QPropertyAnimation* fadeOut(QToast* t)
{
    // The duration is the only mark used to tell the animations apart, so a changed fade-out time,
    // or a second animation lasting one second, breaks this lookup.
    for (QPropertyAnimation* a : t->findChildren<QPropertyAnimation*>())
        if (a->duration() == 1000)
            return a;
    return nullptr;
}

// The fixed 100 x 40 size is what the expected positions are worked out from. With a parent the
// toast belongs to it; with nullptr the caller has to delete it.
QToast* makeToast(QWidget* parent, int displayTime)
{
    auto* toast = new QToast(parent);
    auto* label = new QLabel(QStringLiteral("The current file cannot be opened."));
    toast->resize(100, 40);
    toast->SetWidget(label);
    toast->SetDisplayTime(displayTime);
    return toast;
}

} // namespace

TEST(QToastTest, FadesInStaysFadesOutAndDeletesItself)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    // The guarded pointer turns null when the toast deletes itself, which is how the end of the
    // test notices the deletion.
    QPointer<QToast> toast = makeToast(&window, 300);
    toast->SetDeleteWhenHide(true);
    toast->MoveToPercentage(0.5, 0.5);
    EXPECT_FALSE(toast->isWindow()) << "with a parent the toast is a child widget";
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TranslucentBackground));
    // A child of the toast that dies with it, so this plain pointer must not be used after the
    // wait for deletion.
    QPropertyAnimation* out = fadeOut(toast);
    ASSERT_NE(out, nullptr);
    EXPECT_DOUBLE_EQ(effectOf(toast)->opacity(), 0.0);

    QElapsedTimer clock;
    clock.start();
    toast->StartShowAnimation();
    EXPECT_TRUE(toast->isVisible());
    // The fractions place the toast's centre: 0.5 * 400 - 50 = 150 and 0.5 * 300 - 20 = 130.
    EXPECT_EQ(toast->pos(), QPoint(150, 130));

    ASSERT_TRUE(QTest::qWaitFor([&] { return effectOf(toast)->opacity() >= 1.0; }, 1000));
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_EQ(out->state(), QAbstractAnimation::Stopped) << "still within the display time";

    ASSERT_TRUE(QTest::qWaitFor([&] { return out->state() == QAbstractAnimation::Running; }, 1000));
    // The display time is 300 ms; the bound is slightly lower to allow for timer inaccuracy.
    EXPECT_GE(clock.elapsed(), 280);
    EXPECT_TRUE(toast->isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&] { return toast.isNull(); }, 3000));
    // 300 ms on display plus 1000 ms of fading make 1300, less 100 ms of slack.
    EXPECT_GE(clock.elapsed(), 1200) << "the fade-out takes a second";
}

TEST(QToastTest, ZeroDisplayTimeStaysAndNoAnimationHidesAtOnce)
{
    QWidget window;
    window.resize(400, 300);
    window.show();

    QToast* stays = makeToast(&window, 0);
    stays->StartShowAnimation();
    // The wait gives a wrongly armed hide timer time to fire, since a display time of 0 must mean
    // no limit rather than hiding immediately.
    QTest::qWait(350);
    EXPECT_TRUE(stays->isVisible());
    EXPECT_EQ(fadeOut(stays)->state(), QAbstractAnimation::Stopped);

    QPointer<QToast> abrupt = makeToast(&window, 100);
    // Without animation the toast must vanish after its 100 ms with the fade-out never started,
    // which the stopped state below confirms.
    abrupt->SetAnimation(false);
    abrupt->StartShowAnimation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !abrupt->isVisible(); }, 1000));
    EXPECT_EQ(fadeOut(abrupt)->state(), QAbstractAnimation::Stopped);
    EXPECT_FALSE(abrupt.isNull()) << "kept without SetDeleteWhenHide";
}

TEST(QToastTest, PositionFractions)
{
    QWidget window;
    window.resize(400, 300);
    window.show();

    QToast* unplaced = makeToast(&window, 0);
    unplaced->move(10, 10);
    // A negative fraction means no placement, so the earlier move() must survive showing.
    unplaced->MoveToPercentage(-0.2, 0.5);
    unplaced->StartShowAnimation();
    EXPECT_EQ(unplaced->pos(), QPoint(10, 10));

    QToast* clamped = makeToast(&window, 0);
    clamped->MoveToPercentage(1.5, 0.25);
    clamped->StartShowAnimation();
    // 1.5 is limited to 1, and the toast's centre goes on the right edge: x = 400 - 50 = 350 and y
    // = 0.25 * 300 - 20 = 55. Half of the toast therefore hangs outside the window.
    EXPECT_EQ(clamped->pos(), QPoint(400 - 50, 75 - 20));

    QToast* centred = makeToast(&window, 0);
    centred->MoveToCenter();
    centred->StartShowAnimation();
    EXPECT_EQ(centred->pos(), QPoint(150, 130));
}

TEST(QToastTest, WithoutParentAFramelessToolWindowOnThePrimaryScreen)
{
    // No parent will delete this toast, so the test owns it.
    std::unique_ptr<QToast> toast(makeToast(nullptr, 0));
    EXPECT_TRUE(toast->isWindow());
    EXPECT_TRUE(toast->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(toast->windowType(), Qt::Tool);
    toast->MoveToPercentage(0.5, 0.5);
    toast->StartShowAnimation();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // Centred with the size the toast has once shown.
    EXPECT_EQ(toast->pos(), QPoint(int(0.5 * screen.width() - toast->width() * 0.5),
                                   int(0.5 * screen.height() - toast->height() * 0.5)));
}

TEST(QToastTest, SecondContentReplacesTheFirst)
{
    QWidget window;
    QToast* toast = makeToast(&window, 0);
    QPointer<QLabel> first = toast->findChild<QLabel*>();
    auto* second = new QLabel(QStringLiteral("second"));
    toast->SetWidget(nullptr); // ignored
    EXPECT_FALSE(first.isNull());
    toast->SetWidget(second);
    // Runs the event loop briefly, so that a deletion put off with deleteLater() is carried out
    // before the check.
    QTest::qWait(1);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(second->parentWidget(), toast);
    EXPECT_GE(toast->layout()->indexOf(second), 0);
}

namespace {

// Exposes the spinner's step state.
class ProbedIndicator : public QBusyIndicator
{
public:
    // Gives the tests read access to base class state that has no effect on the picture alone,
    // such as whether a timer was replaced.
    int currentAngle() const { return angle; }
    int currentTimer() const { return timerId; }
};

int alphaAt(const QImage& img, int x, int y)
{
    return qAlpha(img.pixel(x, y));
}

} // namespace

TEST(QBusyIndicatorTest, CapsuleGeometryAtEightyPixels)
{
    ProbedIndicator spinner;
    spinner.resize(80, 80);
    // Lets the spinner paint without a running timer, so the angle cannot change during the test
    // and the leading capsule stays at the top.
    spinner.setDisplayedWhenStopped(true);
    const QImage img = renderWidget(&spinner);

    // The leading capsule points up from the centre (39, 39): 5 x 24, from
    // 39 pixels out down to 15.
    for (int y = 0; y < 24; ++y)
        EXPECT_GT(alphaAt(img, 39, y), 240) << "row " << y;
    // The hole in the middle: the upper capsule ends at row 23 and the lower one starts 15 pixels
    // below the centre, at row 54.
    for (int y = 24; y < 54; ++y)
        EXPECT_EQ(alphaAt(img, 39, y), 0) << "row " << y;
    // Five columns centred on 39. Row 12 is halfway along the capsule, clear of its rounded ends.
    for (int x = 37; x <= 41; ++x)
        EXPECT_GT(alphaAt(img, x, 12), 240) << "column " << x;
    EXPECT_LT(alphaAt(img, 36, 12), 16);
    EXPECT_LT(alphaAt(img, 42, 12), 16);
    // Rounded corners of radius 2 leave the outer corner pixels partly open.
    EXPECT_LT(alphaAt(img, 37, 0), 240);

    // The capsule opposite is the seventh, at half opacity.
    EXPECT_NEAR(alphaAt(img, 39, 66), 128, 4);
    EXPECT_GT(alphaAt(img, 39, 77), 100);
    EXPECT_EQ(alphaAt(img, 39, 78), 0);
}

TEST(QBusyIndicatorTest, CapsuleGeometryAtTwentyPixels)
{
    ProbedIndicator spinner;
    spinner.resize(20, 20);
    spinner.setDisplayedWhenStopped(true);
    spinner.setColor(Qt::white);
    const QImage img = renderWidget(&spinner);

    // 2 x 6 with radius 1, reaching 9 pixels up from (9, 9).
    for (int y = 1; y < 5; ++y) {
        EXPECT_GT(alphaAt(img, 8, y), 240) << "row " << y;
        EXPECT_GT(alphaAt(img, 9, y), 240) << "row " << y;
    }
    EXPECT_EQ(img.pixel(9, 2), qRgb(255, 255, 255));
    EXPECT_LT(alphaAt(img, 7, 3), 16);
    EXPECT_LT(alphaAt(img, 10, 3), 16);
    EXPECT_LT(alphaAt(img, 9, 6), 16);
    EXPECT_EQ(alphaAt(img, 9, 7), 0);
}

TEST(QBusyIndicatorTest, PaintsNothingWhenStoppedAndSizesSquare)
{
    QBusyIndicator spinner;
    spinner.resize(40, 40);
    const QImage img = renderWidget(&spinner);
    // The spinner was neither started nor told to show when stopped, so each pixel must be fully
    // transparent.
    EXPECT_EQ(img, [&] { QImage e(img.size(), img.format()); e.fill(Qt::transparent); return e; }());
    EXPECT_EQ(spinner.sizeHint(), QSize(20, 20));
    EXPECT_EQ(spinner.heightForWidth(33), 33);
    EXPECT_EQ(spinner.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(spinner.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(spinner.property("delay").toInt(), 40);
}

TEST(QBusyIndicatorTest, TimerStepsAndRestarts)
{
    ProbedIndicator spinner;
    spinner.startAnimation();
    ASSERT_TRUE(spinner.isAnimated());
    // Two steps of 30 degrees, about 80 ms at the default delay of 40; the long limit is only for
    // slow machines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spinner.currentAngle() >= 60; }, 2000));
    EXPECT_EQ(spinner.currentAngle() % 30, 0);

    const int angle = spinner.currentAngle();
    spinner.setAnimationDelay(600);
    EXPECT_EQ(spinner.currentAngle(), angle) << "a new delay keeps the angle";
    EXPECT_TRUE(spinner.isAnimated());
    QTest::qWait(250); // six steps at the old delay, none at the new one
    EXPECT_EQ(spinner.currentAngle(), angle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spinner.currentAngle() != angle; }, 2000));

    // Read after the delay change, so that it names the timer now running. No events are processed
    // up to the next checks, so the angle cannot step away from 0 in between.
    const int restarted = spinner.currentTimer();
    spinner.startAnimation();
    EXPECT_EQ(spinner.currentAngle(), 0);
    EXPECT_EQ(spinner.currentTimer(), restarted) << "the running timer is kept";

    spinner.stopAnimation();
    EXPECT_FALSE(spinner.isAnimated());
    // -1 stands for no timer.
    EXPECT_EQ(spinner.currentTimer(), -1);
}

TEST(QWaitingDialogTest, FormAndLook)
{
    QWaitingDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("QWaitingDialog"));
    EXPECT_EQ(dialog.size(), QSize(104, 104));
    // The tolerance covers an opacity kept in steps of 1/255: 178/255 = 0.698 and 179/255 = 0.702
    // both pass.
    EXPECT_NEAR(dialog.windowOpacity(), 0.7, 0.005);
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    auto* spinner = dialog.findChild<QBusyIndicator*>(QStringLiteral("progressIndictor"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimated());
    EXPECT_EQ(spinner->color(), QColor(Qt::white));
    EXPECT_EQ(spinner->minimumSize(), QSize(80, 80));
    EXPECT_EQ(spinner->maximumSize(), QSize(80, 80));

    const QImage img = renderWidget(&dialog);
    EXPECT_EQ(alphaAt(img, 0, 0), 0) << "rounded corner";
    // Column 4 at mid-height lies on the panel beside the spinner. The colour tolerance allows for
    // rounding when half-transparent pixels are stored premultiplied.
    const QColor side = QColor::fromRgba(img.pixel(4, 52));
    EXPECT_NEAR(side.alpha(), 128, 2);
    EXPECT_NEAR(side.red(), 0x22, 2);
}

TEST(QWaitingDialogTest, EscapeDoesNotEndTheWaitButCloseDoes)
{
    QWidget window;
    window.show();
    QWaitingDialog dialog(&window);
    // Done before exec(), since changing window flags hides a window that is already visible.
    dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    bool visibleAfterEscape = false;
    bool closedByOwner = false;
    // exec() blocks in its own event loop, so whatever should happen meanwhile has to be armed
    // beforehand. Had Escape ended the dialog, exec() would return before the 150 ms timer and
    // closedByOwner would stay false.
    QTimer::singleShot(50, &dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Lets a close that was only queued by the key take effect before visibility is read.
        QApplication::processEvents();
        visibleAfterEscape = dialog.isVisible();
    });
    QTimer::singleShot(150, &dialog, [&] {
        closedByOwner = true;
        dialog.close();
    });
    QTimer::singleShot(5000, &dialog, [&] { dialog.done(42); }); // safety net
    dialog.exec();
    EXPECT_TRUE(visibleAfterEscape);
    EXPECT_TRUE(closedByOwner);
    EXPECT_FALSE(dialog.isVisible());
}
