/*
 * Runs the Hubbard-I step of a shell, replacing its self-energy, static values, levels, pole form
 * and, by code, its double counting. For each non-empty run the entry function gathers and
 * averages the orbitals, then takes one of two paths: solver 21 reduces them to one mean level and
 * hybridisation, while solver 22 hands copies to the crystal-field routine, which works per
 * representation and channel. Both expand scalar kernel results into diagonal matrices and end in
 * the same averaging and return. The record reader and the list of written lines are shared by the
 * runs, so run order matters for both.
 */
#include "impurity_model/hubbard1_step.h"

#include "crystal_field_setup.h"
#include "run_averages.h"

#include "engine/run_stop.h"
#include "impsolvers/configuration_table.h"
#include "impsolvers/hubbard1.h"
#include "impsolvers/run_configuration.h"
#include "impurity_solvers/hubbard1.h"
#include "impsolvers/impurity_records.h"
#include "impurity/solver_runs.h"
#include "numlib/helpers.h"

#include <algorithm>
#include <cstddef>

namespace devuzu6 {
namespace {

using detail::average;
using detail::CrystalFieldRun;
using detail::RunCopies;
using detail::average_and_return;
using detail::level_double_counting;
using detail::return_results;
using detail::sun_one_pole_of_record;
using detail::run_classes;
using impurity::cplx;
using impurity::MeshMatrix;
using impurity::PoleMatrices;
using impurity::ShellMatrix;

std::size_t at(int n) { return static_cast<std::size_t>(n); }

// The crystal-field atomic problem of one run: representations and spin
// channels from the labels, levels, double counting and hybridisation per
// representation and channel, the shared crystal-field kernel, and the
// outputs of each spin-orbital from its representation and channel.
void crystal_field_run(int irun, const std::vector<int>& labels, const impurity::RunOrbitals& sel,
                       const ImpurityShellSettings& shell, const ImpurityRunValues& run, const std::vector<std::string>& lines,
                       impsolvers::RecordReader& records, const impsolvers::KernelMesh& mesh, const std::vector<cplx>& z,
                       RunCopies& w, impurity::PoleSet& poles, std::vector<std::string>& written, double u, double j) {
    const int m = sel.size(), nw = mesh.nmsc, npol = shell.npol;
    const double mu = run.efermi;
    // Reads this run's record block, if there are lines, and settles the levels, so it has to come
    // before the kernel call. The references below are views into c, which must outlive them.
    CrystalFieldRun c(irun, labels, sel, shell, run, !lines.empty(), records, impsolvers::Dialect::older_hubbard1, nw, w,
                      u, j);
    const impsolvers::CrfShell& cshell = c.cshell;
    const impsolvers::ConfigurationTable& table = c.table;
    impsolvers::CrfBlock& block = c.block;
    const impsolvers::RepTable<double>& level = c.level;
    const impsolvers::RepTable<double>& e0 = c.e0;
    const impsolvers::RepMesh& hyb = c.hyb;
    auto rep = [&](int a) { return c.rep(a); };
    auto chan = [&](int a) { return c.chan(a); };
    auto double_counting = [&](int a) { return c.dc[at(a)]; };

    impsolvers::PairTable<double> aux;
    impsolvers::CrfHubbard1Out out;
    impsolvers::IMP_CRFHUB1_XNOT(cshell, u, j, level, hyb, block.w, aux, block.flags, block.kfix, mesh, out);

    PoleMatrices &p1 = poles.right, &p2 = poles.left, &p3 = poles.position, &p4 = poles.factor;
    // The loop overwrites w.sig0 before the switch is reached, so code 50 needs this copy to
    // return the value from before the solve.
    const ShellMatrix sig0_in = w.sig0;
    for (int a = 1; a <= m; ++a)
        for (int b = 1; b <= m; ++b) {
            const bool d = a == b;
            const int k = rep(a), s = chan(a);
            const double shift = out.low_shift(k, s);
            if (run.scheme == 3 || run.scheme == 4) {
                for (int n = 0; n <= nw; ++n) {
                    // One-pole form on the imaginary axis, shift + A B / (z W - E), with the same
                    // four numbers that go into the first pole below. Scheme 4 returns this curve,
                    // scheme 3 the kernel's own.
                    const cplx rational = shift + out.low_coup_a(k, s) * out.low_coup_b(k, s) /
                                                      (z[at(n)] * out.low_weight(k, s) - out.low_level(k, s));
                    w.sigw(n, a, b) = d ? (run.scheme == 3 ? out.sigma(n, k, s) : rational) : 0.0;
                }
                w.sinf(a, b) = d ? (run.scheme == 3 ? (nw >= 0 ? out.sigma(nw, k, s).real() : 0.0) : shift) : 0.0;
            }
            // Shifts the whole curve so that its last point equals sinf. The old end value has to
            // be saved first, because the loop changes that point too. In scheme 3 a last value of
            // 2 - 0.3i with sinf = 2 adds 0.3i at each point; in scheme 4 the step removes what
            // the pole term still contributes at the last frequency.
            const cplx last = nw >= 0 ? w.sigw(nw, a, b) : cplx{};
            for (int n = 0; n <= nw; ++n) w.sigw(n, a, b) += w.sinf(a, b) - last;
            // Taken from the kernel's curve in both schemes, so in scheme 4 it is not the first
            // point of the rational form stored in sigw.
            w.sig0(a, b) = d && nw >= 0 ? out.sigma(0, k, s).real() : 0.0;
            w.eloc(a, b) = d ? level(k, s) : 0.0;
            w.bmas(a, b) = 0.0;
            for (int pp = 1; pp <= npol; ++pp) {
                const bool first = d && pp == 1;
                p1(a, b, pp) = first ? out.low_coup_a(k, s) : 0.0;
                p2(a, b, pp) = first ? out.low_coup_b(k, s) : 0.0;
                p3(a, b, pp) = first ? out.low_level(k, s) : 0.0;
                // Poles after the first have zero couplings and level but weight 1 on the
                // diagonal, so their term reads 0 / z; a zero weight would make it 0 / 0.
                p4(a, b, pp) = first ? out.low_weight(k, s) : (d ? 1.0 : 0.0);
            }
            switch (shell.dcount) {
            case 11:
            case 12: w.vdc(a, b) = d ? double_counting(a) : 0.0; break;
            case 21:
            case 22:
                // Unlike codes 11 and 12, these leave the off-diagonal elements as they were
                // gathered.
                if (d) w.vdc(a, b) = double_counting(a);
                break;
            // Solves level = e0 - mu - vdc for vdc, as the level is held at the record's value: e0
            // = 1, mu = 0.6 and level = -2 give 2.4. The old levels in e0 already contain the
            // previous vdc, so the result replaces it and is not a correction to it.
            case 40: w.vdc(a, b) = d ? e0(k, s) - mu - level(k, s) : 0.0; break;
            case 50: w.vdc(a, b) = sig0_in(a, b); break;
            case 60: w.vdc(a, b) = w.sinf(a, b); break;
            default: break;  // 0 "none", 30 "fixvdc": kept
            }
        }

    if (shell.impinf == 2) {
        const auto block_lines =
            impsolvers::crf_block_records(irun, table, impsolvers::Dialect::older_hubbard1, block, level, out.ecnf);
        written.insert(written.end(), block_lines.begin(), block_lines.end());
    }
}

}  // namespace

// The return value is 0 on each path that comes back; failures seen here end the run through
// TERMINATE. The input lines are copied at the start, and info is replaced after the last run, so
// no run reads lines that another has just produced.
int IMP_IMPHUB1(int solver, int /*l*/, impurity::ShellProblem& p, const ImpurityShellSettings& shell,
                const ImpurityRunValues& run, std::vector<std::string>& info) {
    if (run.check_abort) run.check_abort();
    // The mesh ends at the shorter of the run's frequency range and the problem's storage, and
    // omsb has to reach index nw.
    const int nw = std::min(run.nmsb, p.sigma.last());
    const double mu = run.efermi, u = p.uavg, j = p.javg, alpha = shell.aconst;
    const int npol = shell.npol;
    const bool fixlev = shell.dcount >= 40 && shell.dcount <= 49;
    const std::vector<std::string> lines = info;
    impsolvers::RecordReader records(lines, static_cast<int>(lines.size()));
    std::vector<std::string> written;

    std::vector<cplx> z(at(nw + 1));
    for (int n = 0; n <= nw; ++n) z[at(n)] = cplx(0.0, run.omsb[at(n)]);
    const impsolvers::KernelMesh mesh{run.temp, nw, z, run.wmsb, "Nmsb"};

    const int nruns = std::min(shell.imprun, static_cast<int>(shell.kstates.size()));
    for (int irun = 1; irun <= nruns; ++irun) {
        const std::vector<int>& labels = shell.kstates[at(irun - 1)];
        const impurity::RunOrbitals sel(labels);
        if (sel.empty()) continue;
        const int m = sel.size();
        const std::vector<int> classes = run_classes(labels);
        std::vector<double> binom(at(m + 1) * at(m + 1), 0.0);
        numlib::LIB_BINOMTAB(binom, m);

        ShellMatrix occ = sel.gather(p.occupation), vdc = sel.gather(p.double_counting),
                    eimp = sel.gather(p.local_levels), eloc = sel.gather(p.impurity_levels),
                    sinf = sel.gather(p.sigma_inf), sig0 = sel.gather(p.sigma_zero), dinf = sel.gather(p.delta_inf),
                    chi = sel.gather(p.zroot);
        MeshMatrix sigw = sel.gather(p.sigma), delw = sel.gather(p.delta);
        // Averaging comes first because both solver paths take their scalars from these matrices,
        // and the crystal-field setup keeps one orbital's value per representation and channel.
        for (ShellMatrix* x : {&occ, &vdc, &eimp, &eloc, &sinf, &sig0, &dinf, &chi}) average(*x, classes);
        average(sigw, classes, nw + 1);
        average(delw, classes, nw + 1);
        if (solver == 22) {
            RunCopies w{occ, vdc, eimp, eloc, sinf, sig0, dinf, chi, sigw, delw};
            impurity::PoleSet poles = detail::gather_poles(sel, p.sigma_poles, npol);
            crystal_field_run(irun, labels, sel, shell, run, lines, records, mesh, z, w, poles, written, u, j);
            average_and_return(sel, p, classes, nw, npol, w.vdc, w.eloc, w.sinf, w.sig0, w.bmas, w.sigw, poles);
            continue;
        }
        if (solver != 21) {
            // A code of the range without a form of its own: the averaged
            // inputs go back.
            return_results(sel, p, vdc, eloc, sinf, sig0, chi, sigw);
            continue;
        }

        // Static quantities of the run.
        double nel = 0.0, e0 = 0.0;
        // The new levels start from eimp with the old static self-energy removed and the old
        // double counting added back; e0 is the mean of that over the run's orbitals, and code 40
        // uses it below.
        for (int a = 1; a <= m; ++a) {
            nel += occ(a, a).real();
            e0 += (eimp(a, a) - sinf(a, a) + vdc(a, a)).real();
        }
        e0 /= m;
        std::vector<cplx> hyb(at(nw + 2));
        // The solver knows one m-fold degenerate level, so it gets the trace of delw - dinf
        // divided by m. Subtracting dinf takes the constant part out of the hybridisation.
        for (int n = 0; n <= nw; ++n) {
            cplx sum{};
            for (int a = 1; a <= m; ++a) sum += delw(n, a, a) - dinf(a, a);
            hyb[at(n)] = sum / static_cast<double>(m);
        }

        // The arrays are indexed by the electron number 0..m, hence m + 1 entries. Without record
        // lines the zeros stay.
        impsolvers::SunBlock block;
        block.flags.assign(at(m + 1), 0);
        block.w.assign(at(m + 1), 0.0);
        block.psik.assign(at(m + 1), 0.0);
        if (!lines.empty()) impsolvers::read_sun_block(records, irun, m, binom, impsolvers::Dialect::older_hubbard1, block);

        double level = 0.0;
        // Codes 40 to 49 hold the level at the record's value, so a missing record stops the run
        // here. Otherwise the level is the orbital mean with the new double counting, which
        // depends on the total occupation nel.
        if (fixlev) {
            if (lines.empty()) engine::TERMINATE("Eloc not set");
            level = block.eloc_read;
        } else {
            for (int a = 1; a <= m; ++a) {
                const double vd = level_double_counting(shell.dcount, u, j, alpha, nel, m, vdc(a, a).real());
                level += (eimp(a, a) - mu - vd - sinf(a, a) + vdc(a, a)).real();
            }
            level /= m;
        }
        if (block.kfix == 0) std::fill(block.w.begin(), block.w.end(), 0.0);

        std::vector<double> aux;
        impsolvers::SunHubbard1Out out;
        impsolvers::IMP_SUNHUB1(m, 0.25 * run.obnd, u, level, hyb, block.w, aux, block.flags, block.kfix, mesh, out);
        // The one-pole form with the record's occupation choices.
        const impsolvers::SunOnePole pole = sun_one_pole_of_record(block, m, u, level, nel, out.zhub);
        // The solver's self-energy moved so that the real part of its last
        // point is the static value (a real move: Sigma(oo) is real).
        const cplx move = nw >= 0 ? pole.shift - out.sigma[at(nw)].real() : cplx{};
        for (auto& s : out.sigma) s += move;

        // Has to follow the move above, which makes the real part of the last point equal
        // pole.shift. Apart from rounding, both schemes thus get the same static value.
        const double sinf_new = run.scheme == 3 ? out.sigma[at(nw)].real() : pole.shift;
        const ShellMatrix sig0_in = sig0;
        impurity::PoleSet poles = detail::gather_poles(sel, p.sigma_poles, npol);
        PoleMatrices &p1 = poles.right, &p2 = poles.left, &p3 = poles.position, &p4 = poles.factor;
        for (int a = 1; a <= m; ++a)
            for (int b = 1; b <= m; ++b) {
                const bool d = a == b;
                if (run.scheme == 3 || run.scheme == 4) {
                    for (int n = 0; n <= nw; ++n) {
                        const cplx rational = pole.shift + pole.coupling * pole.coupling / (z[at(n)] - pole.level);
                        sigw(n, a, b) = d ? (run.scheme == 3 ? out.sigma[at(n)] : rational) : 0.0;
                    }
                    sinf(a, b) = d ? sinf_new : 0.0;
                }
                // After the move, a last point of 3 - 0.2i with sinf = 3 still has an imaginary
                // part; adding 0.2i at each point makes the end real. In scheme 3 this leaves real
                // parts alone, so sig0 below still matches the stored curve.
                const cplx last = nw >= 0 ? sigw(nw, a, b) : cplx{};
                for (int n = 0; n <= nw; ++n) sigw(n, a, b) += sinf(a, b) - last;
                sig0(a, b) = d && nw >= 0 ? out.sigma[0].real() : 0.0;
                eloc(a, b) = d ? level : 0.0;
                chi(a, b) = 0.0;
                for (int q = 1; q <= npol; ++q) {
                    const bool first = d && q == 1;
                    // Both couplings are equal because the pole's residue is their product,
                    // coupling squared as in the rational form above.
                    p1(a, b, q) = first ? pole.coupling : 0.0;
                    p2(a, b, q) = first ? pole.coupling : 0.0;
                    p3(a, b, q) = first ? pole.level : 0.0;
                    p4(a, b, q) = d ? 1.0 : 0.0;
                }
                switch (shell.dcount) {
                case 11:
                case 12:
                case 21:
                case 22: vdc(a, b) = d ? level_double_counting(shell.dcount, u, j, alpha, nel, m, 0.0) : 0.0; break;
                case 40: vdc(a, b) = d ? e0 - mu - level : 0.0; break;
                case 50: vdc(a, b) = sig0_in(a, b); break;
                case 60: vdc(a, b) = sinf(a, b); break;
                default: break;  // 0 "none", 30 "fixvdc": kept
                }
            }

        if (shell.impinf == 2) {
            std::vector<double> energies(at(m + 1));
            // Energy of n electrons in the degenerate level, with U counted once per pair: level =
            // -3 and U = 4 give 0, -3, -2 and 3 for n = 0 to 3.
            for (int n = 0; n <= m; ++n) energies[at(n)] = n * level + n * (n - 1.0) * u / 2.0;
            const auto block_lines = impsolvers::sun_block_records(irun, m, binom, impsolvers::Dialect::older_hubbard1,
                                                                   block, level, energies);
            written.insert(written.end(), block_lines.begin(), block_lines.end());
        }

        average_and_return(sel, p, classes, nw, npol, vdc, eloc, sinf, sig0, chi, sigw, poles);
    }
    // A call that wrote no record keeps the shell's lines.
    if (shell.impinf == 2 && !written.empty()) info = written;
    return 0;
}

}  // namespace devuzu6
