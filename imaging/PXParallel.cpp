#include "imaging/PXParallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

// Bands per thread: more bands than threads lets the others take over the
// share of a thread that the system holds back, at the price of a few more
// halo rows for the neighbourhood filters.
constexpr int kBandsPerThread = 3;

thread_local int t_threadOverride = 0;   // 0: none
thread_local bool t_inBand = false;

using Body = std::function<void(int, int, int)>;

struct Job
{
    const Body* body = nullptr;
    int height = 0;
    int bands = 0;
    int helpersAllowed = 0;       // pool threads that may join, besides the caller
    int helpers = 0;              // joined so far; under the pool's lock
    std::atomic<int> next{0};     // next band to hand out
    std::mutex lock;              // guards remaining and error
    std::condition_variable done;
    int remaining = 0;
    std::exception_ptr error;
};

// Runs one band of a job on this thread, keeping any exception in the job.
void runBand(Job& job, int band)
{
    const long long h = job.height;
    const int y0 = int(h * band / job.bands);
    const int y1 = int(h * (band + 1) / job.bands);
    std::exception_ptr error;
    const bool outer = t_inBand;
    t_inBand = true;
    try {
        (*job.body)(band, y0, y1);
    } catch (...) {
        error = std::current_exception();
    }
    t_inBand = outer;
    std::lock_guard<std::mutex> locker(job.lock);
    if (error && !job.error)
        job.error = error;
    if (--job.remaining == 0)
        job.done.notify_all();   // under the lock: the caller cannot leave before this
}

// Takes bands of the job until none is left.
void work(Job& job)
{
    for (;;) {
        const int band = job.next.fetch_add(1, std::memory_order_relaxed);
        if (band >= job.bands)
            return;
        runBand(job, band);
    }
}

std::atomic<bool> g_poolGone{false};

class Pool
{
public:
    static Pool* instance()
    {
        if (g_poolGone.load(std::memory_order_acquire))
            return nullptr;
        static Pool pool;
        return &pool;
    }

    Pool()
    {
        const int workers = PXUsableCores() - 1;
        m_workers.reserve(std::size_t(workers));
        try {
            for (int i = 0; i < workers; ++i)
                m_workers.emplace_back([this] { loop(); });
        } catch (...) {
            // Fewer threads than asked for: the pool works with those it got.
        }
    }

    ~Pool()
    {
        g_poolGone.store(true, std::memory_order_release);
        {
            std::lock_guard<std::mutex> locker(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_workers)
            t.join();
    }

    int size() const { return int(m_workers.size()) + 1; }

    // The caller works on the job too and returns when every band is done.
    void run(const std::shared_ptr<Job>& job)
    {
        const int helpers = job->helpersAllowed;
        if (helpers > 0) {
            {
                std::lock_guard<std::mutex> locker(m_lock);
                m_jobs.push_back(job);
            }
            if (helpers >= int(m_workers.size()))
                m_wake.notify_all();
            else
                for (int i = 0; i < helpers; ++i)
                    m_wake.notify_one();
        }
        work(*job);
        {
            std::unique_lock<std::mutex> locker(job->lock);
            job->done.wait(locker, [&] { return job->remaining == 0; });
        }
        if (helpers > 0) {
            std::lock_guard<std::mutex> locker(m_lock);
            m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), job), m_jobs.end());
        }
    }

private:
    void loop()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> locker(m_lock);
                m_wake.wait(locker, [this] { return m_stop || !m_jobs.empty(); });
                if (m_stop)
                    return;
                // Jobs in the queue still take helpers; drop the ones whose
                // bands are all handed out or that have all the help they may.
                while (!m_jobs.empty() && !job) {
                    std::shared_ptr<Job> front = m_jobs.front();
                    if (front->next.load(std::memory_order_relaxed) >= front->bands
                        || front->helpers >= front->helpersAllowed) {
                        m_jobs.pop_front();
                        continue;
                    }
                    job = front;
                    if (++job->helpers >= job->helpersAllowed)
                        m_jobs.pop_front();
                }
            }
            if (job) {
                t_inBand = false;
                work(*job);
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_jobs;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

int poolSize()
{
    Pool* pool = Pool::instance();
    return pool ? pool->size() : 1;
}

} // namespace

int PXUsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

int PXParallelThreadCount()
{
    if (t_inBand)
        return 1;
    return t_threadOverride > 0 ? t_threadOverride : poolSize();
}

int PXParallelBandCount(int height)
{
    if (height <= 0)
        return 0;
    const int threads = PXParallelThreadCount();
    if (threads <= 1)
        return 1;
    return int(std::min<long long>(height, static_cast<long long>(threads) * kBandsPerThread));
}

void PXParallelBands(int height, int bands, const std::function<void(int, int, int)>& body)
{
    height = std::max(height, 0);
    bands = std::max(bands, 1);
    auto job = std::make_shared<Job>();
    job->body = &body;
    job->height = height;
    job->bands = bands;
    job->remaining = bands;

    const int threads = std::min(PXParallelThreadCount(), bands);
    Pool* pool = threads > 1 ? Pool::instance() : nullptr;
    if (!pool) {
        work(*job);
    } else {
        job->helpersAllowed = std::min(threads, pool->size()) - 1;
        pool->run(job);
    }
    if (job->error)
        std::rethrow_exception(job->error);
}

void PXParallelRows(int height, const std::function<void(int, int)>& body)
{
    const int bands = PXParallelBandCount(height);
    if (bands <= 0)
        return;
    PXParallelBands(height, bands, [&body](int, int y0, int y1) { body(y0, y1); });
}

PXScopedThreadCount::PXScopedThreadCount(int threads)
    : m_previous(t_threadOverride)
{
    t_threadOverride = std::max(threads, 1);
}

PXScopedThreadCount::~PXScopedThreadCount()
{
    t_threadOverride = m_previous;
}
