/*
 * Adds the difference of the self-energy in.sigstat and in.vdc to the stored one-centre matrix
 * blocks. HUBPAR walks over atoms, spin slots and kappa pairs, reads a block, adds radial factor
 * times that difference for shells 0..lb, and puts the block back under the same indices. The
 * radial factors come from in.same_spin or, for unequal spins, from integrals made here. Since the
 * blocks are updated in place, they must be filled beforehand, and a second run would add the term
 * twice.
 */
#include "phonons/hubpar.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "radial/quadrature.h"

namespace phonons {

void HUBPAR(const HubparInput& in, potpar::OneCentreRecords& records, int ipan, const std::function<void()>& check_abort) {
    if (check_abort) check_abort();
    if (in.scheme != 4 || ipan != 1) return;
    potpar::OneCentreBlocks blk;
    std::vector<cplx> w;
    for (int a = 1; a <= in.natom; ++a) {
        const int t = in.atom_sort[static_cast<std::size_t>(a - 1)];
        const auto& m = in.mesh[static_cast<std::size_t>(t - 1)];
        const auto& tn = in.tnorm[static_cast<std::size_t>(t - 1)];
        const int lb = in.lmaxb[static_cast<std::size_t>(t - 1)];
        // A negative lb means no shells: the check is skipped and the blocks go back unchanged.
        if (lb >= 0 && harmonics::lblock_length(lb) > in.sigstat->nlm())
            engine::stop_in("HUBPAR", {"The self-energy matrices of atom " + std::to_string(a) + " do not reach shell l = " +
                                       std::to_string(lb) + "."});
        auto overlap = [&](std::span<const cplx> f, std::span<const cplx> g) {
            // Element 0 stays zero because the radial points count from 1.
            w.assign(static_cast<std::size_t>(m.nrad + 1), cplx());
            for (int i = 1; i <= m.nrad; ++i) {
                const auto u = static_cast<std::size_t>(i);
                w[u] = m.r[u] * m.r[u] * m.w[u] * std::conj(f[u]) * g[u];
            }
            return radial::csimpson_total(m.h, w);
        };
        for (int isb = 1; isb <= in.norbs; ++isb)
            for (int is = 1; is <= in.nspin; ++is) {
                // The second spin block pairs a spin with its opposite: for nspin = 2, is = 1
                // gives js = 2. For nspin = 1 js equals is, so the same-spin branch is taken there
                // too.
                const int js = isb == 1 ? is : in.nspin + 1 - is;
                for (int k1 = 1; k1 <= in.nkap; ++k1)
                    for (int k2 = 1; k2 <= in.nkap; ++k2) {
                        records.get(isb - 1, is - 1, a - 1, k1 - 1, k2 - 1, blk);
                        for (int l = 0; l <= lb; ++l) {
                            const bool fb = in.basis(l, a, k1), fk = in.basis(l, a, k2);
                            std::array<cplx, 4> T{};
                            if (js == is) {
                                T = in.same_spin(k1, k2, l, t, is);
                            } else {
                                const double f = tn[static_cast<std::size_t>(l)];
                                auto H1 = in.radial(a, l, k1, is, false), T1 = in.radial(a, l, k1, is, true);
                                auto H2 = in.radial(a, l, k2, js, false), T2 = in.radial(a, l, k2, js, true);
                                // H functions are integrated only where the basis flag of their
                                // kappa is set; fb belongs to the bra k1, fk to the ket k2.
                                // Entries left at zero are not read, as the updates below test the
                                // same flags.
                                if (fb && fk) T[0] = overlap(H1, H2);
                                if (fk) T[1] = f * overlap(T1, H2);
                                if (fb) T[2] = f * overlap(H1, T2);
                                // The factor f enters once per function fetched with the true
                                // flag, hence squared here.
                                T[3] = f * f * overlap(T1, T2);
                            }
                            for (int M = 0; M <= 2 * l; ++M)
                                for (int N = 0; N <= 2 * l; ++N) {
                                    const int e = harmonics::lblock_index(l, M - l, N - l);
                                    const cplx D = (*in.sigstat)(e, a, is, isb) - (*in.vdc)(e, a, is, isb);
                                    // Rows and columns count from 0 across shells, so l = 1 fills
                                    // 1..3, while the index e takes m from -l to l.
                                    const int r = l * l + M, c = l * l + N;
                                    if (fb && fk) blk.HH(r, c) += T[0] * D;
                                    if (fk) blk.JH(r, c) += T[1] * D;
                                    if (fb) blk.HJ(r, c) += T[2] * D;
                                    blk.JJ(r, c) += T[3] * D;
                                }
                        }
                        records.put(isb - 1, is - 1, a - 1, k1 - 1, k2 - 1, blk);
                    }
            }
    }
}

}  // namespace phonons
