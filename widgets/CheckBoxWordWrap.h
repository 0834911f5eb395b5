#pragma once

#include <QCheckBox>

class QHBoxLayout;
class ClickableLabel;

// A check box whose caption wraps: the text lives in a word-wrapping label
// laid over the box, indented past the indicator.
class CheckBoxWordWrap : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(bool wordwrap READ isWordWrap WRITE setWordWrap)
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit CheckBoxWordWrap(QWidget* parent = nullptr);
    explicit CheckBoxWordWrap(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setWordWrap(bool wrap);
    bool isWordWrap() const;

    QSize sizeHint() const override;

public Q_SLOTS:
    void labelIsClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void init();

    int indentExtra = 5;
    QHBoxLayout* wrapLayout = nullptr; // on the check box
    ClickableLabel* label = nullptr;
};
