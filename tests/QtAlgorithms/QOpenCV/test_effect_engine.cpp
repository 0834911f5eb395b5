// The effect engine: its table of effects, the types it runs and leaves
// alone, and the recipes that must equal their OpenCV chains byte for byte.

#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/xphoto/oilpainting.hpp>

#include "QtAlgorithms/QOpenCV/effect/PXCVEffectEngine.h"
#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcvutils.h"
#include "effect_reference.h"
#include "haze_test_util.h"

namespace {

using hazetest::sameBytes;

// A packed buffer with padded rows, as the pipeline's buffers are.
struct Buffer
{
    // Width and height count pixels, stride counts bytes. These members must stay declared before
    // bytes, because members are initialised in declaration order and the size of bytes is
    // computed from stride.
    int width, height, stride;
    std::vector<uchar> bytes;
    Buffer(int w, int h, uchar fill = 0) : width(w), height(h), stride(w * 3 + 5), bytes(size_t(stride) * h, fill) {}
    // The five padding bytes of each row keep the value 77, since the copy touches only pixels.
    // Tests can thus tell source padding from destination padding, which run and the tests fill
    // with 3.
    explicit Buffer(const cv::Mat& image) : Buffer(image.cols, image.rows, 77)
    {
        image.copyTo(mat());
    }
    // The header does not own its pixels. It is valid only while this Buffer lives and bytes is
    // not resized, and writing through it changes bytes.
    cv::Mat mat() { return cv::Mat(height, width, CV_8UC3, bytes.data(), size_t(stride)); }
};

// Runs one effect through the stored parameter, on padded buffers and with a new engine, so
// nothing carries over between two calls.
cv::Mat run(int type, int value, const cv::Mat& image)
{
    Buffer src(image), dst(image.cols, image.rows, 3);
    PXCVEffectEngine engine;
    const tagEffectParam param{type, value};
    engine.setEffectParam(&param);
    engine.runEngine(src.bytes.data(), src.width, src.height, src.stride, dst.bytes.data(), dst.width, dst.height,
                     dst.stride);
    // The clone is needed because dst is destroyed on return, and the header would then point to
    // freed memory.
    return dst.mat().clone();
}

cv::Mat smallCoffee()
{
    cv::Mat small;
    cv::resize(hazetest::coffee(), small, cv::Size(150, 100), 0, 0, cv::INTER_AREA);
    return small;
}

TEST(EffectEngine, TableOfEffects)
{
    // The index is the effect type, so the order matters and there must be an entry for each type
    // up to LastEffect. The null pointer in slot 10 says that this type has no label.
    const char* labels[] = {"Original", "Lomo", "Soft Light", "Dark Light", "Vivid", "Super Nature",
                            "Frosted Glass", "Old Photo", "Painterly", "Pencil Sketch", nullptr, "Comic B/W",
                            "Super B/W", "Color Superimpose"};
    for (int type = PXCVEffectEngine::FirstEffect; type <= PXCVEffectEngine::LastEffect; ++type) {
        const PXEffectInfo* info = PXCVEffectEngine::effect(type);
        ASSERT_NE(info, nullptr) << type;
        EXPECT_EQ(info->type, type);
        if (labels[type])
            EXPECT_STREQ(info->label, labels[type]) << type;
        else
            EXPECT_EQ(info->label, nullptr) << type;
        EXPECT_EQ(info->offered, type != 10 && type != 11) << type;
        EXPECT_EQ(info->usesValue, type == 6 || type == 8) << type;
        // Comparing addresses shows that effect() hands out the table entry itself, and that the
        // table is ordered by type without gaps.
        EXPECT_EQ(&PXCVEffectEngine::effects()[type], info);
    }
    for (int type : {-1, 14, 24, 25})
        EXPECT_EQ(PXCVEffectEngine::effect(type), nullptr) << type;
}

TEST(EffectEngine, TypesOutsideTheRangeLeaveTheDestination)
{
    const cv::Mat image = smallCoffee();
    // The last value is the smallest int, which a range check has to reject just like -1.
    for (int type : {14, 24, 25, -1, int(0x80000000)}) {
        Buffer src(image), dst(image.cols, image.rows, 3);
        // The snapshot covers the padding as well, so a stray write between the rows is noticed
        // too.
        const std::vector<uchar> before = dst.bytes;
        PXCVEffectEngine engine;
        const tagEffectParam param{type, 5};
        engine.runEngine(&param, src.bytes.data(), src.width, src.height, src.stride, dst.bytes.data(), dst.width,
                         dst.height, dst.stride);
        EXPECT_EQ(dst.bytes, before) << type;
    }
}

TEST(EffectEngine, OriginalCopiesEveryByteOfTheRows)
{
    const cv::Mat image = smallCoffee();
    // Both buffers have the same stride, but their padding differs, 77 against 3. The whole
    // vectors can therefore be equal only if complete rows are copied.
    Buffer src(image), dst(image.cols, image.rows, 3);
    PXCVEffectEngine engine;
    const tagEffectParam param{0, 0};
    engine.setEffectParam(&param);
    engine.runEngine(src.bytes.data(), src.width, src.height, src.stride, dst.bytes.data(), dst.width, dst.height,
                     dst.stride);
    EXPECT_EQ(dst.bytes, src.bytes); // the padding too
}

TEST(EffectEngine, StoredParameterAndExplicitRecord)
{
    const cv::Mat image = smallCoffee();
    PXCVEffectEngine engine;
    // Type 6 is one of the two effects that use their value, so a lost or altered 9 can show in
    // the picture. It is also repeatable, which makes the two runs below comparable.
    const tagEffectParam stored{6, 9};
    engine.setEffectParam(&stored);
    EXPECT_EQ(engine.effectParam().type, 6);
    EXPECT_EQ(engine.effectParam().value, 9);
    Buffer src(image), a(image.cols, image.rows), b(image.cols, image.rows);
    engine.runEngine(src.bytes.data(), src.width, src.height, src.stride, a.bytes.data(), a.width, a.height,
                     a.stride);
    engine.runEngine(&stored, src.bytes.data(), src.width, src.height, src.stride, b.bytes.data(), b.width,
                     b.height, b.stride);
    EXPECT_TRUE(sameBytes(a.mat(), b.mat()));
}

TEST(EffectEngine, PainterlyAndPencilSketchAreTheirOpenCvRecipes)
{
    const cv::Mat image = smallCoffee();
    cv::Mat oil;
    cv::xphoto::oilPainting(image, oil, 5, 1, cv::COLOR_BGR2Lab);
    // The value 5 arrives as the neighbourhood size of oilPainting; the ratio 1 and the Lab
    // conversion are fixed parts of the recipe.
    EXPECT_TRUE(sameBytes(run(8, 5, image), oil));

    EXPECT_TRUE(sameBytes(run(9, 0, image), effectref::pencilSketch(image)));

    for (cv::Scalar colour : {cv::Scalar(0, 0, 0), cv::Scalar(30, 90, 200), cv::Scalar(255, 255, 255)}) {
        const cv::Mat flat(40, 40, CV_8UC3, colour);
        // A flat picture has no edges, so the sketch must be pure white whatever the colour.
        // reshape(1) is needed because countNonZero accepts a single channel only.
        EXPECT_EQ(cv::countNonZero(run(9, 0, flat).reshape(1) != 255), 0) << colour;
    }
}

TEST(EffectEngine, BadSizesGiveTheIdentity)
{
    const cv::Mat image = smallCoffee();
    for (int size : {0, -3})
        EXPECT_TRUE(sameBytes(run(8, size, image), image)) << "painterly " << size;
    // Size 1 counts as identity here too: offsets run from 0 to size - 1, so the only one left is
    // 0.
    for (int size : {0, 1, -1, -50})
        EXPECT_TRUE(sameBytes(run(6, size, image), image)) << "frosted glass " << size;
}

TEST(EffectEngine, SuperBlackStartsWithClaheAndEndsGrey)
{
    const cv::Mat image = smallCoffee();
    // The first step of type 12 is OpenCV's CLAHE (3.0, 8 x 8) on lightness.
    cv::Mat lab;
    cv::cvtColor(image, lab, cv::COLOR_BGR2Lab);
    std::vector<cv::Mat> planes;
    cv::split(lab, planes);
    cv::createCLAHE(3.0, cv::Size(8, 8))->apply(planes[0], planes[0]);
    cv::merge(planes, lab);
    cv::Mat first, viaFunction;
    cv::cvtColor(lab, first, cv::COLOR_Lab2BGR);
    pxcv::clahe(image, viaFunction, 3.0, cv::Size(8, 8));
    // A fatal check, because the chain below starts from this picture. Once it holds, a later
    // mismatch must come from one of the following steps.
    ASSERT_TRUE(sameBytes(viaFunction, first));
    // The rest of the chain by hand.
    cv::Mat expected;
    // Each step works on the bytes left by the one before, already rounded and clipped, so
    // swapping two steps or changing an amount would change the result.
    cv::detailEnhance(first, expected, 100, 0.1f);
    pxcv::highLight(expected, expected, 30);
    pxcv::shadow(expected, expected, 10);
    pxcv::sharpen(expected, expected, 10, 0);
    cv::fastNlMeansDenoisingColored(expected, expected, 5, 3, 7, 21);
    pxcv::blackAndWhite(expected, expected);
    const cv::Mat got = run(12, 0, image);
    EXPECT_TRUE(sameBytes(got, expected));
    for (int type : {10, 12}) {
        // Type 12 reuses the picture computed above instead of running the long chain again.
        const cv::Mat out = type == 12 ? got : run(type, 0, image);
        std::vector<cv::Mat> c;
        cv::split(out, c);
        // Blue equals green and green equals red at every pixel when both counts are 0, which is
        // what grey means here.
        EXPECT_EQ(cv::countNonZero(c[0] != c[1]) + cv::countNonZero(c[1] != c[2]), 0) << type;
    }
}

TEST(EffectEngine, ColourSuperimposeShiftsByWidth)
{
    struct Case
    {
        int width, shift;
    };
    // The widths sit on both sides of each threshold: 25 below 1000, 55 from 1000 to 3000
    // inclusive, and 100 above.
    for (const Case& c : {Case{999, 25}, Case{1000, 55}, Case{3000, 55}, Case{3001, 100}}) {
        EXPECT_EQ(PXCVEffectEngine::cyberpunkShift(c.width), c.shift) << c.width;
        cv::Mat image(4, c.width, CV_8UC3);
        // The values run from 1 to 254. With no zeros in the source, zeros in the result can only
        // come from the strips that the shift leaves empty.
        cv::randu(image, 1, 255);
        const cv::Mat out = run(13, 0, image);
        std::vector<cv::Mat> in, res;
        cv::split(image, in);
        cv::split(out, res);
        EXPECT_TRUE(sameBytes(res[1], in[1])) << c.width;
        EXPECT_EQ(cv::countNonZero(res[0].colRange(0, c.shift)), 0) << c.width;
        EXPECT_EQ(cv::countNonZero(res[2].colRange(c.width - c.shift, c.width)), 0) << c.width;
        // Whole-pixel shifts move the planes exactly.
        EXPECT_TRUE(sameBytes(res[0].colRange(c.shift, c.width), in[0].colRange(0, c.width - c.shift))) << c.width;
        EXPECT_TRUE(sameBytes(res[2].colRange(0, c.width - c.shift), in[2].colRange(c.shift, c.width))) << c.width;
        EXPECT_GT(cv::countNonZero(res[0].colRange(c.shift, c.width)), 0);
    }
}

TEST(EffectEngine, RepeatableTypesAndTheRandomOldPhoto)
{
    const cv::Mat image = smallCoffee();
    for (int type : {1, 2, 3, 4, 6, 9, 11, 13})
        EXPECT_TRUE(sameBytes(run(type, 12, image), run(type, 12, image))) << type;
    // The old photo adds fresh noise on every run, so two runs must differ; it is therefore absent
    // from the list above.
    EXPECT_FALSE(sameBytes(run(7, 0, image), run(7, 0, image)));
    // Every type writes a picture of the source's size that differs from the
    // blank destination.
    for (int type = 1; type <= 13; ++type) {
        // The value 6 is a working size for types 6 and 8; a size at which they only copy would
        // make this check weaker.
        const cv::Mat out = run(type, 6, image);
        EXPECT_FALSE(sameBytes(out, cv::Mat(image.size(), CV_8UC3, cv::Scalar::all(3)))) << type;
    }
}

TEST(EffectEngine, CompositeRecipesRunTheirStepsInOrder)
{
    const cv::Mat image = smallCoffee();
    cv::Mat expected;
    // The first call reads the photo and the others work in place, so expected carries the whole
    // chain. The steps must stay in the engine's order, since each one rounds to bytes.
    pxcv::saturation(image, expected, 25);
    pxcv::lightness(expected, expected, 10);
    pxcv::contrast(expected, expected, 30);
    pxcv::sharpen(expected, expected, 30, 0);
    pxcv::shadow(expected, expected, -5);
    pxcv::highLight(expected, expected, 15);
    EXPECT_TRUE(sameBytes(run(4, 0, image), expected));

    // Starting again from image replaces the previous recipe's result, so nothing of type 4 leaks
    // into this one.
    pxcv::clahe(image, expected, 4.0, cv::Size(8, 8));
    pxcv::colorEnhance(expected, expected);
    pxcv::saturation(expected, expected, 30);
    cv::fastNlMeansDenoisingColored(expected, expected, 5, 3, 7, 21);
    EXPECT_TRUE(sameBytes(run(5, 0, image), expected));

    cv::Mat poster;
    // This recipe is called directly as a static function, not through a type number.
    PXCVEffectEngine::fasionPoster(image, poster);
    pxcv::contrast(image, expected, 25);
    pxcv::lightness(expected, expected, -30);
    pxcv::highLight(expected, expected, 20);
    pxcv::sharpen(expected, expected, 50, 0);
    pxcv::saturation(expected, expected, 20);
    pxcv::temperature(expected, expected, -20);
    EXPECT_TRUE(sameBytes(poster, expected));
}

} // namespace
