#pragma once

// The application's front of the noise-reduction engine: one handle with its
// four workers, the noise configuration estimated from the first image it
// denoises (kept for every later call), and the user's luminance, colour and
// sharpen levels.

#include <mutex>

#include "imaging/PXImageOffscreen.h"

// The levels the Adjust panel and the batch dialog fill (0..100 each).
class PXDenoiseParameters
{
public:
    PXDenoiseParameters() = default;
    PXDenoiseParameters(const PXDenoiseParameters&) = default;
    PXDenoiseParameters& operator=(const PXDenoiseParameters&) = default;

    bool isDefault() const { return reserved == 0 && luminLevel == 0 && colorLevel == 0 && sharpLevel == 0; }
    void makeDefault() { reserved = luminLevel = colorLevel = sharpLevel = 0; }

    int reserved = 0;    // stays 0
    int luminLevel = 0;  // luminance noise reduction
    int colorLevel = 0;  // colour noise reduction
    int sharpLevel = 0;  // sharpening; only the batch passes it on
};

class PXDenoiseEngine
{
public:
    PXDenoiseEngine();
    // `noiseProfile`: a serialised noise configuration of 4096 bytes, or null.
    explicit PXDenoiseEngine(const void* noiseProfile);
    ~PXDenoiseEngine();
    PXDenoiseEngine(const PXDenoiseEngine&) = delete;
    PXDenoiseEngine& operator=(const PXDenoiseEngine&) = delete;

    void setDenoiseLuminLevel(int level);
    void setDenoiseColorLevel(int level);
    void setDenoiseSharpLevel(int level);
    void setDenoiseLevel(int level);
    // Forgets the kept noise configuration; the next denoise estimates again.
    void clearNoiseData();

    // Denoises src into dst (same format and size). 0 on success; the
    // engine's negative code otherwise. Without a handle: 0, dst untouched.
    // The first call estimates the noise of src and keeps it for later calls;
    // a kept estimate without the levels a call needs is replaced.
    int denoise(__tag_IMG_OFFSCREEN* src, __tag_IMG_OFFSCREEN* dst);

    bool hasHandle() const { return m_handle != nullptr; }
    // The engine handle of the public functions (null when creation failed).
    void* handle() const { return m_handle; }
    int lumaLevel() const { return m_lumaLevel; }
    int chromaLevel() const { return m_chromaLevel; }
    int sharpLevel() const { return m_sharpLevel; }

private:
    void* m_handle = nullptr;
    unsigned char* m_noiseConfig = nullptr;  // 4096 bytes, malloc'ed
    int m_lumaLevel = 0;
    int m_chromaLevel = 0;
    int m_sharpLevel = 0;
    // Plain (not recursive); guards the kept configuration and each call.
    // A standard mutex, so the engine's sources build without Qt.
    std::mutex m_mutex;
};
