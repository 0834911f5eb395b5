// The tone, colour and stylising functions of the filter effects: anchor
// values per function, in place against out of place, and the inputs they
// must survive.

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcvutils.h"
#include "haze_test_util.h"

namespace {

using hazetest::sameBytes;

// The arguments are in OpenCV's order, blue, green, red, and the expected Vec3b values in this
// file follow it as well.
cv::Mat pixel(int b, int g, int r)
{
    return cv::Mat(1, 1, CV_8UC3, cv::Scalar(b, g, r));
}

// Row comes before column, the reverse of cv::Point. Without arguments it reads the first pixel,
// which suits the results of pixel().
cv::Vec3b at(const cv::Mat& m, int y = 0, int x = 0)
{
    return m.at<cv::Vec3b>(y, x);
}

// Every byte value in every channel, in one 256-pixel row.
cv::Mat ramp()
{
    cv::Mat m(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i)
        m.at<cv::Vec3b>(0, i) = cv::Vec3b(uchar(i), uchar(i), uchar(i));
    return m;
}

// A padded matrix (rows longer than their pixels) holding a colourful photo.
cv::Mat paddedCoffee()
{
    const cv::Mat photo = hazetest::coffee();
    cv::Mat wide(photo.rows, photo.cols + 7, CV_8UC3, cv::Scalar(1, 2, 3));
    // Seven extra columns leave 21 bytes between the rows. The returned header shares the
    // reference-counted buffer, so the pixels outlive the local name wide.
    cv::Mat inner = wide(cv::Rect(0, 0, photo.cols, photo.rows));
    photo.copyTo(inner);
    return inner;
}

TEST(FilterFunctions, SaturationLeavesGreyAndSaturatesStrongFactors)
{
    const cv::Mat grey = ramp();
    for (int percent : {-100, -30, 0, 25, 30, 100}) {
        // The filler 7 makes a function that returns without writing fail, even at 0 percent,
        // where a copy is expected.
        cv::Mat out(grey.size(), grey.type(), cv::Scalar::all(7));
        pxcv::saturation(grey, out, percent);
        EXPECT_TRUE(sameBytes(out, grey)) << percent;
    }
    // -100 makes every pixel grey.
    cv::Mat photo = hazetest::coffee(), flat;
    pxcv::saturation(photo, flat, -100);
    for (int y = 0; y < flat.rows; y += 7)
        for (int x = 0; x < flat.cols; x += 5) {
            const cv::Vec3b v = at(flat, y, x);
            ASSERT_TRUE(v[0] == v[1] && v[1] == v[2]) << y << "," << x;
        }
    // A factor below -100 % turns the channels over the mean and throws the
    // extremes past a byte: they saturate instead of wrapping. (250, 130,
    // 10) at -300 %: 130 - 2 (v - 130) = -110, 130, 370.
    cv::Mat out;
    pxcv::saturation(pixel(250, 130, 10), out, -300);
    EXPECT_EQ(at(out), cv::Vec3b(0, 130, 255));
    // Moderate amounts by hand: (200, 100, 50) at 25 %: L = 0.49, S = 0.6,
    // k = 1/0.75 - 1; each channel v -> trunc((v - 125) k + v), in single
    // precision (red lands a hair below 25).
    pxcv::saturation(pixel(200, 100, 50), out, 25);
    EXPECT_EQ(at(out), cv::Vec3b(225, 91, 24));
}

TEST(FilterFunctions, PerChannelCurvesAnchors)
{
    cv::Mat out;
    // Half the amount, cut towards zero, is added to green and red and taken from blue: -21 gives
    // -10, so blue rises to 110 and the others fall to 90.
    pxcv::temperature(pixel(100, 100, 100), out, -21);
    EXPECT_EQ(at(out), cv::Vec3b(110, 90, 90));
    pxcv::temperature(pixel(250, 5, 250), out, 20);
    // With 20 the shift is 10 the other way: blue 240, green 15, and red 260 clipped to 255.
    EXPECT_EQ(at(out), cv::Vec3b(240, 15, 255));

    const cv::Mat r = ramp();
    pxcv::contrast(r, out, 100);
    // Full contrast becomes a hard threshold, with 127 going to black and 128 to white. These two
    // neighbours fix the exact position of the step.
    for (int v : {0, 127, 128, 255})
        EXPECT_EQ(at(out, 0, v)[0], v >= 128 ? 255 : 0) << v;
    // Amounts above 100 must stay on the threshold side too, so 127 still turns black.
    pxcv::contrast(r, out, 250);
    EXPECT_EQ(at(out, 0, 127)[0], 0);
    pxcv::contrast(r, out, -100);
    EXPECT_EQ(cv::countNonZero(out.reshape(1) != 127), 0);
    pxcv::contrast(r, out, 30); // (v - 127) / 0.7 + 127
    // For 200, 73 / 0.7 + 127 = 231.3. For 50, -77 / 0.7 + 127 = 17.
    EXPECT_EQ(at(out, 0, 200)[0], 231);
    EXPECT_EQ(at(out, 0, 50)[0], 17);

    pxcv::lightness(r, out, 100);
    EXPECT_EQ(cv::countNonZero(out.reshape(1) != 255), 0);
    pxcv::lightness(r, out, -100);
    EXPECT_EQ(cv::countNonZero(out.reshape(1)), 0);
    pxcv::lightness(r, out, 10); // v * 0.9 + 25.5
    // The formula gives 115.5 here and 80.8 for the 101 below. The expected 115 and 80 show that
    // the fraction is cut off, not rounded.
    EXPECT_EQ(at(out, 0, 100)[0], 115);
    pxcv::lightness(r, out, -20); // v * 0.8
    EXPECT_EQ(at(out, 0, 101)[0], 80);

    pxcv::darkLight(r, out);
    EXPECT_EQ(at(out, 0, 255)[0], 255);
    // The three anchors fit v * v / 255 with the fraction dropped: 128 gives 64.25, hence 64, and
    // 15 gives 0.88, hence 0.
    EXPECT_EQ(at(out, 0, 128)[0], 64);
    EXPECT_EQ(at(out, 0, 15)[0], 0);
    cv::Mat empty;
    // An empty picture is accepted without an exception and yields an empty result.
    pxcv::darkLight(cv::Mat(), empty);
    EXPECT_TRUE(empty.empty());
}

TEST(FilterFunctions, EqualisationAnchors)
{
    cv::Mat out;
    pxcv::colorEnhance(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(0)), out);
    // A single value holds the whole distribution, so its cumulative share is 1 and even black is
    // mapped to 255.
    EXPECT_EQ(at(out), cv::Vec3b(255, 255, 255));
    // Two values half and half: cdf 0.5 -> round(127.5 + 0.5) = 128; 1 -> 255.
    cv::Mat two(1, 2, CV_8UC3);
    two.at<cv::Vec3b>(0, 0) = cv::Vec3b(10, 10, 10);
    two.at<cv::Vec3b>(0, 1) = cv::Vec3b(200, 200, 200);
    pxcv::colorEnhance(two, out);
    EXPECT_EQ(at(out, 0, 0), cv::Vec3b(128, 128, 128));
    EXPECT_EQ(at(out, 0, 1), cv::Vec3b(255, 255, 255));
    // On the same two pixels this function cuts 127.5 down to 127, where colorEnhance rounds up to
    // 128. This difference keeps the two functions apart.
    pxcv::colorEqualization(two, out); // trunc(cum / total * 255)
    EXPECT_EQ(at(out, 0, 0), cv::Vec3b(127, 127, 127));
    EXPECT_EQ(at(out, 0, 1), cv::Vec3b(255, 255, 255));
}

TEST(FilterFunctions, SharpenBrightensOnlyTheBrightSide)
{
    cv::Mat flat(9, 9, CV_8UC3, cv::Scalar(90, 120, 150)), out;
    pxcv::sharpen(flat, out, 30, 0);
    EXPECT_TRUE(sameBytes(out, flat));

    cv::Mat spot(9, 9, CV_8UC3, cv::Scalar::all(200));
    spot.at<cv::Vec3b>(4, 4) = cv::Vec3b(20, 20, 20);
    pxcv::sharpen(spot, out, 30, 0);
    // The dark pixel's own response is 4 * 20 - 4 * 200 = -720. Negative responses are dropped
    // rather than subtracted, so it stays at 20 instead of falling to 0.
    EXPECT_EQ(at(out, 4, 4), cv::Vec3b(20, 20, 20));
    // A direct neighbour's response is 180: 200 + 0.3 * 180 = 254.
    for (cv::Point p : {cv::Point(3, 4), cv::Point(5, 4), cv::Point(4, 3), cv::Point(4, 5)})
        EXPECT_EQ(at(out, p.y, p.x), cv::Vec3b(254, 254, 254)) << p;
    EXPECT_EQ(at(out, 3, 3), cv::Vec3b(200, 200, 200)); // diagonal: four-neighbour kernel
    cv::Mat eight;
    pxcv::sharpen(spot, eight, 30, 1);
    // Type 1 counts the diagonals as well: 8 * 200 - (7 * 200 + 20) = 180, so the diagonal
    // neighbour now rises to 254 too.
    EXPECT_EQ(at(eight, 3, 3), cv::Vec3b(254, 254, 254));

    const cv::Mat photo = hazetest::coffee();
    cv::Mat type0, type2, inPlace = photo.clone();
    pxcv::sharpen(photo, type0, 30, 0);
    pxcv::sharpen(photo, type2, 30, 2);
    // Sharpening reads neighbouring pixels, so in place it must not see values it has already
    // written.
    pxcv::sharpen(inPlace, inPlace, 30, 0);
    EXPECT_TRUE(sameBytes(type0, type2));
    EXPECT_TRUE(sameBytes(type0, inPlace));
}

TEST(FilterFunctions, ClaheIsOpenCvOnTheLightnessPlane)
{
    const cv::Mat photo = hazetest::coffee();
    cv::Mat out;
    pxcv::clahe(photo, out, 3.0, cv::Size(8, 8));
    cv::Mat lab;
    cv::cvtColor(photo, lab, cv::COLOR_BGR2Lab);
    std::vector<cv::Mat> planes;
    cv::split(lab, planes);
    // Only the lightness plane is equalised. The two colour planes go back unchanged, and the
    // result still passes through the conversion to BGR.
    cv::createCLAHE(3.0, cv::Size(8, 8))->apply(planes[0], planes[0]);
    cv::merge(planes, lab);
    cv::Mat expected;
    cv::cvtColor(lab, expected, cv::COLOR_Lab2BGR);
    EXPECT_TRUE(sameBytes(out, expected));
}

TEST(FilterFunctions, LomoCurveAndVignette)
{
    const cv::Mat curve = pxcv::lomoCurve();
    // The anchors describe an S shape around the middle: 64 drops to 19, 192 rises to 237, and 128
    // stays where it is.
    const std::pair<int, int> anchors[] = {{0, 2}, {64, 19}, {128, 128}, {192, 237}, {255, 254}};
    for (auto [i, v] : anchors)
        EXPECT_EQ(curve.at<uchar>(i), v) << i;
    const cv::Mat photo = hazetest::coffee();
    cv::Mat out;
    pxcv::lomo(photo, out);
    std::vector<cv::Mat> in, res;
    cv::split(photo, in);
    cv::split(out, res);
    EXPECT_EQ(cv::countNonZero(res[0] > in[0]), 0); // blue never rises
    EXPECT_EQ(cv::countNonZero(res[1] > in[1]), 0); // nor green
    // Corners are darker than the centre for a uniform picture.
    cv::Mat flat(300, 400, CV_8UC3, cv::Scalar::all(200));
    pxcv::lomo(flat, out);
    // Every pixel starts at 200 and passes the same curve, so a difference between the corner and
    // the centre can come only from the vignette.
    EXPECT_LT(at(out, 0, 0)[0], at(out, 150, 200)[0]);
}

TEST(FilterFunctions, SoftLightSepiaComicAndBlackAndWhiteAnchors)
{
    cv::Mat black(16, 16, CV_8UC3, cv::Scalar::all(0)), white(16, 16, CV_8UC3, cv::Scalar::all(255)), out;
    pxcv::softLight(black, out, 1, 10);
    // On a flat picture only the tone part is left: black is lifted to 10, while white is already
    // at the top and remains 255.
    EXPECT_EQ(cv::countNonZero(out.reshape(1) != 10), 0);
    pxcv::softLight(white, out, 1, 10);
    EXPECT_EQ(cv::countNonZero(out.reshape(1) != 255), 0);
    // In place it gives what two matrices give.
    const cv::Mat photo = hazetest::coffee();
    cv::Mat twoMats, same = photo.clone();
    pxcv::softLight(photo, twoMats, 1, 10);
    pxcv::softLight(same, same, 1, 10);
    EXPECT_TRUE(sameBytes(twoMats, same));

    struct Case
    {
        void (*fn)(const cv::Mat&, cv::Mat&);
        cv::Vec3b in, expected;
        const char* what;
    };
    // Colours are listed blue, green, red. The grey rows use the usual weights with the fraction
    // cut off: 0.299 * 255 = 76.2 gives 76, and 0.587 * 255 = 149.7 gives 149. Sepia red is 0.272,
    // 0.349 and 0.393 of 100.
    const Case cases[] = {
        {pxcv::oldPhoto, {255, 255, 255}, {238, 255, 255}, "sepia white"},
        {pxcv::oldPhoto, {0, 0, 0}, {0, 0, 0}, "sepia black"},
        {pxcv::oldPhoto, {0, 0, 100}, {27, 34, 39}, "sepia red"},
        {pxcv::comicStrip, {0, 0, 0}, {0, 10, 10}, "comic black"},
        {pxcv::comicStrip, {255, 255, 255}, {255, 255, 255}, "comic white"},
        // R 100, G 50, B 0: t1 = 100 * 200 >> 8 = 78, t2 = 100 * 50 >> 8 = 19.
        {pxcv::comicStrip, {0, 50, 100}, {38, 48, 48}, "comic colour"},
        {pxcv::blackAndWhite, {0, 0, 255}, {76, 76, 76}, "red"},
        {pxcv::blackAndWhite, {0, 255, 0}, {149, 149, 149}, "green"},
        {pxcv::blackAndWhite, {255, 0, 0}, {29, 29, 29}, "blue"},
    };
    for (const Case& c : cases) {
        cv::Mat m = pixel(c.in[0], c.in[1], c.in[2]);
        c.fn(m, out);
        EXPECT_EQ(at(out), c.expected) << c.what;
        // The first call left m unchanged, so the in-place call starts from the same colour. It
        // runs last because it overwrites m.
        c.fn(m, m);
        EXPECT_EQ(at(m), c.expected) << c.what << " in place";
    }
    cv::Mat grey(4, 4, CV_8UC1, cv::Scalar(9)), untouched(4, 4, CV_8UC3, cv::Scalar::all(3));
    EXPECT_THROW(pxcv::comicStrip(grey, untouched), cv::Exception);
    // The wrong channel count has to be refused before the destination is reallocated or written.
    EXPECT_EQ(cv::countNonZero(untouched.reshape(1) != 3), 0);

    cv::Mat buffer = photo.clone(), expected;
    pxcv::blackAndWhite(photo, expected);
    // The raw variant works in place on the bytes and takes the row length in bytes, not in
    // pixels. It returns 1 when it has run.
    EXPECT_EQ(pxcv::ExecuteBlackAndWhite(buffer.data, buffer.cols, buffer.rows, int(buffer.step)), 1);
    EXPECT_TRUE(sameBytes(buffer, expected));
}

TEST(FilterFunctions, GrainStaysWithinItsAmountAndZeroCopies)
{
    cv::Mat photo = hazetest::coffee();
    // The bound is the largest change expected: 25 allows 25, while 80 is limited to 50.
    for (auto [amount, bound] : {std::pair{25, 25}, std::pair{80, 50}}) {
        cv::Mat out;
        pxcv::grainy(photo, out, amount);
        cv::Mat diff;
        cv::absdiff(out, photo, diff);
        double worst = 0;
        // absdiff avoids wrap-around for lowered values, and reshape(1) is needed because
        // minMaxLoc takes a single channel. Clipping at 0 or 255 can only make a difference
        // smaller, so the upper bound holds there too.
        cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
        EXPECT_LE(worst, bound) << amount;
        EXPECT_GE(worst, bound - 2) << amount; // the noise spans its range
        EXPECT_FALSE(sameBytes(out, photo));
    }
    cv::Mat a, b;
    pxcv::grainy(photo, a, 25);
    pxcv::grainy(photo, b, 25);
    EXPECT_FALSE(sameBytes(a, b)); // fresh noise on every call
    for (int amount : {0, -5}) {
        cv::Mat out;
        pxcv::grainy(photo, out, amount);
        EXPECT_TRUE(sameBytes(out, photo)) << amount;
    }
}

TEST(FilterFunctions, FrostedGlassOffsetsAndIdentities)
{
    // The padded source checks that rows are found by their step; taking them as tightly packed
    // would shift each row further than the one before.
    cv::Mat photo = paddedCoffee();
    for (int size : {0, 1, -4}) {
        cv::Mat out(photo.size(), photo.type(), cv::Scalar::all(9));
        pxcv::frostedGlass(photo, out, cv::Rect(0, 0, photo.cols, photo.rows), size);
        EXPECT_TRUE(sameBytes(out, photo)) << size;
    }
    // Size 20: each pixel comes from 0..19 rows below and as many columns
    // to the right (clamped at the last ones), the same offset both ways.
    cv::Mat coords(60, 80, CV_8UC3);
    // Each pixel stores its own position, row in blue and column in green, so the output shows
    // where it was taken from. Both sizes stay below 256 and fit a byte.
    for (int y = 0; y < coords.rows; ++y)
        for (int x = 0; x < coords.cols; ++x)
            coords.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(y), uchar(x), 0);
    cv::Mat out, again;
    pxcv::frostedGlass(coords, out, 20);
    pxcv::frostedGlass(coords, again, 20);
    EXPECT_TRUE(sameBytes(out, again));
    int moved = 0;
    for (int y = 0; y < coords.rows; ++y)
        for (int x = 0; x < coords.cols; ++x) {
            const cv::Vec3b v = at(out, y, x);
            const int dy = v[0] - y, dx = v[1] - x;
            ASSERT_TRUE(dy >= 0 && dy <= 19 && dx >= 0 && dx <= 19) << y << "," << x;
            // Clamping may shorten one offset and not the other. With offset 15, pixel (50, 10)
            // would read row 59, only 9 further down, but column 25. Pixels read from the last row
            // or column are therefore left out.
            if (v[0] != coords.rows - 1 && v[1] != coords.cols - 1) {
                ASSERT_EQ(dy, dx) << y << "," << x;
            }
            moved += dy > 0;
        }
    // A plain copy would pass the checks in the loop, so more than half of the pixels must really
    // have moved.
    EXPECT_GT(moved, coords.rows * coords.cols / 2);
}

TEST(FilterFunctions, MosaicFillsCompleteCells)
{
    cv::Mat src(10, 10, CV_8UC3);
    cv::randu(src, 0, 255);
    cv::Mat out(src.size(), src.type(), cv::Scalar::all(1));
    pxcv::mosaic(src, out, {}, {}, 5); // h = 2: centres at 2, 6; cells of 4 x 4
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(at(out, y, x), at(src, y < 4 ? 2 : 6, x < 4 ? 2 : 6)) << y << "," << x;
    // Two complete cells of four cover 8 of the 10 rows and columns. The rest belongs to no
    // complete cell and keeps the destination's old value.
    EXPECT_EQ(at(out, 9, 9), cv::Vec3b(1, 1, 1));
    cv::Mat small = out.clone();
    // Size 2 must leave the destination as it was, so the earlier result has to survive.
    pxcv::mosaic(src, small, {}, {}, 2);
    EXPECT_TRUE(sameBytes(small, out));
}

TEST(FilterFunctions, UnusedFamilyMembers)
{
    cv::Mat out;
    pxcv::gammaCorrection(ramp(), out, 1, 2.0f);
    EXPECT_EQ(at(out, 0, 128)[0], 64); // (128 / 255)^2 * 255 = 64.25
    cv::Mat kept(1, 256, CV_8UC3, cv::Scalar::all(5));
    // Flag 0 and a negative exponent must each leave the destination alone; both calls share one
    // matrix that has to keep its 5.
    pxcv::gammaCorrection(ramp(), kept, 0, 2.0f);
    pxcv::gammaCorrection(ramp(), kept, 1, -1.0f);
    EXPECT_EQ(cv::countNonZero(kept.reshape(1) != 5), 0);

    cv::Mat padded;
    pxcv::separateGaussianFilter(cv::Mat(5, 7, CV_8UC3, cv::Scalar::all(100)), padded, 5, 1.0);
    // A kernel of 5 adds a border of 2 on every side: 7 + 4 = 11 columns and 5 + 4 = 9 rows.
    // Source pixel (0, 0) therefore sits at (2, 2) in the result.
    EXPECT_EQ(padded.size(), cv::Size(11, 9));
    EXPECT_EQ(padded.at<cv::Vec3b>(0, 0)[0], 0);
    // The corner pixel of the source sees the zero border on two sides:
    // 100 * 0.7013 = 70 across, then 70 * 0.7013 = 49 down (each truncated).
    EXPECT_EQ(padded.at<cv::Vec3b>(2, 2)[0], 49);
    EXPECT_THROW(pxcv::separateGaussianFilter(cv::Mat(4, 4, CV_8UC2), padded, 3, 1.0), cv::Exception);

    // Detail boosting keeps a flat picture flat away from the blurs' borders;
    // local contrast maps grey 128 (mask 127, exponent 2^(1/128)) to 127 and
    // keeps white.
    const cv::Mat flat(40, 40, CV_8UC3, cv::Scalar::all(100));
    cv::Mat boosted, corrected;
    pxcv::multiScaleDetailBoosting(flat, boosted, 3);
    EXPECT_EQ(boosted.size(), flat.size());
    // The centre is read because it lies far enough from the edges for the borders of the blurs
    // not to reach it.
    EXPECT_EQ(at(boosted, 20, 20), cv::Vec3b(100, 100, 100));
    pxcv::localContrastCorrect(cv::Mat(50, 50, CV_8UC3, cv::Scalar::all(128)), corrected);
    EXPECT_EQ(at(corrected, 25, 25), cv::Vec3b(127, 127, 127));
    // White is 1 after scaling, and 1 to any power stays 1, so the exponent does not matter here.
    pxcv::localContrastCorrect(cv::Mat(50, 50, CV_8UC3, cv::Scalar::all(255)), corrected);
    EXPECT_EQ(at(corrected, 25, 25), cv::Vec3b(255, 255, 255));
}

TEST(FilterFunctions, InPlaceEqualsOutOfPlace)
{
    const cv::Mat photo = hazetest::coffee();
    using Fn = void (*)(const cv::Mat&, cv::Mat&);
    // Lambdas without captures convert to plain function pointers, so functions with extra
    // arguments can stand beside those called directly. Entries must be repeatable: a function
    // with fresh noise, such as grainy, would differ between its two calls.
    const Fn fns[] = {
        [](const cv::Mat& s, cv::Mat& d) { pxcv::saturation(s, d, 30); },
        [](const cv::Mat& s, cv::Mat& d) { pxcv::temperature(s, d, -20); },
        [](const cv::Mat& s, cv::Mat& d) { pxcv::contrast(s, d, 25); },
        [](const cv::Mat& s, cv::Mat& d) { pxcv::lightness(s, d, -30); },
        pxcv::darkLight, pxcv::colorEnhance, pxcv::colorEqualization,
        [](const cv::Mat& s, cv::Mat& d) { pxcv::clahe(s, d, 4.0, cv::Size(8, 8)); },
        pxcv::lomo, pxcv::oldPhoto, pxcv::comicStrip, pxcv::blackAndWhite, pxcv::localContrastCorrect,
        [](const cv::Mat& s, cv::Mat& d) { pxcv::frostedGlass(s, d, 7); },
    };
    int index = 0;
    for (Fn fn : fns) {
        // The empty output makes each function allocate its own result. The clone keeps photo
        // unchanged, so every function in the list starts from the same picture.
        cv::Mat out, same = photo.clone();
        fn(photo, out);
        fn(same, same);
        // The index counts from 0 in the order of the array and is the only hint to which function
        // failed.
        EXPECT_TRUE(sameBytes(out, same)) << "function " << index;
        ++index;
    }
}

} // namespace
