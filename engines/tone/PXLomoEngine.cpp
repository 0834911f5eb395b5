#include "engines/tone/PXLomoEngine.h"

#include "engines/tone/ACEEngine.h"
#include "engines/tone/AWBEngine.h"
#include "engines/tone/PhotoFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

PXLomoEngineParam::PXLomoEngineParam()
    : effect(0), filterBlue(255), filterGreen(255), filterRed(255), filterOpacity(50),
      preserveLuminosity(true), contrast(0), saturation(0), vignetting(0), blur(0),
      reserved(50), exposure(0), sharpness(0), temperature(5000), tint(10), gamma(0),
      vibrance(0)
{
}

PXLomoEngineParam::PXLomoEngineParam(const PXLomoEngineParam& other) = default;

PXLomoEngineParam& PXLomoEngineParam::operator=(const PXLomoEngineParam& other)
{
    if (this == &other)
        return *this;
    effect = other.effect;
    filterBlue = other.filterBlue;
    filterGreen = other.filterGreen;
    filterRed = other.filterRed;
    filterOpacity = other.filterOpacity;
    preserveLuminosity = other.preserveLuminosity;
    contrast = other.contrast;
    saturation = other.saturation;
    vignetting = other.vignetting;
    blur = other.blur;
    reserved = other.reserved;
    exposure = other.exposure;
    sharpness = other.sharpness;
    temperature = other.temperature;
    tint = other.tint;
    gamma = other.gamma;
    vibrance = other.vibrance;
    return *this;
}

bool PXLomoEngineParam::isDefaultSettings(const PXLomoEngineParam& p)
{
    return p.effect == 0 && p.filterBlue == 255 && p.filterGreen == 255 && p.filterRed == 255
        && p.filterOpacity == 50 && p.preserveLuminosity && p.contrast == 0 && p.saturation == 0
        && p.vignetting == 0 && p.blur == 0 && p.reserved == 50 && p.exposure == 0
        && p.sharpness == 0 && p.temperature == 5000 && p.tint == 10 && p.gamma == 0
        && p.vibrance == 0;
}

// ---------------------------------------------------------------------------

PXLomoEngine::PXLomoEngine(int width, int height)
    : m_width(width), m_height(height)
{
    std::srand(unsigned(std::time(nullptr)));
}

PXLomoEngine::~PXLomoEngine()
{
    std::lock_guard<std::mutex> locker(m_lock);
    std::free(m_swap);
    m_swap = nullptr;
    if (m_exposure)
        ACE_EXP_Uninit(m_exposure);
    if (m_whiteBalance)
        AWB_WHITEBALANCE_Uninit(m_whiteBalance);
    m_exposure = nullptr;
    m_whiteBalance = nullptr;
}

void PXLomoEngine::setEngineParam(const PXLomoEngineParam& param)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_param = param;
}

float PXLomoEngine::roundGamma(int value)
{
    const float q = float(value + 20) / 120.0f;
    return float(double(q) * 4.9 + double(0.1f));
}

int PXLomoEngine::roundLensBlur(int value)
{
    return int(double(float(value) * 0.07f));
}

uchar* PXLomoEngine::ensureSwap(std::size_t bytes)
{
    // Made for the construction size, and grown when a larger image arrives.
    const std::size_t row = std::size_t((24LL * std::max(m_width, 0) + 31) / 32) * 4;
    bytes = std::max(bytes, row * std::size_t(std::max(m_height, 0)));
    if (m_swap && m_swapSize >= bytes)
        return m_swap;
    std::free(m_swap);
    m_swapSize = 0;
    m_swap = bytes ? static_cast<uchar*>(std::malloc(bytes)) : nullptr;
    if (m_swap)
        m_swapSize = bytes;
    return m_swap;
}

const void* PXLomoEngine::swapingData()
{
    std::lock_guard<std::mutex> locker(m_lock);
    return ensureSwap(0);
}

bool PXLomoEngine::ensureExposureEngine(uchar* data, int width, int height, int stride)
{
    if (m_exposure)
        return true;
    ACEHandle* handle = nullptr;
    if (ACE_EXP_Init(&handle) != TONE_OK || !handle)
        return false;
    m_exposure = handle;
    ToneImage image{width, height, TONE_FORMAT_BGR8, stride, data};
    ACE_PreExpEffectImage(m_exposure, &image);
    ACE_Analysis(m_exposure);
    return true;
}

int PXLomoEngine::analysisExposure(uchar* data, int width, int height, int stride)
{
    std::lock_guard<std::mutex> locker(m_lock);
    if (!data || width <= 0 || height <= 0 || stride < width * 3)
        return TONE_ERR_ARG;
    return ensureExposureEngine(data, width, height, stride) ? TONE_OK : TONE_ERR_MEMORY;
}

void PXLomoEngine::vibrance(uchar* src, uchar* dst, int width, int height, int stride, int value)
{
    if (!src || !dst || width <= 0 || height <= 0 || stride < width * 3)
        return;
    value = std::clamp(value, -100, 100);
    const int k = int(-value * 1.28);
    for (int y = 0; y < height; ++y) {
        const uchar* s = src + std::ptrdiff_t(y) * stride;
        uchar* d = dst + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x, s += 3, d += 3) {
            const int b = s[0], g = s[1], r = s[2];
            const int m = std::max({b, g, r});
            const int a = (b + 2 * g + r) >> 2;
            const int sv = (m - a) * k;
            int ob = b, og = g, orr = r;
            if (b != m)
                ob = b + (((m - b) * sv) >> 14);
            if (g != m)
                og = g + (((m - g) * sv) >> 14);
            if (r < std::max(b, g))
                orr = r + (((m - r) * sv) >> 14);
            d[0] = uchar(std::clamp(ob, 0, 255));
            d[1] = uchar(std::clamp(og, 0, 255));
            d[2] = uchar(std::clamp(orr, 0, 255));
        }
    }
}

void PXLomoEngine::gammaTransform(uchar* src, uchar* dst, int width, int height, int stride, float power)
{
    if (!src || !dst || width <= 0 || height <= 0 || stride < width * 3)
        return;
    uchar table[256];
    for (int i = 0; i < 256; ++i) {
        const float v = std::pow((float(i) + 0.5f) / 256.0f, power) * 256.0f - 0.5f;
        table[i] = uchar(std::clamp(int(v), 0, 255));
    }
    for (int y = 0; y < height; ++y) {
        const uchar* s = src + std::ptrdiff_t(y) * stride;
        uchar* d = dst + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width * 3; ++x)
            d[x] = table[s[x]];
    }
}

void PXLomoEngine::oldPhoto(uchar* data, int width, int height, int stride)
{
    if (!data || width <= 0 || height <= 0 || stride < width * 3)
        return;
    auto toByte = [](double v) {
        const float f = std::min(float(v), 255.0f);
        return uchar(f > 0.0f ? int(f) : 0);
    };
    for (int y = 0; y < height; ++y) {
        uchar* p = data + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x, p += 3) {
            const double b = p[0], g = p[1], r = p[2];
            p[0] = toByte(0.272 * r + 0.534 * g + 0.131 * b);
            p[1] = toByte(0.349 * r + 0.686 * g + 0.168 * b);
            p[2] = toByte(0.393 * r + 0.769 * g + 0.189 * b);
        }
    }
}

bool PXLomoEngine::runLomo(uchar* data, int width, int height, int stride)
{
    std::lock_guard<std::mutex> locker(m_lock);
    if (!data || width <= 0 || height <= 0 || stride < width * 3)
        return false;
    const PXLomoEngineParam& p = m_param;
    bool ok = true;

    // 1. Vibrance.
    if (p.vibrance != 0)
        vibrance(data, data, width, height, stride, p.vibrance);

    // 2. Contrast and saturation.
    if (p.contrast != 0 || p.saturation != 0) {
        if (!ExecuteContrastSaturationImage(data, width, height, stride, p.contrast, p.saturation))
            ok = false;
    }

    // 3. Exposure and sharpness; the image is analysed once, on first need.
    if (p.exposure != 0 || p.sharpness != 0) {
        if (ensureExposureEngine(data, width, height, stride)) {
            ToneImage image{width, height, TONE_FORMAT_BGR8, stride, data};
            if (p.exposure != 0 && ACE_RunBrightnessEffectImage(m_exposure, p.exposure, &image) != TONE_OK)
                ok = false;
            if (p.sharpness != 0 && ACE_RunSharpnessEffectImage(m_exposure, p.sharpness, &image) != TONE_OK)
                ok = false;
        } else {
            ok = false;
        }
    }

    // 4. Gamma.
    if (p.gamma != 0) {
        const float g = roundGamma(p.gamma);
        if (g != 0.0f)
            gammaTransform(data, data, width, height, stride, g);
    }

    // 5. White balance.
    if (p.temperature != 5000 || p.tint != 10) {
        if (!m_whiteBalance) {
            AWBHandle* handle = nullptr;
            if (AWB_WHITEBALANCE_Init(&handle) == TONE_OK)
                m_whiteBalance = handle;
        }
        if (m_whiteBalance) {
            ToneImage image{width, height, TONE_FORMAT_BGR8, stride, data};
            if (AWB_RunWhiteBalanceEffectImage(m_whiteBalance, AWBModeParam{AWB_MODE_CUSTOM, p.temperature},
                                               p.tint, &image) != TONE_OK)
                ok = false;
        } else {
            ok = false;
        }
    }

    // 6. Look.
    if (p.effect == 1) {
        ExecuteCrossProcessingImage(data, width, height, stride);
    } else if (p.effect == 2) {
        ExecuteBlackAndWhite(data, width, height, stride);
    } else if (p.effect == 3) {
        oldPhoto(data, width, height, stride);
    }

    // 7. Colour filter.
    if (p.filterRed != 255 || p.filterGreen != 255 || p.filterBlue != 255) {
        if (!ExecutePhotoFilterImage(data, width, height, stride, unsigned(p.filterRed) & 0xff,
                                     unsigned(p.filterGreen) & 0xff, unsigned(p.filterBlue) & 0xff,
                                     p.filterOpacity, p.preserveLuminosity))
            ok = false;
    }

    // 8. Lens blur from a copy of the image in the swap buffer.
    if (p.blur >= 1) {
        const std::size_t bytes = std::size_t(stride) * std::size_t(height);
        if (uchar* swap = ensureSwap(bytes)) {
            std::memcpy(swap, data, bytes);
            if (!ExecuteLensBlur(swap, width, height, stride, data, roundLensBlur(p.blur), 50))
                ok = false;
        } else {
            ok = false;
        }
    }

    // 9. Vignetting.
    if (p.vignetting != 0)
        ExecuteVignetting(data, width, height, stride, p.vignetting);

    return ok;
}
