/*
 * Shows a check box's caption in a word-wrapping child label, so text and wrapping calls go to
 * that label and not to the button's own text. Both constructors finish in init(), which lays out
 * the label and connects its clicks to the toggle. Changes of text, wrapping or size call
 * updateGeometry(), so that the parent layout asks sizeHint() again.
 */
#include "widgets/CheckBoxWordWrap.h"

#include "widgets/ClickableLabel.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>

CheckBoxWordWrap::CheckBoxWordWrap(QWidget* parent)
    : QCheckBox(parent), wrapLayout(new QHBoxLayout), label(new ClickableLabel)
{
    init();
}

CheckBoxWordWrap::CheckBoxWordWrap(const QString& text, QWidget* parent)
    : QCheckBox(parent), wrapLayout(new QHBoxLayout), label(new ClickableLabel(text))
{
    init();
}

void CheckBoxWordWrap::init()
{
    setLayout(wrapLayout);
    wrapLayout->setContentsMargins(0, 0, 0, 0);
    wrapLayout->addWidget(label);

    QStyleOptionButton option;
    initStyleOption(&option);
    // The caption starts past the indicator: one 13 pixels wide gives an indent of 13 + 5 = 18.
    label->setIndent(style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) + indentExtra);
    label->setWordWrap(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    connect(label, &ClickableLabel::clicked, this, &CheckBoxWordWrap::labelIsClicked);
}

void CheckBoxWordWrap::setText(const QString& text)
{
    label->setText(text);
    updateGeometry();
}

QString CheckBoxWordWrap::text() const
{
    return label->text();
}

void CheckBoxWordWrap::setWordWrap(bool wrap)
{
    label->setWordWrap(wrap);
    updateGeometry();
}

bool CheckBoxWordWrap::isWordWrap() const
{
    return label->wordWrap();
}

void CheckBoxWordWrap::labelIsClicked()
{
    // setChecked() emits toggled() but not the check box's own clicked().
    setChecked(!isChecked());
}

QSize CheckBoxWordWrap::sizeHint() const
{
    const int left = label->indent() + indentExtra;
    // The height depends on the label's current width; qMax keeps that width at least 1 while the
    // label is still narrower than the indent.
    const QRect area(left, 0, qMax(1, label->width() - left), label->height());
    const QRect text = fontMetrics().boundingRect(
        area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, label->text());
    return QSize(QWidget::sizeHint().width(), text.height());
}

void CheckBoxWordWrap::resizeEvent(QResizeEvent* event)
{
    QCheckBox::resizeEvent(event);
    updateGeometry();
}
