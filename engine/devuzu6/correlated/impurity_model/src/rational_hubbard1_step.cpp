#include "impurity_model/rational_hubbard1_step.h"

#include "crystal_field_setup.h"
#include "run_averages.h"

#include "engine/run_stop.h"
#include "impsolvers/hubbard1.h"
#include "impsolvers/impurity_records.h"
#include "impsolvers/sigma_poles.h"
#include "impsolvers/slave_boson.h"
#include "impurity/solver_runs.h"
#include "numlib/helpers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace devuzu6 {
namespace {

using detail::average;
using detail::RunCopies;
using detail::level_double_counting;
using impurity::cplx;
using impurity::MeshMatrix;
using impurity::PoleMatrices;
using impurity::ShellMatrix;

constexpr int kStatusSlaveBoson = 1, kStatusPoles = 2;

std::size_t at(int n) { return static_cast<std::size_t>(n); }

// Without interaction every Hubbard pole of the shell lies at its level, so
// the atomic self-energy is its constant alone: there are no poles to
// expand, and the zero search between coinciding poles would only fail.
impsolvers::SigmaPoles no_poles(std::size_t channels) {
    impsolvers::SigmaPoles none;
    none.weight.assign(channels, {});
    none.position.assign(channels, {});
    none.channel_failed.assign(channels, false);
    return none;
}

// The poles of an expansion that the run's self-energy keeps, in the listed
// order (increasing |Re P|): under lda+rat (`rat`) the first `npol` of those
// with a residue, otherwise all of them.  A pole whose residue the expansion
// dropped (its real part was negative) is no pole of the self-energy, and
// the fit leaves its position undetermined: in a table with room for fewer
// poles than the expansion found it must not take the place of one that
// carries weight, or the lattice is left with the constant alone.
std::vector<int> kept_poles(const std::vector<cplx>& residues, int npole, int npol, bool rat) {
    std::vector<int> kept;
    for (int q = 0; q < npole && (!rat || static_cast<int>(kept.size()) < npol); ++q)
        if (!rat || residues[at(q)] != cplx{}) kept.push_back(q);
    return kept;
}

// The run's class labels: a label outside 1..4l+2 joins no class, so it is
// given one of its own that no other orbital carries.
std::vector<int> run_labels(const std::vector<int>& kstates, int nso) {
    std::vector<int> labels = kstates;
    for (std::size_t m = 0; m < labels.size(); ++m)
        if (labels[m] != 0 && (labels[m] < 1 || labels[m] > nso)) labels[m] = nso + 1 + static_cast<int>(m);
    return detail::run_classes(labels);
}

// The SU(N) run: returns its status.
int sun_run(int irun, int m, const std::vector<double>& binom, const ImpurityShellSettings& shell,
            const ImpurityRunValues& run, bool has_info, impsolvers::RecordReader& records,
            const impsolvers::KernelMesh& mesh, const std::vector<cplx>& z, double u, double j, RunCopies& w,
            impurity::PoleSet& poles, std::vector<std::string>& written) {
    const int nw = mesh.nmsc, npol = shell.npol;
    const double mu = run.efermi, alpha = shell.aconst;
    const bool fixlev = shell.dcount >= 40 && shell.dcount <= 49;

    impsolvers::SunBlock block;
    block.flags.assign(at(m + 1), 0);
    block.w.assign(at(m + 1), 0.0);
    block.psik.assign(at(m + 1), 0.0);
    if (has_info) impsolvers::read_sun_block(records, irun, m, binom, impsolvers::Dialect::older_rational, block);

    std::vector<cplx> hyb(at(nw + 2));
    for (int n = 0; n <= nw; ++n) {
        cplx sum{};
        for (int a = 1; a <= m; ++a) sum += w.delw(n, a, a) - w.dinf(a, a);
        hyb[at(n)] = sum / static_cast<double>(m);
    }
    double nel = 0.0, e0 = 0.0;
    for (int a = 1; a <= m; ++a) {
        nel += w.occ(a, a).real();
        e0 += (w.eimp(a, a) - w.sinf(a, a) + w.vdc(a, a)).real();
    }
    e0 /= m;
    if (block.kfix == 0) {
        std::fill(block.w.begin(), block.w.end(), 0.0);
        std::fill(block.psik.begin(), block.psik.end(), 0.0);
    }

    double level = 0.0;
    if (fixlev) {
        if (!has_info) engine::TERMINATE("Eloc not set");
        level = block.eloc_read;
    } else {
        for (int a = 1; a <= m; ++a) {
            const double vd = level_double_counting(shell.dcount, u, j, alpha, nel, m, w.vdc(a, a).real());
            level += (w.eimp(a, a) - mu - vd - w.sinf(a, a) + w.vdc(a, a)).real();
        }
        level /= m;
    }
    std::vector<double> energies(at(m + 1));
    for (int n = 0; n <= m; ++n) energies[at(n)] = n * level + n * (n - 1.0) * u / 2.0;
    const double tpar = 0.25 * run.obnd;

    // Low-frequency data: the slave-boson step from equal amplitudes, the
    // record's keep flags holding theirs.
    impsolvers::SunSlaveBosonStep sb;
    impsolvers::IMP_SUNSBMF(m, tpar, u, level, hyb, block.psik, block.flags, 0, mesh, run.sbm_history, sb,
                            impsolvers::NoLevelRoot::stop);
    if (sb.solution.status != impsolvers::kSlaveBosonConverged) return kStatusSlaveBoson;
    const double zmas = sb.solution.mass;
    const double sig_zero = nw >= 0 ? sb.solution.sigma[0].real() : 0.0;
    block.zmas = zmas;

    // The atomic probabilities and the static self-energy.
    std::vector<double> aux;
    impsolvers::SunHubbard1Out out;
    impsolvers::IMP_SUNHUB1(m, tpar, u, level, hyb, block.w, aux, block.flags, block.kfix, mesh, out);
    const double sig_inf = detail::sun_one_pole_of_record(block, m, u, level, nel, out.zhub).shift;
    const double weight = out.low_weight;
    if (zmas <= 1e-5)
        for (int n = 0; n <= m; ++n) block.psik[at(n)] = std::sqrt(std::abs(block.w[at(n)]));

    const impsolvers::SigmaPoles expansion =
        u == 0.0 ? no_poles(1) : impsolvers::IMP_HUB1SIG_PROB(m, level, u, binom, sig_zero, sig_inf, zmas, block.psik);
    if (expansion.failed) return kStatusPoles;
    const int npole = expansion.npole;
    const std::vector<cplx>& amp = expansion.weight[0];
    const std::vector<cplx>& pos = expansion.position[0];

    // The run's self-energy: every pole under lda+ima; under lda+rat the
    // poles the shell's tables keep, at s z, so that the mesh function, its
    // first point and the pole tables describe one function.
    const bool rat = run.scheme == 4;
    const std::vector<int> kept = kept_poles(amp, npole, npol, rat);
    const int nkept = static_cast<int>(kept.size());
    const double factor = rat ? weight : 1.0;
    std::vector<cplx> sigma(at(nw + 1));
    for (int n = 0; n <= nw; ++n) {
        cplx s = sig_inf;
        for (const int q : kept) s += amp[at(q)] / (factor * z[at(n)] - pos[at(q)]);
        sigma[at(n)] = s;
    }

    const double sinf_new = rat ? sig_inf : (nw >= 0 ? sigma[at(nw)].real() : 0.0);
    const ShellMatrix sig0_in = w.sig0;
    PoleMatrices &p1 = poles.right, &p2 = poles.left, &p3 = poles.position, &p4 = poles.factor;
    for (int a = 1; a <= m; ++a)
        for (int b = 1; b <= m; ++b) {
            const bool d = a == b;
            if (run.scheme == 3 || run.scheme == 4) {
                for (int n = 0; n <= nw; ++n) w.sigw(n, a, b) = d ? sigma[at(n)] : 0.0;
                w.sinf(a, b) = d ? sinf_new : 0.0;
            }
            const cplx last = nw >= 0 ? w.sigw(nw, a, b) : cplx{};
            for (int n = 0; n <= nw; ++n) w.sigw(n, a, b) += w.sinf(a, b) - last;
            w.sig0(a, b) = d && nw >= 0 ? sigma[0].real() : 0.0;
            w.bmas(a, b) = d ? std::sqrt(std::abs(zmas)) : 0.0;
            w.eloc(a, b) = d ? level : 0.0;
            for (int q = 1; q <= npol; ++q) {
                const bool pole = d && q <= nkept;
                const cplx root = pole ? std::sqrt(amp[at(kept[at(q - 1)])]) : cplx{};
                p1(a, b, q) = root;
                p2(a, b, q) = root;
                p3(a, b, q) = pole ? pos[at(kept[at(q - 1)])] : 0.0;
                p4(a, b, q) = pole ? weight : (d ? 1.0 : 0.0);
            }
            switch (shell.dcount) {
            case 11:
            case 12:
            case 21:
            case 22: w.vdc(a, b) = d ? level_double_counting(shell.dcount, u, j, alpha, nel, m, 0.0) : 0.0; break;
            case 40: w.vdc(a, b) = d ? e0 - mu - level : 0.0; break;
            case 50: w.vdc(a, b) = sig0_in(a, b); break;
            case 60: w.vdc(a, b) = w.sinf(a, b); break;
            default: break;  // 0 "none", 30 "fixvdc": kept
            }
        }

    if (shell.impinf == 2) {
        const auto lines = impsolvers::sun_block_records(irun, m, binom, impsolvers::Dialect::older_rational, block,
                                                         level, energies);
        written.insert(written.end(), lines.begin(), lines.end());
    }
    return 0;
}


// The crystal-field run: returns its status.  Representations and channels,
// levels and double counting as the older Hubbard-I step forms them; the
// slave-boson step gives Zqp and Sig0 per representation and channel, the
// crystal-field Hubbard-I step the probabilities, SigHF and the pole weight
// PoleW, and the expansion the poles of every channel.
int crystal_field_run(int irun, const std::vector<int>& labels, const impurity::RunOrbitals& sel,
                      const ImpurityShellSettings& shell, const ImpurityRunValues& run, bool has_info,
                      impsolvers::RecordReader& records, const impsolvers::KernelMesh& mesh, const std::vector<cplx>& z,
                      double u, double j, RunCopies& w, impurity::PoleSet& poles, std::vector<std::string>& written) {
    const int m = sel.size(), nw = mesh.nmsc, npol = shell.npol;
    const double mu = run.efermi;
    detail::CrystalFieldRun c(irun, labels, sel, shell, run, has_info, records, impsolvers::Dialect::older_rational, nw,
                              w, u, j);
    const int nrep = c.nrep, ns = c.ns;
    const double tpar = 0.25 * run.obnd;

    impsolvers::CrfSlaveBosonStep sb;
    impsolvers::IMP_CRFSBMF(c.cshell, tpar, u, j, c.level, c.hyb, c.block.psik, c.block.flags, 0, mesh, run.sbm_history,
                            sb, impsolvers::NoLevelRoot::stop);
    if (sb.solution.status != impsolvers::kSlaveBosonConverged) return kStatusSlaveBoson;
    impsolvers::RepTable<double> zqp(nrep, ns, 0.0), sig_zero(nrep, ns, 0.0);
    double zsum = 0.0;
    for (int s = 1; s <= ns; ++s)
        for (int r = 1; r <= nrep; ++r) {
            zqp(r, s) = sb.solution.zmas(r, s);
            sig_zero(r, s) = nw >= 0 ? sb.solution.sigma(0, r, s).real() : 0.0;
            zsum += zqp(r, s);
        }
    c.block.zmas = zqp;

    impsolvers::PairTable<double> aux;
    impsolvers::CrfHubbard1Out out;
    impsolvers::IMP_CRFHUB1_XNOT(c.cshell, u, j, c.level, c.hyb, c.block.w, aux, c.block.flags, c.block.kfix, mesh, out);
    // The static self-energy with the record's kOcc: the channel totals of
    // the atom (0) or the run's occupations (1), a common total split by the
    // atom's own polarisation.
    impsolvers::RepTable<double> sighf = out.low_shift;
    if (c.block.kocc == 1) {
        const double a = c.occ_tot[1], b = c.occ_tot[at(ns)];
        std::vector<double> tot(3, 0.0), nsp(3, 0.0);
        for (int s = 1; s <= ns; ++s)
            for (int r = 1; r <= nrep; ++r) tot[at(s)] += out.zrep(r, s);
        if (a + b >= 0.0) {
            if (std::abs(a - b) > 1e-10) {
                nsp[1] = ns / 2.0 * a;
                nsp[at(ns)] = ns / 2.0 * b;
            } else {
                const double h = (tot[1] - tot[at(ns)]) / 2.0;
                nsp[1] = ns * (a + b) / 4.0 + h;
                nsp[at(ns)] = ns * (a + b) / 4.0 - h;
            }
            for (int s = 1; s <= ns; ++s) {
                const int so = ns == 2 ? 3 - s : s;
                for (int r = 1; r <= nrep; ++r) {
                    const double nu = out.zrep(r, s) / c.table.deg(r);
                    sighf(r, s) = (u - j) * (nsp[at(s)] - nu) + u * nsp[at(so)];
                }
            }
        }
    }
    if (zsum <= 1e-5)
        for (int q = 1; q <= c.cshell.ncnf0; ++q)
            for (int p = 1; p <= c.cshell.ncnf; ++p) c.block.psik(p, q) = std::sqrt(std::abs(c.block.w(p, q)));

    const impsolvers::SigmaPoles expansion = u == 0.0 && j == 0.0
                                                 ? no_poles(at(nrep * ns))
                                                 : impsolvers::IMP_HUB1SIG_PSIK(c.cshell, c.level, u, j, sig_zero, sighf, zqp,
                                                                                c.block.psik);
    if (expansion.failed) return kStatusPoles;
    const int npole = expansion.npole;
    const bool rat = run.scheme == 4;
    auto channel = [&](int r, int s) { return at((s - 1) * nrep + r - 1); };
    std::vector<std::vector<int>> kept(at(nrep * ns));
    for (int s = 1; s <= ns; ++s)
        for (int r = 1; r <= nrep; ++r)
            kept[channel(r, s)] = kept_poles(expansion.weight[channel(r, s)], npole, npol, rat);

    // The self-energy of each representation and channel, on the poles the
    // mesh function keeps (as in the SU(N) run).
    impsolvers::RepMesh sigma(nw, nrep, ns);
    for (int s = 1; s <= ns; ++s)
        for (int r = 1; r <= nrep; ++r) {
            const std::vector<cplx>& amp = expansion.weight[channel(r, s)];
            const std::vector<cplx>& pos = expansion.position[channel(r, s)];
            const double factor = rat ? out.low_weight(r, s) : 1.0;
            for (int n = 0; n <= nw; ++n) {
                cplx v = sighf(r, s);
                for (const int q : kept[channel(r, s)]) v += amp[at(q)] / (factor * z[at(n)] - pos[at(q)]);
                sigma(n, r, s) = v;
            }
        }

    const ShellMatrix sig0_in = w.sig0;
    PoleMatrices &p1 = poles.right, &p2 = poles.left, &p3 = poles.position, &p4 = poles.factor;
    for (int a = 1; a <= m; ++a)
        for (int b = 1; b <= m; ++b) {
            const bool d = a == b;
            const int r = c.rep(b), s = c.chan(b);
            if (run.scheme == 3 || run.scheme == 4) {
                for (int n = 0; n <= nw; ++n) w.sigw(n, a, b) = d ? sigma(n, r, s) : 0.0;
                w.sinf(a, b) = d ? (rat ? sighf(r, s) : (nw >= 0 ? sigma(nw, r, s).real() : 0.0)) : 0.0;
            }
            const cplx last = nw >= 0 ? w.sigw(nw, a, b) : cplx{};
            for (int n = 0; n <= nw; ++n) w.sigw(n, a, b) += w.sinf(a, b) - last;
            w.sig0(a, b) = d && nw >= 0 ? sigma(0, r, s).real() : 0.0;
            w.bmas(a, b) = d ? std::sqrt(std::abs(zqp(r, s))) : 0.0;
            w.eloc(a, b) = d ? c.level(r, s) : 0.0;
            const std::vector<int>& keep = kept[channel(r, s)];
            for (int q = 1; q <= npol; ++q) {
                const bool pole = d && q <= static_cast<int>(keep.size());
                const std::size_t k = pole ? at(keep[at(q - 1)]) : 0;
                const cplx root = pole ? std::sqrt(expansion.weight[channel(r, s)][k]) : cplx{};
                p1(a, b, q) = root;
                p2(a, b, q) = root;
                p3(a, b, q) = pole ? expansion.position[channel(r, s)][k] : 0.0;
                p4(a, b, q) = pole ? out.low_weight(r, s) : (d ? 1.0 : 0.0);
            }
            switch (shell.dcount) {
            case 11:
            case 12: w.vdc(a, b) = d ? c.dc[at(a)] : 0.0; break;
            case 21:
            case 22:
                if (d) w.vdc(a, b) = c.dc[at(a)];
                break;
            case 40: w.vdc(a, b) = d ? c.e0(r, s) - mu - c.level(r, s) : 0.0; break;
            case 50: w.vdc(a, b) = sig0_in(a, b); break;
            case 60: w.vdc(a, b) = w.sinf(a, b); break;
            default: break;  // 0 "none", 30 "fixvdc": kept
            }
        }

    if (shell.impinf == 2) {
        const auto lines =
            impsolvers::crf_block_records(irun, c.table, impsolvers::Dialect::older_rational, c.block, c.level, out.ecnf);
        written.insert(written.end(), lines.begin(), lines.end());
    }
    return 0;
}

}  // namespace

int IMP_IMPIRAT(int solver, int l, impurity::ShellProblem& p, const ImpurityShellSettings& shell,
                const ImpurityRunValues& run, std::vector<std::string>& info) {
    if (run.check_abort) run.check_abort();
    if ((solver == 31 || solver == 32) && run.sbm_history.empty())
        engine::TERMINATE(std::string("The rational Hubbard-I solver (HUBFILE corr solver \"") +
                          (solver == 31 ? "sunirat" : "crfirat") + "\") was given no scratch file for its slave-boson history.");
    const int nw = std::min(run.nmsb, p.sigma.last());
    const double u = p.uavg, j = p.javg;
    const int npol = shell.npol, nso = 4 * l + 2;
    const std::vector<std::string> lines = info;
    const bool has_info = !lines.empty();
    impsolvers::RecordReader records(lines, static_cast<int>(lines.size()));
    std::vector<std::string> written;

    std::vector<cplx> z(at(nw + 1));
    for (int n = 0; n <= nw; ++n) z[at(n)] = cplx(0.0, run.omsb[at(n)]);
    const impsolvers::KernelMesh mesh{run.temp, nw, z, run.wmsb, "Nmsb"};

    int status = 0;
    const int nruns = std::min(shell.imprun, static_cast<int>(shell.kstates.size()));
    for (int irun = 1; irun <= nruns && status == 0; ++irun) {
        const std::vector<int>& labels = shell.kstates[at(irun - 1)];
        const impurity::RunOrbitals sel(labels);
        if (sel.empty()) continue;
        const int m = sel.size();
        const std::vector<int> classes = run_labels(labels, nso);
        std::vector<double> binom(at(m + 1) * at(m + 1), 0.0);
        numlib::LIB_BINOMTAB(binom, m);

        RunCopies w{sel.gather(p.occupation), sel.gather(p.double_counting), sel.gather(p.local_levels),
                    sel.gather(p.impurity_levels), sel.gather(p.sigma_inf), sel.gather(p.sigma_zero),
                    sel.gather(p.delta_inf), sel.gather(p.zroot), sel.gather(p.sigma), sel.gather(p.delta)};
        for (ShellMatrix* x : {&w.occ, &w.vdc, &w.eimp, &w.eloc, &w.sinf, &w.sig0, &w.dinf, &w.bmas}) average(*x, classes);
        average(w.sigw, classes, nw + 1);
        average(w.delw, classes, nw + 1);
        impurity::PoleSet poles = detail::gather_poles(sel, p.sigma_poles, npol);
        if (solver == 31 || solver == 32) {
            status = solver == 31 ? sun_run(irun, m, binom, shell, run, has_info, records, mesh, z, u, j, w, poles, written)
                                  : crystal_field_run(irun, labels, sel, shell, run, has_info, records, mesh, z, u, j, w,
                                                      poles, written);
            if (status != 0) break;
            detail::average_and_return(sel, p, classes, nw, npol, w.vdc, w.eloc, w.sinf, w.sig0, w.bmas, w.sigw, poles);
        } else {
            // A code of the range without a form of its own: the averaged
            // inputs go back.
            detail::return_results(sel, p, w.vdc, w.eloc, w.sinf, w.sig0, w.bmas, w.sigw);
        }
    }
    // A call that wrote no record keeps the shell's lines.
    if (status == 0 && shell.impinf == 2 && !written.empty()) info = written;
    return status;
}

}  // namespace devuzu6
