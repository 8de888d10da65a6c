/*
 * Connects the RATFILE tables with the cluster solver. RAT_SHELLS and RAT_CLUSTER fill a
 * ClusterProblem, the first for the shell alone and the second with the bath, and pass the
 * diagonalised states to finish. There the chemical potential, thermal weights, Green function and
 * self-energy follow one another, each step using the results before it.
 */
#include "atoms_mode/solvers.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <algorithm>

namespace atoms_mode {

using clustersolver::RatFile;

namespace {

// r.e and r.n come from cluster_states, so the weights derived from them already have the order
// that cluster_green requires. mu has to be settled before the weights, since they and the Green
// function both read it.
SolverResult finish(ClusterSolution states, const std::vector<cplx>& h0, const RatFile& f, std::span<const cplx> zmesh, std::ostream& log,
                    const std::string& routine) {
    SolverResult r;
    r.states = std::move(states);
    cluster_states(r.states, r.e, r.n);
    if (r.e.empty()) engine::TERMINATE("<" + routine + ">:: no admitted filling has a state");
    // A transition changes the filling by one, so two solved sectors side by side are needed:
    // fillings 5 and 7 alone are refused, 5 and 6 pass.
    bool neighbours = false;
    for (std::size_t n = 0; n + 1 < r.states.sector.size(); ++n)
        neighbours = neighbours || (r.states.sector[n].n >= 0 && r.states.sector[n + 1].n >= 0);
    if (!neighbours)
        engine::TERMINATE("<" + routine + ">:: no two neighbouring fillings are admitted (RATFILE " + f.path +
                          ": nfill, nfluc and fill): the Green function has no transitions");
    r.mu = f.shel.chem;
    r.filling = clustersolver::search_chemical_potential(r.e, r.n, f.shel.fill, f.mesh.temp, r.mu, f.shel.kfrm == 1,
                                                         log, routine);
    r.w = clustersolver::thermal_weights(r.e, r.n, r.mu, f.mesh.temp, routine + "_XNOT");
    r.e0 = *std::min_element(r.e.begin(), r.e.end());
    // At least 5 is passed on: an Nrat of 3 becomes 5, while 8 stays 8.
    r.g = cluster_green(r.states, r.w, r.mu, f.shel.damp, zmesh, std::max(f.shel.Nrat, 5), f.clus.epshub);
    r.sigma = clustersolver::RAT_SIGGRF(r.g, h0, r.mu, zmesh);
    log << " Chemical potential : " << kernels::format_F(r.mu, 14, 8) << "\n"
        << " Mean filling       : " << kernels::format_F(r.filling, 14, 8) << "\n"
        << " Lowest energy (Ry) : " << kernels::format_F(r.e0, 14, 8) << "\n";
    return r;
}

}  // namespace

// Both entry points take their shell from here. The level matrix copied here also fills the shell
// block of cluster_h0, so the many-body and one-particle matrices agree.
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

// No bath is set, so N equals the shell filling and one window serves both lists. The sector
// matrices are then diagonal in the shell eigenstates.
SolverResult RAT_SHELLS(const RatFile& f, std::span<const cplx> zmesh, std::ostream& log, const StateFiles& files) {
    ClusterProblem p;
    p.shell = shell_of(f);
    p.allowed = f.shel.FillWindow;
    p.shellAllowed = f.shel.FillWindow;
    p.shellFileMode = files.shellMode;
    p.shellFileBase = files.shellBase;
    p.epszip = f.clus.epszip;
    return finish(RAT_CLSDIAG(p), cluster_h0(p), f, zmesh, log, "RAT_SHELLS");
}

SolverResult RAT_CLUSTER(const RatFile& f, std::span<const cplx> zmesh, std::ostream& log, const StateFiles& files) {
    ClusterProblem p;
    p.shell = shell_of(f);
    // Only the real part of a bath energy enters, as the diagonal of a Hermitian matrix must be
    // real.
    for (const cplx& e : f.bath.energy) p.bathLevel.push_back(e.real());
    p.hyb = f.bath.hybridization;
    p.method = f.ctrl.method;
    p.epsmat = f.clus.epsmat;
    // This list limits the total filling N, while the shell's own window limits d within each N.
    p.allowed = f.bath.clusterFillingAllowed;
    p.shellAllowed = f.shel.FillWindow;
    p.shellFileMode = files.shellMode;
    p.shellFileBase = files.shellBase;
    p.epszip = f.clus.epszip;
    return finish(RAT_CLSDIAG(p), cluster_h0(p), f, zmesh, log, "RAT_CLSDIAG");
}

// Ends the run for any method; 41 and 42 are reported as clsbn1 and clsbn2.
void RAT_CLSDAR(int method) {
    if (method != 41 && method != 42) engine::TERMINATE("RAT_CLSDAR>:: MODE NOT RECOGNIZED");
    engine::TERMINATE("<RAT_CLSDAR>:: the method clsbn" + std::to_string(method - 40) +
                      " computes no Green function, self-energy or moments: use clsdr1 or clsdr2");
}

void RAT_CLSBEV() { engine::TERMINATE("<RAT_CLSBEV> is NOT AVAILABLE"); }

}  // namespace atoms_mode
