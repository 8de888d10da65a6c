/*
 * Projects the band states onto the correlated shells and turns the sums into effective level
 * matrices. VUR_GRFLEV gathers two matrices per shell, the weight A and the energy-weighted B,
 * symmetrises both, and returns the inverse of A together with A^-1 B A^-1. VUR_IMPLEV takes the
 * latter as eimp and returns the eigenvectors of each shell's matrix and their conjugates. Both
 * unpack the stored elements into plain square matrices by dividing out the spin-pair factor phi,
 * and multiply it back in on storing.
 */
#include "dmft_pass/local_levels.h"

#include "impurity/impurity_step.h"

#include "numlib/cfinv.h"
#include "projection_walk.h"

#include <cmath>

namespace devuzu6 {

using detail::at;

// Only elements of correlated shells are written to eimp and oinv, so whatever the caller holds
// elsewhere in them stays.
void VUR_GRFLEV(const ProjectionSums& in, const numkernels::LocalMatrixShape& shape, std::span<cplx> eimp,
                std::span<cplx> oinv) {
    if (in.check_abort) in.check_abort();
    const PassSettings& s = *in.settings;
    const int nspin = s.nspin, norbs = s.norbs;
    std::vector<cplx> A(shape.size()), B(shape.size());

    detail::walk_shell_elements("VUR_GRFLEV", in, shape, in.static_slot, [&](const detail::ShellElements& b, const detail::BandRows& u,
                                                               auto&& element) {
        // The k-point weight, phi and the shell weight combine into one real factor shared by A
        // and B, so a state with a zero factor can be skipped whole.
        const double g = in.wkpt[at(b.k - 1)] * b.pair.phi * in.shell_weight(b.n, b.k, b.l, b.atom);
        if (g == 0.0) return;
        // Only the real part of the band energy enters B.
        const double e = in.band_energy(b.n, b.k).real();
        std::array<cplx, 4> ov{};
        // ov counts from 0 while the overlaps count from 1, so ov[3] is the conjugate of overlap
        // 4.
        if (in.method > 0)
            for (int w = 1; w <= 4; ++w)
                ov[at(w - 1)] = std::conj(in.overlap(w, b.k1, b.k2, b.l, b.sort, b.pair.c, b.pair.o));
        for (int m2 = -b.l; m2 <= b.l; ++m2)
            for (int m1 = -b.l; m1 <= b.l; ++m1) {
                const detail::ElementAt p = element(m1, m2);
                cplx t;
                // The four terms pair head parts (u1, u2) with tail parts (u3, u4). Method 0 has
                // no tails and keeps the head product alone.
                if (in.method > 0)
                    t = u.u2[p.p2] * ov[3] * u.u1[p.p1] - u.u4[p.p2] * ov[1] * u.u1[p.p1] -
                        u.u2[p.p2] * ov[2] * u.u3[p.p1] + u.u4[p.p2] * ov[0] * u.u3[p.p1];
                else
                    t = u.u2[p.p2] * u.u1[p.p1];
                A[p.x] += g * t;
                B[p.x] += e * g * t;
            }
    });

    // Both sums are symmetrised before the inversion, with the same factor, because the inverse
    // below is taken of the complete, symmetrised A.
    in.symmetrise(B, 0.5);
    in.symmetrise(A, 0.5);

    // Number of independent spin blocks: nspin 2 with norbs 1 gives two blocks of size d, nspin 2
    // with norbs 2 gives one block of size 2d that couples the spins.
    const int nblk = nspin - norbs + 1;
    if (nspin % nblk != 0) engine::TERMINATE("<GRFIMP>: error in dimension");
    for (int a = 1; a <= s.natom; ++a) {
        if (!detail::correlated_atom(s, a)) continue;
        for (int l = 0; l <= detail::lmaxb_of(s, a); ++l) {
            if (!s.correlated_shell(l, a)) continue;
            const int d = 2 * l + 1, nn = nspin * d / nblk;
            for (int jb = 1; jb <= nblk; ++jb) {
                // Subtracting (jb - 1) * nn restarts the count in each block. For l = 2, two
                // blocks, jb = 2, c = 2 and m = -2 this is 5 + 2 - 2 - 5 = 0.
                auto pos = [&](int c, int m) { return (c - 1) * d + l + m - (jb - 1) * nn; };  // 0-based
                auto for_block = [&](auto&& f) {
                    for (int o = 1; o <= norbs; ++o)
                        for (int c = (norbs == 1 ? jb : 1); c <= (norbs == 1 ? jb : nspin); ++c) {
                            const detail::SpinPair pr = detail::spin_pair(nspin, c, o);
                            for (int m2 = -l; m2 <= l; ++m2)
                                for (int m1 = -l; m1 <= l; ++m1)
                                    f(at(pos(pr.row, m1) + nn * pos(pr.col, m2)),
                                      shape.index(harmonics::lblock_index(l, m1, m2), a, c, o), pr.phi);
                        }
                };
                std::vector<cplx> M(at(nn * nn)), Bh(M.size());
                for_block([&](std::size_t e, std::size_t x, double phi) {
                    // phi entered with the weight g above; it has to go before the matrix algebra,
                    // which needs the bare elements.
                    M[e] = A[x] / phi;
                    Bh[e] = B[x] / phi;
                });
                std::vector<int> piv(at(nn));
                int info = 0;
                // M is replaced by its inverse, and a singular A ends the run through info.
                numlib::LIB_CFINV(nn, M, nn, piv, info);
                if (info != 0) engine::TERMINATE("<HYBFUN>:: Error in inversion program");
                // The product is taken as (M Bh) M; the factors do not commute in general, so
                // their order matters.
                std::vector<cplx> MB(M.size()), MBM(M.size());
                for (int j = 0; j < nn; ++j)
                    for (int r = 0; r < nn; ++r) {
                        cplx t{};
                        for (int q = 0; q < nn; ++q) t += M[at(r + nn * q)] * Bh[at(q + nn * j)];
                        MB[at(r + nn * j)] = t;
                    }
                for (int j = 0; j < nn; ++j)
                    for (int r = 0; r < nn; ++r) {
                        cplx t{};
                        for (int q = 0; q < nn; ++q) t += MB[at(r + nn * q)] * M[at(q + nn * j)];
                        MBM[at(r + nn * j)] = t;
                    }
                for_block([&](std::size_t e, std::size_t x, double phi) {
                    oinv[x] = phi * M[e];
                    eimp[x] = phi * MBM[e];
                });
            }
        }
    }
}

// Works on the full matrix of order nspin * d, without the block split of VUR_GRFLEV. The
// conjugate is applied to the bare eigenvector element, and phi is multiplied in afterwards.
void VUR_IMPLEV(const PassSettings& s, const numkernels::LocalMatrixShape& shape, std::span<const cplx> eimp,
                std::span<cplx> zlev, std::span<cplx> zlevc, const std::function<void()>& check_abort) {
    if (check_abort) check_abort();
    const int nspin = s.nspin, norbs = s.norbs;
    for (int a = 1; a <= s.natom; ++a) {
        if (!detail::correlated_atom(s, a)) continue;
        for (int l = 0; l <= detail::lmaxb_of(s, a); ++l) {
            if (!s.correlated_shell(l, a)) continue;
            const int d = 2 * l + 1, n = nspin * d;
            auto for_shell = [&](auto&& f) {
                for (int o = 1; o <= norbs; ++o)
                    for (int c = 1; c <= nspin; ++c) {
                        const detail::SpinPair pr = detail::spin_pair(nspin, c, o);
                        for (int m2 = -l; m2 <= l; ++m2)
                            for (int m1 = -l; m1 <= l; ++m1)
                                f(at((pr.row - 1) * d + l + m1 + n * ((pr.col - 1) * d + l + m2)),
                                  shape.index(harmonics::lblock_index(l, m1, m2), a, c, o), pr.phi);
                    }
            };
            // Starts from zero, so spin blocks that the shape does not store enter the
            // eigenproblem as zeros.
            std::vector<cplx> h(at(n * n));
            for_shell([&](std::size_t e, std::size_t x, double phi) { h[e] = eimp[x] / phi; });
            const std::vector<cplx> z = impurity::level_eigenvectors(n, nspin, norbs, h, nullptr);
            for_shell([&](std::size_t e, std::size_t x, double phi) {
                zlev[x] = phi * z[e];
                zlevc[x] = phi * std::conj(z[e]);
            });
        }
    }
}

}  // namespace devuzu6
