#pragma once

// Haze removal by the dark-channel prior. The atmospheric light is the mean
// colour of the block of the minimum channel that is brightest and smoothest;
// the transmission comes from the dark channel of the luminance normalised by
// the light's luminance, is refined by the fast guided filter under that
// luminance and bounded below by t0; the haze model is then inverted and the
// result brightened through a gamma table. Each stage prints its processor
// time to standard output.

#include <deque>

#include <opencv2/core.hpp>

namespace pxcv {

class DeHaze
{
public:
    // radius: block size of the light search and radius of the dark channel's
    // square (at least 1; the guided filter uses 8 x radius); t0: the lowest
    // transmission the recovery divides by; omega: the share of the haze that
    // is removed; eps: the guided filter's regularisation.
    DeHaze(int radius, double t0, double omega, double eps);
    DeHaze(const DeHaze&) = delete;
    DeHaze& operator=(const DeHaze&) = delete;

    // Removes the haze of the BGR image I (8-bit, or float on 0..255) and
    // writes the 8-bit BGR result into J. I and J may view the same pixels.
    // I must be at least 4 pixels on each side (the guided filter works on a
    // grid four times smaller); bad input raises OpenCV's assertion error
    // before J is written.
    void imageHazeRemove(const cv::Mat& I, cv::Mat& J);

    // Video mode: as imageHazeRemove, with the light averaged over the last
    // 2 x frameRate frames. setFrameRate must be called first.
    void setFrameRate(int frameRate);
    void videoHazeRemove(const cv::Mat& I, cv::Mat& J);

    // Rebuilds the output table: entry i = round(pow(i / 255, gamma) * 255).
    void initGammaLookUpTable(double gamma);

    int getRadius() const { return radius; }
    double getT0() const { return t0; }
    // The light of the last run (B, G, R on 0..255).
    cv::Vec3f getAtmosphericLight() const { return atmosphericLight; }
    // The bounded transmission map of the last run.
    const cv::Mat& getTransmission() const { return transmission; }
    const cv::Mat& getGammaTable() const { return gammaTable; }

private:
    void removeHaze(const cv::Mat& I, cv::Mat& J, bool video);
    cv::Vec3f estimateAtmosphericLight();
    cv::Vec3f estimateAtmosphericLightVideo();
    void estimateTransmission();
    void recover(cv::Mat& J);

    int radius;
    double t0;
    double omega;
    double eps;
    cv::Mat gammaTable;
    cv::Mat hazyImage; // the input, 8-bit or float BGR, viewed for one run
    cv::Mat lumaImage; // luminance over the light's luminance, float
    cv::Vec3f atmosphericLight;
    cv::Mat transmission;
    cv::Vec3f lightSum;
    std::deque<cv::Vec3f> lightHistory;
    int frameRate = 0;
};

} // namespace pxcv
