// Icons on a high-resolution screen: the pixmaps keep their logical size.
// Built once per screen scale (PX_TEST_SCALE), which must be set before the
// application starts.

#include "widgets/PixmapButton.h"
#include "widgets/QToolBoxWidget.h"

#include "testsupport/qt_test_environment.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
constexpr double kScale = PX_TEST_SCALE;
}

TEST(HighDpiIcons, PixmapButtonRatio)
{
    PixmapButton button;
    button.setFixedSize(16, 16);
    ASSERT_NEAR(button.devicePixelRatioF(), kScale, 1e-6);
    QPixmap icon(32, 32);
    icon.fill(Qt::red);
    button.setPixmap(icon);
    // Between 1 and 2 the icons, made at twice their size, use ratio 2;
    // from 2 on the screen's own ratio.
    const double expected = kScale < 1.999 ? 2.0 : kScale;
    EXPECT_DOUBLE_EQ(button.pixmap().devicePixelRatio(), expected);
    EXPECT_EQ(button.pixmap().width(), 32) << "the pixels are kept";
}

TEST(HighDpiIcons, SectionArrowKeepsItsPixels)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("arrow.png"));
    QImage big(18, 18, QImage::Format_ARGB32);
    big.fill(Qt::white);
    ASSERT_TRUE(big.save(path));

    QToolBoxWidget section;
    const QPixmap arrow = section.closureIcon(path);
    EXPECT_EQ(arrow.width(), 18);
    EXPECT_DOUBLE_EQ(arrow.devicePixelRatio(), kScale);
}

int main(int argc, char** argv)
{
    pxtest::prepareQtTestEnvironment();
    qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
