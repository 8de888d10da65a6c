/*
 * Symmetrises the self-energy of one q-point over the operations that belong to it. For each
 * frequency the matrix is copied into sigqmat, rotated by every operation in orbital and spin
 * space, summed in L and divided by the number of operations. The average replaces sigqmat and is
 * handed to write, so after the call sigqmat holds the last frequency only.
 */
#include "flex/flx_symq.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"

#include <cmath>
#include <numbers>

namespace flex {

using cplx = std::complex<double>;

// One-based place of an orbital in the list of shells. With shells (atom 1, l = 2) and (atom 2, l
// = 1), the orbital m = -1 of atom 2 follows five others and gets 5 - 1 + 1 + 1 = 6. The result 0
// means that the shell is not listed.
int CorrelatedOrbitals::pos(int atom, int l, int m) const {
    int n = 0;
    for (const auto& [a, ls] : shells) {
        if (a == atom && ls == l) return n + m + l + 1;
        n += 2 * ls + 1;
    }
    return 0;
}

int CorrelatedOrbitals::ncorb() const {
    int n = 0;
    for (const auto& s : shells) n += 2 * s.second + 1;
    return n;
}

void FLX_SYMQ_sigr(FlexArrays& A, const CorrelatedOrbitals& orb, const std::vector<SymOperation>& ops, const Vec3& q,
                   const std::function<void(int, const std::vector<cplx>&)>& write) {
    // The average divides by the number of operations.
    if (ops.empty()) engine::stop_in("FLX_SYMQ", {"The group of the q-point holds no operation."});
    const FlexDims& d = A.dims();
    const int nc = d.ncorb, ns = d.nspin, no = d.norbs;
    if (orb.ncorb() != nc) engine::stop_in("FLX_SYMQ", {"The correlated orbitals do not fit the self-energy."});
    const auto at = [](long long i) { return static_cast<std::size_t>(i); };
    const auto M = [&](std::vector<cplx>& m, int i, int j, int s, int o) -> cplx& {
        return m[at((i - 1) + nc * ((j - 1) + nc * ((s - 1) + static_cast<long long>(ns) * (o - 1))))];
    };
    // Component 1 pairs a spin with itself, any other with the opposite spin.
    const auto second = [&](int s, int o) { return o == 1 ? s : ns + 1 - s; };
    std::vector<cplx> L(A.sigqmat.size());
    for (int n = 0; n <= d.nomgflx; ++n) {
        for (int o = 1; o <= no; ++o)
            for (int s = 1; s <= ns; ++s)
                for (int i = 1; i <= nc; ++i)
                    for (int j = 1; j <= nc; ++j) M(A.sigqmat, i, j, s, o) = A.sig(i, j, s, o, n);
        std::fill(L.begin(), L.end(), cplx{});
        for (const SymOperation& g : ops) {
            auto phase = [&](int atom) {
                const Vec3& t = g.t[at(atom - 1)];
                double x = 0.0;
                for (int c = 0; c < 3; ++c) x += q[at(c)] * (t[at(c)] + g.tau[at(c)]);
                return 2.0 * std::numbers::pi * x;
            };
            // The spin matrix is stored as 2 by 2 with the row fastest, whatever nspin is.
            auto U = [&](int s, int sp) { return g.U[at((s - 1) + 2 * (sp - 1))]; };
            for (int o = 1; o <= no; ++o)
                for (int s1 = 1; s1 <= ns; ++s1) {
                    const int s2 = second(s1, o);
                    for (int op = 1; op <= no; ++op)
                        for (int s1p = 1; s1p <= ns; ++s1p) {
                            const int s2p = second(s1p, op);
                            const cplx spin = U(s1, s1p) * std::conj(U(s2, s2p));
                            // Drops vanishing spin terms before the costly orbital loops; for a
                            // diagonal U these are the ones that would mix the spins.
                            if (spin == cplx{}) continue;
                            for (const auto& [a, l1] : orb.shells)
                                for (const auto& [b, l2] : orb.shells) {
                                    // Only the phase difference of the two atoms counts. The
                                    // translation tau is common to both and cancels, and for a = b
                                    // the orbital phase is 1.
                                    const cplx ph = std::polar(1.0, phase(a)) * std::exp(cplx(0.0, -phase(b))) * spin;
                                    // The image atoms must carry the same shells as a and b,
                                    // because pos would otherwise return 0, which M cannot index.
                                    const int ga = g.atom_map[at(a - 1)], gb = g.atom_map[at(b - 1)];
                                    for (int m1 = -l1; m1 <= l1; ++m1)
                                        for (int m2 = -l2; m2 <= l2; ++m2) {
                                            cplx sum = 0.0;
                                            for (int m1p = -l1; m1p <= l1; ++m1p)
                                                for (int m2p = -l2; m2p <= l2; ++m2p)
                                                    sum += g.D[at(harmonics::lblock_index(l1, m1, m1p))] *
                                                           M(A.sigqmat, orb.pos(ga, l1, m1p), orb.pos(gb, l2, m2p), s1p, op) *
                                                           std::conj(g.D[at(harmonics::lblock_index(l2, m2, m2p))]);
                                            // The sum goes to L, as each operation has to read the
                                            // unrotated matrix in sigqmat.
                                            M(L, orb.pos(a, l1, m1), orb.pos(b, l2, m2), s1, o) += ph * sum;
                                        }
                                }
                        }
                }
        }
        const double inv = 1.0 / static_cast<double>(ops.size());
        for (std::size_t k = 0; k < L.size(); ++k) A.sigqmat[k] = L[k] * inv;
        write(n, A.sigqmat);
    }
}

}  // namespace flex
