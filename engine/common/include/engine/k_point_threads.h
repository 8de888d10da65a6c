#pragma once
// The threads of the k-point loops.  Each k-point is worked on by one thread
// into its own slots; whatever is summed over k-points is summed afterwards
// in k-point order, so a run writes the same files on any number of threads.

#include <cstddef>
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

// parallel_points whose threads without a point left (or none to begin
// with) take the blocks its points post (parallel_blocks, parallel_tasks),
// so that a loop of fewer points than threads keeps them all busy.  For
// loops of large points: the free threads wait for blocks until the last
// point ends, which costs a few wake-ups more than a plain loop.  A loop of
// one point (or on one thread) runs the point on the calling thread with
// every other thread of the pool taking its blocks.
void sharing_points(int count, int threads, const std::function<void(int index, int thread)>& body);

// Runs body(block) for block = 0 .. blocks-1, the parts of one task's work
// that may run side by side: each block writes its own part of the result,
// and the split is the caller's, fixed whatever the number of threads (a
// product's columns split where the thread count says would round them
// differently from one count to another).  Within a sharing_points loop the
// loop's threads without a point of their own take blocks as well; elsewhere
// (and when no such thread is waiting) the blocks run in order on the
// calling thread.  A block that throws stops the
// blocks not yet started, and the lowest failed block's exception is
// rethrown once every started block has ended.
void parallel_blocks(int blocks, const std::function<void(int block)>& body);

// parallel_blocks over `columns` columns in fixed chunks of `chunk` (the
// last one shorter): body(first, count) for each chunk.
void parallel_column_chunks(std::size_t columns, std::size_t chunk,
                            const std::function<void(std::size_t first, std::size_t count)>& body);

// A loop of `count` tasks on up to `threads` threads (slot = 0 .. threads-1,
// each running task's own work slot), for a loop a point's work may make:
// outside a point loop as parallel_points runs it, inside a sharing_points
// loop as blocks of the point (parallel_blocks) on at most `threads` of the
// loop's threads, where otherwise it would run on the point's thread alone.  The
// tasks must give the same results on any number of threads, and print
// nothing (a free thread's output is not the point's); the first failure in
// index order is rethrown, as parallel_points does.
void parallel_tasks(int count, int threads, const std::function<void(int index, int slot)>& body);

// parallel_tasks over the indices 0 .. count-1 in fixed chunks of `chunk`
// (the last one shorter), about `products` complex products in all, on the
// threads threads_for_work gives: body(first, end) for each chunk.  The
// chunks are the same on any number of threads.
void parallel_index_chunks(std::size_t count, std::size_t chunk, double products,
                           const std::function<void(std::size_t first, std::size_t end)>& body);

// The threads for a loop of `tasks` tasks of about `products` complex
// products in all: the k-point threads (no more than the tasks) for about a
// millisecond of work or more, one thread below, where waking the threads
// on a busy machine costs more than it saves.  The tasks must give the same
// results on any number of threads.  SORVANE_THREAD_MIN_WORK, read once,
// lowers the millisecond (see thread_min_work) so that tests and benchmarks
// can take the threaded branches on small cells.
int threads_for_work(double products, int tasks);

// The least work, in complex products, that threads_for_work puts on
// threads, given the value of SORVANE_THREAD_MIN_WORK (null when unset): a
// whole number of products below the default of 2^20 replaces it; anything
// else (empty, not a whole number, negative, above the default) leaves the
// default.
double thread_min_work(const char* setting);

// BLAS runs on the thread that calls it; the k-point loops have their own
// threads.  OpenBLAS otherwise takes its thread count from OMP_NUM_THREADS
// and splits some of its products and factorisations by that count, which
// changes their rounding: a run's files then differ in the last digits from
// one thread count to another.  Its own threads would also busy-wait
// between the products (for hcp cobalt ten times the CPU time of the band
// pass).  The library starts its pool of one thread per processor when it
// is loaded, before main; with one thread asked for it never hands work to
// the pool again, so the pool is stopped here rather than left waiting.
// BLIS, the other BLAS the build can link, also takes OMP_NUM_THREADS when
// BLIS_NUM_THREADS is unset; it is set to one thread as well.
// Called in main before any BLAS call.
void blas_on_calling_thread();

}  // namespace engine
