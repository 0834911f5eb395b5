/*
 * Animates a spinner with a single QObject timer. startAnimation and stopAnimation create and kill
 * it, each tick advances the angle and requests a repaint, and paintEvent derives the whole
 * picture from the angle, the colour and the widget size. A timerId of -1 means stopped, and the
 * other methods test for it.
 */
#include "widgets/QBusyIndicator.h"

#include <QPainter>
#include <QTimerEvent>

QBusyIndicator::QBusyIndicator(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

bool QBusyIndicator::isAnimated() const
{
    return timerId != -1;
}

bool QBusyIndicator::isDisplayedWhenStopped() const
{
    return displayedWhenStopped;
}

QSize QBusyIndicator::sizeHint() const
{
    return QSize(20, 20);
}

int QBusyIndicator::heightForWidth(int w) const
{
    return w;
}

void QBusyIndicator::startAnimation()
{
    // A call while running restarts the turn but keeps the existing timer, so two timers never
    // tick at once.
    angle = 0;
    if (timerId == -1)
        timerId = startTimer(delay, Qt::CoarseTimer);
}

void QBusyIndicator::stopAnimation()
{
    if (timerId != -1)
        killTimer(timerId);
    timerId = -1;
    update();
}

void QBusyIndicator::setAnimationDelay(int delay)
{
    this->delay = delay;
    if (timerId != -1) {
        // A running timer keeps its old interval, so it is replaced; the angle is kept and the
        // spinner does not jump.
        killTimer(timerId);
        timerId = startTimer(delay, Qt::CoarseTimer);
    }
}

void QBusyIndicator::setDisplayedWhenStopped(bool state)
{
    displayedWhenStopped = state;
    update();
}

void QBusyIndicator::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void QBusyIndicator::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId) {
        QWidget::timerEvent(event);
        return;
    }
    angle = (angle + 30) % 360;
    update();
}

void QBusyIndicator::paintEvent(QPaintEvent*)
{
    if (!displayedWhenStopped && !isAnimated())
        return;

    const int w = width();
    const int h = height();
    const int side = qMin(w, h);
    const double outer = (side - 1) * 0.5;
    const int inner = int(outer * 0.38);
    const int capsuleHeight = int(outer - inner);
    // At 20 by 20, outer is 9.5, inner 3, the capsule height 6 and its width int(2.1) = 2. From 33
    // pixels up the smaller factor keeps the capsules slim.
    const int capsuleWidth = int(capsuleHeight * (side >= 33 ? 0.23 : 0.35));
    const int radius = capsuleWidth / 2;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        QColor capsule = color_;
        capsule.setAlphaF(float(1.0 - i / 12.0));
        painter.setBrush(capsule);
        painter.save();
        painter.translate((w - 1) / 2, (h - 1) / 2);
        painter.rotate(angle - 30.0 * i);
        painter.drawRoundedRect(int(-capsuleWidth * 0.5), -int(outer), capsuleWidth, capsuleHeight,
                                radius, radius);
        painter.restore();
    }
}
