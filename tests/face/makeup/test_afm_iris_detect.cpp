#include <gtest/gtest.h>

#include <cmath>

#include "afm_iris_test_util.h"
#include "face/makeup/AFMEyeWindow.h"
#include "face/makeup/AFMIris.h"
#include "face/makeup/AFMIrisCircle.h"
#include "face/makeup/AFMIrisMask.h"

using namespace afm_test;

namespace {

struct DetectCase
{
    double radius;
    YuvLayout layout;
};

class IrisDetect : public ::testing::TestWithParam<DetectCase>
{
};

TEST_P(IrisDetect, FindsTheDrawnIrisAndBuildsMasks)
{
    const DetectCase c = GetParam();
    IrisSetup st;
    ASSERT_NO_FATAL_FAILURE(setUp(st, sceneForRadius(c.radius), c.layout));
    AFMHandle* h = st.handle.get();
    AFMIrisCircle out[2] = {};
    ASSERT_EQ(AFM_IrisDetect(h, &out[0], &out[1]), 0);
    ASSERT_EQ(h->eyeTransform.zoom, 65536);
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        EXPECT_NEAR(out[e].x, st.truth.centre[e].x, 2.0);
        EXPECT_NEAR(out[e].y, st.truth.centre[e].y, 2.0);
        EXPECT_NEAR(double(out[e].radius), c.radius, 0.15 * c.radius + 0.5);
        const AFMIrisMask& m = h->irisMasks[e];
        const int64_t w = m.right - m.left, p = (w + 3) & ~3;
        const __tag_point mc = afmPos_Img2Mask(out[e].x, out[e].y, &h->eyeTransform);
        EXPECT_GE(m.data[(mc.y - m.top) * p + (mc.x - m.left)], 200);
        // Sclera, left of the iris by 1.6 radii.
        const __tag_point sc = afmPos_Img2Mask(int(st.truth.centre[e].x - 1.6 * c.radius), out[e].y,
                                               &h->eyeTransform);
        if (sc.x >= m.left && sc.x < m.right) {
            EXPECT_EQ(m.data[(sc.y - m.top) * p + (sc.x - m.left)], 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Radii, IrisDetect,
                         ::testing::Values(DetectCase{6, YuvLayout::Yuyv}, DetectCase{10, YuvLayout::Yuyv},
                                           DetectCase{18, YuvLayout::Yuyv}, DetectCase{10, YuvLayout::I420},
                                           DetectCase{10, YuvLayout::Nv21}, DetectCase{10, YuvLayout::Yuv444}),
                         [](const auto& info) {
                             return std::string(layoutName(info.param.layout)) + "_r" +
                                    std::to_string(int(info.param.radius));
                         });

} // namespace
