#pragma once

// Standard input widgets that leave the mouse wheel to the enclosing scroll
// area: the wheel event is ignored, so it travels on to the parent and the
// widget's value, selection or scroll position never changes by the wheel.

#include <QComboBox>
#include <QFontComboBox>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QWheelEvent>

class QNoMouseWheelListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit QNoMouseWheelListWidget(QWidget* parent = nullptr) : QListWidget(parent) {}

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

class QNoMouseWheelFontCombo : public QFontComboBox
{
    Q_OBJECT
public:
    explicit QNoMouseWheelFontCombo(QWidget* parent = nullptr) : QFontComboBox(parent) {}

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

class QNoMouseWheelCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit QNoMouseWheelCombo(QWidget* parent = nullptr) : QComboBox(parent) {}

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

class QNoMouseWheelSlider : public QSlider
{
    Q_OBJECT
public:
    explicit QNoMouseWheelSlider(QWidget* parent = nullptr) : QSlider(parent) {}

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

class QNoMouseWheelSpinbox : public QSpinBox
{
    Q_OBJECT
public:
    explicit QNoMouseWheelSpinbox(QWidget* parent = nullptr) : QSpinBox(parent) {}

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};
