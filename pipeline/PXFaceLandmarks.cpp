#include "pipeline/PXFaceLandmarks.h"

#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "face/salon/PXFace.h"
#include "pipeline/PXBGRData.h"

namespace {

constexpr int kInputSide = 192;
// The crop around a face box, as the network was trained: 1.5 times the box.
constexpr float kCropScale = 1.5f;
// Passes after the first on the box of the points found, and how little
// the box must move (as a share of its side) to count as settled.
constexpr int kMaxRefinements = 3;
constexpr float kSettledFraction = 0.1f;
const char* const kModelResource = ":/models/face_landmark.onnx";

// The model's bytes, read once for all threads; empty when the build has no
// network. The first reader logs what it found.
const std::vector<uchar>& modelBytes()
{
    static const std::vector<uchar> bytes = [] {
        std::vector<uchar> data;
        QFile file(QString::fromLatin1(kModelResource));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray all = file.readAll();
            data.assign(all.constBegin(), all.constEnd());
        }
        if (data.empty())
            qInfo("Face landmarks: the landmark network is not in this build; faces keep the tracker's mean shape");
        return data;
    }();
    return bytes;
}

// This thread's network: loaded on first use, null when it cannot be.
cv::dnn::Net* threadNet()
{
    static std::atomic<bool> loggedFailure{false};
    thread_local std::unique_ptr<cv::dnn::Net> net;
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        const std::vector<uchar>& bytes = modelBytes();
        if (!bytes.empty()) {
            try {
                auto loaded = std::make_unique<cv::dnn::Net>(cv::dnn::readNetFromONNX(bytes));
                if (!loaded->empty())
                    net = std::move(loaded);
            } catch (const cv::Exception& e) {
                if (!loggedFailure.exchange(true))
                    qWarning("Face landmarks: the landmark network cannot be read (%s); faces keep the tracker's "
                             "mean shape",
                             e.what());
            }
        }
    }
    return net.get();
}

// Crop pixel -> photo: the crop's axes turned by the angle (clockwise, y
// down) about the box centre, scaled from 192 pixels to the side.
cv::Matx23d cropToPhoto(cv::Point2f centre, float side, float angleDegrees)
{
    const double a = angleDegrees * CV_PI / 180.0;
    const double k = double(side) / kInputSide;
    const double c = std::cos(a) * k, s = std::sin(a) * k;
    const double h = kInputSide / 2.0;
    return cv::Matx23d(c, -s, centre.x - h * c + h * s, s, c, centre.y - h * s - h * c);
}

float sigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

} // namespace

namespace PXFaceLandmarks {

bool available() { return threadNet() != nullptr; }

Fit fitBox(const cv::Mat& bgr, cv::Point2f centre, float side, float angleDegrees, bool withMirror)
{
    Fit fit;
    cv::dnn::Net* net = threadNet();
    if (!net || bgr.empty() || bgr.type() != CV_8UC3 || !(side > 1.0f))
        return fit;
    const cv::Matx23d toPhoto = cropToPhoto(centre, side, angleDegrees);
    std::vector<cv::Mat> crops(withMirror ? 2 : 1);
    cv::warpAffine(bgr, crops[0], cv::Mat(toPhoto), cv::Size(kInputSide, kInputSide),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    if (withMirror)
        cv::flip(crops[0], crops[1], 1);
    const cv::Mat blob = cv::dnn::blobFromImages(crops, 1.0 / 255.0, cv::Size(), cv::Scalar(), true, false, CV_32F);
    std::vector<cv::Mat> outputs;
    try {
        net->setInput(blob);
        net->forward(outputs, std::vector<cv::String>{"conv2d_21", "conv2d_31"});
    } catch (const cv::Exception& e) {
        qWarning("Face landmarks: the landmark network failed (%s)", e.what());
        return fit;
    }
    const size_t n = crops.size();
    constexpr int kValues = 3 * PXFaceMeshLayouts::kMeshPointCount;
    if (outputs.size() != 2 || outputs[0].total() != n * size_t(kValues) || outputs[1].total() != n)
        return fit;
    const float* points = outputs[0].ptr<float>();
    const float* scores = outputs[1].ptr<float>();
    for (int i = 0; i < PXFaceMeshLayouts::kMeshPointCount; ++i) {
        double u = points[3 * i], v = points[3 * i + 1];
        if (withMirror) {
            // The mirrored crop's point for this point's mirror image, turned
            // back (pixel u of the mirrored crop is pixel 191 - u).
            const int m = PXFaceMeshLayouts::kMirror[i];
            u = (u + (kInputSide - 1) - points[kValues + 3 * m]) / 2.0;
            v = (v + points[kValues + 3 * m + 1]) / 2.0;
        }
        fit.mesh[size_t(i)] = cv::Point2f(float(toPhoto(0, 0) * u + toPhoto(0, 1) * v + toPhoto(0, 2)),
                                          float(toPhoto(1, 0) * u + toPhoto(1, 1) * v + toPhoto(1, 2)));
    }
    fit.score = withMirror ? (sigmoid(scores[0]) + sigmoid(scores[1])) / 2.0f : sigmoid(scores[0]);
    fit.ran = true;
    return fit;
}

namespace {

// The box of a first fit for the second: the points' extent along the eye
// line and across it, 1.5 times its longer side.
void boxOf(const Fit& fit, cv::Point2f& centre, float& side, float& angleDegrees)
{
    const cv::Point2f a = fit.mesh[size_t(PXFaceMeshLayouts::kPoints95[39])];
    const cv::Point2f b = fit.mesh[size_t(PXFaceMeshLayouts::kPoints95[57])];
    const double angle = std::atan2(double(b.y - a.y), double(b.x - a.x));
    const double c = std::cos(angle), s = std::sin(angle);
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (const cv::Point2f& p : fit.mesh) {
        const double along = c * p.x + s * p.y, across = -s * p.x + c * p.y;
        lo[0] = std::min(lo[0], along);
        hi[0] = std::max(hi[0], along);
        lo[1] = std::min(lo[1], across);
        hi[1] = std::max(hi[1], across);
    }
    const double mAlong = (lo[0] + hi[0]) / 2, mAcross = (lo[1] + hi[1]) / 2;
    centre = cv::Point2f(float(c * mAlong - s * mAcross), float(s * mAlong + c * mAcross));
    side = float(std::max(hi[0] - lo[0], hi[1] - lo[1]) * kCropScale);
    angleDegrees = float(angle * 180.0 / CV_PI);
}

} // namespace

Fit fitFace(const cv::Mat& bgr, const QRect& box, float angleDegrees)
{
    if (box.isEmpty())
        return Fit();
    cv::Point2f centre((box.left() + box.right() + 1) / 2.0f, (box.top() + box.bottom() + 1) / 2.0f);
    float side = float(std::max(box.width(), box.height())) * kCropScale;
    Fit best = fitBox(bgr, centre, side, angleDegrees);
    if (!best.ran || best.score < kFaceScoreLimit)
        return best;
    // Again on the box of the points found, until the box settles: a
    // detector box far larger or smaller than the face takes one more pass.
    for (int pass = 0; pass < kMaxRefinements; ++pass) {
        cv::Point2f nextCentre;
        float nextSide = 0.0f, nextAngle = 0.0f;
        boxOf(best, nextCentre, nextSide, nextAngle);
        const Fit next = fitBox(bgr, nextCentre, nextSide, nextAngle, true);
        if (!next.ran || next.score < kFaceScoreLimit)
            break;
        best = next;
        const float moved = float(cv::norm(nextCentre - centre)) + std::abs(nextSide - side);
        if (moved < kSettledFraction * nextSide)
            break;
        centre = nextCentre;
        side = nextSide;
    }
    return best;
}

bool fit(const cv::Mat& bgr, PXFace& face)
{
    // The detector's angle is the turn (clockwise) that makes the face
    // upright: the face itself leans the other way.
    const Fit best = fitFace(bgr, face.rect, -face.angle);
    if (!best.ran)
        return true;
    face.landmarkScore = best.score;
    if (best.score < kFaceScoreLimit)
        return false;
    const int maxX = std::max(bgr.cols - 1, 0), maxY = std::max(bgr.rows - 1, 0);
    for (int i = 0; i < PXFace::kPointCount; ++i) {
        const cv::Point2f p = best.mesh[size_t(PXFaceMeshLayouts::kPoints95[i])];
        const __tag_point q{std::clamp(int(std::lround(p.x)), 0, maxX), std::clamp(int(std::lround(p.y)), 0, maxY)};
        face.landmarks[i] = q;
        face.allPoints[i] = q;
    }
    face.pointCount = PXFace::kPointCount;
    face.landmarksFitted = true;
    return true;
}

void fitFaces(const cv::Mat& bgr, std::vector<std::shared_ptr<PXFace>>& faces)
{
    faces.erase(std::remove_if(faces.begin(), faces.end(),
                               [&](const std::shared_ptr<PXFace>& face) { return face && !fit(bgr, *face); }),
                faces.end());
}

void fitFaces(const PXBGRData* bgr, std::vector<std::shared_ptr<PXFace>>& faces)
{
    if (!bgr || !bgr->data || bgr->width <= 0 || bgr->height <= 0)
        return;
    const cv::Mat view(bgr->height, bgr->width, CV_8UC3, bgr->data, size_t(bgr->stride));
    fitFaces(view, faces);
}

} // namespace PXFaceLandmarks
