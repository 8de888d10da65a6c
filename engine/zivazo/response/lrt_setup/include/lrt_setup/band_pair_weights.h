#pragma once
// The band-pair weights that the sphere and interstitial halves of the
// first-order density sum (DELTOS, DTOSINT) both use: one WGTFILE record of
// a k-point, the spin pairs, the four kinds of pair (window or not, on each
// side) with their weight formulas and consistency checks, the complex
// weights by response scheme and task, and the diagonal weights of an
// occupied band.  Corrections the checks make stay in this object's copy of
// the record for the rest of the call.

#include "lrt_chi/wgtfile.h"

#include <complex>
#include <span>
#include <string>
#include <vector>

namespace lrt_setup {

using cplx = std::complex<double>;

struct SpinPair {
    int ispin = 1, iorbs = 1;
    int spin_k = 1, spin_kq = 1;  // ISPK, ISPQ
    double factor = 1.0;          // SPFAC: 1, or +-sqrt 2 for the spin-flip pairs (1,2) and (2,1)
};
// IORBS = 1..norbs (outer), ISPIN = 1..nspin (inner).
std::vector<SpinPair> spin_pairs(int nspin, int norbs);

struct PairWeightSettings {
    int nspin = 1;
    int nbfi = 1, nbfs = 1, nbtop = 1;  // first and last window band, top band of the panel
    int panel = 1;
    double broad = 0.0;
    int scheme = 1;  // 1 lrtscf, 2 phonons, 3 magnons
    int task = 1;    // 1..5
    // 2: spinor orbitals, whose states (band, spin label) are one sequence
    // in energy: the label tells no spin, and a degenerate group may hold
    // states of any labels.
    int norbs = 1;
};

class BandPairWeights {
public:
    // `record`: the k-point's WGTFILE data record (the layout's reals;
    // only w on panels after the first).  `routine` names the caller in the
    // messages ("DELTOS", "DTOSINT").
    BandPairWeights(std::vector<double> record, const lrt_chi::WeightRecordLayout& layout,
                    const PairWeightSettings& settings, std::string routine);

    struct Weights {
        cplx wh, wg;  // m at k to n at k+q, and n at k to m at k+q
    };
    // Band m (spin s) occupied, band n (spin sn) its partner; dh and dg the
    // energy denominators E_m(k) + W - E_n(k+q) and E_n(k) + W - E_m(k+q).
    Weights pair(int m, int s, int n, int sn, double dh, double dg, double spin_factor);
    // Makes the record's weights the same for every state of a group of
    // degenerate window states, at k and at k + q: each weight of a pair
    // becomes the mean over the two groups, each occupation weight the mean
    // over its group.  The tetrahedra give degenerate bands of one point
    // different weights (their energies part at the other corners), while
    // the states of such a group are only defined up to a unitary mixing,
    // which the partner rotation of k + q picks: a sum with unequal weights
    // inside a group depends on that choice and breaks the symmetry of the
    // density.  `at_k` and `at_kq` hold the energies of the window states
    // in the record's order (band outer, spin inner); states of different
    // spin labels are never grouped.  `same_states`: k + q is k itself, with
    // the same states on both sides; then a group's pairs with itself keep
    // two weights, the mean of the diagonal pairs and that of the others.
    // Sums of the weights over a group stay as they are.  Call before the
    // first pair().
    void average_over_degenerate_states(std::span<const double> at_k, std::span<const double> at_kq,
                                        bool same_states = false);
    // The diagonal weights OH, OG of occupied band m, complex.
    Weights diagonal(int m, int s, double spin_factor) const;

    double wkpt() const { return rec_[0]; }
    // The record's weights as the checks left them: the occupation weight
    // (column 1 at k, 2 at k+q) of window band `band` with spin `spin`, and
    // the pair weight of window states a, b on plane 1..6.
    double occupation(int band, int spin, int column) const { return wocc(window(band, spin), column); }
    double pair_weight(int a, int b, int plane) const { return wpair(a, b, plane); }
    // How many "ERROR IN WEIGHTS" warnings this record gave so far.
    int reported() const { return reported_; }
    // How many times the checks of pair() set an occupation weight of the
    // record.  While neither count moves, pair() gives the same weights for
    // the same arguments.
    int changed() const { return changed_; }

private:
    double& wocc(int w, int col) { return rec_[static_cast<std::size_t>(layout_.b(w, col))]; }
    double wocc(int w, int col) const { return rec_[static_cast<std::size_t>(layout_.b(w, col))]; }
    double wpair(int a, int b, int plane) const { return rec_[static_cast<std::size_t>(layout_.p(a, b, plane))]; }
    double wdel(int a, int b) const { return rec_[static_cast<std::size_t>(layout_.i(a, b, 1))]; }
    int window(int band, int spin) const { return (band - s_.nbfi) * s_.nspin + spin; }
    void report() const;
    Weights complex_weights(double h, double g, double p, double f) const;

    std::vector<double> rec_;
    lrt_chi::WeightRecordLayout layout_;
    PairWeightSettings s_;
    std::string routine_;
    mutable int reported_ = 0;
    int changed_ = 0;
};

}  // namespace lrt_setup
