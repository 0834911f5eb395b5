// The property slider control and the two sliders under it: which signals a
// user's actions produce, in which order, and which code paths stay silent.

#include "widgets/QContinuesSlider.h"
#include "widgets/QDoubleSlider.h"
#include "widgets/QSliderWidget.h"
#include "widgets_test_util.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace pxtest;

namespace {

// A property slider as a panel prepares it, 400 pixels wide, with every
// signal it emits written down in order.
struct SliderFixture
{
    QSliderWidget control;
    QContinuesSlider* slider = nullptr;
    QSpinBox* spin = nullptr;
    QStringList log;

    explicit SliderFixture(int initial, int min = 0, int max = 100)
    {
        // The range goes in before the initial value, because setValue clamps to the range in
        // force: with the two swapped, an initial value outside the old range would be cut off
        // before the new range arrives.
        control.setDesc(QStringLiteral("Exposure"));
        control.setMinMaxValue(min, max);
        control.propertyName = QStringLiteral("exposure");
        control.setValue(initial);
        // The handlers are attached only after the preparation above, so the log starts empty and
        // holds nothing but what the case's own actions cause. They capture this, so the fixture
        // has to stay where it was built.
        QObject::connect(&control, &QSliderWidget::propertyValueChanged, &control,
                         [this](const QString& name, int v) {
                             // A receiver reading value() must already see the new value.
                             log << QStringLiteral("%1 changed %2 read %3")
                                        .arg(name)
                                        .arg(v)
                                        .arg(control.value());
                         });
        QObject::connect(&control, &QSliderWidget::propertyValueChanging, &control,
                         [this](const QString& name, int v) {
                             log << QStringLiteral("%1 changing %2").arg(name).arg(v);
                         });
        // Both children are looked up by object name. A renamed child would leave a null pointer
        // here and crash the first case that uses it.
        slider = control.findChild<QContinuesSlider*>(QStringLiteral("valueSlider"));
        spin = control.findChild<QSpinBox*>(QStringLiteral("valueSpinBox"));
        control.resize(400, 60);
        control.show();
        // Runs the layout at once instead of waiting for a posted event. The pixel helpers read
        // the slider's width and height, and without this they could compute positions from a
        // stale geometry.
        control.layout()->activate();
    }

    // One arg() call fills both %1 markers, so an entry matches only if the value read back inside
    // the receiver equals the announced one.
    QString changed(int v) const { return QStringLiteral("exposure changed %1 read %1").arg(v); }
    QString changing(int v) const { return QStringLiteral("exposure changing %1").arg(v); }

    // The pixel of the slider at which the press computes the value.
    int xForValue(int v) const
    {
        const int range = slider->maximum() - slider->minimum();
        return int(std::ceil(double(v - slider->minimum()) * slider->width() / range));
    }
};

struct EventCase
{
    const char* name;
    int initial;
    // The action gets the live fixture and may press, type or call setters. The expected list is
    // built through the same fixture so that it can use changed() and changing().
    std::function<void(SliderFixture&)> act;
    std::function<QStringList(const SliderFixture&)> expected;
    // Checked against the control and the spin box separately, so a case also fails when the
    // signals are right but one half was left behind.
    int finalValue;
};

} // namespace

TEST(QSliderWidgetTest, UserActionsEmitExactlyTheDocumentedSignals)
{
    const std::vector<EventCase> cases = {
        {"spin box commit by Return", 20,
         [](SliderFixture& f) {
             // Selecting the old text lets the typed digits replace it; otherwise 37 would be
             // inserted next to the 20. Keyboard tracking is off, so the intermediate 3 is never
             // announced and Return yields a single entry.
             f.spin->selectAll();
             QTest::keyClicks(f.spin, QStringLiteral("37"));
             QTest::keyClick(f.spin, Qt::Key_Return);
         },
         [](const SliderFixture& f) { return QStringList{f.changed(37)}; }, 37},
        {"spin box commit by loss of focus", 20,
         [](SliderFixture& f) {
             f.spin->selectAll();
             QTest::keyClicks(f.spin, QStringLiteral("64"));
             // The event is sent straight to the spin box, so the case does not depend on the test
             // window really having the keyboard focus. The spin box commits its pending text when
             // it handles the event.
             QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
             QApplication::sendEvent(f.spin, &out);
         },
         [](const SliderFixture& f) { return QStringList{f.changed(64)}; }, 64},
        {"spin box Up key", 20, [](SliderFixture& f) { QTest::keyClick(f.spin, Qt::Key_Up); },
         [](const SliderFixture& f) { return QStringList{f.changed(21)}; }, 21},
        {"spin box typing without commit", 20,
         [](SliderFixture& f) {
             f.spin->selectAll();
             // The text now shows 55, but nothing commits it, so value() stays at 20 and both
             // halves still agree.
             QTest::keyClicks(f.spin, QStringLiteral("55"));
         },
         [](const SliderFixture&) { return QStringList{}; }, 20},
        {"drag from 10 to 12 in steps of one", 10,
         [](SliderFixture& f) {
             // The press lands on the handle and starts a drag without announcing anything. Each
             // move then goes to the spot where the handle would stand for the next value.
             mousePress(f.slider, handleCenter(f.slider, 10));
             mouseMove(f.slider, handleCenter(f.slider, 11));
             mouseMove(f.slider, handleCenter(f.slider, 12));
             mouseRelease(f.slider, handleCenter(f.slider, 12));
         },
         [](const SliderFixture& f) {
             // Each step reports changing before changed. The release repeats the last value as
             // changed, which is why 12 is announced as changed twice.
             return QStringList{f.changing(11), f.changed(11), f.changing(12), f.changed(12),
                                f.changed(12)};
         },
         12},
        {"drag reaches the maximum", 98,
         [](SliderFixture& f) {
             mousePress(f.slider, handleCenter(f.slider, 98));
             // The pointer goes 30 pixels past the handle's last position, so the value is held at
             // 100. It gets there in one move from 98, so 99 is not reported.
             mouseMove(f.slider, handleCenter(f.slider, 100) + QPoint(30, 0));
             mouseRelease(f.slider, handleCenter(f.slider, 100) + QPoint(30, 0));
         },
         [](const SliderFixture& f) {
             return QStringList{f.changing(100), f.changed(100), f.changed(100)};
         },
         100},
        {"press and release on the handle", 10,
         [](SliderFixture& f) {
             // Nothing moves, yet the release that ends the drag still announces the value, so a
             // receiver gets changed(10) for a value that was 10 all along.
             mousePress(f.slider, handleCenter(f.slider, 10));
             mouseRelease(f.slider, handleCenter(f.slider, 10));
         },
         [](const SliderFixture& f) { return QStringList{f.changed(10)}; }, 10},
        {"press beside the handle within the threshold", 50,
         [](SliderFixture& f) {
             // Just right of the handle, computing 3 steps away.
             const QPoint p(f.xForValue(53), f.slider->height() / 2);
             // Guards the premise of the case: with a style whose handle covers this pixel, the
             // press would start a drag instead. The assertion leaves only this lambda, and the
             // loop's checks still run.
             ASSERT_FALSE(handleRect(f.slider, 50).contains(p));
             // Three steps are too few for a jump at this range, so the value stays 50. The
             // release announces it all the same.
             mousePress(f.slider, p);
             mouseRelease(f.slider, p);
         },
         [](const SliderFixture& f) { return QStringList{f.changed(50)}; }, 50},
        {"far click jumps and its release is silent", 20,
         [](SliderFixture& f) {
             const QPoint p(f.xForValue(75), f.slider->height() / 2);
             // The press alone sets and announces 75. No drag has begun, so the 20 pixel move
             // neither changes the value nor gives a changing entry, and the release adds nothing.
             mousePress(f.slider, p);
             mouseMove(f.slider, p + QPoint(20, 0));
             mouseRelease(f.slider, p + QPoint(20, 0));
         },
         [](const SliderFixture& f) { return QStringList{f.changed(75)}; }, 75},
        {"press 5 steps away jumps", 50,
         [](SliderFixture& f) {
             // With the case three steps away, this one brackets the threshold for a range of 100:
             // 3 stays, 5 jumps.
             const QPoint p(f.xForValue(55), f.slider->height() / 2);
             mousePress(f.slider, p);
             mouseRelease(f.slider, p);
         },
         [](const SliderFixture& f) { return QStringList{f.changed(55)}; }, 55},
        {"far click at the right end stops short of the maximum", 0,
         [](SliderFixture& f) {
             // The last column is width - 1, so the computed value falls just short of the
             // maximum. At a width of 300, 299 * 100 / 300 is 99.67, truncated to 99.
             const QPoint p(f.slider->width() - 1, f.slider->height() / 2);
             mousePress(f.slider, p);
             mouseRelease(f.slider, p);
         },
         [](const SliderFixture& f) { return QStringList{f.changed(99)}; }, 99},
        {"right button far click jumps too", 0,
         [](SliderFixture& f) {
             const QPoint p(f.xForValue(40), f.slider->height() / 2);
             // The jump does not look at which button was pressed, so the right one gives the same
             // single entry as the left.
             mousePress(f.slider, p, Qt::RightButton);
             mouseRelease(f.slider, p, Qt::RightButton);
         },
         [](const SliderFixture& f) { return QStringList{f.changed(40)}; }, 40},
        {"silent setValue and setMinMaxValue", 30,
         [](SliderFixture& f) {
             f.control.setValue(70);
             f.control.setValue(250); // clamped by both halves
             // The value stands at 100 after the clamped call, and the smaller range pulls it down
             // to 50. That correction must be as silent as the setters before it.
             f.control.setMinMaxValue(0, 50);
         },
         [](const SliderFixture&) { return QStringList{}; }, 50},
    };

    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps a half-finished drag, uncommitted text or old log
        // entries from leaking into the next one.
        SliderFixture f(c.initial);
        c.act(f);
        EXPECT_EQ(f.log, c.expected(f));
        EXPECT_EQ(f.control.value(), c.finalValue);
        EXPECT_EQ(f.spin->value(), c.finalValue) << "the two halves disagree";
    }
}

TEST(QSliderWidgetTest, SmallRangeHasNoJumpThreshold)
{
    // Under a range of 100 the threshold is 0: any press computing another
    // value jumps, even right beside the handle.
    SliderFixture f(20, 0, 50);
    // One step from 20 to 21 is enough here. Had the press been treated as too close, the release
    // would have logged changed(20) instead.
    const QPoint p(f.xForValue(21), f.slider->height() / 2);
    mousePress(f.slider, p);
    mouseRelease(f.slider, p);
    EXPECT_EQ(f.log, QStringList{f.changed(21)});
}

TEST(QSliderWidgetTest, PreparationAndSilentSettersEmitNothingAnywhere)
{
    QSliderWidget control;
    auto* slider = control.findChild<QContinuesSlider*>(QStringLiteral("valueSlider"));
    auto* spin = control.findChild<QSpinBox*>(QStringLiteral("valueSpinBox"));
    // The spies are attached before any preparation, unlike the fixture's handlers, and they watch
    // the two inner widgets as well, so a leak is seen even if the control does not pass it on.
    QSignalSpy changed(&control, &QSliderWidget::propertyValueChanged);
    QSignalSpy changing(&control, &QSliderWidget::propertyValueChanging);
    QSignalSpy sliderChanged(slider, &QAbstractSlider::valueChanged);
    QSignalSpy spinChanged(spin, &QSpinBox::valueChanged);

    control.setDesc(QStringLiteral("Contrast"));
    control.setMinMaxValue(-100, 100);
    control.propertyName = QStringLiteral("contrast");
    control.setValue(-40);
    // Clamped to -100, the lower end of the range just set. The next call moves the range to
    // 0..10, which lifts the value to 0.
    control.setValue(-500);
    control.setMinMaxValue(0, 10);

    // No count can be negative, so the sum is zero only when all four signals stayed silent.
    EXPECT_EQ(changed.count() + changing.count() + sliderChanged.count() + spinChanged.count(), 0);
    EXPECT_EQ(control.value(), 0);
    EXPECT_EQ(spin->value(), 0);
    EXPECT_EQ(spin->minimum(), 0);
    EXPECT_EQ(spin->maximum(), 10);
    // Every part is unblocked again afterwards.
    EXPECT_FALSE(control.signalsBlocked());
    EXPECT_FALSE(slider->signalsBlocked());
    EXPECT_FALSE(spin->signalsBlocked());
}

TEST(QSliderWidgetTest, FormCarriesTheStyledObjectNames)
{
    QSliderWidget control;
    EXPECT_EQ(control.objectName(), QStringLiteral("QSliderWidget"));
    auto* spin = control.findChild<QSpinBox*>(QStringLiteral("valueSpinBox"));
    auto* slider = control.findChild<QContinuesSlider*>(QStringLiteral("valueSlider"));
    // Fatal checks, because the pointers are dereferenced below.
    ASSERT_NE(spin, nullptr);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(control.findChild<QLabel*>(QStringLiteral("valueDescLabel")), nullptr);
    EXPECT_EQ(spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
    // This setting is what holds typed digits back until Return or loss of focus; with tracking
    // on, each keystroke that gives a valid number would be announced.
    EXPECT_FALSE(spin->keyboardTracking());
    // With both steps at 0, page and single-step actions have no distance to move.
    EXPECT_EQ(slider->pageStep(), 0);
    EXPECT_EQ(slider->singleStep(), 0);
    EXPECT_EQ(slider->focusPolicy(), Qt::NoFocus);
}

TEST(QSliderWidgetTest, WheelScrollsTheEnclosingAreaAndChangesNothing)
{
    QScrollArea area;
    // The scroll area takes ownership of the page in setWidget, and the layout makes the control a
    // child of the page, so all of it goes away with the area.
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    auto* control = new QSliderWidget;
    control->setDesc(QStringLiteral("Saturation"));
    control->setValue(40);
    box->addWidget(control);
    // Makes the page far taller than the 200 pixel area, so there is something to scroll.
    box->addSpacing(2000);
    area.setWidget(page);
    area.setWidgetResizable(true);
    area.resize(300, 200);
    area.show();
    // Lets the pending layout work finish, so the scroll bar has its real range. A range of 0
    // would leave the bar unable to move, which the assertion below catches first.
    QApplication::processEvents();
    ASSERT_GT(area.verticalScrollBar()->maximum(), 0);
    QSignalSpy changed(control, &QSliderWidget::propertyValueChanged);

    const QList<QWidget*> targets = {
        control->findChild<QWidget*>(QStringLiteral("valueSlider")),
        control->findChild<QWidget*>(QStringLiteral("valueSpinBox")),
        control->findChild<QWidget*>(QStringLiteral("valueDescLabel")),
    };
    for (QWidget* target : targets) {
        SCOPED_TRACE(target->objectName().toStdString());
        // Read again for each target, because every turn leaves the bar further down than the
        // last.
        const int before = area.verticalScrollBar()->value();
        wheelDown(target, target->rect().center());
        EXPECT_GT(area.verticalScrollBar()->value(), before);
        EXPECT_EQ(control->value(), 40);
    }
    EXPECT_EQ(changed.count(), 0);
}

TEST(QContinuesSliderTest, JumpDecisionUsesPositionOverWidth)
{
    QContinuesSlider s;
    s.setRange(0, 100);
    // With a page step of 0, a press outside the handle cannot move the value by a page, so the
    // check for 20 below does not depend on where the style draws the handle.
    s.setPageStep(0);
    s.resize(200, 20);
    s.setValue(20, true);
    QSignalSpy changed(&s, &QAbstractSlider::valueChanged);

    mousePress(&s, QPoint(44, 10)); // computes 22: within 4 of 20
    mouseRelease(&s, QPoint(44, 10));
    EXPECT_EQ(s.value(), 20);
    // The single announcement comes from the release, with the unchanged value.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 20);

    changed.clear();
    mousePress(&s, QPoint(150, 10)); // computes 75: a jump
    EXPECT_EQ(s.value(), 75);
    EXPECT_FALSE(s.isSliderDown()) << "a jump must not start a drag";
    mouseRelease(&s, QPoint(150, 10));
    // The jump announced 75 once; the release after it added nothing.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 75);
}

TEST(QContinuesSliderTest, JumpOverANegativeRange)
{
    // The offset above the minimum is truncated: columns map evenly across 0.
    QContinuesSlider s;
    // Truncating the offset and then adding the minimum gives 0 the same two columns as its
    // neighbours. Column 199 has the offset 99.5, cut to 99, which is -1. Truncating the final
    // -0.5 instead would give 0 a third column.
    s.setRange(-100, 100);
    s.resize(400, 20);
    s.setValue(0, true);
    QSignalSpy changed(&s, &QAbstractSlider::valueChanged);
    mousePress(&s, QPoint(50, 10)); // 50 / 400 * 200 = 25 above -100
    mouseRelease(&s, QPoint(50, 10));
    EXPECT_EQ(s.value(), -75);
    mousePress(&s, QPoint(399, 10)); // 199.5 truncated: 99, never 100
    mouseRelease(&s, QPoint(399, 10));
    EXPECT_EQ(s.value(), 99);
    // One announcement for each jump and none for the releases.
    ASSERT_EQ(changed.count(), 2);
}

TEST(QContinuesSliderTest, SetValueAnnouncesThroughTheCallersBlock)
{
    QContinuesSlider s;
    QSignalSpy changed(&s, &QAbstractSlider::valueChanged);

    s.blockSignals(true);
    // With false as its second argument, setValue announces even on a blocked slider; with true it
    // stays silent whether or not the slider is blocked. Callers therefore choose by the argument,
    // not by blockSignals.
    s.setValue(30, false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(s.signalsBlocked()) << "the caller's block is restored";
    s.setValue(31, true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(s.signalsBlocked());

    s.blockSignals(false);
    s.setValue(32, true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(s.signalsBlocked());
    // A plain QSlider emits nothing when the value stays the same. Here the second argument is
    // left out, which acts like false.
    s.setValue(32); // announced even without a change
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(s.value(), 32);
}

TEST(QContinuesSliderTest, NonContinuousDragReportsOnlyTheRelease)
{
    QContinuesSlider s;
    s.setRange(0, 100);
    s.resize(400, 20);
    s.setValue(10, true);
    // Set before the press, so the whole drag runs in this mode.
    s.continuous = false;
    QSignalSpy changed(&s, &QAbstractSlider::valueChanged);
    QSignalSpy changing(&s, &QContinuesSlider::valueChanging);

    mousePress(&s, handleCenter(&s, 10));
    mouseMove(&s, handleCenter(&s, 11));
    mouseMove(&s, handleCenter(&s, 14));
    // The drag stays quiet because the slider blocks its own signals, so the release has to lift
    // the block before it announces 14.
    EXPECT_TRUE(s.signalsBlocked());
    mouseRelease(&s, handleCenter(&s, 14));
    EXPECT_FALSE(s.signalsBlocked());
    EXPECT_EQ(changing.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 14);
}

TEST(QContinuesSliderTest, WheelIsLeftToTheParent)
{
    QContinuesSlider s;
    s.resize(200, 20);
    s.setValue(50, true);
    QWheelEvent ev(QPointF(100, 10), QPointF(100, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    // Starts the event as accepted, so a false afterwards shows that the slider turned it down.
    // The slider has no parent here that could answer instead.
    ev.setAccepted(true);
    QApplication::sendEvent(&s, &ev);
    EXPECT_FALSE(ev.isAccepted());
    EXPECT_EQ(s.value(), 50);
}

TEST(QDoubleSliderTest, ScaleOfTenThousand)
{
    QDoubleSlider s;
    // The class has both integer and real signals under the same name, so the overload must be
    // picked explicitly.
    QSignalSpy real(&s, qOverload<double>(&QDoubleSlider::valueChanged));
    QSignalSpy range(&s, qOverload<double, double>(&QDoubleSlider::rangeChanged));

    s.setRange(0.05, 8.0);
    // 0.05 * 10000 is 500 and 8.0 * 10000 is 80000. The QSlider qualifier reaches the integer
    // getters that the real-valued ones hide.
    EXPECT_EQ(s.QSlider::minimum(), 500);
    EXPECT_EQ(s.QSlider::maximum(), 80000);
    ASSERT_EQ(range.count(), 1);
    EXPECT_DOUBLE_EQ(range.at(0).at(0).toDouble(), 0.05);
    EXPECT_DOUBLE_EQ(range.at(0).at(1).toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(s.minimum(), 0.05);
    EXPECT_DOUBLE_EQ(s.maximum(), 8.0);

    // Setting the range lifted the position from 0 to 500, so anything reported for that is
    // dropped before counting.
    real.clear();
    s.setValue(1.23456, true);
    // 1.23456 * 10000 is 12345.6, and the fraction is cut, not rounded. The step below therefore
    // lands on 12346, read back as 1.2346.
    EXPECT_EQ(s.QSlider::value(), 12345);
    EXPECT_EQ(real.count(), 0);
    EXPECT_FALSE(s.signalsBlocked());

    // A user step moves the integer position; the relay reports it as real.
    s.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(real.count(), 1);
    EXPECT_DOUBLE_EQ(real.at(0).at(0).toDouble(), 1.2346);
    EXPECT_DOUBLE_EQ(s.value(), 1.2346);

    // Unblocked: the given value once, not again through the relay.
    real.clear();
    s.setValue(2.5, false);
    ASSERT_EQ(real.count(), 1);
    EXPECT_DOUBLE_EQ(real.at(0).at(0).toDouble(), 2.5);
    EXPECT_EQ(s.QSlider::value(), 25000);

    range.clear();
    s.blockSignals(true);
    s.setMinimum(0.1);
    s.blockSignals(false);
    EXPECT_EQ(range.count(), 0);
    // The announced pair carries 0.1 as its lower end, so the minimum set under the block did take
    // effect although it was not reported.
    s.setMaximum(4.0);
    ASSERT_EQ(range.count(), 1);
    EXPECT_DOUBLE_EQ(range.at(0).at(0).toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(range.at(0).at(1).toDouble(), 4.0);
}
