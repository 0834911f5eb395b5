// The Adjust controller on a document, for the tests: a noisy photo, a
// document that runs a controller on its worker, and the run done step by
// step with engines of its own.
#pragma once

#include "pipeline/PXCVEngineController.h"
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstring>
#include <memory>
#include "QtAlgorithms/QOpenCV/cvengine/PXCVEngine.h"
#include "engines/denoise/SLDenoise.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/PXMath.h"
#include <algorithm>
#include <array>
#include <cmath>

namespace adjust_test {

struct Settings
{
    PXLomoEngineParam lomo;
    PXDenoiseParameters denoise;
    PXCVParameters cv;
};

// A real photo with noise added, small enough for quick runs.
inline QImage photo(const char* name, int w, int h)
{
    QImage image(QString(PX_TEST_DATA_DIR) + "/" + name);
    EXPECT_FALSE(image.isNull()) << name;
    image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    uint32_t state = 12345;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int n = static_cast<int>((state >> 24) % 25) - 12;
            auto add = [n](int v) { return std::clamp(v + n, 0, 255); };
            line[x] = qRgb(add(qRed(line[x])), add(qGreen(line[x])), add(qBlue(line[x])));
        }
    }
    return image;
}

class Document
{
public:
    explicit Document(const QImage& image)
    {
        doc = std::make_shared<PXEngineDataSource>();
        doc->resetImage("/tmp/adjust.png", image, QImage());
        QObject::connect(doc.get(), &PXEngineDataSource::runFinished, doc.get(),
                         [this](QImage, int code) { codes.push_back(code); });
    }

    std::shared_ptr<PXCVEngineController> openController()
    {
        auto c = std::make_shared<PXCVEngineController>();
        std::unique_ptr<PXBGRData> copy(doc->cloneWorkingImage());
        c->openEngine(copy.get(), doc->alphaMask);
        return c;
    }

    // Sets the three records as the Adjust panel does and runs on the worker.
    int run(const std::shared_ptr<PXCVEngineController>& c, const Settings& s)
    {
        c->setLomoEngineParam(s.lomo);
        c->setDenoiseEngineParam(s.denoise);
        c->setCVEngineParam(s.cv);
        const size_t before = codes.size();
        doc->asyncRun(c);
        QElapsedTimer timer;
        timer.start();
        while (codes.size() == before && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return codes.size() > before ? codes.back() : 1;
    }

    std::unique_ptr<PXBGRData> working() const { return std::unique_ptr<PXBGRData>(doc->cloneWorkingImage()); }

    std::shared_ptr<PXEngineDataSource> doc;
    std::vector<int> codes;
};

inline bool sameBytes(const PXBGRData* a, const PXBGRData* b)
{
    if (!a || !b || a->width != b->width || a->height != b->height)
        return false;
    for (int y = 0; y < a->height; ++y)
        if (std::memcmp(a->data + y * a->stride, b->data + y * b->stride, static_cast<size_t>(a->width) * 3) != 0)
            return false;
    return true;
}

inline std::unique_ptr<PXBGRData> yuyvRoundTrip(const PXBGRData* src)
{
    std::unique_ptr<PXBGRData> out(src->clone());
    __tag_IMG_OFFSCREEN* yuv = PXMath::createOffscreen(IMG_FMT_YUYV, src->width, src->height);
    PXMath::BGR2YUYV(src, yuv);
    PXMath::YUYV2BGR(yuv, out.get());
    PXMath::freeOffscreen(yuv, true);
    return out;
}

// The Adjust run done step by step with engines of its own: with noise
// reduction, YUYV, noise reduction, BGR; then either haze/highlight/shadow
// before the tone chain (the controller's order) or after it.
inline std::unique_ptr<PXBGRData> byHand(const PXBGRData* src, const Settings& s, bool toneFirst = false)
{
    std::unique_ptr<PXBGRData> out(src->clone());
    if (s.denoise.luminLevel != 0 || s.denoise.colorLevel != 0) {
        __tag_IMG_OFFSCREEN* in = PXMath::createOffscreen(IMG_FMT_YUYV, src->width, src->height);
        __tag_IMG_OFFSCREEN* dn = PXMath::createOffscreen(IMG_FMT_YUYV, src->width, src->height);
        PXMath::BGR2YUYV(src, in);
        PXMath::copyOffscreen(in, dn);
        PXDenoiseEngine engine(nullptr);
        engine.setDenoiseLuminLevel(s.denoise.luminLevel);
        engine.setDenoiseColorLevel(s.denoise.colorLevel);
        EXPECT_EQ(engine.denoise(in, dn), 0);
        PXMath::YUYV2BGR(dn, out.get());
        PXMath::freeOffscreen(in, true);
        PXMath::freeOffscreen(dn, true);
    }

    std::unique_ptr<PXBGRData> masks(src->clone());
    PXCVEngine cv;
    cv.setImage(masks->data, masks->width, masks->height, masks->stride);
    cv.setEngineParam(s.cv);
    PXLomoEngine lomo(src->width, src->height);
    lomo.setEngineParam(s.lomo);
    uint8_t* d = out->data;
    if (toneFirst) {
        EXPECT_TRUE(lomo.runLomo(d, out->width, out->height, out->stride));
    }
    cv.runEngine(d, out->width, out->height, out->stride, d, out->width, out->height, out->stride);
    if (!toneFirst) {
        EXPECT_TRUE(lomo.runLomo(d, out->width, out->height, out->stride));
    }
    return out;
}

inline Settings everyStep()
{
    Settings s;
    s.denoise.luminLevel = 40;
    s.denoise.colorLevel = 30;
    s.cv.highlight = -40;
    s.cv.shadow = 50;
    s.lomo.contrast = 35;
    s.lomo.exposure = 20;
    s.lomo.saturation = 25;
    s.lomo.temperature = 6500;
    return s;
}

// The Exposure control's table for 8-bit codes, worked out from the tone
// engine's published rules in double precision, without the engine: decode
// to 12-bit linear light, the brightness curve mirrored about white, encode.
inline std::array<uint8_t, 256> exposureTableByHand(int value)
{
    auto decode = [](double x) { return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); };
    auto encode = [](double x) { return x <= 0.00304 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055; };
    double p = 0.014 * value;
    p = value < 0 ? 1.0 / (1.0 - p) : 1.0 + p;
    const double toe = std::pow(0.018, p) / 0.018;
    std::array<int, 4096> curve{};
    for (int k = 0; k < 4096; ++k) {
        const double x = k / 4095.0;
        const double y = x <= 0.018 ? toe * x : std::pow(x, p);
        curve[4095 - k] = 4095 - std::clamp(int(y * 4095 + 0.5), 0, 65535);
    }
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const int linear = int(decode(v / 255.0) * 4095 + 0.5);
        const int mapped = std::clamp(curve[linear], 0, 4095);
        table[v] = uint8_t(std::clamp(mapped == 0 ? 0 : int(encode(mapped / 4095.0) * 255 + 0.5), 0, 255));
    }
    return table;
}

} // namespace adjust_test
