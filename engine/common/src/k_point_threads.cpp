#include "engine/k_point_threads.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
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

int k_point_threads() {
    // omp_get_max_threads follows OMP_NUM_THREADS; without it, libgomp gives
    // the processors of the run's affinity mask.
    return std::max(1, std::min(omp_get_max_threads(), omp_get_num_procs()));
}

void parallel_points(int count, int threads, const std::function<void(int index, int thread)>& body) {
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
#pragma omp parallel num_threads(team)
    {
        const int me = omp_get_thread_num();
        if (me < threads)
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
    }
    const int f = first_failed.load();
    if (f < count) std::rethrow_exception(failed[static_cast<std::size_t>(f)]);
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
