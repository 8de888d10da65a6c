/*
 * Diagonalises a shell, alone or with bath levels, and turns the states into occupations, a Green
 * function and a self-energy. Both entries fill a ClusterProblem from the RATFILE data and hand
 * the solved states and the one-body matrix h0 to one shared routine. That routine settles mu
 * first, because the weights, the Green function and the self-energy all use it. Other functions
 * copy the leading block of the results into work arrays, give the bath levels relative to mu, or
 * stop the run for methods that compute nothing here.
 */
#include "atomsmode/solvers.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <algorithm>

namespace atoms_mode {

using clustersolver::RatFile;

namespace {

// The Green function sums over the transitions between admitted fillings
// only: a filling with weight whose neighbour is not admitted loses its
// removals (or additions), and with them spectral weight and occupation.
// Each such edge of the window is named with its probability.
void warn_at_window_edges(const SolverResult& r, const RatFile& f, const std::string& routine, std::ostream& log) {
    const int last = static_cast<int>(r.states.sector.size()) - 1;
    // The two methods take their fillings from different keys; this selects which ones the warning
    // names.
    const bool cluster = routine == "RAT_CLSDIAG";
    for (int n = 0; n <= last; ++n) {
        if (r.states.sector[static_cast<std::size_t>(n)].n < 0) continue;
        // r.w and r.n run in parallel over the states, so this sum is the probability of the whole
        // filling n.
        double p = 0.0;
        for (std::size_t k = 0; k < r.w.size(); ++k)
            if (r.n[k] == n) p += r.w[k];
        if (!(p > f.clus.epshub)) continue;
        for (const int m : {n - 1, n + 1}) {
            // Fillings below 0 or above last do not exist, so no transition is lost there. With 0
            // to 4 possible and 1 to 3 admitted, filling 1 reports 0 and filling 3 reports 4.
            if (m < 0 || m > last || r.states.sector[static_cast<std::size_t>(m)].n >= 0) continue;
            std::string prob = kernels::format_F(p, 12, 8);
            prob.erase(0, prob.find_first_not_of(' '));
            log << " WARNING: filling " << n << " has probability " << prob << " but filling "
                << m << " is not admitted (RATFILE " << f.path << ": "
                << (cluster ? "fill and nfluc" : "nfill and nfluc") << "): its "
                << (m < n ? "removals" : "additions")
                << " are missing from the Green function and the occupations; a larger nfluc admits filling " << m
                << "\n";
        }
    }
}

// The order is fixed: states, mu, weights, Green function, self-energy, each built on those
// before. routine is more than a label, since comparing it with RAT_CLSDIAG decides whether the
// Green function gets the log.
SolverResult finish(ClusterSolution states, const std::vector<cplx>& h0, const RatFile& f, std::span<const cplx> zmesh, std::ostream& log,
                    const std::string& routine, const StepLines& steps = {}) {
    // Without a steps callback nothing is written, as in the shells run. A stop between two calls
    // leaves its step without a finished line.
    auto step = [&](std::string_view name, bool finished) {
        if (steps) log << steps(name, finished) << "\n";
    };
    SolverResult r;
    r.states = std::move(states);
    cluster_states(r.states, r.e, r.n);
    // This must come before the search for mu and the largest weight: on an empty list max_element
    // returns end, which must not be used as an index.
    if (r.e.empty())
        engine::stop_in(routine,
                        {"RATFILE " + f.path + ": the admitted fillings (<SECTION=SHEL> nfill = " +
                             std::to_string(f.shel.nfill) + ", nfluc = " + std::to_string(f.shel.nfluc) +
                             "; <SECTION=MESH> fill) and the cluster window (<SECTION=CLUS> wcutbas)",
                         "leave no state to solve: check these keys (a file cut short keeps their presets)."},
                        "<" + routine + ">:: no admitted filling has a state");
    bool neighbours = false;
    // A transition changes the filling by one, so admitted fillings 0 and 2 without 1 do not
    // count. Writing n + 1 < size also keeps an empty table from wrapping around.
    for (std::size_t n = 0; n + 1 < r.states.sector.size(); ++n)
        neighbours = neighbours || (r.states.sector[n].n >= 0 && r.states.sector[n + 1].n >= 0);
    if (!neighbours)
        engine::TERMINATE("<" + routine + ">:: no two neighbouring fillings are admitted (RATFILE " + f.path +
                          ": nfill = " + std::to_string(f.shel.nfill) + ", nfluc = " + std::to_string(f.shel.nfluc) +
                          " and fill): the Green function has no transitions; give nfluc = 1 or more (a file cut short keeps "
                          "the presets of the keys it lost)");
    step("ClsChem", false);
    r.mu = f.shel.chem;
    r.filling = clustersolver::search_chemical_potential(r.e, r.n, f.shel.fill, f.mesh.temp, r.mu, f.shel.kfrm == 1,
                                                         log, routine);
    r.w = clustersolver::thermal_weights(r.e, r.n, r.mu, f.mesh.temp, routine + "_XNOT");
    // The ground state of the ensemble: the state of the largest weight (at
    // the chemical potential), not the lowest level of any admitted filling.
    r.e0 = r.e[static_cast<std::size_t>(std::max_element(r.w.begin(), r.w.end()) - r.w.begin())];
    step("ClsChem", true);
    warn_at_window_edges(r, f, routine, log);
    step("CgfMat", false);
    // At least 5 is passed for the moments even when Nrat is smaller; copy_leading_blocks later
    // takes as many orders as both sides hold.
    r.g = cluster_green(r.states, r.w, r.mu, f.shel.damp, zmesh, std::max(f.shel.Nrat, 5), f.clus.epshub,
                        routine == "RAT_CLSDIAG" ? &log : nullptr, steps);
    step("CgfMat", true);
    step("SigGrf", false);
    r.sigma = clustersolver::RAT_SIGGRF(r.g, h0, r.mu, zmesh);
    step("SigGrf", true);
    log << " Chemical potential : " << kernels::format_F(r.mu, 14, 8) << "\n"
        << " Mean filling       : " << kernels::format_F(r.filling, 14, 8) << "\n"
        << " Lowest energy (Ry) : " << kernels::format_F(r.e0, 14, 8) << "\n";
    return r;
}

}  // namespace

// Shared by both entries so that they solve the same shell; epsdeg comes from the cluster keys and
// orbmom from the control keys.
clustersolver::ShellHamiltonian shell_of(const RatFile& f) {
    clustersolver::ShellHamiltonian h;
    h.l = f.shel.Lorb;
    h.slater = f.shel.Slater;
    h.level = f.shel.ImpLev;
    h.hmag = f.shel.hmag;
    h.horb = f.shel.horb;
    h.alsc = f.shel.alsc;
    h.axis = f.shel.axmag;
    h.epsdeg = f.clus.epsdeg;
    h.orbmom = f.ctrl.orbmom;
    return h;
}

SolverResult RAT_SHELLS(const RatFile& f, std::span<const cplx> zmesh, std::ostream& log, const StateFiles& files) {
    ClusterProblem p;
    p.shell = shell_of(f);
    // Without a bath the cluster is the shell itself, so one window serves for both fillings.
    p.allowed = f.shel.FillWindow;
    p.shellAllowed = f.shel.FillWindow;
    p.shellFileMode = files.shellMode;
    p.shellFileBase = files.shellBase;
    p.epszip = f.clus.epszip;
    // C++ leaves the order of the two argument calls open, so cluster_h0 must not rely on anything
    // RAT_CLSDIAG might leave in p.
    return finish(RAT_CLSDIAG(p), cluster_h0(p), f, zmesh, log, "RAT_SHELLS");
}

SolverResult RAT_CLUSTER(const RatFile& f, std::span<const cplx> zmesh, std::ostream& log, const StateFiles& files,
                         const StepLines& steps, engine::MemoryBook* memory) {
    ClusterProblem p;
    p.shell = shell_of(f);
    // Only the real part of a bath energy enters the problem.
    for (const cplx& e : f.bath.energy) p.bathLevel.push_back(e.real());
    p.hyb = f.bath.hybridization;
    p.method = f.ctrl.method;
    p.epsmat = f.clus.epsmat;
    // Two windows apply here: this one limits the electrons of shell and bath together, the next
    // one those of the shell.
    p.allowed = f.bath.clusterFillingAllowed;
    p.shellAllowed = f.shel.FillWindow;
    p.shellFileMode = files.shellMode;
    p.shellFileBase = files.shellBase;
    p.clusterFileMode = files.clusterMode;
    p.clusterFileBase = files.clusterBase;
    p.epszip = f.clus.epszip;
    p.wcutbas = f.clus.wcutbas;
    p.wextbas = f.clus.wextbas;
    p.bathSel.nexcpar = f.clus.nexcpar;
    p.bathSel.exctemp = f.clus.exctemp;
    p.bathSel.epsdeg = f.clus.epsdeg;
    p.bathSel.epshub = f.clus.epshub;
    for (const clustersolver::BathBlock& b : f.bath.blocks) p.bathDeg.push_back(b.ndeg);
    // p keeps pointers to the caller's log and memory book; p itself ends with this function.
    p.log = &log;
    p.stepLine = steps;
    p.memory = memory;
    p.stateTable = f.ctrl.orbmom == 1;
    p.shellMomentBase = files.shellMomentBase;
    return finish(RAT_CLSDIAG(p), cluster_h0(p), f, zmesh, log, "RAT_CLSDIAG", steps);
}

// Copies the leading N by N block of each matrix. N must not exceed r.g.nx, and the mesh of r must
// hold the points 0 to NW.
void copy_leading_blocks(const SolverResult& r, int N, int NW, qmc_fits::ImpurityWorkArrays& w) {
    const auto z = [](int i) { return static_cast<std::size_t>(i); };
    const std::size_t nx = z(r.g.nx), sq = nx * nx;
    const auto at = [&](int i, int j, int k) { return z(i) + nx * z(j) + sq * z(k); };
    // Clearing first leaves zeros outside the block and in moment orders that are not copied.
    // ImpMsb1 and ImpMsb2 are not cleared and keep old values outside the copied range.
    for (auto* a : {&w.ImpLoc1, &w.ImpLoc4, &w.ImpLoc5, &w.ImpMom1, &w.ImpMom2}) std::fill(a->begin(), a->end(), cplx(0.0));
    // Orders run from -nm to nm and are stored shifted by mrat: with nmomx = 3 and mrat = 5,
    // slices 2 to 8 of r.g are read.
    const int nm = std::min(w.nmomx, r.g.mrat);
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            for (int n = 0; n <= NW; ++n) {
                w.ImpMsb1[w.at(i, j, n)] = r.g.green[at(i, j, n)];
                w.ImpMsb2[w.at(i, j, n)] = r.sigma.sigma[at(i, j, n)];
            }
            w.ImpLoc5[w.at(i, j)] = r.sigma.sigInf[at(i, j, 0)];
            // ImpLoc4 takes the self-energy at the first mesh point, ImpLoc5 above its sigInf
            // part.
            w.ImpLoc4[w.at(i, j)] = r.sigma.sigma[at(i, j, 0)];
            for (int k = -nm; k <= nm; ++k) {
                w.ImpMom1[w.mom(i, j, k)] = r.g.momA[at(i, j, k + r.g.mrat)];
                w.ImpMom2[w.mom(i, j, k)] = r.g.momB[at(i, j, k + r.g.mrat)];
            }
        }
}

qmc_fits::BathLevels cluster_bath(const RatFile& f, const SolverResult& r) {
    qmc_fits::BathLevels b;
    // Integer division accepts methods 30 to 39; for others, such as 41, the result is an empty
    // bath.
    if (f.ctrl.method / 10 != 3) return b;
    // Positions are relative to mu: a level at 0.2 with mu = 0.1 is stored as 0.1. The couplings
    // need no shift.
    for (const cplx& e : f.bath.energy) b.position.push_back(e.real() - r.mu);
    b.coupling = f.bath.hybridization;
    return b;
}

void RAT_CLSDAR(int method) {
    // Both branches stop the run; the check only selects the message, where 41 becomes clsbn1 and
    // 42 clsbn2.
    if (method != 41 && method != 42) engine::TERMINATE("RAT_CLSDAR>:: MODE NOT RECOGNIZED");
    engine::TERMINATE("<RAT_CLSDAR>:: the method clsbn" + std::to_string(method - 40) +
                      " computes no Green function, self-energy or moments: use clsdr1 or clsdr2");
}

void RAT_CLSBEV(const std::function<void(std::string_view step)>& step_started) {
    // The step is announced before the stop so that the log shows where the run ended; an empty
    // callback is skipped.
    if (step_started) step_started("ClsMain ");
    engine::TERMINATE("<RAT_CLSBEV> is NOT AVAILABLE");
}

}  // namespace atoms_mode
