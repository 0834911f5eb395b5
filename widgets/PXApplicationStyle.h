#pragma once

#include <QProxyStyle>

// The application's style: the given style (Fusion), whose standard icons
// are made when first drawn. Qt's menu bars, toolbars and docks ask for
// their extension and title-bar pictures as they are built; read then, the
// first of them loads every image format plugin before the window shows.
class PXApplicationStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit PXApplicationStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
