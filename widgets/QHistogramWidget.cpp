#include "widgets/QHistogramWidget.h"

#include <QPainter>

#include <algorithm>

QHistogramWidget::QHistogramWidget(QWidget* parent) : QWidget(parent) {}

void QHistogramWidget::setImage(QImage image)
{
    histogram = calcHist(image);
    update();
}

QList<double> QHistogramWidget::calcHist(QImage image)
{
    if (image.isNull())
        return {};
    QList<double> bins(256, 0.0);

    // A copy 256 pixels along its longer side samples the image well enough
    // and keeps the cost independent of the photo's size, also for a strip
    // far higher than wide, which 256 pixels wide would be a copy of
    // billions of pixels.
    const bool wide = image.width() >= image.height();
    QImage scaled = wide ? image.scaledToWidth(256, Qt::FastTransformation)
                         : image.scaledToHeight(256, Qt::FastTransformation);
    if (scaled.isNull()) // far longer than across: keep one row or column
        scaled = image.scaled(wide ? 256 : 1, wide ? 1 : 256, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled = scaled.convertToFormat(QImage::Format_ARGB32);

    quint32 counts[256] = {};
    const int w = scaled.width();
    const int h = scaled.height();
    const uchar* row = scaled.constBits();
    const qsizetype stride = scaled.bytesPerLine();
    for (int y = 0; y < h; ++y, row += stride) {
        const quint32* px = reinterpret_cast<const quint32*>(row);
        for (int x = 0; x < w; ++x) {
            const quint32 p = px[x];
            if (!(p & 0x80000000u)) // alpha below 128
                continue;
            const quint32 r = (p >> 16) & 0xff;
            const quint32 g = (p >> 8) & 0xff;
            const quint32 b = p & 0xff;
            ++counts[(11 * r + 16 * g + 5 * b) >> 5];
        }
    }

    const quint32 highest = *std::max_element(counts, counts + 256);
    for (int i = 0; i < 256; ++i)
        bins[i] = highest > 0 ? double(counts[i]) / highest : 0.0;
    return bins;
}

void QHistogramWidget::setBackColor(QColor color)
{
    backColor = color;
    update();
}

void QHistogramWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    const int w = width();
    const int h = height();
    const int n = int(histogram.size());
    if (n == 0) {
        painter.fillRect(rect(), backColor);
        return;
    }

    const QColor barColor(0xf4, 0xf4, 0xf4);
    for (int i = 0; i < n; ++i) {
        const int x0 = int(qint64(i) * w / n);
        const int x1 = i == n - 1 ? w : int(qint64(i + 1) * w / n);
        if (x1 <= x0)
            continue; // shares its pixel column with a higher level
        const int top = qBound(0, int(h - histogram[i] * h), h);
        painter.fillRect(x0, 0, x1 - x0, top, backColor);
        painter.fillRect(x0, top, x1 - x0, h - top, barColor);
    }
}
