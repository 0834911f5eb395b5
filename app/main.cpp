#include "app/MainWindow.h"
#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "pipeline/SodiumCrypt.h"
#include "pipeline/io/PXImageIO.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    // The cipher library of the sealed model files. Without it every sealed
    // model reads as missing; the rest of the application works.
    if (SodiumCrypt::init_sodium() < 0)
        qWarning("libsodium cannot be initialised: the sealed model files will be reported missing");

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
