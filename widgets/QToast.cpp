/*
 * Fades a dialog in and out by animating one opacity effect that covers the toast and its content.
 * Showing it places it and starts the display timer; the timer starts the fade-out, whose end
 * hides the toast, and hiding may delete it. Opacity starts at 0, so the first showing needs
 * StartShowAnimation, not just show().
 */
#include "widgets/QToast.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

QToast::QToast(QWidget* parent) : QDialog(parent)
{
    // The new flags replace the dialog's window type, so with a parent the toast is a plain child
    // and move() takes the parent's coordinates.
    if (parent)
        setWindowFlags(Qt::FramelessWindowHint);
    else
        setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_AlwaysStackOnTop);
    InitAnimation();
}

QToast::~QToast()
{
    showAnimation->stop();
    hideAnimation->stop();
    showAnimation->deleteLater();
    hideAnimation->deleteLater();
    // The QPointer is null if the content was already destroyed elsewhere.
    if (contentWidget) {
        contentWidget->setParent(nullptr);
        contentWidget->deleteLater();
    }
}

void QToast::InitAnimation()
{
    opacityEffect = new QGraphicsOpacityEffect(this);
    opacityEffect->setOpacity(0);
    setGraphicsEffect(opacityEffect);

    // No start values: each fade starts from the current opacity.
    showAnimation = new QPropertyAnimation(opacityEffect, "opacity", this);
    showAnimation->setDuration(200);
    showAnimation->setEndValue(1.0);
    showAnimation->setEasingCurve(QEasingCurve::Linear);

    hideAnimation = new QPropertyAnimation(opacityEffect, "opacity", this);
    hideAnimation->setDuration(1000);
    // A fade-out begun at opacity 0.5 runs from 0.5 to 0 and still takes the full 1000 ms.
    hideAnimation->setEndValue(0.0);
    hideAnimation->setEasingCurve(QEasingCurve::Linear);
    connect(hideAnimation, &QPropertyAnimation::finished, this, &QWidget::hide);
}

void QToast::SetWidget(QWidget* widget)
{
    if (!widget)
        return;
    if (contentWidget && contentWidget != widget) {
        contentWidget->setParent(nullptr);
        contentWidget->deleteLater();
    }
    contentWidget = widget;
    // A second call puts the new content into the layout already installed.
    if (QLayout* existing = layout()) {
        existing->addWidget(widget);
        return;
    }
    auto* box = new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(widget);
    setLayout(box);
}

void QToast::SetDisplayTime(int milliseconds)
{
    displayTime = milliseconds;
}

// Governs only how the display time ends: fade out or hide at once. StartShowAnimation fades in
// either way.
void QToast::SetAnimation(bool animation)
{
    this->animation = animation;
}

void QToast::SetDeleteWhenHide(bool deleteWhenHide)
{
    this->deleteWhenHide = deleteWhenHide;
}

void QToast::MoveToCenter()
{
    posX = 0.5;
    posY = 0.5;
}

void QToast::MoveToPercentage(double x, double y)
{
    // Negatives become exactly -1, which MovePostion tests for: (1.5, -0.2) is stored as (1, -1),
    // and that single -1 turns off both axes.
    posX = x < 0 ? -1 : qMin(x, 1.0);
    posY = y < 0 ? -1 : qMin(y, 1.0);
}

void QToast::StartShowAnimation()
{
    setVisible(true);
    showAnimation->start();
}

void QToast::StartHideAnimation()
{
    hideAnimation->start();
}

void QToast::MovePostion()
{
    if (posX == -1 || posY == -1)
        return;
    QSize area;
    if (QWidget* p = parentWidget())
        area = p->size();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->size();
    else
        return;
    // Turns the centre into a top-left corner: a 200x50 toast at 0.5, 0.5 in an 800x600 parent
    // goes to 300, 275.
    move(int(posX * area.width() - width() * 0.5), int(posY * area.height() - height() * 0.5));
}

void QToast::showEvent(QShowEvent* event)
{
    MovePostion();
    QDialog::showEvent(event);
    // The time counts from showing and includes the fade-in: with 2000, the fade-out starts at 2 s
    // and ends at about 3 s. Passing this as context cancels the call if the toast is destroyed
    // first.
    if (displayTime > 0) {
        QTimer::singleShot(displayTime, this, [this] {
            if (animation)
                StartHideAnimation();
            else
                hide();
        });
    }
}

void QToast::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Deletion waits for the event loop because the toast is still handling its own event; such a
    // toast must be created with new.
    if (deleteWhenHide)
        deleteLater();
}
