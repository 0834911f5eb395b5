#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>

// The grey-level histogram of an image: 256 bins normalised so that the
// highest is 1, drawn as light bars on the background colour.
class QHistogramWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QHistogramWidget(QWidget* parent = nullptr);

    // Computes and stores the histogram, or clears it for a null image.
    void setImage(QImage image);
    QList<double> calcHist(QImage image);
    void setBackColor(QColor color);

    const QList<double>& histogramValues() const { return histogram; }
    QColor backgroundColor() const { return backColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> histogram;
    QColor backColor{0x22, 0x22, 0x22};
};
