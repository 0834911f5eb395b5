#pragma once

#include <QIcon>
#include <QString>

#include <functional>

// Icons whose pictures are read when the icon is first drawn, not when it is
// made: windows build their toolbars, buttons, menus and actions without
// decoding one picture or loading Qt's image readers, and the pictures of
// pages never shown are never read.
//
// Drawn, each is the QIcon it stands for (sizes, modes and pixel ratios, the
// disabled look made from the normal picture where no disabled file is
// given). isNull() is false for an icon that has something to make: the
// icons name the application's own resources.
namespace PXDeferredIcon {

// The icon of `normal`, with `disabled` as its disabled picture when given,
// as QIcon::addFile makes it.
QIcon fromFiles(const QString& normal, const QString& disabled = QString());

// The icon `make` returns, made when first drawn.
QIcon from(std::function<QIcon()> make);

} // namespace PXDeferredIcon
