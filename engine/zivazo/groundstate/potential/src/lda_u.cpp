/*
 * Builds the Hubbard potential and its double counting from the local density matrices, and
 * evaluates the matching energy. HUB_HUBPOT works in three passes: it fills the matrices shell by
 * shell, adds the initial splitting and freezes chosen shells, then reports matrices that are not
 * hermitian. The second pass changes the shell's codes and splitting in the shared state, so a
 * later call can act differently from the first. FRC_HUBRENER reads the same matrices and codes
 * without changing them and returns the correction to the total energy. Both do nothing for
 * schemes other than the two accepted by acts_on.
 */
#include "potential/lda_u.h"

#include "engine/run_stop.h"
#include "harmonics/coulomb.h"
#include "harmonics/lblock.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"

#include <cmath>
#include <string>
#include <vector>

namespace potential {

using zivazo::hub::cplx;
using zivazo::hub::HubRunInputs;
using zivazo::hub::HubState;
using zivazo::hub::LocalSet;

namespace {

bool acts_on(int scheme) { return scheme == zivazo::hub::SCHEME_LDAC || scheme == zivazo::hub::SCHEME_LDAU; }

// The interaction matrices and traces of one atom.
using AtomWork = harmonics::AtomCoulomb;

// Gathers the interaction tables u and x and the shell values U and J for one atom, which
// potential and energy share. The callback's return type is spelled out as a reference because a
// deduced one would copy the vector.
AtomWork interaction(const HubState& hub, const HubRunInputs& run, int atom, const harmonics::GauntTable& gaunt) {
    return harmonics::atom_coulomb(run.lmax(), run.lmaxb_of_atom(atom),
                                   [&](int l) -> const std::vector<double>& { return hub.corr.slater(l, atom); }, gaunt);
}

// Trace of the diagonal of block l.
cplx trace(const LocalSet& d, int l, int atom, int s, int b) {
    // Sums the 2l + 1 diagonal elements for spin s and block b, both counted from 1; for l = 2
    // that is five terms.
    cplx t{};
    for (int m = -l; m <= l; ++m) t += d(harmonics::lblock_index(l, m, m), atom, s, b);
    return t;
}

double work_megabytes(const HubRunInputs& run) {
    const double nlb = harmonics::lblock_length(run.lmax()), nl = run.lmax() + 1;
    // Bytes for two pairs of real tables at 8 bytes an element, plus complex traces at 16.
    const double n = 8.0 * (2 * nlb * nlb + 2 * nl * nl) + 16.0 * nl * run.natom * (run.nspin * run.norbs + 1);
    return engine::MemoryBook::megabytes(n);
}

}  // namespace

// The first pass must come before the splitting, because it clears V and would wipe out what the
// splitting added.
void HUB_HUBPOT(HubState& hub, const HubRunInputs& run, const harmonics::GauntTable& gaunt, engine::MemoryBook* book,
                const std::function<void()>& check_abort) {
    if (check_abort) check_abort();
    if (!acts_on(hub.ctrl.scheme)) return;
    engine::MemoryCharge charge(book, work_megabytes(run), "HUB_HUBPOT");
    LocalSet& D = hub.mats.local[zivazo::hub::DHUB];
    LocalSet& V = hub.mats.local[zivazo::hub::VHUB];
    LocalSet& Vdc = hub.mats.local[zivazo::hub::VDBC];
    const LocalSet& Vc = hub.mats.local[zivazo::hub::VCNS];
    zivazo::hub::CorrTables& corr = hub.corr;
    const int nspin = run.nspin, norbs = run.norbs;

    for (int atom = 1; atom <= run.natom; ++atom) {
        const int L = run.lmaxb_of_atom(atom);
        const AtomWork w = interaction(hub, run, atom, gaunt);
        for (int s = 1; s <= nspin; ++s) {
            // The opposite spin: 1 gives 2 and 2 gives 1. With a single spin it is the spin
            // itself, and the factor n/2 below makes up for the doubled occupation.
            const int so = nspin == 2 ? 3 - s : s;
            for (int l = 0; l <= L; ++l) {
                const int cs = corr.sigmai(l, atom), cd = corr.dcount(l, atom);
                // Codes from 40 up have no case in the switch below and end the run.
                if (cd >= 40) engine::TERMINATE("Wrong double counting for this MODE");
                const double U = w.U(l), J = w.J(l), a = corr.aconst(l, atom), n = nspin;
                // Spin traces of block 1. With U = 4 and J = 1, two spins of 3 give 4 * 3 + 3 * 3
                // = 21 in the double counting, and one spin holding 6 gives (1/2)(24 + 18) = 21
                // too.
                const cplx Ns = trace(D, l, atom, s, 1), Nso = trace(D, l, atom, so, 1);
                cplx N{};
                for (int sp = 1; sp <= nspin; ++sp) N += trace(D, l, atom, sp, 1);
                for (int m2 = -l; m2 <= l; ++m2)
                    for (int m1 = -l; m1 <= l; ++m1) {
                        const int e = harmonics::lblock_index(l, m1, m2);
                        // Code 41 keeps the shell's potential from earlier, and code 30 its double
                        // counting. Otherwise the element is cleared before the sums add to it.
                        // With norbs == 1 both assignments hit the same element.
                        if (cs != 41) V(e, atom, s, 1) = V(e, atom, s, norbs) = 0.0;
                        if (cd != 30) Vdc(e, atom, s, 1) = Vdc(e, atom, s, norbs) = 0.0;
                        // Codes other than these two add nothing, so V stays at zero, or at its
                        // kept value for 41.
                        if (cs == 11 || cs == 12)
                            for (int q = harmonics::lblock_offset(l); q < harmonics::lblock_offset(l + 1); ++q) {
                                // The opposite spin enters through u alone, the same spin through
                                // u - x, so exchange acts between equal spins.
                                V(e, atom, s, 1) += (n / 2.0) * (w.u(e, q) * D(q, atom, so, 1) + (w.u(e, q) - w.x(e, q)) * D(q, atom, s, 1));
                                // The spin-flip block has the exchange term alone, taken from the
                                // flipped block of the other spin.
                                if (norbs == 2) V(e, atom, s, 2) -= w.x(e, q) * D(q, atom, so, 2);
                            }
                        // Double counting sits on the diagonal. The test comes after the
                        // interaction sums, which off-diagonal elements need too.
                        if (m1 != m2) continue;
                        cplx dc{};
                        switch (cd) {
                            // Uses the spin's own occupation. U = 4, J = 1, a = 0.5, Ns = 3, Nso =
                            // 2 and two spins give 8 + 9 - 1.5 = 15.5.
                            case 11: case 13: dc = (n / 2.0) * (U * Nso + (U - J) * Ns) - a * (U - J); break;
                            // Uses the total N, so both spins get the same value: N = 5 with the
                            // same numbers gives 10 + 7.5 - 1.5 = 16.
                            case 12: case 14: dc = U * N / 2.0 + (U - J) * N / 2.0 - a * (U - J); break;
                            // Replaces the constant a by half the mean occupation of an orbital.
                            // For l = 2 the same numbers give 17 - 1.8 = 15.2.
                            case 21: case 23: dc = (n / 2.0) * (U * Nso + (U - J) * Ns) - n * (U - J) * Ns / (2.0 * (2 * l + 1)); break;
                            // The same replacement with the total N: 17.5 - 1.5 = 16 for l = 2.
                            case 22: case 24: dc = U * N / 2.0 + (U - J) * N / 2.0 - (U - J) * N / (2.0 * (2 * l + 1)); break;
                            default: break;
                        }
                        Vdc(e, atom, s, 1) += dc;
                        // The forms that depend on spin also need a spin-flip part; those built
                        // from the total N have none.
                        if (norbs == 2 && (cd == 11 || cd == 13 || cd == 21 || cd == 23))
                            Vdc(e, atom, s, 2) -= J * trace(D, l, atom, so, 2);
                    }
            }
        }
    }

    // Initial splitting (once, unless "always") and fixed shells.
    for (int atom = 1; atom <= run.natom; ++atom) {
        // An empty catom list means that no atom is marked, and it must be tested before the
        // element is read.
        if (corr.catom.empty() || corr.catom[static_cast<std::size_t>(atom - 1)] != 1) continue;
        for (int l = 0; l <= run.lmaxb_of_atom(atom); ++l) {
            if (corr.cshell(l, atom) == 0) continue;
            const double S = corr.split(l, atom);
            const zivazo::hub::Axis& ax = corr.axmag(l, atom);
            for (int m = -l; m <= l; ++m) {
                const int e = harmonics::lblock_index(l, m, m);
                // Splits the spins along the shell's axis: S = 0.1 on the z axis shifts the first
                // spin by 0.1 and the last by -0.1. With one spin the two lines cancel.
                V(e, atom, 1, 1) += S * ax[2];
                V(e, atom, nspin, 1) -= S * ax[2];
                if (norbs == 2) {
                    // The two spin-flip entries are complex conjugates for real S, which keeps the
                    // whole matrix hermitian.
                    V(e, atom, 1, 2) += S * cplx(ax[0], -ax[1]);
                    V(e, atom, nspin, 2) += S * cplx(ax[0], ax[1]);
                }
            }
            // A zeroed split makes the addition above vanish at later calls; ispl equal to 1 keeps
            // it.
            if (corr.ispl(l, atom) != 1) corr.split(l, atom) = 0.0;
            if (corr.fixsig(l, atom) == 1) {
                // Takes effect at the next call, where 41 and 30 make the first pass leave V and
                // Vdc as they are now.
                corr.sigmai(l, atom) = 41;
                corr.dcount(l, atom) = 30;
            }
        }
    }

    // Hermiticity of the matrices the band problem is built from.
    for (int atom = 1; atom <= run.natom; ++atom) {
        if (corr.catom.empty() || corr.catom[static_cast<std::size_t>(atom - 1)] != 1) continue;
        for (int l = 0; l <= run.lmaxb_of_atom(atom); ++l) {
            if (corr.cshell(l, atom) == 0) continue;
            for (int b = 1; b <= norbs; ++b)
                for (int s = 1; s <= nspin; ++s) {
                    // In block 2 the hermitian partner belongs to the other spin, in block 1 to
                    // the same spin.
                    const int sp = b == 1 ? s : nspin + 1 - s;
                    for (int m1 = -l; m1 <= l; ++m1)
                        for (int m2 = -l; m2 <= l; ++m2) {
                            const std::pair<const char*, const LocalSet*> mats[] = {
                                {"Dhub", &D}, {"Vhub", &V}, {"Vcns", &Vc}};
                            for (const auto& [name, mat] : mats) {
                                const cplx a1 = (*mat)(harmonics::lblock_index(l, m2, m1), atom, sp, b);
                                const cplx a2 = (*mat)(harmonics::lblock_index(l, m1, m2), atom, s, b);
                                // The limit is absolute. A breach is printed and the run goes on;
                                // since both orders of m1 and m2 are visited, an off-diagonal one
                                // appears twice.
                                if (std::abs(std::conj(a1) - a2) > 1e-5) {
                                    engine::write_line(std::string(" ") + name + " is not hermitian! == " +
                                                       kernels::list_directed_int(m1) + kernels::list_directed_int(m2) +
                                                       kernels::list_directed_int(atom));
                                    engine::write_line(" " + kernels::list_directed_complex(a1) + " " +
                                                       kernels::list_directed_complex(a2));
                                }
                            }
                        }
                }
        }
    }
}

// The value returned is meant to be added to an energy that already holds the band term, so the
// part counted there is taken off.
double FRC_HUBRENER(const HubState& hub, const HubRunInputs& run, const harmonics::GauntTable& gaunt,
                    engine::MemoryBook* book, bool exponent_form) {
    if (!acts_on(hub.ctrl.scheme)) return 0.0;
    engine::MemoryCharge charge(book, work_megabytes(run), "FRC_HUBRENER");
    const LocalSet& D = hub.mats.local[zivazo::hub::DHUB];
    const LocalSet& V = hub.mats.local[zivazo::hub::VHUB];
    const LocalSet& Vdc = hub.mats.local[zivazo::hub::VDBC];
    const LocalSet& Vc = hub.mats.local[zivazo::hub::VCNS];
    const zivazo::hub::CorrTables& corr = hub.corr;
    const int nspin = run.nspin, norbs = run.norbs, N = nspin;
    double eint = 0.0, ebnd = 0.0, ecns = 0.0;

    for (int atom = 1; atom <= run.natom; ++atom) {
        const int L = run.lmaxb_of_atom(atom);
        const AtomWork w = interaction(hub, run, atom, gaunt);
        for (int l = 0; l <= L; ++l) {
            const int cs = corr.sigmai(l, atom), cd = corr.dcount(l, atom);
            if (cd >= 20) {
                // No energy form of this double counting: the shell is left
                // out, the others keep their energy.
                engine::message_from("FRC_HUBRENER", {"The Hubbard energy leaves out shell l = " + std::to_string(l) +
                                                      " of atom " + std::to_string(atom) + " (double counting " +
                                                      std::to_string(cd) + ")."});
                continue;
            }
            // 1 for two spins and 1/4 for one, where both factors of a product hold the full
            // occupation: 4 * 3 * 3 = 36 equals (1/4) * 4 * 6 * 6.
            const double c = nspin * nspin / 4.0;
            double shell = 0.0;
            const int b0 = harmonics::lblock_offset(l), b1 = harmonics::lblock_offset(l + 1);
            if (cs == 11 || cs == 12)
                for (int e = b0; e < b1; ++e)
                    for (int q = b0; q < b1; ++q) {
                        const cplx d1q = D(q, atom, 1, 1), dnq = D(q, atom, N, 1), d1e = D(e, atom, 1, 1), dne = D(e, atom, N, 1);
                        // Opposite spins interact through u, equal spins through u - x with half
                        // weight because each pair is met twice.
                        shell += c * w.u(e, q) * (d1q * dne).real() +
                                 (c / 2.0) * (w.u(e, q) - w.x(e, q)) * (d1q * d1e + dnq * dne).real();
                        if (norbs == 2) {
                            const cplx pq = D(q, atom, 1, 2), qq = D(q, atom, N, 2), pe = D(e, atom, 1, 2), qe = D(e, atom, N, 2);
                            shell -= 0.5 * w.x(e, q) * (qq * pe + pq * qe).real();
                        }
                    }
            const double U = w.U(l), J = w.J(l), a = corr.aconst(l, atom), n = nspin;
            const cplx T1 = trace(D, l, atom, 1, 1), TN = trace(D, l, atom, N, 1);
            cplx Nt{};
            for (int s = 1; s <= nspin; ++s) Nt += trace(D, l, atom, s, 1);
            if (cd == 11 || cd == 13) {
                // For two spins its derivative by a spin's trace is the double-counting potential
                // of codes 11 and 13. U = 4, J = 1, a = 0.5 with traces 3 and 2 give 24 + 19.5 -
                // 7.5 = 36. It is subtracted from the shell's interaction energy.
                shell -= c * U * (T1 * TN).real() + (c / 2.0) * (U - J) * (T1 * T1 + TN * TN).real() -
                         a * (U - J) * (n / 2.0) * (T1 + TN).real();
                if (norbs == 2) shell += J * (trace(D, l, atom, 1, 2) * trace(D, l, atom, N, 2)).real();
            } else if (cd == 12 || cd == 14) {
                // The counterpart for the total N, whose derivative is the potential of codes 12
                // and 14; N = 5 gives 25 + 18.75 - 7.5 = 36.25.
                shell -= U * (Nt * Nt).real() / 4.0 + (U - J) * (Nt * Nt).real() / 4.0 - a * (U - J) * Nt.real();
            }
            eint += shell;
        }
        for (int b = 1; b <= norbs; ++b)
            for (int s = 1; s <= nspin; ++s)
                for (int e = 0; e < harmonics::lblock_length(L); ++e) {
                    // The part of the band energy due to V - Vdc, summed over the flat index of
                    // all blocks up to L.
                    ebnd += ((V(e, atom, s, b) - Vdc(e, atom, s, b)) * D(e, atom, s, b)).real();
                    ecns += (Vc(e, atom, s, b) * D(e, atom, s, b)).real();
                }
    }
    // Checked before printing, so a broken value stops the run instead of entering the total
    // energy.
    if (!std::isfinite(eint) || !std::isfinite(ebnd) || !std::isfinite(ecns))
        engine::stop_in("FRC_HUBRENER", {"The Hubbard energy is not a number."});
    const auto number = [exponent_form](double v) {
        return exponent_form ? kernels::format_E(v, 14, 7) : kernels::format_G(v, 14, 7);
    };
    // The constrained scheme returns just the energy of the constraining potential with reversed
    // sign; eint and ebnd are not used.
    if (hub.ctrl.scheme == zivazo::hub::SCHEME_LDAC) {
        engine::write_line(" E{ext} : due to constrain " + number(ecns));
        return -ecns;
    }
    engine::write_line(" E{hub} : Et,bnd-parts are " + number(eint) + " " + number(ebnd));
    return eint - ebnd;
}

}  // namespace potential
