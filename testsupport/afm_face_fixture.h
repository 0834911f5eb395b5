#pragma once

// Synthetic faces for the makeup geometry and handle tests: a full 95-point
// landmark set drawn from an upright face of a given size and roll, and the
// same set with only the tracker's 39 places filled (zeros elsewhere, as
// the landmark tracker leaves them), and a YUYV frame painted from it (skin,
// red lips, white teeth in the open mouth).

#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/PXImageOffscreen.h"

namespace afm_test {

// The tracker's 39 points land on these places of a 95-point set; 87 and 91
// repeat 75 and 81.
inline const std::vector<int>& trackerPlaces()
{
    static const std::vector<int> p = {0,  3,  6,  9,  12, 15, 18, 39, 41, 42, 43, 45, 47, 48, 49, 51, 53, 54, 55, 57,
                                       59, 60, 61, 67, 70, 75, 77, 78, 79, 81, 83, 84, 85, 88, 89, 90, 92, 93, 94};
    return p;
}

struct FaceShape
{
    double cx = 200, cy = 200; // face centre
    double size = 200;         // face width in pixels
    double rollDegrees = 0;
    double mouthOpen = 0.25;   // opening height over the lips' height
};

// Points in a face frame (units of the face width, y down, origin at the
// centre), rolled and placed.
inline std::vector<__tag_point> fullFace(const FaceShape& f)
{
    std::vector<double> X(95), Y(95);
    auto set = [&](int i, double x, double y) { X[i] = x; Y[i] = y; };
    for (int i = 0; i <= 18; ++i) {
        const double a = M_PI * (i / 18.0);
        set(i, -0.5 * std::cos(a), 0.05 + 0.6 * std::sin(a));
    }
    for (int i = 0; i < 10; ++i) {
        const double t = i / 9.0;
        set(19 + i, -0.38 + 0.26 * t, -0.28 - 0.05 * std::sin(M_PI * t));
        set(29 + i, 0.12 + 0.26 * t, -0.28 - 0.05 * std::sin(M_PI * t));
    }
    // Eyes: 12 points around an almond, corners at 0 and 6, top at 3,
    // bottom at 9 (left eye 39.., right eye 51..).
    for (int k = 0; k < 12; ++k) {
        const double a = M_PI * k / 6.0;
        const double ex = -0.5 * std::cos(a) * 0.2, ey = (k <= 6 ? -1 : 1) * std::fabs(std::sin(a)) * 0.045;
        set(39 + k, -0.2 + ex, -0.15 + ey);
        set(51 + k, 0.2 + ex, -0.15 + ey);
    }
    for (int i = 0; i < 12; ++i)
        set(63 + i, -0.06 + 0.12 * (i / 11.0), -0.05 + 0.15 * std::sin(M_PI * i / 11.0));
    // Outer lips 75..86: corners 75 and 81, top middle 78, bottom middle 84.
    const double lipW = 0.22, lipUp = 0.07, lipLo = 0.08, mouthY = 0.3;
    for (int k = 0; k < 12; ++k) {
        const double a = M_PI * k / 6.0;
        const double lx = -lipW * std::cos(a), ly = k <= 6 ? -lipUp * std::sin(a) : -lipLo * std::sin(a);
        set(75 + k, lx, mouthY + ly);
    }
    // Inner lips 87..94: corners 87 (= 75) and 91 (= 81), 89 top, 93 bottom.
    const double open = f.mouthOpen * (lipUp + lipLo) / 2;
    for (int k = 0; k < 8; ++k) {
        const double a = M_PI * k / 4.0;
        const double ly = k <= 4 ? -open * std::sin(a) : -open * std::sin(a);
        set(87 + k, -lipW * std::cos(a), mouthY + 0.005 + ly);
    }
    const double r = f.rollDegrees * M_PI / 180, c = std::cos(r), s = std::sin(r);
    std::vector<__tag_point> pts(95);
    for (int i = 0; i < 95; ++i) {
        const double x = X[i] * f.size, y = Y[i] * f.size;
        pts[i].x = int32_t(std::lround(f.cx + c * x - s * y));
        pts[i].y = int32_t(std::lround(f.cy + s * x + c * y));
    }
    return pts;
}

inline std::vector<__tag_point> trackerOnly(const std::vector<__tag_point>& full)
{
    std::vector<__tag_point> out(95, __tag_point{0, 0});
    for (int i : trackerPlaces())
        out[i] = full[i];
    out[87] = full[75];
    out[91] = full[81];
    return out;
}

} // namespace afm_test
