#include "face/track/BTThread.h"

#include <cstdio>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Event

BTEvent* BTEventCreate(void* /*memctx*/)
{
    BTEvent* e = static_cast<BTEvent*>(std::malloc(sizeof(BTEvent)));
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

long BTEventDestroy(BTEvent* event)
{
    if (!event)
        return 2;
    pthread_cond_destroy(&event->cond);
    pthread_mutex_destroy(&event->mutex);
    std::free(event);
    return 0;
}

long BTEventWait(BTEvent* event, int32_t timeout)
{
    if (!event)
        return 2;
    if (pthread_mutex_lock(&event->mutex) != 0)
        return 1;
    long rc = 0;
    if (timeout == -1) {
        // A wake-up without a signal (or one that another waiter took first)
        // must not let this caller through: wait until the flag is set.
        while (!event->signalled) {
            if (pthread_cond_wait(&event->cond, &event->mutex) != 0) {
                rc = 1;
                break;
            }
        }
        if (rc == 0)
            event->signalled = 0;
    } else {
        event->signalled = 0;
    }
    if (pthread_mutex_unlock(&event->mutex) != 0)
        rc = 1;
    return rc;
}

long BTEventSignal(BTEvent* event)
{
    if (!event)
        return 2;
    if (pthread_mutex_lock(&event->mutex) != 0)
        return 1;
    event->signalled = 1;
    long rc = pthread_cond_signal(&event->cond) != 0 ? 1 : 0;
    if (pthread_mutex_unlock(&event->mutex) != 0)
        rc = 1;
    return rc;
}

// ---------------------------------------------------------------------------
// Threads

pthread_t* BTThreadCreate(BTThreadFunc func, void* arg)
{
    if (!func)
        return nullptr;
    pthread_t* t = static_cast<pthread_t*>(std::malloc(sizeof(pthread_t)));
    if (!t)
        return nullptr;
    if (pthread_create(t, nullptr, func, arg) != 0) {
        std::free(t);
        return nullptr;
    }
    return t;
}

long BTThreadDestory(pthread_t* thread)
{
    if (!thread)
        return 0;
    pthread_join(*thread, nullptr);
    std::free(thread);
    return 0;
}

long BTThreadExit(pthread_t* thread)
{
    return BTThreadDestory(thread);
}

// ---------------------------------------------------------------------------
// Task pool
//
// Lock order: taskLock before finishedLock. A worker publishes a finished id
// (or drops it) and clears its running slot while holding both, so that a
// waiter holding both always sees every id in exactly one place: pending,
// running, finished, or gone.

static const uint32_t kIdLimit = 0x7FFFFFFFu;  // ids are 0 ... kIdLimit - 1

static void* BTThreadPoolWorker(void* arg)
{
    BTPoolStart* start = static_cast<BTPoolStart*>(arg);
    BTThreadPool* pool = start->pool;
    const uint32_t self = start->index;

    pthread_mutex_lock(&pool->taskLock);
    for (;;) {
        while (pool->taskCount == 0 && !pool->stop)
            pthread_cond_wait(&pool->taskCond, &pool->taskLock);
        if (pool->stop)
            break;  // pending tasks are not run once the pool is stopping
        BTPoolTask task = pool->tasks[pool->taskHead];
        pool->taskHead = (pool->taskHead + 1) % BT_POOL_RING;
        pool->taskCount--;
        pool->running[self] = task.id;
        pthread_mutex_unlock(&pool->taskLock);

        task.func(task.arg);

        pthread_mutex_lock(&pool->taskLock);
        pthread_mutex_lock(&pool->finishedLock);
        if (pool->finishedCount == BT_POOL_RING) {
            std::printf("Task lost\n");
            std::fflush(stdout);
        } else {
            pool->finished[(pool->finishedHead + pool->finishedCount) % BT_POOL_RING].id = task.id;
            pool->finishedCount++;
        }
        pool->running[self] = -1;
        pthread_mutex_unlock(&pool->finishedLock);
        // Every waiter re-examines its id: a dropped id must wake its waiter
        // as surely as a kept one.
        pthread_cond_broadcast(&pool->finishedCond);
    }
    pthread_mutex_unlock(&pool->taskLock);
    return nullptr;
}

static void freePool(BTThreadPool* pool, uint32_t startCount)
{
    for (uint32_t i = 0; i < startCount; ++i)
        std::free(pool->starts[i]);
    std::free(pool->starts);
    std::free(pool->threads);
    pthread_cond_destroy(&pool->finishedCond);
    pthread_cond_destroy(&pool->taskCond);
    pthread_mutex_destroy(&pool->finishedLock);
    pthread_mutex_destroy(&pool->taskLock);
    std::free(pool);
}

static void stopAndJoin(BTThreadPool* pool, uint32_t started)
{
    pthread_mutex_lock(&pool->taskLock);
    pool->stop = 1;
    pthread_mutex_unlock(&pool->taskLock);
    pthread_cond_broadcast(&pool->taskCond);
    for (uint32_t i = 0; i < started; ++i)
        pthread_join(pool->threads[i], nullptr);
}

BTThreadPool* BTThreadPoollInit(void* /*memctx*/, uint32_t threadCount)
{
    BTThreadPool* pool = static_cast<BTThreadPool*>(std::calloc(1, sizeof(BTThreadPool)));
    if (!pool)
        return nullptr;
    pool->nextId = 0;
    pthread_mutex_init(&pool->taskLock, nullptr);
    pthread_mutex_init(&pool->finishedLock, nullptr);
    pthread_cond_init(&pool->taskCond, nullptr);
    pthread_cond_init(&pool->finishedCond, nullptr);
    pool->threadCount = (threadCount >= 1 && threadCount <= 3) ? threadCount : 4;
    for (int64_t& r : pool->running)
        r = -1;

    pool->threads = static_cast<pthread_t*>(std::calloc(pool->threadCount, sizeof(pthread_t)));
    pool->starts = static_cast<BTPoolStart**>(std::calloc(pool->threadCount, sizeof(BTPoolStart*)));
    if (!pool->threads || !pool->starts) {
        freePool(pool, 0);
        return nullptr;
    }
    for (uint32_t i = 0; i < pool->threadCount; ++i) {
        BTPoolStart* s = static_cast<BTPoolStart*>(std::malloc(sizeof(BTPoolStart)));
        if (s) {
            s->index = i;
            s->pool = pool;
            pool->starts[i] = s;
        }
        if (!s || pthread_create(&pool->threads[i], nullptr, BTThreadPoolWorker, s) != 0) {
            // The threads that did start are stopped and joined, and nothing
            // of the pool is left behind.
            stopAndJoin(pool, i);
            freePool(pool, s ? i + 1 : i);
            return nullptr;
        }
    }
    return pool;
}

int BTAddTaskInPool(BTThreadPool* pool, BTTaskFunc func, void* arg)
{
    if (!pool)
        return BT_POOL_ERR_NULL;
    pthread_mutex_lock(&pool->taskLock);
    if (pool->taskCount == BT_POOL_RING) {
        pthread_mutex_unlock(&pool->taskLock);
        return BT_POOL_ERR_FULL;
    }
    if (pool->nextId >= kIdLimit)
        pool->nextId = 0;
    const uint32_t id = pool->nextId++;
    pool->tasks[(pool->taskHead + pool->taskCount) % BT_POOL_RING] = BTPoolTask{func, arg, id};
    pool->taskCount++;
    pthread_mutex_unlock(&pool->taskLock);
    pthread_cond_broadcast(&pool->taskCond);
    return static_cast<int>(id);
}

// Under both locks: takes the id out of the finished ring. The walk moves
// every id it passes behind the last one, so the ids left keep their cyclic
// order. True when found.
static bool takeFinished(BTThreadPool* pool, uint32_t id)
{
    const uint32_t n = pool->finishedCount;
    for (uint32_t step = 0; step < n; ++step) {
        const uint32_t head = pool->finishedHead;
        const uint32_t at = pool->finished[head].id;
        if (at == id) {
            pool->finishedHead = (head + 1) % BT_POOL_RING;
            pool->finishedCount--;
            return true;
        }
        pool->finished[(head + pool->finishedCount) % BT_POOL_RING].id = at;
        pool->finishedHead = (head + 1) % BT_POOL_RING;
    }
    return false;
}

static bool stillToFinish(const BTThreadPool* pool, uint32_t id)
{
    for (uint32_t i = 0; i < pool->threadCount; ++i)
        if (pool->running[i] == static_cast<int64_t>(id))
            return true;
    if (pool->stop)
        return false;  // pending tasks will not run any more
    for (uint32_t k = 0; k < pool->taskCount; ++k)
        if (pool->tasks[(pool->taskHead + k) % BT_POOL_RING].id == id)
            return true;
    return false;
}

int BTWaitTask(BTThreadPool* pool, int id)
{
    if (!pool)
        return BT_POOL_ERR_NULL;
    if (id < 0)
        return BT_POOL_ERR_UNKNOWN_ID;
    const uint32_t want = static_cast<uint32_t>(id);
    pthread_mutex_lock(&pool->taskLock);
    pthread_mutex_lock(&pool->finishedLock);
    pool->waiters++;
    int rc;
    for (;;) {
        if (takeFinished(pool, want)) {
            rc = 0;
            break;
        }
        if (!stillToFinish(pool, want)) {
            rc = BT_POOL_ERR_UNKNOWN_ID;
            break;
        }
        // Let the workers on: release the task lock, wait on the finished
        // condition (which releases the finished lock), then take both again
        // in their order.
        pthread_mutex_unlock(&pool->taskLock);
        pthread_cond_wait(&pool->finishedCond, &pool->finishedLock);
        pthread_mutex_unlock(&pool->finishedLock);
        pthread_mutex_lock(&pool->taskLock);
        pthread_mutex_lock(&pool->finishedLock);
    }
    pool->waiters--;
    pthread_mutex_unlock(&pool->finishedLock);
    pthread_mutex_unlock(&pool->taskLock);
    pthread_cond_broadcast(&pool->finishedCond);
    return rc;
}

int BTThreadPoolUninit(BTThreadPool* pool)
{
    if (!pool)
        return BT_POOL_ERR_NULL;
    pthread_mutex_lock(&pool->taskLock);
    if (pool->stop) {
        pthread_mutex_unlock(&pool->taskLock);
        return BT_POOL_ERR_STOPPING;
    }
    pool->stop = 1;
    pthread_mutex_unlock(&pool->taskLock);
    pthread_cond_broadcast(&pool->taskCond);
    for (uint32_t i = 0; i < pool->threadCount; ++i)
        pthread_join(pool->threads[i], nullptr);

    // Callers still waiting for a task that was left pending learn that it
    // will not run; the pool is freed only after they have left.
    pthread_mutex_lock(&pool->taskLock);
    pthread_mutex_lock(&pool->finishedLock);
    pthread_cond_broadcast(&pool->finishedCond);
    pthread_mutex_unlock(&pool->taskLock);
    while (pool->waiters > 0)
        pthread_cond_wait(&pool->finishedCond, &pool->finishedLock);
    pthread_mutex_unlock(&pool->finishedLock);

    freePool(pool, pool->threadCount);
    return 0;
}

uint32_t BTThreadPoolCores(const BTThreadPool* pool)
{
    return pool->threadCount;
}
