#pragma once

// The Adjust tool's colour and tone chain over a packed 8-bit BGR buffer:
// vibrance, contrast and saturation, exposure and sharpness, gamma, white
// balance, a look (cross processing, black and white, sepia), colour filter,
// lens blur and vignetting, in this order, each skipped at its neutral value.
//
// The chain runs in bands of rows on the process's thread pool and gives the
// same bytes as running its steps one by one over the whole image: the
// per-pixel steps between two neighbourhood steps (the sharpening, the lens
// blur) run one after the other on each row while it is in the cache, with
// consecutive byte tables composed into one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

struct ACEHandle;
struct AWBHandle;
typedef unsigned char uchar;

// The settings of the chain. Neutral white balance is 5000 K with tint 10.
class PXLomoEngineParam
{
public:
    PXLomoEngineParam();
    PXLomoEngineParam(const PXLomoEngineParam& other);
    PXLomoEngineParam& operator=(const PXLomoEngineParam& other);

    // True when every field is at its default.
    static bool isDefaultSettings(const PXLomoEngineParam& param);

    int effect;               // 0 none, 1 cross processing, 2 black and white, 3 sepia
    int filterBlue;           // colour filter, 0..255 each
    int filterGreen;
    int filterRed;
    int filterOpacity;        // 0..100
    bool preserveLuminosity;
    int contrast;             // -100..100
    int saturation;           // -100..100
    int vignetting;           // 0..100
    int blur;                 // 0..100
    int reserved;             // read by no step
    int exposure;             // -100..100
    int sharpness;            // 0..100
    int temperature;          // kelvin, 2000..12000
    int tint;                 // -150..150
    int gamma;                // 0 = off
    int vibrance;             // -100..100
};

class PXLomoEngine
{
public:
    // width and height: the image size the lens blur's swap buffer is made for.
    PXLomoEngine(int width, int height);
    ~PXLomoEngine();
    PXLomoEngine(const PXLomoEngine&) = delete;
    PXLomoEngine& operator=(const PXLomoEngine&) = delete;

    void setEngineParam(const PXLomoEngineParam& param);

    // Applies the current settings to the buffer in place. Returns false,
    // having run every step it could, when the arguments are unusable or a
    // step could not run (an engine or buffer could not be allocated).
    bool runLomo(uchar* data, int width, int height, int stride);

    // Creates the exposure engine and measures the image, once.
    int analysisExposure(uchar* data, int width, int height, int stride);

    void vibrance(uchar* src, uchar* dst, int width, int height, int stride, int value);
    void gammaTransform(uchar* src, uchar* dst, int width, int height, int stride, float power);
    void oldPhoto(uchar* data, int width, int height, int stride);

    // The lens blur's swap buffer, allocated on first use; null when memory is short.
    const void* swapingData();

    static float roundGamma(int value);
    static int roundLensBlur(int value);

private:
    struct Buffers;

    bool ensureExposureEngine(uchar* data, int width, int height, int stride);
    uchar* ensureSwap(std::size_t bytes);
    bool runSteps(uchar* data, int width, int height, int stride);

    ACEHandle* m_exposure = nullptr;
    AWBHandle* m_whiteBalance = nullptr;
    int m_width;
    int m_height;
    uchar* m_swap = nullptr;
    std::size_t m_swapSize = 0;
    std::unique_ptr<Buffers> m_buffers;   // working memory kept between runs
    PXLomoEngineParam m_param;
    std::mutex m_lock;
};

// The state of one noise() sequence: the same seed gives the same values,
// and each state draws independently of every other one and of the C
// library's generator.
class PXNoiseState
{
public:
    explicit PXNoiseState(uint64_t seed);
    uint32_t next();   // the next 32 random bits

private:
    uint64_t m_state;
};

// A random factor in [0.5, 1.5): r x 2^-31 x 0.5 + 0.5 for the next 32 bits r.
double noise(PXNoiseState& state);
// (1 - a) x c + a x b: c moved toward b by a.
double colorBlend(double a, double b, double c);
