/*
 * Names the viewer types at run time, which queued connections need to copy their arguments.
 */
#include "viewer/ImageViewerTypes.h"

#include "viewer/QMovieProxy.h"

void registerImageViewerTypes()
{
    qRegisterMetaType<ImageFitMode>("ImageFitMode");
    qRegisterMetaType<ScalingFilter>("ScalingFilter");
    qRegisterMetaType<ImageScrolling>("ImageScrolling");
    qRegisterMetaType<QMovieProxy*>("QMovieProxy*");
}
