#pragma once

#include <QFrame>
#include <QString>

// A thin separating rule (a sunken line frame) drawn by its style sheet:
// the pages and panels differ only in its shape and style.
inline QFrame* makeRule(QWidget* parent, const char* name, QFrame::Shape shape, const QString& styleSheet)
{
    auto* rule = new QFrame(parent);
    rule->setObjectName(QLatin1String(name));
    rule->setFrameShape(shape);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setStyleSheet(styleSheet);
    return rule;
}
