// Switches, collapsible sections and the wheel-less input widgets.

#include "widgets/ClickableLabel.h"
#include "widgets/PixmapButton.h"
#include "widgets/QNoMouseWheel.h"
#include "widgets/QOnOffWidget.h"
#include "widgets/QToolBoxWidget.h"
#include "widgets_test_util.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pxtest;

// Drives the property panel controls with simulated mouse and wheel events and checks both their
// state and the signals they send. Inner parts are looked up by object name, so renaming one in a
// widget breaks these tests. The section tests share SectionFixture, which builds one expanded
// section with its content and a spy on its action signal. The wheel test takes the opposite view:
// input arrives, and nothing may change.
TEST(QOnOffWidgetTest, CaptionAndSwitchToggleAndReportTheState)
{
    QOnOffWidget sw;
    sw.setDesc(QStringLiteral("Skin softening"));
    // This name, not the visible caption, is what the signal passes to the panel.
    sw.propertyName = QStringLiteral("smooth");
    sw.show();
    QStringList log;
    QObject::connect(&sw, &QOnOffWidget::onOffStateChanged, &sw,
                     [&log](const QString& name, int state) { log << QStringLiteral("%1 %2").arg(name).arg(state); });
    auto* caption = sw.findChild<ClickableLabel*>(QStringLiteral("descLabel"));
    auto* box = sw.findChild<QCheckBox*>(QStringLiteral("onoffChckButn"));
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(box, nullptr);

    QTest::mouseClick(caption, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    QTest::mouseClick(caption, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    EXPECT_TRUE(box->isChecked());
    // The numbers are Qt's check states, 2 for checked and 0 for unchecked. The extra parentheses
    // keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(log, (QStringList{"smooth 2", "smooth 0", "smooth 2"}));

    // Set from code silently, as every panel does.
    log.clear();
    // With true as second argument the box changes but nothing is reported, so a panel filling in
    // its values does not trigger its own edit handling.
    sw.setStatus(Qt::Unchecked, true);
    EXPECT_FALSE(box->isChecked());
    sw.setStatus(Qt::Checked, true);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(log.isEmpty());
    // Silence must last only for the call; a box left blocked would swallow the user's next click.
    EXPECT_FALSE(box->signalsBlocked());

    // With false the same call does report, once, like a click.
    sw.setStatus(Qt::Unchecked, false);
    EXPECT_EQ(log, QStringList{"smooth 0"});
}

TEST(ClickableLabelTest, AnyButtonReleaseIsOneClick)
{
    ClickableLabel label(QStringLiteral("caption"));
    label.resize(80, 20);
    QSignalSpy clicked(&label, &ClickableLabel::clicked);
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        mousePress(&label, QPoint(10, 10), b);
        // Released after the pointer has left the label.
        mouseRelease(&label, QPoint(200, 50), b);
    }
    EXPECT_EQ(clicked.count(), 3);
}

namespace {

// Member order matters: the spy is built from the section, so it must be declared after it and is
// then destroyed first. The part pointers stay null if a name is not found, so tests assert them
// before use.
struct SectionFixture
{
    QToolBoxWidget section{nullptr, QToolBoxWidget::PlainSection};
    QWidget* content = new QWidget;
    QPushButton* titleBar = nullptr;
    PixmapButton* reset = nullptr;
    QWidget* contentArea = nullptr;
    QSignalSpy triggered{&section, &QToolBoxWidget::actionTrigged};

    SectionFixture()
    {
        section.actionName = QStringLiteral("basic");
        // The last argument is the initial state, here expanded.
        section.addWidget(QStringLiteral("Basic"), content, true);
        titleBar = section.findChild<QPushButton*>(QStringLiteral("closureButn"));
        reset = section.findChild<PixmapButton*>(QStringLiteral("actionButn"));
        contentArea = section.findChild<QWidget*>(QStringLiteral("widgetContent"));
        section.resize(250, 200);
        section.show();
    }

    // Finds the title by its text, which must be the one given to addWidget(); returns null if no
    // label in the title bar shows it.
    QLabel* titleLabel() const
    {
        for (QLabel* l : titleBar->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Basic"))
                return l;
        return nullptr;
    }
};

} // namespace

TEST(QToolBoxWidgetTest, TitleBarOpensAndClosesWithoutSignals)
{
    SectionFixture f;
    ASSERT_NE(f.titleBar, nullptr);
    ASSERT_NE(f.contentArea, nullptr);
    EXPECT_TRUE(f.section.isExpanded());
    EXPECT_TRUE(f.content->isVisible());

    QTest::mouseClick(f.titleBar, Qt::LeftButton, {}, f.titleBar->rect().center());
    EXPECT_FALSE(f.section.isExpanded());
    EXPECT_FALSE(f.contentArea->isVisible());

    // The title drawn inside the button passes its clicks to the button.
    QLabel* title = f.titleLabel();
    ASSERT_NE(title, nullptr);
    QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
    EXPECT_TRUE(f.section.isExpanded());
    EXPECT_TRUE(f.contentArea->isVisible());
    // Opening and closing is a private matter of the section; the action signal is kept for the
    // reset button.
    EXPECT_EQ(f.triggered.count(), 0);

    f.section.setCollapsible(false);
    // A section that is not collapsible ignores the click and stays as it was, here open.
    QTest::mouseClick(f.titleBar, Qt::LeftButton, {}, f.titleBar->rect().center());
    EXPECT_TRUE(f.section.isExpanded());
}

TEST(QToolBoxWidgetTest, ResetButtonCarriesTheActionNameAndTooltip)
{
    SectionFixture f;
    ASSERT_NE(f.reset, nullptr);
    EXPECT_EQ(f.reset->toolTip(), QStringLiteral("Restore"));
    EXPECT_EQ(f.reset->size(), QSize(16, 16));

    QTest::mouseClick(f.reset, Qt::LeftButton, {}, QPoint(8, 8));
    // Fatal on purpose, because the next line reads the first recorded signal.
    ASSERT_EQ(f.triggered.count(), 1);
    EXPECT_EQ(f.triggered.at(0).at(0).toString(), QStringLiteral("basic"));
    EXPECT_TRUE(f.section.isExpanded()) << "the reset button does not toggle the section";

    f.section.setHasTrigger(false);
    EXPECT_FALSE(f.reset->isVisible());
    f.section.setHasTrigger(true);
    EXPECT_TRUE(f.reset->isVisible());
}

TEST(QToolBoxWidgetTest, DisabledSectionStillOpensAndCloses)
{
    SectionFixture f;
    // Qt disables all children along with their parent, so the section has to apply the state to
    // its parts itself to keep the title bar usable while content and reset button go grey.
    f.section.setEnabled(false);
    EXPECT_FALSE(f.reset->isEnabled());
    EXPECT_FALSE(f.content->isEnabled());
    EXPECT_TRUE(f.titleBar->isEnabled());

    // A disabled reset button must swallow the click: no action signal, and the section does not
    // toggle either, as the closing click below relies on it still being open.
    QTest::mouseClick(f.reset, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(f.triggered.count(), 0);
    QTest::mouseClick(f.titleBar, Qt::LeftButton, {}, f.titleBar->rect().center());
    EXPECT_FALSE(f.section.isExpanded());
    QTest::mouseClick(f.titleBar, Qt::LeftButton, {}, f.titleBar->rect().center());
    EXPECT_TRUE(f.section.isExpanded());

    f.section.setEnabled(true);
    EXPECT_TRUE(f.content->isEnabled());
}

TEST(QToolBoxWidgetTest, AddWidgetSetsMarginsByTypeAndInitialState)
{
    // The two types differ in the left margin only as far as checked here: 0 for plain, 6 for
    // indented, with the same spacing of 6.
    for (auto type : {QToolBoxWidget::PlainSection, QToolBoxWidget::IndentedSection}) {
        QToolBoxWidget section(nullptr, type);
        section.addWidget(QStringLiteral("Colour"), new QLabel(QStringLiteral("x")), false);
        auto* content = section.findChild<QLayout*>(QStringLiteral("verticalLayoutContent"));
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->contentsMargins().left(), type == QToolBoxWidget::PlainSection ? 0 : 6);
        EXPECT_EQ(content->spacing(), 6);
        EXPECT_FALSE(section.isExpanded());
        // The section itself is never shown, so isVisible() would be false in any case.
        // isVisibleTo() tells whether the content would appear if the section were shown.
        EXPECT_FALSE(section.findChild<QWidget*>(QStringLiteral("widgetContent"))->isVisibleTo(&section));
    }
    QToolBoxWidget fresh;
    EXPECT_EQ(fresh.objectName(), QStringLiteral("QToolBoxWidget"));
    EXPECT_FALSE(fresh.isExpanded());
    EXPECT_TRUE(fresh.isCollapsible());
}

TEST(QToolBoxWidgetTest, ArrowIconIsScaledToNinePixelsAtRatioOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("arrow.png"));
    QImage big(18, 18, QImage::Format_ARGB32);
    big.fill(Qt::white);
    ASSERT_TRUE(big.save(path));

    QToolBoxWidget section;
    // The expected 9 pixels hold only at ratio 1; on a denser screen the icon keeps more of its
    // pixels.
    ASSERT_LT(section.devicePixelRatioF(), 1.001);
    const QPixmap icon = section.closureIcon(path);
    EXPECT_EQ(icon.width(), 9);
    EXPECT_EQ(icon.height(), 9);
    // A file that cannot be loaded gives a null pixmap.
    EXPECT_TRUE(section.closureIcon(dir.filePath(QStringLiteral("missing.png"))).isNull());
}

TEST(QNoMouseWheelTest, EveryMemberLeavesTheWheelToItsParent)
{
    QNoMouseWheelListWidget list;
    // A hundred rows in a list 60 pixels high guarantee something to scroll. The assertion on the
    // maximum below makes sure of it, as a list without a scroll range would pass the test for
    // nothing.
    for (int i = 0; i < 100; ++i)
        list.addItem(QString::number(i));
    list.setCurrentRow(1);
    list.resize(120, 60);
    list.show();
    QApplication::processEvents();
    ASSERT_GT(list.verticalScrollBar()->maximum(), 0);
    QNoMouseWheelFontCombo font;
    QNoMouseWheelCombo combo;
    combo.addItems({"a", "b", "c"});
    // The starting values here and below lie away from the ends of their ranges, so a wheel step
    // in either direction would be noticed.
    combo.setCurrentIndex(1);
    QNoMouseWheelSlider slider;
    slider.setValue(50);
    QNoMouseWheelSpinbox spin;
    spin.setValue(50);
    // Which font is current depends on the machine, so it is recorded instead of being written
    // into the test.
    const QString fontBefore = font.currentText();

    // A list receives the wheel on its viewport, like a real pointer, and
    // must not scroll itself.
    wheelDown(list.viewport(), QPoint(10, 10));
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    // The list type is spelled out because the four pointers have different types and the compiler
    // could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{&font, &combo, &slider, &spin}) {
        w->resize(120, 30);
        EXPECT_FALSE(wheelDown(w, QPoint(10, 10))) << w->metaObject()->className();
    }
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(font.currentText(), fontBefore);
    EXPECT_EQ(slider.value(), 50);
    EXPECT_EQ(spin.value(), 50);
}
