#include "app/PXStartUp.h"

#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "pipeline/SodiumCrypt.h"
#include "pipeline/io/PXImageIO.h"
#include "widgets/PXApplicationStyle.h"
#include "widgets/PXDeferredIcon.h"

#include <QApplication>
#include <QStyleFactory>

void PXStartUp::prepare(QApplication& app)
{
    // The cipher library of the sealed model files. Without it every sealed
    // model reads as missing; the rest of the application works.
    if (SodiumCrypt::init_sodium() < 0)
        qWarning("libsodium cannot be initialised: the sealed model files will be reported missing");

    QApplication::setApplicationDisplayName(PXEnvironment::applicationName());
    QApplication::setStyle(new PXApplicationStyle(QStyleFactory::create(QStringLiteral("fusion"))));
    // Read when a window first needs it (a window system that shows icons
    // asks as the window appears).
    QApplication::setWindowIcon(PXDeferredIcon::fromFiles(QStringLiteral(":/kp/icon/icon_app.png")));

    // Qt's image readers: the camera RAW and HEIF plugins, and the one
    // allocation limit of decoded images for the whole process.
    PXImageIO::initializeImageIO();

    initLanguage(&app);
}
