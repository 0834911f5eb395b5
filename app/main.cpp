#include "app/MainWindow.h"
#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "pipeline/io/PXImageIO.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

#include <sodium.h>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    // The cipher library of the sealed model files. A failure shows later,
    // when a sealed model cannot be opened.
    [[maybe_unused]] const int sodiumReady = sodium_init();

    QApplication::setApplicationDisplayName(PXEnvironment::applicationName());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kp/icon/icon_app.png")));

    // Qt's image readers: the camera RAW and HEIF plugins, and the one
    // allocation limit of decoded images for the whole process.
    PXImageIO::initializeImageIO();

    initLanguage(&app);

    int code = 0;
    {
        MainWindow window;
        window.show();
        window.moveToCenter();
        code = QApplication::exec();
    }
    return code;
}
