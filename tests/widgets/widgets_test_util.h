#pragma once

// Helpers that feed synthetic input to widgets and read back what they drew.

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>
#include <QWidget>

namespace pxtest {

// Mouse events with the button state a real pointer would report: the
// pressed button is held during the press and moves, released at the end.
inline void mousePress(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent ev(QEvent::MouseButtonPress, QPointF(pos), QPointF(w->mapToGlobal(pos)), button,
                   button, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

inline void mouseMove(QWidget* w, QPoint pos, Qt::MouseButtons held = Qt::LeftButton)
{
    QMouseEvent ev(QEvent::MouseMove, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::NoButton, held,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

inline void mouseRelease(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent ev(QEvent::MouseButtonRelease, QPointF(pos), QPointF(w->mapToGlobal(pos)), button,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

// A wheel turn of one notch downwards, delivered as the window system
// delivers it (spontaneous), so an ignored event travels to the parents.
// Returns whether the receiving widget (or a parent) accepted it.
inline bool wheelDown(QWidget* w, QPoint pos)
{
    QWheelEvent ev(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&ev);
    qApp->notify(w, &ev); // sendEvent would clear the spontaneous flag
    return ev.isAccepted();
}

// Centre of the slider's handle when it stands at the value.
inline QPoint handleCenter(const QSlider* s, int value)
{
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = s->orientation();
    opt.maximum = s->maximum();
    opt.minimum = s->minimum();
    opt.tickPosition = s->tickPosition();
    opt.tickInterval = s->tickInterval();
    opt.upsideDown = false;
    opt.direction = Qt::LeftToRight;
    opt.sliderPosition = value;
    opt.sliderValue = value;
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
}

inline QRect handleRect(const QSlider* s, int value)
{
    const QPoint c = handleCenter(s, value);
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.maximum = s->maximum();
    opt.minimum = s->minimum();
    opt.sliderPosition = value;
    opt.sliderValue = value;
    QRect r = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
    r.moveCenter(c);
    return r;
}

// Renders the widget alone onto a transparent image at one image pixel per
// widget pixel.
inline QImage renderWidget(QWidget* w, QColor background = Qt::transparent)
{
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(background);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

} // namespace pxtest
