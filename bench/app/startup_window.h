#pragma once

// The minimal Qt widgets window of the start-up benchmark and the report
// of a window being exposed, shared by the benchmark's own children and by
// bench_startup_minimal, a program that links Qt alone.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QStyleFactory>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace startupbench {

using Clock = std::chrono::steady_clock;

// Waits until the window can be seen, then prints the time since `start`
// in milliseconds and the moment itself (nanoseconds of the steady clock,
// which all processes share).
inline int reportWhenExposed(QWidget& window, Clock::time_point start)
{
    QElapsedTimer guard;
    guard.start();
    while ((!window.windowHandle() || !window.windowHandle()->isExposed()) && guard.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const Clock::time_point now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    std::printf("%.3f %lld\n", ms,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count()));
    std::fflush(stdout);
    return 0;
}

// A main window with one label.
inline int runMinimalWindow(int argc, char** argv, Clock::time_point start)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("A window")));
    window.resize(800, 600);
    window.show();
    return reportWhenExposed(window, start);
}

} // namespace startupbench
