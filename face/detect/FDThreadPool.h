#pragma once

// The detector's worker pool: one POSIX thread per core the process may run
// on (its affinity mask, at most 64) that run a batch of work items, each
// exactly once, with the caller, which takes items too and returns once
// every item has run; and the small thread primitives (events, locks,
// threads, sleep) that go with it.

#include <atomic>
#include <cstdint>
#include <pthread.h>

typedef void (*FDWorkFunction)(void* item);

// Auto-reset event: a wait consumes the signal.
struct FDMEvent
{
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int64_t signalled;
};

struct FDMMutex
{
    void* memContext;
    pthread_mutex_t mutex;
};

// Worker states.
enum : int32_t {
    FD_WORKER_STARTED = 1,
    FD_WORKER_IDLE = 2,
    FD_WORKER_BUSY = 4,
    FD_WORKER_STOP = 8,      // also the state before the thread starts
    FD_WORKER_FINISHED = 16,
};

struct FDThreadPool;

struct FDThreadPoolWorker
{
    std::atomic<int32_t> state;
    FDMEvent* event;
    int32_t index;
    FDMMutex* lock;
    FDThreadPool* pool;
    pthread_t thread;
    bool running;            // thread created and not yet joined
};

struct FDThreadPool
{
    FDThreadPoolWorker* workers;
    int32_t workerCount;
    void* memContext;
    FDMMutex* lock;
    pthread_cond_t stateChanged;   // a worker's state changed, or a batch's last item ended (under lock)
    bool condReady;
    // The batch running, set by its caller under the lock before it is
    // posted: its items and functions (stride 0: one function for all
    // items; 1: one per item), how many, and how many workers it wakes.
    const FDWorkFunction* functions;
    int32_t stride;
    void* const* items;
    std::atomic<int32_t> itemCount;
    int32_t woken;
    int64_t batches;         // batches run (for the search's times)
    // Taken without the lock: the current batch in one word (its number
    // among the batches posted, modulo 2^24, its item count and its next
    // item to take, 20 bits each), the batches posted so far, and the
    // current batch's items not yet ended. Threads watch them for a moment
    // before they sleep (the workers for the next batch, the caller for its
    // batch's end).
    std::atomic<uint64_t> cursor;
    std::atomic<uint32_t> posted;
    std::atomic<int32_t> pending;
};

// The pool's worker count: the usable cores (PXUsableCores), at most 64.
int FD_Thread_GetCounts();
// 0, or -201 when an allocation or a thread start fails (then *pool is null
// and every thread that did start has been stopped and joined).
int FD_Thread_Init(void* memContext, FDThreadPool** pool);
void FD_Thread_UnInit(FDThreadPool* pool);
// Runs work(items[i]) for every item on the workers; returns when all have run.
void FD_Parallel_Work(FDThreadPool* pool, FDWorkFunction work, void* const* items, int32_t count);
// The same with functions[i] for item i.
void FDDoWorkEx_Parallel_Common(FDThreadPool* pool, const FDWorkFunction* functions, void* const* items,
                                int32_t count);

int FDThread_Init_Common(void* memContext, FDThreadPool** pool);
void FDThread_UnInit_Common(FDThreadPool* pool);
void FDDoWork_Parallel_Common(FDThreadPool* pool, FDWorkFunction work, void* const* items, int32_t count);

FDMEvent* FDMEventCreate();
// timeout -1 waits until signalled; any other value only polls. Either way
// the flag is cleared. 0; -2 for a null event; -1 when a pthread call fails.
int FDMEventWait(FDMEvent* event, int32_t timeout);
int FDMEventSignal(FDMEvent* event);
int FDMEventDestroy(void* unused, FDMEvent* event);

int FDMLockInit(void* memContext, FDMMutex** lock);
int FDMLock(FDMMutex* lock);
int FDMUnLock(FDMMutex* lock);
int FDMLockDestroy(FDMMutex* lock);

struct FDMThread;
typedef void* (*FDMThreadStart)(void* argument);
FDMThread* FDMThreadCreate(FDMThreadStart start, void* argument);
int FDMThreadDestory(FDMThread* thread);
int FDMThreadExit(FDMThread* thread);
void FDMSleep(int32_t seconds);

// Test seam: the thread creation the pool uses (pthread_create by default).
typedef int (*FDThreadCreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
void FDThreadPoolSetCreateFunction(FDThreadCreateFn create);
