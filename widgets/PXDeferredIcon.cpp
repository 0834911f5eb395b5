/*
 * Makes icons around an engine that holds a function instead of a picture. The first call that
 * needs the picture, such as painting or asking for a pixmap or a size, goes through icon(), which
 * runs the function once and keeps the result. Later calls are forwarded to that kept icon.
 */
#include "widgets/PXDeferredIcon.h"

#include <QIconEngine>
#include <QPainter>

#include <optional>
#include <utility>

namespace {

class DeferredIconEngine : public QIconEngine
{
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make(std::move(make)) {}
    // Copies the made icon too, so a clone taken after the first draw does not run the function
    // again.
    DeferredIconEngine(const DeferredIconEngine& other) : QIconEngine(other), make(other.make), made(other.made) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    // The inner icon wants a logical size and a ratio: 64 device pixels at scale 2 become size 32
    // at ratio 2.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // `size` is in device pixels here.
        return icon().pixmap(scale > 0 ? size / scale : size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addFile(fileName, size, mode, state);
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addPixmap(pixmap, mode, state);
    }
    QString iconName() override { return icon().name(); }
    // Answers without making the picture: until then, having a function counts as not null.
    bool isNull() override { return made ? made->isNull() : !make; }
    QString key() const override { return QStringLiteral("PXDeferredIcon"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    QIcon& icon()
    {
        // A null result is kept as well, so a failed make is not repeated.
        if (!made)
            made = make ? make() : QIcon();
        return *made;
    }

    std::function<QIcon()> make;
    std::optional<QIcon> made;
};

} // namespace

QIcon PXDeferredIcon::from(std::function<QIcon()> make)
{
    return QIcon(new DeferredIconEngine(std::move(make)));
}

QIcon PXDeferredIcon::fromFiles(const QString& normal, const QString& disabled)
{
    // With no function the icon is null from the start, before anything is drawn.
    if (normal.isEmpty() && disabled.isEmpty())
        return from(nullptr);
    return from([normal, disabled] {
        QIcon icon;
        icon.addFile(normal, QSize(), QIcon::Normal);
        if (!disabled.isEmpty())
            icon.addFile(disabled, QSize(), QIcon::Disabled);
        return icon;
    });
}
