/*
 * Sorts the spin-orbitals of a shell into groups of equal label and decides whether one run can
 * serve both spin halves. Labels are counted over the whole shell and over each half, and the half
 * counts choose between NSP = nspin and a single run over the full set. The rest builds the
 * occupation configurations of those groups only to check them: they do not reach the result, but
 * an inconsistent grouping ends in TERMINATE instead of being returned.
 */
#include "hirsch_fye/run_groups.h"

#include "engine/run_stop.h"

#include <cmath>

namespace hirsch_fye {
namespace {

inline std::size_t z(int i) { return static_cast<std::size_t>(i); }

// Distinct labels v = 1..n in increasing order over spin-orbitals [from, to):
// their counts and each spin-orbital's rank (1-based), preset -1.
void distinct(std::span<const int> labels, int n, int from, int to, std::vector<int>& deg, std::vector<int>& rank) {
    for (int v = 1; v <= n; ++v) {
        int count = 0;
        for (int i = from; i < to; ++i) count += labels[z(i)] == v;
        if (count == 0) continue;
        deg.push_back(count);
        for (int i = from; i < to; ++i)
            if (labels[z(i)] == v) rank[z(i)] = static_cast<int>(deg.size());
    }
}

// Argument order is j out of n. Multiplying before dividing keeps each partial result a whole
// number: binom(2, 5) goes 4, then 4 * 5 / 2 = 10.
double binom(int j, int n) {
    if (j < 0 || j > n) return 0.0;
    double b = 1.0;
    for (int i = 1; i <= j; ++i) b = b * (n - j + i) / i;
    return b;
}

}  // namespace

RunGroups IMP_RUNGROUPS(int l, std::span<const int> labels, int nspin) {
    const int n = 4 * l + 2, half = 2 * l + 1;
    RunGroups g;
    for (int i = 0; i < n; ++i) g.NST += labels[z(i)] != 0;
    std::vector<int> deg, degup, degdn, all(z(n), -1), spin(z(n), -1);
    distinct(labels, n, 0, n, deg, all);
    // Both halves write into spin over disjoint ranges, and ranks restart at 1 in the second, so
    // labels 1..6 with l = 1 give 1 2 3 1 2 3.
    distinct(labels, n, 0, half, degup, spin);
    distinct(labels, n, half, n, degdn, spin);
    int sum = 0, sumhalves = 0;
    for (int d : deg) sum += d;
    for (int d : degup) sumhalves += d;
    for (int d : degdn) sumhalves += d;
    // NST counts every nonzero label, but distinct sees only 1..n, so a negative label or one
    // above n makes the sums differ.
    if (sum != g.NST || sumhalves != g.NST) engine::TERMINATE("Wrong KSTATES pointer for this solver");
    // Compares group sizes in order of label, not the labels: 1 2 3 and 4 5 6 both give {1, 1, 1}
    // and count as the same.
    const bool same = degup == degdn;
    g.NSP = same ? nspin : 1;
    if (g.NSP == nspin) {
        g.NGRP = static_cast<int>(degup.size() + degdn.size()) / 2;
        for (int k = 0; k < g.NGRP; ++k)
            g.NDEG.push_back(degup.size() == degdn.size() ? (degup[z(k)] + degdn[z(k)]) / g.NSP : deg[z(k)]);
        g.IGRP = spin;
    } else {
        g.NGRP = static_cast<int>(deg.size());
        g.NDEG = deg;
        g.IGRP = all;
    }

    // Occupation configurations over the groups, group 1 the fastest digit.
    std::vector<long> place(z(g.NGRP + 1), 1);
    // Mixed-radix place values: NDEG {3, 2} gives place {1, 4, 12}, and c = 8 decodes from 7 to
    // occupations {3, 1}.
    for (int k = 1; k <= g.NGRP; ++k) place[z(k)] = place[z(k - 1)] * (g.NDEG[z(k - 1)] + 1);
    const long ncnf = place[z(g.NGRP)];
    const int nelmax = g.NST / g.NSP;
    const auto digits = [&](long c, std::vector<int>& occ) {
        occ.assign(z(g.NGRP), 0);
        long rest = c - 1;
        for (int k = g.NGRP; k >= 1; --k) {
            occ[z(k - 1)] = static_cast<int>(rest / place[z(k - 1)]);
            rest %= place[z(k - 1)];
        }
    };
    std::vector<long> list;
    std::vector<int> perN(z(nelmax + 1), 0), occ;
    for (int N = 0; N <= nelmax; ++N)
        for (long c = 1; c <= ncnf; ++c) {
            digits(c, occ);
            int count = 0;
            for (int o : occ) count += o;
            if (count == N) {
                list.push_back(c);
                ++perN[z(N)];
            }
        }
    // Every block of N electrons must end on a configuration of N electrons.
    std::size_t p = 0;
    int last = -1;
    for (int N = 0; N <= nelmax; ++N) {
        for (int q = 0; q < perN[z(N)]; ++q, ++p) {
            digits(list[p], occ);
            last = 0;
            for (int k = 0; k < g.NGRP; ++k) {
                if (occ[z(k)] < 0 || occ[z(k)] > g.NDEG[z(k)]) engine::TERMINATE("Wrong configuration");
                last += occ[z(k)];
            }
        }
        // An empty block leaves last at the previous N, so groups holding fewer than nelmax
        // electrons are caught here.
        if (last != N) engine::TERMINATE("# of electrons mismatch");
    }
    // Inverse of list; an entry still -1 is a configuration with more than nelmax electrons, which
    // no block picked up.
    std::vector<long> recip(static_cast<std::size_t>(ncnf), -1);
    for (std::size_t q = 0; q < list.size(); ++q) recip[static_cast<std::size_t>(list[q] - 1)] = static_cast<long>(q);
    for (long r : recip)
        if (r < 0) engine::TERMINATE("Wrong reciprocal pointer");
    // Multiplicities: each block counts the ways of N electrons in NELMAX places.
    p = 0;
    double total = 0.0;
    for (int N = 0; N <= nelmax; ++N) {
        double block = 0.0;
        for (int q = 0; q < perN[z(N)]; ++q, ++p) {
            digits(list[p], occ);
            double m = 1.0;
            for (int k = 0; k < g.NGRP; ++k) m *= binom(occ[z(k)], g.NDEG[z(k)]);
            block += m;
        }
        // For NDEG {3, 2} and N = 1 the block sums to 3 + 2 = 5, which equals binom(1, 5).
        if (std::fabs(block - binom(N, nelmax)) > 1e-7) engine::TERMINATE("Combinatorics mismatch");
        total += block;
    }
    if (std::fabs(total - std::pow(2.0, nelmax)) > 1e-7) engine::TERMINATE("Combinatorics mismatch");
    return g;
}

}  // namespace hirsch_fye
