#pragma once
// The threads of the k-point loops.  Each k-point is worked on by one thread
// into its own slots; whatever is summed over k-points is summed afterwards
// in k-point order, so a run writes the same files on any number of threads.

#include <functional>

namespace engine {

// The threads a k-point loop may use: the processors the run may use, fewer
// when OMP_NUM_THREADS asks for fewer; never below one.
int k_point_threads();

// Runs body(index, thread) for index = 0 .. count-1 on up to `threads`
// threads (thread = 0 .. threads-1, each thread's own work slots).  No
// exception leaves a thread: the first one in index order is rethrown once
// every started index has ended, and indices above a failed one are not
// started, so the run stops with the message a one-thread loop would give.
void parallel_points(int count, int threads, const std::function<void(int index, int thread)>& body);

}  // namespace engine
