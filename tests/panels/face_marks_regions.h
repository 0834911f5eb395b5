#pragma once

// Regions of a portrait worked out from the points marked by hand in
// tests/data/face_marks.csv (eye centres and corners, nose tip, mouth
// corners, chin), in which the Face Clean tests measure each feature:
// - the iris discs: around each eye centre, a fifth of the eye's width
//   (corner to corner) in radius;
// - the boxes below the lower lids: between the corners, from a third to
//   nine tenths of the eye's width below its centre;
// - the lips and teeth: an ellipse around the mouth corners' midpoint,
//   nine tenths of the mouth wide and half of it high;
// - the cheek boxes: below each eye's outer half, halfway between the eye
//   line and the mouth line, a quarter of the eyes' distance square;
// - the hair box: above the forehead, centred between the eyes, 1.15 to 1.4
//   eye distances above them; the background box beside the head: level with
//   the eyes, 2.2 to 1.75 eye distances left of their midpoint.
// The hair and background boxes are checked by eye on each portrait (the
// marked-up pictures of scripts/screenshot-face-clean-real.sh).

#include <QFile>
#include <QString>
#include <QTextStream>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <map>
#include <string>

namespace facemarks {

struct Marks
{
    std::map<std::string, cv::Point2d> points;
    cv::Point2d at(const std::string& name) const
    {
        const auto it = points.find(name);
        return it == points.end() ? cv::Point2d(-1, -1) : it->second;
    }
    bool complete() const { return points.size() == 10; }
};

// The marks of one photo from the table; empty when the photo has none.
inline Marks read(const QString& table, const std::string& photo)
{
    Marks m;
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return m;
    QTextStream in(&file);
    in.readLine(); // the header
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(','));
        if (f.size() == 4 && f[0].toStdString() == photo)
            m.points[f[1].toStdString()] = cv::Point2d(f[2].toDouble(), f[3].toDouble());
    }
    return m;
}

struct Regions
{
    cv::Mat irises, underEyes, lips, cheeks, hair, background; // 8-bit masks
    cv::Rect face;                                             // a box around the marked features
};

inline cv::Rect box(cv::Point2d centre, double w, double h)
{
    return cv::Rect(int(std::lround(centre.x - w / 2)), int(std::lround(centre.y - h / 2)), int(std::lround(w)),
                    int(std::lround(h)));
}

inline Regions regionsOf(const Marks& m, cv::Size size)
{
    Regions r;
    for (cv::Mat* mask : {&r.irises, &r.underEyes, &r.lips, &r.cheeks, &r.hair, &r.background})
        *mask = cv::Mat::zeros(size, CV_8U);
    const cv::Point2d le = m.at("left_eye_centre"), re = m.at("right_eye_centre");
    const double iod = cv::norm(re - le);
    const cv::Point2d mid = (le + re) * 0.5;
    const cv::Point2d ml = m.at("mouth_left"), mr = m.at("mouth_right");
    const double mouthW = cv::norm(mr - ml);
    const cv::Point2d mouth = (ml + mr) * 0.5;
    const cv::Rect frame(0, 0, size.width, size.height);
    for (const char* side : {"left", "right"}) {
        const std::string s(side);
        const cv::Point2d c = m.at(s + "_eye_centre"), outer = m.at(s + "_eye_outer"),
                          inner = m.at(s + "_eye_inner");
        const double eyeW = cv::norm(outer - inner);
        cv::circle(r.irises, cv::Point(int(std::lround(c.x)), int(std::lround(c.y))),
                   std::max(2, int(std::lround(eyeW / 5))), cv::Scalar(255), cv::FILLED);
        const double x0 = std::min(outer.x, inner.x), x1 = std::max(outer.x, inner.x);
        r.underEyes(cv::Rect(int(std::lround(x0 + eyeW * 0.1)), int(std::lround(c.y + eyeW / 3)),
                             int(std::lround(eyeW * 0.8)), int(std::lround(eyeW * (0.9 - 1.0 / 3)))) &
                    frame)
            .setTo(255);
        (void)x1;
        const cv::Point2d corner = s == "left" ? ml : mr;
        const cv::Point2d cheek((outer.x * 0.6 + corner.x * 0.4), (c.y + corner.y) / 2);
        r.cheeks(box(cheek, iod / 4, iod / 4) & frame).setTo(255);
    }
    const double angle = std::atan2(mr.y - ml.y, mr.x - ml.x) * 180 / CV_PI;
    cv::ellipse(r.lips, cv::Point(int(std::lround(mouth.x)), int(std::lround(mouth.y))),
                cv::Size(int(std::lround(mouthW * 0.45)), int(std::lround(mouthW * 0.25))), angle, 0, 360,
                cv::Scalar(255), cv::FILLED);
    r.hair(box(mid - cv::Point2d(0, iod * 1.275), iod * 0.7, iod * 0.25) & frame).setTo(255);
    r.background(box(mid - cv::Point2d(iod * 1.975, 0), iod * 0.45, iod * 0.45) & frame).setTo(255);
    const cv::Point2d chin = m.at("chin");
    r.face = cv::Rect(int(mid.x - iod), int(mid.y - iod * 0.9), int(iod * 2), int(chin.y - mid.y + iod * 0.9)) & frame;
    return r;
}

// The photo with the regions outlined, for looking at.
inline cv::Mat drawn(const cv::Mat& bgr, const Regions& r)
{
    cv::Mat out = bgr.clone();
    const std::pair<const cv::Mat*, cv::Scalar> masks[] = {
        {&r.irises, {255, 255, 0}}, {&r.underEyes, {0, 255, 255}}, {&r.lips, {255, 0, 255}},
        {&r.cheeks, {0, 255, 0}},   {&r.hair, {0, 0, 255}},        {&r.background, {255, 0, 0}}};
    for (const auto& [mask, colour] : masks) {
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(mask->clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        cv::drawContours(out, contours, -1, colour, 1);
    }
    return out;
}

} // namespace facemarks
