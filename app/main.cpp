/*
 * Shows the main window and runs the event loop, whose result becomes the exit status.
 */
#include "app/MainWindow.h"
#include "app/PXStartUp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    PXStartUp::prepare(app);

    // Kept outside the block, so the window is destroyed before the code is returned.
    int code = 0;
    {
        MainWindow window;
        window.show();
        window.moveToCenter();
        code = QApplication::exec();
    }
    return code;
}
