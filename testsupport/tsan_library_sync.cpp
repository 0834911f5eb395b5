// Linked into every test of the thread-sanitizer configuration, and only
// there (see px_add_gtest).
//
// Debian's Qt and OpenCV are not built with the sanitizer, so it does not see
// the synchronisation that happens inside their compiled code. Where the
// project relies on such synchronisation, this file tells the sanitizer about
// it at the library entry point the project calls, and then calls the
// library's own implementation (found with dlsym(RTLD_NEXT)). Definitions in
// the test executable take precedence over the shared libraries' for every
// call the project makes; the libraries' calls among themselves are bound
// inside each library and never come here. Nothing is suppressed here: the
// sanitizer goes on checking every access on both sides of each hand-over.
//
// What remains unseen inside those libraries is in tests/tsan.supp.

#include <QRecursiveMutex>
#include <QRunnable>
#include <QThreadPool>

#include <opencv2/core/utility.hpp>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

template <typename Fn>
Fn libraryFunction(const char* mangledName)
{
    void* f = dlsym(RTLD_NEXT, mangledName);
    if (!f) {
        std::fprintf(stderr, "tsan_library_sync: %s not found in the shared libraries\n", mangledName);
        std::abort();
    }
    return reinterpret_cast<Fn>(f);
}

// ---------------------------------------------------------------- QRecursiveMutex
// QRecursiveMutex locks and unlocks inside libQt6Core with atomics and futex
// calls (unlike QMutex, whose inline header code carries Qt's own sanitizer
// annotations). The document and the engine controllers guard their buffers
// with one; without this, every access they protect would look unguarded.

using RecursiveTryLockFn = bool (*)(QRecursiveMutex*, int);
using RecursiveUnlockFn = void (*)(QRecursiveMutex*);

} // namespace

bool QRecursiveMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = libraryFunction<RecursiveTryLockFn>("_ZN15QRecursiveMutex7tryLockEi");
    // lock() is tryLock(-1), which cannot fail.
    const unsigned flags = timeout < 0 ? 0u : __tsan_mutex_try_lock;
    __tsan_mutex_pre_lock(this, flags);
    const bool locked = real(this, timeout);
    __tsan_mutex_post_lock(this, locked ? flags : flags | __tsan_mutex_try_lock_failed, 0);
    return locked;
}

void QRecursiveMutex::unlock() noexcept
{
    static const auto real = libraryFunction<RecursiveUnlockFn>("_ZN15QRecursiveMutex6unlockEv");
    __tsan_mutex_pre_unlock(this, 0);
    real(this);
    __tsan_mutex_post_unlock(this, 0);
}

// ---------------------------------------------------------------- QThreadPool
// A pool thread that is already running takes the next queued runnable from
// the pool's queue under the pool's internal QMutex, compiled into libQt6Core:
// what the caller wrote into the runnable before start() would look unordered
// with what run() reads. The runnable is handed over in a carrier that marks
// the hand-over on both sides; the carrier keeps Qt's ownership rules (a
// runnable with autoDelete set is deleted after its run, or by clear() if it
// never runs). QThreadPool::tryTake() would not find the runnable behind its
// carrier; the project does not use it.

namespace {

using PoolStartFn = void (*)(QThreadPool*, QRunnable*, int);

class HandOver final : public QRunnable
{
public:
    explicit HandOver(QRunnable* runnable) : m_runnable(runnable)
    {
        setAutoDelete(true);
        __tsan_release(this);
    }

    ~HandOver() override
    {
        if (m_runnable && m_runnable->autoDelete())
            delete m_runnable;
    }

    void run() override
    {
        __tsan_acquire(this);
        QRunnable* runnable = std::exchange(m_runnable, nullptr);
        struct Owned
        {
            QRunnable* runnable;
            bool autoDelete;
            ~Owned()
            {
                if (autoDelete)
                    delete runnable;
            }
        } owned{runnable, runnable->autoDelete()};
        runnable->run();
    }

private:
    QRunnable* m_runnable;
};

} // namespace

void QThreadPool::start(QRunnable* runnable, int priority)
{
    static const auto real = libraryFunction<PoolStartFn>("_ZN11QThreadPool5startEP9QRunnablei");
    real(this, runnable ? new HandOver(runnable) : nullptr, priority);
}

// ---------------------------------------------------------------- cv::parallel_for_
// OpenCV hands the stripes of a parallel loop to TBB's workers and waits for
// them with TBB's own atomics and futex calls: the sanitizer would see
// neither the start of a stripe after what the caller did before the loop,
// nor the caller's return after the stripes. Each stripe is marked as
// starting after the call and ending before its return; stripes are not
// ordered among themselves, so a race between two stripes of one loop is
// still reported.

namespace {

using ParallelForFn = void (*)(const cv::Range&, const cv::ParallelLoopBody&, double);

// On the heap, so that its addresses are fresh for each loop: freeing it
// drops the sanitizer's record of them. A stripe marks its start on the
// object's own address, which it knows without reading memory the caller
// wrote.
class ForkJoinBody final : public cv::ParallelLoopBody
{
public:
    explicit ForkJoinBody(const cv::ParallelLoopBody& body) : m_body(body) {}

    void operator()(const cv::Range& range) const override
    {
        __tsan_acquire(const_cast<ForkJoinBody*>(this));
        m_body(range);
        __tsan_release(joinMark());
    }

    void* joinMark() const { return const_cast<char*>(&m_join); }

private:
    const cv::ParallelLoopBody& m_body;
    char m_join = 0;
};

} // namespace

void cv::parallel_for_(const cv::Range& range, const cv::ParallelLoopBody& body, double nstripes)
{
    static const auto real =
        libraryFunction<ParallelForFn>("_ZN2cv13parallel_for_ERKNS_5RangeERKNS_16ParallelLoopBodyEd");
    const auto stripes = std::make_unique<ForkJoinBody>(body);
    struct Join
    {
        const ForkJoinBody* stripes;
        ~Join() { __tsan_acquire(stripes->joinMark()); }
    } joined{stripes.get()};
    __tsan_release(stripes.get());
    real(range, *stripes, nstripes);
}
