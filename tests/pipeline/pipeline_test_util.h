#pragma once

#include <QImage>

#include <memory>
#include <utility>

#include "pipeline/PXBGRData.h"
#include "pipeline/PXEngineDataSource.h"

// A BGR buffer whose pixel (x, y) is (b, g, r) = (x, y, x + y) modulo 256.
inline std::unique_ptr<PXBGRData> makeGradient(int w, int h)
{
    std::unique_ptr<PXBGRData> b(PXBGRData::bgrData(w, h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b->data + y * b->stride + x * 3;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x + y);
        }
    }
    return b;
}

// An ARGB32 image with the same gradient.
inline QImage makeGradientImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(uint8_t(x + y), uint8_t(y), uint8_t(x), 255));
    return image;
}

// The colour the gradient has at (x, y) of the unrotated source.
inline QRgb gradientAt(int x, int y)
{
    return qRgb(uint8_t(x + y), uint8_t(y), uint8_t(x));
}

// A controller of type C opened on a copy of the document's working image.
template <class C, class... A>
std::shared_ptr<C> openOn(PXEngineDataSource& doc, A&&... args)
{
    auto c = std::make_shared<C>(std::forward<A>(args)...);
    std::unique_ptr<PXBGRData> copy(doc.cloneWorkingImage());
    c->openEngine(copy.get(), doc.alphaMask);
    return c;
}
