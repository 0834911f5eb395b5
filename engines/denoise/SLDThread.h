#pragma once

// Worker pool, thread primitives and memory helpers of the noise-reduction
// engine. The pool holds four POSIX worker threads for the whole life of an
// engine handle; a run hands out its work items one at a time from a shared
// counter until none is left.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

typedef void* SLDMemCtx;

// Return codes shared by the whole engine.
enum : int32_t {
    SLD_OK = 0,
    SLD_ERR_FAIL = -1,
    SLD_ERR_ARG = -2,
    SLD_ERR_FORMAT = -101,
    SLD_ERR_SIZE = -103,
    SLD_ERR_MEMORY = -201,
    SLD_ERR_TYPE = -401,
    SLD_ERR_SAMPLE = -701,
    SLD_ERR_LEVEL_CODE = -801,
};

// Worker states.
enum : int {
    SLD_WORKER_CREATED = 8,  // before the thread runs; later: quit requested
    SLD_WORKER_RUNNING = 1,
    SLD_WORKER_IDLE = 2,
    SLD_WORKER_POSTED = 4,
    SLD_WORKER_EXITED = 16,
};

// Auto-reset event.
struct SLDMEvent
{
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int64_t signalled;
};

struct SLDMLockData
{
    SLDMemCtx mem;
    pthread_mutex_t mutex;
};

// Where workers report state changes to the thread that waits for them.
struct SLDStateSync
{
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

typedef int32_t (*SLDWorkFunc)(void* item);

struct SLDWorker
{
    std::atomic<int> state;
    SLDMEvent* event;
    int index;
    SLDWorkFunc* funcs;
    int funcStride;
    void** items;
    int itemCount;
    int* nextIndex;
    SLDMLockData* lock;
    // Kept so that the thread can be joined when the pool stops.
    pthread_t thread;
    bool threadStarted;
    SLDStateSync* sync;
};

struct SLDThreadPool
{
    SLDWorker* workers;
    int workerCount;
    int nextIndex;
    SLDMemCtx mem;
    SLDMLockData* lock;
    SLDStateSync* sync;
};

// Pool.
int32_t SLDThread_GetCounts();
int32_t SLDThread_Init(SLDMemCtx mem, SLDThreadPool** pool);
int32_t SLDThread_Init_Common(SLDMemCtx mem, SLDThreadPool** pool);
void SLDThread_UnInit(SLDThreadPool* pool);
void SLDThread_UnInit_Common(SLDThreadPool* pool);
int32_t SLDDoWork_Parallel(SLDThreadPool* pool, SLDWorkFunc func, void** items, int count);
int32_t SLDDoWork_Parallel_Common(SLDThreadPool* pool, SLDWorkFunc func, void** items, int count);
int32_t SLDDoWorkEx_Parallel_Common(SLDThreadPool* pool, SLDWorkFunc* funcs, void** items, int count);
int32_t _TNThreads_Init(SLDMemCtx mem, SLDThreadPool* pool);
void _TNThreads_Uninit(SLDThreadPool* pool);
int32_t _TNPrivate_Work_Execute(SLDThreadPool* pool, SLDWorkFunc* funcs, int stride, void** items, int count);
void* _TNThread_Run(void* worker);

// Primitives.
SLDMEvent* SLDMEventCreate();
int32_t SLDMEventDestroy(SLDMemCtx mem, SLDMEvent* event);
int32_t SLDMEventSignal(SLDMEvent* event);
int32_t SLDMEventWait(SLDMEvent* event, int32_t timeout);
int32_t SLDMLockInit(SLDMemCtx mem, SLDMLockData** lock);
int32_t SLDMLockDestroy(SLDMLockData* lock);
int32_t SLDMLock(SLDMLockData* lock);
int32_t SLDMUnLock(SLDMLockData* lock);
void* SLDMThreadCreate(void* (*func)(void*), void* arg);
void SLDMThreadDestory(void* handle);
void SLDMThreadExit(void* handle);
void SLDMSleep(int32_t seconds);

// Memory. The context is accepted and ignored.
void* memAllocEx(SLDMemCtx mem, size_t size);
void memFreeEx(SLDMemCtx mem, void* p);
void memcpyEx(void* dst, const void* src, size_t len);
void memsetEx(void* buf, int value, size_t len);
int32_t alignMemLength(int32_t n);
void imageMemcpy(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch,
                 int32_t rowBytes, int32_t rows);

// Integral images with a zero first row and column. Sample format 0x10
// (unsigned 8-bit) or 0x110 (signed 8-bit); sums are 16-bit modulo 65,536,
// squares 32-bit. `stride` is the element count per integral row.
void SLDIntegral(const uint8_t* samples, int32_t pitch, uint32_t format, uint16_t* sums,
                 uint32_t* squares, int32_t stride, int32_t width, int32_t height);
