// Opening a portrait fills the document's face list through the real
// detector: one face on OpenCV's box for it, upright, with its thumbnail.

#include "pipeline/PXEngineDataSource.h"

#include <gtest/gtest.h>

#include <QImage>

TEST(PXEngineDataSourceFaces, OpeningAPortraitFindsItsFace)
{
    const QString path = QStringLiteral(PX_TEST_DATA_DIR "/astronaut.png");
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    PXEngineDataSource doc;
    doc.resetImage(path, image, QImage());
    doc.waitForFaces();
    ASSERT_EQ(doc.faces.size(), 1u);
    const auto& face = doc.faces.front();
    // OpenCV's frontal cascade puts it at x 173, y 63, side 103.
    const QRect reference(173, 63, 103, 103);
    const QRect common = face->rect.intersected(reference);
    const double iou = double(common.width()) * common.height() /
                       (double(face->rect.width()) * face->rect.height() + 103.0 * 103.0 -
                        double(common.width()) * common.height());
    EXPECT_GE(iou, 0.5) << face->rect.x() << " " << face->rect.y() << " " << face->rect.width();
    EXPECT_EQ(face->rect.width(), face->rect.height());
    EXPECT_EQ(face->angle, 0.0f);
    EXPECT_FALSE(face->thumbnail.isNull());
    EXPECT_EQ(face->thumbnail.size(), QSize(120, 120));
}
