#pragma once

#include <QSlider>

// A slider over real values, stored as integer positions scaled by `scale`.
// Every change of the integer position reaches the outside as a real value.
class QDoubleSlider : public QSlider
{
    Q_OBJECT
public:
    explicit QDoubleSlider(QWidget* parent = nullptr);

    void setRange(double min, double max);
    void setMinimum(double min);
    void setMaximum(double max);
    double minimum() const;
    double maximum() const;
    double value() const;

Q_SIGNALS:
    void valueChanged(double Value);
    void rangeChanged(double Min, double Max);

public Q_SLOTS:
    // Relay of the integer position (connected to valueChanged(int)).
    void setValue(int value);
    void setValue(double Value, bool BlockSignals);
    void setValue(double Value);

private:
    double scale = 10000.0;
};
