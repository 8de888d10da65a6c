/*
 * Builds the overlap tables of radial head and tail functions, first for each sort and then for
 * pairs of correlated shells. Sizes are checked and the tables zeroed before the functions of
 * every sort, spin and tail energy are formed, because the later steps read them by pointer. The
 * shell step copies a sort overlap where both shells share sort and l, integrates again where two
 * sorts have matching spheres and meshes, and otherwise multiplies phi coefficients. Combinations
 * that are skipped keep the zeros set at the start.
 */
#include "chiq/chi_ovrpar.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "radial/quadrature.h"

#include <algorithm>
#include <string>

namespace chiq {

namespace {

std::size_t at(long long i) { return static_cast<std::size_t>(i); }

// The head and tail functions of one sort, spin and tail energy: (i, l).
struct Functions {
    // Point i of channel l sits at i + (nrad + 1) * l, so one l is a contiguous column that can be
    // handed on as a plain pointer.
    std::vector<cplx> H, J;
};

// Integrates conj(F1) F2 r^2 over the mesh, with drdx turning the uniform step h into a radial
// one. Point 0 stays zero in the integrand, and the result is the entry of g at the last mesh
// point.
cplx overlap(const OvrparSort& s, const cplx* F1, const cplx* F2) {
    std::vector<cplx> f(at(s.nrad + 1)), g(at(s.nrad + 1));
    for (int i = 1; i <= s.nrad; ++i)
        f[at(i)] = s.r[at(i)] * s.r[at(i)] * s.drdx[at(i)] * std::conj(F1[i]) * F2[i];
    radial::LIB_CSIMPSON(s.h, f, g);
    return g[at(s.nrad)];
}

}  // namespace

// Flags run with l fastest and kappa from 1: with lmaxt = 3, l = 2 and kappa = 2 give 2 + 4 * 1 =
// 6. The index is formed before l is tested, but basis is read only after the range tests pass; a
// flag beyond the table counts as false.
bool OvrparSort::in_basis(int l, int kappa) const {
    const std::size_t i = at(l + (lmaxt + 1) * (kappa - 1));
    return l >= 0 && l <= lmaxt && i < basis.size() && basis[i];
}

OverlapParameters CHI_OVRPAR(const OvrparInput& in) {
    OverlapParameters P;
    P.nkap = in.nkap;
    P.nspin = in.nspin;
    P.nsort = static_cast<int>(in.sorts.size());
    P.nshell = static_cast<int>(in.shells.size());
    for (const OvrparSort& s : in.sorts) P.lmax = std::max(P.lmax, s.lmaxt);
    const int nk = in.nkap, ns = in.nspin;
    for (std::size_t t = 0; t < in.sorts.size(); ++t) {
        const OvrparSort& s = in.sorts[t];
        // A sort with negative nrad or lmaxt is exempt here and skipped in step 1, so its sort
        // overlaps stay zero.
        if (s.nrad >= 0 && s.lmaxt >= 0 &&
            (s.r.size() < at(s.nrad + 1) || s.drdx.size() < at(s.nrad + 1) || s.tail_scale.size() < at(s.lmaxt + 1)))
            engine::stop_in("CHI_OVRPAR", {"The radial mesh or the tail scales of sort " + std::to_string(t + 1) +
                                               " do not fit its " + std::to_string(s.nrad + 1) + " points."});
    }
    // The l dimension is the largest lmaxt of all sorts, so a sort with a smaller lmaxt leaves its
    // upper l entries at zero.
    const std::size_t nsort_entries = at(nk) * at(P.lmax + 1) * at(nk) * at(P.nsort) * at(ns) * at(ns);
    for (auto* v : {&P.HH, &P.HJ, &P.JH, &P.JJ}) v->assign(nsort_entries, cplx{});
    const std::size_t nshell_entries = at(nk) * at(nk) * at(P.nshell) * at(P.nshell) * at(ns) * at(ns);
    for (auto* v : {&P.PHH, &P.PHJ, &P.PJH, &P.PJJ}) v->assign(nshell_entries, cplx{});

    // Step 1: the head and tail functions of every sort, spin and tail energy.
    std::vector<Functions> fn(at(P.nsort) * at(ns) * at(nk));
    // Sort, spin and kappa count from 1, with the sort running fastest.
    auto F = [&](int sort, int spin, int kappa) -> Functions& {
        return fn[at((sort - 1) + P.nsort * ((spin - 1) + ns * (kappa - 1)))];
    };
    // Two complex arrays at 16 bytes an element: nrad = 500, lmaxt = 3 with one spin and one tail
    // energy give 32 * 501 * 4 = 64128 bytes.
    double bytes = 0.0;
    for (int t = 1; t <= P.nsort; ++t)
        bytes += 2.0 * 16.0 * (in.sorts[at(t - 1)].nrad + 1.0) * (in.sorts[at(t - 1)].lmaxt + 1.0) * ns * nk;
    // The charge is a named local so that it lives as long as fn, which is read until the last
    // step.
    const engine::MemoryCharge charge(in.book, engine::MemoryBook::megabytes(bytes), "OVRPAR");
    std::vector<double> phi, dot;
    for (int t = 1; t <= P.nsort; ++t) {
        const OvrparSort& s = in.sorts[at(t - 1)];
        if (s.lmaxt < 0 || s.nrad < 0) continue;
        const std::size_t np = at(s.nrad + 1);
        for (int sp = 1; sp <= ns; ++sp)
            for (int k = 1; k <= nk; ++k) {
                // phi and dot are reused for every call, so their lengths are checked afresh each
                // time before the columns are read.
                in.radsol(t, sp, k, phi, dot);
                if (phi.size() < np * at(s.lmaxt + 1) || dot.size() < np * at(s.lmaxt + 1))
                    engine::stop_in("CHI_OVRPAR", {"The radial solutions of sort " + std::to_string(t) + " are too short."});
                Functions& f = F(t, sp, k);
                f.H.assign(np * at(s.lmaxt + 1), cplx{});
                f.J.assign(np * at(s.lmaxt + 1), cplx{});
                radial::HEAD_TAIL(
                    radial::RadialColumns{phi, dot, {}, {}, np}, s.lmaxt, s.nrad,
                    [&](int l) { return in.coefficients(l, t, k, sp); },
                    [&](int l, int i, const radial::HeadTailValue& v) {
                        f.H[at(i) + np * at(l)] = v.head;
                        f.J[at(i) + np * at(l)] = v.tail;
                    });
            }
        // Step 2: the overlaps of the sort.
        for (int s1 = 1; s1 <= ns; ++s1)
            for (int s2 = 1; s2 <= ns; ++s2)
                for (int k1 = 1; k1 <= nk; ++k1)
                    for (int k2 = 1; k2 <= nk; ++k2)
                        for (int l = 0; l <= s.lmaxt; ++l) {
                            const std::size_t e = P.sort_at(k1, l, k2, t, s1, s2);
                            // Each tail function in a product brings one factor X: at X = 0.5, HJ
                            // and JH are scaled by 0.5 and JJ by 0.25.
                            const double X = s.tail_scale[at(l)];
                            const bool b1 = s.in_basis(l, k1), b2 = s.in_basis(l, k2);
                            const cplx* H1 = F(t, s1, k1).H.data() + np * at(l);
                            const cplx* H2 = F(t, s2, k2).H.data() + np * at(l);
                            const cplx* J1 = F(t, s1, k1).J.data() + np * at(l);
                            const cplx* J2 = F(t, s2, k2).J.data() + np * at(l);
                            const auto c1 = in.coefficients(l, t, k1, s1), c2 = in.coefficients(l, t, k2, s2);
                            // With locpro equal to 1 no integral is taken; the overlap is the
                            // product of the two phi coefficients, the left one conjugated.
                            const bool phis = in.locpro == 1;
                            // Above the basis l the head overlaps stay zero.
                            if (l <= s.lmaxb) {
                                // A head counts only where its own tail energy is in the basis.
                                // Tails need no flag, which is why JH asks for b2 alone, HJ for b1
                                // alone and JJ for neither.
                                if (b1 && b2) P.HH[e] = phis ? std::conj(c1.head_phi) * c2.head_phi : overlap(s, H1, H2);
                                if (b2) P.JH[e] = X * (phis ? std::conj(c1.tail_phi) * c2.head_phi : overlap(s, J1, H2));
                                if (b1) P.HJ[e] = X * (phis ? std::conj(c1.head_phi) * c2.tail_phi : overlap(s, H1, J2));
                            }
                            // Stands outside the lmaxb test, so the tail overlaps are filled for
                            // every l up to lmaxt.
                            P.JJ[e] = X * X * (phis ? std::conj(c1.tail_phi) * c2.tail_phi : overlap(s, J1, J2));
                        }
    }
    // Step 3: the shell pairs.
    for (int block = 1; block <= in.norbs; ++block)
        for (int sp = 1; sp <= ns; ++sp) {
            // Block 1 pairs a spin with itself and any further block with the opposite one: for ns
            // = 2, sp = 1 gives sq = 2 and sp = 2 gives sq = 1.
            const int sq = block == 1 ? sp : ns + 1 - sp;
            for (int k1 = 1; k1 <= nk; ++k1)
                for (int i1 = 1; i1 <= P.nshell; ++i1)
                    for (int k2 = 1; k2 <= nk; ++k2)
                        for (int i2 = 1; i2 <= P.nshell; ++i2) {
                            const auto [a1, l1] = in.shells[at(i1 - 1)];
                            const auto [a2, l2] = in.shells[at(i2 - 1)];
                            // Shells name atoms; atom_sort leads from the atom to its sort, and
                            // both numbers count from 1.
                            const int t1 = in.atom_sort[at(a1 - 1)], t2 = in.atom_sort[at(a2 - 1)];
                            const OvrparSort& S1 = in.sorts[at(t1 - 1)];
                            const OvrparSort& S2 = in.sorts[at(t2 - 1)];
                            const std::size_t e = P.shell_at(k1, k2, i1, i2, sp, sq);
                            const bool b1 = S1.in_basis(l1, k1), b2 = S2.in_basis(l2, k2);
                            const double X1 = S1.tail_scale[at(l1)], X2 = S2.tail_scale[at(l2)];
                            if (t1 == t2 && l1 == l2) {
                                // The sort tables already carry the tail scales and the basis
                                // tests, so the values are copied without applying either again.
                                const std::size_t o = P.sort_at(k1, l1, k2, t1, sp, sq);
                                P.PHH[e] = P.HH[o];
                                P.PHJ[e] = P.HJ[o];
                                P.PJH[e] = P.JH[o];
                                P.PJJ[e] = P.JJ[o];
                            } else if (l1 == l2 && in.locpro == 0 && S1.znuc == S2.znuc && S1.smt == S2.smt &&
                                       S1.nrad == S2.nrad) {
                                // The equal nrad makes one column stride valid for both sorts. The
                                // integral runs on the mesh of S2, and the scales and basis tests
                                // must be applied here because the functions in fn are unscaled.
                                const std::size_t np = at(S2.nrad + 1);
                                const cplx* H1 = F(t1, sp, k1).H.data() + np * at(l1);
                                const cplx* J1 = F(t1, sp, k1).J.data() + np * at(l1);
                                const cplx* H2 = F(t2, sq, k2).H.data() + np * at(l2);
                                const cplx* J2 = F(t2, sq, k2).J.data() + np * at(l2);
                                P.PHH[e] = (b1 && b2) ? overlap(S2, H1, H2) : cplx{};
                                P.PJH[e] = b2 ? X1 * overlap(S2, J1, H2) : cplx{};
                                P.PHJ[e] = b1 ? X2 * overlap(S2, H1, J2) : cplx{};
                                P.PJJ[e] = X1 * X2 * overlap(S2, J1, J2);
                            } else {
                                // Also taken when l differs or when locpro is not 0 for two
                                // different sorts. X1 belongs to the left tail and X2 to the right
                                // one.
                                const auto c1 = in.coefficients(l1, t1, k1, sp), c2 = in.coefficients(l2, t2, k2, sq);
                                P.PHH[e] = (b1 && b2) ? std::conj(c1.head_phi) * c2.head_phi : cplx{};
                                P.PHJ[e] = b1 ? X2 * std::conj(c1.head_phi) * c2.tail_phi : cplx{};
                                P.PJH[e] = b2 ? X1 * std::conj(c1.tail_phi) * c2.head_phi : cplx{};
                                P.PJJ[e] = X1 * X2 * std::conj(c1.tail_phi) * c2.tail_phi;
                            }
                        }
        }
    return P;
}

}  // namespace chiq
