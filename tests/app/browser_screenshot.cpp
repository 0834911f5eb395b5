// Starts the application's main window like main() does, imports every photo
// of one folder into the browser (as File > Open with all of them chosen
// would) and keeps running until it is killed, so that a script can take a
// picture of the screen. Used by scripts/screenshot-browser.sh.
//   px_browser_screenshot <folder>
#include "app/MainWindow.h"
#include "app/PXStartUp.h"
#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "pipeline/io/PXImageIO.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: px_browser_screenshot <folder>\n");
        return 2;
    }
    PXStartUp::prepare(app);

    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QStringList files;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        files << folder.absoluteFilePath(name);

    MainWindow window;
    window.show();
    window.moveToCenter();
    QTimer::singleShot(300, &window, [&window, files]() {
        if (!window.importFiles(files))
            std::fprintf(stderr, "px_browser_screenshot: no supported photo in the folder\n");
    });
    return QApplication::exec();
}
