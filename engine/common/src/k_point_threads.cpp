#include "engine/k_point_threads.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

// The thread settings of the BLAS the build links (SORVANE_BLAS): BLIS's
// count (its dim_t, 64 bits wide on a 64-bit system), or OpenBLAS's count
// and the stop of its thread pool (the handler it runs before a fork).  The
// library's own call is a strong reference, so that the program holds the
// library even where nothing else of it is called.  Under BLIS a program may
// also load OpenBLAS for LAPACK (the tests' reference): its count is then set
// as well.
#if defined(SORVANE_BLAS_BLIS)
extern "C" void bli_thread_set_num_threads(std::int64_t num_threads);
extern "C" void openblas_set_num_threads(int num_threads) __attribute__((weak));
#else
extern "C" void openblas_set_num_threads(int num_threads);
#endif
extern "C" void blas_thread_shutdown_() __attribute__((weak));

namespace engine {

namespace {

// Lowers first to index unless a lower index failed already: the loop
// rethrows the failure of the lowest index, the one a serial run meets.
void keep_first_failure(std::atomic<int>& first, int index) {
    int seen = first.load();
    while (index < seen && !first.compare_exchange_weak(seen, index)) {
    }
}

// One call of parallel_blocks inside a loop: its blocks are handed out in
// increasing order to the caller and the loop's free threads.
struct BlockJob {
    const std::function<void(int block, int slot)>* body = nullptr;
    int count = 0;
    int slots = 0;  // takers at most, each with its own slot (the caller's is 0)
    int takers = 1;
    std::atomic<int> next{0};
    int left = 0;  // blocks not yet ended (under the desk's lock)
    std::atomic<int> first_failed{0};
    std::vector<std::exception_ptr> failed;
};

// Where the points of one parallel_points loop post their block jobs, and
// its threads without a point wait for them.
struct BlockDesk {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<BlockJob*> jobs;
    int running = 0;  // threads still taking points
    int idle = 0;     // threads waiting for blocks
    // Counts the jobs posted and the loop's end, for the threads that wait
    // for them without the lock.
    std::atomic<unsigned> news{0};
};

// How long a thread without blocks watches the desk before it sleeps: the
// blocks of a point come a fraction of a millisecond apart, about what a
// sleeping thread takes to wake, so that a sleep between every two jobs
// would cost as much as their blocks save.
constexpr auto kWatchBeforeSleep = std::chrono::microseconds(200);

// Waits, unlocked, until `counter` moves from `seen` or the watch ends.
void watch_counter(const std::atomic<unsigned>& counter, unsigned seen) {
    const auto until = std::chrono::steady_clock::now() + kWatchBeforeSleep;
    for (int turn = 0; counter.load(std::memory_order_acquire) == seen; ++turn) {
        if (turn % 64 == 63) {
            if (std::chrono::steady_clock::now() >= until) return;
            std::this_thread::yield();
        }
    }
}

// Waits, unlocked, until the desk has news or the watch ends.
void watch_desk(const BlockDesk& desk, unsigned seen) { watch_counter(desk.news, seen); }

thread_local BlockDesk* loop_desk = nullptr;

// The last block of a job ended (under the desk's lock).
void ended(BlockDesk& desk) {
    desk.news.fetch_add(1, std::memory_order_release);
    desk.changed.notify_all();
}

// Runs blocks of `job` until none is left to take.
void take_blocks(BlockDesk& desk, BlockJob& job, int slot) {
    for (int b = job.next.fetch_add(1); b < job.count; b = job.next.fetch_add(1)) {
        if (b < job.first_failed.load(std::memory_order_relaxed)) {
            try {
                (*job.body)(b, slot);
            } catch (...) {
                job.failed[static_cast<std::size_t>(b)] = std::current_exception();
                keep_first_failure(job.first_failed, b);
            }
        }
        std::lock_guard<std::mutex> hold(desk.lock);
        if (--job.left == 0) ended(desk);
    }
}

// A thread of the loop with no point left helps with the blocks the other
// threads' points post, until no thread takes points any more.
void help_with_blocks(BlockDesk& desk) {
    for (;;) {
        BlockJob* job = nullptr;
        int slot = 0;
        {
            const auto found = [&desk, &job] {
                for (BlockJob* j : desk.jobs)
                    if (j->next.load() < j->count && j->takers < j->slots) {
                        job = j;
                        return true;
                    }
                return desk.running == 0;
            };
            std::unique_lock<std::mutex> hold(desk.lock);
            ++desk.idle;
            if (!found()) {
                const unsigned seen = desk.news.load(std::memory_order_acquire);
                hold.unlock();
                watch_desk(desk, seen);
                hold.lock();
                desk.changed.wait(hold, found);
            }
            --desk.idle;
            if (!job) return;
            // The job stays posted, and so alive, while a block of it is
            // taken: its caller waits for every block to end.
            ++job->left;
            slot = job->takers++;
        }
        take_blocks(desk, *job, slot);
        std::lock_guard<std::mutex> hold(desk.lock);
        if (--job->left == 0) ended(desk);
    }
}

// The blocks of one job on the calling thread and, within a loop, on at
// most slots - 1 of the loop's free threads.
void post_blocks(BlockDesk* desk, int blocks, int slots, const std::function<void(int block, int slot)>& body) {
    BlockJob job;
    job.body = &body;
    job.count = blocks;
    job.slots = slots;
    job.first_failed = blocks;
    job.failed.resize(static_cast<std::size_t>(blocks));
    {
        std::lock_guard<std::mutex> hold(desk->lock);
        // With no thread free the blocks run here, without the desk's
        // locking: the free threads are then busy with other points' work.
        if (desk->idle == 0) {
            desk = nullptr;
        } else {
            // The caller's own share counts as one more taker until it ends.
            job.left = blocks + 1;
            desk->jobs.push_back(&job);
            desk->news.fetch_add(1, std::memory_order_release);
        }
    }
    if (!desk) {
        for (int b = 0; b < blocks; ++b) body(b, 0);
        return;
    }
    desk->changed.notify_all();
    take_blocks(*desk, job, 0);
    {
        std::unique_lock<std::mutex> hold(desk->lock);
        --job.left;
        if (job.left != 0) {
            const unsigned seen = desk->news.load(std::memory_order_acquire);
            hold.unlock();
            watch_desk(*desk, seen);
            hold.lock();
            desk->changed.wait(hold, [&job] { return job.left == 0; });
        }
        std::erase(desk->jobs, &job);
    }
    const int f = job.first_failed.load();
    if (f < blocks) std::rethrow_exception(job.failed[static_cast<std::size_t>(f)]);
}

}  // namespace

void parallel_blocks(int blocks, const std::function<void(int block)>& body) {
    if (blocks <= 0) return;
    if (!loop_desk || blocks == 1) {
        for (int b = 0; b < blocks; ++b) body(b);
        return;
    }
    post_blocks(loop_desk, blocks, blocks, [&body](int b, int) { body(b); });
}

void parallel_column_chunks(std::size_t columns, std::size_t chunk,
                            const std::function<void(std::size_t first, std::size_t count)>& body) {
    if (columns == 0) return;
    const int chunks = static_cast<int>((columns + chunk - 1) / chunk);
    // The block body holds one pointer, so its std::function is made
    // without the heap: these loops are called from inside the points of a
    // batch, whose threads would otherwise queue on the one heap's lock for
    // a few bytes at every call.
    const struct {
        std::size_t columns, chunk;
        const std::function<void(std::size_t, std::size_t)>* body;
    } loop{columns, chunk, &body};
    parallel_blocks(chunks, [l = &loop](int c) {
        const std::size_t first = l->chunk * static_cast<std::size_t>(c);
        (*l->body)(first, std::min(l->chunk, l->columns - first));
    });
}

void parallel_tasks(int count, int threads, const std::function<void(int index, int slot)>& body) {
    if (count <= 0) return;
    threads = std::max(1, std::min(threads, count));
    if (!loop_desk || threads == 1) {
        parallel_points(count, threads, body);
        return;
    }
    post_blocks(loop_desk, count, threads, body);
}

void parallel_index_chunks(std::size_t count, std::size_t chunk, double products,
                           const std::function<void(std::size_t first, std::size_t end)>& body) {
    if (count == 0) return;
    const int chunks = static_cast<int>((count + chunk - 1) / chunk);
    // One pointer in the body, as in parallel_column_chunks: no heap block.
    const struct {
        std::size_t count, chunk;
        const std::function<void(std::size_t, std::size_t)>* body;
    } loop{count, chunk, &body};
    parallel_tasks(chunks, threads_for_work(products, chunks), [l = &loop](int c, int) {
        const std::size_t first = l->chunk * static_cast<std::size_t>(c);
        (*l->body)(first, std::min(l->count, first + l->chunk));
    });
}

int k_point_threads() {
    // omp_get_max_threads follows OMP_NUM_THREADS; without it, libgomp gives
    // the processors of the run's affinity mask.
    return std::max(1, std::min(omp_get_max_threads(), omp_get_num_procs()));
}

namespace {

// One loop of run_points: its indices, handed out in increasing order, and
// the threads that take part in it.
struct PointLoop {
    const std::function<void(int index, int thread)>* body = nullptr;
    int count = 0;
    int threads = 1;  // takers of points at most, the caller's slot 0 among them
    int team = 1;     // threads at most; those above `threads` take blocks only
    bool share = false;
    std::atomic<int> next{0};
    std::atomic<int> first_failed{0};
    std::vector<std::exception_ptr> failed;
    BlockDesk desk;
    int joined = 0;  // workers in the loop (under the pool's lock)
};

// The indices of `loop` on the thread of slot `me` (a taker of points
// below loop.threads), then its blocks.
void take_points(PointLoop& loop, int me) {
    BlockDesk* const outer = loop_desk;
    loop_desk = loop.share ? &loop.desk : nullptr;
    const int count = loop.count;
    for (int i = me < loop.threads ? loop.next.fetch_add(1) : count; i < count; i = loop.next.fetch_add(1)) {
        if (i > loop.first_failed.load(std::memory_order_relaxed)) continue;
        try {
            (*loop.body)(i, me);
        } catch (...) {
            loop.failed[static_cast<std::size_t>(i)] = std::current_exception();
            keep_first_failure(loop.first_failed, i);
        }
    }
    if (me < loop.threads) {
        std::lock_guard<std::mutex> hold(loop.desk.lock);
        if (--loop.desk.running == 0) {
            loop.desk.news.fetch_add(1, std::memory_order_release);
            loop.desk.changed.notify_all();
        }
    }
    if (loop.share) help_with_blocks(loop.desk);
    loop_desk = outer;
}

// The k-point loops' threads: started when a loop first needs them and kept
// for the run, so that each keeps its thread-local work buffers from loop
// to loop.  A loop wakes only as many of them as it has room for, and
// waits only for those that joined it: a worker that wakes after the loop's
// points are all taken goes back to sleep without being waited for, which
// on a busy machine, where a woken thread may wait long for a processor,
// is most of what a loop's end would otherwise wait for.
class PointPool {
public:
    // Runs `loop` on the calling thread and on up to loop.team - 1
    // workers; returns when every index has ended.  While another thread's
    // loop holds the pool, the loop runs on the calling thread alone.
    void run(PointLoop& loop) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            if (loop_ != nullptr || busy_) {
                hold.unlock();
                loop.threads = loop.team = 1;
                take_points(loop, 0);
                return;
            }
            busy_ = true;
            while (static_cast<int>(workers_.size()) < loop.team - 1) {
                Worker& w = *workers_.emplace_back(std::make_unique<Worker>());
                w.slot = static_cast<int>(workers_.size());
                w.thread = std::thread([this, &w] { work(w); });
            }
            loop_ = &loop;
            // Always the first workers: the others' buffers stay as they are.
            for (int w = 0; w < loop.team - 1; ++w) workers_[static_cast<std::size_t>(w)]->called = true;
            loops_.fetch_add(1, std::memory_order_release);
        }
        for (int w = 0; w < loop.team - 1; ++w) workers_[static_cast<std::size_t>(w)]->wake.notify_one();
        take_points(loop, 0);
        std::unique_lock<std::mutex> hold(lock_);
        // No worker joins once the loop is withdrawn.
        loop_ = nullptr;
        for (auto& w : workers_) w->called = false;
        ended_.wait(hold, [&loop] { return loop.joined == 0; });
        busy_ = false;
    }

private:
    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        bool called = false;  // by the loop in the pool (under the pool's lock)
        // Its slot in every loop it joins: a slot's work arrays (the
        // callers' arrays by slot) stay with one thread, as its own
        // thread-local ones do, and so in one heap of the allocator.
        int slot = 0;
    };

    void work(Worker& me) {
        in_pool = true;
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            if (!me.called) {
                // The loops of a step follow each other a fraction of a
                // millisecond apart (a batch's matrices, then its
                // eigenproblems, then its sums): a worker watches for the
                // next a while before it sleeps, and joins it without being
                // woken.
                const unsigned seen = loops_.load(std::memory_order_acquire);
                hold.unlock();
                watch_counter(loops_, seen);
                hold.lock();
            }
            me.wake.wait(hold, [&me] { return me.called; });
            me.called = false;
            PointLoop& loop = *loop_;
            // A plain loop whose points are all taken has nothing for a
            // late worker; a sharing one has its points' blocks while any
            // point is still worked on (the desk counts the threads still
            // taking points).
            bool joins = me.slot < loop.team && (loop.share || loop.next.load() < loop.count);
            if (joins) {
                std::lock_guard<std::mutex> desk(loop.desk.lock);
                joins = loop.desk.running > 0;
                if (joins && me.slot < loop.threads) ++loop.desk.running;
            }
            if (!joins) continue;
            ++loop.joined;
            hold.unlock();
            take_points(loop, me.slot);
            hold.lock();
            if (--loop.joined == 0) ended_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable ended_;
    std::atomic<unsigned> loops_{0};  // the loops started, for the workers that watch without the lock
    std::vector<std::unique_ptr<Worker>> workers_;
    PointLoop* loop_ = nullptr;  // the loop workers may join
    bool busy_ = false;          // a loop runs, withdrawn or not
    static thread_local bool in_pool;

public:
    static bool on_worker() { return in_pool; }
};

thread_local bool PointPool::in_pool = false;

// The pool lives as long as the process: its workers sleep in it when the
// process ends, and are never joined.
PointPool& point_pool() {
    static PointPool* const pool = new PointPool;
    return *pool;
}

// Whether the calling thread is inside a loop of the pool (as a worker or
// as the loop's caller): a loop there runs as a team of one.
thread_local int loop_depth = 0;

void run_points(int count, int threads, const std::function<void(int index, int thread)>& body, bool share) {
    if (count <= 0) return;
    threads = std::max(1, std::min(threads, count));
    // A sharing loop of a single point still has the pool's other threads
    // for the blocks the point posts: the work inside one large k-point.
    if (threads == 1 && (!share || k_point_threads() == 1)) {
        for (int i = 0; i < count; ++i) body(i, 0);
        return;
    }
    // The indices are handed out in increasing order, so a failed index
    // stops every higher one not yet taken, as the one-thread loop would.
    PointLoop loop;
    loop.body = &body;
    loop.count = count;
    loop.share = share;
    loop.first_failed = count;
    loop.failed.resize(static_cast<std::size_t>(count));
    loop.desk.running = 1;  // the caller; each worker that joins adds itself
    // A loop within a point runs on its own thread: the others are the
    // outer loop's.
    const bool nested = loop_depth > 0 || PointPool::on_worker();
    loop.threads = nested ? 1 : threads;
    // The threads above a sharing loop's takers wait for its points'
    // blocks: the whole pool works on a loop of fewer points than threads.
    loop.team = nested ? 1 : share ? std::max(threads, k_point_threads()) : threads;
    ++loop_depth;
    try {
        if (nested) take_points(loop, 0);
        else point_pool().run(loop);
    } catch (...) {
        --loop_depth;
        throw;
    }
    --loop_depth;
    const int f = loop.first_failed.load();
    if (f < count) std::rethrow_exception(loop.failed[static_cast<std::size_t>(f)]);
}

}  // namespace

void parallel_points(int count, int threads, const std::function<void(int index, int thread)>& body) {
    run_points(count, threads, body, false);
}

void sharing_points(int count, int threads, const std::function<void(int index, int thread)>& body) {
    run_points(count, threads, body, true);
}

double thread_min_work(const char* setting) {
    constexpr double kThreadedProducts = 1048576.0;  // 2^20, about a millisecond
    if (setting == nullptr) return kThreadedProducts;
    const std::string_view text(setting);
    if (text.empty() || text.size() > 7) return kThreadedProducts;  // 2^20 has seven digits
    double value = 0.0;
    for (const char c : text) {
        if (c < '0' || c > '9') return kThreadedProducts;
        value = 10.0 * value + (c - '0');
    }
    return std::min(value, kThreadedProducts);
}

int threads_for_work(double products, int tasks) {
    static const double min_work = thread_min_work(std::getenv("SORVANE_THREAD_MIN_WORK"));
    return products >= min_work ? std::max(1, std::min(k_point_threads(), tasks)) : 1;
}

void blas_on_calling_thread() {
#if defined(SORVANE_BLAS_BLIS)
    bli_thread_set_num_threads(1);
    if (openblas_set_num_threads) openblas_set_num_threads(1);
#else
    openblas_set_num_threads(1);
#endif
    if (blas_thread_shutdown_) blas_thread_shutdown_();
}

}  // namespace engine
