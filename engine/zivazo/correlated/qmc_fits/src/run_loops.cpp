/*
 * Does the work around the impurity solver for one correlated shell. Before the solver it finds
 * the shell's settings file, compares its settings with the shell's tables, and first_run_loop
 * sets the impurity levels E and returns the double counting of each run. After it,
 * second_run_loop takes the same E and double counting together with the solver's work arrays and
 * fills the ShellProblem and the energy sums. Both loops split the shell into solver runs with
 * run_of, so they see the same members and spin channels. results_to_system and
 * shell_matrices_to_system change the coordinate system of the matrices exchanged.
 */
#include "qmc_fits/run_loops.h"

#include "engine/run_stop.h"
#include "hirsch_fye/run_groups.h"
#include "hubfile/hub_state.h"
#include "impsolvers/double_counting.h"
#include "impsolvers/hartree_fock.h"
#include "impurity/solver_runs.h"
#include "harmonics/transform.h"
#include "keyinput/read_char.h"
#include "keyinput/section.h"
#include "qmc_fits/sigrat.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qmc_fits {

namespace {

using impurity::ShellMatrix;

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// One table over (group 1..NGRP, channel 1..NSP).
struct GroupTable {
    int ngrp = 0, nsp = 1;
    std::vector<double> v;
    GroupTable(int g, int s) : ngrp(g), nsp(s), v(z(g * s), 0.0) {}
    // Both indices start at 1 and the group runs fastest: with ngrp = 3 the element (2, 2) is v[1
    // + 3 * 1] = v[4].
    double& operator()(int g, int s) { return v[z(g - 1 + ngrp * (s - 1))]; }
    // Every entry weighs the same, however many spin orbitals its group has; an empty table gives
    // 0 instead of a division by zero.
    double mean() const {
        double m = 0.0;
        for (double x : v) m += x;
        return v.empty() ? 0.0 : m / static_cast<double>(v.size());
    }
};

// One solver run: the grouping from IMP_RUNGROUPS, and the spin orbitals it covers in ascending
// order. A label of 0 keeps a spin orbital out of members, and labels has an entry for each spin
// orbital of the shell.
struct Run {
    hirsch_fye::RunGroups g;
    std::vector<int> members;  // spin-orbitals 1..N that take part
    std::vector<int> labels;
    // The first half of the shell is channel 1 and the second half channel 2, by integer division:
    // for N = 10, k = 5 gives 9 / 10 + 1 = 1 and k = 6 gives 11 / 10 + 1 = 2. With a single
    // channel the answer is 1 for all k.
    int channel(int k, int N) const { return g.NSP == 1 ? 1 : (2 * k - 1) / N + 1; }
    // Swaps 1 and 2. With a single channel the opposite spin is the channel itself.
    int other(int s) const { return g.NSP == 1 ? 1 : 3 - s; }
};

// The run number r starts at 1, as in the loops over NRUN. Labels that the table does not give
// stay 0, so a short list leaves its tail out and a run beyond the table has no members, which
// makes the loops over members do nothing.
Run run_of(int l, int atom, int r, int nspin, const zivazo::hub::CorrTables& corr) {
    Run run;
    const auto& runs = corr.kstates(l, atom);
    run.labels.assign(z(4 * l + 2), 0);
    if (r - 1 < static_cast<int>(runs.size()))
        for (std::size_t k = 0; k < run.labels.size() && k < runs[z(r - 1)].size(); ++k) run.labels[k] = runs[z(r - 1)][k];
    run.g = hirsch_fye::IMP_RUNGROUPS(l, run.labels, nspin);
    for (int k = 1; k <= 4 * l + 2; ++k)
        if (run.labels[z(k - 1)] != 0) run.members.push_back(k);
    return run;
}

// Spin sums of the diagonal of an occupation over the run's members, and
// their spin average.
void spin_sums(const Run& run, int N, const std::function<double(int)>& occ, double x[3], double xav[3]) {
    // Index 0 is unused, so the arrays can be indexed by channel. With two channels, sums of 3 and
    // 1 give an average of 2 in both. With one channel x[1] already holds both spins, the average
    // equals it, and x[2] stays 0; the callers make up for this with their factor h = NSP / 2.
    x[1] = x[2] = 0.0;
    for (int k : run.members) x[run.channel(k, N)] += occ(k);
    const int nsp = run.g.NSP;
    xav[1] = x[1];
    xav[2] = x[2];
    xav[1] = xav[nsp] = (x[1] + x[nsp]) / 2.0;
}

}  // namespace

namespace fs = std::filesystem;

// Compares the paths as text after making them absolute and resolving dots, so neither has to
// exist and symbolic links are not followed. The folder counts as inside itself. For the folder
// /a/b, the file /a/b/c/x gives c/x and is inside, while /a/bc/x gives ../bc/x and is not. An
// empty result means that the two have no common root.
bool inside(const fs::path& folder, const fs::path& file) {
    const fs::path base = fs::absolute(folder).lexically_normal();
    const fs::path rel = fs::absolute(file).lexically_normal().lexically_relative(base);
    return !rel.empty() && *rel.begin() != "..";
}

fs::path in_folder(const fs::path& folder, const std::string& name) {
    const fs::path p(name);
    return p.is_absolute() ? p : folder / p;
}

// Takes a file's base name from the first line of info, returns it without the extension and
// stores the full location in path. The name is tried as written and then in lower case without
// blanks, so a value NiO finds NiO before nio where names differ by case. An empty value matches
// nothing and ends in the stop below; path is set only when a file was found.
std::string settings_file_value(const SettingsFileName& n, const fs::path& folder, const std::vector<std::string>& info,
                                int ninfo, fs::path& path) {
    if (ninfo < 1 || info.empty()) engine::TERMINATE(n.routine + ":: IMPINFO is empty");
    // The line is wrapped as a file of one record, which lets the ordinary keyword reader pick the
    // item out of it.
    std::vector<zivazo::Record> one{zivazo::make_record(info.front())};
    zivazo::Section sec = zivazo::whole_file_section(one);
    std::string value;  // one per call: an earlier shell's name never stands in
    zivazo::READ_CHAR(sec, n.key, value, 130, zivazo::label40(n.label));
    value = zivazo::trimmed(value);
    for (const std::string& name : {value, zivazo::lower_without_blanks(value)}) {
        if (name.empty()) continue;
        const fs::path p = in_folder(folder, name + "." + n.id);
        if (fs::exists(p)) {
            path = p;
            return name;
        }
    }
    engine::write_line(" " + n.key + " = " + value + " (." + n.id + ")");
    engine::TERMINATE(n.tag + " not found!");
}

// Stops at the first setting that differs between the shell's settings file and its tables. Lorb
// is compared before the Slater integrals and state pointers, whose loops run to the l of the
// tables, and the number of runs before the loop over runs.
void check_shell_settings(const std::string& tag, const ShellSettings& sh, int l, int atom,
                          const zivazo::hub::CorrTables& corr) {
    const int N = 4 * l + 2, NRUN = corr.imprun(l, atom);
    if (sh.kcrd != corr.crdsys(l, atom)) engine::TERMINATE(tag + ":  Coordinate system mismatch");
    if (sh.Lorb != l) engine::TERMINATE(tag + ": Lorb mismatch");
    const std::vector<double>& fslat = corr.slater(l, atom);
    for (int i = 0; i <= l; ++i) {
        // Integrals that the table does not list count as 0, so they agree with a settings file
        // that leaves them at their preset.
        const double fi = i < static_cast<int>(fslat.size()) ? fslat[z(i)] : 0.0;
        if (std::fabs(fi - sh.Slater[z(i)]) > 1e-10) engine::TERMINATE(tag + ": Slater integrals mismatch");
    }
    if (sh.npol != corr.npol(l, atom)) engine::TERMINATE(tag + ": nPol mismatch");
    if (sh.NrunSHL != NRUN) engine::TERMINATE(tag + ": NrunSHL mismatch");
    for (int r = 1; r <= NRUN; ++r) {
        const auto& runs = corr.kstates(l, atom);
        for (int k = 1; k <= N; ++k) {
            // A pointer that the table does not give counts as 0, the same reading as in run_of.
            const int want = r - 1 < static_cast<int>(runs.size()) && k - 1 < static_cast<int>(runs[z(r - 1)].size())
                                 ? runs[z(r - 1)][z(k - 1)]
                                 : 0;
            if (sh.kst(k - 1, r - 1) != want) engine::TERMINATE(tag + ": KstSHL(:) mismatch");
        }
    }
}

// The count matrices lie back to back, N * N elements each, and are transformed in place: for N =
// 10 the third one starts at element 200. The sign of c gives the direction, so a call with to =
// false reverses one with to = true.
void shell_matrices_to_system(int N, int c, std::vector<cplx>& a, int count, bool to) {
    for (int k = 0; k < count; ++k) {
        std::span<cplx> m(a.data() + static_cast<std::ptrdiff_t>(z(N * N * k)), z(N * N));
        harmonics::LIB_TRANSCUB(N, to ? c : -c, N, to ? c : -c, m);
    }
}

void results_to_system(int N, int c, std::vector<cplx>& E, ImpurityWorkArrays& w, int npol) {
    const int NW = w.nmsm;
    shell_matrices_to_system(N, c, E, 1, true);
    shell_matrices_to_system(N, c, w.ImpLoc5, 1, true);
    shell_matrices_to_system(N, c, w.ImpLoc6, 1, true);
    {
        // Only the moment of order 0, the occupation that second_run_loop reads, is taken to the
        // system. It is copied out, turned and put back, because the helper works from the start
        // of a vector; the other moments in ImpMom2 keep their old coordinates.
        std::vector<cplx> m0(w.ImpMom2.begin() + static_cast<std::ptrdiff_t>(w.mom(0, 0, 0)),
                             w.ImpMom2.begin() + static_cast<std::ptrdiff_t>(w.mom(0, 0, 0) + z(N * N)));
        shell_matrices_to_system(N, c, m0, 1, true);
        std::copy(m0.begin(), m0.end(), w.ImpMom2.begin() + static_cast<std::ptrdiff_t>(w.mom(0, 0, 0)));
    }
    // The mesh arrays have points 0 to NW, hence NW + 1 matrices, while the pole arrays have one
    // matrix for each of the npol poles.
    for (auto* m : {&w.ImpMsb1, &w.ImpMsb2, &w.ImpMsb3, &w.ImpMsb4}) shell_matrices_to_system(N, c, *m, NW + 1, true);
    for (auto* m : {&w.ImpRat1, &w.ImpRat2, &w.ImpRat3, &w.ImpRat4}) shell_matrices_to_system(N, c, *m, npol, true);
}

// Prepares the solver runs: for the members of each run it replaces the diagonal of E by the
// levels chosen through implev, and it returns the double counting that goes with them.
// Off-diagonal elements of E are not touched. The returned matrix must be kept for
// second_run_loop, which uses it when dcount is 40.
ShellMatrix first_run_loop(const RunLoopShell& sh, const impurity::ShellProblem& p, std::vector<cplx>& E) {
    const int l = sh.l, atom = sh.atom, nspin = sh.nspin, N = 4 * l + 2;
    const zivazo::hub::CorrTables& corr = *sh.corr;
    const double MU = sh.MU, U = p.uavg, J = p.javg, a = corr.aconst(l, atom);
    const int implev = corr.implev(l, atom), dcount = corr.dcount(l, atom);
    const int NRUN = corr.imprun(l, atom);
    auto el = [&](int i, int j) -> cplx& { return E[z(i - 1 + N * (j - 1))]; };

    ShellMatrix vdcrun(N);
    for (int r = 1; r <= NRUN; ++r) {
        const Run run = run_of(l, atom, r, nspin, corr);
        const int NGRP = run.g.NGRP, NSP = run.g.NSP, NST = run.g.NST;
        // Makes a channel sum mean one spin: with NSP = 2 the factor is 1, and with NSP = 1 the
        // sum holds both spins, so a sum of 6 counts as 3.
        const double h = NSP / 2.0;
        GroupTable levrun(NGRP, NSP), levfile(NGRP, NSP), levmean(NGRP, NSP), levsplit(NGRP, NSP), levbare(NGRP, NSP);
        auto grp = [&](int k) { return run.g.IGRP[z(k - 1)]; };
        // Holds the levels that E had on entry, before they are overwritten at the end of this
        // pass. Where several members share a group and channel, the last one supplies the value.
        for (int k : run.members) levfile(grp(k), run.channel(k, N)) = el(k, k).real();
        double ncyc[3], ncycav[3];
        spin_sums(run, N, [&](int k) { return p.occupation(k, k).real(); }, ncyc, ncycav);
        for (int k : run.members) {
            const int sp = run.channel(k, N), so = run.other(sp);
            // The last digit of dcount chooses between the occupation of each channel (1) and the
            // spin average (2). Here only the cycle's occupation is at hand, as the solver has not
            // run yet.
            const double* X = dcount % 10 == 1 ? ncyc : ncycav;
            if (dcount == 11 || dcount == 12)
                vdcrun(k, k) = impsolvers::dc_around_constant(h, U, J, a, X[sp], X[so]);
            else if (dcount == 21 || dcount == 22)
                vdcrun(k, k) = impsolvers::dc_around_shell(h, U, J, NST, X[sp], X[so]);
            else
                vdcrun(k, k) = p.double_counting(k, k);
        }
        if (implev == 30) {
            levrun = levfile;
        } else {
            // The tens digit says what the new levels are made of: 1 starts from the local levels,
            // any other value from the double counting alone. The last digit says whose pattern of
            // groups and spins is used: 1 that of the new levels, otherwise that of the levels E
            // came with.
            const int t = implev / 10, o = implev % 10;
            for (int k : run.members) {
                double v = -vdcrun(k, k).real();
                if (t == 1)
                    v += p.local_levels(k, k).real() - MU - p.sigma_inf(k, k).real() + p.double_counting(k, k).real();
                levrun(grp(k), run.channel(k, N)) = v;
            }
            const double M1 = levrun.mean(), M2 = levfile.mean();
            GroupTable& X = o == 1 ? levrun : levfile;
            const double M = o == 1 ? M1 : M2;
            // Splits X into a mean per group, taken relative to the overall mean M, and a spin
            // splitting. The mean M1 of the new levels is added back below in both cases, so only
            // the pattern can come from E. With one group, entry levels 1 and 3 have M = 2, a
            // group mean of 0 and splittings -1 and +1; for M1 = 5 the result is 4 and 6. With one
            // channel the splitting is 0.
            for (int g = 1; g <= NGRP; ++g) {
                levsplit(g, 1) = (X(g, 1) - X(g, NSP)) / 2.0;
                levsplit(g, NSP) = -levsplit(g, 1);
                for (int sp = 1; sp <= NSP; ++sp) levmean(g, sp) = (X(g, 1) + X(g, NSP)) / 2.0 - M;
            }
            for (int g = 1; g <= NGRP; ++g)
                for (int sp = 1; sp <= NSP; ++sp) levrun(g, sp) = levmean(g, sp) + M1 + levsplit(g, sp);
        }
        for (int k : run.members)
            levbare(grp(k), run.channel(k, N)) =
                p.local_levels(k, k).real() - p.sigma_inf(k, k).real() + p.double_counting(k, k).real();
        // levbare is used only for dcount 40, an even number, so there its two channels are always
        // averaged and the spin splitting goes into the double counting.
        if (dcount % 2 == 0)
            for (int g = 1; g <= NGRP; ++g) levbare(g, 1) = levbare(g, NSP) = (levbare(g, 1) + levbare(g, NSP)) / 2.0;
        for (int k : run.members) {
            const int g = grp(k), sp = run.channel(k, N);
            // Solves the level equation for the double counting, so that levbare - MU - vdcrun
            // gives back the chosen level: levbare = -1, MU = 0.5 and a level of -3 give 1.5.
            if (dcount == 40) vdcrun(k, k) = levbare(g, sp) - MU - levrun(g, sp);
            el(k, k) = levrun(g, sp);
        }
    }
    return vdcrun;
}

// Turns the solver's arrays into the shell's self-energy, static matrices, double counting and
// energies, run by run. Within a run the order is fixed: the static part is chosen first, then the
// mesh self-energy is stored, then the matrices and the double counting, and the energy terms read
// these results. The sums in e are added to and not cleared here, so their starting values belong
// to the caller. The work arrays are changed as well.
void second_run_loop(const RunLoopShell& sh, const RunLoopCycle& c, const std::vector<cplx>& E,
                     const ShellMatrix& vdcrun, ImpurityWorkArrays& w, impurity::ShellProblem& p,
                     impurity::ImpurityEnergies& e) {
    const int l = sh.l, atom = sh.atom, nspin = sh.nspin, N = 4 * l + 2;
    const zivazo::hub::CorrTables& corr = *sh.corr;
    const double MU = sh.MU, U = p.uavg, J = p.javg, a = corr.aconst(l, atom);
    const int dcount = corr.dcount(l, atom), sigmai = corr.sigmai(l, atom);
    const int NRUN = corr.imprun(l, atom);
    const int NW = w.nmsm, NPOL = c.npol;
    auto el = [&](int i, int j) { return E[z(i - 1 + N * (j - 1))]; };

    // Outputs start from zero.
    p.sigma.zero();
    // p.double_counting is not in this list on purpose of the modes below: a dcount that matches
    // none of them, such as 0 or 30, keeps the matrix the caller passed in.
    for (ShellMatrix* m : {&p.sigma_inf, &p.sigma_zero, &p.zroot, &p.impurity_levels}) m->zero();

    auto sigw = [&](int i, int j, int n) -> cplx& { return w.ImpMsb2[w.at(i - 1, j - 1, n)]; };
    auto sigstat = [&](int i, int j) -> cplx& { return w.ImpLoc5[w.at(i - 1, j - 1)]; };
    auto siginf = [&](int i, int j) -> cplx& { return w.ImpLoc6[w.at(i - 1, j - 1)]; };
    auto nimp = [&](int i, int j) { return w.ImpMom2[w.mom(i - 1, j - 1, 0)]; };
    auto rat = [&](std::vector<cplx>& v, int i, int j, int t) -> cplx& { return v[w.at(i - 1, j - 1, t - 1)]; };
    const ShellMatrix& nmat = p.occupation;
    const std::span<const cplx> zpt = c.meshes->zfrq;
    const std::span<const double> wt = c.meshes->sfrq;
    double nimp_total = 0.0, ncyc_total = 0.0;

    // Second run loop: static part, results, double counting, energies.
    for (int r = 1; r <= NRUN; ++r) {
        const Run run = run_of(l, atom, r, nspin, corr);
        const int NSP = run.g.NSP, NST = run.g.NST;
        const double h = NSP / 2.0;
        const std::vector<int>& P = run.members;
        double ncyc[3], ncycav[3], nims[3], nimav[3];
        spin_sums(run, N, [&](int k) { return nmat(k, k).real(); }, ncyc, ncycav);
        spin_sums(run, N, [&](int k) { return nimp(k, k).real(); }, nims, nimav);
        for (int k : P) {
            nimp_total += nimp(k, k).real();
            ncyc_total += nmat(k, k).real();
        }
        // The candidates for the static self-energy, numbered 1 to 6 to match pick; entry 0 is
        // unused.
        std::vector<ShellMatrix> C(7, ShellMatrix(N));
        // The Hartree-Fock self-energies of the cycle's and the solution's
        // occupation on the run's block (the cycle's interaction is <ab|V|cd>).
        const impurity::RunOrbitals block(run.labels);
        ShellMatrix nimp_shell(N);
        for (int pp : P)
            for (int q : P) nimp_shell(pp, q) = nimp(pp, q);
        const impsolvers::Interaction V{p.umat, N};
        const ShellMatrix hf_cycle = impsolvers::hartree_fock(V, block, block.gather(nmat));
        const ShellMatrix hf_imp = impsolvers::hartree_fock(V, block, block.gather(nimp_shell));
        for (int i = 1; i <= block.size(); ++i)
            for (int k = 1; k <= block.size(); ++k) {
                C[1](block.position(i), block.position(k)) = hf_cycle(i, k);
                C[2](block.position(i), block.position(k)) = hf_imp(i, k);
            }
        for (int pp : P)
            for (int q : P) {
                const int sp = run.channel(pp, N), so = run.other(sp);
                if (pp == q) {
                    // Interaction with the other spin plus that with the same spin, less the
                    // orbital itself. For two channels (h = 1), U = 8, J = 1, channel sums of 2
                    // (other) and 3 (own) and an occupation of 0.6, this is 16 + 7 * 2.4 = 32.8.
                    // The next line does the same with the solver's occupation.
                    C[3](pp, q) = h * U * ncyc[so] + (U - J) * (h * ncyc[sp] - nmat(pp, pp));
                    C[4](pp, q) = h * U * nims[so] + (U - J) * (h * nims[sp] - nimp(pp, pp));
                }
                // The Hermitian part of the self-energy at the last mesh point. It needs both (pp,
                // q) and (q, pp) unshifted, which is why the shift of sigw below has a loop of its
                // own.
                C[5](pp, q) = (sigw(pp, q, NW) + std::conj(sigw(q, pp, NW))) / 2.0;
                C[6](pp, q) = p.sigma_inf(pp, q);
            }
        const int pick = sigmai == 11 ? 1 : sigmai == 12 ? 2 : sigmai == 21 ? 3 : sigmai == 22 ? 4
                       : sigmai == 31 ? 5 : sigmai == 41 ? 6 : 0;
        if (pick != 0)
            for (int pp : P)
                for (int q : P) {
                    // Exchanges the static part and keeps the frequency dependence: with an old
                    // static part of 2 and K = 5, a value of 2.3 becomes 5.3. The shift over the
                    // mesh uses the old sigstat, so it must come before sigstat is overwritten. A
                    // sigmai without a candidate leaves the solver's own static part in place.
                    const cplx K = C[z(pick)](pp, q);
                    for (int n = 0; n <= NW; ++n) sigw(pp, q, n) += K - sigstat(pp, q);
                    sigstat(pp, q) = K;
                    siginf(pp, q) = K;
                }

        // Self-energy on the mesh; with the rational scheme the pole sum over
        // the run's block.  A pole that enters it and cannot be inverted
        // stops the run: dropping it would hand back another self-energy.
        const auto pole_block = [&](std::vector<cplx>& v, int t) {
            // Gathers one pole matrix over the run's members into a dense block, first index
            // fastest. NST is used as the length of P, so the two must agree.
            std::vector<cplx> m(z(NST * NST));
            for (int b = 0; b < NST; ++b)
                for (int aa = 0; aa < NST; ++aa) m[z(aa + NST * b)] = rat(v, P[z(aa)], P[z(b)], t);
            return m;
        };
        for (int n = 0; n <= NW; ++n) {
            // Schemes 3 and 5 take the solver's mesh values directly, while scheme 4 starts from
            // the static part and adds the poles at each mesh point. Under any other scheme
            // p.sigma stays zero.
            if (c.scheme == 3 || c.scheme == 5) {
                for (int pp : P)
                    for (int q : P) p.sigma(n, pp, q) = sigw(pp, q, n);
            } else if (c.scheme == 4) {
                std::vector<cplx> sig(z(NST * NST));
                for (int b = 0; b < NST; ++b)
                    for (int aa = 0; aa < NST; ++aa) sig[z(aa + NST * b)] = siginf(P[z(aa)], P[z(b)]);
                for (int t = 1; t <= NPOL; ++t) {
                    const std::vector<cplx> r1 = pole_block(w.ImpRat1, t), r2 = pole_block(w.ImpRat2, t);
                    if (add_pole_term(NST, zpt[z(n)], r1, r2, pole_block(w.ImpRat3, t), pole_block(w.ImpRat4, t), sig))
                        continue;
                    // The term could not be added. If the pole couples to the block the run stops;
                    // otherwise the failure is only written out and the next pole follows.
                    if (pole_couples(r1, r2))
                        engine::TERMINATE(c.routine + ":: singular matrix of pole " + std::to_string(t) + " at mesh point " +
                                          std::to_string(n) + " in solver run " + std::to_string(r));
                    engine::write_line(" " + c.routine + ":: Error in inversion program");
                }
                for (int b = 0; b < NST; ++b)
                    for (int aa = 0; aa < NST; ++aa) p.sigma(n, P[z(aa)], P[z(b)]) = sig[z(aa + NST * b)];
            }
        }

        // Matrices and double counting.
        for (int pp : P)
            for (int q : P) {
                if (c.scheme == 3 || c.scheme == 5) p.sigma_inf(pp, q) = sigstat(pp, q);
                if (c.scheme == 4) p.sigma_inf(pp, q) = siginf(pp, q);
                if (c.scheme == 3 || c.scheme == 4) p.sigma_zero(pp, q) = sigw(pp, q, 0).real();
                p.zroot(pp, q) = 0.0;
                p.impurity_levels(pp, q) = el(pp, q) - (pp == q ? MU : 0.0);
                for (int t = 1; t <= NPOL; ++t) {
                    p.sigma_poles[0](pp, q, t) = rat(w.ImpRat1, pp, q, t);
                    p.sigma_poles[1](pp, q, t) = rat(w.ImpRat2, pp, q, t);
                    p.sigma_poles[2](pp, q, t) = rat(w.ImpRat3, pp, q, t);
                    p.sigma_poles[3](pp, q, t) = rat(w.ImpRat4, pp, q, t);
                }
                const int sq = run.channel(q, N), so = run.other(sq);
                const double* sets[5] = {nullptr, ncyc, ncycav, nims, nimav};
                const int tens = dcount / 10, unit = dcount % 10;
                // The tens digit picks the formula and the last digit the occupation: dcount 23 is
                // the shell formula with the solver's channel sums. The digits 3 and 4 need the
                // solver's result, so first_run_loop could not evaluate them. Modes 50 and 60 copy
                // sigma_zero and sigma_inf, which are therefore set earlier in this loop body.
                if ((tens == 1 || tens == 2) && unit >= 1 && unit <= 4) {
                    if (pp == q) {
                        const double* X = sets[unit];
                        p.double_counting(pp, pp) = tens == 1 ? impsolvers::dc_around_constant(h, U, J, a, X[sq], X[so])
                                                              : impsolvers::dc_around_shell(h, U, J, NST, X[sq], X[so]);
                    }
                } else if (dcount == 40) {
                    p.double_counting(pp, q) = vdcrun(pp, q);
                } else if (dcount == 50) {
                    p.double_counting(pp, q) = p.sigma_zero(pp, q);
                } else if (dcount == 60) {
                    p.double_counting(pp, q) = p.sigma_inf(pp, q);
                }
            }

        // Energy terms.
        for (int pp : P)
            for (int q : P) {
                const int sq = run.channel(q, N), so = run.other(sq);
                const cplx sst = p.sigma_inf(pp, q), vdc = p.double_counting(pp, q);
                if (c.scheme == 3 || c.scheme == 5) {
                    // The frequency sum carries the temperature in scheme 3 and a factor of one
                    // half in scheme 5. The self-energy has its indices exchanged against the
                    // Green function, so summing over pp and q gives the trace of their product.
                    const double cw = c.scheme == 3 ? c.temp : 0.5;
                    double sum = 0.0;
                    for (int n = 0; n <= NW; ++n)
                        sum += wt[z(n)] * ((p.sigma(n, q, pp) - p.sigma_inf(q, pp)) * p.local_green(n, pp, q)).real();
                    e.eint_w += cw * sum;
                }
                // Half of the static self-energy times the occupation it was built from: the
                // cycle's for 11 and 21, the solver's for 12 and 22. Candidates 3 and 4 exist only
                // on the diagonal, hence the extra condition on them.
                if (sigmai == 11) e.eint_s += 0.5 * (C[1](pp, q) * nmat(pp, q)).real();
                if (sigmai == 12) e.eint_s += 0.5 * (C[2](pp, q) * nimp(pp, q)).real();
                if (sigmai == 21 && pp == q) e.eint_s += 0.5 * (C[3](pp, pp) * nmat(pp, pp)).real();
                if (sigmai == 22 && pp == q) e.eint_s += 0.5 * (C[4](pp, pp) * nimp(pp, pp)).real();
                if (sigmai == 31 || sigmai == 41) e.eint_s += 0.5 * (sst * nmat(pp, q)).real();

                const int tens = dcount / 10, unit = dcount % 10;
                if ((tens == 1 || tens == 2) && unit >= 1 && unit <= 4) {
                    if (pp == q) {
                        const double* sets[5] = {nullptr, ncyc, ncycav, nims, nimav};
                        const double* X = sets[unit];
                        // Follows the occupation behind X, so the potential and the density it
                        // multiplies come from the same source.
                        const double occ = unit <= 2 ? nmat(pp, pp).real() : nimp(pp, pp).real();
                        const double pot = tens == 1 ? impsolvers::dc_around_constant(h, U, J, 2.0 * a, X[sq], X[so])
                                                     : impsolvers::dc_around_shell(h, U, J, NST, X[sq], X[so]);
                        e.edbc_s += 0.5 * occ * pot;
                    }
                } else if (dcount == 0 || dcount == 30 || dcount == 40 || dcount == 50 || dcount == 60) {
                    e.edbc_s += 0.5 * (vdc * nmat(pp, q)).real();
                }
                // The second estimate uses the static self-energy as stored in p.sigma_inf, not
                // the candidate matrix, and pairs it with the same choice of occupation as above.
                // Its double-counting partner always takes the cycle's occupation.
                if (sigmai == 11 || sigmai == 21 || sigmai == 31 || sigmai == 41)
                    e.eint_g += 0.5 * (sst * nmat(pp, q)).real();
                if (sigmai == 12 || sigmai == 22) e.eint_g += 0.5 * (sst * nimp(pp, q)).real();
                e.edbc_g += 0.5 * (vdc * nmat(pp, q)).real();
            }
    }
    // With no solver runs the two electron counts keep the values the caller had, instead of being
    // set to zero.
    if (NRUN >= 1) {
        p.impurity_electrons = nimp_total;
        p.lattice_electrons = ncyc_total;
    }
}

}  // namespace qmc_fits
