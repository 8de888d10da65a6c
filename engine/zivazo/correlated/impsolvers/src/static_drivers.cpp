// The two drivers that solve no atomic problem: the static mean-field
// (Hartree-Fock) solver and the self-energy taken from the data the cycle
// holds.  Both return Sigma(oo) chosen by sigmai, the impurity levels and
// the double counting by dcount.
#include "driver_frame.h"
#include "impsolvers/run_configuration.h"

#include "impsolvers/double_counting.h"
#include "impsolvers/drivers.h"
#include "impsolvers/hartree_fock.h"

#include "engine/run_stop.h"
#include "hubfile/hub_state.h"
#include "kernels/list_directed.h"
#include "numlib/cfinv.h"

#include <cmath>

namespace impsolvers {

// Direct minus exchange contraction of V with the occupation matrix. n and the result are indexed
// within the run from 1 to m, V by shell position, hence the translation through run.position. The
// sums stay inside the run, so orbitals of other runs add nothing.
impurity::ShellMatrix hartree_fock(const Interaction& V, const impurity::RunOrbitals& run, const impurity::ShellMatrix& n) {
    const int m = run.size();
    impurity::ShellMatrix r(m);
    detail::for_pairs(m, [&](int i, int j) {
        cplx sum{};
        const int pi = run.position(i), pj = run.position(j);
        for (int k = 1; k <= m; ++k)
            for (int l = 1; l <= m; ++l) {
                const int pk = run.position(k), pl = run.position(l);
                sum += (V(pi, pk, pj, pl) - V(pi, pk, pl, pj)) * n(k, l);
            }
        r(i, j) = sum;
    });
    return r;
}

namespace {

using detail::for_pairs;
using impurity::ShellMatrix;

// The double counting of a pair by dcount for the codes of the two formulas
// and of fixlev; false when the code leaves the pair to the caller.
bool formula_double_counting(int dcount, double h, double u, double j, double a, int ndeg, double xs, double xo,
                             cplx& value) {
    // The range selects the formula and the last digit, which the callers test first, the
    // occupations: 12 is the first formula with spin-averaged ones. On false, value is left
    // untouched.
    if (dcount >= 11 && dcount <= 14) value = dc_around_constant(h, u, j, a, xs, xo);
    else if (dcount >= 21 && dcount <= 24) value = dc_around_shell(h, u, j, ndeg, xs, xo);
    else return false;
    return true;
}

}  // namespace

// Treats each run on its own: gathers its blocks, picks the static self-energy, derives levels and
// double counting from it, adds the energies and writes the blocks back. The energies are added to
// what e already holds, so they accumulate over runs.
void IMP_IMPFOCK(int l, int atom, impurity::ShellProblem& p, impurity::ImpurityEnergies& e, const DriverSettings& s,
                 const CorrTables& corr) {
    if (s.check_abort) s.check_abort();
    const detail::ShellChoices c = detail::shell_choices(l, atom, corr);
    const int ndeg = 4 * l + 2, N = s.nmsc;
    // The factor h turns a channel's occupation into that of one spin. Half an electron per spin
    // in an s shell gives 1 * 0.5 with two channels, and 0.5 * 1 with one, which holds both spins.
    const double mu = s.chem, h = s.nspin * 0.5, u = p.uavg, j = p.javg, a = c.aconst;
    const Interaction V{p.umat, ndeg};
    const auto& runs = corr.kstates(l, atom);
    for (int irun = 1; irun <= corr.imprun(l, atom) && irun <= static_cast<int>(runs.size()); ++irun) {
        const impurity::RunOrbitals run(runs[static_cast<std::size_t>(irun - 1)]);
        if (run.empty()) continue;
        const int m = run.size();
        const ShellMatrix n = run.gather(p.occupation), eloc = run.gather(p.local_levels),
                          siginf = run.gather(p.sigma_inf);
        // Starts from the double counting held, so a dcount code that no branch below handles
        // keeps it.
        ShellMatrix vdc = run.gather(p.double_counting), eimp(m), s0(m);
        // Positions up to 2l+1 are the first spin and the rest the second; with one channel
        // everything is counted in slot 1.
        auto spin = [&](int i) { return s.nspin == 1 ? 1 : (run.position(i) <= 2 * l + 1 ? 1 : 2); };
        auto other = [&](int sp) { return s.nspin == 1 ? 1 : 3 - sp; };
        std::vector<double> o1(3, 0.0);
        for (int i = 1; i <= m; ++i) o1[static_cast<std::size_t>(spin(i))] += n(i, i).real();
        const std::vector<double> o2 = spin_average(o1, s.nspin);
        // Indexed by the last digit of dcount: 1 and 3 take the occupations by spin, 2 and 4 their
        // spin average. Slot 0 is null and must not be dereferenced.
        const std::vector<double>* sets[5] = {nullptr, &o1, &o2, &o1, &o2};

        ShellMatrix lvl(m), r2(m);
        // Taken before vdc is overwritten, for dcount 40. There the new diagonal becomes the old
        // one plus s0 - siginf: 0.2 held, s0 = 0.5 and siginf = 0.4 give 0.3, which keeps the
        // total level in place.
        for_pairs(m, [&](int i, int k) { lvl(i, k) = eloc(i, k) + vdc(i, k) - siginf(i, k); });
        for (int i = 1; i <= m; ++i) {
            const int sp = spin(i), so = other(sp);
            // Mean field of the other spin plus that of the same spin without the orbital's own
            // share. With u = 1, j = 0.2, two channels and 0.5 in each spin of an s shell this is
            // 0.5 + 0.8 * (0.5 - 0.5) = 0.5.
            r2(i, i) = h * u * o1[static_cast<std::size_t>(so)] + (u - j) * (h * o1[static_cast<std::size_t>(sp)] - n(i, i).real()) -
                       cplx(0.0, 1.0) * (u - j) * n(i, i).imag();
        }
        const int si = c.sigmai;
        const bool full = si == 11 || si == 12, mean = si == 21 || si == 22;
        const bool given = si == 31 || si == 32 || si == 41 || si == 42;
        // "none" (and any other code) selects no candidate: the static
        // self-energy is then zero, and the run is told so.
        if (full) s0 = hartree_fock(V, run, n);
        else if (mean) s0 = r2;
        else if (given) s0 = siginf;
        else
            engine::warning_from("IMP_IMPFOCK", {" Sigma(oo) choice none: the static self-energy of the shell is zero."});

        for_pairs(m, [&](int i, int k) {
            const bool d = i == k;
            // Set first, because the branch for dcount 40 below reads eimp of the same pair.
            eimp(i, k) = eloc(i, k) - (d ? mu : 0.0) - s0(i, k);
            const int sp = spin(i), so = other(sp);
            const int dc = c.dcount;
            cplx value{};
            // The digit test must stay in front: it guards the index into sets and keeps codes
            // such as 40 off the null slot. The formulas give diagonal terms only, so off-diagonal
            // ones are set to zero.
            if (dc % 10 >= 1 && dc % 10 <= 4 &&
                formula_double_counting(dc, h, u, j, a, m, (*sets[dc % 10])[static_cast<std::size_t>(sp)],
                                        (*sets[dc % 10])[static_cast<std::size_t>(so)], value))
                vdc(i, k) = d ? value : 0.0;
            else if (dc == 40) vdc(i, k) = d ? lvl(i, i) - mu - eimp(i, i) : 0.0;
            else if (dc == 50 || dc == 60) vdc(i, k) = s0(i, k);
        });

        // Energies, pair by pair.
        for_pairs(m, [&](int i, int k) {
            const bool d = i == k;
            const int sp = spin(i), so = other(sp);
            if (full) {
                // Contracts V with two occupation matrices directly instead of going through s0;
                // the factor 0.5 below makes up for each pair of electrons being met twice.
                double sum = 0.0;
                for (int q = 1; q <= m; ++q)
                    for (int t = 1; t <= m; ++t) {
                        const int pi = run.position(i), pk = run.position(k), pq = run.position(q), pt = run.position(t);
                        sum += (V(pk, pq, pi, pt) - V(pk, pq, pt, pi)) * (n(k, i) * n(q, t)).real();
                    }
                e.eint_s += 0.5 * sum;
            } else if (mean) {
                if (d) e.eint_s += 0.5 * (r2(i, i) * n(i, i)).real();
            } else if (given) {
                e.eint_s += 0.5 * (n(i, k) * s0(i, k)).real();
            }
            const int dc = c.dcount;
            if (dc >= 11 && dc <= 24 && dc % 10 >= 1 && dc % 10 <= 4) {
                if (d) {
                    const auto& x = *sets[dc % 10];
                    const double xs = x[static_cast<std::size_t>(sp)], xo = x[static_cast<std::size_t>(so)];
                    // The energy needs 2a where the potential has a. With u = 1, j = 0.2, a = 0.5
                    // and 0.5 in each spin, pot is 1 * (1 - 1) - 0.2 * (0.5 - 1) = 0.1 and the two
                    // orbitals add 0.05 in all, while half the trace of the potential with n would
                    // be 0.25.
                    const double pot = dc <= 14 ? dc_around_constant(h, u, j, 2.0 * a, xs, xo) : dc_around_shell(h, u, j, m, xs, xo);
                    e.edbc_s += 0.5 * n(i, i).real() * pot;
                }
            } else if (dc == 0 || dc == 30 || dc == 40 || dc == 50 || dc == 60) {
                e.edbc_s += 0.5 * (n(i, k) * vdc(i, k)).real();
            }
            // The _g terms are half the trace of the occupation with the matrices just chosen,
            // whatever the code; the _s terms above follow the formula behind each choice.
            e.eint_g += 0.5 * (n(i, k) * s0(i, k)).real();
            e.edbc_g += 0.5 * (n(i, k) * vdc(i, k)).real();
        });

        for_pairs(m, [&](int i, int k) {
            const int pi = run.position(i), pk = run.position(k);
            // A static self-energy is the same at each mesh point. Only positions of this run are
            // written, so the blocks of other runs stay as they are.
            for (int w = 0; w <= N; ++w) p.sigma(w, pi, pk) = s0(i, k);
            p.sigma_inf(pi, pk) = s0(i, k);
            p.sigma_zero(pi, pk) = s0(i, k);
            p.double_counting(pi, pk) = vdc(i, k);
            p.impurity_levels(pi, pk) = eimp(i, k);
            for (int q = 1; q <= c.npol; ++q) {
                // Zero couplings make the pole terms vanish, while the unit factor keeps z *
                // factor - position invertible for any z other than zero.
                p.sigma_poles.right(pi, pk, q) = p.sigma_poles.left(pi, pk, q) = p.sigma_poles.position(pi, pk, q) = 0.0;
                p.sigma_poles.factor(pi, pk, q) = i == k ? 1.0 : 0.0;
            }
        });
    }
}

// Solves nothing and adds no energies: it takes the self-energy in p, adjusts or rebuilds it for
// the chosen Sigma(oo), and derives levels and double counting from it. It works on whole shell
// matrices without gathering, so the two stops below insist on a single run that covers the shell.
void IMP_IMPFSIG(int l, int atom, impurity::ShellProblem& p, const DriverSettings& s, const CorrTables& corr) {
    if (s.check_abort) s.check_abort();
    const detail::ShellChoices c = detail::shell_choices(l, atom, corr);
    const int ndeg = 4 * l + 2, N = s.nmsc, nrun = corr.imprun(l, atom);
    const double mu = s.chem, u = p.uavg, j = p.javg;
    const Interaction V{p.umat, ndeg};
    const auto& runs = corr.kstates(l, atom);
    for (int irun = 1; irun <= nrun && irun <= static_cast<int>(runs.size()); ++irun) {
        const impurity::RunOrbitals run(runs[static_cast<std::size_t>(irun - 1)]);
        if (run.empty()) continue;
        if (nrun != 1) engine::TERMINATE("This solver assumes NRUNIMP=1");
        if (run.size() != ndeg) engine::TERMINATE("Wrong KSTATES array for this solver");
        const int m = ndeg;
        const RunSublevels sub = derive_sublevels(runs[static_cast<std::size_t>(irun - 1)], run, s.nspin,
                                                                  SpinRule::same_groups_and_sizes);
        const ConfigurationTable table(run_shell(sub, m), false, false);
        const int ns = sub.nspin;
        auto spin = [&](int i) { return sub.sigma[static_cast<std::size_t>(i - 1)]; };
        // Gives 1 for a single channel and swaps 1 and 2 for two.
        auto other = [&](int sp) { return sp == ns ? 1 : ns; };
        const double h = ns / 2.0;

        // Copies, so the values held on entry remain available after p is written below.
        const ShellMatrix n = p.occupation, eloc = p.local_levels, siginf = p.sigma_inf;
        std::vector<double> o1(3, 0.0);
        for (int i = 1; i <= m; ++i) o1[static_cast<std::size_t>(spin(i))] += n(i, i).real();
        const std::vector<double> o2 = spin_average(o1, ns);
        const std::vector<double>* sets[5] = {nullptr, &o1, &o2, &o1, &o2};

        // One level per sublevel and spin, taken from the double counting held before it is
        // replaced. Orbitals of a sublevel overwrite each other, so the last one counts.
        RepTable<cplx> f(sub.nrep, ns);
        for (int i = 1; i <= m; ++i)
            f(sub.irep[static_cast<std::size_t>(i - 1)], spin(i)) = eloc(i, i) - siginf(i, i) + p.double_counting(i, i);
        // Even codes use one level for both spins: -0.4 and -0.6 become -0.5. Code 40, the one
        // that reads f, is even and so gets this average.
        if (c.dcount % 2 == 0)
            for (int r = 1; r <= sub.nrep; ++r) {
                const double mean = ((f(r, 1) + f(r, ns)) / 2.0).real();
                f(r, 1) = f(r, ns) = mean;
            }

        ShellMatrix sinf = siginf;  // "sigmain", and "none": the Sigma(oo) held is kept
        if (c.sigmai == 11 || c.sigmai == 12) sinf = hartree_fock(V, run, n);
        if (c.sigmai == 21 || c.sigmai == 22)
            for_pairs(m, [&](int i, int k) {
                const bool d = i == k;
                const int sp = spin(i);
                // Unlike the diagonal form in IMP_IMPFOCK, off-diagonal elements are kept here as
                // -(u - j) n(i, k).
                sinf(i, k) = (d ? u * h * o1[static_cast<std::size_t>(other(sp))] : 0.0) +
                             (u - j) * ((d ? h * o1[static_cast<std::size_t>(sp)] : 0.0) - n(i, k));
            });
        // The last mesh point stands in for infinity, and has to be read before the loops below
        // change the mesh.
        if (c.sigmai == 31)
            for_pairs(m, [&](int i, int k) { sinf(i, k) = N >= 0 ? p.sigma(N, i, k) : cplx{}; });

        impurity::MeshMatrix& sm = p.sigma;
        if (s.scheme == 3 && N >= 0) {
            // A copy is needed because the loop also changes slot N. The whole curve moves rigidly
            // until its last point equals sinf: with 0.4 there and sinf = 0.5, each point gains
            // 0.1.
            const ShellMatrix last = sm.slot(N);
            for (int w = 0; w <= N; ++w)
                for_pairs(m, [&](int i, int k) { sm(w, i, k) += sinf(i, k) - last(i, k); });
        } else if (s.scheme == 4) {
            std::vector<cplx> wm(static_cast<std::size_t>(m * m));
            std::vector<int> piv(static_cast<std::size_t>(m));
            for (int w = 0; w <= N; ++w) {
                const cplx z = s.z[static_cast<std::size_t>(w)];
                // The stored mesh is discarded and rebuilt as sinf plus one term per pole, so the
                // pole data must be current.
                for_pairs(m, [&](int i, int k) { sm(w, i, k) = sinf(i, k); });
                for (int q = 1; q <= c.npol; ++q) {
                    for_pairs(m, [&](int i, int k) {
                        // Refilled for each point and pole because the inversion replaces the
                        // matrix with its inverse, stored column by column.
                        wm[static_cast<std::size_t>((i - 1) + m * (k - 1))] =
                            z * p.sigma_poles.factor(i, k, q) - p.sigma_poles.position(i, k, q);
                    });
                    int info = 0;
                    numlib::LIB_CFINV(m, wm, m, piv, info);
                    if (info != 0) {
                        engine::write_line(" <IMP_IMPFSIG>:: Error in inversion program");
                        // After a failed inversion this pole adds nothing at this point and the
                        // run goes on.
                        std::fill(wm.begin(), wm.end(), cplx{});
                    }
                    for_pairs(m, [&](int i, int k) {
                        cplx sum{};
                        for (int a = 1; a <= m; ++a)
                            for (int b = 1; b <= m; ++b)
                                sum += p.sigma_poles.left(a, i, q) * wm[static_cast<std::size_t>((b - 1) + m * (a - 1))] *
                                       p.sigma_poles.right(k, b, q);
                        sm(w, i, k) += sum;
                    });
                }
            }
        }

        const int iz0 = s.nw0;
        // Codes 30 to 39 keep the impurity levels already in p.
        const bool fixlev = c.implev / 10 == 3;
        for_pairs(m, [&](int i, int k) {
            const bool d = i == k;
            p.sigma_inf(i, k) = sinf(i, k);
            // Averages the matrix with its conjugate transpose, which makes it Hermitian: a
            // diagonal 0.5 - 0.1i becomes 0.5. It reads the mesh after the adjustment above.
            p.sigma_zero(i, k) = N >= 0 ? (sm(iz0, i, k) + std::conj(sm(iz0, k, i))) / 2.0 : cplx{};
            if (!fixlev) p.impurity_levels(i, k) = eloc(i, k) - sinf(i, k) - (d ? mu : 0.0);
        });
        // Comes after the loop above because code 40 reads the impurity levels and code 50 the
        // sigma_zero stored there. Codes without a branch leave the double counting as it was.
        for_pairs(m, [&](int i, int k) {
            const bool d = i == k;
            const int sp = spin(i), so = other(sp), dc = c.dcount;
            cplx value{};
            if (dc % 10 >= 1 && dc % 10 <= 4 &&
                formula_double_counting(dc, h, u, j, c.aconst, m, (*sets[dc % 10])[static_cast<std::size_t>(sp)],
                                        (*sets[dc % 10])[static_cast<std::size_t>(so)], value))
                p.double_counting(i, k) = d ? value : 0.0;
            else if (dc == 40)
                p.double_counting(i, k) = d ? f(sub.irep[static_cast<std::size_t>(i - 1)], sp) - mu - p.impurity_levels(i, i) : 0.0;
            else if (dc == 50) p.double_counting(i, k) = p.sigma_zero(i, k);
            else if (dc == 60) p.double_counting(i, k) = sinf(i, k);
        });
        (void)table;
    }
}

}  // namespace impsolvers
