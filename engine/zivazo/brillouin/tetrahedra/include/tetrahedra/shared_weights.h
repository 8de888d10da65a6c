#pragma once
// The states of one point whose energies lie close together share their
// integration weights, in every pass that integrates bands with tetrahedra
// (the band pass and its count, the DMFT pass, the Green-function task), so
// that each gives the same density from the same bands.
//
// The tetrahedron weights are made band by band, so the states of a
// degenerate set can carry quite different weights, and their eigenvectors
// are any basis of the set: the density then depends on that choice.  Where
// the symmetrisation holds the operations that mix the set it averages them;
// in a run below the structure's symmetry (equivalent atoms split into
// sorts, lgroup = Unit) nothing does, and equivalent atoms get different
// occupations.  In a cell larger than the primitive one the folded bands
// also come within a fraction of a mRy of each other; a weight difference
// of 1e-2 across 1e-4 Ry acts as an interband response far above any
// physical one, along which the self-consistent loop runs away.  In such a
// run states within kSharedWeightRange of the first of their run share the
// mean of their weights (the band energy moves by less than the weights
// moved times that range); in a run with its structure's symmetry only the
// scheme "sttr" shares, over equal energies (kEqualEnergies).

#include <complex>
#include <cstdlib>

namespace tetrahedra {

inline constexpr double kEqualEnergies = 1e-5;      // Ry
inline constexpr double kSharedWeightRange = 1e-3;  // Ry

// The range of integration scheme `bzint` (0 "sttr", 1 "ttrs", 2 "gaus") in
// a run below its structure's symmetry or not; below 0 nothing is shared
// (Gaussian weights are functions of each state's energy already).  In a
// run with its structure's symmetry "sttr" shares over `equal` (the band
// pass's own weights over exactly equal energies, 0).
inline double shared_weight_range(int bzint, bool below_structure, double equal = kEqualEnergies) {
    if (bzint != 0 && bzint != 1) return -1.0;
    if (below_structure) return kSharedWeightRange;
    return bzint == 0 ? equal : -1.0;
}

// The runs of states of one point within `range` of their first, handed to
// apply(first, stride, count): states first, first + stride, ... (count of
// them, at least two).  States are numbered s + nspin (b - 1) for band b of
// spin s; without spin-orbit coupling (norbs 1) each spin channel is walked
// on its own, with it (norbs 2) the nspin * nband states form one ascending
// list.  energy(state) is real or complex (the poles of a Green function).
template <class Energy, class Apply>
void shared_weight_runs(double range, int nspin, int nband, int norbs, Energy energy, Apply apply) {
    if (range < 0.0) return;
    const bool joined = norbs == 2;
    const int channels = joined ? 1 : nspin;
    const int count = joined ? nspin * nband : nband;
    const int stride = joined ? 1 : nspin;
    for (int c = 1; c <= channels; ++c) {
        int i = 0;
        while (i < count) {
            const int first = c + stride * i;
            const auto e0 = energy(first);
            int g = 1;
            while (i + g < count && std::abs(energy(first + stride * g) - e0) <= range) ++g;
            if (g > 1) apply(first, stride, g);
            i += g;
        }
    }
}

// The mean of get(state) over a run, given to each of its states.
template <class Get>
void share_over_run(int first, int stride, int count, Get get) {
    auto sum = get(first);
    for (int q = 1; q < count; ++q) sum += get(first + stride * q);
    sum /= static_cast<double>(count);
    for (int q = 0; q < count; ++q) get(first + stride * q) = sum;
}

}  // namespace tetrahedra
