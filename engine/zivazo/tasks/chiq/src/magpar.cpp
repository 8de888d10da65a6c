/*
 * Computes, for each atom, spin component, spin pair and pair of tail energies, the matrix
 * elements of (i/2)[sigma_c, B] between head and tail functions, and writes them as records of
 * kind 3. For one atom it first tabulates the radial functions of both spins, then integrates each
 * pair (a, b) against the field into a table, and last joins that table with Gaunt factors and the
 * 2x2 spin matrices. The file must be sized for two spins, at least nkap tail energies and the
 * same lmaxb and lmaxt, or its write stops the run.
 */
#include "chiq/magpar.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "harmonics/basis_matrices.h"
#include "harmonics/gaunt.h"
#include "radial/quadrature.h"

#include <cstdlib>
#include <map>
#include <string>
#include <tuple>

namespace chiq {

namespace {

std::size_t at(long long i) { return static_cast<std::size_t>(i); }
// Numbers (l, m) from 1: (0, 0) is 1, (1, -1) is 2, (2, 2) is 9. It needs |m| <= l, since (1, 2)
// would give 5, the number of (2, -2).
int lm(int l, int m) { return l * l + l + m + 1; }

cplx ipow(int n) {
    static const cplx p[4] = {1.0, cplx(0, 1), -1.0, cplx(0, -1)};
    // The remainder is shifted because % keeps the sign of n: n = -1 leaves -1, which becomes 3
    // and gives -i.
    return p[((n % 4) + 4) % 4];
}

}  // namespace

void MAGPAR(MagparFile& file, const MagparInput& in) {
    // The field is the difference of two spin potentials and the spin loops below run to 2 without
    // asking, so a single channel is refused before any work.
    if (in.nspin != 2)
        engine::stop_in("MAGPAR", {"The magnetic parameters need two spin channels (nspin = " + std::to_string(in.nspin) + ")."});
    const int nk = in.nkap;
    const auto sig = harmonics::LIB_SQ2MAT2();
    // Column-major 2x2 matrices, one for each c = -1, 0, 1: SIG(2, 1, 0) reads sig[1 + 0 + 4] =
    // sig[5].
    auto SIG = [&sig](int a, int b, int c) { return sig[at((a - 1) + 2 * (b - 1) + 4 * (c + 1))]; };
    for (int j = 1; j <= static_cast<int>(in.atom_sort.size()); ++j) {
        const int t = in.atom_sort[at(j - 1)];
        const OvrparSort& S = in.sorts[at(t - 1)];
        const int lb = S.lmaxb, lt = S.lmaxt, lv = in.lmaxv[at(t - 1)];
        const std::size_t np = at(S.nrad + 1);
        // Counts the two tables H and J at 16 bytes a value: np = 801, lt = 2 and nk = 1 give 2 *
        // 16 * 801 * 3 * 2 = 153792 bytes.
        const engine::MemoryCharge charge(in.book, engine::MemoryBook::megabytes(2.0 * 16.0 * double(np) * (lt + 1) * nk * 2), "MAGPAR");
        // Head and tail functions (i, l) per (kappa, spin).
        std::vector<std::vector<cplx>> H(at(nk) * 2), J(at(nk) * 2);
        // Scratch passed to radsol for each channel; what lasts is the head and tail that the
        // callback stores in H and J.
        std::vector<double> phi, dot;
        for (int sp = 1; sp <= 2; ++sp)
            for (int k = 1; k <= nk; ++k) {
                in.radsol(t, sp, k, phi, dot);
                auto& h = H[at((k - 1) + nk * (sp - 1))];
                auto& g = J[at((k - 1) + nk * (sp - 1))];
                h.assign(np * at(lt + 1), cplx{});
                g.assign(np * at(lt + 1), cplx{});
                radial::HEAD_TAIL(radial::RadialColumns{phi, dot, {}, {}, np}, lt, S.nrad,
                                  [&](int l) { return in.coefficients(l, t, k, sp); },
                                  [&](int l, int i, const radial::HeadTailValue& v) {
                                      h[at(i) + np * at(l)] = v.head;
                                      g[at(i) + np * at(l)] = v.tail;
                                  });
            }
        auto fH = [&](int l, int k, int sp) { return H[at((k - 1) + nk * (sp - 1))].data() + np * at(l); };
        auto fJ = [&](int l, int k, int sp) { return J[at((k - 1) + nk * (sp - 1))].data() + np * at(l); };
        // Integral of r^2 from the sphere radius out to the atomic-sphere radius, for an integrand
        // held at its edge value: radii 2 and 3 give (27 - 8) / 3 = 6.33. It is zero when atomic
        // spheres are not used, so the edge terms drop out.
        const double shell = in.atomic_spheres ? (std::pow(in.sasa[at(t - 1)], 3) - std::pow(S.smt, 3)) / 3.0 : 0.0;
        for (int a = 1; a <= nk; ++a)
            for (int b = 1; b <= nk; ++b) {
                // Radial integrals of the field block (s1, s2) between the
                // bra's radial functions of spin sb and the ket's of spin sk:
                // (element, lA, lB, sb, sk, s1, s2, p).  A spin-flip element
                // of the commutator joins the functions of both spins.
                std::map<std::tuple<int, int, int, int, int, int, int, int>, cplx> R;
                std::vector<cplx> F(np), f(np), g(np);
                for (int sb = 1; sb <= 2; ++sb)
                    for (int sk = 1; sk <= 2; ++sk)
                        for (int s1 = 1; s1 <= 2; ++s1)
                            for (int s2 = 1; s2 <= 2; ++s2) {
                                // Field blocks off-diagonal in spin exist only for norbs = 2;
                                // otherwise their keys stay out of R and are read back as zero.
                                if (in.norbs != 2 && s1 != s2) continue;
                                for (int l1 = 0; l1 <= lt; ++l1)
                                    for (int l2 = 0; l2 <= lt; ++l2) {
                                        const bool A = in.in_basis(l1, j, a), B = in.in_basis(l2, j, b);
                                        // The step of 2 keeps l1 + l2 + L even, as parity demands
                                        // of a nonzero Gaunt coefficient; lv cuts the expansion.
                                        for (int L = std::abs(l1 - l2); L <= l1 + l2 && L <= lv; L += 2)
                                            for (int M = -L; M <= L; ++M) {
                                                const int p = in.lm_pos(lm(L, M), j);
                                                if (p == 0) continue;
                                                std::fill(F.begin(), F.end(), cplx{});
                                                if (in.norbs == 2 && s1 != s2) {
                                                    const auto v = in.vlm(j, p, s1, 2);
                                                    std::copy(v.begin(), v.begin() + std::ptrdiff_t(np), F.begin());
                                                }
                                                if (s1 == s2) {
                                                    // Only the half difference enters, with opposite
                                                    // signs for the two spins: up = 3 and dn = 1 give +1
                                                    // and -1. The spin average is a multiple of the unit
                                                    // matrix and would cancel in the commutator.
                                                    const auto up = in.vlm(j, p, 1, 1), dn = in.vlm(j, p, 2, 1);
                                                    const double sign = s1 == 1 ? 0.5 : -0.5;
                                                    for (std::size_t i = 0; i < np; ++i) F[i] = sign * (up[i] - dn[i]);
                                                }
                                                auto I = [&](const cplx* x, const cplx* y) {
                                                    // The volume element r^2 dr is written as r^2
                                                    // (dr/dx) dx on the mesh of step h. The first point
                                                    // is set to zero, not evaluated, and the last entry
                                                    // of g is the integral out to the sphere edge.
                                                    f[0] = 0.0;
                                                    for (std::size_t i = 1; i < np; ++i)
                                                        f[i] =
                                                            std::conj(x[i]) * F[i] * y[i] * S.r[i] * S.r[i] * S.drdx[i];
                                                    radial::LIB_CSIMPSON(S.h, f, g);
                                                    // The spherical component carries the whole
                                                    // exchange field of an atomic-sphere potential:
                                                    // it stays in the spin-diagonal integrals.
                                                    return g[np - 1];
                                                };
                                                auto edge = [&](const cplx* x, const cplx* y) {
                                                    return shell * F[np - 1] * std::conj(x[np - 1]) * y[np - 1];
                                                };
                                                const double X1 = S.tail_scale[at(l1)], X2 = S.tail_scale[at(l2)];
                                                const cplx *H1 = fH(l1, a, sb), *H2 = fH(l2, b, sk),
                                                           *J1 = fJ(l1, a, sb), *J2 = fJ(l2, b, sk);
                                                // Elements outside the basis stay zero, the sphere
                                                // extension without the tail scales.
                                                R[{1, l1, l2, sb, sk, s1, s2, p}] =
                                                    A && B ? I(H1, H2) + edge(H1, H2) : cplx{};
                                                R[{2, l1, l2, sb, sk, s1, s2, p}] =
                                                    B ? X1 * I(J1, H2) + edge(J1, H2) : cplx{};
                                                R[{3, l1, l2, sb, sk, s1, s2, p}] =
                                                    A ? X2 * I(H1, J2) + edge(H1, J2) : cplx{};
                                                // No basis test here: tails count for each l up to
                                                // lt, whether or not its head is in the basis.
                                                R[{4, l1, l2, sb, sk, s1, s2, p}] = X1 * X2 * I(J1, J2) + edge(J1, J2);
                                            }
                                    }
                            }
                // A missing key means a zero integral. Using find, not operator[], keeps lookups
                // from adding entries to R.
                auto rad = [&R](int e, int lA, int lB, int sb, int sk, int s1, int s2, int p) {
                    const auto it = R.find({e, lA, lB, sb, sk, s1, s2, p});
                    return it == R.end() ? cplx{} : it->second;
                };
                for (int c = -1; c <= 1; ++c)
                    for (int so = 1; so <= 2; ++so)
                        for (int si = 1; si <= 2; ++si) {
                            // Zeroed afresh for each (c, so, si), because the contributions of the
                            // different L are added up.
                            FourBlocks blocks(lb, lt);
                            for (int lA = 0; lA <= lt; ++lA)
                                for (int mA = -lA; mA <= lA; ++mA)
                                    for (int lB = 0; lB <= lt; ++lB)
                                        for (int mB = -lB; mB <= lB; ++mB) {
                                            const bool A = in.in_basis(lA, j, a), B = in.in_basis(lB, j, b);
                                            const std::size_t rA = at(lm(lA, mA) - 1), cB = at(lm(lB, mB) - 1);
                                            for (int L = std::abs(lA - lB); L <= lA + lB && L <= lv; L += 2) {
                                                // Must come before lm(L, mA - mB), which for |M| > L
                                                // would return the number of another harmonic.
                                                if (std::abs(mA - mB) > L) continue;
                                                const int p = in.lm_pos(lm(L, mA - mB), j);
                                                if (p == 0) continue;
                                                // L has the parity of lA - lB, so the exponent is
                                                // even and the phase is 1 or -1: lA = 0, lB = 1, L =
                                                // 1 gives i^2 = -1.
                                                const cplx G =
                                                    harmonics::gaunt_coefficient(lA, mA, L, lB, mB) * ipow(L - lA + lB);
                                                cplx T[4];
                                                for (int e = 1; e <= 4; ++e) {
                                                    cplx s{};
                                                    // Row so, column si of sigma B - B sigma, with the
                                                    // radial functions fixed to spins so and si in both
                                                    // terms. For a spin-diagonal field this is SIG(so,
                                                    // si, c) times (B_si - B_so): so = 1, si = 2 gives
                                                    // -0.5 - 0.5 = -1 times up - dn, while so = si gives
                                                    // zero.
                                                    for (int sg = 1; sg <= 2; ++sg)
                                                        s += SIG(so, sg, c) * rad(e, lA, lB, so, si, sg, si, p) -
                                                             rad(e, lA, lB, so, si, so, sg, p) * SIG(sg, si, c);
                                                    T[e - 1] = cplx(0.0, 0.5) * s * G;
                                                }
                                                // The tests on lb also guard the indexing: with lb =
                                                // 1 there are 4 head rows, and lA = 2 starts at row
                                                // 4, which would spill into the next column.
                                                if (A && B && lA <= lb && lB <= lb) blocks.HH[rA + at(blocks.nb) * cB] += T[0];
                                                if (B && lB <= lb) blocks.JH[rA + at(blocks.nt) * cB] += T[1];
                                                if (A && lA <= lb) blocks.HJ[rA + at(blocks.nb) * cB] += T[2];
                                                blocks.JJ[rA + at(blocks.nt) * cB] += T[3];
                                            }
                                        }
                            // Zero blocks are written too, so that a later read finds the record
                            // marked as written.
                            file.write(3, j, c, so, si, a, b, blocks);
                        }
            }
    }
}

}  // namespace chiq
