#pragma once
// Derivatives of the sphere density for gradient-corrected functionals: the
// (l, m) expansions of the spherical components (μ = −1, 0, +1) of the
// gradient and of the second derivatives of every spin and block of one
// atom, their values at a point, and their reduction to the local majority
// and minority densities.

#include "density/representation.h"
#include "harmonics/gaunt.h"
#include "scfsetup/radial_meshes.h"
#include "xc/functionals.h"

#include <array>
#include <span>
#include <vector>

namespace potential {

using density::cplx;

// D1(i, lm, s, b, a) and D2(i, lm, s, b, a, j), a, j = μ + 1; lm 0-based up to (L+1)².
struct DensityDerivatives {
    int rows = 0, nlm = 0, nspin = 0, norbs = 0;
    std::vector<cplx> d1, d2;

    std::size_t i1(int i, int lm, int s, int b, int a) const {
        return static_cast<std::size_t>(i + rows * (lm + nlm * (s + nspin * (b + norbs * a))));
    }
    std::size_t i2(int i, int lm, int s, int b, int a, int j) const {
        return static_cast<std::size_t>(i + rows * (lm + nlm * (s + nspin * (b + norbs * (a + 3 * j)))));
    }
    double megabytes() const { return 16.0 * static_cast<double>(d1.size() + d2.size()) / 1048576.0; }
};

// Expansions of atom `atom` up to its LMAXV, on the mesh of its sort.  With
// gradients_only the second derivatives are left zero (their room is kept,
// so the memory is the same).
DensityDerivatives sphere_density_derivatives(const density::Layout& lay, const density::SiteComponents& comps,
                                              const scfsetup::RadialMeshes& meshes, double smt,
                                              const density::SphereField& rho, int atom,
                                              const harmonics::GauntTable& gaunt, bool gradients_only = false);
// The same into d, whose room serves again (atom after atom).
void sphere_density_derivatives(const density::Layout& lay, const density::SiteComponents& comps,
                                const scfsetup::RadialMeshes& meshes, double smt, const density::SphereField& rho,
                                int atom, const harmonics::GauntTable& gaunt, bool gradients_only,
                                DensityDerivatives& d);

// Values at mesh point i in the direction whose harmonics are yl (i^l Y_lm,
// 0-based lm up to the expansions' nlm): G(a, s, b) and H(a, j, s, b).
struct PointDerivatives {
    std::array<std::array<std::array<cplx, 3>, 2>, 2> g{};                 // [b][s][a]
    std::array<std::array<std::array<cplx, 9>, 2>, 2> h{};                 // [b][s][a + 3 j]
};
PointDerivatives synthesize(const DensityDerivatives& d, int i, std::span<const cplx> yl);

// For each derivative component, the harmonics (0-based lm) in which its
// expansion has a coefficient: a symmetric density's derivatives are exact
// zeros in the others, at every radius.  Component c (0..2 the gradient,
// 3 + a + 3 j the second derivatives) of spin s and block b is entry
// c + 12 (s + nspin b).
using OccurringHarmonics = std::vector<std::vector<int>>;
OccurringHarmonics occurring_harmonics(const DensityDerivatives& d);

// The same values for a run of radial points on every direction of one
// angular mesh at once: per component one matrix product of its expansions
// (point × its harmonics) with the harmonics of the mesh (harmonics ×
// directions).
class DerivativeValues {
public:
    // Points first .. first + count − 1; ytab holds d.nlm harmonics per
    // direction, directions one after the other; only the harmonics `kept`
    // of each component enter.  With gradients_only the second derivatives
    // are left zero (the energy density of a gradient correction needs
    // none).  The harmonics each component reads are gathered from a table
    // on its first fill and kept for later fills from the same table and
    // sets: the caller leaves both unchanged while the values live.
    void fill(const DensityDerivatives& d, int first, int count, std::span<const cplx> ytab, int directions,
              const OccurringHarmonics& kept, bool gradients_only = false);
    // The values of the same run of points of several atoms whose
    // expansions keep the same harmonics `kept` (atoms the space group
    // relates): one product per component for all their points, each
    // atom's rows those of its own product, so every value is what fill
    // gives that atom.  The first atom's gathered harmonics serve all.
    static void fill_together(std::span<DerivativeValues* const> values, std::span<const DensityDerivatives* const> d,
                              int first, int count, std::span<const cplx> ytab, int directions,
                              const OccurringHarmonics& kept, bool gradients_only = false);
    bool holds(int i) const { return i >= first_ && i < first_ + count_; }
    PointDerivatives at(int i, int direction) const;
    // With one spin and no spin blocks: what reduce_to_local_spins makes of
    // at(i, direction), read straight from the values.
    void one_channel_at(int i, int direction, xc::SpinDensities& out) const;
    // With one spin and no spin blocks: the channel's 3 gradient
    // components, followed by its 9 second derivatives where has_second().
    const cplx* channel_at(int i, int direction) const;
    bool has_second() const { return per_channel_ == 12; }
    // Holds no point and drops the gathered harmonics, keeping the room of
    // the values: for another atom, whose points, sets and tables are
    // others.
    void next_atom() {
        count_ = 0;
        gathered_.clear();
    }

private:
    // A table's harmonics of each component's set, (harmonic, direction).
    struct Gathered {
        const cplx* table = nullptr;
        std::size_t size = 0;
        int directions = 0;
        const OccurringHarmonics* kept = nullptr;
        std::vector<std::vector<cplx>> y;
    };
    const Gathered& gathered(const DensityDerivatives& d, std::span<const cplx> ytab, int directions,
                             const OccurringHarmonics& kept);

    int first_ = 0, count_ = 0, directions_ = 0, nspin_ = 0, norbs_ = 0, per_channel_ = 12;
    std::vector<cplx> v_;  // (component, direction, point), 3 gradient then 9 second-derivative components per (s, b)
    std::vector<Gathered> gathered_;
    std::vector<cplx> e_, out_;  // scratch of one product
};

// The gradients, second derivatives and Laplacians of the two local spin
// densities from the spin-matrix values p[b][s] and their derivatives.
// lsd 0: both channels get half of the total.  The derivatives of the
// magnetisation length are taken with the conjugation rule of spherical
// components, (∇ conj y)_μ = (−1)^μ conj((∇y)_−μ).
void reduce_to_local_spins(const std::array<std::array<cplx, 2>, 2>& p, const PointDerivatives& pd, int nspin,
                           int norbs, int lsd, xc::SpinDensities& out);

}  // namespace potential
