#include "pipeline/PXFaceLandmarks.h"

#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <mutex>
#include <vector>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "dnn/ort/OrtCxx.h"
#include "face/salon/PXFace.h"
#include "pipeline/PXBGRData.h"

namespace {

constexpr int kInputSide = 192;
// The crop around a face box, as the network was trained: 1.5 times the box.
constexpr float kCropScale = 1.5f;
// Passes after the first on the box of the points found, and how little
// the box must move (as a share of its side) and turn to count as settled.
constexpr int kMaxRefinements = 3;
constexpr float kSettledFraction = 0.1f;
constexpr float kSettledDegrees = 5.0f;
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

// One crop's outputs: 468 x (x, y, z) in crop pixels and the face logit.
struct Outputs {
    std::vector<float> points;
    float logit = 0.0f;
};

// The network of one thread: onnxruntime on one thread of its own (the
// faster runner for this network, and a fit never waits on a pool), or
// OpenCV's dnn module when onnxruntime cannot take the model.
class Runner
{
public:
    explicit Runner(const std::vector<uchar>& bytes)
    {
        try {
            Ort::SessionOptions options;
            options.SetIntraOpNumThreads(1);
            options.SetGraphOptimizationLevel(ORT_ENABLE_ALL);
            options.SetLogSeverityLevel(3);
            m_env = Ort::Env(ORT_LOGGING_LEVEL_ERROR, "face-landmarks");
            m_session = Ort::Session(m_env, bytes.data(), bytes.size(), options);
            m_memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
            m_input = m_session.GetInputName(0);
            return;
        } catch (const std::exception& e) {
            qInfo("Face landmarks: onnxruntime cannot run the landmark network (%s); OpenCV's dnn module runs it",
                  e.what());
            m_session = Ort::Session();
        }
        m_net = cv::dnn::readNetFromONNX(bytes);
    }

    bool ready() const { return bool(m_session) || !m_net.empty(); }

    // The outputs for one NCHW blob (1 x 3 x 192 x 192, RGB in 0..1).
    bool run(cv::Mat& blob, Outputs& out)
    {
        if (m_session) {
            const int64_t shape[4] = {1, 3, kInputSide, kInputSide};
            Ort::Value input =
                Ort::Value::CreateTensor(m_memory, blob.ptr<float>(), blob.total(), shape, 4);
            const char* inputName = m_input.c_str();
            const char* outputNames[2] = {kPointsOutput, kScoreOutput};
            std::vector<Ort::Value> values = m_session.Run(&inputName, &input, 1, outputNames, 2);
            return take(values[0].GetTensorMutableData<float>(), values[0].GetTensorElementCount(),
                        values[1].GetTensorMutableData<float>(), values[1].GetTensorElementCount(), out);
        }
        std::vector<cv::Mat> values;
        m_net.setInput(blob);
        m_net.forward(values, std::vector<cv::String>{kPointsOutput, kScoreOutput});
        if (values.size() != 2)
            return false;
        return take(values[0].ptr<float>(), values[0].total(), values[1].ptr<float>(), values[1].total(), out);
    }

private:
    static bool take(const float* points, size_t pointCount, const float* score, size_t scoreCount, Outputs& out)
    {
        if (pointCount != size_t(3 * PXFaceMeshLayouts::kMeshPointCount) || scoreCount != 1)
            return false;
        out.points.assign(points, points + pointCount);
        out.logit = score[0];
        return true;
    }

    static constexpr const char* kPointsOutput = "conv2d_21";
    static constexpr const char* kScoreOutput = "conv2d_31";
    Ort::Env m_env;
    Ort::Session m_session;
    Ort::MemoryInfo m_memory;
    std::string m_input;
    cv::dnn::Net m_net;
};

// This thread's network: loaded on first use, null when it cannot be. The
// networks are kept for the life of the process and never let go at a
// thread's end: the face search's thread ends during the process's exit,
// after the runtime's own state is gone, where releasing a session crashes.
Runner* threadRunner()
{
    static std::atomic<bool> loggedFailure{false};
    static std::mutex keptLock;
    static auto* kept = new std::vector<std::unique_ptr<Runner>>;
    thread_local Runner* runner = nullptr;
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        const std::vector<uchar>& bytes = modelBytes();
        if (!bytes.empty()) {
            try {
                auto loaded = std::make_unique<Runner>(bytes);
                if (loaded->ready()) {
                    runner = loaded.get();
                    std::lock_guard<std::mutex> lock(keptLock);
                    kept->push_back(std::move(loaded));
                }
            } catch (const std::exception& e) {
                if (!loggedFailure.exchange(true))
                    qWarning("Face landmarks: the landmark network cannot be read (%s); faces keep the tracker's "
                             "mean shape",
                             e.what());
            }
        }
    }
    return runner;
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

bool available() { return threadRunner() != nullptr; }

namespace {

// The network on one crop of the photo (the box turned by the angle),
// mirrored left to right first when asked. Past the photo's edge the crop
// repeats the edge pixels: a black band reads to the network as part of
// the face's surroundings and pulls the points.
bool runCrop(Runner* runner, const cv::Mat& bgr, const cv::Matx23d& toPhoto, bool mirror, Outputs& out)
{
    cv::Mat crop;
    cv::warpAffine(bgr, crop, cv::Mat(toPhoto), cv::Size(kInputSide, kInputSide),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    if (mirror)
        cv::flip(crop, crop, 1);
    cv::Mat blob = cv::dnn::blobFromImage(crop, 1.0 / 255.0, cv::Size(), cv::Scalar(), true, false, CV_32F);
    try {
        return runner->run(blob, out);
    } catch (const std::exception& e) {
        qWarning("Face landmarks: the landmark network failed (%s)", e.what());
        return false;
    }
}

// The fit of a box from its direct outputs and, when given, those of its
// mirror image (left and right points swapped back and averaged).
Fit makeFit(const cv::Matx23d& toPhoto, const Outputs& direct, const Outputs* mirrored, int runs)
{
    Fit fit;
    for (int i = 0; i < PXFaceMeshLayouts::kMeshPointCount; ++i) {
        double u = direct.points[size_t(3 * i)], v = direct.points[size_t(3 * i + 1)];
        if (mirrored) {
            // Pixel u of the mirrored crop is pixel 191 - u of the crop.
            const size_t m = size_t(3 * PXFaceMeshLayouts::kMirror[i]);
            u = (u + (kInputSide - 1) - mirrored->points[m]) / 2.0;
            v = (v + mirrored->points[m + 1]) / 2.0;
        }
        fit.mesh[size_t(i)] = cv::Point2f(float(toPhoto(0, 0) * u + toPhoto(0, 1) * v + toPhoto(0, 2)),
                                          float(toPhoto(1, 0) * u + toPhoto(1, 1) * v + toPhoto(1, 2)));
    }
    fit.score = mirrored ? (sigmoid(direct.logit) + sigmoid(mirrored->logit)) / 2.0f : sigmoid(direct.logit);
    fit.runs = runs;
    fit.ran = true;
    return fit;
}

} // namespace

Fit fitBox(const cv::Mat& bgr, cv::Point2f centre, float side, float angleDegrees, bool withMirror)
{
    Runner* runner = threadRunner();
    if (!runner || bgr.empty() || bgr.type() != CV_8UC3 || !(side > 1.0f))
        return Fit();
    const cv::Matx23d toPhoto = cropToPhoto(centre, side, angleDegrees);
    Outputs direct, mirrored;
    if (!runCrop(runner, bgr, toPhoto, false, direct) || (withMirror && !runCrop(runner, bgr, toPhoto, true, mirrored)))
        return Fit();
    return makeFit(toPhoto, direct, withMirror ? &mirrored : nullptr, withMirror ? 2 : 1);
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
    Runner* runner = threadRunner();
    if (!runner || box.isEmpty() || bgr.empty() || bgr.type() != CV_8UC3)
        return Fit();
    cv::Point2f centre((box.left() + box.right() + 1) / 2.0f, (box.top() + box.bottom() + 1) / 2.0f);
    float side = float(std::max(box.width(), box.height())) * kCropScale;
    cv::Matx23d toPhoto = cropToPhoto(centre, side, angleDegrees);
    Outputs direct;
    if (!runCrop(runner, bgr, toPhoto, false, direct))
        return Fit();
    int runs = 1;
    Fit best = makeFit(toPhoto, direct, nullptr, runs);
    if (best.score < kFaceScoreLimit)
        return best;
    // Again on the box of the points found, until that box settles (a
    // detector box far larger or smaller than the face, or off its middle,
    // takes a pass or two more); then the settled box's mirror image, which
    // the last pass is averaged with.
    for (int pass = 0; pass < kMaxRefinements; ++pass) {
        cv::Point2f nextCentre;
        float nextSide = 0.0f, nextAngle = 0.0f;
        boxOf(best, nextCentre, nextSide, nextAngle);
        const float moved = float(cv::norm(nextCentre - centre)) + std::abs(nextSide - side);
        const float turned = std::abs(std::remainder(nextAngle - angleDegrees, 360.0f));
        if (moved < kSettledFraction * side && turned < kSettledDegrees)
            break;
        const cv::Matx23d nextToPhoto = cropToPhoto(nextCentre, nextSide, nextAngle);
        Outputs next;
        if (!runCrop(runner, bgr, nextToPhoto, false, next))
            break;
        ++runs;
        const Fit fit = makeFit(nextToPhoto, next, nullptr, runs);
        if (fit.score < kFaceScoreLimit)
            break;
        best = fit;
        direct = std::move(next);
        toPhoto = nextToPhoto;
        centre = nextCentre;
        side = nextSide;
        angleDegrees = nextAngle;
    }
    Outputs mirrored;
    if (runCrop(runner, bgr, toPhoto, true, mirrored)) {
        const Fit averaged = makeFit(toPhoto, direct, &mirrored, runs + 1);
        if (averaged.score >= kFaceScoreLimit)
            best = averaged;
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

void fitFaces(const cv::Mat& bgr, std::vector<std::shared_ptr<PXFace>>& faces, bool dropNonFaces)
{
    faces.erase(std::remove_if(faces.begin(), faces.end(),
                               [&](const std::shared_ptr<PXFace>& face) {
                                   return face && !fit(bgr, *face) && dropNonFaces;
                               }),
                faces.end());
}

void fitFaces(const PXBGRData* bgr, std::vector<std::shared_ptr<PXFace>>& faces, bool dropNonFaces)
{
    if (!bgr || !bgr->data || bgr->width <= 0 || bgr->height <= 0)
        return;
    const cv::Mat view(bgr->height, bgr->width, CV_8UC3, bgr->data, size_t(bgr->stride));
    fitFaces(view, faces, dropNonFaces);
}

} // namespace PXFaceLandmarks
