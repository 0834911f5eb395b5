// Checks what scripts/screenshot-face-clean.sh produced, with OpenCV:
//  - the saved photo's cheeks (the radius-9 discs of the reference face box)
//    have at least 10 % less Laplacian variance than the input's;
//  - every pixel more than one face width from the face boxes equals the
//    input after the pipeline's BGR -> YUYV -> BGR round trip;
//  - the face in the picture of the after view differs from the before
//    view's.
// Prints the figures and exits 1 when a check fails, 2 on bad arguments.
//   px_faceclean_check <input> <saved> <before view> <after view>
//                      <before face x,y,w,h> <after face x,y,w,h>
//                      <face box x,y,w> [face box ...]
// The two view faces are where the first face box lies in each view's
// picture (the views may place the image a pixel apart).
// The first face box is the reference whose cheeks are measured.
#include "testsupport/face_clean_measure.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace {

bool parseInts(const char* text, int count, int* out)
{
    const QStringList parts = QString::fromLocal8Bit(text).split(QLatin1Char(','));
    if (parts.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

QImage load(const char* path)
{
    QImage image(QString::fromLocal8Bit(path));
    if (image.isNull())
        std::fprintf(stderr, "px_faceclean_check: cannot read %s\n", path);
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 8) {
        std::fprintf(stderr, "usage: px_faceclean_check <input> <saved> <before view> <after view> "
                             "<before face x,y,w,h> <after face x,y,w,h> <face box x,y,w> [face box ...]\n");
        return 2;
    }
    const QImage inputImage = load(argv[1]), savedImage = load(argv[2]);
    const QImage beforeView = load(argv[3]), afterView = load(argv[4]);
    if (inputImage.isNull() || savedImage.isNull() || beforeView.isNull() || afterView.isNull())
        return 2;
    cv::Rect viewFaces[2];
    for (int k = 0; k < 2; ++k) {
        int v[4];
        if (!parseInts(argv[5 + k], 4, v) || v[2] <= 0 || v[3] <= 0) {
            std::fprintf(stderr, "px_faceclean_check: bad view face %s\n", argv[5 + k]);
            return 2;
        }
        viewFaces[k] = cv::Rect(v[0], v[1], v[2], v[3]);
    }
    std::vector<cv::Rect> boxes;
    for (int i = 7; i < argc; ++i) {
        int b[3];
        if (!parseInts(argv[i], 3, b) || b[2] <= 0) {
            std::fprintf(stderr, "px_faceclean_check: bad face box %s\n", argv[i]);
            return 2;
        }
        boxes.emplace_back(b[0], b[1], b[2], b[2]);
    }

    const cv::Mat input = pxface::bgrOf(inputImage), saved = pxface::bgrOf(savedImage);
    if (input.size() != saved.size()) {
        std::fprintf(stderr, "px_faceclean_check: the saved photo is %dx%d, the input %dx%d\n", saved.cols,
                     saved.rows, input.cols, input.rows);
        return 1;
    }
    int status = 0;

    const cv::Mat cheeks = pxface::cheekMask(input.size(), boxes.front());
    const double before = pxface::laplacianVariance(pxface::lumaOf(input), cheeks);
    const double after = pxface::laplacianVariance(pxface::lumaOf(saved), cheeks);
    const double ratio = before > 0 ? after / before : 1.0;
    std::printf("cheeks: Laplacian variance %.1f in the input, %.1f saved: ratio %.3f (at most 0.900)\n", before,
                after, ratio);
    if (!(ratio <= 0.9)) {
        std::fprintf(stderr, "px_faceclean_check: the cheeks are not softened\n");
        status = 1;
    }

    const cv::Mat far = pxface::farFromFaces(input.size(), boxes);
    const int farPixels = cv::countNonZero(far);
    const int changed = pxface::differingPixels(saved, pxface::yuyvRoundTrip(input), far);
    std::printf("away from the face: %d of %d pixels differ from the YUYV round trip\n", changed, farPixels);
    if (farPixels == 0 || changed != 0) {
        std::fprintf(stderr, "px_faceclean_check: pixels away from the face changed\n");
        status = 1;
    }

    // Each view's face at its own place, the after view's resized to the
    // before view's size should they differ by a pixel.
    const cv::Mat b = pxface::bgrOf(beforeView), a = pxface::bgrOf(afterView);
    const cv::Rect inBefore = viewFaces[0] & cv::Rect(0, 0, b.cols, b.rows);
    const cv::Rect inAfter = viewFaces[1] & cv::Rect(0, 0, a.cols, a.rows);
    if (inBefore != viewFaces[0] || inAfter != viewFaces[1]) {
        std::fprintf(stderr, "px_faceclean_check: the face is not whole in the views' pictures\n");
        return 1;
    }
    cv::Mat afterFace = a(inAfter);
    if (afterFace.size() != inBefore.size())
        cv::resize(afterFace, afterFace, inBefore.size(), 0, 0, cv::INTER_AREA);
    const int differing = pxface::differingPixels(afterFace, b(inBefore), cv::Mat(), 2);
    std::printf("views: %d of %d face pixels differ by more than 2 between before and after\n", differing,
                inBefore.area());
    if (differing * 50 < inBefore.area()) {
        std::fprintf(stderr, "px_faceclean_check: the after view's face looks like the before view's\n");
        status = 1;
    }
    return status;
}
