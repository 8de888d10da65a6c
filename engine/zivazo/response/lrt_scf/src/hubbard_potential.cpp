/*
 * Adds the first-order Hubbard potential to dv, atom by atom, from the first-order density matrix
 * dd. For each spin and l, traces of dd feed the double-counting terms, while the full l block of
 * dd is contracted with the Coulomb and exchange matrices. Contributions are accumulated, so dv
 * must hold valid values on entry; schemes other than LDAC and LDAU leave it untouched.
 */
#include "lrt_scf/hubbard_potential.h"

#include "engine/run_stop.h"
#include "harmonics/coulomb.h"
#include "harmonics/lblock.h"

namespace lrt_scf {

using zivazo::hub::cplx;
using zivazo::hub::LocalSet;

namespace {

cplx trace(const LocalSet& d, int l, int atom, int s, int b) {
    cplx t{};
    for (int m = -l; m <= l; ++m) t += d(harmonics::lblock_index(l, m, m), atom, s, b);
    return t;
}

}  // namespace

void LRT_HUBPOT(const zivazo::hub::HubState& hub, const zivazo::hub::HubRunInputs& run,
                const harmonics::GauntTable& gaunt, const LocalSet& dd, LocalSet& dv, engine::MemoryBook* book) {
    if (hub.ctrl.scheme != zivazo::hub::SCHEME_LDAC && hub.ctrl.scheme != zivazo::hub::SCHEME_LDAU) return;
    // Held as double so that the size products below are formed in floating point instead of int.
    const double nlb = harmonics::lblock_length(run.lmax()), nl = run.lmax() + 1;
    engine::MemoryCharge charge(
        book,
        engine::MemoryBook::megabytes(8.0 * (2 * nlb * nlb + 2 * nl * nl) + 16.0 * nl * run.natom * (run.nspin * run.norbs + 1)),
        "HUB_HUBPOT");
    const zivazo::hub::CorrTables& corr = hub.corr;
    const int nspin = run.nspin, norbs = run.norbs;
    const double n = nspin;
    for (int atom = 1; atom <= run.natom; ++atom) {
        const int L = run.lmaxb_of_atom(atom);
        if (L < 0) continue;
        const harmonics::AtomCoulomb w = harmonics::atom_coulomb(
            run.lmax(), L, [&](int l) -> const std::vector<double>& { return corr.slater(l, atom); }, gaunt);
        for (int s = 1; s <= nspin; ++s) {
            // The opposite spin: 1 gives 2 and 2 gives 1. With a single spin it is s itself, and
            // the factor n * 0.5 = 0.5 then shares the summed density between both spin
            // directions; with two spins that factor is 1.
            const int so = nspin == 2 ? 3 - s : s;
            for (int l = 0; l <= L; ++l) {
                const int cs = corr.sigmai(l, atom), cd = corr.dcount(l, atom);
                if (cd >= 40) engine::TERMINATE("Wrong double counting for this MODE");
                const double U = w.U(l), J = w.J(l);
                const cplx T = trace(dd, l, atom, s, 1), To = trace(dd, l, atom, so, 1);
                cplx S{};
                for (int sp = 1; sp <= nspin; ++sp) S += trace(dd, l, atom, sp, 1);
                const cplx Tflip = norbs == 2 ? trace(dd, l, atom, so, 2) : cplx{};
                for (int m2 = -l; m2 <= l; ++m2)
                    for (int m1 = -l; m1 <= l; ++m1) {
                        const int e = harmonics::lblock_index(l, m1, m2);
                        // Every m1, m2 element couples to all elements q of the same l, never to
                        // another l. The opposite spin enters through u alone, the same spin
                        // through u - x, and the second orbital component through exchange only.
                        if (cs == 11 || cs == 12)
                            for (int q = harmonics::lblock_offset(l); q < harmonics::lblock_offset(l + 1); ++q) {
                                dv(e, atom, s, 1) += n * 0.5 * (w.u(e, q) * dd(q, atom, so, 1) + (w.u(e, q) - w.x(e, q)) * dd(q, atom, s, 1));
                                if (norbs == 2) dv(e, atom, s, 2) -= w.x(e, q) * dd(q, atom, so, 2);
                            }
                        // Double counting acts on the diagonal only, and it is applied whatever cs
                        // is.
                        if (m1 != m2) continue;
                        const double frac = 1.0 / (2.0 * (2 * l + 1));
                        // Codes 11, 13, 21 and 23 use the traces per spin, the even ones the spin
                        // sum S. With two spins, U = 4, J = 1, T = 0.1 and To = 0.2, code 11 adds
                        // -(0.8 + 0.3) = -1.1, and code 12 with S = 0.3 adds -0.5 * (1.2 + 0.9) =
                        // -1.05. The twenties give back a part scaled by frac, which is 1/10 for l
                        // = 2.
                        switch (cd) {
                            case 11: case 13:
                                dv(e, atom, s, 1) += -n * 0.5 * (U * To + (U - J) * T);
                                if (norbs == 2) dv(e, atom, s, 2) += J * Tflip;
                                break;
                            case 12: case 14: dv(e, atom, s, 1) += -0.5 * (U * S + (U - J) * S); break;
                            case 21: case 23:
                                dv(e, atom, s, 1) += -n * 0.5 * (U * To + (U - J) * T) + n * (U - J) * T * frac;
                                if (norbs == 2) dv(e, atom, s, 2) += J * Tflip;
                                break;
                            case 22: case 24: dv(e, atom, s, 1) += -0.5 * (U * S + (U - J) * S) + (U - J) * S * frac; break;
                            default: break;
                        }
                    }
            }
        }
    }
}

}  // namespace lrt_scf
