#pragma once
// FFTW's planner is not reentrant and keeps its thread setting as global
// state: every plan of the engine is made, and destroyed, under one lock.
// A mesh of many points is planned with its transform's loops cut into a
// fixed number of parts, which run on the k-point threads (all of them on
// one thread when the run has one).  The parts are the plan's, not the
// thread count's, so a transform gives the same bits on any number of
// threads; smaller meshes keep plans of one part.

#include <cstddef>
#include <mutex>

namespace numkernels {

// The planner's lock, its thread setting made for a transform of `points`
// mesh points (0 for none: a plan to destroy).  Hold it while a plan is
// made or destroyed.
std::unique_lock<std::mutex> fft_planner(std::size_t points);

// The parts a transform of `points` points is planned in.
int fft_parts(std::size_t points);

}  // namespace numkernels
