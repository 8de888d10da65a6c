#include "engine/heap_policy.h"

#include <malloc.h>

#include <cstdlib>
#include <string_view>

namespace engine {

bool heap_tunables_set(const char* tunables) {
    return tunables != nullptr && std::string_view(tunables).find("glibc.malloc.") != std::string_view::npos;
}

void keep_freed_pages() {
    if (heap_tunables_set(std::getenv("GLIBC_TUNABLES"))) return;
    // No block on a mapping of its own (glibc caps the mapping threshold at
    // 32 MB, so raising it cannot reach the arrays in question), and the
    // heap's free top never handed back (-1: no trimming at all).  Where the
    // heap cannot grow, glibc still maps the block, so no allocation fails
    // that succeeded before.
    ::mallopt(M_MMAP_MAX, 0);
    ::mallopt(M_TRIM_THRESHOLD, -1);
    // Two heaps for every thread: a block freed on one thread serves the
    // next one made on most others, so the heap keeps near the run's
    // largest live total, not each thread's own largest besides the
    // others'.  With a single heap the threads of a batch of small points
    // queued on its lock at every allocation of their work arrays (on the
    // one-atom Cu example a third of the run's samples on 8 threads); two
    // halve that queue and kept the 16-atom cell's peak the same.
    ::mallopt(M_ARENA_MAX, 2);
}

}  // namespace engine
