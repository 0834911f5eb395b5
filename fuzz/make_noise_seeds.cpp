// Writes serialised noise configurations that the engine itself estimates
// from small noisy photos, as seeds of the noise-configuration fuzz target.
//     make_noise_seeds <folder>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engines/denoise/SLDNoise.h"
#include "engines/denoise/SLDenoise.h"
#include "fuzz/NoiseImage.h"

// Estimates the noise of four synthetic photos, each with a fresh engine, loads each result back
// to check that it parses and to learn its length, then writes that many bytes to the folder. The
// first failure ends the run with status 1 and leaves earlier files in place; a wrong argument
// count gives 2.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    struct Photo {
        int32_t width, height;
        int amplitude;
    };
    // Two, three and four luma levels; quiet and noisy.
    const Photo photos[] = {{64, 48, 4}, {64, 48, 24}, {336, 240, 12}, {648, 480, 16}};
    int written = 0;
    for (const Photo& p : photos) {
        void* handle = nullptr;
        if (CreateDenoiseEngine(&handle) != 0 || !handle) {
            std::fprintf(stderr, "make_noise_seeds: no engine handle\n");
            return 1;
        }
        // Width plus amplitude gives seeds 68, 88, 348 and 664, so the two 64x48 photos differ in
        // noise pattern as well as strength.
        pxfuzz::NoisyYuyv photo(p.width, p.height, p.amplitude, uint32_t(p.width + p.amplitude));
        __tag_IMG_OFFSCREEN img = photo.offscreen();
        std::vector<uint8_t> config(SLD_NOISE_CONFIG_BYTES);
        const int64_t rc = NoiseEstimation(handle, &img, config.data());
        // Released before rc is checked, so the failure return below leaves no handle behind.
        ReleaseDenoieEngine(handle);
        if (rc != 0) {
            std::fprintf(stderr, "make_noise_seeds: estimation failed on %dx%d (%lld)\n", p.width, p.height,
                         static_cast<long long>(rc));
            return 1;
        }
        // Only the bytes the configuration takes; the engine pads with zeros.
        SLDImgNoiseConfig cfg{};
        if (SLDCreateImgNoiseConfig(nullptr, &cfg) != SLD_OK
            || SLDReadImgNoiseConfigFromMem(config.data(), &cfg) != SLD_OK) {
            std::fprintf(stderr, "make_noise_seeds: the estimate does not load\n");
            return 1;
        }
        // Computed from cfg, so it has to come before cfg is released.
        const size_t bytes = SLDNoiseConfigBytes(&cfg);
        SLDReleaseImgNoiseConfig(nullptr, &cfg);
        // The amplitude keeps the two 64x48 results apart: estimate-64x48-4.bin and
        // estimate-64x48-24.bin.
        const std::string name = std::string(argv[1]) + "/estimate-" + std::to_string(p.width) + "x"
                                 + std::to_string(p.height) + "-" + std::to_string(p.amplitude) + ".bin";
        FILE* f = std::fopen(name.c_str(), "wb");
        // fclose is checked too, since buffered bytes may fail to be written only at closing.
        if (!f || std::fwrite(config.data(), 1, bytes, f) != bytes || std::fclose(f) != 0) {
            std::fprintf(stderr, "make_noise_seeds: cannot write %s\n", name.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("make_noise_seeds: %d configurations\n", written);
    return 0;
}
