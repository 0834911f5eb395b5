#include "panels/PXProcessingFrame.h"

#include "pipeline/PXBaseEngineController.h"
#include "pipeline/PXEngineDataSource.h"

PXProcessingFrame::PXProcessingFrame(QWidget* parent) : QFrame(parent) {}

PXProcessingFrame::~PXProcessingFrame()
{
    controller.reset();
    dataSource.reset();
}

void PXProcessingFrame::setEngineDataSource(std::shared_ptr<PXEngineDataSource> source)
{
    // Whatever connected the previous document (or this same one, handed
    // again at a tool switch) to the panel goes first.
    if (dataSource)
        QObject::disconnect(dataSource.get(), nullptr, this, nullptr);
    dataSource = std::move(source);
}

void PXProcessingFrame::activate() {}

void PXProcessingFrame::deactive() {}
