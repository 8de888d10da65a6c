#pragma once
// Multipole moments of the sphere densities, of the plane-wave density
// continued into the spheres, and the auxiliary-charge coefficients that
// make the plane-wave series carry the sphere moments.  Every moment is √(4π)
// times the usual one, so the l = 0 moment is a charge; the l = 0 moment of
// block 0 includes −ZNUC/NSPIN.

#include "density/moment_tables.h"
#include "density/representation.h"
#include "lattice/vec3.h"
#include "scfsetup/radial_meshes.h"

#include <functional>
#include <memory>
#include <vector>

namespace density {

struct Moments {
    int nlmc = 0, natom = 0, nspin = 0, norbs = 0;
    std::vector<cplx> QMOM_MT, QMOM_PW;  // (c, atom, spin, block)
    std::vector<cplx> CAUX;              // (c, atom, spin)
    std::vector<cplx> QLM;               // (k, c, atom, spin), k = 0 plane waves, 1 auxiliary charge
    // The neutrality scale MULTFTR last gave the coefficients CAUX in AUX_PW:
    // the auxiliary charge in plane waves is CAUX·RENORM.
    double RENORM = 1.0;

    bool allocated() const { return !QMOM_MT.empty(); }
    void allocate(int nlmc_, int natom_, int nspin_, int norbs_);
    cplx& qmom_mt(int c, int a, int s, int b) { return QMOM_MT[idx4(c, a, s, b)]; }
    cplx qmom_mt(int c, int a, int s, int b) const { return QMOM_MT[idx4(c, a, s, b)]; }
    cplx& qmom_pw(int c, int a, int s, int b) { return QMOM_PW[idx4(c, a, s, b)]; }
    cplx qmom_pw(int c, int a, int s, int b) const { return QMOM_PW[idx4(c, a, s, b)]; }
    cplx& caux(int c, int a, int s) { return CAUX[idx4(c, a, s, 0)]; }
    cplx caux(int c, int a, int s) const { return CAUX[idx4(c, a, s, 0)]; }
    cplx& qlm(int k, int c, int a, int s) { return QLM[static_cast<std::size_t>(k) + 2 * idx4(c, a, s, 0)]; }
    cplx qlm(int k, int c, int a, int s) const { return QLM[static_cast<std::size_t>(k) + 2 * idx4(c, a, s, 0)]; }

private:
    std::size_t idx4(int c, int a, int s, int b) const {
        return static_cast<std::size_t>(c + nlmc * (a + natom * (s + nspin * b)));
    }
};

// What the moments read besides the density.
struct MomentInputs {
    const Layout* layout = nullptr;
    const SiteComponents* comps = nullptr;
    const scfsetup::RadialMeshes* meshes = nullptr;
    std::vector<double> ZNUC, SMT;              // per sort
    double PAR = 1.0;
    double VCELL = 1.0, FILL = 0.0, ZVTOT = 0.0;  // cell volume; electrons of the run and of the neutral cell
    std::vector<lattice::Vec3> TAU;             // per atom, units of PAR
    std::vector<lattice::Vec3> GPLW;            // 0..NPLW, units of 2π/PAR
    // The primitive translations, units of PAR (may be empty): with them the
    // phases of the waves at the atoms are products of the atoms' phases
    // along the reciprocal translations.
    std::vector<lattice::Vec3> RBAS;
    // Smoothing radii of the envelopes, (l, sort) with l = 0..lmax_rsmh:
    // the first tail-energy and panel slice.
    std::vector<double> RSMH;
    int lmax_rsmh = -1;
    std::function<void()> check_abort;  // the run's abort poll, once on entry (may be empty)
    // The waves' harmonics, phases and Bessel functions at the spheres, made
    // at the first plane-wave moment and again only when the inputs above
    // change; copies of these inputs share it.
    std::shared_ptr<MomentTables> tables = std::make_shared<MomentTables>();
    double rsmh(int l, int t) const { return RSMH[static_cast<std::size_t>(l + (lmax_rsmh + 1) * t)]; }
};

// RHO_BESEXP.  The first call allocates the arrays of `m`.
void RHO_BESEXP(const MomentInputs& in, const DensityArrays& d, Moments& m);

// MULTFTR: the auxiliary charge AUX_PW (block 0) of Gaussian-smoothed
// envelopes with the coefficients CAUX, scaled so that the cell is neutral,
// and the boundary sums QLM of the plane-wave density (k = 0) and of the
// auxiliary charge (k = 1).  Nothing without plane waves.  A cell whose
// auxiliary charge cannot be made neutral stops the run: its Hartree
// potential would carry a spurious G = 0 term.
void MULTFTR(const MomentInputs& in, DensityArrays& d, Moments& m);

}  // namespace density
