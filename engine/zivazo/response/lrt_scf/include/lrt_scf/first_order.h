#pragma once
// The first-order density and potential of one perturbation pair (MY, IPTB)
// and the geometry every self-consistency step of a response run reads.
//
// Sphere quantities follow the engine's harmonic convention
// f(r) = Σ_lm f_lm(|r|) i^l Y_lm(r̂) with the full lm range (no site
// symmetry), lm − 1 = l(l+1) + m as the component index of a
// density::SphereField.  Plane-wave quantities are the coefficients of
// e^{i(q+G)·r}.  Atoms, sorts, spins and channels are 0-based here; q, G
// are in units of 2π/a, positions in units of a, energies in Ry.

#include "density/multipoles.h"
#include "density/representation.h"
#include "lattice/vec3.h"
#include "scfsetup/radial_meshes.h"

#include <array>
#include <complex>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace lrt_scf {

struct CoulombWaveTables;

using cplx = std::complex<double>;

inline constexpr double PI = 3.141592653589793;
inline constexpr double TWO_PI = 6.283185307179586;
inline constexpr double FOUR_PI = 12.566370614359172;
inline constexpr double SQRT4PI = 3.5449077018110318;
inline constexpr double Y00 = 0.28209479177387814;
// A wave vector k = (q + G)·2π/a shorter than this counts as zero.
inline constexpr double ZERO_WAVE = 1e-10;

// Y_lm of the direction of k (|k| = klen) for l = 0..lmax, the component
// index l(l+1) + m; the zero vector gives Y_00 = 1/sqrt(4 pi) and zeros.
void wave_harmonics(const lattice::Vec3& k, double klen, int lmax, std::vector<cplx>& y);

// Response scheme codes of the LRTFILE.
enum Scheme : int { kBandResponse = 1, kPhonons = 2, kMagnons = 3 };

struct ResponseGeometry {
    int natom = 0, nsort = 0, nspin = 1, norbs = 1;
    std::vector<int> sort;          // per atom
    std::vector<int> ilsv;          // per sort: largest l, negative for no expansion
    std::vector<double> smt;        // per sort, sphere radius (a.u.)
    const scfsetup::RadialMeshes* mesh = nullptr;  // NRAD, HRAD, R, WRAD, RPOW by sort
    // Smoothing parameters η(l, sort), l = 0..lmax_eta, of the auxiliary
    // charge: the same slice the ground-state moments use.
    std::vector<double> eta;
    int lmax_eta = -1;
    std::vector<lattice::Vec3> tau;   // per atom, units of a
    std::vector<lattice::Vec3> gplw;  // 0..NPLW, units of 2π/a
    double par = 1.0;                 // lattice constant a (a.u.)
    double vcell = 1.0;               // cell volume Ω (a.u.³)
    int scheme = kBandResponse;
    // The plane-wave tables of the Coulomb steps at the run's one q, made
    // once (coulomb_wave_tables); null: every call makes its own.
    std::shared_ptr<const CoulombWaveTables> wave_tables;

    int nplw() const { return static_cast<int>(gplw.size()) - 1; }
    int sort_of(int atom) const { return sort[static_cast<std::size_t>(atom)]; }
    int ilsv_of(int atom) const { return ilsv[static_cast<std::size_t>(sort_of(atom))]; }
    int nrad_of(int atom) const { return mesh->NRAD[static_cast<std::size_t>(sort_of(atom))]; }
    double smt_of(int atom) const { return smt[static_cast<std::size_t>(sort_of(atom))]; }
    double eta_at(int l, int t) const { return eta[static_cast<std::size_t>(l + (lmax_eta + 1) * t)]; }
    int lmax() const;  // largest ILSV, −1 when no sort has an expansion
    int nlm() const { return (lmax() + 1) * (lmax() + 1); }
    // k = (q + G)·2π/a of plane wave g.
    lattice::Vec3 wave(const lattice::Vec3& q, int g) const;
};

// The part-"D" buffers of the current pair: SphereDensity1,
// SpherePotential1 (i, lm − 1, atom, spin, channel), InterstitialDensity1,
// InterstitialPotential1 (G, spin, channel) and AuxCharge1 (G, spin, c),
// c = 0 the first-order plane-wave density's share, 1 the phonon term.
struct FirstOrderFields {
    density::SphereField rho_mt, v_mt;
    density::PlaneWaveField rho_pw, v_pw;
    density::PlaneWaveField aux;

    void allocate(const ResponseGeometry& geo);
    std::size_t bytes() const;
};

// What the phonon scheme reads of the ground state: the plane-wave density
// and auxiliary charge, and the ground-state auxiliary coefficients with the
// components they are stored under.  The displaced sphere moves its
// coefficients times the moments' neutrality scale RENORM, the charge that
// aux_pw holds.
struct GroundCharge {
    const density::PlaneWaveField* rho_pw = nullptr;
    const density::PlaneWaveField* aux_pw = nullptr;
    const density::Moments* moments = nullptr;
    const density::SiteComponents* comps = nullptr;
};

// The plane waves whose Coulomb term the screening step supplies: the
// "plzshl" flag, the polarizability mode flag and the waves (index into
// the plane-wave set and vector in units of 2π/a).
struct ExcludedWaves {
    bool plzshl = false;
    bool lplz = false;
    std::vector<int> index;
    std::vector<lattice::Vec3> g;
};

// The saved Coulomb arrays of one pair: TrueMoments, PlaneWaveMoments
// (two components) and BoundaryCoefficients (five) by (lm, atom, spin,
// channel) or (lm, atom, spin), and AuxChargeCoefficients (two components).
struct PairCoulomb {
    std::vector<cplx> true_moments;
    std::array<std::vector<cplx>, 2> pw_moments;
    std::array<std::vector<cplx>, 2> aux_coef;
    std::array<std::vector<cplx>, 5> boundary;
    // The displaced sphere's terms that read the ground state alone (the
    // phonon scheme's pw_moments[1] and boundary[3], boundary[4]) as the
    // steps made them over the ground charge and geometry the state keeps;
    // empty until made.
    std::vector<cplx> moved_moments;
    std::array<std::vector<cplx>, 2> moved_boundary;
};

// The saved arrays of every pair, sized by the geometry of the first call.
class CoulombState {
public:
    PairCoulomb& pair(int my, int iptb, const ResponseGeometry& geo);
    const PairCoulomb& pair(int my, int iptb) const;
    bool holds(int my, int iptb) const { return pairs_.count({my, iptb}) != 0; }

    std::size_t at(int lm, int atom, int spin, int channel = 0) const {
        return static_cast<std::size_t>(lm - 1 + nlm_ * (atom + natom_ * (spin + nspin_ * channel)));
    }
    int nlm() const { return nlm_; }
    // Whether the pairs' kept displaced-sphere terms were made over this
    // ground charge and geometry (bit for bit); when not, they are dropped
    // and the state keeps these for the terms made from now on.
    bool keeps_moved_terms_of(const GroundCharge& ground, const ResponseGeometry& geo);

private:
    std::map<std::pair<int, int>, PairCoulomb> pairs_;
    int nlm_ = 0, natom_ = 0, nspin_ = 0, norbs_ = 0;
    // What the kept displaced-sphere terms were made from.
    std::vector<cplx> moved_rho0_, moved_aux0_;
    std::vector<double> moved_geometry_;
};

// The spherical component of k for polarisation my (−1, 0, 1).
cplx spherical_component(const lattice::Vec3& k, int my);

}  // namespace lrt_scf
