#pragma once

#include <QDialog>
#include <QPointer>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

// A short message that fades in, stays for the display time, fades out and
// disappears; with deleteWhenHide it deletes itself once hidden. With a
// parent it floats over the parent as a child widget, otherwise it is a
// frameless tool window placed on the primary screen.
class QToast : public QDialog
{
    Q_OBJECT
public:
    explicit QToast(QWidget* parent = nullptr);
    ~QToast() override;

    // The toast takes ownership of the widget.
    void SetWidget(QWidget* widget);
    // Milliseconds shown before disappearing; 0 or less keeps the toast.
    void SetDisplayTime(int milliseconds);
    void SetAnimation(bool animation);
    void SetDeleteWhenHide(bool deleteWhenHide);
    void MoveToCenter();
    // Fractions of the parent's (or screen's) size for the toast's centre;
    // each is limited to 1, and a negative one turns positioning off.
    void MoveToPercentage(double x, double y);

public Q_SLOTS:
    void StartShowAnimation();
    void StartHideAnimation();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void InitAnimation();
    void MovePostion();

    QPointer<QWidget> contentWidget;
    double posX = -1;
    double posY = -1;
    int displayTime = -1;
    bool animation = true;
    bool deleteWhenHide = false;
    QGraphicsOpacityEffect* opacityEffect = nullptr;
    QPropertyAnimation* showAnimation = nullptr;
    QPropertyAnimation* hideAnimation = nullptr;
};
