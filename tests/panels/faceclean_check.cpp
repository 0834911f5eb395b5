// Checks what scripts/screenshot-face-clean.sh produced, with OpenCV:
//  - the saved photo's cheeks (the radius-9 discs of the reference face box)
//    have at least 10 % less Laplacian variance than the input's;
//  - every pixel more than one face width from the face boxes equals the
//    input after the pipeline's BGR -> YUYV -> BGR round trip;
//  - the face in the picture of the after view differs from the before
//    view's.
// Prints the figures and exits 1 when a check fails, 2 on bad arguments.
//   px_faceclean_check <input> <saved> <before view> <after view>
//                      <view face x,y,w,h> <face box x,y,w> [face box ...]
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
    if (argc < 7) {
        std::fprintf(stderr, "usage: px_faceclean_check <input> <saved> <before view> <after view> "
                             "<view face x,y,w,h> <face box x,y,w> [face box ...]\n");
        return 2;
    }
    const QImage inputImage = load(argv[1]), savedImage = load(argv[2]);
    const QImage beforeView = load(argv[3]), afterView = load(argv[4]);
    if (inputImage.isNull() || savedImage.isNull() || beforeView.isNull() || afterView.isNull())
        return 2;
    int v[4];
    if (!parseInts(argv[5], 4, v)) {
        std::fprintf(stderr, "px_faceclean_check: bad view face %s\n", argv[5]);
        return 2;
    }
    const cv::Rect viewFace(v[0], v[1], v[2], v[3]);
    std::vector<cv::Rect> boxes;
    for (int i = 6; i < argc; ++i) {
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

    const cv::Mat b = pxface::bgrOf(beforeView), a = pxface::bgrOf(afterView);
    const cv::Rect inside = viewFace & cv::Rect(0, 0, std::min(a.cols, b.cols), std::min(a.rows, b.rows));
    if (inside.area() < viewFace.area() / 2 || inside.area() == 0) {
        std::fprintf(stderr, "px_faceclean_check: the face is not in the views' pictures\n");
        return 1;
    }
    const int differing = pxface::differingPixels(a(inside), b(inside), cv::Mat(), 2);
    std::printf("views: %d of %d face pixels differ by more than 2 between before and after\n", differing,
                inside.area());
    if (differing * 50 < inside.area()) {
        std::fprintf(stderr, "px_faceclean_check: the after view's face looks like the before view's\n");
        status = 1;
    }
    return status;
}
