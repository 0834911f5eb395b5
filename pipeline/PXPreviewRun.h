#pragma once

#include <QImage>

#include <functional>

#include "pipeline/PXBGRData.h"

// The synchronous preview runs of the panels' buttons: the image as BGR,
// processed into a copy of itself, handed back as a QImage that owns the
// copy. A null image when the processing fails (its code is not 0) or the
// memory cannot be had.
namespace PXPreviewRun {
using Process = std::function<int(PXBGRData& source, PXBGRData& destination)>;
QImage run(const QImage& image, const Process& process);
} // namespace PXPreviewRun
