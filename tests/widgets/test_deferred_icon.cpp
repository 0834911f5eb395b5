// Icons made when first drawn: drawn, each is what QIcon::addFile makes of
// the same files, or what the style's own standard icon is, in every mode,
// size and pixel ratio; making one reads nothing.
#include "widgets/PXApplicationStyle.h"
#include "widgets/PXDeferredIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Compares lazily made icons with eagerly made ones, pixel by pixel. The fixture writes two small
// PNGs to a temporary folder; picture() paints them, eager() loads them through plain
// QIcon::addFile as the reference, and painted() draws an icon through a painter instead of asking
// for a pixmap. The file tests then sweep modes, sizes and pixel ratios, and check that the files
// are read at the first draw rather than at construction. The last test does the same for the
// standard icons of PXApplicationStyle, measured against a separate fusion style.
QImage picture(int side, QRgb inside, QRgb border)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(border);
    // The inner square leaves a quarter of the side free all round: for side 32 it covers 8 to 23
    // in both directions. The hard colour edge makes differences in scaling visible.
    for (int y = side / 4; y < side - side / 4; ++y)
        for (int x = side / 4; x < side - side / 4; ++x)
            image.setPixel(x, y, inside);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0)); // some transparency
    return image;
}

// An empty disabled path adds no second file, so Qt derives the disabled look from the normal one.
// The lazy icon has to reproduce that case too.
QIcon eager(const QString& normal, const QString& disabled)
{
    QIcon icon;
    icon.addFile(normal, QSize(), QIcon::Normal);
    if (!disabled.isEmpty())
        icon.addFile(disabled, QSize(), QIcon::Disabled);
    return icon;
}

// The canvas is opaque and 3 pixels larger on each side than the icon, so blending of transparent
// pixels and any drawing outside the target rectangle both show up in the comparison.
QImage painted(const QIcon& icon, QIcon::Mode mode, int side)
{
    QImage canvas(side + 6, side + 6, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(qRgb(30, 60, 90));
    QPainter p(&canvas);
    icon.paint(&p, QRect(3, 3, side, side), Qt::AlignCenter, mode);
    // The painter has to finish before the image is handed out, as it may not stay active on a
    // device that is being returned.
    p.end();
    return canvas;
}

class DeferredIcon : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with files that
        // were not written.
        ASSERT_TRUE(dir.isValid());
        normal = dir.filePath("normal.png");
        disabled = dir.filePath("disabled.png");
        ASSERT_TRUE(picture(32, qRgb(230, 40, 20), qRgb(250, 250, 250)).save(normal));
        ASSERT_TRUE(picture(32, qRgb(90, 90, 90), qRgb(120, 120, 120)).save(disabled));
    }
    // Deletes the folder and its files when the fixture goes. Icons that read late need it until
    // their last draw, which holds because locals of a test body die before the fixture does.
    QTemporaryDir dir;
    QString normal, disabled;
};

} // namespace

TEST_F(DeferredIcon, DrawsAsTheIconQtMakesOfTheSameFiles)
{
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};
    for (bool withDisabled : {false, true}) {
        const QString second = withDisabled ? disabled : QString();
        const QIcon lazy = PXDeferredIcon::fromFiles(normal, second);
        const QIcon reference = eager(normal, second);
        for (QIcon::Mode mode : modes) {
            for (int side : {16, 24, 32, 48}) {
                for (qreal ratio : {1.0, 1.5, 2.0}) {
                    SCOPED_TRACE(testing::Message() << "disabled file " << withDisabled << ", mode " << int(mode)
                                                    << ", " << side << " px, ratio " << ratio);
                    const QPixmap got = lazy.pixmap(QSize(side, side), ratio, mode);
                    const QPixmap want = reference.pixmap(QSize(side, side), ratio, mode);
                    // Size and ratio are checked apart from the pixels, since image equality is
                    // about contents and a wrong ratio would otherwise pass.
                    EXPECT_EQ(got.size(), want.size());
                    EXPECT_EQ(got.devicePixelRatio(), want.devicePixelRatio());
                    EXPECT_EQ(got.toImage(), want.toImage());
                }
                // Neither this query nor painted() takes a ratio, so both sit outside the ratio
                // loop.
                EXPECT_EQ(lazy.actualSize(QSize(side, side), mode), reference.actualSize(QSize(side, side), mode));
                EXPECT_EQ(painted(lazy, mode, side), painted(reference, mode, side));
            }
            EXPECT_EQ(lazy.availableSizes(mode), reference.availableSizes(mode));
        }
    }
}

TEST_F(DeferredIcon, ReadsItsFilesWhenFirstDrawnNotWhenMade)
{
    // Made before its file holds the picture it is going to show.
    const QString later = dir.filePath("later.png");
    // The file does not exist yet, and the icon must still count as non-null: a missing file is no
    // reason to return an empty icon.
    const QIcon icon = PXDeferredIcon::fromFiles(later);
    EXPECT_FALSE(icon.isNull());
    const QImage shown = picture(32, qRgb(20, 200, 60), qRgb(0, 0, 0));
    ASSERT_TRUE(shown.save(later));
    // A 32 pixel file asked for at 32 pixels and ratio 1 needs no scaling, so the result must
    // equal the file itself.
    EXPECT_EQ(icon.pixmap(QSize(32, 32), 1.0).toImage(), QPixmap(later).toImage());

    // A copy made before the first draw draws the same.
    const QIcon copy = PXDeferredIcon::fromFiles(normal);
    const QIcon other = copy;
    // The copy is drawn first and the original afterwards, so the first draw of one must not spoil
    // the other.
    EXPECT_EQ(other.pixmap(QSize(16, 16), 1.0).toImage(), eager(normal, {}).pixmap(QSize(16, 16), 1.0).toImage());
    EXPECT_EQ(copy.pixmap(QSize(16, 16), 1.0).toImage(), other.pixmap(QSize(16, 16), 1.0).toImage());

    // Unlike a path to a missing file, an empty path gives a null icon.
    EXPECT_TRUE(PXDeferredIcon::fromFiles(QString()).isNull());
}

TEST(ApplicationStyle, StandardIconsDrawAsTheBaseStylesOwn)
{
    // A second instance of the same style serves as reference, so the expected icons never pass
    // through the style under test.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    PXApplicationStyle style(QStyleFactory::create(QStringLiteral("fusion")));
    QToolBar asker;
    QStyleOption leftToRight;
    leftToRight.direction = Qt::LeftToRight;
    QStyleOptionToolButton rightToLeft; // a larger option, as the widgets pass
    rightToLeft.direction = Qt::RightToLeft;
    const QStyle::StandardPixmap icons[] = {
        QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
        QStyle::SP_TitleBarNormalButton, QStyle::SP_TitleBarCloseButton, QStyle::SP_DockWidgetCloseButton,
        QStyle::SP_ArrowBack, QStyle::SP_MessageBoxWarning, QStyle::SP_LineEditClearButton};
    for (QStyle::StandardPixmap icon : icons) {
        // Null is among the options because callers may ask without one. The direction matters for
        // icons that are mirrored from right to left.
        const QStyleOption* const options[] = {nullptr, &leftToRight, &rightToLeft};
        for (const QStyleOption* option : options) {
            const QIcon got = style.standardIcon(icon, option, &asker);
            const QIcon want = fusion->standardIcon(icon, option, &asker);
            for (int side : {16, 32}) {
                for (qreal ratio : {1.0, 2.0}) {
                    SCOPED_TRACE(testing::Message() << "icon " << int(icon) << ", option " << option << ", "
                                                    << side << " px, ratio " << ratio);
                    // Null must match null as well; the pixmap comparisons alone would not tell a
                    // null icon from one that draws nothing.
                    EXPECT_EQ(got.isNull(), want.isNull());
                    EXPECT_EQ(got.pixmap(QSize(side, side), ratio, QIcon::Normal).toImage(),
                              want.pixmap(QSize(side, side), ratio, QIcon::Normal).toImage());
                    EXPECT_EQ(got.pixmap(QSize(side, side), ratio, QIcon::Disabled).toImage(),
                              want.pixmap(QSize(side, side), ratio, QIcon::Disabled).toImage());
                }
            }
        }
    }
    // Drawn after the widget that asked is gone.
    QIcon late;
    {
        QToolBar gone;
        // The toolbar dies at the end of this block, before any pixmap is requested, so the icon
        // must not depend on the widget pointer when it finally draws.
        late = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &gone);
    }
    EXPECT_EQ(late.pixmap(QSize(16, 16), 1.0).toImage(),
              fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(QSize(16, 16), 1.0).toImage());
}
