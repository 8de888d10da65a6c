// The eigenbasis of the impurity levels of every correlated shell:
// Z of the Hermitian part of EIMP, solved per spin block, kept as ALAM = Z
// and EBMAT = conj(Z) for the diagonal representation.
#include "step_support.h"

#include "engine/run_stop.h"
#include "numlib/eigen_herm.h"

#include <cmath>

namespace impurity {

using detail::element;

// Copies each shell's levels into one N by N matrix, diagonalises it and writes the vectors back
// in the storage layout of EIMP, so both directions use the same index walk.
void VUR_IMPLEV(StepContext& c) {
    detail::poll(c);
    const int nspin = c.run.nspin, norbs = c.run.norbs;
    const zivazo::hub::LocalSet& eimp = c.hub.mats.local[zivazo::hub::EIMP];
    auto& side = c.side;
    // Storage is renewed only when the number of elements differs; otherwise the old arrays are
    // overwritten shell by shell.
    if (side.alam.nlm() != eimp.nlm()) {
        side.alam = zivazo::hub::LocalSet(eimp.nlm(), c.run.natom, nspin, norbs);
        side.ebmat = side.alam;
    }
    for (const auto& sh : detail::correlated_shells(c)) {
        const int l = sh.l, d = 2 * l + 1, N = nspin * d;
        auto for_elements = [&](auto&& f) {
            for (int p = 1; p <= norbs; ++p)
                for (int j = 1; j <= nspin; ++j) {
                    // p = 1 addresses the spin-diagonal blocks and p = 2 the spin-flip ones: with
                    // nspin = 2, j = 1 gives jp = 2.
                    const int jp = p == 1 ? j : nspin + 1 - j;
                    for (int m2 = -l; m2 <= l; ++m2)
                        for (int m1 = -l; m1 <= l; ++m1)
                            f((j - 1) * d + m1 + l + 1, (jp - 1) * d + m2 + l + 1, element(l, m1, m2), j, p);
                }
        };
        // Starts at zero, so the spin-flip blocks stay zero when norbs = 1.
        std::vector<cplx> e(static_cast<std::size_t>(N * N));
        auto at = [N](std::vector<cplx>& v, int r, int t) -> cplx& { return v[static_cast<std::size_t>((r - 1) + N * (t - 1))]; };
        for_elements([&](int r, int t, int el, int j, int p) { at(e, r, t) = eimp(el, sh.atom, j, p); });
        std::vector<cplx> a = level_eigenvectors(N, nspin, norbs, e, c.memory);
        for_elements([&](int r, int t, int el, int j, int p) {
            side.alam(el, sh.atom, j, p) = at(a, r, t);
            side.ebmat(el, sh.atom, j, p) = std::conj(at(a, r, t));
        });
    }
}

// e is column-major with one-based r and t, and the returned vectors are the columns of a matrix
// in the same layout.
std::vector<cplx> level_eigenvectors(int N, int nspin, int norbs, const std::vector<cplx>& e,
                                     engine::MemoryBook* memory) {
    std::vector<cplx> a(static_cast<std::size_t>(N * N)), z(a.size());
    auto at = [N](std::vector<cplx>& v, int r, int t) -> cplx& { return v[static_cast<std::size_t>((r - 1) + N * (t - 1))]; };
    auto in = [N, &e](int r, int t) { return e[static_cast<std::size_t>((r - 1) + N * (t - 1))]; };
    for (int t = 1; t <= N; ++t) {
        at(z, t, t) = 1.0;
        // Only the Hermitian part is diagonalised, which guarantees real eigenvalues.
        for (int r = 1; r <= N; ++r) at(a, r, t) = 0.5 * (in(r, t) + std::conj(in(t, r)));
    }
    std::vector<double> eig(static_cast<std::size_t>(N));
    int fallback = 0;
    // nspin - norbs + 1 is the number of spin blocks: 2 for two spins without spin-flip elements,
    // 1 when norbs = 2 couples them.
    const int status = numlib::LIB_EIGEN1C(N, a, z, eig, nspin - norbs + 1, 1, 1, fallback, 1, 1e-7, memory);
    if (status != numlib::kEigOk) engine::TERMINATE("<VUR_IMPLEV> Error in diagonalization");
    // A successful status is not enough: a NaN or infinite eigenvalue also ends the run.
    for (double x : eig)
        if (!std::isfinite(x)) engine::TERMINATE("<VUR_IMPLEV>: Wrong degeneracy");
    // The vectors replace the matrix.
    return a;
}

}  // namespace impurity
