#pragma once

// A makeup handle set up on a synthetic eye frame: the frame, the tracker's
// 39 landmarks and the built-in model data (for the standard-eye model that
// the eye area masks are warped from).

#include <gtest/gtest.h>

#include <memory>

#include "face/makeup/AFMHandle.h"
#include "testsupport/afm_iris_face.h"

namespace afm_test {

struct HandleDeleter
{
    void operator()(AFMHandle* h) const { AFM_UnInitialEngine(h); }
};
using HandlePtr = std::unique_ptr<AFMHandle, HandleDeleter>;

struct IrisSetup
{
    YuvFrame frame;
    EyeTruth truth;
    HandlePtr handle;
    AFMImg image{};
};

inline EyeScene sceneForRadius(double r, double roll = 0)
{
    EyeScene s;
    // The iris radius is about a twenty-fifth of the face width.
    s.face.size = r * 25;
    s.width = s.height = int(s.face.size * 1.6) & ~3;
    s.face.cx = s.width / 2.0;
    s.face.cy = s.height / 2.0;
    s.face.rollDegrees = roll;
    s.irisRadius = r;
    return s;
}

inline void setUp(IrisSetup& st, const EyeScene& scene, YuvLayout layout)
{
    st.frame = packYuv(paintEyes(scene, &st.truth), layout);
    st.image = st.frame.image();
    AFMHandle* h = nullptr;
    ASSERT_EQ(AFM_InitialEngine(nullptr, &h), 0);
    st.handle.reset(h);
    ASSERT_EQ(AFM_SetInputImage(h, &st.image), 0);
    ASSERT_EQ(AFM_SetModelData(h, g_afmBuiltinModelData, kAFMBuiltinModelDataSize), 0);
    auto pts = trackerOnly(fullFace(scene.face));
    ASSERT_EQ(AFM_SetInputFaceOutline(h, pts.data(), 95), 0);
}

} // namespace afm_test
