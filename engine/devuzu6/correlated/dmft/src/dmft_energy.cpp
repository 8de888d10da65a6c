/*
 * Sums the DMFT total energy from a band part, the frequency-dependent interaction, the static
 * interaction and the double counting, then checks, prints and keeps the result. The band part
 * runs over k-points, bands and frequency indices. The interaction parts run over the correlated
 * shells and are built from block traces, with the partner rule choosing the spin and sign of each
 * block. Settings, mesh, poles, weights and records come in through the input struct, so the
 * lattice sums and the impurity solution must already be there when VUR_ENERGY is called.
 */
#include "dmft_pass/dmft_energy.h"

#include "dmftmesh/frequency_mesh.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Two 1-based steps: the atom gives its sort, the sort gives its highest l. A negative result
// makes the callers below skip the atom.
int lmaxb_of(const PassSettings& s, int atom) { return s.sort_lmaxb[at(s.atom_sort[at(atom - 1)] - 1)]; }

// Re Tr_l[A B] over block l: sum over m, m' of A(m, m') B(m', m).
template <class A, class B>
double trace_product(int l, A&& a, B&& b) {
    // The sum stays complex until the end, because single products may have imaginary parts; just
    // the real part of the full trace is returned.
    cplx t{};
    for (int m2 = -l; m2 <= l; ++m2)
        for (int m1 = -l; m1 <= l; ++m1) t += a(harmonics::lblock_index(l, m1, m2)) * b(harmonics::lblock_index(l, m2, m1));
    return t.real();
}

}  // namespace

DmftEnergyTerms VUR_ENERGY(const DmftEnergyInput& in, impurity::KeptValues& kept) {
    if (in.check_abort) in.check_abort();
    const PassSettings& st = *in.settings;
    const numkernels::LocalMatrixShape& sh = *in.shape;
    const int nspin = st.nspin, norbs = st.norbs, nmsb = in.nmsb;
    const double T = in.temp;
    DmftEnergyTerms e;

    // Band terms.
    const LatticePoles& p = *in.poles;
    const GreenWeights& w = *in.weights;
    for (int ie = 0; ie <= nmsb + 1; ++ie)
        for (int k = 1; k <= p.nkp; ++k)
            for (int n = 1; n <= p.order(); ++n) {
                // Index nmsb + 1 is no Matsubara point but the static remainder: half the
                // occupation less the T-weighted sum wgrf0, added to the explicit frequency terms.
                // That is why the loop runs one past nmsb.
                const cplx x = ie <= nmsb ? T * in.mesh->smsb[at(ie)] * w.wgrf(n, k, ie)
                                          : 0.5 * w.wocc0(n, k) - T * w.wgrf0(n, k);
                // The same weight x multiplies the eigenvalue here and the bham element in the
                // next line, so esumk and eband differ just by that factor. Only eband enters the
                // total; esumk is printed and checked.
                e.esumk += 2.0 * (x * p.eigg(n, k, ie)).real();
                e.eband += 2.0 * (x * (*in.bham)(n, k, ie)).real();
            }

    // (spin of the partner block, factor) of block o and spin s.
    auto partner = [&](int s, int o) { return o == 1 ? std::pair{s, 1.0} : std::pair{nspin - s + 1, -0.5}; };
    auto correlated = [&](int a) { return st.correlated_atom[at(a - 1)] != 0; };

    // Frequency part of the interaction.  The local Green function holds
    // one spin's G in each spin channel; with one channel it stands for
    // both spins, as the occupation matrix of the static terms does, so its
    // term counts twice (a run with two equal channels gives the same).
    const double spins = 2.0 / nspin;
    for (int i = 0; i <= nmsb; ++i)
        for (int a = 1; a <= st.natom; ++a) {
            if (!correlated(a) || lmaxb_of(st, a) < 0) continue;
            const auto rec = in.record(i, a);
            const impurity::AtomSlice &sig = rec[0], &g = rec[1];
            for (int o = 1; o <= norbs; ++o)
                for (int s = 1; s <= nspin; ++s) {
                    // sp is a copy, not a binding: the lambda below captures it.
                    const auto [sp_, d] = partner(s, o);
                    const int sp = sp_;
                    for (int l = 0; l <= lmaxb_of(st, a); ++l) {
                        if (!st.correlated_shell(l, a)) continue;
                        // The static limit sinf is taken off the self-energy first, as its share
                        // is added in the static part below. Without the subtraction it would be
                        // counted twice.
                        e.eintw += spins * T * in.mesh->smsb[at(i)] * d *
                                   trace_product(l, [&](int x) { return g(x, s, o); },
                                                 [&](int x) { return sig(x, sp, o) - in.sinf[sh.index(x, a, sp, o)]; });
                    }
                }
        }

    // Static part and double counting.
    for (int b = 1; b <= st.natom; ++b) {
        if (!correlated(b) || lmaxb_of(st, b) < 0) continue;
        const AtomCoulomb cm = in.coulomb(b);
        auto occ = [&](int x, int s, int o) { return in.dhub[sh.index(x, b, s, o)]; };
        for (int l = 0; l <= lmaxb_of(st, b); ++l) {
            if (!st.correlated_shell(l, b)) continue;
            auto ntr = [&](int s) {
                cplx t{};
                for (int m = -l; m <= l; ++m) t += occ(harmonics::lblock_index(l, m, m), s, 1);
                return t;
            };
            // With one spin channel the occupations stand for both spins, so pair terms are scaled
            // by c and linear terms by h. For nspin 1 these are 0.25 and 0.5, for nspin 2 both are
            // 1.
            const double c = nspin * nspin / 4.0, h = nspin / 2.0;
            const int solver = in.solver(l, b), dcount = in.dcount(l, b);
            auto trace_terms = [&](std::span<const cplx> v) {
                double sum = 0.0;
                for (int o = 1; o <= norbs; ++o)
                    for (int s = 1; s <= nspin; ++s) {
                        // For nspin 2, s = 1 and o = 2 this gives sp = 2 and q = -0.5; for o = 1
                        // the spin is kept and q is 1.
                        const auto [sp_, q] = partner(s, o);
                        const int sp = sp_;
                        sum += 0.5 * q *
                               trace_product(l, [&](int x) { return v[sh.index(x, b, sp, o)]; },
                                             [&](int x) { return occ(x, s, o); });
                    }
                return sum;
            };
            // Code 11 contracts the occupations with the Coulomb elements directly, at (2l+1)^4
            // steps, or 625 for l = 2. Higher codes use half the trace of sinf with the
            // occupations, and lower ones add no static term. The double counting below is chosen
            // separately from this.
            if (solver == 11) {
                for (int m1 = -l; m1 <= l; ++m1)
                    for (int m2 = -l; m2 <= l; ++m2)
                        for (int m3 = -l; m3 <= l; ++m3)
                            for (int m4 = -l; m4 <= l; ++m4) {
                                const int R = harmonics::lblock_index(l, m1, m2), S = harmonics::lblock_index(l, m3, m4);
                                const double ud = cm.direct(R, S), ux = cm.exchange(R, S);
                                // Unlike spins meet the direct element alone, like spins the
                                // direct less the exchange one, with one half because the loops
                                // visit each pair in both orders.
                                e.eints += c * ud * (occ(S, nspin, 1) * occ(R, 1, 1)).real() +
                                           0.5 * c * (ud - ux) *
                                               ((occ(R, 1, 1) * occ(S, 1, 1)).real() +
                                                (occ(R, nspin, 1) * occ(S, nspin, 1)).real());
                                if (norbs == 2)
                                    e.eints += 0.25 * ux *
                                               ((occ(S, nspin, 2) * occ(R, 1, 2)).real() + (occ(S, 1, 2) * occ(R, nspin, 2)).real());
                            }
            } else if (solver > 11) {
                e.eints += trace_terms(in.sinf);
            }
            const double U = cm.u(l), J = cm.j(l), alpha = in.aconst(l, b);
            // Example with 4 electrons in each of two channels: the first line takes off 16 U + 16
            // (U - J), the second adds 8 alpha (U - J). One channel holding 8 gives the same,
            // through c = 0.25 and h = 0.5.
            if (dcount == 11) {
                const cplx n1 = ntr(1), n2 = ntr(nspin);
                e.edbc1 -= U * c * (n2 * n1).real() + 0.5 * (U - J) * c * ((n1 * n1).real() + (n2 * n2).real());
                e.edbc1 += alpha * (U - J) * h * (n1.real() + n2.real());
            } else if (dcount == 12) {
                // This form sees just the total n, so a spin polarisation does not change it. For
                // n = 8 it equals the form above at equal spins: 16 U + 16 (U - J).
                cplx n{};
                for (int s = 1; s <= nspin; ++s) n += ntr(s);
                e.edbc1 -= 0.25 * U * (n * n).real() + 0.25 * (U - J) * (n * n).real();
                e.edbc1 += alpha * (U - J) * n.real();
            } else if (dcount > 19) {
                e.edbc1 -= trace_terms(in.vdbc);
            }
        }
    }

    e.eint = e.eintw + e.eints + e.edbc1;
    e.etot = e.eband + e.eint;
    // A NaN or infinity in eintw, eints or edbc1 carries into eint, so these four sums cover the
    // parts as well.
    for (double v : {e.eband, e.esumk, e.eint, e.etot})
        if (!std::isfinite(v))
            engine::stop_in("VUR_ENERGY", {" The DMFT energy is not a number."}, "<VUR_ENERGY>:: Energy is not a number");

    using kernels::format_G;
    const std::string stars(51, '*');
    engine::write_line(" DMFT ENERGY CONTRIBUTIONS -------------------->");
    engine::write_line(" Eband,Esumk ==" + format_G(e.eband, 14, 7) + " " + format_G(e.esumk, 14, 7));
    engine::write_line(" EintW,EintS ==" + format_G(e.eintw, 14, 7) + " " + format_G(e.eints, 14, 7));
    engine::write_line(" Edbc1,Edbc2 ==" + format_G(e.edbc1, 14, 7));
    engine::write_line(" " + stars);
    engine::write_line(" *     DMFT BAND ENERGY  =" + format_G(e.eband, 20, 14) + "     *");
    engine::write_line(" *     DMFT INT. ENERGY  =" + format_G(e.eint, 20, 14) + "     *");
    engine::write_line(" *     DMFT TOTAL ENERGY =" + format_G(e.etot, 20, 14) + "     *");
    engine::write_line(" " + stars);
    if (in.check_abort) in.check_abort();
    // The keeper is handed a local copy, so the returned e.etot stays what was summed here.
    double total = e.etot;
    impurity::VUR_KEEPVAL(kept, total, 1);
    return e;
}

}  // namespace devuzu6
