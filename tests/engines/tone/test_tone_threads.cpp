// The tone chain and the engine functions it is built from give the same
// bytes whatever the number of threads, in the plain and in the wide build of
// their kernels, and the same bytes as the single-threaded engines they
// replaced.
//
// The recorded hashes below were made by the single-threaded engines, before
// any of them ran in bands: this test, built against those engines' sources
// and run with PX_PRINT_TONE_HASHES=1 in the environment, prints the tables
// in this file's syntax instead of checking them (where the engines had one
// build and one thread, the other runs are the same). A case whose hash
// changes has changed its output: a new value may be recorded only when that
// change is meant.

#include "engines/tone/ACEEngine.h"
#include "engines/tone/AWBEngine.h"
#include "engines/tone/PXLomoEngine.h"
#include "engines/tone/PhotoFilters.h"
#include "testsupport/tone_settings.h"
#include "engines/tone/ToneRows.h"
#include "imaging/PXParallel.h"

#include "tone_test_util.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Chooses between checking the recorded hashes and printing new ones. An unset variable, an empty
// one and exactly "0" mean checking; other text, even "00" or "no", means printing.
bool printing()
{
    const char* v = std::getenv("PX_PRINT_TONE_HASHES");
    // The null test has to come first: getenv returns null for an unset variable, and building a
    // std::string from null is undefined.
    return v && *v && std::string(v) != "0";
}

// 64-bit FNV-1a.
struct Hash
{
    // The standard's starting value, so a Hash that was given no bytes still reads as this and not
    // as zero.
    uint64_t value = 0xcbf29ce484222325ULL;
    void add(const uint8_t* p, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            // XOR before multiply is what makes this the 1a variant; the other order gives
            // different hashes for the same bytes. The product wraps modulo 2^64, which is well
            // defined for an unsigned type.
            value ^= p[i];
            value *= 0x100000001b3ULL;
        }
    }
    // Only the contents go in, not the length, so vectors added one after another hash like one
    // joined vector.
    void add(const std::vector<uint8_t>& v) { add(v.data(), v.size()); }
    // Hashes the int's bytes as they lie in memory, so the result depends on the machine's byte
    // order and on the size of int.
    void add(int v) { add(reinterpret_cast<const uint8_t*>(&v), sizeof v); }
};

// A photo as 8-bit BGR (OpenCV reads on the calling thread only).
cv::Mat photo(const char* name)
{
    // imread reports an unreadable file by returning an empty Mat, not by throwing; pictures()
    // tests for that before cropping.
    return cv::imread(std::string(PX_TEST_DATA_DIR) + "/" + name, cv::IMREAD_COLOR);
}

// A crop of a photo as packed BGR with `padding` bytes after each row; the
// padding holds a pattern, so a write past the pixels shows in the hash.
TestImage crop(const cv::Mat& src, int x0, int y0, int w, int h, int padding)
{
    // The rectangle must lie inside src: the rows below are read through raw pointers with no
    // bounds check.
    TestImage img(w, h, padding);
    // The seed comes from the size alone, so the padding pattern repeats from run to run: a 1x53
    // crop uses 1 * 131 + 53 = 184. The fill must come before the copy, which then overwrites the
    // pixels and leaves the pattern in the padding.
    img.randomise(uint32_t(w * 131 + h));
    for (int y = 0; y < h; ++y) {
        const uchar* s = src.ptr<uchar>(y0 + y) + 3 * x0;
        // Copies 3 * w bytes and not a full stride, which is what keeps the padding pattern
        // intact.
        std::copy(s, s + 3 * w, img.at(0, y));
    }
    return img;
}

// A named input shared by the tests. The image stays as it was built, because the runs work on
// copies; the name appears in failure messages.
struct Picture
{
    std::string name;
    TestImage image;
};

// Whole photos, and crops of every awkward shape: one pixel, one column, one
// row, fewer rows than threads, the smallest sizes the sharpening and the
// pyramid work on, widths and heights that are multiples of nothing.
const std::vector<Picture>& pictures()
{
    // Built once, on first use, by a lambda called on the spot, so the photos are decoded a single
    // time for the whole process. The order and number of entries matter: runAll folds the results
    // into one hash in this order, so adding, removing or moving a picture changes the recorded
    // hashes.
    static const std::vector<Picture> all = [] {
        const cv::Mat coffee = photo("coffee.png");
        const cv::Mat astronaut = photo("astronaut.png");
        std::vector<Picture> p;
        // An empty list is the failure signal, and the tests assert on it before using any
        // picture. The type check matters because crop() steps three bytes per pixel, which is
        // right only for 8-bit, three-channel data.
        if (coffee.empty() || astronaut.empty() || coffee.type() != CV_8UC3 || astronaut.type() != CV_8UC3)
            return p;
        p.push_back({"coffee 600x400", crop(coffee, 0, 0, 600, 400, 0)});
        // Padding 5 makes a row 509 * 3 + 5 = 1532 bytes long, so code that takes the stride to be
        // three times the width goes wrong here.
        p.push_back({"astronaut 509x301 padded", crop(astronaut, 2, 150, 509, 301, 5)});
        p.push_back({"1x1", crop(coffee, 300, 200, 1, 1, 0)});
        p.push_back({"1x53", crop(coffee, 410, 120, 1, 53, 2)});
        p.push_back({"61x1", crop(coffee, 200, 250, 61, 1, 0)});
        p.push_back({"2x300", crop(coffee, 77, 50, 2, 300, 0)});
        p.push_back({"97x3", crop(coffee, 250, 180, 97, 3, 0)});
        p.push_back({"4x4", crop(coffee, 310, 210, 4, 4, 0)});
        p.push_back({"5x5", crop(coffee, 311, 211, 5, 5, 1)});
        p.push_back({"333x6 padded", crop(coffee, 100, 300, 333, 6, 2)});
        p.push_back({"131x77 padded", crop(coffee, 350, 90, 131, 77, 1)});
        TestImage noise(73, 41, 3);
        // A fixed seed, so that the noise, and with it the recorded hashes, can be reproduced.
        noise.randomise(4242);
        p.push_back({"noise 73x41", noise});
        return p;
    }();
    return all;
}

// The thread counts that are compared with the single-threaded run. One is left out because it is
// the baseline itself.
std::vector<int> threadCounts()
{
    // hardware_concurrency() may return 0 when the number is not known; that is treated as one.
    const int all = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> counts = {2, 4, 7};
    // Adds the machine's own count unless it would repeat an entry or the baseline: 8 gives {2, 4,
    // 7, 8}, while 4 or 1 leaves {2, 4, 7}. checkTable takes the last entry for its plain-build
    // run, so that is 7 or the machine's count.
    if (all != 2 && all != 4 && all != 7 && all != 1)
        counts.push_back(all);
    return counts;
}

// --- The chain ---------------------------------------------------------------

struct ChainCase
{
    // Printed between quotes in printing mode without escaping, so a quote or backslash in a name
    // would spoil the printed table.
    const char* name;
    // Applied to a default-constructed parameter set, so a case states just what differs from the
    // defaults, and a changed default can change many hashes.
    std::function<void(PXLomoEngineParam&)> set;
    // Covers one more byte after each picture's bytes: 1 or 0 for what the chain returned.
    uint64_t hash;   // of every picture's result, made by the single-threaded chain
};

void everythingOn(PXLomoEngineParam& p)
{
    // Replaces the whole parameter set, so whatever was set before the call is lost.
    p = tonetest::everyControlOn();
}

const std::vector<ChainCase>& chainCases()
{
    // Each case is hashed separately, so adding or reordering cases leaves the other hashes valid,
    // unlike a change to the pictures.
    static const std::vector<ChainCase> cases = {
        {"defaults", [](PXLomoEngineParam&) {}, 0x1e5da65ee844e3b9ULL},
        {"vibrance 45", [](PXLomoEngineParam& p) { p.vibrance = 45; }, 0x3469d9450036f7a5ULL},
        {"vibrance -80", [](PXLomoEngineParam& p) { p.vibrance = -80; }, 0x17ac25916d665207ULL},
        {"contrast 30", [](PXLomoEngineParam& p) { p.contrast = 30; }, 0xc8d9b502df0adfebULL},
        {"contrast -100", [](PXLomoEngineParam& p) { p.contrast = -100; }, 0x671a54a964985c39ULL},
        {"saturation -20", [](PXLomoEngineParam& p) { p.saturation = -20; }, 0xcd6cddaa4a2fe3c7ULL},
        {"saturation 100", [](PXLomoEngineParam& p) { p.saturation = 100; }, 0x7f35725324440423ULL},
        {"contrast 40, saturation out of range",
         [](PXLomoEngineParam& p) { p.contrast = 40; p.saturation = 150; }, 0xe907ee8a796a5c5fULL},
        {"exposure 25", [](PXLomoEngineParam& p) { p.exposure = 25; }, 0x55a7ba6324d62e21ULL},
        {"exposure -60", [](PXLomoEngineParam& p) { p.exposure = -60; }, 0x6287ba1356bccf75ULL},
        {"exposure 100", [](PXLomoEngineParam& p) { p.exposure = 100; }, 0xb809c1f8f4138bedULL},
        {"sharpness 10", [](PXLomoEngineParam& p) { p.sharpness = 10; }, 0x26e1698e9dda0f3fULL},
        {"sharpness 50", [](PXLomoEngineParam& p) { p.sharpness = 50; }, 0x983b61aed9d0c36eULL},
        {"sharpness 100", [](PXLomoEngineParam& p) { p.sharpness = 100; }, 0x917f3d4668aead2cULL},
        {"gamma 10", [](PXLomoEngineParam& p) { p.gamma = 10; }, 0xbaeae4e173e31bf5ULL},
        {"gamma -15", [](PXLomoEngineParam& p) { p.gamma = -15; }, 0xc410c733b3647eb5ULL},
        {"6500 K tint -30", [](PXLomoEngineParam& p) { p.temperature = 6500; p.tint = -30; }, 0x3ae9ba558eb15746ULL},
        {"2800 K tint 60", [](PXLomoEngineParam& p) { p.temperature = 2800; p.tint = 60; }, 0x2eb00fc33af6dcd8ULL},
        {"5000 K tint 0", [](PXLomoEngineParam& p) { p.tint = 0; }, 0x8549e757e1cd8c7bULL},
        {"12000 K tint 150", [](PXLomoEngineParam& p) { p.temperature = 12000; p.tint = 150; }, 0x340ec2ec16854f44ULL},
        {"cross processing", [](PXLomoEngineParam& p) { p.effect = 1; }, 0x7863df3e294f31e7ULL},
        {"black and white", [](PXLomoEngineParam& p) { p.effect = 2; }, 0xc5f32d4346ccfae0ULL},
        {"sepia", [](PXLomoEngineParam& p) { p.effect = 3; }, 0x52ee28af46024cc3ULL},
        {"colour filter", [](PXLomoEngineParam& p) {
             p.filterRed = 230; p.filterGreen = 120; p.filterBlue = 40; p.filterOpacity = 60; }, 0x53d11ede5af5d02bULL},
        {"colour filter, luminosity not kept", [](PXLomoEngineParam& p) {
             p.filterRed = 90; p.filterGreen = 30; p.filterBlue = 200; p.filterOpacity = 100;
             p.preserveLuminosity = false; }, 0xc74489bc65d8a371ULL},
        {"blur 29", [](PXLomoEngineParam& p) { p.blur = 29; }, 0x2f7be78d207b27b7ULL},
        {"blur 60", [](PXLomoEngineParam& p) { p.blur = 60; }, 0xb836a52453c31998ULL},
        {"blur 100", [](PXLomoEngineParam& p) { p.blur = 100; }, 0x6d83339f9ade00c5ULL},
        {"vignetting 40", [](PXLomoEngineParam& p) { p.vignetting = 40; }, 0x54eea65f976ee9f4ULL},
        {"vignetting 100", [](PXLomoEngineParam& p) { p.vignetting = 100; }, 0x6a4a08f54eab6538ULL},
        {"tables in a row: contrast, exposure, gamma",
         [](PXLomoEngineParam& p) { p.contrast = 30; p.exposure = 25; p.gamma = 10; }, 0x76faec5f5b7cdadbULL},
        {"a table before white balance: gamma, 7000 K",
         [](PXLomoEngineParam& p) { p.gamma = -5; p.temperature = 7000; p.tint = 20; }, 0x26a65b198b04fbb0ULL},
        {"exposure and sharpness", [](PXLomoEngineParam& p) { p.exposure = 25; p.sharpness = 50; }, 0x686b57bdc588ada6ULL},
        {"tables around the saturation: contrast 20, saturation 70, exposure -30",
         [](PXLomoEngineParam& p) { p.contrast = 20; p.saturation = 70; p.exposure = -30; }, 0x89b78e0056b56344ULL},
        {"a falling table before the saturation: contrast 250, saturation 40",
         [](PXLomoEngineParam& p) { p.contrast = 250; p.saturation = 40; }, 0x3ee978d74f57b3afULL},
        {"blur and vignetting", [](PXLomoEngineParam& p) { p.blur = 45; p.vignetting = 70; }, 0xfa67f380ec11efc5ULL},
        {"everything on", everythingOn, 0x0c58077fc95ee973ULL},
        {"everything on, black and white, luminosity not kept", [](PXLomoEngineParam& p) {
             // Must come first: it assigns the whole struct and would undo the settings that
             // follow.
             everythingOn(p);
             p.effect = 2;
             p.preserveLuminosity = false;
             p.blur = 100;
             p.vignetting = 100; }, 0x112e309dab07ee8fULL},
        {"everything on, the other way", [](PXLomoEngineParam& p) {
             // Starts from the defaults and not from everythingOn(), so a control added to that
             // helper later is not picked up here.
             p.contrast = -50; p.saturation = 60; p.vibrance = -30; p.exposure = -40; p.sharpness = 100;
             p.gamma = -10; p.temperature = 3000; p.tint = 90; p.effect = 3; p.filterRed = 10;
             p.filterGreen = 200; p.filterBlue = 90; p.filterOpacity = 30; p.blur = 43; p.vignetting = 15; },
         0xa85cb9fd5622edc0ULL},
    };
    return cases;
}

// The chain on a fresh engine, as the Adjust controller runs it; the return
// value is part of the result.
std::vector<uint8_t> runChain(const PXLomoEngineParam& p, TestImage img, bool* ok)
{
    // A new engine for each call keeps state from one picture or thread count out of the next. It
    // is built for this image's size, and img is the function's own copy, so the shared picture is
    // left alone.
    PXLomoEngine engine(img.width, img.height);
    engine.setEngineParam(p);
    *ok = engine.runLomo(img.data(), img.width, img.height, img.stride);
    // The whole buffer is returned, padding included, so a write into the padding changes the hash
    // as well.
    return img.bytes;
}

// --- The engine functions ------------------------------------------------------

using Run = std::function<int(TestImage&)>;

// The counterpart of ChainCase for single engine functions. The test gives run a private copy of
// the picture, then hashes the resulting bytes together with the returned code.
struct FunctionCase
{
    const char* name;
    Run run;          // changes the image; returns the function's code
    uint64_t hash;
};

// One channel of the image as a plane, handed to a plane function and
// written back, so that plane functions are checked on photo content.
Run onPlane(std::function<void(uint8_t* plane, int w, int h, std::vector<uint8_t>& out)> f)
{
    // f is captured by value because the returned Run lives on in a static table, long after the
    // parameter is gone.
    return [f](TestImage& img) {
        // The plane is packed with no padding, so its stride equals its width, and the plane
        // functions below are given w for both.
        std::vector<uint8_t> plane(std::size_t(img.width) * img.height);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                plane[std::size_t(y) * img.width + x] = img.at(x, y)[1];
        std::vector<uint8_t> out;
        // f may overwrite plane, which is a copy; whatever it wants checked must be put into out.
        f(plane.data(), img.width, img.height, out);
        // The results go behind the untouched image bytes, so the buffer grows beyond height times
        // stride. That is harmless to the caller, which from here on only reads bytes as a flat
        // sequence.
        img.bytes.insert(img.bytes.end(), out.begin(), out.end());
        // f returns nothing, so this constant stands in the place of a return code and says
        // nothing about success.
        return 1;
    };
}

Run lensBlur(int levels, int strength)
{
    return [levels, strength](TestImage& img) {
        // The known fill value makes bytes the blur leaves unwritten, such as row padding, the
        // same in each run and visible in the hash.
        std::vector<uint8_t> dst(img.bytes.size(), 7);
        const int rc = ExecuteLensBlur(img.data(), img.width, img.height, img.stride, dst.data(), levels, strength);
        // Done whatever rc is, so a failing call is recorded too, with whatever it left in dst.
        img.bytes = dst;
        return rc;
    };
}

Run withAce(std::function<long(ACEHandle*, ToneImage*)> f)
{
    return [f](TestImage& img) {
        ACEHandle* h = nullptr;
        // A failed Init leaves before f runs, with the image unchanged; the -1 then enters the
        // hash, so the failure shows as a mismatch.
        if (ACE_EXP_Init(&h) != TONE_OK)
            return -1;
        // Wraps the image's own buffer without copying, so what f writes through t lands in img,
        // which must outlive the call.
        ToneImage t{img.width, img.height, TONE_FORMAT_BGR8, img.stride, img.data()};
        const long rc = f(h, &t);
        // The handle lives for one call, so an analysis made for one picture cannot leak into the
        // next. The result is already held in rc when the handle goes.
        ACE_EXP_Uninit(h);
        return int(rc);
    };
}

Run withAwb(int mode, int temperature, int tint)
{
    // Captures by copy, since the three parameters are gone by the time the table's entry is run.
    return [=](TestImage& img) {
        AWBHandle* h = nullptr;
        if (AWB_WHITEBALANCE_Init(&h) != TONE_OK)
            return -1;
        ToneImage t{img.width, img.height, TONE_FORMAT_BGR8, img.stride, img.data()};
        const long rc = AWB_RunWhiteBalanceEffectImage(h, AWBModeParam{mode, temperature}, tint, &t);
        AWB_WHITEBALANCE_Uninit(h);
        return int(rc);
    };
}

const std::vector<FunctionCase>& functionCases()
{
    static const std::vector<FunctionCase> cases = {
        {"lens blur, 2 levels", lensBlur(2, 50), 0x5bd1559e689f78e0ULL},
        {"lens blur, 5 levels, strength 0", lensBlur(5, 0), 0xdcf7dc3b29401e78ULL},
        {"lens blur, 8 levels, strength 100", lensBlur(8, 100), 0x8824f6ce237e8ffcULL},
        {"unsharp mask 30", [](TestImage& i) {
             return int(ACE_FixUnsharpMaskFilter(i.data(), i.width, i.height, i.stride, 30)); }, 0x0445e6606c413d42ULL},
        {"unsharp mask -40", [](TestImage& i) {
             return int(ACE_FixUnsharpMaskFilter(i.data(), i.width, i.height, i.stride, -40)); }, 0x6b206ba3f28a5f50ULL},
        {"brightness 60", withAce([](ACEHandle* h, ToneImage* t) {
             return ACE_RunBrightnessEffectImage(h, 60, t); }), 0x7c82e0d6a33c4174ULL},
        {"contrast table 70", withAce([](ACEHandle* h, ToneImage* t) {
             return ACE_RunContrastEffectImage(h, 70, t); }), 0xfd89f191fcf1fd31ULL},
        {"automatic exposure", withAce([](ACEHandle* h, ToneImage* t) {
             // The order matters: ACE_Analysis receives only the handle, so it depends on what the
             // call before it left there, and the final call comes after both. Only the last
             // call's code is kept.
             ACE_PreExpEffectImage(h, t);
             ACE_Analysis(h);
             return ACE_RunExpEffectImage(h, t); }), 0xdb4594b32e794b0eULL},
        {"automatic white balance", withAwb(AWB_MODE_AUTO, 0, 0), 0xe3a190c396633140ULL},
        {"white balance 4200 K tint -70", withAwb(AWB_MODE_CUSTOM, 4200, -70), 0x4fbe3227377db664ULL},
        {"contrast and saturation", [](TestImage& i) {
             return ExecuteContrastSaturationImage(i.data(), i.width, i.height, i.stride, -35, 45); }, 0xc6b3f7223e280ca2ULL},
        {"contrast 250 and saturation 40", [](TestImage& i) {
             return ExecuteContrastSaturationImage(i.data(), i.width, i.height, i.stride, 250, 40); }, 0x8751930cdf3516cdULL},
        {"cross processing", [](TestImage& i) {
             return ExecuteCrossProcessingImage(i.data(), i.width, i.height, i.stride); }, 0x6cd25d80245085a7ULL},
        {"black and white", [](TestImage& i) {
             return ExecuteBlackAndWhite(i.data(), i.width, i.height, i.stride); }, 0xafc5194012239efaULL},
        {"colour filter", [](TestImage& i) {
             return ExecutePhotoFilterImage(i.data(), i.width, i.height, i.stride, 20, 180, 250, 80, 1); }, 0x33e108ffc2bd1722ULL},
        {"vignetting 65", [](TestImage& i) {
             return ExecuteVignetting(i.data(), i.width, i.height, i.stride, 65); }, 0x58fe8cdbd1f27eceULL},
        {"reduce and expand", onPlane([](uint8_t* plane, int w, int h, std::vector<uint8_t>& out) {
             // Half sizes round up, so an odd or single row or column keeps a place: 5 gives 3,
             // and 1 gives 1 and not 0.
             const int ow = (w + 1) >> 1, oh = (h + 1) >> 1;
             std::vector<uint8_t> half(std::size_t(ow) * oh), back(std::size_t(w) * h);
             Reduce_2D(plane, w, w, h, half.data(), ow);
             Expand_2D(back.data(), w, w, h, half.data(), ow);
             // Both the reduced plane and the one expanded from it are kept, so an error in the
             // first step can be seen by itself.
             out = half;
             out.insert(out.end(), back.begin(), back.end()); }), 0xb1fb36a174b5d749ULL},
        {"detail filters", onPlane([](uint8_t* plane, int w, int h, std::vector<uint8_t>& out) {
             const std::size_t n = std::size_t(w) * h;
             std::vector<uint8_t> shifted(n), sum(n);
             // Makes a second plane from the same content in another order. The remainder keeps
             // the index in range for the smallest plane too: with n = 1 it is 3 % 1 = 0, and with
             // n = 291 pixel 1 reads index 10.
             for (std::size_t i = 0; i < n; ++i)
                 shifted[i] = uint8_t(plane[(i * 7 + 3) % n]);
             // Differences of two bytes run from -255 to 255, which does not fit in 8 bits.
             std::vector<int16_t> diff(n);
             // The four calls form a chain: the difference is filtered in place, then added to the
             // plane. FilterImage0 works on plane itself, so it must stay after AddImage, which
             // needs the original values.
             DiffImage(diff.data(), plane, shifted.data(), w, h);
             FilterImage(diff.data(), w, w, h);
             AddImage(sum.data(), plane, diff.data(), w, h);
             FilterImage0(plane, w, w, h);
             // Takes the 16-bit values as raw bytes, two for each pixel, hence 2 * n; their order
             // follows the machine's byte order.
             out.assign(reinterpret_cast<const uint8_t*>(diff.data()),
                        reinterpret_cast<const uint8_t*>(diff.data()) + 2 * n);
             out.insert(out.end(), sum.begin(), sum.end());
             out.insert(out.end(), plane, plane + n); }), 0xed4b27053fe795deULL},
    };
    return cases;
}

// The outputs of every picture at one thread count, folded into a hash;
// `outputs` keeps them for the comparison between thread counts.
template <typename F>
uint64_t runAll(int threads, F&& runOne, std::vector<std::vector<uint8_t>>* outputs)
{
    // Holds for this function's scope, so the count is in force for each runOne call below.
    PXScopedThreadCount count(threads);
    Hash h;
    // Callers reuse one vector for several thread counts; without this, old results would stay in
    // front and be compared again.
    outputs->clear();
    for (const Picture& pic : pictures()) {
        outputs->push_back(runOne(pic.image));
        // Hashes the stored copy, so the hash and the later byte comparison speak of the same
        // result.
        h.add(outputs->back());
    }
    return h.value;
}

// Shared by the chain and the function tests; runOne(c, img) must return the bytes to compare and
// leave img unchanged. The one-thread run is checked against the recorded hash, and the other runs
// are compared with it byte by byte, which lets a failure name the picture that a single hash
// could not.
template <typename Case, typename F>
void checkTable(const char* table, const std::vector<Case>& cases, F&& runOne)
{
    ASSERT_FALSE(pictures().empty()) << "the test photos could not be read";
    if (printing())
        std::printf("// %s\n", table);
    for (const Case& c : cases) {
        // Adds the case's name to failures inside this iteration, since the messages below do not
        // carry it.
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint8_t>> single, several;
        const uint64_t hash = runAll(1, [&](const TestImage& img) { return runOne(c, img); }, &single);
        if (printing()) {
            // Prints name and hash only; the setter or function between them in the table has to
            // be kept by hand. %016 keeps leading zeros, so the hashes have equal length.
            std::printf("    {\"%s\", 0x%016" PRIx64 "ULL},\n", c.name, hash);
            // Printing needs just the one-thread hash, so the slower comparisons are skipped and
            // nothing is checked.
            continue;
        }
        // EXPECT and not ASSERT, so a changed hash still lets the thread comparisons run. They
        // tell a changed result, equal at each count, from one that depends on threading.
        EXPECT_EQ(hash, c.hash) << "differs from the single-threaded engines: 0x" << std::hex << hash;
        for (int threads : threadCounts()) {
            // The returned hash is dropped; the outputs themselves are compared, which also holds
            // when the recorded hash is out of date.
            runAll(threads, [&](const TestImage& img) { return runOne(c, img); }, &several);
            // The outputs are in the order of pictures(), so i also finds the name. Comparing
            // inside EXPECT_TRUE keeps the contents of large vectors out of the failure message.
            for (std::size_t i = 0; i < single.size(); ++i)
                EXPECT_TRUE(several[i] == single[i])
                    << pictures()[i].name << ": " << threads << " threads differ from one";
        }
        // The plain build of the kernels, where the wide one ran above.
        if (tone::wideKernels()) {
            // In force until the end of this block, so the next case starts in the wide build
            // again.
            tone::ScopedPlainKernels plain;
            // One thread and the last listed count are enough to cover the plain build both
            // unbanded and threaded; the results are held against the wide single-threaded run, so
            // the two builds must agree exactly.
            for (int threads : {1, threadCounts().back()}) {
                runAll(threads, [&](const TestImage& img) { return runOne(c, img); }, &several);
                for (std::size_t i = 0; i < single.size(); ++i)
                    EXPECT_TRUE(several[i] == single[i])
                        << pictures()[i].name << ": the plain build at " << threads << " threads differs";
            }
        }
    }
}

} // namespace

// Checks the inputs by themselves. When this fails together with the tests below, the photos,
// their decoding or the test patterns have changed, and the other mismatches say nothing yet about
// the engines.
TEST(ToneThreads, TheDecodedPhotosAreTheOnesTheHashesWereMadeFrom)
{
    ASSERT_FALSE(pictures().empty()) << "the test photos could not be read";
    // Covers the padding patterns and the noise picture as well as the photo pixels, so a change
    // to the random generator shows here too.
    Hash h;
    for (const Picture& pic : pictures())
        h.add(pic.image.bytes);
    if (printing()) {
        std::printf("// pictures: 0x%016" PRIx64 "ULL\n", h.value);
        return;
    }
    EXPECT_EQ(h.value, 0x9493857b5965f761ULL);
}

TEST(ToneThreads, ChainGivesTheSameBytesAtEveryThreadCount)
{
    checkTable("chain", chainCases(), [](const ChainCase& c, const TestImage& img) {
        // A new parameter set for each picture, so c.set starts from the defaults each time.
        PXLomoEngineParam p;
        c.set(p);
        bool ok = false;
        std::vector<uint8_t> out = runChain(p, img, &ok);
        // Puts the chain's return value among the compared bytes, so a run that fails but leaves
        // the right pixels still differs.
        out.push_back(ok ? 1 : 0);
        return out;
    });
}

TEST(ToneThreads, EngineFunctionsGiveTheSameBytesAtEveryThreadCount)
{
    checkTable("functions", functionCases(), [](const FunctionCase& c, const TestImage& img) {
        // c.run changes its image, or even replaces its buffer, and the picture is used again for
        // the other cases and thread counts.
        TestImage work = img;
        const int rc = c.run(work);
        std::vector<uint8_t> out = work.bytes;
        // The return code is spread over eight bytes by hashing it, then appended lowest byte
        // first, so two runs with equal pixels but different codes compare as different.
        Hash code;
        code.add(rc);
        for (int k = 0; k < 8; ++k)
            out.push_back(uint8_t(code.value >> (8 * k)));
        return out;
    });
}
