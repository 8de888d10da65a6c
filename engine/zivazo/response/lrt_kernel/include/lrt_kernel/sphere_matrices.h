#pragma once
// The sphere part of the first-order band matrices of one perturbation
// component between the bands at k' + q (rows) and at k' (columns): the
// radial-matrix records of the perturbation applied to the k' coefficients
// and projected on the k' + q ones.  The full one-centre blocks give the
// Hamiltonian change, the per-l radial integrals the overlap change.

#include "lrt_kernel/band_coefficients.h"

#include <functional>
#include <span>
#include <vector>

namespace lrt_setup {
class ResponseArrays;
}

namespace lrt_kernel {

// A band-pair matrix (row, col), both band-spin indices from 1, rows fastest.
class PairMatrix {
public:
    PairMatrix() = default;
    explicit PairMatrix(int n) : n_(n), v_(static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {}
    cplx& operator()(int row, int col) { return v_[at(row, col)]; }
    const cplx& operator()(int row, int col) const { return v_[at(row, col)]; }
    int size() const { return n_; }

private:
    // Inline: the band sums read the matrices element by element.
    std::size_t at(int row, int col) const {
        if (row < 1 || row > n_ || col < 1 || col > n_) out_of_range();
        return static_cast<std::size_t>(row - 1) + static_cast<std::size_t>(n_) * static_cast<std::size_t>(col - 1);
    }
    [[noreturn]] static void out_of_range();
    int n_ = 0;
    std::vector<cplx> v_;
};

struct SphereMatrixInputs {
    // Reads the (spin, spinor pair) slice of the perturbation's radial
    // records into `records` (OCR_BB, OCR_TB, OCR_BT, OCR_TT and RMB_1..3,
    // RMT_1), as LRT_DIRFILE2 does.
    std::function<void(int ispin, int iorb)> read_slice;
    lrt_setup::ResponseArrays* records = nullptr;
    // Bit 0 of BASIS_CODE(l, atom, kappa, ipan).
    std::function<int(int l, int atom, int kappa, int ipan)> basis_code;
    int lrt_scheme = 1;  // 2: phonons, whose matrices start from the phonon pieces' values
    const PairMatrix* dv_start = nullptr;
    const PairMatrix* dov_start = nullptr;
};

// LRT_DELVEC: resets dv and dov (size nspin (NB_TOTAL + NB_H) of the panel)
// and adds the sphere terms.  The overlap change is formed for every pair;
// the Hamiltonian change of panel 1 only for pairs with a band in the
// window (every pair in run tasks 4 and 5), and on later panels only in
// run tasks 4 and 5.
void LRT_DELVEC(const CoefficientTables& t, const SphereMatrixInputs& in, const CoefficientPair& c, int ipan,
                PairMatrix& dv, PairMatrix& dov);

// One component of a perturbation in LRT_DELVEC over several at once: its
// radial records and starting matrices in `in`, its matrices.
struct SphereComponent {
    const SphereMatrixInputs* in = nullptr;
    PairMatrix* dv = nullptr;
    PairMatrix* dov = nullptr;
};

// LRT_DELVEC for several components at the same pair (the components of a
// displaced atom), each with the matrices of the call above: the pair's
// coefficients are gathered once, and their projections run as one product
// over every component's terms.  The basis codes are the first component's.
void LRT_DELVEC(const CoefficientTables& t, std::span<const SphereComponent> components, const CoefficientPair& c,
                int ipan);

// What the correlated-set terms read besides the coefficients: the
// l-blocked set matrices of the slice, element (r, c) of the block of l at
// (atom, spin, spinor pair, set) for `which` = 0 (RAT_MAT_BRA), 1
// (RAT_MAT_KET), 2..5 (DSV_HUB1..4); the potential parameters of panel 1 by
// (l, atom, kappa, channel) and their first-order changes of the
// perturbation component, side 1 with the k' bands and side 2 with k' + q.
struct CorrelatedSetInputs {
    std::function<cplx(int which, int l, int r, int c, int atom, int ispin, int iorb, int set)> set_matrix;
    std::function<cplx(int l, int atom, int kappa, int channel)> bphi, tphi;
    std::function<double(int l, int atom)> tnorm;
    std::function<cplx(int l, int kappa, int atom, int channel, int side)> dbphi, dtphi;
    double efermi = 0.0;
    std::function<void()> check_abort;
};

// LRT_DELVEC2: polls the abort file; in the rational correlated scheme on
// panel 1 adds the set terms to dv and dov (the correlated shells and the
// set projections from t and c, as LRT_GETCOEF left them).
void LRT_DELVEC2(const CoefficientTables& t, const CorrelatedSetInputs& in, const CoefficientPair& c, int ipan,
                 PairMatrix& dv, PairMatrix& dov);

}  // namespace lrt_kernel
