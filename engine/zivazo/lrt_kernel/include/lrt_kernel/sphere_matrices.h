#pragma once
// The sphere part of the first-order band matrices of one perturbation
// component between the bands at k' + q (rows) and at k' (columns): the
// radial-matrix records of the perturbation applied to the k' coefficients
// and projected on the k' + q ones.  The full one-centre blocks give the
// Hamiltonian change, the per-l radial integrals the overlap change.

#include "lrt_kernel/band_coefficients.h"

#include <functional>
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
    std::size_t at(int row, int col) const;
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

}  // namespace lrt_kernel
