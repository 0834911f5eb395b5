/*
 * Wraps one handle of the denoise engine together with the noise configuration it works from. A
 * caller sets the levels, then calls denoise, which hands over the kept configuration or estimates
 * one from the source image, and runs the engine. The configuration lives until clearNoiseData or
 * destruction, and the mutex covers each use of it after construction.
 */
#include "engines/denoise/PXDenoiseEngine.h"

#include "engines/denoise/SLDenoise.h"

#include <cstdlib>
#include <cstring>

PXDenoiseEngine::PXDenoiseEngine()
{
    // A failed creation leaves the handle null; the object stays usable, but its setters and
    // denoise then do nothing.
    if (CreateDenoiseEngine(&m_handle) != 0)
        m_handle = nullptr;
    if (m_handle) {
        SetDenoiserType(m_handle, 0);
        SetDenoiseLevel(m_handle, 0);
        SetDenoiseSharpLevel(m_handle, 0);
    }
}

// The delegated constructor creates the handle first. The profile is copied, so the caller keeps
// its own; should the allocation fail, the first denoise estimates instead.
PXDenoiseEngine::PXDenoiseEngine(const void* noiseProfile) : PXDenoiseEngine()
{
    if (!noiseProfile)
        return;
    m_noiseConfig = static_cast<unsigned char*>(std::malloc(SLD_NOISE_CONFIG_BYTES));
    if (m_noiseConfig)
        std::memcpy(m_noiseConfig, noiseProfile, SLD_NOISE_CONFIG_BYTES);
}

PXDenoiseEngine::~PXDenoiseEngine()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::free(m_noiseConfig);
    m_noiseConfig = nullptr;
    ReleaseDenoieEngine(m_handle);
    m_handle = nullptr;
}

void PXDenoiseEngine::setDenoiseLuminLevel(int level)
{
    // Returning before the level is stored keeps lumaLevel() at 0 for an object without a handle.
    if (!m_handle)
        return;
    m_lumaLevel = level;
    SetDenoiseLuminLevel(m_handle, level);
}

void PXDenoiseEngine::setDenoiseColorLevel(int level)
{
    if (!m_handle)
        return;
    m_chromaLevel = level;
    SetDenoiseColorLevel(m_handle, level);
}

void PXDenoiseEngine::setDenoiseSharpLevel(int level)
{
    if (!m_handle)
        return;
    m_sharpLevel = level;
    SetDenoiseSharpLevel(m_handle, level);
}

void PXDenoiseEngine::setDenoiseLevel(int level)
{
    if (m_handle)
        SetDenoiseLevel(m_handle, level);
}

void PXDenoiseEngine::clearNoiseData()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::free(m_noiseConfig);
    m_noiseConfig = nullptr;
}

int PXDenoiseEngine::denoise(__tag_IMG_OFFSCREEN* src, __tag_IMG_OFFSCREEN* dst)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_handle)
        return 0;
    int64_t rc = 0;
    if (m_noiseConfig) {
        rc = UpdateNoiseConfig(m_handle, m_noiseConfig);
    } else {
        auto* estimate = static_cast<unsigned char*>(std::malloc(SLD_NOISE_CONFIG_BYTES));
        if (!estimate)
            return SLD_ERR_MEMORY;
        // The estimate is kept only on success. After a failure the pointer stays null, so the
        // next call estimates again.
        rc = NoiseEstimation(m_handle, src, estimate);
        if (rc == 0)
            m_noiseConfig = estimate;
        else
            std::free(estimate);
    }
    if (rc != 0)
        return static_cast<int>(rc);
    rc = Denoise(m_handle, src, dst, nullptr, 0);
    if (rc == 0) {
        // The call may have replaced an estimate that lacked its levels;
        // keep what the handle now holds.
        if (const void* held = SL_AccessNoiseConfig(static_cast<SLDenoiserHandle*>(m_handle)))
            std::memcpy(m_noiseConfig, held, SLD_NOISE_CONFIG_BYTES);
    }
    return static_cast<int>(rc);
}
