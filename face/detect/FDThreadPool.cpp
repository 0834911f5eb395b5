#include "face/detect/FDThreadPool.h"

#include "imaging/PXParallel.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sched.h>
#include <unistd.h>

namespace {

std::atomic<FDThreadCreateFn> g_threadCreate{&pthread_create};

// One worker per core the process may run on, at most 64 (a batch wakes at
// most one fewer, since its caller takes items too).
constexpr int32_t kMaxWorkers = 64;

int32_t workerCount()
{
    return std::min<int32_t>(kMaxWorkers, PXUsableCores());
}

int32_t stateOf(const FDThreadPoolWorker& w)
{
    return w.state.load(std::memory_order_acquire);
}

// Sets a worker's state under the pool lock and wakes the controller.
void setState(FDThreadPoolWorker* w, int32_t state)
{
    pthread_mutex_lock(&w->pool->lock->mutex);
    w->state.store(state, std::memory_order_release);
    pthread_cond_broadcast(&w->pool->stateChanged);
    pthread_mutex_unlock(&w->pool->lock->mutex);
}

// Waits under the pool lock until the worker's state has one of the bits.
void waitForState(FDThreadPool* pool, FDThreadPoolWorker* w, int32_t bits)
{
    pthread_mutex_lock(&pool->lock->mutex);
    while ((stateOf(*w) & bits) == 0)
        pthread_cond_wait(&pool->stateChanged, &pool->lock->mutex);
    pthread_mutex_unlock(&pool->lock->mutex);
}

// The workers a woken worker wakes in turn: the caller wakes workers 0 and
// 1, worker i wakes 2 i + 2 and 2 i + 3, so that a batch's workers are all
// awake after a few wake-ups in a row rather than one per worker.
void wakeChildren(FDThreadPool* pool, int32_t index, int32_t woken)
{
    for (int32_t child = 2 * index + 2; child < std::min(woken, 2 * index + 4); ++child)
        FDMEventSignal(pool->workers[child].event);
}

// The batch cursor's fields: the batch's number (modulo 2^24), its item
// count and its next item, so that a worker compares the next item with the
// count of the very batch it takes from, in one exchange.
constexpr int32_t kMaxBatchItems = (1 << 20) - 1;
constexpr uint64_t kField = (uint64_t(1) << 20) - 1;

uint64_t cursorOf(uint32_t batch, int32_t count)
{
    return (uint64_t(batch & 0xFFFFFF) << 40) | (uint64_t(count) << 20);
}

bool itemsLeft(uint64_t cursor)
{
    return (cursor & kField) < ((cursor >> 20) & kField);
}

// Whether the current batch has an item left to take.
bool hasWork(FDThreadPool* pool)
{
    return itemsLeft(pool->cursor.load(std::memory_order_acquire));
}

// Takes the current batch's next item (its function and item); false when
// none is left. A worker holding an older batch's cursor fails its exchange
// and reads again (a batch is replaced only once every item has been taken
// and has ended), and an item taken keeps its batch's records until it has
// run.
bool takeItem(FDThreadPool* pool, FDWorkFunction& function, void*& item)
{
    uint64_t c = pool->cursor.load(std::memory_order_acquire);
    while (itemsLeft(c)) {
        if (pool->cursor.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            const size_t next = size_t(c & kField);
            function = pool->functions[next * size_t(pool->stride)];
            item = pool->items[next];
            return true;
        }
    }
    return false;
}

// Runs the current batch's items until none is left to take, each taken
// from the batch as it is then (so a worker that wakes late, after its
// batch has ended, finds nothing or helps the next one); the last item's end
// is told to the caller. A worker is busy only while it holds an item.
void drainBatch(FDThreadPool* pool, FDThreadPoolWorker* w)
{
    FDWorkFunction function = nullptr;
    void* item = nullptr;
    while (takeItem(pool, function, item)) {
        if (w)
            w->state.store(FD_WORKER_BUSY, std::memory_order_release);
        if (function)
            function(item);
        if (w)
            w->state.store(FD_WORKER_IDLE, std::memory_order_release);
        if (pool->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            pthread_mutex_lock(&pool->lock->mutex);
            pthread_cond_broadcast(&pool->stateChanged);
            pthread_mutex_unlock(&pool->lock->mutex);
        }
    }
}

// How long a thread watches for what it waits for before it sleeps: a
// search hands out its batches a few tens of microseconds apart (a scale's
// images, sums, candidates and cascades), and waking a sleeping thread
// costs about as much again on a busy machine, so a worker that has just
// run out of items watches this long for the next batch, and the caller
// for its batch's last item to end, before sleeping on its event.
constexpr auto kWatch = std::chrono::microseconds(60);

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Watches until done() or the watch is over, or the worker (when given)
// is told to stop; whether done() came true.
template <typename Done>
bool watch(const FDThreadPoolWorker* w, Done&& done)
{
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (int32_t k = 0;; ++k) {
        if (done())
            return true;
        if (w && stateOf(*w) == FD_WORKER_STOP)
            return false;
        if ((k & 15) == 15 && std::chrono::steady_clock::now() >= until)
            return false;
        relax();
    }
}

void* _Thread_Run(void* argument)
{
    auto* w = static_cast<FDThreadPoolWorker*>(argument);
    FDThreadPool* pool = w->pool;
    setState(w, FD_WORKER_STARTED);
    uint32_t seen = pool->posted.load(std::memory_order_acquire);
    for (;;) {
        // A batch posted while this worker watched is taken without waiting
        // on its event, whose signal for it (if it was sent one) is cleared
        // first: a batch posted after that signals it again.
        if (watch(w, [&] { return pool->posted.load(std::memory_order_acquire) != seen; }))
            FDMEventWait(w->event, 0);
        else
            FDMEventWait(w->event, -1);
        if (stateOf(*w) == FD_WORKER_STOP)
            break;
        seen = pool->posted.load(std::memory_order_acquire);
        pthread_mutex_lock(&pool->lock->mutex);
        const int32_t woken = pool->woken;
        pthread_mutex_unlock(&pool->lock->mutex);
        if (!hasWork(pool))
            continue;
        wakeChildren(pool, w->index, woken);
        drainBatch(pool, w);
    }
    setState(w, FD_WORKER_FINISHED);
    return nullptr;
}

// Tells every started worker to stop, joins it and frees what the pool holds.
void _Threads_Uninit(FDThreadPool* pool)
{
    if (pool->workers) {
        for (int32_t i = 0; i < pool->workerCount; ++i) {
            FDThreadPoolWorker* w = &pool->workers[i];
            if (!w->running)
                continue;
            waitForState(pool, w, FD_WORKER_IDLE | FD_WORKER_STARTED);
            setState(w, FD_WORKER_STOP);
            FDMEventSignal(w->event);
        }
        for (int32_t i = 0; i < pool->workerCount; ++i) {
            FDThreadPoolWorker* w = &pool->workers[i];
            if (w->running) {
                pthread_join(w->thread, nullptr);
                w->running = false;
            }
            FDMEventDestroy(nullptr, w->event);
            w->event = nullptr;
        }
        std::free(pool->workers);
        pool->workers = nullptr;
    }
    if (pool->condReady)
        pthread_cond_destroy(&pool->stateChanged);
    FDMLockDestroy(pool->lock);
    std::free(pool);
}

int _Threads_Init(FDThreadPool* pool)
{
    const int32_t workers = workerCount();
    pool->workerCount = workers;
    pool->workers = static_cast<FDThreadPoolWorker*>(std::calloc(size_t(workers), sizeof(FDThreadPoolWorker)));
    if (!pool->workers)
        return -201;
    for (int32_t i = 0; i < workers; ++i) {
        FDThreadPoolWorker* w = &pool->workers[i];
        new (&w->state) std::atomic<int32_t>(FD_WORKER_STOP);
        w->index = i;
        w->pool = pool;
        w->lock = pool->lock;
    }
    for (int32_t i = 0; i < workers; ++i) {
        FDThreadPoolWorker* w = &pool->workers[i];
        // A worker without its event could only spin: refuse the pool.
        w->event = FDMEventCreate();
        if (!w->event)
            return -201;
        if (g_threadCreate.load()(&w->thread, nullptr, &_Thread_Run, w) != 0)
            return -201;
        w->running = true;
    }
    for (int32_t i = 0; i < workers; ++i) {
        FDThreadPoolWorker* w = &pool->workers[i];
        waitForState(pool, w, FD_WORKER_STARTED);
        setState(w, FD_WORKER_IDLE);
    }
    return 0;
}

void _Private_Work_Execute(FDThreadPool* pool, const FDWorkFunction* functions, int32_t stride, void* const* items,
                           int32_t count)
{
    if (!pool || !pool->workers || !functions || (count > 0 && !items) || count <= 0)
        return;
    // A batch holds at most kMaxBatchItems items: a longer one runs in parts.
    if (count > kMaxBatchItems) {
        for (int32_t from = 0; from < count; from += kMaxBatchItems)
            _Private_Work_Execute(pool, functions + (stride ? from : 0), stride, items + from,
                                  std::min(kMaxBatchItems, count - from));
        return;
    }
    // The caller takes items too, so only as many workers are woken as
    // there are items beside its own, and no more than make one thread per
    // usable core with it (the others stay asleep on their events: waking
    // one costs tens of microseconds, more on a busy machine).
    const int32_t woken = std::min(count - 1, pool->workerCount - 1);
    pthread_mutex_lock(&pool->lock->mutex);
    pool->functions = functions;
    pool->stride = stride;
    pool->items = items;
    pool->itemCount.store(count, std::memory_order_relaxed);
    pool->woken = std::max(0, woken);
    ++pool->batches;
    pool->pending.store(count, std::memory_order_relaxed);
    const uint32_t batch = pool->posted.load(std::memory_order_relaxed) + 1;
    pool->cursor.store(cursorOf(batch, count), std::memory_order_release);
    pool->posted.store(batch, std::memory_order_release);
    pthread_mutex_unlock(&pool->lock->mutex);
    for (int32_t i = 0; i < std::min(woken, 2); ++i)
        FDMEventSignal(pool->workers[i].event);
    drainBatch(pool, nullptr);
    // Every item has run (a worker still waking finds none left and reads
    // none of them).
    watch(nullptr, [&] { return pool->pending.load(std::memory_order_acquire) <= 0; });
    pthread_mutex_lock(&pool->lock->mutex);
    while (pool->pending.load(std::memory_order_acquire) > 0)
        pthread_cond_wait(&pool->stateChanged, &pool->lock->mutex);
    pool->itemCount.store(0, std::memory_order_relaxed);
    pool->functions = nullptr;
    pool->items = nullptr;
    pthread_mutex_unlock(&pool->lock->mutex);
}

} // namespace

void FDThreadPoolSetCreateFunction(FDThreadCreateFn create)
{
    g_threadCreate.store(create ? create : &pthread_create);
}

int FD_Thread_GetCounts()
{
    return workerCount();
}

int FDThread_Init_Common(void* memContext, FDThreadPool** out)
{
    if (!out)
        return -2;
    *out = nullptr;
    auto* pool = static_cast<FDThreadPool*>(std::calloc(1, sizeof(FDThreadPool)));
    if (!pool)
        return -201;
    pool->memContext = memContext;
    new (&pool->itemCount) std::atomic<int32_t>(0);
    new (&pool->cursor) std::atomic<uint64_t>(0);
    new (&pool->posted) std::atomic<uint32_t>(0);
    new (&pool->pending) std::atomic<int32_t>(0);
    if (FDMLockInit(memContext, &pool->lock) != 0) {
        std::free(pool);
        return -201;
    }
    if (pthread_cond_init(&pool->stateChanged, nullptr) != 0) {
        _Threads_Uninit(pool);
        return -201;
    }
    pool->condReady = true;
    if (_Threads_Init(pool) != 0) {
        _Threads_Uninit(pool);
        return -201;
    }
    *out = pool;
    return 0;
}

void FDThread_UnInit_Common(FDThreadPool* pool)
{
    if (pool)
        _Threads_Uninit(pool);
}

int FD_Thread_Init(void* memContext, FDThreadPool** pool)
{
    return FDThread_Init_Common(memContext, pool);
}

void FD_Thread_UnInit(FDThreadPool* pool)
{
    FDThread_UnInit_Common(pool);
}

void FDDoWork_Parallel_Common(FDThreadPool* pool, FDWorkFunction work, void* const* items, int32_t count)
{
    const FDWorkFunction table[1] = {work};
    _Private_Work_Execute(pool, table, 0, items, count);
}

void FD_Parallel_Work(FDThreadPool* pool, FDWorkFunction work, void* const* items, int32_t count)
{
    FDDoWork_Parallel_Common(pool, work, items, count);
}

void FDDoWorkEx_Parallel_Common(FDThreadPool* pool, const FDWorkFunction* functions, void* const* items,
                                int32_t count)
{
    _Private_Work_Execute(pool, functions, 1, items, count);
}

// ---- primitives ----------------------------------------------------------------

FDMEvent* FDMEventCreate()
{
    auto* e = static_cast<FDMEvent*>(std::malloc(sizeof(FDMEvent)));
    if (!e)
        return nullptr;
    if (pthread_mutex_init(&e->mutex, nullptr) != 0) {
        std::free(e);
        return nullptr;
    }
    if (pthread_cond_init(&e->cond, nullptr) != 0) {
        pthread_mutex_destroy(&e->mutex);
        std::free(e);
        return nullptr;
    }
    e->signalled = 0;
    return e;
}

int FDMEventWait(FDMEvent* e, int32_t timeout)
{
    if (!e)
        return -2;
    if (pthread_mutex_lock(&e->mutex) != 0)
        return -1;
    int rc = 0;
    if (timeout == -1) {
        // A wake-up without the flag (spurious) waits again.
        while (!e->signalled && rc == 0)
            rc = pthread_cond_wait(&e->cond, &e->mutex) == 0 ? 0 : -1;
    }
    e->signalled = 0;
    pthread_mutex_unlock(&e->mutex);
    return rc;
}

int FDMEventSignal(FDMEvent* e)
{
    if (!e)
        return -2;
    if (pthread_mutex_lock(&e->mutex) != 0)
        return -1;
    e->signalled = 1;
    const int rc = pthread_cond_signal(&e->cond) == 0 ? 0 : -1;
    pthread_mutex_unlock(&e->mutex);
    return rc;
}

int FDMEventDestroy(void*, FDMEvent* e)
{
    if (!e)
        return -2;
    pthread_cond_destroy(&e->cond);
    pthread_mutex_destroy(&e->mutex);
    std::free(e);
    return 0;
}

int FDMLockInit(void* memContext, FDMMutex** lock)
{
    if (!lock)
        return -2;
    *lock = nullptr;
    auto* m = static_cast<FDMMutex*>(std::malloc(sizeof(FDMMutex)));
    if (!m)
        return -201;
    m->memContext = memContext;
    if (pthread_mutex_init(&m->mutex, nullptr) != 0) {
        std::free(m);
        return -201;
    }
    *lock = m;
    return 0;
}

int FDMLock(FDMMutex* lock)
{
    if (!lock)
        return -1;
    return pthread_mutex_lock(&lock->mutex) == 0 ? 0 : -1;
}

int FDMUnLock(FDMMutex* lock)
{
    if (!lock)
        return -1;
    return pthread_mutex_unlock(&lock->mutex) == 0 ? 0 : -1;
}

int FDMLockDestroy(FDMMutex* lock)
{
    if (lock) {
        pthread_mutex_destroy(&lock->mutex);
        std::free(lock);
    }
    return 0;
}

struct FDMThread
{
    pthread_t thread;
};

FDMThread* FDMThreadCreate(FDMThreadStart start, void* argument)
{
    if (!start)
        return nullptr;
    auto* t = static_cast<FDMThread*>(std::malloc(sizeof(FDMThread)));
    if (!t)
        return nullptr;
    if (pthread_create(&t->thread, nullptr, start, argument) != 0) {
        std::free(t);
        return nullptr;
    }
    return t;
}

int FDMThreadDestory(FDMThread* thread)
{
    if (thread) {
        pthread_join(thread->thread, nullptr);
        std::free(thread);
    }
    return 0;
}

int FDMThreadExit(FDMThread* thread)
{
    return FDMThreadDestory(thread);
}

void FDMSleep(int32_t seconds)
{
    if (seconds <= 0)
        sched_yield();
    else
        sleep(unsigned(seconds));
}
