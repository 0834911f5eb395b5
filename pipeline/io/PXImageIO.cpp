#include "pipeline/io/PXImageIO.h"

#include <QImageReader>
#include <QtPlugin>

#include <mutex>

extern const QStaticPlugin qt_static_plugin_QRawPlugin();
extern const QStaticPlugin qt_static_plugin_PXHeifPlugin();

void PXImageIO::registerImagePlugins()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterStaticPluginFunction(qt_static_plugin_QRawPlugin());
        qRegisterStaticPluginFunction(qt_static_plugin_PXHeifPlugin());
    });
}

void PXImageIO::initializeImageIO()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerImagePlugins();
        QImageReader::setAllocationLimit(kImageAllocationLimitMiB);
    });
}

namespace {
// Registers the plugins before main, so that any QImageReader of a program
// that links this file can read RAW and HEIF files.
void registerAtStartUp()
{
    PXImageIO::registerImagePlugins();
}
} // namespace
Q_CONSTRUCTOR_FUNCTION(registerAtStartUp)
