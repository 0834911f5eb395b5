#pragma once

// A synthetic photo for the editor benchmarks: every pixel a different mix
// of three periodic patterns, so that encoders and tone steps see detail
// everywhere (no flat areas that compress or skip).

#include <QImage>

inline QImage benchPatternPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x * 7 + y) & 255, (y * 3 + x / 5) & 255, ((x ^ y) * 5) & 255);
    }
    return image;
}
