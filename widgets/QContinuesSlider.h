#pragma once

#include <QSlider>

// The slider of the property control. A press far from the handle jumps
// straight to the value under the pointer; dragging the handle reports each
// position through valueChanging and, while tracking, valueChanged; every
// release that did not jump reports the final value once more.
class QContinuesSlider : public QSlider
{
    Q_OBJECT
public:
    explicit QContinuesSlider(QWidget* parent = nullptr);

    // When false the slider's signals are blocked from a press until the release.
    bool continuous = true;

Q_SIGNALS:
    void valueChanging(int value);

public Q_SLOTS:
    // Sets the value silently and then, unless BlockSignals, announces it,
    // also when the caller has blocked the slider's signals.
    void setValue(int Value, bool BlockSignals);
    void setValue(int Value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool jumped = false;
};
