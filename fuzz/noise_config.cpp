// The noise-reduction engine's serialised noise configuration (at most 4096
// bytes, as PXDenoiseEngine takes it for its noise profile): read from a
// buffer of exactly the input's size and from the engine's padded
// 4096-byte form, written back and read again; and when it loads, used by a
// PXDenoiseEngine on small noisy photos, as the Adjust controller calls it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sched.h>

#include "engines/denoise/PXDenoiseEngine.h"
#include "engines/denoise/SLDNoise.h"
#include "engines/denoise/SLDThread.h"
#include "fuzz/NoiseImage.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "noise configuration: %s\n", what);
    std::abort();
}

struct Config
{
    Config()
    {
        if (SLDCreateImgNoiseConfig(nullptr, &cfg) != SLD_OK)
            fail("cannot make a configuration");
    }
    ~Config() { SLDReleaseImgNoiseConfig(nullptr, &cfg); }
    SLDImgNoiseConfig cfg{};
};

// Denoises `photo` with a new engine holding `profile`; the result must be
// success or one of the engine's (negative) error codes.
void denoiseWith(const uint8_t* profile, pxfuzz::NoisyYuyv& photo, int lumaLevel, int colorLevel)
{
    PXDenoiseEngine engine(profile);
    if (!engine.hasHandle())
        fail("no engine handle");
    engine.setDenoiseLuminLevel(lumaLevel);
    engine.setDenoiseColorLevel(colorLevel);
    pxfuzz::NoisyYuyv out(photo.width, photo.height, 0, 0);
    __tag_IMG_OFFSCREEN src = photo.offscreen();
    __tag_IMG_OFFSCREEN dst = out.offscreen();
    if (engine.denoise(&src, &dst) > 0)
        fail("denoise returned a positive code");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The engine's four workers take turns on one CPU: the fuzzer's tables
    // of recent comparisons, written from several CPUs at once, would make
    // every run some fifty times slower. The workers still run concurrently.
    const int cpu = sched_getcpu();
    if (cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof(one), &one);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > SLD_NOISE_CONFIG_BYTES)
        return 0;

    // Exactly the input's bytes, so that a read past them is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(exact.get(), data, size);
    Config fromExact;
    const int32_t exactRc = SLDReadImgNoiseConfigFromMemEx(exact.get(), size, &fromExact.cfg);

    // The engine's form: 4096 bytes, the rest zero.
    std::unique_ptr<uint8_t[]> padded(new uint8_t[SLD_NOISE_CONFIG_BYTES]());
    if (size)
        std::memcpy(padded.get(), data, size);
    Config loaded;
    const int32_t rc = SLDReadImgNoiseConfigFromMem(padded.get(), &loaded.cfg);
    if (exactRc == SLD_OK && rc != SLD_OK)
        fail("a configuration that fits its bytes does not load from the padded buffer");
    if (rc != SLD_OK)
        return 0;

    // What loads writes back within the buffer, and reads back the same.
    if (SLDNoiseConfigBytes(&loaded.cfg) > SLD_NOISE_CONFIG_BYTES)
        fail("a loaded configuration does not fit the buffer");
    std::unique_ptr<uint8_t[]> saved(new uint8_t[SLD_NOISE_CONFIG_BYTES]());
    if (SLDSaveMemFromImgNoiseConfig(saved.get(), &loaded.cfg) != SLD_OK)
        fail("a loaded configuration cannot be saved");
    Config again;
    if (SLDReadImgNoiseConfigFromMemEx(saved.get(), SLDNoiseConfigBytes(&loaded.cfg), &again.cfg) != SLD_OK)
        fail("a saved configuration does not load");
    std::unique_ptr<uint8_t[]> savedAgain(new uint8_t[SLD_NOISE_CONFIG_BYTES]());
    if (SLDSaveMemFromImgNoiseConfig(savedAgain.get(), &again.cfg) != SLD_OK
        || std::memcmp(saved.get(), savedAgain.get(), SLD_NOISE_CONFIG_BYTES) != 0)
        fail("a configuration does not survive saving and loading");

    // The Adjust panel's levels come from its sliders (0..100).
    const int lumaLevel = size > 0 ? data[size - 1] % 101 : 50;
    const int colorLevel = size > 1 ? data[size - 2] % 101 : 50;
    static pxfuzz::NoisyYuyv small(64, 48, 12, 7);
    denoiseWith(padded.get(), small, lumaLevel, colorLevel);
    // A photo that needs three luma levels, when the profile has them.
    if (loaded.cfg.channelCount > 0 && loaded.cfg.channels[0].levelCount >= 3) {
        static pxfuzz::NoisyYuyv larger(336, 240, 12, 11);
        denoiseWith(padded.get(), larger, lumaLevel, colorLevel);
    }
    return 0;
}
