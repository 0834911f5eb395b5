// Start-up until the window is viewable: the editor's main window made and
// shown as main() does, beside a minimal Qt widgets window (a main window
// with one label), each in a fresh process of its own, taking turns; the
// time runs from the process's main() to the window being exposed. Prints
// the medians, their ratio and the aim (at most 2 times the minimal window),
// first on the offscreen platform, then on a real X display (xcb): the one
// in DISPLAY, or else a virtual X server the benchmark starts itself when
// Xvfb is installed. Each figure is against the minimal window on the same
// platform. Under each line, the same from the start of the process (the
// loading of the libraries and their initialisers included), against the
// minimal window in a program that links Qt alone (bench_startup_minimal,
// beside this one).
#include "app/MainWindow.h"
#include "app/PXStartUp.h"
#include "startup_window.h"

#include <QApplication>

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

using startupbench::Clock;
using startupbench::reportWhenExposed;
using startupbench::runMinimalWindow;

int runEditorWindow(int argc, char** argv, Clock::time_point start)
{
    QApplication app(argc, argv);
    PXStartUp::prepare(app);
    MainWindow window;
    window.show();
    window.moveToCenter();
    return reportWhenExposed(window, start);
}

struct Start
{
    double fromMain = -1; // ms from the child's main() to its window exposed
    double fromExec = -1; // ms from before the child was started
};

Start childStart(const std::string& program, const char* mode)
{
    const std::string command = "'" + program + "'" + (mode ? std::string(" ") + mode : std::string());
    const long long before =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    Start s;
    long long exposed = 0;
    if (std::fscanf(pipe, "%lf %lld", &s.fromMain, &exposed) != 2)
        s = {};
    else
        s.fromExec = double(exposed - before) / 1e6;
    pclose(pipe);
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// Both windows started `runs` times on the platform in QT_QPA_PLATFORM,
// taking turns at going first; prints the lines of medians. False when a
// start failed.
bool compare(const std::string& self, const std::string& minimalProgram, const char* platform, int runs)
{
    setenv("QT_QPA_PLATFORM", platform, 1);
    std::vector<Start> editor, minimal, program;
    for (int i = 0; i < runs; ++i) {
        if (i % 2) {
            editor.push_back(childStart(self, "--editor"));
            minimal.push_back(childStart(self, "--minimal"));
            program.push_back(childStart(minimalProgram, nullptr));
        } else {
            program.push_back(childStart(minimalProgram, nullptr));
            minimal.push_back(childStart(self, "--minimal"));
            editor.push_back(childStart(self, "--editor"));
        }
    }
    auto column = [](const std::vector<Start>& starts, double Start::*field) {
        std::vector<double> v;
        for (const Start& s : starts)
            v.push_back(s.*field);
        return v;
    };
    auto anyFailed = [](const std::vector<Start>& starts) {
        return std::any_of(starts.begin(), starts.end(), [](const Start& s) { return s.fromMain < 0; });
    };
    const bool failed = anyFailed(editor) || anyFailed(minimal);
    const double a = median(column(editor, &Start::fromMain)), b = median(column(minimal, &Start::fromMain));
    std::printf("Start-up until the window is viewable (%s): %.0f ms vs a minimal Qt widgets window %.0f ms: "
                "ratio %.2f (aim 2), medians of %d runs each%s\n",
                platform, a, b, b > 0 ? a / b : 0.0, runs, failed ? " (a start FAILED)" : "");
    if (anyFailed(program)) {
        std::printf("  from the start of the process: not measured, %s did not start\n", minimalProgram.c_str());
    } else {
        const double c = median(column(editor, &Start::fromExec)), d = median(column(program, &Start::fromExec));
        std::printf("  from the start of the process, the libraries' loading included: %.0f ms vs a minimal Qt "
                    "widgets program %.0f ms: ratio %.2f\n",
                    c, d, d > 0 ? c / d : 0.0);
    }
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

    // The minimal Qt program, beside this one.
    const std::string self = argv[0];
    const std::string::size_type slash = self.rfind('/');
    const std::string minimalProgram =
        (slash == std::string::npos ? std::string("./") : self.substr(0, slash + 1)) + "bench_startup_minimal";
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const std::string first = chosen && *chosen ? chosen : "offscreen";
    bool ok = compare(self, minimalProgram, first.c_str(), runs);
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
        ok = compare(self, minimalProgram, "xcb", runs) && ok;
    } else {
        std::printf("Start-up until the window is viewable (xcb): not measured, no X display and no Xvfb\n");
    }
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    return ok ? 0 : 1;
}
