/*
 * Turns mouse presses on a slider into either a jump or an ordinary drag. mousePressEvent decides
 * and records a jump in jumped, which mouseReleaseEvent reads so that a jump, already announced,
 * is not reported twice.
 */
#include "widgets/QContinuesSlider.h"

#include <QMouseEvent>
#include <QWheelEvent>

QContinuesSlider::QContinuesSlider(QWidget* parent) : QSlider(parent)
{
    setSingleStep(1);
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractSlider::sliderMoved, this, &QContinuesSlider::valueChanging);
}

void QContinuesSlider::setValue(int Value, bool BlockSignals)
{
    const bool wasBlocked = signalsBlocked();
    blockSignals(true);
    QSlider::setValue(Value);
    // Lifted even if the caller had blocked signals, so the announcement gets out; the caller's
    // state returns afterwards.
    blockSignals(false);
    if (!BlockSignals)
        Q_EMIT valueChanged(Value);
    blockSignals(wasBlocked);
}

void QContinuesSlider::setValue(int Value)
{
    setValue(Value, false);
}

void QContinuesSlider::mousePressEvent(QMouseEvent* event)
{
    jumped = false;
    const int range = maximum() - minimum();
    const int w = qMax(1, width());
    // The offset above the minimum is truncated, so a jump stays short of
    // the maximum and every pixel column maps alike across negative ranges.
    const int v = int(event->position().x() / w * range) + minimum();
    // About four percent of the range, in integer steps: 250 gives 4 * 2 = 8, and a range below
    // 100 gives 0, so a press on any other value jumps.
    const int threshold = 4 * (range / 100);
    if (qAbs(v - sliderPosition()) > threshold) {
        event->accept();
        jumped = true;
        setValue(v, false);
        return;
    }
    QSlider::mousePressEvent(event);
    if (!continuous)
        blockSignals(true);
}

void QContinuesSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    if (!continuous)
        blockSignals(false);
    if (!jumped)
        Q_EMIT valueChanged(value());
    jumped = false;
}

void QContinuesSlider::mouseMoveEvent(QMouseEvent* event)
{
    QSlider::mouseMoveEvent(event);
}

void QContinuesSlider::wheelEvent(QWheelEvent* event)
{
    // Leave the wheel to the enclosing scroll area.
    event->ignore();
}
