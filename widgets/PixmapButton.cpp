/*
 * Draws push buttons from a stored pixmap instead of the style's button frame. setPixmap keeps the
 * picture with a scale chosen from the screen ratio read at construction, the enter and leave
 * events flip the hover flag, and paintEvent combines both with the checked, pressed and focus
 * states. PixmapTextButton shares that state but replaces the painting, setting a caption beside
 * the picture.
 */
#include "widgets/PixmapButton.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

PixmapButton::PixmapButton(QWidget* parent) : QPushButton(parent)
{
    QWidget::setFixedSize(fixedSize_);
    // metric() can only return an integer, so Qt scales the ratio up by a fixed factor; dividing
    // by it restores fractions such as 1.5. setPixmap relies on the value read here.
    screenRatio = metric(PdmDevicePixelRatioScaled) / devicePixelRatioFScale();
}

void PixmapButton::setPixmap(const QPixmap& pixmap)
{
    storedCopy = pixmap;
    if (screenRatio >= 1.001) {
        // Ratios below 1.999 are raised to 2.0 and larger ones kept: on a 1.5 screen a 64-pixel
        // picture is given 2.0 and so covers 32 logical pixels.
        pixmapRatio = screenRatio < 1.999 ? 2.0 : screenRatio;
        storedCopy.setDevicePixelRatio(pixmapRatio);
        hiDpi = true;
    } else {
        pixmapRatio = screenRatio;
        hiDpi = false;
    }
    update();
}

QPixmap PixmapButton::pixmap() const
{
    return storedCopy;
}

void PixmapButton::setFadeInactive(bool fade)
{
    if (fadeInactive_ == fade)
        return;
    fadeInactive_ = fade;
    update();
}

bool PixmapButton::fadeInactive() const
{
    return fadeInactive_;
}

void PixmapButton::setFixedSize(int w, int h)
{
    setFixedSize(QSize(w, h));
}

// Hides the non-virtual QWidget::setFixedSize, so a call through a QWidget pointer would leave
// fixedSize_ unchanged.
void PixmapButton::setFixedSize(const QSize& size)
{
    fixedSize_ = size;
    QWidget::setFixedSize(size);
}

QSize PixmapButton::fixedSize() const
{
    return fixedSize_;
}

void PixmapButton::mousePressEvent(QMouseEvent* event)
{
    // The menu takes the pointer away, so no leave event would follow.
    if (menu())
        hovered = false;
    QPushButton::mousePressEvent(event);
}

void PixmapButton::enterEvent(QEnterEvent* event)
{
    hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void PixmapButton::leaveEvent(QEvent* event)
{
    hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void PixmapButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const bool enabled = isEnabled();

    if (isChecked()) {
        painter.setPen(QPen(Qt::lightGray, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(1, 1, w - 2, h - 2, 2, 2);
        if (hovered && enabled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::darkGray);
            painter.drawRoundedRect(0, 0, w, h, 2, 2);
        }
    } else if (hovered && enabled) {
        if (isCheckable()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::darkGray);
            painter.drawRoundedRect(0, 0, w, h, 2, 2);
        } else {
            painter.fillRect(0, 0, w, h, Qt::darkGray);
        }
    }

    if (!storedCopy.isNull()) {
        // Saving and restoring confines the reduced opacity to the pixmap; the focus frame below
        // keeps its full strength.
        painter.save();
        if (fadeInactive_ && !isDown() && !hovered && !hasFocus())
            painter.setOpacity(0.4);
        const int offset = isDown() ? 1 : 0;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (hiDpi) {
            // The pixmap's width() counts device pixels, so half its logical width is the width
            // over twice the ratio: 64 pixels at 2.0 in a 32-wide button give x = 16 - 16 = 0. A
            // pressed button shifts it by one.
            const double x = w / 2 + offset - storedCopy.width() / (2.0 * pixmapRatio);
            const double y = h / 2 + offset - storedCopy.height() / (2.0 * pixmapRatio);
            painter.drawPixmap(QPointF(x, y), storedCopy);
        } else {
            const int pw = storedCopy.width();
            const int ph = storedCopy.height();
            painter.drawPixmap(QRect(w / 2 + offset - pw / 4, h / 2 + offset - ph / 4, pw / 2, ph / 2),
                               storedCopy);
        }
        painter.restore();
    }

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

PixmapTextButton::PixmapTextButton(QWidget* parent) : PixmapButton(parent) {}

void PixmapTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform, true);
    const int h = height();

    painter.setBrush(QColor(isHovered() ? "#333333" : "#222222"));
    painter.setPen(QPen(isChecked() ? QColor(Qt::lightGray) : QColor("#444444"), 1));
    painter.drawRoundedRect(rect(), 6, 6);

    const QPixmap& pm = storedPixmap();
    const bool hasPixmap = !pm.isNull();
    if (hasPixmap)
        painter.drawPixmap(QRect(14, h / 2 - pm.height() / 4, pm.width() / 2, pm.height() / 2), pm);

    const QString caption = text();
    if (caption.isEmpty())
        return;
    // The picture starts at 14 with half its pixel width, and the caption follows 12 further on: a
    // 48-pixel picture ends at 38 and the text begins at 50.
    const int x = hasPixmap ? qRound(pm.width() / 2.0 + 26) : 14;
    const QRectF bounds = QFontMetricsF(font()).boundingRect(caption);
    const int y = int((h - bounds.height()) / 2);
    const QRect textRect = QRectF(x, y, bounds.width(), bounds.height()).toRect();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(QColor("#dcdcdc"));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, caption);
}
