#pragma once
// The engine's large arrays (a band pass's batch of k-points holds some
// hundreds of megabytes a point on a cell of 64 atoms) are made and freed
// again at every pass.  glibc hands every block above 32 MB to the kernel
// on its own mapping and returns it when the block is freed, so each pass
// page-faults its arrays in anew and unmaps them again, one page at a time,
// and on many threads the faults wait on each other's page-table locks: on
// the 64-atom cell on 16 threads that was a fifth of the band step's
// processor time and most of what its main thread did between the loops.
// keep_freed_pages makes glibc take large blocks from its heap as well and
// keep freed ones there for the next pass: the resident set stays near its
// peak instead of falling between passes, and the peak itself hardly moves.
// The threads share two heaps, not one each: with a heap per thread each
// kept its own largest total (the points in flight free their arrays on
// other threads than made them), which on 8 threads added some 40 MB to the
// 16-atom cell's 350; with a single heap they queued on its lock.

namespace engine {

// Whether the GLIBC_TUNABLES value `tunables` (null when unset) sets any
// of glibc's malloc settings: the user's choice is then left as it stands.
bool heap_tunables_set(const char* tunables);

// Large blocks from the heap, freed memory kept there: called at the start
// of both engines' processes (zivazo::start_engine_process), before the
// arrays are made; nothing changes when the user set glibc's malloc
// tunables.
void keep_freed_pages();

}  // namespace engine
