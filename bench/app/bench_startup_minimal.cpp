// The minimal Qt widgets program of the start-up benchmark: the same
// minimal window in a program that links Qt alone, for the time from the
// start of the process (the libraries' loading included).
#include "startup_window.h"

int main(int argc, char** argv)
{
    const startupbench::Clock::time_point start = startupbench::Clock::now();
    return startupbench::runMinimalWindow(argc > 0 ? 1 : 0, argv, start);
}
