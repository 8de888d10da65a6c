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
    // One heap for every thread: a block freed on one thread serves the
    // next one made on any other, so the heap keeps the run's largest
    // live total, not each thread's own largest besides the others'.
    ::mallopt(M_ARENA_MAX, 1);
}

}  // namespace engine
