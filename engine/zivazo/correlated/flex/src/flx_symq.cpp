/*
 * Averages the sums of one q-point over the operations of its group, so that they regain the
 * symmetry that a sum over selected k-points lacks. The self-energy is handled one frequency at a
 * time through sigqmat and handed to a writer, while the pairing data are replaced in place. Both
 * routines add the rotated terms into a separate buffer, because every operation has to read the
 * same unrotated input, and divide by the number of operations at the end. CorrelatedOrbitals
 * supplies the orbital numbering that the self-energy matrices use.
 */
#include "flex/flx_symq.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "kernels/specfun.h"

#include <cmath>
#include <numbers>

namespace flex {

using cplx = std::complex<double>;

// Orbital numbers are 1-based and follow the order of the shell list, with m running from -l to l
// inside a shell. With shells (1, 2) and (2, 1), pos(2, 1, 0) skips 5 orbitals and gives 5 + 0 + 1
// + 1 = 7. A shell that is not listed gives 0, which is not a valid matrix index.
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

// The averaged matrices go only to the writer: A.sig is read but not changed, and sigqmat ends up
// holding the last frequency.
void FLX_SYMQ_sigr(FlexArrays& A, const CorrelatedOrbitals& orb, const std::vector<SymOperation>& ops, const Vec3& q,
                   const std::function<void(int, const std::vector<cplx>&)>& write) {
    if (ops.empty()) engine::stop_in("FLX_SYMQ", {"The group of the q-point holds no operation."});
    const FlexDims& d = A.dims();
    const int nc = d.ncorb, ns = d.nspin, no = d.norbs;
    if (orb.ncorb() != nc) engine::stop_in("FLX_SYMQ", {"The correlated orbitals do not fit the self-energy."});
    const auto at = [](long long i) { return static_cast<std::size_t>(i); };
    const auto M = [&](std::vector<cplx>& m, int i, int j, int s, int o) -> cplx& {
        return m[at((i - 1) + nc * ((j - 1) + nc * ((s - 1) + static_cast<long long>(ns) * (o - 1))))];
    };
    // Second spin of a block: o = 1 is spin-diagonal, o = 2 pairs s with the opposite spin, so for
    // ns = 2 spin 1 goes with 2 and 2 with 1.
    const auto second = [&](int s, int o) { return o == 1 ? s : ns + 1 - s; };
    std::vector<cplx> L(A.sigqmat.size());
    for (int n = 0; n <= d.nomgflx; ++n) {
        for (int o = 1; o <= no; ++o)
            for (int s = 1; s <= ns; ++s)
                for (int i = 1; i <= nc; ++i)
                    for (int j = 1; j <= nc; ++j) M(A.sigqmat, i, j, s, o) = A.sig(i, j, s, o, n);
        std::fill(L.begin(), L.end(), cplx{});
        for (const SymOperation& g : ops) {
            // Bloch phase 2 pi q.(t + tau) of one atom. It is used below only as phase(a) -
            // phase(b), where tau drops out: atoms of equal t get the factor 1, and for q = (0.5,
            // 0, 0) a difference of (1, 0, 0) in t gives exp(i pi) = -1.
            auto phase = [&](int atom) {
                const Vec3& t = g.t[at(atom - 1)];
                double x = 0.0;
                for (int c = 0; c < 3; ++c) x += q[at(c)] * (t[at(c)] + g.tau[at(c)]);
                return 2.0 * std::numbers::pi * x;
            };
            auto U = [&](int s, int sp) { return g.U[at((s - 1) + 2 * (sp - 1))]; };
            for (int o = 1; o <= no; ++o)
                for (int s1 = 1; s1 <= ns; ++s1) {
                    const int s2 = second(s1, o);
                    for (int op = 1; op <= no; ++op)
                        for (int s1p = 1; s1p <= ns; ++s1p) {
                            const int s2p = second(s1p, op);
                            const cplx spin = U(s1, s1p) * std::conj(U(s2, s2p));
                            // An exact zero, as from a spin matrix without off-diagonal elements,
                            // skips all the orbital loops for this spin pair.
                            if (spin == cplx{}) continue;
                            for (const auto& [a, l1] : orb.shells)
                                for (const auto& [b, l2] : orb.shells) {
                                    const cplx ph = std::polar(1.0, phase(a)) * std::exp(cplx(0.0, -phase(b))) * spin;
                                    // The rotated block is read at the image atoms but keeps its
                                    // l, so the shell list must hold l1 on atom ga and l2 on atom
                                    // gb whenever it holds them on a and b; otherwise pos returns
                                    // 0 and M is indexed outside the matrix.
                                    const int ga = g.atom_map[at(a - 1)], gb = g.atom_map[at(b - 1)];
                                    for (int m1 = -l1; m1 <= l1; ++m1)
                                        for (int m2 = -l2; m2 <= l2; ++m2) {
                                            // One element of D Sigma D^+, with the left index
                                            // rotated by D(l1) and the right one by the conjugate
                                            // of D(l2).
                                            cplx sum = 0.0;
                                            for (int m1p = -l1; m1p <= l1; ++m1p)
                                                for (int m2p = -l2; m2p <= l2; ++m2p)
                                                    sum += g.D[at(harmonics::lblock_index(l1, m1, m1p))] *
                                                           M(A.sigqmat, orb.pos(ga, l1, m1p), orb.pos(gb, l2, m2p), s1p, op) *
                                                           std::conj(g.D[at(harmonics::lblock_index(l2, m2, m2p))]);
                                            M(L, orb.pos(a, l1, m1), orb.pos(b, l2, m2), s1, o) += ph * sum;
                                        }
                                }
                        }
                }
        }
        const double inv = 1.0 / static_cast<double>(ops.size());
        // Only now may sigqmat be overwritten, since each operation read the unrotated matrix from
        // it.
        for (std::size_t k = 0; k < L.size(); ++k) A.sigqmat[k] = L[k] * inv;
        // The same buffer is refilled for the next n, so the writer has to use or copy the matrix
        // during the call.
        write(n, A.sigqmat);
    }
}

// Symmetrises mat and vec at each chi frequency; paiflx, which has no spin or direction index, is
// left as it is. mat is rotated in its four spins and in the m indices of each l block, vec as a
// pair of l = 1 indices.
void FLX_SYMQ_pair(PairingData& p, const std::vector<SymOperation>& ops) {
    if (ops.empty()) engine::stop_in("FLX_SYMQ", {"The group of the q-point holds no operation."});
    const auto at = [](long long i) { return static_cast<std::size_t>(i); };
    const int ns = p.nspin, nk = p.nlbkw();
    // T(m, c): cubic x, y, z to spherical m = -1..1, m fastest; S(c, m) back.
    std::vector<cplx> T(9), S(9);
    kernels::LIB_TRANSP(T, 1);
    kernels::LIB_TRANSP(S, 2);
    const auto t_ = [&](int m, int c) { return T[at((m + 1) + 3 * (c - 1))]; };
    const auto s_ = [&](int c, int m) { return S[at((c - 1) + 3 * (m + 1))]; };
    const double inv = 1.0 / static_cast<double>(ops.size());
    // Slot k = 0 holds the entry without m indices, and slots from 1 on hold the (l, m1, m2)
    // blocks, shifted by one from lblock_index.
    std::vector<cplx> P(at(nk + 1) * at(ns * ns * ns * ns));
    const auto Pk = [&](int k, int s1, int s2, int s3, int s4) -> cplx& {
        return P[at(k) + at(nk + 1) * at((s1 - 1) + ns * ((s2 - 1) + ns * ((s3 - 1) + static_cast<long long>(ns) * (s4 - 1))))];
    };
    for (int i = 0; i <= p.nomgchi; ++i) {
        std::fill(P.begin(), P.end(), cplx{});
        // Declared inside the frequency loop so that both start from zero for every i. X is vec in
        // the spherical basis, in which the l = 1 matrices D act; sum collects its rotated copies.
        std::array<std::array<cplx, 9>, 3> X{}, sum{};
        for (int t = 1; t <= 3; ++t)
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2)
                    for (int a = 1; a <= 3; ++a)
                        for (int b = 1; b <= 3; ++b)
                            X[at(t - 1)][at((m1 + 1) + 3 * (m2 + 1))] += t_(m1, a) * t_(m2, b) * p.vec(i, t, a, b);
        for (const SymOperation& g : ops) {
            const auto U = [&](int s, int sp) { return g.U[at((s - 1) + 2 * (sp - 1))]; };
            for (int s1 = 1; s1 <= ns; ++s1)
                for (int s2 = 1; s2 <= ns; ++s2)
                    for (int s3 = 1; s3 <= ns; ++s3)
                        for (int s4 = 1; s4 <= ns; ++s4)
                            for (int r1 = 1; r1 <= ns; ++r1)
                                for (int r2 = 1; r2 <= ns; ++r2)
                                    for (int r3 = 1; r3 <= ns; ++r3)
                                        for (int r4 = 1; r4 <= ns; ++r4) {
                                            // Spins 1 and 3 enter conjugated, 2 and 4 not. For ns
                                            // = 2 there are 256 combinations of s and r per
                                            // operation, of which a diagonal U leaves only the 16
                                            // with r = s, so the test below saves most of the
                                            // work.
                                            const cplx spin = std::conj(U(s1, r1)) * U(s2, r2) * std::conj(U(s3, r3)) * U(s4, r4);
                                            if (spin == cplx{}) continue;
                                            Pk(0, s1, s2, s3, s4) += spin * p.mat(i, 0, r1, r2, r3, r4);
                                            for (int l = 0; l <= p.lwave; ++l)
                                                for (int m1 = -l; m1 <= l; ++m1)
                                                    for (int m2 = -l; m2 <= l; ++m2) {
                                                        // Rotates the two m indices with the matrices R, the
                                                        // first conjugated and the second not, without
                                                        // mixing different l.
                                                        cplx s = 0.0;
                                                        for (int n1 = -l; n1 <= l; ++n1)
                                                            for (int n2 = -l; n2 <= l; ++n2)
                                                                s += std::conj(g.R[at(harmonics::lblock_index(l, m1, n1))]) *
                                                                     g.R[at(harmonics::lblock_index(l, m2, n2))] *
                                                                     p.mat(i, 1 + harmonics::lblock_index(l, n1, n2), r1, r2, r3, r4);
                                                        Pk(1 + harmonics::lblock_index(l, m1, m2), s1, s2, s3, s4) += spin * s;
                                                    }
                                        }
            // Both indices of X came from the same cubic-to-spherical transform T, so both take a
            // conjugated D here, unlike the m pair of mat above. The three kinds t are rotated
            // alike and never mix.
            const auto D1 = [&](int m, int mp) { return g.D[at(harmonics::lblock_index(1, m, mp))]; };
            for (int t = 0; t < 3; ++t)
                for (int m1 = -1; m1 <= 1; ++m1)
                    for (int m2 = -1; m2 <= 1; ++m2)
                        for (int n1 = -1; n1 <= 1; ++n1)
                            for (int n2 = -1; n2 <= 1; ++n2)
                                sum[at(t)][at((m1 + 1) + 3 * (m2 + 1))] +=
                                    std::conj(D1(m1, n1)) * std::conj(D1(m2, n2)) * X[at(t)][at((n1 + 1) + 3 * (n2 + 1))];
        }
        // Written back only after the last operation, because p.mat is the source for all of them.
        for (int s1 = 1; s1 <= ns; ++s1)
            for (int s2 = 1; s2 <= ns; ++s2)
                for (int s3 = 1; s3 <= ns; ++s3)
                    for (int s4 = 1; s4 <= ns; ++s4)
                        for (int k = 0; k <= nk; ++k) p.mat(i, k, s1, s2, s3, s4) = Pk(k, s1, s2, s3, s4) * inv;
        for (int t = 1; t <= 3; ++t)
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) {
                    // Returns both indices to cubic x, y, z with S; the average over the group is
                    // applied in the same step.
                    cplx v = 0.0;
                    for (int m1 = -1; m1 <= 1; ++m1)
                        for (int m2 = -1; m2 <= 1; ++m2) v += s_(a, m1) * s_(b, m2) * sum[at(t - 1)][at((m1 + 1) + 3 * (m2 + 1))];
                    p.vec(i, t, a, b) = v * inv;
                }
    }
}

}  // namespace flex
