#pragma once
// Method ratscf: the self-consistency loop of one spherical atom on its own
// radial mesh.  Each iteration builds the potential of the density (Hartree,
// nucleus and exchange-correlation with the gradient correction of ggafun),
// solves every conf orbital in it (a second time without its own Hartree and
// exchange-correlation potential under sicfun), computes the Slater
// integrals and the total energy, mixes the density (Broyden or linear, rscf
// mixing, admixl, broyden, epsrat) and writes RSCFILE.

#include "clustersolver/ratfile.h"
#include "radial/mesh.h"
#include "scfsetup/broyden.h"

#include <array>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

namespace atoms_mode {

// The loop's state: the RATFILE tables it updates, the atom's mesh, its
// density and potential, and what the mixer and the energy step keep
// between iterations.
struct AtomScf {
    clustersolver::RatFile* f = nullptr;
    radial::RadialMesh mesh;        // points 0 .. nr
    std::vector<double> w;          // 4 pi r^2 dr/di, the volume weight of each point
    std::vector<double> rho, V;     // electrons per bohr^3; Ry
    std::vector<double> hundJ;      // per conf orbital
    double Z = 0.0;
    std::ostream* log = nullptr;    // the run log of the steps' tables
    std::function<void()> abort_check;
    // Density mixing kept for the run.
    scfsetup::BroydenHistory history;
    bool mixFirst = true, mixRestart = false;
    int Mter = 0, nbroy = 15;
    double alpha = 0.0;
    double Eold = 0.0, Etot = 0.0;
    int nr() const { return mesh.nrad; }
};

// RATMESH: the logarithmic mesh of step about 0.03 ending on the sphere,
// (2 ln(S (2Z + 1) + 1) / 0.03) points cut to 100 .. 1000 and made even,
// with the " nRat =" report line.
void RATMESH(AtomScf& a);

// The start density: the rden section splined onto the mesh, or the
// element's file of the density database (prefix + symbol) with its
// "Charge checking:" line.
void RAT_STARTDEN(AtomScf& a, const std::string& den_prefix);

// Potential steps: V = V_H (+ nucleus with mode 1); then + v_xc (mode 1) or
// + e_xc per electron (mode 2) of the density.
void RAT_RATVHAR(AtomScf& a, int mode);
void RAT_RATVXC(AtomScf& a, int mode);
// Levels and the new density scaled to the conf electrons, with its table.
void RATRHO(AtomScf& a);
// F^k of every orbital, Hund's J, the U/J table and the pair integrals.
void RAT_RATCOR(AtomScf& a);
// Total energy table; conv = 1 when it changed by at most epstot.
void RAT_RATETOT(AtomScf& a, int& conv);
// mode 1: start the history; mode 2: mix, conv = 1 when the density moved
// by at most epsrat.
void RAT_MIXDMF(AtomScf& a, int iter, int& conv, int mode);

// 2 int int a(r') b(r) r<^k / r>^(k+1) r'^2 r^2 dr' dr in Ry (a inner, b
// outer), with the first-point treatment of k >= 2.
double radial_slater(const AtomScf& a, std::span<const double> inner, std::span<const double> outer, int k);

}  // namespace atoms_mode
