#pragma once

// Stand-ins for the page and the dock content whose own classes are built
// later: the editor and the tools frame. Each offers
// the operations and signals the main window uses, with the behaviour of an
// empty page, so that replacing one is a change of type in MainWindow.h and
// the removal of its class here.

#include <QFrame>
#include <QImage>
#include <QStringList>

#include <memory>

class PXEngineDataSource;

// The editor (page 2): no document, nothing unsaved.
class PXEditorPlaceholder : public QFrame
{
    Q_OBJECT
public:
    explicit PXEditorPlaceholder(QWidget* parent = nullptr);

    bool hasUnsavedChanges = false;

    QImage afterImage() const { return {}; }
    int zoomMode() const { return 0; }
    bool isBeforeAndAfter() const { return false; }
    void deactive() {}
    void resetEngineControllerManager(std::shared_ptr<PXEngineDataSource> dataSource)
    {
        m_dataSource = std::move(dataSource);
    }

public Q_SLOTS:
    int saveAs() { return 0; }
    void restore() {}
    void rotateLeft() {}
    void rotateRight() {}
    void toggleBeforeAndAfter() {}
    void toggleOriginalAndResult() {}
    void zoomActual() {}
    void zoomFit() {}
    void zoomIn() {}
    void zoomOut() {}
    void zoom(double /*scale*/) {}

Q_SIGNALS:
    void imageChanged(QImage image);
    void imageProcessed(QImage image);
    void scaleChanged(double scale);
    void scaleRangeChanged(double minimum, double maximum);

private:
    std::shared_ptr<PXEngineDataSource> m_dataSource;
};

// The dock's tools frame: no panels yet.
class PXToolsPlaceholder : public QFrame
{
    Q_OBJECT
public:
    explicit PXToolsPlaceholder(QWidget* parent = nullptr);

    int currentFrame = 0;

Q_SIGNALS:
    void frameChanged(int index);
};
