#pragma once
// Harmonic convention of every sphere quantity in this engine:
//
//     f(r) = Σ_lm f_lm(|r|) i^l Y_lm(r̂)
//
// with Y_lm the complex Condon-Shortley harmonics of LIB_YLM (which carries
// no i^l itself) and lm = l(l+1) + m + 1.  A spherical function f(r) has the
// component √(4π) f(r) at l = 0.  The factor i^l makes the expansion of a
// real function with a real Y_lm-coefficient table behave under gradients
// and Gaunt products with the plain Gaunt coefficients: an l ± 1 coupling
// picks up exactly one factor i.  Parts that project plane waves onto
// harmonics without i^l say so where they do it.
//
// The density and the potential of a run: radial functions of the
// symmetry-allowed (l, m) components inside the spheres, plane-wave
// coefficients in the interstitial.  Spin s = 0..NSPIN-1; block b = 0 holds
// channel s of spin s, block b = 1 (spin-orbit runs only) the transverse
// part, (m_x + i m_y)/√2 at s = 0 and −(m_x − i m_y)/√2 at s = 1.  Atoms and
// sorts are 0-based here.

#include "engine/memory_book.h"

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace density {

using cplx = std::complex<double>;

inline constexpr double PI = 3.141592653589793;
inline constexpr double SQRT4PI = 3.5449077018110318;
inline constexpr double Y00 = 0.28209479177387814;

// i^l.
cplx i_power(int l);

// The symmetry-allowed components of every atom: LMIND(lm, atom) is the
// 1-based compact index of lm (1-based) or 0 where LMSYM is false.
struct SiteComponents {
    int natom = 0;
    int lmax = -1;                  // largest l covered by the table
    std::vector<int> LMIND;         // ((lmax+1)², natom)
    std::vector<int> NLMC_AT;       // per atom
    int NLMC = 0;

    int nlm() const { return (lmax + 1) * (lmax + 1); }
    // 0-based component of lm (1-based) at atom, −1 when not allowed.
    int component(int lm, int atom) const {
        if (lm < 1 || lm > nlm()) return -1;
        return LMIND[static_cast<std::size_t>(lm - 1 + nlm() * atom)] - 1;
    }
    bool allowed(int lm, int atom) const { return component(lm, atom) >= 0; }
};

// Every component up to lmax_of_atom[a] allowed (no site symmetry); the
// table lmax is the largest of them.  Also the model for tests.
SiteComponents all_components(std::span<const int> lmax_of_atom);
// From an explicit LMSYM table ((lmax+1)², natom): components numbered in lm
// order.  The l = 0 component must be allowed at every atom, since the
// spherical steps address it as component 1.
SiteComponents components_from_lmsym(int lmax, int natom, const std::vector<bool>& lmsym);

// The counts that fix every extent.
struct Layout {
    int NATOM = 0, NSORT = 0, NSPIN = 1, NORBS = 1;
    std::vector<int> IS;      // sort of each atom
    std::vector<int> LMAXV;   // per sort
    std::vector<int> NRAD;    // per sort, −1 for none
    int NRADMAX = 0;
    int NPLW = -1;            // −1: no plane waves
    int sort_of(int atom) const { return IS[static_cast<std::size_t>(atom)]; }
    int nrad_of_atom(int atom) const { return NRAD[static_cast<std::size_t>(sort_of(atom))]; }
    int lmaxv_of_atom(int atom) const { return LMAXV[static_cast<std::size_t>(sort_of(atom))]; }
    bool has_plane_waves() const { return NPLW >= 0; }
};

// Radial functions (0:nradmax, component, atom, spin, block), first index fastest.
class SphereField {
public:
    void allocate(int nradmax, int nlmc, int natom, int nspin, int norbs);
    void release() { data_.clear(); data_.shrink_to_fit(); }
    bool allocated() const { return !data_.empty(); }
    std::size_t size() const { return data_.size(); }
    cplx& operator()(int i, int c, int a, int s, int b) { return data_[index(i, c, a, s, b)]; }
    const cplx& operator()(int i, int c, int a, int s, int b) const { return data_[index(i, c, a, s, b)]; }
    // Points 0..nradmax of one component.
    std::span<cplx> radial(int c, int a, int s, int b) { return {&data_[index(0, c, a, s, b)], rows()}; }
    std::span<const cplx> radial(int c, int a, int s, int b) const { return {&data_[index(0, c, a, s, b)], rows()}; }
    int nradmax() const { return nradmax_; }
    int nlmc() const { return nlmc_; }
    int natom() const { return natom_; }
    int nspin() const { return nspin_; }
    int norbs() const { return norbs_; }
    const std::vector<cplx>& data() const { return data_; }
    std::vector<cplx>& data() { return data_; }

private:
    std::size_t rows() const { return static_cast<std::size_t>(nradmax_ + 1); }
    std::size_t index(int i, int c, int a, int s, int b) const {
        return static_cast<std::size_t>(i) +
               rows() * static_cast<std::size_t>(c + nlmc_ * (a + natom_ * (s + nspin_ * b)));
    }
    int nradmax_ = -1, nlmc_ = 0, natom_ = 0, nspin_ = 0, norbs_ = 0;
    std::vector<cplx> data_;
};

// Plane-wave coefficients (0:nplw, spin, block).
class PlaneWaveField {
public:
    void allocate(int nplw, int nspin, int norbs);
    void release() { data_.clear(); data_.shrink_to_fit(); }
    bool allocated() const { return !data_.empty(); }
    std::size_t size() const { return data_.size(); }
    cplx& operator()(int g, int s, int b) { return data_[index(g, s, b)]; }
    const cplx& operator()(int g, int s, int b) const { return data_[index(g, s, b)]; }
    int nplw() const { return nplw_; }
    const std::vector<cplx>& data() const { return data_; }
    std::vector<cplx>& data() { return data_; }

private:
    std::size_t index(int g, int s, int b) const {
        return static_cast<std::size_t>(g + (nplw_ + 1) * (s + nspin_ * b));
    }
    int nplw_ = -1, nspin_ = 0;
    std::vector<cplx> data_;
};

// Real spherical arrays (0:nradmax, sort, spin).
class SphericalField {
public:
    void allocate(int nradmax, int nsort, int nspin);
    void release() { data_.clear(); data_.shrink_to_fit(); }
    bool allocated() const { return !data_.empty(); }
    std::size_t size() const { return data_.size(); }
    double& operator()(int i, int t, int s) { return data_[index(i, t, s)]; }
    double operator()(int i, int t, int s) const { return data_[index(i, t, s)]; }
    const std::vector<double>& data() const { return data_; }
    std::vector<double>& data() { return data_; }

private:
    std::size_t index(int i, int t, int s) const {
        return static_cast<std::size_t>(i + (nradmax_ + 1) * (t + nsort_ * s));
    }
    int nradmax_ = -1, nsort_ = 0;
    std::vector<double> data_;
};

struct DensityArrays {
    SphereField RHO_MT;
    PlaneWaveField RHO_PW, AUX_PW;
    SphericalField RHO_COR, VSPH_FRZ;
    bool RHO_SCFDONE = false;
};

struct PotentialArrays {
    SphereField V_MT;
    PlaneWaveField V_PW, VTH_PW;
    SphericalField VSPH_POT;
};

// Action 'A' of the density file routine: allocate what is missing, then
// reset the used range (VSPH_FRZ takes VSPH, laid out (0:NRADMAX, sort,
// spin)).  Every call adds the sizes to the memory book.
void allocate_density(DensityArrays& d, const Layout& lay, const SiteComponents& comps,
                      std::span<const double> vsph, engine::MemoryBook* book);
// Action 'D': releases them and takes their sizes off the book.
void release_density(DensityArrays& d, engine::MemoryBook* book);

void allocate_potential(PotentialArrays& p, const Layout& lay, const SiteComponents& comps,
                        engine::MemoryBook* book);
void release_potential(PotentialArrays& p, engine::MemoryBook* book);

// Spin sum of a spin-resolved value as the engine forms it: (x(1) + x(NSPIN))/2 · NSPIN.
template <class T>
T spin_sum(const T& first, const T& last, int nspin) {
    return (first + last) / 2.0 * static_cast<double>(nspin);
}

}  // namespace density
