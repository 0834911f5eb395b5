// Pixmap buttons and the word-wrapping check box: what they paint and how
// their captions respond to clicks.

#include "widgets/CheckBoxWordWrap.h"
#include "widgets/ClickableLabel.h"
#include "widgets/PixmapButton.h"
#include "widgets_test_util.h"

#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace pxtest;

namespace {

// Buttons are rendered into images and judged by single pixels or by the bounding box of what was
// painted. Solid icons keep the expected colours exact.
QPixmap solidPixmap(int w, int h, QColor c)
{
    QPixmap pm(w, h);
    pm.fill(c);
    return pm;
}

void hover(QWidget* w)
{
    // The event goes straight to the widget without moving the pointer. No leave event follows, so
    // the widget stays hovered for the rest of the test.
    QEnterEvent ev(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &ev);
}

// The bounding box of the pixels that differ from the colour.
QRect paintedArea(const QImage& img, QRgb background)
{
    // Starts null, and uniting a null rectangle with a pixel yields that pixel. An image without
    // any differing pixel therefore returns QRect().
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != background)
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

TEST(PixmapButtonTest, IdleButtonDrawsItsDoubleSizeIconAtHalfSize)
{
    PixmapButton button;
    EXPECT_EQ(button.fixedSize(), QSize(32, 32));
    button.setFixedSize(16, 16);
    EXPECT_EQ(button.size(), QSize(16, 16));
    // The pixel positions below hold only if one logical pixel is one image pixel.
    ASSERT_LT(button.devicePixelRatioF(), 1.001);
    button.setPixmap(solidPixmap(32, 32, Qt::red));

    const QImage idle = renderWidget(&button);
    EXPECT_EQ(paintedArea(idle, qRgba(0, 0, 0, 0)), QRect(0, 0, 16, 16));
    EXPECT_EQ(idle.pixel(8, 8), qRgb(255, 0, 0));

    button.setDown(true);
    const QImage pressed = renderWidget(&button);
    // Pressing moves the icon by one pixel right and down. The button clips it, so 15 of the 16
    // columns and rows remain.
    EXPECT_EQ(paintedArea(pressed, qRgba(0, 0, 0, 0)), QRect(1, 1, 15, 15));
    EXPECT_EQ(qAlpha(pressed.pixel(0, 0)), 0);
    EXPECT_EQ(pressed.pixel(1, 1), qRgb(255, 0, 0));
}

TEST(PixmapButtonTest, FadedUntilHoveredOrPressed)
{
    PixmapButton button;
    button.setFixedSize(16, 16);
    button.setPixmap(solidPixmap(32, 32, Qt::red));
    button.setFadeInactive(true);
    EXPECT_TRUE(button.property("fadeInactive").toBool());

    // Faded means an opacity of 0.4: 0.4 * 255 = 102.
    EXPECT_NEAR(qAlpha(renderWidget(&button).pixel(8, 8)), 102, 2);
    button.setDown(true);
    EXPECT_EQ(qAlpha(renderWidget(&button).pixel(8, 8)), 255);
    // Released again first, so that full opacity below can come only from hovering.
    button.setDown(false);
    hover(&button);
    EXPECT_EQ(qAlpha(renderWidget(&button).pixel(8, 8)), 255);
}

TEST(PixmapButtonTest, CheckedAndHoveredLooks)
{
    PixmapButton plain;
    plain.setFixedSize(16, 16);
    EXPECT_EQ(paintedArea(renderWidget(&plain), qRgba(0, 0, 0, 0)), QRect()) << "idle: transparent";
    hover(&plain);
    const QImage hovered = renderWidget(&plain);
    EXPECT_EQ(hovered.pixel(0, 0), QColor(Qt::darkGray).rgb()) << "plain button: square fill";
    EXPECT_EQ(hovered.pixel(15, 15), QColor(Qt::darkGray).rgb());

    PixmapButton toggle;
    toggle.setFixedSize(16, 16);
    toggle.setCheckable(true);
    toggle.setChecked(true);
    const QImage checked = renderWidget(&toggle);
    // Idle and checked shows an outline only: the edge pixels are light gray while the middle
    // stays transparent.
    EXPECT_EQ(checked.pixel(1, 8), QColor(Qt::lightGray).rgb());
    EXPECT_EQ(checked.pixel(8, 1), QColor(Qt::lightGray).rgb());
    EXPECT_EQ(qAlpha(checked.pixel(8, 8)), 0);
    hover(&toggle);
    const QImage checkedHover = renderWidget(&toggle);
    EXPECT_EQ(checkedHover.pixel(1, 8), QColor(Qt::darkGray).rgb()) << "the fill covers the outline";
    EXPECT_EQ(checkedHover.pixel(8, 8), QColor(Qt::darkGray).rgb());
}

TEST(PixmapTextButtonTest, TileIconAndCaptionPlacement)
{
    const QRgb tile = qRgb(0x22, 0x22, 0x22);
    PixmapTextButton bare;
    bare.setFixedSize(160, 40);
    const QImage empty = renderWidget(&bare);
    EXPECT_EQ(empty.pixel(80, 20), tile);
    // The antialiased 1-pixel outline covers half of the edge row.
    EXPECT_NEAR(qRed(empty.pixel(80, 0)), (0x44 + 0x22) / 2, 12);

    bare.setText(QStringLiteral("Lomo"));
    const QImage text = renderWidget(&bare);
    // Leaves out a border of two pixels, so the outline is not taken for text. The box found is
    // then moved back to button coordinates.
    QRect inner(2, 2, 156, 36);
    const QRect glyphs = paintedArea(text.copy(inner), tile).translated(inner.topLeft());
    ASSERT_FALSE(glyphs.isNull());
    // The caption starts at 14; the extra pixels allow for the blank space a font puts before its
    // first letter.
    EXPECT_GE(glyphs.left(), 14);
    EXPECT_LE(glyphs.left(), 17);

    PixmapTextButton withIcon;
    withIcon.setFixedSize(160, 40);
    // Twice the drawn size, as with the plain button: 40 x 40 is painted as 20 x 20.
    withIcon.setPixmap(solidPixmap(40, 40, Qt::red));
    withIcon.setText(QStringLiteral("Lomo"));
    withIcon.setCheckable(true);
    withIcon.setChecked(true);
    hover(&withIcon);
    const QImage icon = renderWidget(&withIcon);
    EXPECT_EQ(icon.pixel(14, 10), qRgb(255, 0, 0)); // 20 x 20 at (14, 20 - 10)
    EXPECT_EQ(icon.pixel(33, 29), qRgb(255, 0, 0));
    // The icon covers columns 14 to 33, so 34 is the first to show the tile, here in its hovered
    // shade.
    EXPECT_EQ(icon.pixel(34, 20), qRgb(0x33, 0x33, 0x33));
    EXPECT_NEAR(qRed(icon.pixel(80, 0)), (0xc0 + 0x33) / 2, 12) << "light outline when checked";
    // Begins to the right of the icon, so that its red pixels do not count as caption.
    const QRect after(35, 2, 120, 36);
    const QRect caption =
        paintedArea(icon.copy(after), qRgb(0x33, 0x33, 0x33)).translated(after.topLeft());
    // The icon ends at 34 and the text starts 12 pixels later, at 46, with the same font allowance
    // as above.
    EXPECT_GE(caption.left(), 46);
    EXPECT_LE(caption.left(), 49);
}

TEST(CheckBoxWordWrapTest, TextClickTogglesAndHeightFollowsWrapping)
{
    CheckBoxWordWrap box(QStringLiteral(
        "Apply the noise reduction to every selected photo and keep the originals untouched"));
    EXPECT_TRUE(box.isWordWrap());
    // The caption lives in the label; the base class text stays empty, so the button itself has
    // none to draw.
    EXPECT_TRUE(box.QAbstractButton::text().isEmpty());
    auto* label = box.findChild<ClickableLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->indent(), 5);

    box.resize(600, 40);
    box.show();
    // Applies the layout at once, so the label has its real width before the size hint is read and
    // the click position is computed.
    box.layout()->activate();
    const int wide = box.sizeHint().height();

    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(label->width() / 2, 5));
    EXPECT_TRUE(box.isChecked());
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(label->width() / 2, 5));
    EXPECT_FALSE(box.isChecked());

    box.resize(120, 40);
    box.layout()->activate();
    // At 120 pixels the same caption needs more lines than at 600, and the size hint must grow
    // with them.
    EXPECT_GT(box.sizeHint().height(), wide);

    box.setText(QStringLiteral("Short"));
    EXPECT_EQ(box.text(), QStringLiteral("Short"));
    // Read by name, the property must give the label's caption and not the empty text of the base
    // class.
    EXPECT_EQ(box.property("text").toString(), QStringLiteral("Short"));
}
