/*
 * Applies a chain of colour and tone steps to an 8-bit BGR image in place, from one set of
 * settings guarded by a mutex. A run does not execute a step when it reaches it: it queues row
 * functions in a RowChain, which merges neighbouring byte tables, and a pass then sends each row
 * through the whole queue. An extra pass is made only where a later step needs finished pixels:
 * the first exposure analysis, the luma plane for the sharpening, and the source of the lens blur.
 * Engines and buffers are made on first need and kept for later runs.
 */
#include "engines/tone/PXLomoEngine.h"

#include "engines/tone/ACEEngine.h"
#include "engines/tone/AWBEngine.h"
#include "engines/tone/PhotoFilters.h"
#include "engines/tone/ToneRows.h"
#include "imaging/PXParallel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

// The defaults leave the image as it is: each step of the chain is skipped at these values. A
// white filter counts as no filter, so the opacity of 50 has no effect until a filter colour
// changes.
PXLomoEngineParam::PXLomoEngineParam()
    : effect(0), filterBlue(255), filterGreen(255), filterRed(255), filterOpacity(50),
      preserveLuminosity(true), contrast(0), saturation(0), vignetting(0), blur(0),
      reserved(50), exposure(0), sharpness(0), temperature(5000), tint(10), gamma(0),
      vibrance(0)
{
}

PXLomoEngineParam::PXLomoEngineParam(const PXLomoEngineParam& other) = default;

// The fields are copied by hand, so a new field has to be added here as well as to the constructor
// and isDefaultSettings; the copy constructor takes it up by itself.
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

// Repeats the constructor's values and must change with them. Fields without effect count too: a
// different opacity under a white filter still gives false.
bool PXLomoEngineParam::isDefaultSettings(const PXLomoEngineParam& p)
{
    return p.effect == 0 && p.filterBlue == 255 && p.filterGreen == 255 && p.filterRed == 255
        && p.filterOpacity == 50 && p.preserveLuminosity && p.contrast == 0 && p.saturation == 0
        && p.vignetting == 0 && p.blur == 0 && p.reserved == 50 && p.exposure == 0
        && p.sharpness == 0 && p.temperature == 5000 && p.tint == 10 && p.gamma == 0
        && p.vibrance == 0;
}

// ---------------------------------------------------------------------------

PXNoiseState::PXNoiseState(uint64_t seed) : m_state(seed) {}

// The state advances before it is mixed, so seed 0 does not return 0 first. The sums and products
// rely on unsigned 64-bit wrap-around.
uint32_t PXNoiseState::next()
{
    // splitmix64: a full-period 64-bit walk, each step mixed into 32 bits.
    uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    // Takes the upper half of the mixed value.
    return uint32_t((z ^ (z >> 31)) >> 32);
}

double noise(PXNoiseState& state)
{
    // For example, 0 gives 0.5, 2147483648 gives 1.0, and the largest draw stays just below 1.5.
    return double(state.next()) * (1.0 / 2147483648.0) * 0.5 + 0.5;
}

double colorBlend(double a, double b, double c)
{
    return (1.0 - a) * c + a * b;
}

// ---------------------------------------------------------------------------

struct PXLomoEngine::Buffers
{
    // Filled by one pass and read by the next, so it must not be resized or rewritten between the
    // two.
    tone::ToneBuffer luma;           // the sharpening's luma plane
    tone::ToneBuffer sharpenRows;    // its bands' rows
    tone::LensBlurBuffers blur;
};

PXLomoEngine::PXLomoEngine(int width, int height)
    : m_width(width), m_height(height), m_buffers(new Buffers)
{
    std::srand(unsigned(std::time(nullptr)));
}

PXLomoEngine::~PXLomoEngine()
{
    // A run in progress on another thread holds this lock to its end, so its buffers and engines
    // are not released under it.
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
    // A run holds the same lock throughout, so new settings take effect with the next run and
    // never halfway through one.
    std::lock_guard<std::mutex> locker(m_lock);
    m_param = param;
}

float PXLomoEngine::roundGamma(int value)
{
    // Maps -20 to a power of 0.1 and 100 to 5.0. A value of 0 gives about 0.917 rather than 1,
    // which is why the chain has to skip gamma at 0 instead of relying on an identity table.
    const float q = float(value + 20) / 120.0f;
    return float(double(q) * 4.9 + double(0.1f));
}

int PXLomoEngine::roundLensBlur(int value)
{
    // Truncates: 28 gives 1.96 and so 1, 29 gives 2, 100 gives 7. As the chain blurs only from two
    // levels up, settings 1 to 28 leave the image unblurred.
    return int(double(float(value) * 0.07f));
}

// The caller must hold m_lock. Growing drops the old contents and makes pointers handed out
// earlier invalid. The row size is rounded up to 4 bytes: a width of 10 takes 32 bytes.
uchar* PXLomoEngine::ensureSwap(std::size_t bytes)
{
    // Made for the construction size, and grown when a larger image arrives.
    const std::size_t row = std::size_t((24LL * std::max(m_width, 0) + 31) / 32) * 4;
    bytes = std::max(bytes, row * std::size_t(std::max(m_height, 0)));
    if (m_swap && m_swapSize >= bytes)
        return m_swap;
    // Freed before the new allocation, so both blocks never exist together. The size is cleared
    // first, so a failed allocation leaves a null buffer of size 0 and the next call tries again.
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
    // Asking for 0 bytes gives at least the construction size; an engine built with a zero width
    // or height gets null.
    return ensureSwap(0);
}

bool PXLomoEngine::ensureExposureEngine(uchar* data, int width, int height, int stride)
{
    // The handle also marks the measurement as done: later images on the same engine reuse the
    // first one's analysis.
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

// Called before runLomo, this measures the untouched image; otherwise the first run that needs it
// measures the image after vibrance, contrast and saturation.
int PXLomoEngine::analysisExposure(uchar* data, int width, int height, int stride)
{
    std::lock_guard<std::mutex> locker(m_lock);
    // The stride test also turns away negative strides, so rows must be stored top down.
    if (!data || width <= 0 || height <= 0 || stride < width * 3)
        return TONE_ERR_ARG;
    return ensureExposureEngine(data, width, height, stride) ? TONE_OK : TONE_ERR_MEMORY;
}

// ---------------------------------------------------------------------------
// The chain's own steps

namespace {

// Moves each channel away from or toward the pixel's largest one, in proportion to its distance
// from it and to the pixel's spread. With k = -64, B 100, G 120, R 200 has maximum 200 and average
// 135, so sv is -4160: B falls by 26 to 74, G by 21 to 99, and R stays. Grey pixels do not change.
TONE_BODY void vibrancePixelsBody(const uchar* s, uchar* d, int width, int k)
{
    tone::forPixelPieces(s, d, width, [k](int* bb, int* gg, int* rr, int n, int) TONE_LAMBDA {
        for (int i = 0; i < n; ++i) {
            const int b = bb[i], g = gg[i], r = rr[i];
            const int m = std::max(b, std::max(g, r));
            const int a = (b + 2 * g + r) >> 2;
            // The average never exceeds the maximum, so the sign comes from k alone: a negative k
            // pushes the smaller channels down, which strengthens the colour.
            const int sv = (m - a) * k;
            // The largest channel moves by ((m - m) x sv) >> 14 = 0: every
            // channel can take the same formula.
            bb[i] = std::min(255, std::max(0, b + (((m - b) * sv) >> 14)));
            gg[i] = std::min(255, std::max(0, g + (((m - g) * sv) >> 14)));
            rr[i] = std::min(255, std::max(0, r + (((m - r) * sv) >> 14)));
        }
    });
}
TONE_KERNEL(vibrancePixels, (const uchar* s, uchar* d, int width, int k), (s, d, width, k))

} // namespace

void tone::vibranceRow(const uchar* s, uchar* d, int width, int value)
{
    // The sign is turned here: value 100 becomes k = -128 and -100 becomes 128. The callers clamp
    // the value beforehand.
    vibrancePixels(s, d, width, int(-value * 1.28));
}

// Works on the middle of each code's interval, so power 1 returns every code unchanged. With power
// 2, code 128 becomes 64; powers above 1 darken the midtones and powers below 1 lighten them.
void tone::gammaTable(float power, uint8_t table[256])
{
    for (int i = 0; i < 256; ++i) {
        const float v = std::pow((float(i) + 0.5f) / 256.0f, power) * 256.0f - 0.5f;
        table[i] = uchar(std::clamp(int(v), 0, 255));
    }
}

void tone::sepiaRow(uchar* p, int width)
{
    // Limits to 0..255 before truncating. White comes out as B 238, G 255, R 255: the blue weights
    // add up to 0.937, the other two sums exceed 1 and are cut.
    auto toByte = [](double v) {
        const float f = std::min(float(v), 255.0f);
        return uchar(f > 0.0f ? int(f) : 0);
    };
    for (int x = 0; x < width; ++x, p += 3) {
        // All three channels are read before any is written, since each result depends on all of
        // them.
        const double b = p[0], g = p[1], r = p[2];
        p[0] = toByte(0.272 * r + 0.534 * g + 0.131 * b);
        p[1] = toByte(0.349 * r + 0.686 * g + 0.168 * b);
        p[2] = toByte(0.393 * r + 0.769 * g + 0.189 * b);
    }
}

// Uses no member state and so takes no lock. src and dst may be the same buffer.
void PXLomoEngine::vibrance(uchar* src, uchar* dst, int width, int height, int stride, int value)
{
    if (!src || !dst || width <= 0 || height <= 0 || stride < width * 3)
        return;
    value = std::clamp(value, -100, 100);
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            tone::vibranceRow(src + std::ptrdiff_t(y) * stride, dst + std::ptrdiff_t(y) * stride, width, value);
    });
}

void PXLomoEngine::gammaTransform(uchar* src, uchar* dst, int width, int height, int stride, float power)
{
    if (!src || !dst || width <= 0 || height <= 0 || stride < width * 3)
        return;
    uint8_t table[256];
    tone::gammaTable(power, table);
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar* s = src + std::ptrdiff_t(y) * stride;
            uchar* d = dst + std::ptrdiff_t(y) * stride;
            // The table is applied in place on dst, so the row is copied first unless both are the
            // same. Only the pixels are copied; dst keeps its own row padding.
            if (s != d)
                std::memcpy(d, s, std::size_t(width) * 3);
            tone::mapBytes(d, std::size_t(width) * 3, table);
        }
    });
}

void PXLomoEngine::oldPhoto(uchar* data, int width, int height, int stride)
{
    if (!data || width <= 0 || height <= 0 || stride < width * 3)
        return;
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            tone::sepiaRow(data + std::ptrdiff_t(y) * stride, width);
    });
}

// ---------------------------------------------------------------------------
// The chain

namespace {

bool isIdentity(const uint8_t t[256])
{
    for (int i = 0; i < 256; ++i)
        if (t[i] != i)
            return false;
    return true;
}

// The per-pixel steps of one pass over the image, in order. Byte tables in a
// row become one table; a table just before the white balance is folded into
// the balance's input tables, tables around the saturation into its own.
class RowChain
{
public:
    // Tables that follow a saturation directly all go into its output, so no table is pending
    // while m_saturation is set.
    void table(const uint8_t t[256])
    {
        if (m_saturation && !m_hasTable) {
            m_saturation->foldOutput(t);   // right after the saturation: into its output
            return;
        }
        if (m_hasTable) {
            tone::composeTables(m_table, t, m_table);
        } else {
            std::memcpy(m_table, t, sizeof m_table);
            m_hasTable = true;
        }
    }

    void step(tone::RowStep s)
    {
        // The pending table comes earlier in the order, so it must become a step before the new
        // one is added.
        flushTable();
        m_steps.push_back(std::move(s));
        // The saturation is no longer the last step; folding a later table into it would move that
        // table ahead of this step.
        m_saturation.reset();
    }

    void saturation(std::shared_ptr<tone::SaturationRows> rows)
    {
        // If the saturation declines the table, it stays pending and step() places it in front as
        // a step of its own.
        if (m_hasTable && rows->foldInput(m_table))
            m_hasTable = false;
        // The queued step and m_saturation share one object, so a table folded in later reaches
        // the step already in the queue. m_saturation is set after step() because step() clears
        // it.
        step([rows](uchar* row, int width, int) { rows->apply(row, width); });
        m_saturation = std::move(rows);
    }

    void whiteBalance(std::shared_ptr<tone::WhiteBalanceRows> balance)
    {
        if (m_hasTable) {
            balance->foldInput(m_table);
            m_hasTable = false;
        }
        // Added directly rather than through step(), as no table can be pending here.
        m_steps.push_back([balance](uchar* row, int width, int) { balance->apply(row, width); });
        m_saturation.reset();
    }

    // Makes a pending table a step of its own: run() then covers everything.
    void close() { flushTable(); }

    // A pending identity table counts as work until close() drops it.
    bool empty() const { return !m_hasTable && m_steps.empty(); }

    // Ignores a pending table, so close() must come first. Several threads call it at once on
    // different rows.
    void run(uchar* row, int width, int y) const
    {
        for (const tone::RowStep& s : m_steps)
            s(row, width, y);
    }

    void clear()
    {
        m_steps.clear();
        m_hasTable = false;
        // Without this, a table of the next pass could be folded into a saturation that has
        // already run, and be lost.
        m_saturation.reset();
    }

private:
    void flushTable()
    {
        if (!m_hasTable)
            return;
        m_hasTable = false;
        if (isIdentity(m_table))
            return;
        // The steps get their own copy, because m_table is reused for the next table.
        auto t = std::make_shared<std::vector<uint8_t>>(m_table, m_table + 256);
        m_steps.push_back([t](uchar* row, int width, int) { tone::mapBytes(row, std::size_t(width) * 3, t->data()); });
    }

    bool m_hasTable = false;
    uint8_t m_table[256];
    std::vector<tone::RowStep> m_steps;
    std::shared_ptr<tone::SaturationRows> m_saturation;   // while it is the last step
};

} // namespace

bool PXLomoEngine::runLomo(uchar* data, int width, int height, int stride)
{
    // Held for the whole run, since the settings, engines and buffers are all used throughout.
    std::lock_guard<std::mutex> locker(m_lock);
    if (!data || width <= 0 || height <= 0 || stride < width * 3)
        return false;
    try {
        return runSteps(data, width, height, stride);
    } catch (const std::bad_alloc&) {
        // Passes already finished stay in the image, so after a false result it may be partly
        // processed.
        return false;
    }
}

// The caller must hold m_lock. A step that cannot run sets ok to false and the rest still go
// ahead; only bad_alloc ends the run early.
bool PXLomoEngine::runSteps(uchar* data, int width, int height, int stride)
{
    const PXLomoEngineParam& p = m_param;
    bool ok = true;
    RowChain chain;

    // A pass over the image: the sharpening first when one is pending (it
    // reads the luma plane of the pass before), then the chain's steps on
    // each row. With `out` the rows go there and the image keeps its bytes;
    // with `luma` the luma of each finished row is kept for a sharpening.
    int sharpenAmount = 0;
    auto pass = [&](uchar* out, uint8_t* luma) {
        chain.close();
        auto finish = [&](uchar* row, int, int y) {
            if (out) {
                uchar* o = out + std::ptrdiff_t(y) * stride;
                // Copies the padding too, because the swap may later be copied back whole. The
                // buffer must therefore hold a full stride for the last row as well.
                std::memcpy(o, row, std::size_t(stride));
                row = o;
            }
            chain.run(row, width, y);
            if (luma)
                tone::unsharpLumaRow(row, width, luma + std::ptrdiff_t(y) * width);
        };
        if (sharpenAmount != 0) {
            // Asks for no new space, to get the plane that the previous pass filled.
            const uint8_t* plane = m_buffers->luma.reserve(0);
            const int bands = std::max(1, PXParallelBandCount(height));
            const std::size_t bandBytes = tone::unsharpBandBytes(width);
            // Each band works in its own slice, so bands running together do not overwrite each
            // other's rows.
            uint8_t* rows = m_buffers->sharpenRows.reserve(bandBytes * std::size_t(bands));
            if (!rows)
                throw std::bad_alloc();
            PXParallelBands(height, bands, [&](int band, int y0, int y1) {
                tone::unsharpBand(data, stride, plane, width, height, sharpenAmount, y0, y1,
                                  rows + std::size_t(band) * bandBytes, finish);
            });
            sharpenAmount = 0;
        } else if (!chain.empty() || out || luma) {
            // With nothing queued and no output wanted, the image is not touched at all.
            PXParallelRows(height, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y)
                    finish(data + std::ptrdiff_t(y) * stride, width, y);
            });
        }
        chain.clear();
    };

    // 1. Vibrance.
    if (p.vibrance != 0) {
        const int value = std::clamp(p.vibrance, -100, 100);
        chain.step([value](uchar* row, int w, int) { tone::vibranceRow(row, row, w, value); });
    }

    // 2. Contrast and saturation.
    if (p.contrast != 0) {
        uint8_t t[256];
        tone::contrastTable(p.contrast, t);
        chain.table(t);
    }
    if (p.saturation < -100 || p.saturation > 100) {
        ok = false;   // the contrast has run; the saturation is refused
    } else if (p.saturation != 0) {
        chain.saturation(std::make_shared<tone::SaturationRows>(p.saturation));
    }

    // 3. Exposure and sharpness; the image is analysed once, on first need,
    // as the steps before leave it.
    if (p.exposure != 0 || p.sharpness != 0) {
        // The analysis reads the image itself, so queued steps must be carried out first. Once the
        // engine exists, this pass is saved and tables go on merging.
        if (!m_exposure && !chain.empty())
            pass(nullptr, nullptr);
        if (ensureExposureEngine(data, width, height, stride)) {
            if (p.exposure != 0) {
                uint8_t t[256];
                tone::brightnessBytes(m_exposure, p.exposure, t);
                chain.table(t);
            }
            // An image under 5 pixels in either direction is left unsharpened, and this does not
            // count as a failure.
            if (p.sharpness != 0 && width >= 5 && height >= 5) {
                // The sharpening reads the luma of its neighbours' rows: a
                // pass makes all of it, and the next pass sharpens.
                if (uint8_t* luma = m_buffers->luma.reserve(std::size_t(width) * height)) {
                    pass(nullptr, luma);
                    // Set only after the pass; set earlier, that pass would itself sharpen from a
                    // plane not yet filled.
                    sharpenAmount = p.sharpness;
                } else {
                    ok = false;
                }
            }
        } else {
            ok = false;
        }
    }

    // 4. Gamma.
    if (p.gamma != 0) {
        const float g = roundGamma(p.gamma);
        // A power of 0 would turn every code into 255.
        if (g != 0.0f) {
            uint8_t t[256];
            tone::gammaTable(g, t);
            chain.table(t);
        }
    }

    // 5. White balance (the custom mode reads no pixels).
    if (p.temperature != 5000 || p.tint != 10) {
        if (!m_whiteBalance) {
            AWBHandle* handle = nullptr;
            if (AWB_WHITEBALANCE_Init(&handle) == TONE_OK)
                m_whiteBalance = handle;
        }
        if (m_whiteBalance) {
            ToneImage image{width, height, TONE_FORMAT_BGR8, stride, data};
            auto balance = std::make_shared<tone::WhiteBalanceRows>();
            if (tone::prepareWhiteBalance(m_whiteBalance, AWBModeParam{AWB_MODE_CUSTOM, p.temperature}, p.tint,
                                          &image, balance.get()) == TONE_OK)
                chain.whiteBalance(balance);
            else
                ok = false;
        } else {
            ok = false;
        }
    }

    // 6. Look.
    if (p.effect == 1)
        chain.step([](uchar* row, int w, int) { tone::crossProcessRow(row, w); });
    else if (p.effect == 2)
        chain.step([](uchar* row, int w, int) { tone::blackAndWhiteRow(row, w); });
    else if (p.effect == 3)
        chain.step([](uchar* row, int w, int) { tone::sepiaRow(row, w); });

    // 7. Colour filter.
    if ((p.filterRed != 255 || p.filterGreen != 255 || p.filterBlue != 255) && p.filterOpacity > 0) {
        // Only the low 8 bits of each colour are kept: 300 becomes 44.
        auto filter = std::make_shared<tone::ColourFilterRows>(unsigned(p.filterRed) & 0xff, unsigned(p.filterGreen) & 0xff,
                                                               unsigned(p.filterBlue) & 0xff, p.filterOpacity,
                                                               p.preserveLuminosity);
        chain.step([filter](uchar* row, int w, int) { filter->apply(row, w); });
    }

    std::shared_ptr<tone::VignetteRows> vignette;
    if (p.vignetting > 0)
        vignette = std::make_shared<tone::VignetteRows>(width, height, p.vignetting);
    // Holds a null pointer when there is no vignetting, so it may be used only where vignette has
    // been tested.
    auto vignetteStep = [vignette](uchar* row, int w, int y) { vignette->apply(row, w, y); };

    // 8. Lens blur from the swap buffer, which the pass before fills (fewer
    // than two levels give the image back as it is), with the vignetting on
    // each of its rows.
    bool vignetted = false;
    if (p.blur >= 1) {
        const std::size_t bytes = std::size_t(stride) * std::size_t(height);
        if (uchar* swap = ensureSwap(bytes)) {
            const int levels = roundLensBlur(p.blur);
            // Below two levels no pass is made here; the queued steps wait for the last one.
            if (levels >= 2) {
                pass(swap, nullptr);
                const tone::RowStep after = vignette ? tone::RowStep(vignetteStep) : tone::RowStep();
                if (tone::lensBlur(swap, width, height, stride, data, levels, 50, &m_buffers->blur, after)) {
                    vignetted = true;
                } else {
                    // Puts back the result of the earlier steps, which exists only in the swap by
                    // now. vignetted stays false, so the vignetting is still applied below.
                    std::memcpy(data, swap, bytes);
                    ok = false;
                }
            }
        } else {
            ok = false;
        }
    }

    // 9. Vignetting.
    if (vignette && !vignetted)
        chain.step(vignetteStep);

    // Carries out whatever is still queued, including a sharpening that no later pass has picked
    // up.
    pass(nullptr, nullptr);
    return ok;
}
