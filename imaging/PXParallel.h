#pragma once

// Row-band parallelism for the image engines: a run over the rows of an
// image is split into horizontal bands that a pool of worker threads and the
// calling thread work through together; the call returns when every band is
// done.
//
// The pool is made on first use, once per process, with one thread fewer
// than the process may run on (its CPU affinity mask; the caller is the last
// one). How
// many threads may work on a run is the pool's size, or what a
// PXScopedThreadCount on the calling thread says.
//
// A band body must write only what belongs to its own rows. A run started
// from inside a band (by the pool or by the caller) runs on the spot as a
// single band, so engines may call each other freely. An exception thrown by
// a band is caught on the thread that ran it, the other bands still run, and
// the first exception is thrown again from the call once all are done.

#include <functional>

// How many cores the process may run on: the CPUs of its affinity mask
// (sched_getaffinity), at least 1; the hardware thread count when the mask
// cannot be read.
int PXUsableCores();

// How many threads a run started from the calling thread may use: 1 inside a
// band, else the calling thread's override, else the pool's size.
int PXParallelThreadCount();

// How many bands PXParallelRows makes of `height` rows from the calling
// thread: between 1 and height (0 for no rows).
int PXParallelBandCount(int height);

// Runs body(band, y0, y1) for band = 0 .. bands - 1, where band i covers the
// rows [height * i / bands, height * (i + 1) / bands). Bands run in no
// particular order and possibly at the same time; empty bands are run too.
void PXParallelBands(int height, int bands, const std::function<void(int band, int y0, int y1)>& body);

// Runs body(y0, y1) over PXParallelBandCount(height) bands that together
// cover [0, height) once.
void PXParallelRows(int height, const std::function<void(int y0, int y1)>& body);

// For its lifetime, runs started from this thread use at most `threads`
// threads (at least 1) and are split as for that many; the previous setting
// comes back when it ends. Counts above the pool's size still split the work
// that many ways, so band edges can be tested on any machine.
class PXScopedThreadCount
{
public:
    explicit PXScopedThreadCount(int threads);
    ~PXScopedThreadCount();
    PXScopedThreadCount(const PXScopedThreadCount&) = delete;
    PXScopedThreadCount& operator=(const PXScopedThreadCount&) = delete;

private:
    int m_previous;
};
