/*
 * Runs work items on a pool of four POSIX threads and supplies the events, locks, threads and
 * memory helpers around it. A run posts one item list to all workers and signals their events; a
 * worker takes the next index from the shared counter under the pool lock, runs that item and
 * signals itself again, until the list is used up and it goes idle. The caller sleeps on the
 * pool's sync condition until all are idle. Runs on one pool must not overlap, as they share the
 * counter and the posted fields.
 */
#include "engines/denoise/SLDThread.h"
#include "engines/denoise/SLDThreadHooks.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sched.h>
#include <unistd.h>

namespace {

// Both the pool size and what SLDThread_GetCounts reports, from which SLDCreateTmpImgData sizes
// its per-worker arrays; the two must stay equal.
constexpr int kWorkerCount = 4;

int defaultThreadCreate(pthread_t* thread, void* (*func)(void*), void* arg)
{
    return pthread_create(thread, nullptr, func, arg);
}

// Read while a pool starts its workers, so a change affects later pools and not running ones.
// SLDMThreadCreate does not go through it.
SLDThreadCreateFn g_threadCreate = defaultThreadCreate;

// Worker state changes are published under the pool's sync mutex so that
// the waiting thread can sleep on the condition instead of polling.
void setState(SLDWorker* w, int state)
{
    pthread_mutex_lock(&w->sync->mutex);
    w->state.store(state, std::memory_order_release);
    pthread_cond_broadcast(&w->sync->cond);
    pthread_mutex_unlock(&w->sync->mutex);
}

void waitStateBits(SLDWorker* w, int bits)
{
    pthread_mutex_lock(&w->sync->mutex);
    while ((w->state.load(std::memory_order_acquire) & bits) == 0)
        pthread_cond_wait(&w->sync->cond, &w->sync->mutex);
    pthread_mutex_unlock(&w->sync->mutex);
}

// Asks the started workers to quit, joins their threads and frees what the
// start made.
void stopWorkers(SLDThreadPool* pool)
{
    SLDWorker* workers = pool->workers;
    if (workers) {
        for (int i = 0; i < pool->workerCount; ++i) {
            SLDWorker* w = &workers[i];
            if (!w->threadStarted)
                continue;
            // A new thread first stores RUNNING itself. Without this wait that store could
            // overwrite the quit request, and the join below would never end. The wait also lets a
            // posted run finish first.
            waitStateBits(w, SLD_WORKER_IDLE | SLD_WORKER_RUNNING);
            setState(w, SLD_WORKER_CREATED);
            SLDMEventSignal(w->event);
        }
        // A second pass, so that all workers wind down at the same time. The join must come before
        // the frees below: a worker can use its event, the lock and the sync mutex until its
        // thread ends.
        for (int i = 0; i < pool->workerCount; ++i) {
            SLDWorker* w = &workers[i];
            if (w->threadStarted) {
                waitStateBits(w, SLD_WORKER_EXITED);
                pthread_join(w->thread, nullptr);
                w->threadStarted = false;
            }
            if (w->event)
                SLDMEventDestroy(pool->mem, w->event);
            w->event = nullptr;
        }
        memFreeEx(pool->mem, workers);
        pool->workers = nullptr;
    }
    if (pool->lock) {
        SLDMLockDestroy(pool->lock);
        pool->lock = nullptr;
    }
    if (pool->sync) {
        pthread_cond_destroy(&pool->sync->cond);
        pthread_mutex_destroy(&pool->sync->mutex);
        memFreeEx(pool->mem, pool->sync);
        pool->sync = nullptr;
    }
    pool->workerCount = 0;
}

} // namespace

SLDThreadCreateFn SLDThread_SetCreateFunction(SLDThreadCreateFn fn)
{
    SLDThreadCreateFn old = g_threadCreate;
    g_threadCreate = fn ? fn : defaultThreadCreate;
    return old;
}

// ---------------------------------------------------------------- pool

int32_t SLDThread_GetCounts()
{
    return kWorkerCount;
}

int32_t SLDThread_Init(SLDMemCtx mem, SLDThreadPool** pool)
{
    return SLDThread_Init_Common(mem, pool);
}

int32_t SLDThread_Init_Common(SLDMemCtx mem, SLDThreadPool** pool)
{
    if (!pool)
        return SLD_ERR_ARG;
    *pool = nullptr;
    auto* p = static_cast<SLDThreadPool*>(memAllocEx(mem, sizeof(SLDThreadPool)));
    if (!p)
        return SLD_ERR_MEMORY;
    memsetEx(p, 0, sizeof(SLDThreadPool));
    const int32_t rc = _TNThreads_Init(mem, p);
    if (rc != SLD_OK) {
        // A pool without its workers would hang its first run.
        memFreeEx(mem, p);
        return rc;
    }
    *pool = p;
    return SLD_OK;
}

void SLDThread_UnInit(SLDThreadPool* pool)
{
    SLDThread_UnInit_Common(pool);
}

void SLDThread_UnInit_Common(SLDThreadPool* pool)
{
    if (!pool)
        return;
    _TNThreads_Uninit(pool);
    memFreeEx(pool->mem, pool);
}

int32_t SLDDoWork_Parallel(SLDThreadPool* pool, SLDWorkFunc func, void** items, int count)
{
    return SLDDoWork_Parallel_Common(pool, func, items, count);
}

int32_t SLDDoWork_Parallel_Common(SLDThreadPool* pool, SLDWorkFunc func, void** items, int count)
{
    // The table lives in this stack frame, which is enough because the run returns after all
    // workers are idle. Stride 0 makes every item use entry 0.
    SLDWorkFunc table[1] = {func};
    return _TNPrivate_Work_Execute(pool, table, 0, items, count);
}

int32_t SLDDoWorkEx_Parallel_Common(SLDThreadPool* pool, SLDWorkFunc* funcs, void** items, int count)
{
    // Stride 1 pairs funcs[i] with items[i], so the table needs `count` entries, none of them
    // null: a null function is how a worker recognises the end of the list.
    return _TNPrivate_Work_Execute(pool, funcs, 1, items, count);
}

int32_t _TNThreads_Init(SLDMemCtx mem, SLDThreadPool* pool)
{
    if (!pool)
        return SLD_ERR_FAIL;
    pool->mem = mem;
    int32_t rc = SLDMLockInit(mem, &pool->lock);
    if (rc != SLD_OK)
        return rc;
    pool->sync = static_cast<SLDStateSync*>(memAllocEx(mem, sizeof(SLDStateSync)));
    if (!pool->sync) {
        stopWorkers(pool);
        return SLD_ERR_MEMORY;
    }
    pthread_mutex_init(&pool->sync->mutex, nullptr);
    pthread_cond_init(&pool->sync->cond, nullptr);

    pool->workerCount = kWorkerCount;
    pool->workers = static_cast<SLDWorker*>(memAllocEx(mem, sizeof(SLDWorker) * kWorkerCount));
    if (!pool->workers) {
        stopWorkers(pool);
        return SLD_ERR_MEMORY;
    }
    // The memory is raw: this constructs the atomic and sets `event` to null and `threadStarted`
    // to false, which stopWorkers relies on when a start fails halfway.
    for (int i = 0; i < kWorkerCount; ++i)
        new (&pool->workers[i]) SLDWorker{};

    for (int i = 0; i < kWorkerCount; ++i) {
        SLDWorker* w = &pool->workers[i];
        w->event = SLDMEventCreate();
        if (!w->event) {
            stopWorkers(pool);
            return SLD_ERR_MEMORY;
        }
        w->state.store(SLD_WORKER_CREATED);
        w->index = i;
        w->nextIndex = &pool->nextIndex;
        w->lock = pool->lock;
        w->sync = pool->sync;
        if (g_threadCreate(&w->thread, _TNThread_Run, w) != 0) {
            // Stop the workers already running instead of waiting for one
            // that will never start.
            stopWorkers(pool);
            return SLD_ERR_FAIL;
        }
        w->threadStarted = true;
    }
    for (int i = 0; i < kWorkerCount; ++i) {
        SLDWorker* w = &pool->workers[i];
        // Waits until the thread has stored RUNNING, as otherwise that late store could replace
        // IDLE, or the POSTED of the first run.
        waitStateBits(w, SLD_WORKER_RUNNING);
        setState(w, SLD_WORKER_IDLE);
    }
    return SLD_OK;
}

void _TNThreads_Uninit(SLDThreadPool* pool)
{
    if (!pool)
        return;
    stopWorkers(pool);
}

// Blocks until all workers are idle again. An item must not start a run on its own pool, since
// that run would wait for the worker the item occupies. SLD_OK says nothing about the items: their
// return values are dropped, so tasks store them in their own data, as SLDPydJob does.
int32_t _TNPrivate_Work_Execute(SLDThreadPool* pool, SLDWorkFunc* funcs, int stride, void** items, int count)
{
    if (!pool || !pool->workers || !funcs)
        return SLD_ERR_ARG;
    if (count < 0)
        count = 0;
    pthread_mutex_lock(&pool->lock->mutex);
    pool->nextIndex = 0;
    pthread_mutex_unlock(&pool->lock->mutex);
    for (int i = 0; i < pool->workerCount; ++i) {
        SLDWorker* w = &pool->workers[i];
        w->funcs = funcs;
        w->items = items;
        w->funcStride = stride;
        w->itemCount = count;
        // Set before the wait below, because the IDLE left by the previous run would end that wait
        // at once. The event is signalled last, when all fields the worker reads are in place.
        setState(w, SLD_WORKER_POSTED);
        w->nextIndex = &pool->nextIndex;
        w->lock = pool->lock;
        SLDMEventSignal(w->event);
    }
    for (int i = 0; i < pool->workerCount; ++i)
        waitStateBits(&pool->workers[i], SLD_WORKER_IDLE);
    return SLD_OK;
}

void* _TNThread_Run(void* arg)
{
    auto* w = static_cast<SLDWorker*>(arg);
    setState(w, SLD_WORKER_RUNNING);
    for (;;) {
        SLDMEventWait(w->event, -1);
        if (w->state.load(std::memory_order_acquire) == SLD_WORKER_CREATED)
            break;
        SLDWorkFunc func = nullptr;
        void* item = nullptr;
        pthread_mutex_lock(&w->lock->mutex);
        const int index = *w->nextIndex;
        if (index < w->itemCount) {
            func = w->funcs[index * w->funcStride];
            item = w->items[index];
            *w->nextIndex = index + 1;
        }
        pthread_mutex_unlock(&w->lock->mutex);
        if (func) {
            func(item);
            // Wakes this same worker for the next item; its state stays POSTED until the list is
            // used up.
            SLDMEventSignal(w->event);
        } else {
            setState(w, SLD_WORKER_IDLE);
        }
    }
    setState(w, SLD_WORKER_EXITED);
    return nullptr;
}

// ---------------------------------------------------------------- primitives

SLDMEvent* SLDMEventCreate()
{
    auto* e = static_cast<SLDMEvent*>(memAllocEx(nullptr, sizeof(SLDMEvent)));
    if (!e)
        return nullptr;
    if (pthread_mutex_init(&e->mutex, nullptr) != 0) {
        memFreeEx(nullptr, e);
        return nullptr;
    }
    if (pthread_cond_init(&e->cond, nullptr) != 0) {
        pthread_mutex_destroy(&e->mutex);
        memFreeEx(nullptr, e);
        return nullptr;
    }
    e->signalled = 0;
    return e;
}

int32_t SLDMEventDestroy(SLDMemCtx mem, SLDMEvent* event)
{
    if (!event)
        return SLD_ERR_ARG;
    pthread_cond_destroy(&event->cond);
    pthread_mutex_destroy(&event->mutex);
    memFreeEx(mem, event);
    return SLD_OK;
}

int32_t SLDMEventSignal(SLDMEvent* event)
{
    if (!event)
        return SLD_ERR_ARG;
    pthread_mutex_lock(&event->mutex);
    // The flag stays set when nobody is waiting, so a signal sent early is not lost; several
    // signals before a wait count as one.
    event->signalled = 1;
    const int rc = pthread_cond_signal(&event->cond);
    pthread_mutex_unlock(&event->mutex);
    return rc == 0 ? SLD_OK : SLD_ERR_FAIL;
}

int32_t SLDMEventWait(SLDMEvent* event, int32_t timeout)
{
    if (!event)
        return SLD_ERR_ARG;
    if (pthread_mutex_lock(&event->mutex) != 0)
        return SLD_ERR_FAIL;
    int rc = 0;
    if (timeout == -1) {
        while (!event->signalled && rc == 0)
            rc = pthread_cond_wait(&event->cond, &event->mutex);
    }
    // Clearing under the mutex is what makes the event auto-reset: one signal lets one wait
    // through.
    event->signalled = 0;
    if (pthread_mutex_unlock(&event->mutex) != 0)
        rc = -1;
    return rc == 0 ? SLD_OK : SLD_ERR_FAIL;
}

int32_t SLDMLockInit(SLDMemCtx mem, SLDMLockData** lock)
{
    if (!lock)
        return SLD_ERR_ARG;
    auto* l = static_cast<SLDMLockData*>(memAllocEx(mem, sizeof(SLDMLockData)));
    *lock = l;
    if (!l)
        return SLD_ERR_MEMORY;
    l->mem = mem;
    pthread_mutex_init(&l->mutex, nullptr);
    return SLD_OK;
}

int32_t SLDMLockDestroy(SLDMLockData* lock)
{
    if (!lock)
        return SLD_OK;
    pthread_mutex_destroy(&lock->mutex);
    memFreeEx(lock->mem, lock);
    return SLD_OK;
}

int32_t SLDMLock(SLDMLockData* lock)
{
    if (!lock)
        return SLD_ERR_FAIL;
    pthread_mutex_lock(&lock->mutex);
    return SLD_OK;
}

int32_t SLDMUnLock(SLDMLockData* lock)
{
    if (!lock)
        return SLD_ERR_FAIL;
    pthread_mutex_unlock(&lock->mutex);
    return SLD_OK;
}

void* SLDMThreadCreate(void* (*func)(void*), void* arg)
{
    auto* t = static_cast<pthread_t*>(memAllocEx(nullptr, sizeof(pthread_t)));
    if (!t)
        return nullptr;
    if (pthread_create(t, nullptr, func, arg) != 0) {
        memFreeEx(nullptr, t);
        return nullptr;
    }
    return t;
}

void SLDMThreadDestory(void* handle)
{
    if (!handle)
        return;
    auto* t = static_cast<pthread_t*>(handle);
    pthread_join(*t, nullptr);
    memFreeEx(nullptr, t);
}

// Same as SLDMThreadDestory: it waits for the thread behind the handle and does not end the
// calling one, so a thread must not pass its own handle.
void SLDMThreadExit(void* handle)
{
    SLDMThreadDestory(handle);
}

void SLDMSleep(int32_t seconds)
{
    if (seconds <= 0)
        sched_yield();
    else
        sleep(static_cast<unsigned>(seconds));
}

// ---------------------------------------------------------------- memory

void* memAllocEx(SLDMemCtx, size_t size)
{
    // The memory is uninitialised. As the context is ignored, a block taken with a null context,
    // such as an event, can be freed with the pool's.
    return std::malloc(size);
}

void memFreeEx(SLDMemCtx, void* p)
{
    std::free(p);
}

void memcpyEx(void* dst, const void* src, size_t len)
{
    // memmove lets the ranges overlap, and the test keeps null pointers of an empty range away
    // from it.
    if (len)
        std::memmove(dst, src, len);
}

void memsetEx(void* buf, int value, size_t len)
{
    if (len)
        std::memset(buf, value, len);
}

int32_t alignMemLength(int32_t n)
{
    // Rounds up to a multiple of 4: 5 gives 8, 8 stays 8. n must not exceed INT32_MAX - 3, or the
    // addition overflows.
    return (n + 3) & ~3;
}

void imageMemcpy(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                 int32_t rowBytes, int32_t rows)
{
    if (dst == src || !dst || !src || rowBytes <= 0)
        return;
    // Offsets are computed as ptrdiff_t, so large images do not overflow 32 bits and a negative
    // pitch steps backwards. Source and destination rows must not overlap, as memcpy requires.
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<ptrdiff_t>(r) * dstPitch, src + static_cast<ptrdiff_t>(r) * srcPitch,
                    static_cast<size_t>(rowBytes));
}

// `sums`, and `squares` when given, need height + 1 rows of at least width + 1 entries. The
// samples 1 2 over 3 4 give the rows 0 0 0, 0 1 3 and 0 4 10; the last sample is then 10 - 3 - 4 +
// 1 = 4.
void SLDIntegral(const uint8_t* samples, int32_t pitch, uint32_t format, uint16_t* sums,
                 uint32_t* squares, int32_t stride, int32_t width, int32_t height)
{
    if ((format != 0x10 && format != 0x110) || !samples || !sums || width < 0 || height < 0)
        return;
    const bool isSigned = format == 0x110;
    for (int32_t x = 0; x <= width; ++x) {
        sums[x] = 0;
        if (squares)
            squares[x] = 0;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = samples + static_cast<ptrdiff_t>(y) * pitch;
        uint16_t* sPrev = sums + static_cast<ptrdiff_t>(y) * stride;
        uint16_t* sCur = sPrev + stride;
        sCur[0] = 0;
        uint16_t rowSum = 0;
        if (squares) {
            uint32_t* qPrev = squares + static_cast<ptrdiff_t>(y) * stride;
            uint32_t* qCur = qPrev + stride;
            qCur[0] = 0;
            uint32_t rowSq = 0;
            for (int32_t x = 0; x < width; ++x) {
                const int32_t v = isSigned ? static_cast<int8_t>(row[x]) : row[x];
                // Wrapping at 65,536 does no harm as long as the sum over the queried rectangle
                // fits 16 bits: a 16 x 16 window of 255 gives 65,280.
                rowSum = static_cast<uint16_t>(rowSum + v);
                rowSq += static_cast<uint32_t>(v * v);
                sCur[x + 1] = static_cast<uint16_t>(sPrev[x + 1] + rowSum);
                qCur[x + 1] = qPrev[x + 1] + rowSq;
            }
        } else {
            for (int32_t x = 0; x < width; ++x) {
                const int32_t v = isSigned ? static_cast<int8_t>(row[x]) : row[x];
                rowSum = static_cast<uint16_t>(rowSum + v);
                sCur[x + 1] = static_cast<uint16_t>(sPrev[x + 1] + rowSum);
            }
        }
    }
}
