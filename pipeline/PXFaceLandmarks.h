#pragma once

#include <array>
#include <memory>
#include <vector>

#include <QRect>

#include <opencv2/core.hpp>

#include "pipeline/PXFaceMeshLayouts.h"

class PXFace;
struct PXBGRData;

// Face landmarks from a trained network: the face mesh network (468 points
// and a face score, 192 x 192 RGB input), converted to ONNX at build time
// and compiled into the resources, run with onnxruntime (OpenCV's dnn
// module when onnxruntime cannot take it).
//
// fit() places the network on one face of a photo: a square crop 1.5 times
// the face box, turned upright by the face's angle; then again on the box
// and the eye-line angle of the points found, until that box settles (at
// most three times), which brings faces that lean or that the box holds
// off-centre to the pose the network expects; the last box's mirror image
// is run too and the two averaged (see fitBox).
// The points are mapped back to the photo.
//
// Threads: one network per thread (each thread that calls fit loads its
// own copy once); calls on different threads do not wait for one another.
namespace PXFaceLandmarks {

// A face score (the network's probability that the crop holds a face)
// below this drops the face.
constexpr float kFaceScoreLimit = 0.5f;

struct Fit {
    bool ran = false; // false: no network (the caller keeps its own points)
    float score = 0.0f;
    int runs = 0; // network runs it took
    std::array<cv::Point2f, PXFaceMeshLayouts::kMeshPointCount> mesh{};
};

// True when the network can be loaded; the first failure logs one line.
bool available();

// The network on the face of `bgr` (8-bit, 3 channels) in the square box
// centred at `centre` with side `side`, turned by `angleDegrees` clockwise.
// withMirror runs it on the crop and on its mirror image and averages the
// two (left and right points swapped back), which halves the
// network's own left-right bias.
Fit fitBox(const cv::Mat& bgr, cv::Point2f centre, float side, float angleDegrees, bool withMirror = false);

// The fit of the face in `box` (photo coordinates) at the angle: a first
// pass on the box, up to three more on the box of the points found until
// that box settles, then the settled box's mirror image averaged with its
// pass. A first pass scored below the limit is returned as it is (the
// caller drops the face); a later one below it ends the refinement, keeping
// the fit before it.
Fit fitFace(const cv::Mat& bgr, const QRect& box, float angleDegrees);

// Fits `face` (its rect and angle, in the coordinates of `bgr`): on success
// its landmarks and allPoints hold the 95-point layout and landmarkScore the
// face score. Returns false when the face score says the box holds no face
// (the caller drops the face); true otherwise, also when no network is
// available (the face is left as it was).
bool fit(const cv::Mat& bgr, PXFace& face);

// fit() for every face of a list found on `bgr`. With dropNonFaces the
// faces whose score says no face leave the list (the document's detector
// finds false faces); otherwise they stay, without fitted landmarks.
void fitFaces(const cv::Mat& bgr, std::vector<std::shared_ptr<PXFace>>& faces, bool dropNonFaces = true);
void fitFaces(const PXBGRData* bgr, std::vector<std::shared_ptr<PXFace>>& faces, bool dropNonFaces = true);

} // namespace PXFaceLandmarks
