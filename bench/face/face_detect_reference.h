// What the face detection benchmarks share: OpenCV's frontal cascade as the
// reference detector, and the hits and false faces of a detector's boxes
// against a photo's known face (intersection over union of 0.5 or more).
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <vector>

namespace facebench {

inline void score(const std::vector<cv::Rect>& found, const cv::Rect& truth, int* hits, int* falses)
{
    *hits = *falses = 0;
    for (const cv::Rect& r : found) {
        const double i = (r & truth).area();
        const bool hit = truth.area() > 0 && i / (r.area() + truth.area() - i) >= 0.5;
        ++*(hit ? hits : falses);
    }
}

inline cv::CascadeClassifier& reference()
{
    static cv::CascadeClassifier c("/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml");
    return c;
}

} // namespace facebench
