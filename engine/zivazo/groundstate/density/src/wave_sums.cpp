/*
 * Splits the atoms into contiguous blocks, as many as the threads the work justifies, and runs the
 * caller's body on them.
 */
#include "wave_sums.h"

#include "engine/k_point_threads.h"

#include <algorithm>

namespace density {

void by_atom_blocks(std::size_t natom, double products, const std::function<void(std::size_t first, std::size_t end)>& body) {
    if (natom == 0) return;
    const int atoms = static_cast<int>(natom);
    const int threads = engine::threads_for_work(products, atoms);
    const int blocks = std::clamp(threads, 1, atoms);
    engine::parallel_tasks(blocks, threads, [&](int b, int) {
        // Rounding down spreads the remainder without gaps: 10 atoms in 4 blocks split at 0, 2, 5,
        // 7, 10.
        const std::size_t first = natom * static_cast<std::size_t>(b) / static_cast<std::size_t>(blocks);
        const std::size_t end = natom * static_cast<std::size_t>(b + 1) / static_cast<std::size_t>(blocks);
        if (first < end) body(first, end);
    });
}

}  // namespace density
