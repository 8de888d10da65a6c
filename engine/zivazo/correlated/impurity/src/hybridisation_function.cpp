/*
 * Extracts the hybridisation function Delta at each mesh point from the local Green function, the
 * self-energy and the static matrices. Delta is what remains of w times the overlap matrix minus
 * the levels plus the static shift once the self-energy and the inverse Green function are taken
 * away. The setting delfun chooses whether this is done for the full matrix, for the diagonal
 * only, or through eigen decompositions that can leave out large eigenvalues. After the mesh loop
 * the high-frequency limit is set according to the grid type.
 */
#include "impurity/hybridisation.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "numlib/cfinv.h"
#include "numlib/eigen_general.h"

#include <cmath>

namespace impurity {

namespace {

// Eigen decomposition A = Q diag(a) P^T of a general matrix (Q the right
// eigenvectors, P the left ones, eigenvalues by ascending real part).
struct Decomposition {
    std::vector<cplx> q, p, a;
    int status = 0;
};

Decomposition decompose(const ShellMatrix& m) {
    const int n = m.n();
    Decomposition d;
    // The matrix enters through p and a unit matrix through q; the eigen solver overwrites both
    // with the left and right vectors.
    d.p.assign(m.data().begin(), m.data().end());
    d.q.assign(static_cast<std::size_t>(n * n), cplx{});
    for (int i = 0; i < n; ++i) d.q[static_cast<std::size_t>(i + n * i)] = 1.0;
    d.a.assign(static_cast<std::size_t>(n), cplx{});
    numlib::CMPEIG1A(n, d.p, d.q, d.a, 1, 1, 1, d.status, 0, 1e-5);
    return d;
}

}  // namespace

// z must reach index g.last(). The return value is a status of the eigen solver and stays 0 in the
// other two modes; a failed inversion shows up only as a printed line.
int IMP_HYBFUN(const MeshMatrix& g, const ShellMatrix& e, const ShellMatrix& b, const MeshMatrix& sigma,
               const ShellMatrix& v, MeshMatrix& delta, ShellMatrix& delta_last, const HybridisationSettings& hs,
               std::span<const cplx> z) {
    const int n = g.n(), nw = g.last();
    int error = 0;
    std::vector<int> piv(static_cast<std::size_t>(n));
    for (int iw = 0; iw <= nw; ++iw) {
        const cplx w = z[static_cast<std::size_t>(iw)] + hs.chem;
        ShellMatrix ginv = g.slot(iw);
        int info = 0;
        numlib::LIB_CFINV(n, ginv.data(), n, piv, info);
        if (info != 0) {
            engine::write_line(" <IMP_HYBFUN>:: Error in inversion program");
            // With a zeroed inverse the full and diagonal modes give Delta without the Green
            // function term at this point.
            ginv.zero();
        }
        // The part shared by all modes; v is added because the self-energy subtracted later still
        // contains its static limit when the caller passes sigma_inf.
        auto base = [&](int i, int j) { return w * b(i, j) - e(i, j) + v(i, j); };
        if (hs.delfun == kDelfunFull) {
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= n; ++i) delta(iw, i, j) = base(i, j) - sigma(iw, i, j) - ginv(i, j);
        } else if (hs.delfun == kDelfunDiagonal) {
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= n; ++i) delta(iw, i, j) = i == j ? base(i, i) - sigma(iw, i, i) - ginv(i, i) : cplx{};
        } else if (hs.delfun == kDelfunEigen) {
            const ShellMatrix s = sigma.slot(iw);
            const Decomposition ds = decompose(s);
            error = ds.status;
            const Decomposition dg = decompose(ginv);
            error = dg.status;
            auto at = [n](const std::vector<cplx>& m, int i, int k) { return m[static_cast<std::size_t>((i - 1) + n * (k - 1))]; };
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= n; ++i) {
                    cplx grec{}, srec{};
                    for (int k = 1; k <= n; ++k) {
                        const cplx gk = dg.a[static_cast<std::size_t>(k - 1)];
                        // conj(g) / |g|^2 is 1 / g, so 2i gives -0.5i: the eigenvalues belong to
                        // the inverse, and their reciprocals must rebuild G itself.
                        grec += at(dg.q, i, k) * (std::conj(gk) / std::norm(gk)) * at(dg.p, j, k);
                        srec += at(ds.q, i, k) * ds.a[static_cast<std::size_t>(k - 1)] * at(ds.p, j, k);
                    }
                    // A mismatch is only printed; Delta is still computed from the same vectors.
                    if (std::abs(grec - g(iw, i, j)) > 1e-7)
                        engine::write_line(" <IMP_HYBFUN>: Diagonal. rep for G(w) fails: " + kernels::list_directed_complex(grec) +
                                           " " + kernels::list_directed_complex(g(iw, i, j)));
                    if (std::abs(srec - s(i, j)) > 1e-7)
                        engine::write_line(" <IMP_HYBFUN>: Diagonal. rep for S(w) fails: " + kernels::list_directed_complex(srec) +
                                           " " + kernels::list_directed_complex(s(i, j)));
                }
            // damsig = 0.01 puts the cut at 100; zero sets it at 1e10, which in practice keeps
            // everything.
            const double cut = std::abs(hs.damsig) > 0.0 ? 1.0 / hs.damsig : 1e10;
            int kg = 0, ks = 0;
            for (int k = 1; k <= n; ++k) {
                // The eigenvalues ascend by real part, so the last index within the cut marks
                // where the sum ends: -5, 3, 150 with cut 100 give kg = 2 and drop 150.
                if (std::abs(dg.a[static_cast<std::size_t>(k - 1)].real()) <= cut) kg = k;
                if (std::abs(ds.a[static_cast<std::size_t>(k - 1)].real()) <= cut) ks = k;
            }
            // Both sums share the larger count, so neither loses an eigenvalue that lies within
            // its own cut.
            const int K = std::max(kg, ks);
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= n; ++i) {
                    cplx d{};
                    for (int k = 1; k <= K; ++k)
                        d += at(dg.q, i, k) * dg.a[static_cast<std::size_t>(k - 1)] * at(dg.p, j, k) +
                             at(ds.q, i, k) * ds.a[static_cast<std::size_t>(k - 1)] * at(ds.p, j, k);
                    delta(iw, i, j) = base(i, j) - d;
                }
        }
    }
    // For a grid type other than 1 or 2 the limit keeps the value it came with.
    if (hs.grid == 2) delta_last = delta.slot(nw);
    else if (hs.grid == 1) delta_last.zero();
    return error;
}

}  // namespace impurity
