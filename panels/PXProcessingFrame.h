#pragma once

#include <QFrame>

#include <memory>

class PXBaseEngineController;
class PXEngineDataSource;
class PXToolsFrame;

// The base of the tool panels. The tools frame hands a panel the open
// document with setEngineDataSource, then activate on a tool switch, and
// deactive when the panel stops being current or the document is left.
//
// A panel makes its engine controller on first use from the document's
// working image (workingSnapshot, taken under the document's lock), so
// every run of the panel starts from the image as it was when the panel
// became active; it drops the controller on deactive, on re-attach and when
// the document is reverted.
class PXProcessingFrame : public QFrame
{
    Q_OBJECT
public:
    explicit PXProcessingFrame(QWidget* parent = nullptr);
    ~PXProcessingFrame() override;

    // Stores the document. An override calls the base first, then connects
    // the document's signals to its own handlers and brings its controls up
    // to date. The base first disconnects every connection between the
    // previous document and this panel, so a panel re-attached to a new
    // document never hears the old one again.
    virtual void setEngineDataSource(std::shared_ptr<PXEngineDataSource> source);
    // Called on the newly current panel after setEngineDataSource.
    virtual void activate();
    // Called when the panel stops being current and on every panel when the
    // document is left; harmless for a panel that never had a document.
    virtual void deactive();

    PXToolsFrame* toolsFrame = nullptr;
    std::shared_ptr<PXBaseEngineController> controller;
    std::shared_ptr<PXEngineDataSource> dataSource;
};
