/*
 * Derives two static local matrices per correlated shell from the band projections: the inverse of
 * the projected weight matrix A, and the level matrix A^-1 B A^-1, where B is the same sum
 * weighted with the band energies. VUR_GRFLEV unpacks the static record of each band into k-matrix
 * rows, adds its products to A and B over all k-points, symmetrises both, and then inverts shell
 * by shell. Off-diagonal spin blocks are stored with a factor phi, which is taken out for the
 * matrix algebra and put back afterwards.
 */
#include "dmft_pass/local_levels.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "numlib/cfinv.h"

#include <cmath>
#include <numbers>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

int sort_of(const PassSettings& s, int atom) { return s.atom_sort[at(atom - 1)]; }
int lmaxb_of(const PassSettings& s, int atom) { return s.sort_lmaxb[at(sort_of(s, atom) - 1)]; }
// A negative lmaxb also excludes an atom, whatever its flag says. Atoms and sorts count from 1,
// hence the - 1 in the lookups.
bool correlated_atom(const PassSettings& s, int atom) {
    return s.correlated_atom[at(atom - 1)] != 0 && lmaxb_of(s, atom) >= 0;
}

// A block (c, o) of a local-matrix set: row spin, column spin and the
// storage factor of its elements.
struct SpinPair {
    int c = 1, o = 1, row = 1, col = 1;
    double phi = 1.0;
};
// For nspin = 2 and o = 2, c = 1 gives row 1, column 2 with phi = +sqrt 2, and c = 2 gives row 2,
// column 1 with phi = -sqrt 2. With o = 1 both spins equal c and phi is 1.
SpinPair spin_pair(int nspin, int c, int o) {
    SpinPair p{c, o, c, o == 1 ? c : nspin - c + 1, 1.0};
    if (o == 2) p.phi = c == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2;
    return p;
}

// The four record vectors of one band, unpacked to rows of the k-matrix.
struct BandRows {
    // u1 has to stay the first member: members are initialised in declaration order and the other
    // three copy it.
    std::vector<cplx> u1, u2, u3, u4;
    explicit BandRows(int order) : u1(at(order)), u2(u1), u3(u1), u4(u1) {}
};

// A record is a packed list without indices, so p advances only for channels that pass the tests,
// in the order tail, atom, l, m. Whatever fills the records has to walk the same order, or values
// land on the wrong rows. Rows of other orbitals are left as they are.
void unpack(const ProjectionSums& in, const ProjectionRecord& r, int v, BandRows& u) {
    const PassSettings& s = *in.settings;
    std::size_t p = 0;
    for (int kap = 1; kap <= s.nkap; ++kap)
        for (int a = 1; a <= s.natom; ++a) {
            if (!correlated_atom(s, a)) continue;
            for (int l = 0; l <= lmaxb_of(s, a); ++l) {
                if (!s.correlated_shell(l, a) || !s.basis_channel(l, a, kap)) continue;
                for (int m = -l; m <= l; ++m, ++p) {
                    if (p >= r.xh.size() || p >= r.lh.size())
                        engine::stop_in("VUR_GRFLEV", {" A projection record holds " + std::to_string(r.xh.size()) +
                                                       " values, the correlated orbitals need more."});
                    const std::size_t q = at(in.layout->idxbas(l, m, a, kap, v) - 1);
                    u.u1[q] = r.xh[p];
                    u.u2[q] = r.lh[p];
                    if (in.method > 0) {
                        u.u3[q] = r.xt[p];
                        u.u4[q] = r.lt[p];
                    }
                }
            }
        }
}

}  // namespace

// eimp and oinv are written only for correlated shells of correlated atoms; other elements keep
// the values the caller put there. A and B start from zero in each call.
void VUR_GRFLEV(const ProjectionSums& in, const numkernels::LocalMatrixShape& shape, std::span<cplx> eimp,
                std::span<cplx> oinv) {
    if (in.check_abort) in.check_abort();
    const PassSettings& s = *in.settings;
    const PassLayout& lay = *in.layout;
    const int nspin = s.nspin, norbs = s.norbs, order = lay.order(), mb = order / nspin;
    std::vector<cplx> A(shape.size()), B(shape.size());

    for (int k = 1; k <= static_cast<int>(in.wkpt.size()); ++k)
        for (int sp = 1; sp <= nspin; ++sp)
            for (int i = 1; i <= mb; ++i) {
                // Fresh zeroed rows for each band, so nothing is carried over from the band
                // before.
                BandRows u(order);
                for (int vv = 1; vv <= norbs; ++vv) {
                    // With norbs = 1 a band has only the component of its own spin; with norbs = 2
                    // both spin components go into the same rows object, as the off-diagonal
                    // blocks need them together.
                    const int v = norbs == 1 ? sp : vv;
                    unpack(in, in.record(i, sp, v, k, in.static_slot), v, u);
                }
                // Band numbers interleave the spins: for nspin = 2, i = 3 the bands are n = 5 (sp
                // = 1) and n = 6 (sp = 2).
                const int n = nspin * (i - 1) + sp;
                const double e = in.band_energy(n, k).real();
                for (int o = 1; o <= norbs; ++o)
                    for (int c = (norbs == 1 ? sp : 1); c <= (norbs == 1 ? sp : nspin); ++c) {
                        const SpinPair pr = spin_pair(nspin, c, o);
                        for (int k1 = 1; k1 <= s.nkap; ++k1)
                            for (int k2 = 1; k2 <= s.nkap; ++k2)
                                for (int a = 1; a <= s.natom; ++a) {
                                    if (!correlated_atom(s, a)) continue;
                                    for (int l = 0; l <= lmaxb_of(s, a); ++l) {
                                        if (!s.correlated_shell(l, a) || !s.basis_channel(l, a, k1) ||
                                            !s.basis_channel(l, a, k2))
                                            continue;
                                        // phi enters with the weight, so A and B are held in the
                                        // storage form of the local matrices, which is also what
                                        // symmetrise receives.
                                        const double g = in.wkpt[at(k - 1)] * pr.phi * in.shell_weight(n, k, l, a);
                                        if (g == 0.0) continue;
                                        std::array<cplx, 4> ov{};
                                        if (in.method > 0)
                                            for (int w = 1; w <= 4; ++w)
                                                ov[at(w - 1)] = std::conj(in.overlap(w, k1, k2, l, sort_of(s, a), c, o));
                                        for (int m2 = -l; m2 <= l; ++m2)
                                            for (int m1 = -l; m1 <= l; ++m1) {
                                                // Row index m1 goes with the right vectors and the
                                                // row spin, column index m2 with the left vectors
                                                // and the column spin.
                                                const std::size_t p1 = at(lay.idxbas(l, m1, a, k1, pr.row) - 1);
                                                const std::size_t p2 = at(lay.idxbas(l, m2, a, k2, pr.col) - 1);
                                                cplx t;
                                                if (in.method > 0)
                                                    t = u.u2[p2] * ov[3] * u.u1[p1] - u.u4[p2] * ov[1] * u.u1[p1] -
                                                        u.u2[p2] * ov[2] * u.u3[p1] + u.u4[p2] * ov[0] * u.u3[p1];
                                                else
                                                    t = u.u2[p2] * u.u1[p1];
                                                const std::size_t x = shape.index(harmonics::lblock_index(l, m1, m2), a, c, o);
                                                // A and B must take the same weight and product,
                                                // differing only by e; for a single band the level
                                                // matrix then reduces to that band's energy times
                                                // oinv.
                                                A[x] += g * t;
                                                B[x] += e * g * t;
                                            }
                                    }
                                }
                    }
            }

    // Symmetrising has to come before the inversion, since the inverse of a sum is not the sum of
    // the inverses.
    in.symmetrise(B, 0.5);
    in.symmetrise(A, 0.5);

    // Without spin coupling each spin is inverted alone; with it the spins form one block. For l =
    // 2 (d = 5) and nspin = 2, norbs = 1 gives two blocks of order 5 and norbs = 2 one block of
    // order 10.
    const int nblk = nspin - norbs + 1;
    if (nspin % nblk != 0) engine::TERMINATE("<GRFIMP>: error in dimension");
    for (int a = 1; a <= s.natom; ++a) {
        if (!correlated_atom(s, a)) continue;
        for (int l = 0; l <= lmaxb_of(s, a); ++l) {
            if (!s.correlated_shell(l, a)) continue;
            const int d = 2 * l + 1, nn = nspin * d / nblk;
            for (int jb = 1; jb <= nblk; ++jb) {
                // Subtracting (jb - 1) * nn makes each block start at 0: for l = 2, c = 2, m = -2
                // the position is 5 + 0 - 5 = 0 in the second block of norbs = 1, but 5 in the
                // single block of norbs = 2.
                auto pos = [&](int c, int m) { return (c - 1) * d + l + m - (jb - 1) * nn; };  // 0-based
                // The same mapping serves reading and writing back, so block element e and stored
                // element x stay paired in both directions.
                auto for_block = [&](auto&& f) {
                    for (int o = 1; o <= norbs; ++o)
                        for (int c = (norbs == 1 ? jb : 1); c <= (norbs == 1 ? jb : nspin); ++c) {
                            const SpinPair pr = spin_pair(nspin, c, o);
                            for (int m2 = -l; m2 <= l; ++m2)
                                for (int m1 = -l; m1 <= l; ++m1)
                                    f(at(pos(pr.row, m1) + nn * pos(pr.col, m2)),
                                      shape.index(harmonics::lblock_index(l, m1, m2), a, c, o), pr.phi);
                        }
                };
                std::vector<cplx> M(at(nn * nn)), Bh(M.size());
                for_block([&](std::size_t e, std::size_t x, double phi) {
                    // Left in, phi would scale the off-diagonal spin blocks by sqrt 2 and flip the
                    // sign of one, and the inverse would mix that into every block.
                    M[e] = A[x] / phi;
                    Bh[e] = B[x] / phi;
                });
                std::vector<int> piv(at(nn));
                int info = 0;
                // The inversion works in place: from here on M holds A^-1.
                numlib::LIB_CFINV(nn, M, nn, piv, info);
                if (info != 0) engine::TERMINATE("<HYBFUN>:: Error in inversion program");
                std::vector<cplx> MB(M.size()), MBM(M.size());
                for (int j = 0; j < nn; ++j)
                    for (int r = 0; r < nn; ++r) {
                        cplx t{};
                        for (int q = 0; q < nn; ++q) t += M[at(r + nn * q)] * Bh[at(q + nn * j)];
                        MB[at(r + nn * j)] = t;
                    }
                // Second half of the product, from the right with the same inverse. For a block of
                // order 1 with A = 0.8 and B = 0.4, M = 1.25, MB = 0.5 and MBM = 0.625.
                for (int j = 0; j < nn; ++j)
                    for (int r = 0; r < nn; ++r) {
                        cplx t{};
                        for (int q = 0; q < nn; ++q) t += MB[at(r + nn * q)] * M[at(q + nn * j)];
                        MBM[at(r + nn * j)] = t;
                    }
                // Both results go back to the storage form with phi, as A and B had it.
                for_block([&](std::size_t e, std::size_t x, double phi) {
                    oinv[x] = phi * M[e];
                    eimp[x] = phi * MBM[e];
                });
            }
        }
    }
}

}  // namespace devuzu6
