// The converted LUT-Haar tables: every table passes the validator, the
// rejecting poses reject, and the frontal and profile tables (and the
// profile mirror on reflected windows) accept and reject 20 x 20 windows as
// a double-precision stage-by-stage evaluation of the public XML cascades
// (value / nf < threshold, nf the root of the inner 18 x 18 variance term,
// stage passes on sum >= threshold).

#include "face/detect/AFDHaar.h"
#include "face/detect/AFDIntegral.h"
#include "face/detect/AFDModelTables.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* kCascades = "/usr/share/opencv4/haarcascades/";
const char* kPhotos = PX_TEST_DATA_DIR "/";
const char* kLfw = "/usr/lib/python3/dist-packages/skimage/data/lfw_subset.npy";

struct XRect { int x, y, w, h; double weight; };
// feature is an index into XCascade::features, so the reader must keep the features in file order.
// left is the vote when the normalised value is below t, right otherwise.
struct XStump { int feature; double t, left, right; };
struct XStage { double threshold; std::vector<XStump> stumps; };
struct XCascade { std::vector<std::vector<XRect>> features; std::vector<XStage> stages; };

// A file that cannot be opened yields an empty string, which lfwWindows turns into an empty list
// through its length check.
std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A small reader of the cascade XML: stages, stumps and features in order.
XCascade readXml(const std::string& path)
{
    XCascade c;
    const std::string text = slurp(path);
    const size_t featPos = text.find("<features>");
    // The split keeps the search for stages and stumps out of the feature list, and the search for
    // rectangles out of the stages.
    const std::string stagesText = text.substr(0, featPos), featText = text.substr(featPos);
    size_t p = 0;
    while ((p = stagesText.find("<stageThreshold>", p)) != std::string::npos) {
        XStage st;
        // 16 is the length of the tag. The conversion skips white space before the number and
        // stops at the next tag.
        st.threshold = std::stod(stagesText.substr(p + 16));
        // The end of this stage's classifiers bounds the inner loop. Without it the first stage
        // would collect the stumps of all later ones.
        const size_t end = stagesText.find("</weakClassifiers>", p);
        size_t q = p;
        while ((q = stagesText.find("<internalNodes>", q)) != std::string::npos && q < end) {
            // The first two numbers are read only to reach the feature index and threshold behind
            // them. The 200 characters just limit the copy.
            std::istringstream in(stagesText.substr(q + 15, 200));
            int l, r;
            XStump s;
            in >> l >> r >> s.feature >> s.t;
            const size_t lv = stagesText.find("<leafValues>", q);
            std::istringstream lin(stagesText.substr(lv + 12, 200));
            lin >> s.left >> s.right;
            st.stumps.push_back(s);
            // Going on from the leaf values leaves this node behind, so the next search finds the
            // following stump.
            q = lv;
        }
        c.stages.push_back(st);
        p = end;
    }
    size_t f = 0;
    while ((f = featText.find("<rects>", f)) != std::string::npos) {
        const size_t end = featText.find("</rects>", f);
        std::vector<XRect> rects;
        size_t q = f;
        while ((q = featText.find("<_>", q)) != std::string::npos && q < end) {
            std::istringstream in(featText.substr(q + 3, 100));
            XRect r;
            in >> r.x >> r.y >> r.w >> r.h >> r.weight;
            rects.push_back(r);
            q += 3;
        }
        // A feature's place in this vector is the number the stumps refer to, so none may be
        // skipped or reordered.
        c.features.push_back(rects);
        f = end;
    }
    return c;
}

// Reference: the number of stages passed (stage count when accepted), or -1
// for a flat window.
int referenceStages(const XCascade& c, const cv::Mat& win)
{
    cv::Mat sum, sq;
    // The integrals have one more row and column than the window, with zeros at the top and left,
    // so a rectangle at x = 0 or y = 0 needs no special case.
    cv::integral(win, sum, sq, CV_64F, CV_64F);
    auto S = [&](const cv::Mat& I, int x, int y, int w, int h) {
        return I.at<double>(y, x) - I.at<double>(y, x + w) - I.at<double>(y + h, x) + I.at<double>(y + h, x + w);
    };
    const double s = S(sum, 1, 1, 18, 18), q = S(sq, 1, 1, 18, 18);
    // This is 324 squared times the variance, so nf is 324 times the standard deviation. Half the
    // pixels at 0 and half at 2 give s = 324, q = 648, v = 104976 and nf = 324. A constant window
    // gives exactly 0 and has no usable nf.
    const double v = 324.0 * q - s * s;
    if (v <= 0)
        return -1;
    const double nf = std::sqrt(v);
    for (size_t k = 0; k < c.stages.size(); ++k) {
        double total = 0;
        for (const XStump& st : c.stages[k].stumps) {
            double value = 0;
            // Rectangles are taken from the full 20 x 20 window, although the normalisation uses
            // only its inner part.
            for (const XRect& r : c.features[size_t(st.feature)])
                value += r.weight * S(sum, r.x, r.y, r.w, r.h);
            // The comparison is strict, so a value equal to the threshold votes right.
            total += value / nf < st.t ? st.left : st.right;
        }
        // A sum equal to the threshold passes. The index of the failed stage is also the number of
        // stages passed, so 0 means the first one rejected.
        if (total < c.stages[k].threshold)
            return int(k);
    }
    return int(c.stages.size());
}

// The converted cascade on a window placed in a 50 x 50 patch.
struct Converted
{
    // Both cascades are owned here and released by the destructor. base stays null for a table
    // that stands alone.
    FDHaarCascade* cascade = nullptr;
    FDHaarCascade* base = nullptr;
    std::vector<uint8_t> px = std::vector<uint8_t>(50 * 50, 0);
    // The sums have 51 entries a side for the 50 pixels, and a row step of 51 * 4 = 204 bytes. The
    // three images point into these vectors, so the vectors must keep their size for the object's
    // life.
    std::vector<int32_t> sum = std::vector<int32_t>(51 * 51), sq = std::vector<int32_t>(51 * 51);
    FDImage img{32, 50, 50, FD_DEPTH_8U, 1, 50, nullptr};
    FDImage sumImg{32, 51, 51, FD_DEPTH_32S, 1, 51 * 4, nullptr};
    FDImage sqImg{32, 51, 51, FD_DEPTH_32S, 1, 51 * 4, nullptr};
    Converted(const void* table, const void* baseTable = nullptr)
    {
        img.data = px.data();
        sumImg.data = reinterpret_cast<uint8_t*>(sum.data());
        sqImg.data = reinterpret_cast<uint8_t*>(sq.data());
        // The base has to be loaded first, since a mirror table is loaded on top of it.
        if (baseTable)
            base = face_LoadLUTHidCascade(nullptr, nullptr, baseTable, 5);
        cascade = face_LoadLUTHidCascade(nullptr, base, table, 5);
        // A failed load leaves cascade null and nothing bound, so a test must check cascade before
        // it calls stages().
        if (cascade) {
            // The sum images are bound once. Later windows only refill the same buffers, so
            // nothing has to be set again between calls.
            face_InitialCascade(cascade, &sumImg, &sqImg, nullptr);
            afSetImagesForHaarClassifierCascade(cascade, 0, 1.0);
        }
    }
    ~Converted()
    {
        // Released in the reverse order of loading, the dependent cascade before its base.
        face_ReleaseLUTHidCascade(&cascade);
        face_ReleaseLUTHidCascade(&base);
    }
    // Stages passed (stage count when accepted).
    int stages(const cv::Mat& win)
    {
        // The window goes to column 10, row 10, its first pixel at offset 510. Every call
        // overwrites the same 400 pixels and the border stays zero, so nothing of the previous
        // window remains.
        for (int y = 0; y < 20; ++y)
            std::memcpy(px.data() + (y + 10) * 50 + 10, win.ptr<uint8_t>(y), 20);
        EXPECT_EQ(face_Integral(&img, &sumImg, &sqImg), 0);
        int32_t score = 0;
        const int32_t r = afRunLUTHaarClassifierCascade(cascade, face_Size(10, 10), 1, 4, &score);
        // Only 1 means accepted. A result of 0 or below is negated, so -3 becomes 3, the same
        // count of passed stages that referenceStages returns.
        return r == 1 ? cascade->stageCount : -r;   // -k: stage k (from 0) failed
    }
};

std::vector<cv::Mat> lfwWindows()
{
    std::vector<cv::Mat> out;
    const std::string npy = slurp(kLfw);
    // The length field read next lies at bytes 8 and 9, so a missing or tiny file must be left out
    // before it.
    if (npy.size() < 16)
        return out;
    uint16_t headerLen;
    std::memcpy(&headerLen, npy.data() + 8, 2);
    // Ten bytes come before the header text and the pixels follow it. They are 200 images of 25 x
    // 25 doubles, 1000000 bytes in all, and a shorter file gives no windows.
    const size_t off = 10 + headerLen;
    if (npy.size() < off + size_t(200) * 625 * 8)
        return out;
    for (int i = 0; i < 200; ++i) {
        cv::Mat m(25, 25, CV_8U);
        for (int k = 0; k < 625; ++k) {
            double v;
            std::memcpy(&v, npy.data() + off + (size_t(i) * 625 + size_t(k)) * 8, 8);
            // Values are clamped to 0..1 before scaling, so that none wraps around in eight bits:
            // 0.5 becomes 127.5 and is rounded to 128.
            m.data[k] = uint8_t(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
        }
        cv::Mat w;
        cv::resize(m, w, cv::Size(20, 20), 0, 0, cv::INTER_AREA);
        out.push_back(w);
    }
    return out;
}

// 20 x 20 windows: the lfw faces and non-faces, the reference face boxes of
// two photos, and random windows of every photo at several sizes.
std::vector<cv::Mat> testWindows()
{
    // These windows must stay at the front: the comparison test counts indices below 100 as the
    // lfw faces.
    std::vector<cv::Mat> out = lfwWindows();
    // The fixed seed gives repeated runs the same windows, so the counts of differences can be
    // held to limits.
    std::mt19937 g(30);
    for (const char* name : {"astronaut.png", "grace_hopper.jpg", "coffee.png", "chelsea.png", "camera.png"}) {
        cv::Mat grey = cv::imread(std::string(kPhotos) + name, cv::IMREAD_GRAYSCALE);
        if (grey.empty()) {
            // The failure is recorded but the loop goes on, so one run names every photo that is
            // missing.
            ADD_FAILURE() << "no test photo " << kPhotos << name;
            continue;
        }
        for (int k = 0; k < 400; ++k) {
            const int side = 20 + int(g() % 120);
            // Sides run from 20 to 139. Skipping a side that does not fit keeps both remainders
            // below from dividing by zero, and keeps the square inside the photo.
            if (side >= grey.cols || side >= grey.rows)
                continue;
            const cv::Rect r(int(g() % unsigned(grey.cols - side)), int(g() % unsigned(grey.rows - side)), side, side);
            cv::Mat w;
            cv::resize(grey(r), w, cv::Size(20, 20), 0, 0, cv::INTER_AREA);
            out.push_back(w);
        }
    }
    return out;
}

} // namespace

TEST(AFDModelTables, EveryTablePassesTheValidator)
{
    // n and bn are sizes in bytes, not in entries. A mirror table is checked together with the
    // table it is built on, the others with no base.
    struct T { const uint32_t* t; size_t n; const uint32_t* base; size_t bn; };
    const T tables[] = {
        {afFaceModelTable_smallface, afFaceModelTable_smallface_bytes, nullptr, 0},
        {afFaceModelTable_YAW_90_smallface, afFaceModelTable_YAW_90_smallface_bytes, nullptr, 0},
        {afFaceModelTable_YAW_90_Mirror_smallface, afFaceModelTable_YAW_90_Mirror_smallface_bytes,
         afFaceModelTable_YAW_90_smallface, afFaceModelTable_YAW_90_smallface_bytes},
        {afFaceModelTableyaw60_smallface, afFaceModelTableyaw60_smallface_bytes, nullptr, 0},
        {afFaceModelTableyawn60_smallface, afFaceModelTableyawn60_smallface_bytes, afFaceModelTableyaw60_smallface,
         afFaceModelTableyaw60_smallface_bytes},
        {afFaceModelTableRoll30_smallface, afFaceModelTableRoll30_smallface_bytes, nullptr, 0},
        {afFaceModelTableRolln30_smallface, afFaceModelTableRolln30_smallface_bytes, afFaceModelTableRoll30_smallface,
         afFaceModelTableRoll30_smallface_bytes},
        {afFaceModelTable_YAW_Roll_30_smallface, afFaceModelTable_YAW_Roll_30_smallface_bytes, nullptr, 0},
        {afFaceModelTable_YAW_Roll_30_Mirror_smallface, afFaceModelTable_YAW_Roll_30_Mirror_smallface_bytes,
         afFaceModelTable_YAW_Roll_30_smallface, afFaceModelTable_YAW_Roll_30_smallface_bytes},
        {afFaceModelTable_YAW_Roll_n30_smallface, afFaceModelTable_YAW_Roll_n30_smallface_bytes, nullptr, 0},
        {afFaceModelTable_YAW_Roll_n30_Mirror_smallface, afFaceModelTable_YAW_Roll_n30_Mirror_smallface_bytes,
         afFaceModelTable_YAW_Roll_n30_smallface, afFaceModelTable_YAW_Roll_n30_smallface_bytes},
    };
    for (const T& t : tables) {
        EXPECT_EQ(face_ValidateLUTHidTable(t.t, t.n, t.base, t.bn), FD_TABLE_OK);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t.t) % 4, 0u);
    }
}

TEST(AFDModelTables, PosesWithoutPublicCascadeRejectEveryWindow)
{
    std::mt19937 g(5);
    Converted c(afFaceModelTableyaw60_smallface);
    // The mirror needs the yaw60 table as its base, so this also covers the path where one cascade
    // is loaded on another.
    Converted m(afFaceModelTableyawn60_smallface, afFaceModelTableyaw60_smallface);
    ASSERT_TRUE(c.cascade && m.cascade);
    for (int k = 0; k < 200; ++k) {
        cv::Mat w(20, 20, CV_8U);
        // The upper bound is exclusive, so pixels take the values 0 to 255.
        cv::randu(w, 0, 256);
        // Fewer stages than the cascade has means that some stage rejected the window.
        EXPECT_LT(c.stages(w), c.cascade->stageCount);
        EXPECT_LT(m.stages(w), m.cascade->stageCount);
    }
}

TEST(AFDModelTables, ConvertedCascadesAgreeWithTheXmlReference)
{
    const std::vector<cv::Mat> windows = testWindows();
    // At most 200 + 5 * 400 = 2200 windows can be collected, so the limit leaves room for squares
    // that did not fit.
    ASSERT_GE(windows.size(), 1500u) << "photos or lfw_subset missing";
    struct Case { const char* xml; const uint32_t* table; const uint32_t* base; bool reflect; double allowed; };
    const Case cases[] = {
        {"haarcascade_frontalface_alt.xml", afFaceModelTable_smallface, nullptr, false, 0.01},
        {"haarcascade_profileface.xml", afFaceModelTable_YAW_90_smallface, nullptr, false, 0.01},
        {"haarcascade_profileface.xml", afFaceModelTable_YAW_90_Mirror_smallface, afFaceModelTable_YAW_90_smallface,
         true, 0.01},
    };
    for (const Case& c : cases) {
        const XCascade ref = readXml(std::string(kCascades) + c.xml);
        ASSERT_GT(ref.stages.size(), 10u) << c.xml;
        Converted conv(c.table, c.base);
        ASSERT_TRUE(conv.cascade);
        // The stage numbers of both sides can be compared only if the cascades have equally many
        // stages.
        ASSERT_EQ(size_t(conv.cascade->stageCount), ref.stages.size());
        int accepted = 0, decisionDiff = 0, stageDiff = 0, lfwFaces = 0, counted = 0;
        for (size_t i = 0; i < windows.size(); ++i) {
            const int want = referenceStages(ref, windows[i]);
            // A flat window has no normalised value in the reference, so it is left out of the
            // totals the limits are taken from.
            if (want < 0)
                continue;
            cv::Mat w = windows[i];
            // The mirror table sees the reflected window while the reference judged the window as
            // it was, so both should reach the same stage.
            if (c.reflect)
                cv::flip(windows[i], w, 1);
            const int got = conv.stages(w);
            ++counted;
            const bool refAccepts = want == int(ref.stages.size());
            accepted += refAccepts;
            if (i < 100 && refAccepts)
                ++lfwFaces;
            decisionDiff += refAccepts != (got == conv.cascade->stageCount);
            // Also counts every window whose decision differs, since acceptance is itself a stage
            // count. This total is therefore never below decisionDiff, and its limit is wider.
            stageDiff += want != got;
        }
        std::printf("%s%s: %d windows, reference accepts %d (lfw faces %d/100), decisions differ on %d, "
                    "stage reached differs on %d\n",
                    c.xml, c.reflect ? " (mirror on reflected windows)" : "", counted, accepted, lfwFaces,
                    decisionDiff, stageDiff);
        // If the reference accepted nothing, a cascade that rejects everything would agree with it
        // perfectly.
        EXPECT_GT(accepted, 0) << c.xml;
        // The product is cut to a whole number and one is added, so a small count still allows one
        // difference. For 2150 windows the limits are 21 + 1 = 22 decisions and 64 + 1 = 65
        // stages.
        EXPECT_LE(decisionDiff, int(c.allowed * counted) + 1) << c.xml;
        EXPECT_LE(stageDiff, int(0.03 * counted) + 1) << c.xml;
    }
}
