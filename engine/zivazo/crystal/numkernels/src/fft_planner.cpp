#include "numkernels/fft_planner.h"

#include "engine/k_point_threads.h"

#include <fftw3.h>

namespace numkernels {

namespace {

// A mesh of 32^3 points or more takes a millisecond or more a transform,
// enough to share among threads; sixteen parts keep up to sixteen threads
// busy and cost a few wake-ups a transform.
constexpr std::size_t kPartedPoints = 32768;
constexpr int kParts = 16;

// FFTW's loop over the parts of one pass of a transform, on the pool.
void run_parts(void* (*work)(char*), char* jobdata, std::size_t elsize, int njobs, void*) {
    engine::parallel_tasks(njobs, engine::k_point_threads(),
                           [&](int part, int) { work(jobdata + elsize * static_cast<std::size_t>(part)); });
}

}  // namespace

int fft_parts(std::size_t points) { return points >= kPartedPoints ? kParts : 1; }

std::unique_lock<std::mutex> fft_planner(std::size_t points) {
    static std::mutex guard;
    std::unique_lock<std::mutex> lock(guard);
    static const bool parted = [] {
        if (fftw_init_threads() == 0) return false;
        fftw_threads_set_callback(run_parts, nullptr);
        return true;
    }();
    fftw_plan_with_nthreads(parted ? fft_parts(points) : 1);
    return lock;
}

}  // namespace numkernels
