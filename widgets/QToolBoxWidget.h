#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class PixmapButton;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Ui {
// The form of a section: a title bar (the open/close button and the reset
// button), a thin rule, and the content area.
class QToolBoxWidget
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* horizontalWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* closureButn = nullptr;
    PixmapButton* actionButn = nullptr;
    QFrame* line = nullptr;
    QWidget* widgetContent = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QVBoxLayout* verticalLayoutContent = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};
} // namespace Ui

// A collapsible section with a title bar, an optional reset button and a
// content area. Opening and closing emit nothing; the reset button emits
// actionTrigged with the section's actionName.
class QToolBoxWidget : public QWidget
{
    Q_OBJECT
public:
    enum ToolboxType {
        PlainSection = 0,    // every section of the application
        IndentedSection = 1, // title indented by 10 px, captioned content by 6 px
    };
    Q_ENUM(ToolboxType)

    explicit QToolBoxWidget(QWidget* parent = nullptr, ToolboxType type = IndentedSection);
    ~QToolBoxWidget() override;

    void addWidget(const QString& title, QWidget* widget, bool expand);
    void addWidget(QWidget* widget);
    void setTitle(QString title);
    void setMargins(int left, int top, int right, int bottom);
    void setHasTrigger(bool hasTrigger);
    // Enables or disables the reset button and the content; the title bar
    // stays enabled so a disabled section still opens and closes.
    void setEnabled(bool enabled);
    void setCollapsible(bool collapsible);
    void expand();
    void collapse();
    QPixmap closureIcon(QString path);

    bool isExpanded() const { return expanded; }
    bool isCollapsible() const { return collapsible; }

    // The name that the reset signal carries; set by the owner.
    QString actionName;

Q_SIGNALS:
    void actionTrigged(QString name);

private Q_SLOTS:
    void on_closureButn_clicked();
    void on_actionButn_clicked();

private:
    void initUI();

    Ui::QToolBoxWidget* ui;
    QLabel* arrowLabel = nullptr;
    QLabel* titleLabel = nullptr;
    bool expanded = false;
    bool collapsible = true;
    ToolboxType toolboxType;
};
