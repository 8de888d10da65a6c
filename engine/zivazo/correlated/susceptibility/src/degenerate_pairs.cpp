/*
 * Groups states of nearly equal energy and evens out a weight matrix over such groups.
 * degenerate_groups turns energies into group numbers; average_over_degenerate_blocks takes
 * numbers of this kind for rows and columns and replaces matrix elements by block means.
 */
#include "susceptibility/degenerate_pairs.h"

#include <algorithm>

namespace susceptibility {

std::vector<int> degenerate_groups(std::span<const double> energies, int nspin, bool spin_orbit) {
    const std::size_t n = energies.size();
    std::vector<int> group(n, -1);
    const int channels = spin_orbit ? 1 : std::max(nspin, 1);
    int next = 0;
    for (int s = 0; s < channels; ++s) {
        // The states of the channel in order of energy; a chain of
        // neighbours each within the distance is one group.
        std::vector<std::size_t> order;
        for (std::size_t p = 0; p < n; ++p)
            if (spin_orbit || int(p % std::size_t(channels)) == s) order.push_back(p);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return energies[a] < energies[b]; });
        for (std::size_t i = 0; i < order.size(); ++i) {
            // The gap is taken to the neighbour below, not to the start of the group, so steps of
            // 0.9 times the limit chain on and a group can be wider than the limit.
            if (i > 0 && energies[order[i]] - energies[order[i - 1]] > kDegenerateStates) ++next;
            group[order[i]] = next;
        }
        // Numbers run on across channels, so equal energies of different channels never share a
        // group.
        if (!order.empty()) ++next;
    }
    return group;
}

void average_over_degenerate_blocks(std::vector<double>& w, const std::vector<int>& rows,
                                    const std::vector<int>& columns) {
    const std::size_t nr = rows.size(), nc = columns.size();
    const int gr = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end()) + 1;
    const int gc = columns.empty() ? 0 : *std::max_element(columns.begin(), columns.end()) + 1;
    const std::size_t blocks = std::size_t(gr) * std::size_t(gc);
    std::vector<double> sum(blocks, 0.0);
    std::vector<int> count(blocks, 0);
    auto block = [&](std::size_t p, std::size_t q) { return std::size_t(rows[p]) + std::size_t(gr) * std::size_t(columns[q]); };
    for (std::size_t q = 0; q < nc; ++q)
        for (std::size_t p = 0; p < nr; ++p) {
            sum[block(p, q)] += w[p + nr * q];
            ++count[block(p, q)];
        }
    for (std::size_t q = 0; q < nc; ++q)
        for (std::size_t p = 0; p < nr; ++p) {
            const std::size_t b = block(p, q);
            // Writing the mean keeps the sum of the block: weights 1 and 3 both become 2.
            if (count[b] > 1) w[p + nr * q] = sum[b] / count[b];
        }
}

}  // namespace susceptibility
