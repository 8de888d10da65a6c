/*
 * Builds the generalised eigenproblem of one k-point and energy from the band matrices and the
 * correlated self-energy, solves it, and evaluates band matrices between the resulting vectors.
 * build_kpoint_matrices makes the pair K and O, decompose_pencil consumes that pair and returns
 * the poles with their left and right vectors, and band_expectations reads those vectors. All
 * matrices are column-major; K and O use spin blocks of nbas + nextra rows, the band matrices
 * blocks of nbas rows.
 */
#include "dmft_pass/kpoint_matrices.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "numlib/eigen_general.h"

#include <cstddef>
#include <string>

namespace devuzu6 {
namespace {

constexpr double kSqrt2 = 1.4142135623730951;

// Row and column count from 1, the storage from 0: at(4, 2, 3) = 1 + 4 * 2 = 9.
std::size_t at(int n, int row, int col) { return static_cast<std::size_t>(row - 1) + static_cast<std::size_t>(n) * (col - 1); }

}  // namespace

KPointMatrices build_kpoint_matrices(const KMatrixShape& shape, const std::vector<cplx>& hb, const std::vector<cplx>& sb,
                                     double brd, const std::vector<CorrelatedChannel>& channels, const AtomTable& sigma,
                                     const AtomTable& vdc) {
    const int m = shape.order(), nb = shape.nbas, mb = shape.nbas + shape.nextra, nband = shape.nspin * nb;
    KPointMatrices out{std::vector<cplx>(static_cast<std::size_t>(m) * m), std::vector<cplx>(static_cast<std::size_t>(m) * m)};
    for (int iso = 1; iso <= shape.norbs; ++iso)
        for (int s = 1; s <= shape.nspin; ++s) {
            // With iso = 2 the column spin is the opposite one: for nspin = 2, s = 1 fills block
            // (1, 2) and s = 2 fills block (2, 1).
            const int rs = s, cs = iso == 1 ? s : shape.nspin - s + 1;
            for (int j = 1; j <= nb; ++j)
                for (int i = 1; i <= nb; ++i) {
                    // The two strides differ: with nb = 10 and mb = 12, row 3 of spin 2 is row 13
                    // of the band matrix but row 15 of K.
                    const std::size_t band = at(nband, (rs - 1) * nb + i, (cs - 1) * nb + j);
                    const std::size_t k = at(m, (rs - 1) * mb + i, (cs - 1) * mb + j);
                    out.o[k] = sb[band];
                    // This assigns, so the band loop has to finish before the channels add to the
                    // same elements. Adding i brd S to H moves the eigenvalues of H x = e S x by i
                    // brd.
                    out.k[k] = hb[band] + cplx(0.0, brd) * sb[band];
                }
            // The spin-flip blocks of the local tables carry +-sqrt 2.
            const double divisor = iso == 1 ? 1.0 : s == 1 ? kSqrt2 : -kSqrt2;
            // A channel couples its rows only with its own rows, so no term added here links two
            // tails of one shell.
            for (const CorrelatedChannel& c : channels) {
                const impurity::AtomSlice& sg = sigma(c.atom);
                const impurity::AtomSlice& vd = vdc(c.atom);
                for (int m2 = -c.l; m2 <= c.l; ++m2)
                    for (int m1 = -c.l; m1 <= c.l; ++m1) {
                        const int e = harmonics::lblock_index(c.l, m1, m2);
                        const int r = c.rows[rs - 1][static_cast<std::size_t>(m1 + c.l)];
                        const int q = c.rows[cs - 1][static_cast<std::size_t>(m2 + c.l)];
                        out.k[at(m, r, q)] += (sg(e, s, iso) - vd(e, s, iso)) / divisor;
                    }
            }
        }
    return out;
}

// The pair is taken by value because the solver overwrites both matrices. The k-point and energy
// indices serve only the stop message.
PencilPoles decompose_pencil(const KMatrixShape& shape, KPointMatrices kmat, int kpoint, int energy) {
    const int m = shape.order();
    PencilPoles p;
    p.m = m;
    p.e.assign(static_cast<std::size_t>(m), 0.0);
    int status = 0;
    numlib::CMPEIG1A(m, kmat.k, kmat.o, p.e, shape.nspin, shape.norbs, 1, status, 0, 0.0);
    if (status != 0)
        engine::stop_in("VUR_GRFEIG", {" Eigen solution failed (status " + std::to_string(status) + ") at k-point " +
                                           std::to_string(kpoint) + ", energy index " + std::to_string(energy)},
                        "<VUR_GRFEIG>:: Error in eigen solver");
    p.x = std::move(kmat.o);
    // The solver leaves R = (O X)^-1 with K(i, n) = R(n, i): column n of K is
    // the left vector L_n of L^T = R.
    p.l = std::move(kmat.k);
    return p;
}

// The terms with a zero element of L_n or X_n (the other spin blocks of a
// pole solved block by block) are left out: the sum starts at +0, so a
// signed-zero term changes no bit, and the others keep their order.
std::vector<cplx> band_expectations(const PencilPoles& poles, const std::vector<cplx>& a, const std::vector<int>& rows) {
    // Result n is the sum over p and q of L_n(p) a(p, q) X_n(q), where a has the order rows.size()
    // and rows[p - 1] is the 1-based row of the pole vectors that belongs to band row p. L_n is
    // used without a conjugate; empty rows give zeros.
    const int m = poles.m, nband = static_cast<int>(rows.size());
    std::vector<cplx> out(static_cast<std::size_t>(m));
    std::vector<int> left;
    std::vector<cplx> lv;
    left.reserve(static_cast<std::size_t>(nband));
    lv.reserve(static_cast<std::size_t>(nband));
    for (int n = 1; n <= m; ++n) {
        left.clear();
        lv.clear();
        for (int p = 1; p <= nband; ++p) {
            const cplx lp = poles.l[at(m, rows[static_cast<std::size_t>(p - 1)], n)];
            if (lp == cplx(0.0)) continue;
            left.push_back(p);
            lv.push_back(lp);
        }
        cplx sum = 0.0;
        for (int q = 1; q <= nband; ++q) {
            const cplx xq = poles.x[at(m, rows[static_cast<std::size_t>(q - 1)], n)];
            if (xq == cplx(0.0)) continue;
            for (std::size_t i = 0; i < left.size(); ++i) sum += lv[i] * a[at(nband, left[i], q)] * xq;
        }
        out[static_cast<std::size_t>(n - 1)] = sum;
    }
    return out;
}

}  // namespace devuzu6
