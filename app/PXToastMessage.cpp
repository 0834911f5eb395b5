/*
 * Builds a styled label, sizes a toast to its text and starts the animation. The returned pointer
 * dangles once the toast has hidden and deleted itself.
 */
#include "app/PXToastMessage.h"

#include "widgets/QToast.h"

#include <QFontMetrics>
#include <QLabel>

QToast* PXToastMessage::show(const QString& text, int milliseconds, QWidget* parent, double x, double y)
{
    auto* label = new QLabel;
    label->setFrameStyle(2);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    label->setWordWrap(true);
    label->setText(text);
    label->setStyleSheet(QStringLiteral(
        "background-color:rgba(89, 89, 89,128);border:1px solid rgb(0, 0, 0);border-radius:3px;color:white;"));

    auto* toast = new QToast(parent);
    const QFontMetrics metrics(font);
    // A label's default maximum size is practically unlimited, so the text is measured with no
    // breaks but its own.
    const QRect bounds = metrics.boundingRect(QRect(QPoint(0, 0), label->maximumSize()),
                                              Qt::AlignCenter | Qt::TextWordWrap, text);
    // Text measured at 200 by 16 pixels, with an "A" 9 wide, gives a toast of 219 by 26.
    toast->resize(bounds.width() + metrics.horizontalAdvance(QLatin1Char('A')) + 10, bounds.height() + 10);
    toast->SetWidget(label);
    toast->SetDisplayTime(milliseconds);
    toast->SetDeleteWhenHide(true);
    toast->MoveToPercentage(x, y);
    toast->StartShowAnimation();
    return toast;
}
