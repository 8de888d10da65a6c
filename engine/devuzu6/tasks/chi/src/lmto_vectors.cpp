/*
 * Projects the band states at a k point and at its k+q partner onto the orbital channels of the
 * susceptibility. After checking that the orbital set fits the band pass, it reads both sets of
 * coefficients and passes carry_states a callback, which combines heads and tails with their
 * radial values for each state.
 */
#include "chi_tb/lmto_vectors.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"

#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

ChiProjections LMTVEC(const LmtoStates& st, const tbmodel::ModelBasis& orbitals, const std::vector<Vec3>& kpoints,
                      const kmesh::QTables& t, const std::vector<ChiOperation>& ops, int ik, int j,
                      engine::MemoryBook* memory) {
    // This has to come first, since the loop below indexes both lmax lists by the band pass's atom
    // count.
    if (orbitals.natom != st.natom || static_cast<int>(st.lmaxb.size()) != st.natom)
        engine::stop_in("LMTVEC", {"The orbital channels of the susceptibility are given for " + std::to_string(orbitals.natom) +
                                   " atoms, the band pass has " + std::to_string(st.natom) + "."});
    int lmax = 0;
    for (int l : orbitals.lmax) lmax = std::max(lmax, l);
    for (int a = 1; a <= st.natom; ++a)
        if (orbitals.lmax[at(a - 1)] > st.lmaxb[at(a - 1)])
            engine::stop_in("LMTVEC", {"Atom " + std::to_string(a) + " has channels up to l = " +
                                       std::to_string(orbitals.lmax[at(a - 1)]) + " in the orbital set, the band pass's basis up to l = " +
                                       std::to_string(st.lmaxb[at(a - 1)]) + "."});
    // The leading 2.0 keeps the product in floating point, so large cases cannot overflow an int.
    // Each value is a 16-byte complex number: lmax = 2 with one atom, ten bands and norbs = nspin
    // = 1 gives 360 values, or 5760 bytes.
    const double values = 2.0 * (lmax + 1) * (lmax + 1) * st.natom * st.norbs * st.nbnd * st.nspin * 2;
    const engine::MemoryCharge charge(memory, engine::MemoryBook::megabytes(16.0 * values), "LMTVEC");

    int kk = 0;
    // chi_carry sets kk, the index of the partner point, so it must run before the second read.
    ChiCarry c = chi_carry(t, ops, kpoints, ik, j, kk);
    c.basis = &orbitals;
    c.nspin = st.nspin;
    c.norbs = st.norbs;
    c.nbnd = st.nbnd;
    c.nrho = 2;
    std::vector<cplx> rk, rq;
    st.read(ik, rk);
    st.read(kk, rq);
    return carry_states(c, [&](int s, int b, ChiStateBuffers& buf) {
        // Without spinor orbitals a state fills only its own spin s; otherwise all norbs
        // components are filled.
        const int i0 = st.norbs == 1 ? s : 1, i1 = st.norbs == 1 ? s : st.norbs;
        for (int isp = i0; isp <= i1; ++isp)
            for (int a = 1; a <= st.natom; ++a)
                for (int l = 0; l <= orbitals.lmax[at(a - 1)]; ++l) {
                    if (!orbitals.in_basis(l, a)) continue;
                    const double w = st.tail_weight(l, a);
                    for (int kap = 1; kap <= st.nkap; ++kap) {
                        if (!st.in_basis(l, a, kap)) continue;
                        for (int rho = 1; rho <= 2; ++rho) {
                            const cplx ah = st.head_radial(rho, l, a, kap, isp), at_ = st.tail_radial(rho, l, a, kap, isp) * w;
                            // The range covers the 2l + 1 harmonics of l, for l = 2 the indices 5
                            // to 9.
                            for (int lm = l * l + 1; lm <= (l + 1) * (l + 1); ++lm) {
                                const std::size_t i = buf.index(lm, a, isp, rho);
                                // Contributions of the different kap add up in the same element,
                                // with the tail entering with a minus sign.
                                buf.pk[i] += st.head(rk, lm, a, kap, isp, b, s) * ah - st.tail(rk, lm, a, kap, isp, b, s) * at_;
                                buf.pq[i] += st.head(rq, lm, a, kap, isp, b, s) * ah - st.tail(rq, lm, a, kap, isp, b, s) * at_;
                            }
                        }
                    }
                }
    });
}

}  // namespace devuzu6
