/*
 * Builds a frame with known geometry and a matching face list, and measures the luma found in it.
 * Constructing a Scene paints the frame, installs the mask painter in the matting fake's recorder
 * and places the landmarks. A test may then repaint or add discs before reset() hands the faces to
 * the context; pixels() and lumaStats read the frame back. The recorder lives outside the Scene,
 * so a later Scene replaces an earlier one's painter.
 */
#pragma once

// A synthetic portrait for the skin features on a context: a noisy skin
// ellipse with two dark eyes and a dark mouth on grey, a full 95-point set
// with the eye corners and centres and the mouth quad, and a matting
// context whose skin mask the recording extractor paints from the face
// ellipse (cells whose centre lies inside it are 255).

#include "face/image/FRImg.h"
#include "face/matting/ase_recording_fake.h"
#include "face/skin/AFSContext.h"
#include "face/skin/AFSSkinMask.h"
#include "face/skin/afs_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace afsscene {

constexpr int kSkinY = 160, kEyeY = 60, kMouthY = 70, kBackY = 90;
// U in bits 8 to 15, V in bits 0 to 7; the luma is added from bit 16 up when a pixel is written.
constexpr uint32_t kSkinUV = 110u << 8 | 150u;
constexpr uint32_t kBackUV = 128u << 8 | 128u;

inline bool inEllipse(double x, double y, double cx, double cy, double rx, double ry)
{
    return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0;
}

struct Scene
{
    int W, H;
    // Must stay declared ahead of face, eyes and mouth: members are initialised in declaration
    // order, and those are computed from these values.
    double cx, cy, ax, ay;   // the face ellipse
    FRRect face;
    __tag_point eyes[2];     // eye centres
    int eyeRx, eyeRy;
    FRRect mouth;            // the mouth's box
    double noise;
    afstest::Frame frame;
    afstest::Context ctx;
    afstest::Faces faces;

    // On a 256 x 256 frame ax is 76.8 and ay 102.4, which gives the face box {51, 25, 204, 230}
    // and eye radii of 12 and 7.
    Scene(int w, int h, uint32_t index, double sigma = 10.0, uint32_t flags = AFS_FLAG_FACE_MATTE)
        : W(w), H(h), cx(w / 2.0), cy(h / 2.0), ax(w * 0.3), ay(h * 0.4),
          face{int(cx - ax), int(cy - ay), int(cx + ax), int(cy + ay)},
          eyes{{int(cx - ax * 0.4), int(cy - ay * 0.25)}, {int(cx + ax * 0.4), int(cy - ay * 0.25)}},
          eyeRx(int(ax * 0.16)), eyeRy(int(ay * 0.07)),
          mouth{int(cx - ax * 0.3), int(cy + ay * 0.45), int(cx + ax * 0.3), int(cy + ay * 0.55)}, noise(sigma),
          frame(w, h, index), ctx(flags)
    {
        asefake::reset();
        paint(1);
        // Local copies, because using the members inside the lambda would capture this, and the
        // recorder can outlive the Scene.
        const double fcx = cx, fcy = cy, fax = ax, fay = ay;
        const int fw = w;
        asefake::recorder().paint = [=](const FMImg*, const FRFaceInfo*, FMMask* m) {
            // Frame pixels per mask cell, taken from the width and used for both axes, so the mask
            // must have the frame's proportions.
            const double s = double(fw) / m->width;
            for (int y = 0; y < m->height; ++y)
                for (int x = 0; x < m->width; ++x)
                    m->data[y * m->pitch + x] = inEllipse((x + 0.5) * s, (y + 0.5) * s, fcx, fcy, fax, fay) ? 255 : 0;
        };
        faces.add(face, 0, 95);
        auto& p = faces.points.back();
        // Points not placed below stay at the face centre instead of at (0, 0).
        std::fill(p.begin(), p.end(), __tag_point{int(cx), int(cy)});
        for (int e = 0; e < 2; ++e) {
            const int base = e == 0 ? 39 : 51;
            p[size_t(base)] = {eyes[e].x - eyeRx, eyes[e].y};        // corners
            p[size_t(base + 6)] = {eyes[e].x + eyeRx, eyes[e].y};
            p[size_t(base + 3)] = {eyes[e].x, eyes[e].y - eyeRy};    // upper and lower lid
            p[size_t(base + 9)] = {eyes[e].x, eyes[e].y + eyeRy};
        }
        const int my = (mouth.top + mouth.bottom) / 2;
        p[75] = {mouth.left, my};
        p[78] = {(mouth.left + mouth.right) / 2, mouth.top - 4};
        p[81] = {mouth.right, my};
        p[84] = {(mouth.left + mouth.right) / 2, mouth.bottom + 4};
        p[9] = {int(cx), face.bottom};
    }

    // Installs the face list (after the frame is painted as wanted).
    void reset() { ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0); }

    // Writes through the returned image reach the frame; paint() and disc() depend on that.
    FRImg interior() const
    {
        FRImg i;
        AFS_TransToInteriorImgFmt(&i, &frame.img);
        return i;
    }

    // grow scales both radii, so 1.5 also takes in a margin around each eye.
    bool inEye(int x, int y, double grow = 1.0) const
    {
        for (const auto& e : eyes)
            if (inEllipse(x, y, e.x, e.y, eyeRx * grow, eyeRy * grow))
                return true;
        return false;
    }
    bool inMouth(int x, int y) const
    {
        return x >= mouth.left && x < mouth.right && y >= mouth.top && y < mouth.bottom;
    }
    bool inFace(int x, int y) const { return inEllipse(x, y, cx, cy, ax, ay); }

    void paint(uint32_t seed)
    {
        std::mt19937 rng(seed);
        // The distribution needs a positive deviation; with noise at 0 the 1.0 only satisfies that
        // and no value is drawn.
        std::normal_distribution<double> n(0, noise > 0 ? noise : 1.0);
        FRImg img = interior();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int Y = kBackY;
                uint32_t uv = kBackUV;
                if (inFace(x, y)) {
                    uv = kSkinUV;
                    Y = inEye(x, y) ? kEyeY : inMouth(x, y) ? kMouthY : kSkinY;
                    if (noise > 0)
                        Y = std::clamp(Y + int(std::lround(n(rng))), 0, 255);
                }
                FRImgSetPixel(&img, x, y, uint32_t(Y) << 16 | uv);
            }
    }

    // Flat, without noise and not limited to the face. Call it after paint(), which rewrites every
    // pixel; Y must lie in 0..255.
    void disc(double dx, double dy, double r, int Y)
    {
        FRImg img = interior();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if ((x - dx) * (x - dx) + (y - dy) * (y - dy) <= r * r)
                    FRImgSetPixel(&img, x, y, uint32_t(Y) << 16 | kSkinUV);
    }

    std::vector<uint32_t> pixels() const
    {
        FRImg img = interior();
        std::vector<uint32_t> v;
        v.reserve(size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                v.push_back(FRImgGetPixel(&img, x, y));
        return v;
    }
    int luma(const std::vector<uint32_t>& px, int x, int y) const { return int(px[size_t(y) * W + x] >> 16); }
};

// Mean and standard deviation of the luma over the pixels where pick holds.
template <typename Pick> std::pair<double, double> lumaStats(const Scene& s, const std::vector<uint32_t>& px, Pick pick)
{
    double sum = 0, sq = 0;
    int n = 0;
    for (int y = 0; y < s.H; ++y)
        for (int x = 0; x < s.W; ++x)
            if (pick(x, y)) {
                const double v = s.luma(px, x, y);
                sum += v;
                sq += v * v;
                ++n;
            }
    EXPECT_GT(n, 0);
    const double m = sum / std::max(n, 1);
    // Luma values 150 and 170 give a mean of 160 and a deviation of 10. The inner max stops
    // rounding from putting a negative number under the root.
    return {m, std::sqrt(std::max(0.0, sq / std::max(n, 1) - m * m))};
}

} // namespace afsscene
