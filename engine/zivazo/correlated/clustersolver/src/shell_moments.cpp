/*
 * Turns the eigenvectors of one shell sector into sparse matrices of its occupations, angular
 * momentum projections and squared momenta. shell_moment_matrices fixes the order of the list: 4l
 * + 2 occupations, then spin, orbital and total projection, then S^2, L^2 and J^2. RAT_SHLMOMFILE
 * counts elements by position in that list and passes the same list on to the writer, so a change
 * of order has to be made in both.
 */
#include "clustersolver/shell_moments.h"

#include <cmath>

namespace clustersolver {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// The elements of the nfoc x nfoc matrix x (column-major) above epszip, rows
// outer, columns inner, 1-based; a modulus that is not a number is kept.
SparseOperator select(const SectorMatrix& x, int nfoc, double epszip) {
    SparseOperator op;
    for (int i = 0; i < nfoc; ++i)
        for (int j = 0; j < nfoc; ++j) {
            const cplx v = x[z(i) + z(nfoc) * z(j)];
            if (std::abs(v) <= epszip) continue;
            op.value.push_back(v);
            op.row.push_back(i + 1);
            op.col.push_back(j + 1);
        }
    return op;
}

}  // namespace

std::vector<SparseOperator> shell_moment_matrices(int l, const ShellSector& s, double epszip) {
    const int norb2 = 4 * l + 2, nfoc = s.sector.size();
    const SectorMatrix& zz = s.z;
    std::vector<SparseOperator> out;
    // Occupations D_k(i, j) = sum_c conj Z(c, i) occ(k, c) Z(c, j), and with
    // them the real parts of the three projections.
    std::vector<double> w(z(norb2) * z(nfoc) * z(nfoc), 0.0);  // (k, i, j): sum_c occ Re(conj Z Z)
    for (int k = 0; k < norb2; ++k) {
        SectorMatrix d(z(nfoc) * z(nfoc), cplx(0.0, 0.0));
        for (int c = 0; c < nfoc; ++c) {
            // Bit k of a pattern marks spin-orbital k as filled, so only those Fock states add to
            // D_k.
            if (((s.sector.pattern[z(c)] >> k) & 1u) == 0) continue;
            for (int j = 0; j < nfoc; ++j) {
                const cplx b = zz[z(c) + z(nfoc) * z(j)];
                if (b == 0.0) continue;
                for (int i = 0; i < nfoc; ++i) d[z(i) + z(nfoc) * z(j)] += std::conj(zz[z(c) + z(nfoc) * z(i)]) * b;
            }
        }
        for (int j = 0; j < nfoc; ++j)
            for (int i = 0; i < nfoc; ++i)
                w[z(k) + z(norb2) * (z(i) + z(nfoc) * z(j))] = d[z(i) + z(nfoc) * z(j)].real();
        out.push_back(select(d, nfoc, epszip));
    }
    // The projections are diagonal in the Fock basis, so each is the sum over k of its value in
    // orbital k times the occupation already in w; no second transformation is needed.
    for (int which = 0; which < 3; ++which) {
        SectorMatrix x(z(nfoc) * z(nfoc), cplx(0.0, 0.0));
        for (int j = 0; j < nfoc; ++j)
            for (int i = 0; i < nfoc; ++i) {
                double v = 0.0;
                for (int k = 0; k < norb2; ++k) {
                    const double f = which == 0   ? spin_projection(l, k)
                                     : which == 1 ? orbital_m(l, k)
                                                  : orbital_m(l, k) + spin_projection(l, k);
                    v += f * w[z(k) + z(norb2) * (z(i) + z(nfoc) * z(j))];
                }
                x[z(i) + z(nfoc) * z(j)] = v;
            }
        out.push_back(select(x, nfoc, epszip));
    }
    const SectorMatrix l2 = RAT_EIGBASIS(nfoc, RAT_PAIROPMAT(l, s.sector, RAT_L2TENSOR(l)), zz);
    const SectorMatrix s2 = RAT_EIGBASIS(nfoc, RAT_PAIROPMAT(l, s.sector, RAT_S2TENSOR(l)), zz);
    SectorMatrix j2 = RAT_EIGBASIS(nfoc, RAT_PAIROPMAT(l, s.sector, RAT_LSTENSOR(l)), zz);
    // J^2 = L^2 + S^2 + 2 L.S, the last term being what j2 holds on entry. One p electron with j =
    // 3/2 gives 2 + 0.75 + 1 = 3.75 = j(j + 1).
    for (std::size_t e = 0; e < j2.size(); ++e) j2[e] += l2[e] + s2[e];
    out.push_back(select(s2, nfoc, epszip));
    out.push_back(select(l2, nfoc, epszip));
    out.push_back(select(j2, nfoc, epszip));
    return out;
}

std::array<int, 7> RAT_SHLMOMFILE(const std::string& base, int l, const ShellSector& s, double epszip) {
    std::array<int, 7> counts{};
    // A sector without levels gives seven zeros and writes no file.
    if (s.e.empty()) return counts;
    const int norb2 = 4 * l + 2;
    const std::vector<SparseOperator> ops = shell_moment_matrices(l, s, epszip);
    for (int k = 0; k < norb2; ++k) counts[0] += static_cast<int>(ops[z(k)].value.size());
    // For l = 1 the occupations fill ops[0] to ops[5], so q = 1 reads ops[6], the spin projection,
    // and q = 6 reads ops[11], J^2.
    for (int q = 1; q < 7; ++q) counts[z(q)] = static_cast<int>(ops[z(norb2 + q - 1)].value.size());
    RAT_SHLMOMFILE_WRITE(base, s.sector.n, ops);
    return counts;
}

}  // namespace clustersolver
