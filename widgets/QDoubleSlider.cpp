/*
 * Maps real values to the integer positions of QSlider by multiplying with scale and truncating.
 * Integer changes come back through the relay connected in the constructor, which emits them as
 * real values. Scaled values must fit an int, which limits them to about 214748 either way.
 */
#include "widgets/QDoubleSlider.h"

QDoubleSlider::QDoubleSlider(QWidget* parent) : QSlider(parent)
{
    connect(this, qOverload<int>(&QSlider::valueChanged), this, qOverload<int>(&QDoubleSlider::setValue));
    setSingleStep(1);
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::NoFocus);
}

// Only announces and does not move the handle: position 5000 is emitted as 0.5. An int argument
// selects this overload.
void QDoubleSlider::setValue(int value)
{
    Q_EMIT valueChanged(value / scale);
}

void QDoubleSlider::setValue(double Value, bool BlockSignals)
{
    // The integer relay stays quiet; the real value is announced once.
    blockSignals(true);
    QSlider::setValue(int(scale * Value));
    blockSignals(false);
    if (!BlockSignals)
        Q_EMIT valueChanged(Value);
}

void QDoubleSlider::setValue(double Value)
{
    setValue(Value, false);
}

void QDoubleSlider::setRange(double min, double max)
{
    QSlider::setRange(int(scale * min), int(scale * max));
    Q_EMIT rangeChanged(min, max);
}

void QDoubleSlider::setMinimum(double min)
{
    QSlider::setMinimum(int(min * scale));
    // Both bounds are read back because QSlider raises the maximum when the new minimum exceeds
    // it.
    Q_EMIT rangeChanged(QSlider::minimum() / scale, QSlider::maximum() / scale);
}

void QDoubleSlider::setMaximum(double max)
{
    QSlider::setMaximum(int(max * scale));
    Q_EMIT rangeChanged(QSlider::minimum() / scale, QSlider::maximum() / scale);
}

double QDoubleSlider::minimum() const
{
    return QSlider::minimum() / scale;
}

double QDoubleSlider::maximum() const
{
    return QSlider::maximum() / scale;
}

double QDoubleSlider::value() const
{
    return QSlider::value() / scale;
}
