#pragma once
// The exchange-correlation part of the first-order potential inside the
// spheres (LRT_VEXCH) and in the interstitial (LRT_VXCPLW): at every point the first-order change of the
// functional's potential (xcmode 1) or energy per particle (xcmode 2) from
// the ground-state and first-order spin-density matrices, taken along the
// local magnetisation with derivatives by five-point differences; near the
// nucleus from the spherical parts alone, further out on an angular mesh.

#include "lrt_scf/first_order.h"

#include "engine/memory_book.h"

#include "density/plane_wave_transform.h"
#include "density/representation.h"
#include "harmonics/gaunt.h"
#include "scfsetup/plane_waves.h"
#include "xc/functionals.h"

#include <array>
#include <span>
#include <vector>

namespace lrt_scf {

struct XcKeys {
    int ilda = xc::LDA_VOSKO, igga = xc::GGA_NONE, lsd = 1;
};

// A point's spin-density matrix: [column][spin], column 0 the two diagonal
// densities, column 1 (two channels) the two off-diagonal ones.
using SpinMatrix = std::array<std::array<cplx, 2>, 2>;

// The local kernel at one point: adds f times the first-order result of the
// ground-state matrix P and the first-order matrix Q to D.  `gradients`
// carries the gradient inputs of the two local spin densities (ignored
// without a gradient correction); its densities are set here.  A point is
// magnetic when |m| > 1e-4.  At a point that is not magnetic the spheres
// take the change of |m| (two channels) as the modulus of the complex root
// of δM·δM, the interstitial (`moduli`) as the root of Σ|δM_k|².
void xc_response_point(const SpinMatrix& P, const SpinMatrix& Q, xc::SpinDensities gradients, double f, int xcmode,
                       int nspin, int norbs, const XcKeys& keys, SpinMatrix& D, bool moduli = false);

// The two halves of xc_response_point.  The functional's values at a point
// depend on the ground state alone (P and the gradient inputs): by spin
// selector sel (index sel - 1) the mean G0 and half the splitting GB of its
// five-point derivative, and T, the splitting the first-order change of |m|
// meets (GB at a point that is not magnetic).  Applying them to Q gives what
// xc_response_point gives, bit for bit.
struct XcPointKernel {
    std::array<double, 2> G0{}, GB{}, T{};
};
XcPointKernel xc_point_kernel(const SpinMatrix& P, xc::SpinDensities gradients, int xcmode, int nspin, int norbs,
                              const XcKeys& keys);
void xc_apply_kernel(const XcPointKernel& k, const SpinMatrix& P, const SpinMatrix& Q, double f, int nspin, int norbs,
                     const XcKeys& keys, SpinMatrix& D, bool moduli = false);

// Gradient inputs near the nucleus from the radial derivatives a = ρ′ and
// b = ρ″ of the spherical ground-state density (both already divided by
// 2√π), [column][spin]: the density is given the direction of equal
// Cartesian components, every column with ρ′/√3, so that a spherical
// density hands |∇ρ| = |ρ′| to the functional.
xc::SpinDensities inner_gradient_inputs(const SpinMatrix& P, const SpinMatrix& a, const SpinMatrix& b, double r,
                                        int nspin, int norbs, int lsd);

// LRT_VEXCH's kernel values at every point of the spheres (the functional's
// derivatives at the ground-state density), kept between the calls of a run:
// they are the same in every iteration and for every perturbation.  One set
// per xc mode, made at the first call and made again when the ground-state
// density, the keys or the meshes they came from differ from the kept ones
// (compared exactly).  The kept values are held on the memory book given.
class SphereXcKernels {
public:
    explicit SphereXcKernels(engine::MemoryBook* book = nullptr) : held_(book) {}

    // The kept values of xcmode (1 or 2) when `setup` and `rho0` equal those
    // they were made from; nullptr otherwise.
    const std::vector<double>* kept(int xcmode, const std::vector<double>& setup, std::span<const cplx> rho0) const;
    // Keeps `values` for xcmode as made from `setup` and `rho0`.
    void keep(int xcmode, std::vector<double> setup, std::span<const cplx> rho0, std::vector<double> values);
    std::size_t bytes() const;

private:
    struct Set {
        std::vector<double> setup, values;
        std::vector<cplx> rho0;
        bool made = false;
    };
    std::array<Set, 2> sets_;
    engine::MemoryHold held_;
};

struct SphereXcInputs {
    const ResponseGeometry* geo = nullptr;
    // The ground-state sphere density under its symmetry-allowed components
    // and the layout it was made for (the gradient expansions need both).
    const density::Layout* layout = nullptr;
    const density::SiteComponents* comps = nullptr;
    const density::SphereField* rho0 = nullptr;
    const harmonics::GauntTable* gaunt = nullptr;  // with a gradient correction, l up to ILSV
    std::vector<double> znuc;                      // per sort
    XcKeys keys;
    SphereXcKernels* kernels = nullptr;            // the run's kept kernel values; none: made for each call
};

// LRT_VEXCH: adds to f.v_mt (xcmode 1 potential, 2 energy per particle).
void LRT_VEXCH(int xcmode, const SphereXcInputs& in, FirstOrderFields& f);

// What LRT_VEXCH leaves out: inside RCUT (0.03 Z^(1/3) bohr) it takes the
// spherical parts alone, where the ground state's potential takes every
// channel.  This adds there the channels l >= 1 of the response of the whole
// first-order density on the angular mesh, so that f.v_mt is the derivative
// of the ground state's potential down to the nucleus.  The loop does
// without it (the first-order density barely feels it), but an integral of
// the potential's gradient against the core density does not: that is
// where it is largest.
void LRT_VEXCH_NEAR_NUCLEUS(int xcmode, const SphereXcInputs& in, FirstOrderFields& f);

struct PlaneWaveXcInputs {
    const density::MeshGeometry* mesh = nullptr;
    const scfsetup::PlaneWaves* pw = nullptr;
    const density::PlaneWaveField* rho0 = nullptr;  // ground-state interstitial density
    XcKeys keys;
    // The kept kernel values at the mesh points (the same keeping as the
    // spheres', over the interstitial density); none: made for each call.
    SphereXcKernels* kernels = nullptr;
};

// LRT_VXCPLW: the interstitial response on the real-space mesh (ground state
// at q = 0, first order at q), added to f.v_pw (mode 1 potential, 2 energy
// per particle).
void LRT_VXCPLW(const lattice::Vec3& q, int mode, const ResponseGeometry& geo, const PlaneWaveXcInputs& in,
                FirstOrderFields& f);

}  // namespace lrt_scf
