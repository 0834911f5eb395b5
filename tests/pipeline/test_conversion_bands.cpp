// The document's colour conversions run in bands of rows on the thread
// pool: the same bytes as one whole-image conversion, at every thread count
// and for odd sizes.
#include "imaging/PXParallel.h"
#include "pipeline/PXBGRData.h"
#include "pipeline/PXMath.h"

#include <QImage>

#include <gtest/gtest.h>

#include <libyuv.h>

#include <memory>
#include <vector>

namespace {

// Fills the picture with repeatable noise: the seed depends on the size alone, so a failure recurs
// with the same pixels. The top byte of each step is used because the low bits of such a generator
// repeat quickly.
std::unique_ptr<PXBGRData> noiseBGR(int w, int h)
{
    std::unique_ptr<PXBGRData> d(PXBGRData::bgrData(w, h));
    uint32_t seed = uint32_t(w * 7919 + h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) {
            seed = seed * 1664525u + 1013904223u;
            d->data[std::size_t(y) * d->stride + x] = uint8_t(seed >> 24);
        }
    return d;
}

// Gathers only the used bytes of each row, so two buffers with different strides can be compared
// without their padding.
std::vector<uint8_t> rows(const uint8_t* p, int stride, int rowBytes, int h)
{
    std::vector<uint8_t> v;
    for (int y = 0; y < h; ++y)
        v.insert(v.end(), p + std::size_t(y) * stride, p + std::size_t(y) * stride + rowBytes);
    return v;
}

TEST(ConversionBands, SameBytesAsOneWholeConversion)
{
    const QSize sizes[] = {{2, 1}, {1, 37}, {33, 17}, {64, 100}, {130, 41}};
    for (const QSize& size : sizes) {
        const int w = size.width();
        const int h = size.height();
        const auto bgr = noiseBGR(w, h);
        // References: libyuv over the whole image at once.
        std::vector<uint8_t> argb(std::size_t(w) * 4 * h);
        libyuv::RGB24ToARGB(bgr->data, bgr->stride, argb.data(), w * 4, w, h);
        // An odd width's last pixel takes a whole pair.
        const int yuyvPitch = 4 * ((w + 1) / 2);
        // Width 33 makes 17 pairs of 4 bytes, so each row takes 68 bytes; width 1 still takes 4.
        std::vector<uint8_t> yuyvRef(std::size_t(yuyvPitch) * h);
        libyuv::ARGBToYUY2(argb.data(), w * 4, yuyvRef.data(), yuyvPitch, w, h);
        std::vector<uint8_t> backArgb(std::size_t(w) * 4 * h);
        // The way back starts from the YUYV reference, not from the source: each pair of pixels
        // shares its colour there, so the original bytes can't be expected again.
        libyuv::YUY2ToARGB(yuyvRef.data(), yuyvPitch, backArgb.data(), w * 4, w, h);
        std::vector<uint8_t> bgrRef(std::size_t(w) * 3 * h);
        libyuv::ARGBToRGB24(backArgb.data(), w * 4, bgrRef.data(), w * 3, w, h);
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            std::memcpy(image.scanLine(y), argb.data() + std::size_t(y) * w * 4, std::size_t(w) * 4);

        for (int threads : {1, 2, 4, 7}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " on " << threads);
            // The count object lives to the end of the iteration, so all three conversions below
            // run under it.
            PXScopedThreadCount count(threads);
            __tag_IMG_OFFSCREEN* yuyv = PXMath::createOffscreen(IMG_FMT_YUYV, w, h);
            PXMath::BGR2YUYV(bgr.get(), yuyv);
            // Stops here on a different pitch, since the comparison reads yuyvPitch bytes from
            // every row.
            ASSERT_EQ(yuyv->pitch[0], yuyvPitch);
            EXPECT_EQ(rows(yuyv->plane[0], yuyv->pitch[0], yuyvPitch, h), rows(yuyvRef.data(), yuyvPitch, yuyvPitch, h));
            std::unique_ptr<PXBGRData> back(PXBGRData::bgrData(w, h));
            PXMath::YUYV2BGR(yuyv, back.get());
            EXPECT_EQ(rows(back->data, back->stride, 3 * w, h), bgrRef);
            PXMath::freeOffscreen(yuyv, true);

            std::unique_ptr<PXBGRData> fromImage(PXBGRData::bgrData(w, h));
            // This path has no YUYV step, so the exact source bytes must come back.
            PXMath::image2bgr(image, fromImage.get());
            EXPECT_EQ(rows(fromImage->data, fromImage->stride, 3 * w, h), rows(bgr->data, bgr->stride, 3 * w, h));
        }
    }
}

} // namespace
