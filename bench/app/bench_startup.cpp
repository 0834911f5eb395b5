// Start-up until the window is viewable: the editor's main window made and
// shown as main() does, beside a minimal Qt widgets window (a main window
// with one label), each in a fresh process of its own, taking turns; the
// time runs from the process's main() to the window being exposed. Prints
// the medians, their ratio and the aim (at most 2 times the minimal window).
#include "app/MainWindow.h"
#include "app/PXEnvironment.h"
#include "app/PXLanguage.h"
#include "pipeline/SodiumCrypt.h"
#include "pipeline/io/PXImageIO.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QStyleFactory>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the window can be seen and prints the time since `start`.
int reportWhenExposed(QWidget& window, Clock::time_point start)
{
    QElapsedTimer guard;
    guard.start();
    while ((!window.windowHandle() || !window.windowHandle()->isExposed()) && guard.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%.3f\n", ms);
    std::fflush(stdout);
    return 0;
}

int runEditorWindow(int argc, char** argv, Clock::time_point start)
{
    QApplication app(argc, argv);
    SodiumCrypt::init_sodium();
    QApplication::setApplicationDisplayName(PXEnvironment::applicationName());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kp/icon/icon_app.png")));
    PXImageIO::initializeImageIO();
    initLanguage(&app);
    MainWindow window;
    window.show();
    window.moveToCenter();
    return reportWhenExposed(window, start);
}

int runMinimalWindow(int argc, char** argv, Clock::time_point start)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("A window")));
    window.resize(800, 600);
    window.show();
    return reportWhenExposed(window, start);
}

double childMs(const char* self, const char* mode)
{
    const std::string command = std::string("'") + self + "' " + mode;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    double ms = -1;
    if (std::fscanf(pipe, "%lf", &ms) != 1)
        ms = -1;
    pclose(pipe);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    const Clock::time_point start = Clock::now();
    if (argc > 1 && std::strcmp(argv[1], "--editor") == 0)
        return runEditorWindow(1, argv, start);
    if (argc > 1 && std::strcmp(argv[1], "--minimal") == 0)
        return runMinimalWindow(1, argv, start);

    // The children keep their settings in a folder of their own.
    char dir[] = "/tmp/px-startup-XXXXXX";
    if (mkdtemp(dir))
        setenv("XDG_CONFIG_HOME", dir, 1);
    setenv("QT_QPA_PLATFORM", std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen", 1);
    const int runs = 9;
    std::vector<double> editor, minimal;
    for (int i = 0; i < runs; ++i) {
        // Taking turns at going first.
        if (i % 2) {
            editor.push_back(childMs(argv[0], "--editor"));
            minimal.push_back(childMs(argv[0], "--minimal"));
        } else {
            minimal.push_back(childMs(argv[0], "--minimal"));
            editor.push_back(childMs(argv[0], "--editor"));
        }
    }
    const double a = median(editor), b = median(minimal);
    std::printf("Start-up until the window is viewable: %.0f ms vs a minimal Qt widgets window %.0f ms: "
                "ratio %.2f (aim 2), medians of %d runs each\n",
                a, b, b > 0 ? a / b : 0.0, runs);
    return a > 0 && b > 0 ? 0 : 1;
}
