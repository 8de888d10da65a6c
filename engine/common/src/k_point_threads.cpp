#include "engine/k_point_threads.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>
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
};

thread_local BlockDesk* loop_desk = nullptr;

// Runs blocks of `job` until none is left to take.
void take_blocks(BlockDesk& desk, BlockJob& job, int slot) {
    for (int b = job.next.fetch_add(1); b < job.count; b = job.next.fetch_add(1)) {
        if (b < job.first_failed.load(std::memory_order_relaxed)) {
            try {
                (*job.body)(b, slot);
            } catch (...) {
                job.failed[static_cast<std::size_t>(b)] = std::current_exception();
                int seen = job.first_failed.load();
                while (b < seen && !job.first_failed.compare_exchange_weak(seen, b)) {
                }
            }
        }
        std::lock_guard<std::mutex> hold(desk.lock);
        if (--job.left == 0) desk.changed.notify_all();
    }
}

// A thread of the loop with no point left helps with the blocks the other
// threads' points post, until no thread takes points any more.
void help_with_blocks(BlockDesk& desk) {
    for (;;) {
        BlockJob* job = nullptr;
        int slot = 0;
        {
            std::unique_lock<std::mutex> hold(desk.lock);
            ++desk.idle;
            desk.changed.wait(hold, [&desk, &job] {
                for (BlockJob* j : desk.jobs)
                    if (j->next.load() < j->count && j->takers < j->slots) {
                        job = j;
                        return true;
                    }
                return desk.running == 0;
            });
            --desk.idle;
            if (!job) return;
            // The job stays posted, and so alive, while a block of it is
            // taken: its caller waits for every block to end.
            ++job->left;
            slot = job->takers++;
        }
        take_blocks(desk, *job, slot);
        std::lock_guard<std::mutex> hold(desk.lock);
        if (--job->left == 0) desk.changed.notify_all();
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
        desk->changed.wait(hold, [&job] { return job.left == 0; });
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
    parallel_blocks(chunks, [&](int c) {
        const std::size_t first = chunk * static_cast<std::size_t>(c);
        body(first, std::min(chunk, columns - first));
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
    parallel_tasks(chunks, threads_for_work(products, chunks), [&](int c, int) {
        const std::size_t first = chunk * static_cast<std::size_t>(c);
        body(first, std::min(count, first + chunk));
    });
}

int k_point_threads() {
    // omp_get_max_threads follows OMP_NUM_THREADS; without it, libgomp gives
    // the processors of the run's affinity mask.
    return std::max(1, std::min(omp_get_max_threads(), omp_get_num_procs()));
}

namespace {

void run_points(int count, int threads, const std::function<void(int index, int thread)>& body, bool share) {
    if (count <= 0) return;
    threads = std::max(1, std::min(threads, count));
    if (threads == 1) {
        for (int i = 0; i < count; ++i) body(i, 0);
        return;
    }
    std::vector<std::exception_ptr> failed(static_cast<std::size_t>(count));
    std::atomic<int> first_failed{count};
    std::atomic<int> next{0};
    // The team is always the whole pool, the threads above `threads` idle
    // through it: libgomp ends the pool's threads that a smaller team leaves
    // out, and the next full team starts new ones, each with empty
    // thread-local work buffers.  A band step whose loops are of every size
    // made and ended hundreds of threads that way, and their buffers' first
    // touch was a good part of its time.  The indices are handed out in
    // increasing order, so a failed index stops every higher one not yet
    // taken, as the one-thread loop would.
    const int team = std::max(threads, k_point_threads());
    BlockDesk desk;
    desk.running = threads;
#pragma omp parallel num_threads(team)
    {
        const int me = omp_get_thread_num();
        // A loop within a point (a team of one) posts to its own desk, or
        // to none: its points' blocks then run on their own thread.
        BlockDesk* const outer = loop_desk;
        loop_desk = share ? &desk : nullptr;
        // The runtime may give a smaller team than asked for (always one
        // thread inside another loop): only its threads take points.
        const int takers = std::min(threads, omp_get_num_threads());
        if (me == 0 && takers < threads) {
            std::lock_guard<std::mutex> hold(desk.lock);
            desk.running -= threads - takers;
        }
        if (me < takers) {
            for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                if (i > first_failed.load(std::memory_order_relaxed)) continue;
                try {
                    body(i, me);
                } catch (...) {
                    failed[static_cast<std::size_t>(i)] = std::current_exception();
                    int seen = first_failed.load();
                    while (i < seen && !first_failed.compare_exchange_weak(seen, i)) {
                    }
                }
            }
            std::lock_guard<std::mutex> hold(desk.lock);
            if (--desk.running == 0) desk.changed.notify_all();
        }
        if (share) help_with_blocks(desk);
        loop_desk = outer;
    }
    const int f = first_failed.load();
    if (f < count) std::rethrow_exception(failed[static_cast<std::size_t>(f)]);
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

void rest_idle_threads(char** argv) {
    if (std::getenv("OMP_WAIT_POLICY") || std::getenv("GOMP_SPINCOUNT")) return;
    if (k_point_threads() <= 1) return;
    if (::setenv("OMP_WAIT_POLICY", "PASSIVE", 1) != 0) return;
    ::execv("/proc/self/exe", argv);
    // Not restarted: the threads keep the runtime's default, and whatever
    // the run starts sees the environment it was given.
    ::unsetenv("OMP_WAIT_POLICY");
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
