#pragma once

// The face library's smallest threading layer: an auto-reset event, thin
// wrappers that start and join a POSIX thread, and a task pool with a fixed
// ring of 32 pending tasks. Callers queue a work function with one pointer
// argument, get a task id back and later wait for that id.
//
// Nothing here allocates per task. The memory context that some functions
// take first is accepted and ignored.

#include <pthread.h>
#include <cstdint>

// Auto-reset event: one signal lets one wait through. Used as a lock by
// signalling it once to open it, then waiting (take) and signalling (give
// back) around the guarded section.
struct BTEvent {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int64_t signalled;  // 0 or 1
};

BTEvent* BTEventCreate(void* memctx);
// 0, or 2 for a null event.
long BTEventDestroy(BTEvent* event);
// timeout -1 blocks until the event is signalled and then clears it; any
// other timeout does not block and clears the flag whether set or not.
// 0; 1 when the mutex or the condition reports an error; 2 for a null event.
long BTEventWait(BTEvent* event, int32_t timeout);
// Sets the flag and wakes one waiter; 0, 1 on a signalling error, 2 for null.
long BTEventSignal(BTEvent* event);

typedef void* (*BTThreadFunc)(void*);
typedef void (*BTTaskFunc)(void*);

// A started thread (default attributes); null when func is null or the
// thread cannot be started.
pthread_t* BTThreadCreate(BTThreadFunc func, void* arg);
// Joins the thread and frees its handle (nothing for null); always 0.
long BTThreadDestory(pthread_t* thread);
// The same as BTThreadDestory.
long BTThreadExit(pthread_t* thread);

enum : uint32_t { BT_POOL_RING = 32, BT_POOL_MAX_THREADS = 4 };

// Task pool codes.
enum : int {
    BT_POOL_ERR_NULL = -1,       // null pool
    BT_POOL_ERR_STOPPING = -3,   // the pool is already being stopped
    BT_POOL_ERR_FULL = -4,       // 32 tasks are already pending
    BT_POOL_ERR_UNKNOWN_ID = -5, // a wait for an id that can never finish
};

struct BTPoolTask {
    BTTaskFunc func;
    void* arg;
    uint32_t id;
};

struct BTThreadPool;

struct BTPoolStart {
    uint32_t index;
    BTThreadPool* pool;
};

struct BTThreadPool {
    pthread_mutex_t taskLock;      // task ring, stop flag, id counter, running ids
    pthread_mutex_t finishedLock;  // finished ring, waiter count
    pthread_cond_t taskCond;       // broadcast on add and on stop
    pthread_cond_t finishedCond;   // broadcast after every finished task
    BTPoolTask tasks[BT_POOL_RING];
    uint32_t taskHead;
    uint32_t taskCount;
    BTPoolTask finished[BT_POOL_RING];  // only the id is used
    uint32_t finishedHead;
    uint32_t finishedCount;
    uint32_t stop;
    pthread_t* threads;
    uint32_t threadCount;
    BTPoolStart** starts;
    uint32_t nextId;
    // The id each thread is running, -1 when idle (under taskLock), and the
    // number of callers inside BTWaitTask (under finishedLock).
    int64_t running[BT_POOL_MAX_THREADS];
    uint32_t waiters;
};

// A pool whose threads already run: 1, 2 or 3 threads as asked, 4 for 0 and
// for 4 or more. Null when memory is exhausted or a thread cannot start (the
// threads that did start are stopped and joined, and everything is freed).
BTThreadPool* BTThreadPoollInit(void* memctx, uint32_t threadCount);
// The task's id (0 ... 2^31 - 2, then 0 again); -1 null pool, -4 ring full.
int BTAddTaskInPool(BTThreadPool* pool, BTTaskFunc func, void* arg);
// Blocks until the task has finished and takes its id out of the finished
// ring; 0. -1 null pool. -5 at once for an id that can never finish: never
// handed out, already waited for, dropped from a full finished ring ("Task
// lost"), or left pending when the pool stops.
int BTWaitTask(BTThreadPool* pool, int id);
// Stops the threads (a running task finishes, pending ones do not run),
// joins them and frees the pool; 0, -1 null pool, -3 already stopping.
int BTThreadPoolUninit(BTThreadPool* pool);
// The pool's thread count (the pool must not be null).
uint32_t BTThreadPoolCores(const BTThreadPool* pool);
