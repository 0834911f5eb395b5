// The face record and the still-image face detection of the document.

#include "face/salon/PXFace.h"
#include "face/salon/PXFaceDetecionEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks how a face record is copied, what a new one holds and how its 18 show points go out and
// back, then runs the still-image detector on YUYV frames. The record tests start from a filler
// whose rectangles, angle and points depend on a seed, so values from two records can be told
// apart. The detection tests build a frame by hand, keep a copy of the descriptor and the pixels,
// and compare both after the call. A final table pins the angle for the orientation codes.
PXFace filledFace(int seed)
{
    PXFace f;
    f.rect = QRect(seed, seed + 1, 50 + seed, 60 + seed);
    f.detectionBox = QRect(seed * 2, seed * 3, 10, 10);
    f.angle = float(seed) * 1.5f;
    f.thumbnail = QImage(4, 4, QImage::Format_RGB32);
    f.thumbnail.fill(QColor(seed, 0, 0));
    f.parameters.softenLevel = seed;
    f.parameters.blushStatus = PXFaceSalonParameters::StatusOn;
    for (int i = 0; i < PXFace::kPointCount; ++i) {
        f.landmarks[i] = {seed + i, seed - i};
        f.allPoints[i] = {seed * 100 + i, seed * 100 - i};
    }
    f.pointCount = 39;
    f.flag = true;
    return f;
}

bool samePoints(const __tag_point* a, const __tag_point* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

} // namespace

TEST(FaceRecord, AssignmentCopiesAllButTheTargetsDetectionBox)
{
    const PXFace source = filledFace(7);
    PXFace target = filledFace(3);
    // Seed 3 puts the target's box at (6, 9) and seed 7 the source's at (14, 21), so a box that
    // came along with the assignment would show.
    const QRect box = target.detectionBox;
    target = source;
    EXPECT_EQ(target.detectionBox, box);
    EXPECT_EQ(target.rect, source.rect);
    EXPECT_EQ(target.angle, source.angle);
    EXPECT_EQ(target.thumbnail, source.thumbnail);
    EXPECT_TRUE(target.parameters == source.parameters);
    EXPECT_TRUE(samePoints(target.landmarks, source.landmarks, PXFace::kPointCount));
    EXPECT_TRUE(samePoints(target.allPoints, source.allPoints, PXFace::kPointCount));
    EXPECT_EQ(target.pointCount, 39);
    EXPECT_TRUE(target.flag);

    PXFace self = filledFace(5);
    const PXFace before = self;
    // Through the reference, source and target are one object; an operator that cleared its target
    // before copying would lose the values here.
    PXFace& alias = self;
    self = alias;
    EXPECT_EQ(self.detectionBox, filledFace(5).detectionBox);
    EXPECT_EQ(self.rect, before.rect);
    EXPECT_TRUE(samePoints(self.allPoints, before.allPoints, PXFace::kPointCount));
}

TEST(FaceRecord, NewFaceHasNullRectanglesAndDefaultSettings)
{
    const PXFace f;
    EXPECT_TRUE(f.rect.isNull());
    // isNull() holds for a rectangle of zero width and height at any position, so the corners are
    // pinned as well.
    EXPECT_EQ(f.rect, QRect(QPoint(0, 0), QPoint(-1, -1)));
    EXPECT_TRUE(f.detectionBox.isNull());
    EXPECT_EQ(f.angle, 0.0f);
    EXPECT_TRUE(f.thumbnail.isNull());
    EXPECT_TRUE(f.parameters == PXFaceSalonParameters());
    EXPECT_EQ(f.pointCount, 95);
    EXPECT_FALSE(f.flag);
}

TEST(FaceRecord, EighteenShowPointsRoundTrip)
{
    // The makeup key points of the 95-point layout, in their order.
    const int indices[18] = {3, 15, 39, 42, 45, 48, 51, 54, 57, 60, 67, 70, 75, 78, 81, 84, 89, 93};
    PXFace f = filledFace(2);
    __tag_point all[PXFace::kPointCount];
    std::memcpy(all, f.allPoints, sizeof all);

    // With seed 2 point i is (200 + i, 200 - i), so shown[0], taken from index 3, must be (203,
    // 197).
    __tag_point shown[18];
    f.allPoints2Show(shown);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(shown[i].x, all[indices[i]].x) << i;
        EXPECT_EQ(shown[i].y, all[indices[i]].y) << i;
    }
    // The same points back: nothing changes.
    f.show2AllPoints(shown);
    EXPECT_TRUE(samePoints(f.allPoints, all, PXFace::kPointCount));

    // Moved points land at their places only.
    for (int i = 0; i < 18; ++i)
        shown[i] = {-1000 - i, 2000 + i};
    f.show2AllPoints(shown);
    for (int i = 0; i < PXFace::kPointCount; ++i) {
        // Finds which show point, if any, belongs at index i: 39 gives k = 2 and expects (-1002,
        // 2002), while 4 stays at -1 and must keep its old x. The filler has no negative x, so a
        // stray write is visible.
        int k = -1;
        for (int j = 0; j < 18; ++j)
            if (indices[j] == i)
                k = j;
        if (k < 0) {
            EXPECT_EQ(f.allPoints[i].x, all[i].x) << i;
        } else {
            EXPECT_EQ(f.allPoints[i].x, -1000 - k) << i;
            EXPECT_EQ(f.allPoints[i].y, 2000 + k) << i;
        }
    }
    EXPECT_TRUE(samePoints(f.landmarks, filledFace(2).landmarks, PXFace::kPointCount));
}

TEST(FaceDetection, BlankOddSizedImageFindsNothingAndKeepsTheDescriptor)
{
    for (const QSize size : {QSize(641, 481), QSize(640, 480), QSize(33, 7)}) {
        // Two bytes a pixel, rounded up to a multiple of 4: width 641 needs 1282 bytes and gets
        // 1284, width 33 needs 66 and gets 68. The buffer size is therefore even, and writing i +
        // 1 below stays inside it.
        const int pitch = (size.width() * 2 + 3) / 4 * 4;
        std::vector<uint8_t> pixels(size_t(pitch) * size_t(size.height()));
        for (size_t i = 0; i < pixels.size(); i += 2) {
            pixels[i] = 128;     // luma
            pixels[i + 1] = 128; // chroma
        }
        __tag_IMG_OFFSCREEN image{};
        image.format = IMG_FMT_YUYV;
        image.width = size.width();
        image.height = size.height();
        image.plane[0] = pixels.data();
        image.pitch[0] = pitch;
        // The byte comparison after the call covers the size, pitch and plane pointer too, so a
        // detector that trims the odd size must do it on its own copy.
        const __tag_IMG_OFFSCREEN before = image;
        const std::vector<uint8_t> pixelsBefore = pixels;
        const auto faces = PXFaceDetecionEngine::detectFace(&image);
        EXPECT_TRUE(faces.empty()) << size.width();
        EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0) << size.width();
        EXPECT_EQ(pixels, pixelsBefore);
    }
    EXPECT_TRUE(PXFaceDetecionEngine::detectFace(nullptr).empty());
}

// A portrait cut to an odd size, as a grey YUYV frame: the face is found
// where OpenCV's frontal cascade puts it, upright, and the caller's
// descriptor and pixels are as they were.
TEST(FaceDetection, PortraitAtAnOddSizeFindsItsFaceAndKeepsTheDescriptor)
{
    const QImage photo(QStringLiteral(PX_TEST_DATA_DIR "/astronaut.png"));
    ASSERT_FALSE(photo.isNull());
    const QImage cut = photo.copy(0, 0, 451, 397);
    const int pitch = (cut.width() * 2 + 3) / 4 * 4;
    // Filling with 128 leaves the chroma neutral; the loop then writes only the even bytes, which
    // are luma.
    std::vector<uint8_t> pixels(size_t(pitch) * size_t(cut.height()), 128);
    for (int y = 0; y < cut.height(); ++y)
        for (int x = 0; x < cut.width(); ++x)
            pixels[size_t(y) * size_t(pitch) + size_t(x) * 2] = uint8_t(qGray(cut.pixel(x, y)));
    __tag_IMG_OFFSCREEN image{};
    image.format = IMG_FMT_YUYV;
    image.width = cut.width();
    image.height = cut.height();
    image.plane[0] = pixels.data();
    image.pitch[0] = pitch;
    const __tag_IMG_OFFSCREEN before = image;
    const std::vector<uint8_t> pixelsBefore = pixels;

    const auto faces = PXFaceDetecionEngine::detectFace(&image);
    EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0);
    EXPECT_EQ(pixels, pixelsBefore);
    // Must stop the test on failure, since front() on an empty result is undefined.
    ASSERT_EQ(faces.size(), 1u);
    const PXFace& face = *faces.front();
    const QRect reference(173, 63, 103, 103);
    const QRect common = face.rect.intersected(reference);
    // Shared area over united area. A box of the same size shifted 30 pixels sideways shares 73 x
    // 103 = 7519 of 13699 and passes at about 0.55; shifted 35 it falls to 0.49. Boxes that do not
    // meet give 0.
    const double overlap = double(common.width()) * common.height() /
                           (double(face.rect.width()) * face.rect.height() + 103.0 * 103.0 -
                            double(common.width()) * common.height());
    EXPECT_GE(overlap, 0.5) << face.rect.x() << " " << face.rect.y() << " " << face.rect.width();
    EXPECT_EQ(face.angle, 0.0f);
    EXPECT_TRUE(face.detectionBox.isNull());
    EXPECT_TRUE(face.parameters == PXFaceSalonParameters());
}

TEST(FaceDetection, OrientationCodesToAngles)
{
    // Codes 1 to 4 are the quarter turns, not in rising order; 5 to 12 are the other multiples of
    // 30 degrees, rising. Codes outside 1 to 12, negative ones included, give 0.
    const struct
    {
        int code;
        float degrees;
    } cases[] = {{1, 0},    {2, 90},   {3, 270},  {4, 180},  {5, 30}, {6, 60}, {7, 120},
                 {8, 150},  {9, 210},  {10, 240}, {11, 300}, {12, 330}, {13, 0}, {0, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PXFaceDetecionEngine::angleForOrientation(c.code), c.degrees) << c.code;
}
