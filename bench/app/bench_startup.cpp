// Start-up until the window is viewable: the editor's main window made and
// shown as main() does, beside a minimal Qt widgets window (a main window
// with one label), each in a fresh process of its own, taking turns; the
// time runs from the process's main() to the window being exposed. Prints
// the medians, their ratio and the aim (at most 2 times the minimal window),
// first on the offscreen platform, then on a real X display (xcb): the one
// in DISPLAY, or else a virtual X server the benchmark starts itself when
// Xvfb is installed. Each figure is against the minimal window on the same
// platform.
#include "app/MainWindow.h"
#include "app/PXStartUp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QStyleFactory>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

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
    PXStartUp::prepare(app);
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

// Both windows started `runs` times on the platform in QT_QPA_PLATFORM,
// taking turns at going first; prints the line of medians. False when a
// start failed.
bool compare(const char* self, const char* platform, int runs)
{
    setenv("QT_QPA_PLATFORM", platform, 1);
    std::vector<double> editor, minimal;
    for (int i = 0; i < runs; ++i) {
        if (i % 2) {
            editor.push_back(childMs(self, "--editor"));
            minimal.push_back(childMs(self, "--minimal"));
        } else {
            minimal.push_back(childMs(self, "--minimal"));
            editor.push_back(childMs(self, "--editor"));
        }
    }
    const bool failed = std::any_of(editor.begin(), editor.end(), [](double ms) { return ms < 0; })
                        || std::any_of(minimal.begin(), minimal.end(), [](double ms) { return ms < 0; });
    const double a = median(editor), b = median(minimal);
    std::printf("Start-up until the window is viewable (%s): %.0f ms vs a minimal Qt widgets window %.0f ms: "
                "ratio %.2f (aim 2), medians of %d runs each%s\n",
                platform, a, b, b > 0 ? a / b : 0.0, runs, failed ? " (a start FAILED)" : "");
    std::fflush(stdout);
    return !failed && a > 0 && b > 0;
}

// A virtual X server of the benchmark's own, on a display number the server
// picks; its process id, or -1 when none could be started.
pid_t startXvfb(std::string& display)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1366x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    display = ":" + number;
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    const Clock::time_point start = Clock::now();
    if (argc > 1 && std::strcmp(argv[1], "--editor") == 0)
        return runEditorWindow(1, argv, start);
    if (argc > 1 && std::strcmp(argv[1], "--minimal") == 0)
        return runMinimalWindow(1, argv, start);

    // The children keep their settings and runtime files in folders of their own.
    char config[] = "/tmp/px-startup-XXXXXX";
    if (mkdtemp(config))
        setenv("XDG_CONFIG_HOME", config, 1);
    char runtime[] = "/tmp/px-startup-run-XXXXXX";
    if (mkdtemp(runtime))
        setenv("XDG_RUNTIME_DIR", runtime, 1);
    const int runs = 9;

    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const std::string first = chosen && *chosen ? chosen : "offscreen";
    bool ok = compare(argv[0], first.c_str(), runs);
    if (first == "xcb")
        return ok ? 0 : 1;

    // The same on a real X display.
    pid_t server = -1;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::string own;
        server = startXvfb(own);
        if (server > 0)
            setenv("DISPLAY", own.c_str(), 1);
    }
    if (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) {
        ok = compare(argv[0], "xcb", runs) && ok;
    } else {
        std::printf("Start-up until the window is viewable (xcb): not measured, no X display and no Xvfb\n");
    }
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    return ok ? 0 : 1;
}
