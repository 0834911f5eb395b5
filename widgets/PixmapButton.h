#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QSize>

// A push button drawn only from a pixmap, with a hover and a checked look.
// Icons are made at twice their display size; on a high-resolution screen
// the pixmap's device pixel ratio is set so it keeps its logical size.
class PixmapButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QSize fixedSize READ fixedSize WRITE setFixedSize)
    Q_PROPERTY(QPixmap pixmap READ pixmap WRITE setPixmap)
    Q_PROPERTY(bool fadeInactive READ fadeInactive WRITE setFadeInactive)
public:
    explicit PixmapButton(QWidget* parent = nullptr);

    void setPixmap(const QPixmap& pixmap);
    QPixmap pixmap() const;

    void setFadeInactive(bool fade);
    bool fadeInactive() const;

    void setFixedSize(int w, int h);
    void setFixedSize(const QSize& size);
    QSize fixedSize() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    bool isHovered() const { return hovered; }
    const QPixmap& storedPixmap() const { return storedCopy; }

private:
    QSize fixedSize_{32, 32};
    QPixmap storedCopy;
    bool fadeInactive_ = false;
    bool hovered = false;
    double screenRatio = 1.0;
    double pixmapRatio = 1.0;
    bool hiDpi = false;
};

// A pixmap button with a caption on a rounded dark tile.
class PixmapTextButton : public PixmapButton
{
    Q_OBJECT
public:
    explicit PixmapTextButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
