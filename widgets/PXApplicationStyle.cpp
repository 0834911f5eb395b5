#include "widgets/PXApplicationStyle.h"

#include "widgets/PXDeferredIcon.h"

#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <optional>

PXApplicationStyle::PXApplicationStyle(QStyle* base) : QProxyStyle(base) {}

QIcon PXApplicationStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // The option outlives the call as a plain copy of its common part (the
    // direction, palette and state a standard picture can depend on); its
    // type says so, so that no style reads it as a larger option.
    std::optional<QStyleOption> kept;
    if (option) {
        kept.emplace(*option);
        kept->type = QStyleOption::SO_Default;
        kept->version = QStyleOption::Version;
    }
    QPointer<QStyle> base(baseStyle());
    QPointer<const QWidget> asker(widget);
    return PXDeferredIcon::from([base, asker, icon, kept] {
        return base ? base->standardIcon(icon, kept ? &*kept : nullptr, asker.data()) : QIcon();
    });
}
