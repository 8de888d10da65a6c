/*
 * Solves the Poisson equation for the first-order charge with a smooth auxiliary charge that gives
 * the plane-wave density the right multipole moments in every sphere. The moments and auxiliary
 * coefficients come first, then the auxiliary plane waves and the boundary coefficients made from
 * them, and last the potential inside the spheres and in the interstitial. These steps hand
 * results on through the pair's Coulomb state and the `aux` array, so that order must be kept.
 * Phonons add terms of the ground-state charge carried along by the displaced sphere, which are
 * kept per pair while the ground charge is the same. Optional wave tables replace repeated Bessel,
 * phase and harmonic work when they match the current q.
 */
#include "lrt_scf/coulomb.h"

#include "engine/run_stop.h"
#include "kernels/specfun.h"
#include "lattice/envelopes.h"
#include "numkernels/complex_product.h"
#include "radial/quadrature.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace lrt_scf {

namespace {

constexpr double FOUR_PI_3 = 4.1887902047863905;
constexpr cplx I{0.0, 1.0};

// The inner loops over LM multiply through numkernels::times: the operator's
// bits for finite values without its NaN test on every product.
using numkernels::times;

// Plane waves whose Coulomb sums are taken together as matrix products.
constexpr int kWaveBlock = 256;

// j_l(x), l = 0..lmax.
void bessel(double x, int lmax, std::vector<double>& j, std::vector<double>& dj) {
    // Both buffers are resized on each call, so callers can reuse one pair of vectors for
    // different top orders. Afterwards j holds lmax + 1 values, and the table maker copies exactly
    // that many.
    j.assign(static_cast<std::size_t>(lmax + 1), 0.0);
    dj.assign(j.size(), 0.0);
    lattice::LIB_BESSR(x, j, dj, lmax);
}

// e^{i 2π v·τ}, v in units of 2π/a and τ in units of a.
cplx phase(const lattice::Vec3& v, const lattice::Vec3& tau) { return std::polar(1.0, TWO_PI * lattice::dot(v, tau)); }

// Stays in units of 2π/a as phase() expects, unlike geo.wave(), whose length is multiplied by
// sphere radii below.
lattice::Vec3 plus(const lattice::Vec3& q, const lattice::Vec3& g) { return lattice::operator+(q, g); }

// Guards the unchecked indexing of the routines that call it. The sphere density may hold more lm
// components than needed, but the plane-wave counts must agree exactly, because they serve as
// leading dimensions of the matrix products.
void check_counts(const ResponseGeometry& geo, const FirstOrderFields& f, const char* routine) {
    if (f.rho_mt.natom() != geo.natom || f.rho_mt.nspin() != geo.nspin || f.rho_mt.nlmc() < geo.nlm() ||
        f.rho_pw.nplw() != geo.nplw() || f.aux.nplw() != geo.nplw())
        engine::stop_in(routine, {"The first-order arrays do not fit the run's spheres and plane waves."});
    if (geo.lmax_eta < geo.lmax())
        engine::stop_in(routine, {"The smoothing parameters of the auxiliary charge do not reach l = " +
                                  std::to_string(geo.lmax()) + "."});
}

// The ground-state auxiliary coefficient of component c as the ground
// state's plane-wave auxiliary charge carries it, with the neutrality scale:
// the charge the displaced sphere moves is the one whose field the ground
// potential holds.
cplx ground_aux(const density::Moments& m, int c, int a, int s) { return m.caux(c, a, s) * m.RENORM; }

// Tells whether the displaced-sphere terms apply. Other schemes return before `ground` is looked
// at, so it may be null for them; a phonon run stops unless all four pieces are present, and later
// code dereferences them without further tests.
bool phonon(const ResponseGeometry& geo, const GroundCharge* ground, const char* routine) {
    if (geo.scheme != kPhonons) return false;
    if (!ground || !ground->rho_pw || !ground->aux_pw || !ground->moments || !ground->comps)
        engine::stop_in(routine, {"The phonon terms need the ground-state plane-wave density and auxiliary charge."});
    return true;
}

// T(l, sort) = R^(l+1) (4π/Ω) / (2l−1)!!, by l + (lmax + 2) sort.
std::vector<double> boundary_scales(const ResponseGeometry& geo) {
    // The stride leaves room for l = 0..lmax + 1, and slots above a sort's own L stay zero. For l
    // = 2 the divisor is 3!! = 3, so T = R³ (4π/Ω) / 3.
    const int L1 = geo.lmax() + 2;
    std::vector<double> T(static_cast<std::size_t>(L1 * geo.nsort), 0.0);
    for (int t = 0; t < geo.nsort; ++t)
        for (int l = 0; l <= geo.ilsv[static_cast<std::size_t>(t)]; ++l)
            T[static_cast<std::size_t>(l + L1 * t)] =
                std::pow(geo.smt[static_cast<std::size_t>(t)], l + 1) * (FOUR_PI / geo.vcell) / kernels::LIB_DFACT(2 * l - 1);
    return T;
}

// POISSON's auxiliary-charge factor of (l, atom) for a wave of length kl;
// `ph` is the conjugate structure phase.
cplx aux_factor(const ResponseGeometry& geo, const std::vector<double>& T, int l, int t, double kl, cplx ph) {
    const int L1 = geo.lmax() + 2;
    const double e = geo.eta_at(l, t);
    // The Gaussian damps short waves, and a larger smoothing parameter lets more of them through.
    // At kl = 0 the factor k^l leaves just l = 0, where both k^l and the Gaussian are 1, so the
    // zero wave carries the monopole part alone.
    return T[static_cast<std::size_t>(l + L1 * t)] * (l == 0 ? 1.0 : std::pow(kl, l)) * std::exp(-kl * kl / (4.0 * e * e)) *
           ph;
}

// Null means that the caller has to compute phases, Bessel functions and harmonics itself, with
// the same formulas. The pointer is borrowed from geo and lives no longer than the tables held
// there.
const CoulombWaveTables* tables_of(const ResponseGeometry& geo, const lattice::Vec3& q) {
    const CoulombWaveTables* t = geo.wave_tables.get();
    return t && t->fit(geo, q) ? t : nullptr;
}

}  // namespace

// Counts the elements in use, not the vectors' spare capacity or the object itself.
std::size_t CoulombWaveTables::bytes() const {
    return sizeof(cplx) * (phase.size() + aux_factor.size() + harmonics.size() + ground_harmonics.size()) +
           sizeof(double) * (j_moments.size() + j_boundary.size());
}

// Null when the tables were made without harmonics; the phases and Bessel values can still be used
// in that case, so callers test this pointer separately.
const cplx* CoulombWaveTables::wave_harmonics_of(int g) const {
    if (harmonics.empty()) return nullptr;
    return harmonics.data() + static_cast<std::size_t>(nlm) * static_cast<std::size_t>(g);
}

// At q = 0 the waves q + G and G are the same, so the one set serves both purposes and no second
// copy is stored. Otherwise null unless the tables were made for a phonon run with harmonics.
const cplx* CoulombWaveTables::ground_harmonics_of(int g) const {
    const bool at_zero = q[0] == 0.0 && q[1] == 0.0 && q[2] == 0.0;
    if (at_zero) return wave_harmonics_of(g);
    if (ground_harmonics.empty()) return nullptr;
    return ground_harmonics.data() + static_cast<std::size_t>(nlm) * static_cast<std::size_t>(g);
}

// q is compared exactly, so even a rounding difference rejects the tables. Beyond q the test
// covers counts alone: when atom positions, sphere radii or smoothing parameters change at equal
// counts, the tables have to be made anew.
bool CoulombWaveTables::fit(const ResponseGeometry& geo, const lattice::Vec3& want) const {
    return q[0] == want[0] && q[1] == want[1] && q[2] == want[2] && nplw == geo.nplw() && nlm == geo.nlm() &&
           natom == geo.natom && lslots == geo.lmax() + 2;
}

// Radial entries are stored by l, then atom, then wave. With lmax = 8 there are 10 slots, so for
// two atoms the block of atom 1 at wave 3 starts at 10 · (1 + 2 · 3) = 70. The harmonics are
// optional because they take nlm values for every wave.
CoulombWaveTables coulomb_wave_tables(const ResponseGeometry& geo, const lattice::Vec3& q, bool harmonics) {
    CoulombWaveTables w;
    w.q = q;
    w.nplw = geo.nplw();
    w.nlm = geo.nlm();
    w.natom = geo.natom;
    w.lslots = geo.lmax() + 2;
    // With no sphere harmonics or no waves the counts are returned with empty arrays.
    if (geo.lmax() < 0 || w.nplw < 0) return w;
    const std::size_t waves = static_cast<std::size_t>(w.nplw + 1), slots = static_cast<std::size_t>(w.lslots);
    const std::size_t atoms = static_cast<std::size_t>(w.natom);
    w.phase.assign(atoms * waves, cplx{});
    w.j_moments.assign(slots * atoms * waves, 0.0);
    w.j_boundary = w.j_moments;
    w.aux_factor.assign(slots * atoms * waves, cplx{});
    const std::vector<double> T = boundary_scales(geo);
    std::vector<double> j, dj;
    for (int g = 0; g <= w.nplw; ++g) {
        const std::size_t gi = static_cast<std::size_t>(g);
        const double kl = lattice::norm(geo.wave(q, g));
        for (int a = 0; a < geo.natom; ++a) {
            const int L = geo.ilsv_of(a);
            if (L < 0) continue;
            const std::size_t ag = static_cast<std::size_t>(a) + atoms * gi, at = slots * ag;
            const cplx ph = phase(plus(q, geo.gplw[gi]), geo.tau[static_cast<std::size_t>(a)]);
            w.phase[ag] = ph;
            // Made before the test for a zero wave, because the monopole part of the auxiliary
            // charge exists there too. The phase is conjugated here, as the charge's coefficient
            // carries e^{-i(q+G)τ}.
            for (int l = 0; l <= L; ++l)
                w.aux_factor[at + static_cast<std::size_t>(l)] = aux_factor(geo, T, l, geo.sort_of(a), kl, std::conj(ph));
            // The Bessel slots of a zero wave stay 0 and must not be read as limits: LRT_PLWSPH
            // uses a closed form there and LRT_POISSON gives the wave no kernel.
            if (kl < ZERO_WAVE) continue;
            const double R = geo.smt_of(a);
            bessel(kl * R, L + 1, j, dj);
            std::copy(j.begin(), j.end(), w.j_moments.begin() + static_cast<std::ptrdiff_t>(at));
            // A second call with top order L rather than L + 1, matching the call LRT_POISSON
            // makes without tables. Both routes thus take their values from the same call of the
            // Bessel routine.
            bessel(kl * R, L, j, dj);
            std::copy(j.begin(), j.end(), w.j_boundary.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    if (!harmonics) return w;
    const std::size_t nlm = static_cast<std::size_t>(w.nlm);
    const bool at_zero = q[0] == 0.0 && q[1] == 0.0 && q[2] == 0.0;
    const lattice::Vec3 zero{};
    w.harmonics.resize(nlm * waves);
    // The displaced-sphere terms use ground-state waves G without q, which differ from the first
    // set just when q is not zero.
    if (geo.scheme == kPhonons && !at_zero) w.ground_harmonics.resize(nlm * waves);
    std::vector<cplx> y;
    for (int g = 0; g <= w.nplw; ++g) {
        const std::size_t at = nlm * static_cast<std::size_t>(g);
        const lattice::Vec3 k = geo.wave(q, g);
        wave_harmonics(k, lattice::norm(k), geo.lmax(), y);
        std::copy(y.begin(), y.end(), w.harmonics.begin() + static_cast<std::ptrdiff_t>(at));
        if (w.ground_harmonics.empty()) continue;
        const lattice::Vec3 K = geo.wave(zero, g);
        wave_harmonics(K, lattice::norm(K), geo.lmax(), y);
        std::copy(y.begin(), y.end(), w.ground_harmonics.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return w;
}

// Finds what the plane-wave density lacks inside each sphere and turns it into auxiliary-charge
// coefficients. Index 0 of the moments and coefficients belongs to the first-order density, and
// index 1 to the ground-state density moved with the displaced sphere. It has to run before
// LRT_POISSON, which reads aux_coef.
void LRT_PLWSPH(int my, int iptb, const lattice::Vec3& q, const ResponseGeometry& geo, const FirstOrderFields& f,
                const GroundCharge* ground, CoulombState& state) {
    check_counts(geo, f, "LRT_PLWSPH");
    const bool with_phonon = phonon(geo, ground, "LRT_PLWSPH");
    PairCoulomb& p = state.pair(my, iptb, geo);
    const scfsetup::RadialMeshes& mesh = *geo.mesh;

    // True moments √(4π) ∫ ρ_lm (r/R)^l r² dr.
    std::vector<cplx> fr(static_cast<std::size_t>(mesh.NRADMAX + 1));
    // Moments are formed for every channel, although the auxiliary charge further down uses
    // channel 0 alone.
    for (int c = 0; c < geo.norbs; ++c)
        for (int s = 0; s < geo.nspin; ++s)
            for (int a = 0; a < geo.natom; ++a) {
                const int t = geo.sort_of(a), L = geo.ilsv_of(a), n = geo.nrad_of(a);
                if (L < 0) continue;
                const double R = geo.smt_of(a);
                for (int l = 0; l <= L; ++l) {
                    const double rl = std::pow(R, l);
                    for (int m = -l; m <= l; ++m) {
                        const int lm = l * (l + 1) + m + 1;
                        for (int i = 0; i <= n; ++i)
                            fr[static_cast<std::size_t>(i)] =
                                f.rho_mt(i, lm - 1, a, s, c) * mesh.rpow(i, l, t) * mesh.wrad(i, t) / (rl * SQRT4PI);
                        p.true_moments[state.at(lm, a, s, c)] = radial::csimpson_total(
                            mesh.HRAD[static_cast<std::size_t>(t)],
                            std::span<const cplx>(fr.data(), static_cast<std::size_t>(n + 1)));
                    }
                }
            }

    // Moments of the plane-wave density inside every sphere, the radial
    // integral R^(l+2) j_(l+1)(x)/|k| done analytically; no i^l.
    for (auto& v : p.pw_moments) std::fill(v.begin(), v.end(), cplx{});
    const int lmax = geo.lmax();
    const CoulombWaveTables* tab = tables_of(geo, q);
    std::vector<cplx> y;
    std::vector<double> j, dj;
    // The waves in blocks: per atom the moments gather the kernels
    // conj(y_lm) e^{i(q+G)τ} f_l(|q+G|) of a block times its densities, one
    // matrix product (the same sums as wave by wave).
    const int nw = geo.nplw() + 1, nlm_all = geo.nlm();
    // The last block may be shorter: 600 waves give blocks of 256, 256 and 88. With fewer than 256
    // waves the buffers shrink to the number present.
    const int block = std::min(nw, kWaveBlock);
    std::vector<cplx> ybuf(static_cast<std::size_t>(block) * static_cast<std::size_t>(std::max(nlm_all, 1)));
    std::vector<cplx> kernels(ybuf.size());
    std::vector<const cplx*> ys(static_cast<std::size_t>(block));
    std::vector<double> kls(static_cast<std::size_t>(block));
    // These leading dimensions tie the product to the storage order: rho_pw must run over waves,
    // then spin, then channel, and state.at over lm, then atom, then spin, then channel. Changing
    // either layout breaks the cblas_zgemm call below.
    const int columns = geo.nspin * geo.norbs, ld_rho = geo.nplw() + 1, ld_moments = nlm_all * geo.natom;
    for (int g0 = 0; g0 < nw; g0 += block) {
        const int nb = std::min(block, nw - g0);
        for (int b = 0; b < nb; ++b) {
            const std::size_t bi = static_cast<std::size_t>(b);
            const lattice::Vec3 k = geo.wave(q, g0 + b);
            kls[bi] = lattice::norm(k);
            // Each entry points either into the tables or into this block's slice of ybuf. The
            // slices are overwritten by the next block, so the pointers hold for the current one.
            ys[bi] = tab ? tab->wave_harmonics_of(g0 + b) : nullptr;
            if (!ys[bi]) {
                wave_harmonics(k, kls[bi], lmax, y);
                std::copy(y.begin(), y.end(), ybuf.begin() + static_cast<std::ptrdiff_t>(bi * static_cast<std::size_t>(nlm_all)));
                ys[bi] = ybuf.data() + bi * static_cast<std::size_t>(nlm_all);
            }
        }
        for (int a = 0; a < geo.natom; ++a) {
            const int L = geo.ilsv_of(a);
            if (L < 0) continue;
            // The kernel matrix is packed with the atom's own (L + 1)² rows rather than nlm_all,
            // so its leading dimension changes from atom to atom within the same buffer.
            const int nla = (L + 1) * (L + 1);
            const double R = geo.smt_of(a);
            for (int b = 0; b < nb; ++b) {
                const std::size_t bi = static_cast<std::size_t>(b), gi = static_cast<std::size_t>(g0 + b);
                const double kl = kls[bi];
                const std::size_t ag = static_cast<std::size_t>(a) + static_cast<std::size_t>(geo.natom) * gi;
                const cplx ph = tab ? tab->phase[ag] : phase(plus(q, geo.gplw[gi]), geo.tau[static_cast<std::size_t>(a)]);
                // Skipped for a zero wave, where j may be empty or hold another wave's values; the
                // choice of `fac` below does not read it in that case.
                if (!tab && kl >= ZERO_WAVE) bessel(kl * R, L + 1, j, dj);
                const double* jg = tab ? tab->j_moments.data() + static_cast<std::size_t>(tab->lslots) * ag : j.data();
                const cplx* yg = ys[bi];
                for (int l = 0; l <= L; ++l) {
                    // The integral of r^(l+2) j_l(kr) up to R, divided by R^l, is R² j_(l+1)(kR) /
                    // k. For l = 0 and a vanishing wave, j_1(kR) / k tends to R/3, which turns
                    // 4πR² into the sphere's volume (4π/3)R³.
                    const double fac = kl >= ZERO_WAVE ? jg[l + 1] * FOUR_PI * R * R / kl * SQRT4PI
                                                       : SQRT4PI * FOUR_PI_3 * R * R * R;
                    for (int lm = l * l; lm < (l + 1) * (l + 1); ++lm)
                        kernels[static_cast<std::size_t>(lm + nla * b)] = times(std::conj(yg[lm]), ph) * fac;
                }
            }
            const cplx one{1.0, 0.0};
            // Beta is one because each block adds its waves to the sums of the earlier ones. The
            // product fills lm = 1..(L + 1)² of this atom in every spin and channel column at
            // once.
            cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nla, columns, nb, &one, kernels.data(), nla, &f.rho_pw(g0, 0, 0),
                        ld_rho, &one, &p.pw_moments[0][state.at(1, a, 0, 0)], ld_moments);
        }
    }

    // The phonon term: the ground-state plane-wave density moved with the
    // displaced atom's sphere.  It reads the ground state alone, so each
    // pair makes it once over a ground charge and reads it back after.
    const bool moved_kept = with_phonon && state.keeps_moved_terms_of(*ground, geo) && !p.moved_moments.empty();
    if (moved_kept) {
        p.pw_moments[1] = p.moved_moments;
    } else if (with_phonon && iptb >= 1 && iptb <= geo.natom && geo.ilsv_of(iptb - 1) >= 0) {
        // iptb counts atoms from 1 and the arrays from 0. A displaced atom outside the range or
        // without harmonics leaves the second set of moments at zero.
        const int a = iptb - 1, L = geo.ilsv_of(a);
        const double R = geo.smt_of(a);
        const lattice::Vec3 zero{};
        for (int g = 0; g <= geo.nplw(); ++g) {
            const lattice::Vec3 K = geo.wave(zero, g);
            const double kl = lattice::norm(K);
            const cplx kmu = spherical_component(K, my);
            // The tabled harmonics reach lmax while the fallback makes them up to L. The index lm
            // - 1 is the same in both, and the loops below stop at L.
            const cplx* yK = tab ? tab->ground_harmonics_of(g) : nullptr;
            if (!yK) {
                wave_harmonics(K, kl, L, y);
                yK = y.data();
            }
            const cplx ph = phase(geo.gplw[static_cast<std::size_t>(g)], geo.tau[static_cast<std::size_t>(a)]);
            if (kl >= ZERO_WAVE) bessel(kl * R, L + 1, j, dj);
            for (int c = 0; c < geo.norbs; ++c)
                for (int s = 0; s < geo.nspin; ++s) {
                    // The factor i K_μ is the gradient of the ground-state wave along the
                    // polarisation's component. √(4π) is already included here, which is why `fac`
                    // below lacks it, unlike in the first-order loop.
                    const cplx rp = (*ground->rho_pw)(g, s, c) * ph * I * SQRT4PI * kmu;
                    for (int l = 0; l <= L; ++l) {
                        const double fac = kl >= ZERO_WAVE ? j[static_cast<std::size_t>(l + 1)] * FOUR_PI * R * R / kl
                                                           : FOUR_PI_3 * R * R * R;
                        for (int m = -l; m <= l; ++m) {
                            const int lm = l * (l + 1) + m + 1;
                            p.pw_moments[1][state.at(lm, a, s, c)] += times(std::conj(yK[lm - 1]), rp) * fac;
                        }
                    }
                }
        }
        // Stored after the complete sum, so that a later iteration can copy it instead of going
        // through all waves again.
        p.moved_moments = p.pw_moments[1];
    }

    // Auxiliary-charge coefficients from the missing moments.
    std::vector<double> eta;
    std::vector<cplx> h;
    for (int s = 0; s < geo.nspin; ++s)
        for (int a = 0; a < geo.natom; ++a) {
            const int t = geo.sort_of(a), L = geo.ilsv_of(a);
            if (L < 0) continue;
            const double R = geo.smt_of(a);
            eta.assign(static_cast<std::size_t>(L + 2), 0.0);
            h.assign(eta.size(), cplx{});
            eta[0] = geo.eta_at(0, t);
            // The smoothing parameters are shifted by one: order l + 1 of the envelope must be
            // made with the parameter of l, because h[l + 1] is what the coefficient of l divides
            // by. Order 0 is filled to complete the array.
            for (int l = 1; l <= L + 1; ++l) eta[static_cast<std::size_t>(l)] = geo.eta_at(l - 1, t);
            lattice::LIB_REGHAN(R, cplx{}, R, eta, h, L + 1);
            for (int l = 0; l <= L; ++l) {
                // D is the moment that a unit auxiliary coefficient produces in the sphere. It is
                // a divisor in the next loop, so a zero stops the run with the atom and l named.
                const double D = SQRT4PI * R * (2 * l + 1) * h[static_cast<std::size_t>(l + 1)].real();
                if (D == 0.0)
                    engine::stop_in("LRT_PLWSPH", {"The smoothed envelope vanishes at the sphere of atom " +
                                                   std::to_string(a + 1) + ", l = " + std::to_string(l) + "."});
                for (int m = -l; m <= l; ++m) {
                    const int lm = l * (l + 1) + m + 1;
                    // The coefficient supplies what the plane waves miss: with a true moment of
                    // 0.3, a plane-wave moment of 0.1 and D = 2 it is 0.1. The channel is left at
                    // its default, as the Coulomb field comes from the spin-diagonal density.
                    p.aux_coef[0][state.at(lm, a, s)] =
                        (p.true_moments[state.at(lm, a, s)] - p.pw_moments[0][state.at(lm, a, s)]) / D;
                    // No true moment stands against the moved plane-wave density, so its whole
                    // moment has to be cancelled, hence the minus sign.
                    p.aux_coef[1][state.at(lm, a, s)] = -p.pw_moments[1][state.at(lm, a, s)] / D;
                }
            }
        }
}

// Builds the auxiliary charge in f.aux, read later by LRT_POTSUM, and five sets of boundary
// coefficients, read by LRT_RADPOT. Sets 0 to 2 come from the first-order density and the two
// auxiliary charges at q + G; sets 3 and 4 come from the ground-state density and auxiliary charge
// moved with the displaced sphere.
void LRT_POISSON(int my, int iptb, const lattice::Vec3& q, int callmode, const ResponseGeometry& geo,
                 const ExcludedWaves& excluded, const GroundCharge* ground, FirstOrderFields& f,
                 CoulombState& state) {
    check_counts(geo, f, "LRT_POISSON");
    const bool with_phonon = phonon(geo, ground, "LRT_POISSON");
    PairCoulomb& p = state.pair(my, iptb, geo);
    const int lmax = geo.lmax(), L1 = lmax + 2;

    const CoulombWaveTables* tab = tables_of(geo, q);
    // The tabled auxiliary factors already contain these scales, so they are made just for the
    // route without tables.
    const std::vector<double> T = tab ? std::vector<double>() : boundary_scales(geo);
    for (auto& v : p.boundary) std::fill(v.begin(), v.end(), cplx{});

    // Marks waves whose Coulomb kernel is to be switched off on the sphere boundaries. This
    // happens in call mode 1 with plzshl set, and indices outside the set are ignored. The
    // auxiliary charge of a marked wave is still computed.
    std::vector<char> cut(static_cast<std::size_t>(geo.nplw() + 1), 0);
    if (callmode == 1 && excluded.plzshl)
        for (int g : excluded.index)
            if (g >= 0 && g <= geo.nplw()) cut[static_cast<std::size_t>(g)] = 1;

    std::vector<cplx> y, F(static_cast<std::size_t>(L1 * geo.natom));
    std::vector<double> j, dj;

    // The displaced sphere's ground-state auxiliary coefficients by (lm, spin),
    // with whether the ground state has the component at all.
    std::vector<cplx> moved_aux;
    std::vector<char> moved_allowed;
    if (with_phonon && iptb >= 1 && iptb <= geo.natom) {
        const int a = iptb - 1;
        // The coefficients are gathered once, before the wave loop, because they do not depend on
        // the wave. Components that the ground state does not allow have no stored index, so they
        // keep zero and are never looked up.
        moved_aux.assign(static_cast<std::size_t>(geo.nlm() * geo.nspin), cplx{});
        moved_allowed.assign(static_cast<std::size_t>(geo.nlm()), 0);
        for (int lm = 1; lm <= geo.nlm(); ++lm) {
            if (!ground->comps->allowed(lm, a)) continue;
            moved_allowed[static_cast<std::size_t>(lm - 1)] = 1;
            const int c0 = ground->comps->component(lm, a);
            for (int s = 0; s < geo.nspin; ++s)
                moved_aux[static_cast<std::size_t>(lm - 1 + geo.nlm() * s)] = ground_aux(*ground->moments, c0, a, s);
        }
    }
    // The waves in blocks.  Per atom the auxiliary charge of a block is the
    // product of its factors F_l y_lm with the coefficients (two per spin,
    // and the moved ground charge's for the displaced sphere), and the
    // boundary coefficients gather the product of the kernels'
    // b_l conj(y_lm) e^{i(q+G)τ} with the block's densities and auxiliary
    // charges: the same sums as wave by wave, as matrix products.
    const int nw = geo.nplw() + 1, nspin = geo.nspin, nlm_all = geo.nlm();
    const int block = std::min(nw, kWaveBlock);
    const std::size_t nb_max = static_cast<std::size_t>(block);
    std::vector<cplx> ybuf(nb_max * static_cast<std::size_t>(std::max(nlm_all, 1)));
    std::vector<const cplx*> ys(nb_max);
    std::vector<double> kls(nb_max), Vs(nb_max);
    std::vector<cplx> mkmus(nb_max), factors(nb_max * static_cast<std::size_t>(std::max(nlm_all, 1)));
    std::vector<cplx> coef, prod, rhs;
    // The boundary sums by (lm, atom) and column (spin, source).
    const std::size_t bcols = static_cast<std::size_t>(3 * nspin), brows = static_cast<std::size_t>(nlm_all * geo.natom);
    std::vector<cplx> bsum(brows * bcols, cplx{});
    for (int g0 = 0; g0 < nw; g0 += block) {
        const int nb = std::min(block, nw - g0);
        for (int b = 0; b < nb; ++b) {
            const int g = g0 + b;
            const lattice::Vec3 k = geo.wave(q, g);
            const double kl = lattice::norm(k);
            const std::size_t bi = static_cast<std::size_t>(b);
            kls[bi] = kl;
            // Moving a charge by u multiplies its coefficient at wave k by 1 - i k·u to first
            // order, so -i k_μ turns the ground-state auxiliary charge into its first-order
            // change.
            mkmus[bi] = -I * spherical_component(k, my);
            ys[bi] = tab ? tab->wave_harmonics_of(g) : nullptr;
            if (!ys[bi]) {
                wave_harmonics(k, kl, lmax, y);
                std::copy(y.begin(), y.end(), ybuf.begin() + static_cast<std::ptrdiff_t>(bi * static_cast<std::size_t>(nlm_all)));
                ys[bi] = ybuf.data() + bi * static_cast<std::size_t>(nlm_all);
            }
            // A vanishing wave has no finite kernel and is given none, which leaves the average
            // potential out. Marked waves are set to the same exact zero that the boundary loop
            // tests for.
            double V = kl >= ZERO_WAVE ? FOUR_PI / (kl * kl) : 0.0;
            if (cut[static_cast<std::size_t>(g)]) V = 0.0;
            Vs[bi] = V;
            // Both auxiliary charges are cleared here because the atoms add to them one after
            // another below.
            for (int s = 0; s < nspin; ++s) f.aux(g, s, 0) = f.aux(g, s, 1) = 0.0;
        }

        // The auxiliary charge of the block's waves.
        for (int a = 0; a < geo.natom; ++a) {
            const int t = geo.sort_of(a), L = geo.ilsv_of(a);
            if (L < 0) continue;
            const int nla = (L + 1) * (L + 1);
            for (int b = 0; b < nb; ++b) {
                const std::size_t gi = static_cast<std::size_t>(g0 + b);
                const std::size_t ag = static_cast<std::size_t>(a) + static_cast<std::size_t>(geo.natom) * gi;
                if (tab) {
                    std::copy_n(tab->aux_factor.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(tab->lslots) * ag),
                                L + 1, F.begin() + L1 * a);
                } else {
                    const cplx ph = std::conj(phase(plus(q, geo.gplw[gi]), geo.tau[static_cast<std::size_t>(a)]));
                    for (int l = 0; l <= L; ++l)
                        F[static_cast<std::size_t>(l + L1 * a)] = aux_factor(geo, T, l, t, kls[static_cast<std::size_t>(b)], ph);
                }
                const cplx* yg = ys[static_cast<std::size_t>(b)];
                for (int l = 0; l <= L; ++l) {
                    const cplx Fl = F[static_cast<std::size_t>(l + L1 * a)];
                    for (int lm = l * l; lm < (l + 1) * (l + 1); ++lm)
                        factors[static_cast<std::size_t>(lm + nla * b)] = times(Fl, yg[lm]);
                }
            }
            // The displaced atom gets a third coefficient column per spin for the moved
            // ground-state charge, so the column offsets below depend on per_spin and not on a
            // fixed 2.
            const bool moved = with_phonon && a == iptb - 1;
            const int per_spin = moved ? 3 : 2, ncol = per_spin * nspin;
            coef.assign(static_cast<std::size_t>(nla * ncol), cplx{});
            for (int s = 0; s < nspin; ++s)
                for (int lm = 0; lm < nla; ++lm) {
                    const std::size_t at = state.at(lm + 1, a, s);
                    coef[static_cast<std::size_t>(lm + nla * (per_spin * s))] = p.aux_coef[0][at];
                    coef[static_cast<std::size_t>(lm + nla * (per_spin * s + 1))] = p.aux_coef[1][at];
                    if (moved && moved_allowed[static_cast<std::size_t>(lm)])
                        coef[static_cast<std::size_t>(lm + nla * (per_spin * s + 2))] =
                            moved_aux[static_cast<std::size_t>(lm + nlm_all * s)];
                }
            prod.assign(static_cast<std::size_t>(nb * ncol), cplx{});
            const cplx one{1.0, 0.0}, zero{};
            // A plain transpose, not a conjugate one: the factors already hold the conjugated
            // phase and the harmonics as they are. Beta is zero, so prod holds this atom's share
            // alone.
            cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, nb, ncol, nla, &one, factors.data(), nla, coef.data(), nla,
                        &zero, prod.data(), nb);
            for (int s = 0; s < nspin; ++s)
                for (int b = 0; b < nb; ++b) {
                    const int g = g0 + b;
                    const std::size_t bi = static_cast<std::size_t>(b);
                    f.aux(g, s, 0) += prod[bi + static_cast<std::size_t>(nb * (per_spin * s))];
                    f.aux(g, s, 1) += prod[bi + static_cast<std::size_t>(nb * (per_spin * s + 1))];
                    // The wave factor is applied after the product because it differs from wave to
                    // wave, while the coefficient matrix is shared by the whole block. The result
                    // joins the second auxiliary charge.
                    if (moved) f.aux(g, s, 1) += times(mkmus[bi], prod[bi + static_cast<std::size_t>(nb * (per_spin * s + 2))]);
                }
        }

        // The interstitial Coulomb potential of the block's waves expanded on
        // every sphere boundary (a wave without a kernel adds nothing).
        rhs.assign(static_cast<std::size_t>(nb) * bcols, cplx{});
        // This needs f.aux summed over all atoms, since every sphere feels the auxiliary charge of
        // all the others. That is why the atoms are looped over twice in each block instead of
        // once.
        for (int s = 0; s < nspin; ++s)
            for (int b = 0; b < nb; ++b) {
                const int g = g0 + b;
                const std::size_t bi = static_cast<std::size_t>(b), nbs = static_cast<std::size_t>(nb);
                rhs[bi + nbs * static_cast<std::size_t>(3 * s)] = f.rho_pw(g, s, 0);
                rhs[bi + nbs * static_cast<std::size_t>(3 * s + 1)] = f.aux(g, s, 0);
                rhs[bi + nbs * static_cast<std::size_t>(3 * s + 2)] = f.aux(g, s, 1);
            }
        for (int a = 0; a < geo.natom; ++a) {
            const int L = geo.ilsv_of(a);
            if (L < 0) continue;
            const int nla = (L + 1) * (L + 1);
            for (int b = 0; b < nb; ++b) {
                const std::size_t bi = static_cast<std::size_t>(b);
                const double V = Vs[bi];
                if (V == 0.0) {
                    // The column is cleared rather than skipped, because the buffer still holds
                    // the auxiliary factors computed above and the product reads all nb columns.
                    for (int lm = 0; lm < nla; ++lm) factors[static_cast<std::size_t>(lm + nla * b)] = cplx{};
                    continue;
                }
                const std::size_t gi = static_cast<std::size_t>(g0 + b);
                const double x = kls[bi] * geo.smt_of(a);
                const std::size_t ag = static_cast<std::size_t>(a) + static_cast<std::size_t>(geo.natom) * gi;
                if (!tab) bessel(x, L, j, dj);
                const double* jg = tab ? tab->j_boundary.data() + static_cast<std::size_t>(tab->lslots) * ag : j.data();
                const cplx ph = tab ? tab->phase[ag] : phase(plus(q, geo.gplw[gi]), geo.tau[static_cast<std::size_t>(a)]);
                const cplx* yg = ys[bi];
                for (int l = 0; l <= L; ++l) {
                    // Since j_l = x (j_(l-1) + j_(l+1)) / (2l + 1), a wave's boundary value splits
                    // in two. The j_(l+1) part comes from the charge inside the sphere and is left
                    // out, as LRT_RADPOT adds the true inner charge itself. For l = 0 the kept
                    // part is x j_(-1)(x) = cos x.
                    const double u = l == 0 ? std::cos(x) : x * jg[l - 1];
                    const double bl = FOUR_PI * u / (2 * l + 1) * V;
                    for (int lm = l * l; lm < (l + 1) * (l + 1); ++lm)
                        factors[static_cast<std::size_t>(lm + nla * b)] = times(bl * std::conj(yg[lm]), ph);
                }
            }
            const cplx one{1.0, 0.0};
            // The target starts at this atom's first row, and brows steps to the next column, so
            // the atoms fill separate row ranges of the same array and the blocks add up.
            cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nla, static_cast<int>(bcols), nb, &one, factors.data(), nla,
                        rhs.data(), nb, &one, bsum.data() + static_cast<std::size_t>(nlm_all * a), static_cast<int>(brows));
        }
    }
    // Splits the collected columns into the boundary sets 0, 1 and 2. Rows above an atom's own L
    // were never filled and add zero.
    for (int s = 0; s < nspin; ++s)
        for (int a = 0; a < geo.natom; ++a)
            for (int lm = 1; lm <= nlm_all; ++lm)
                for (int k = 0; k < 3; ++k)
                    p.boundary[static_cast<std::size_t>(k)][state.at(lm, a, s)] +=
                        bsum[static_cast<std::size_t>(lm - 1 + nlm_all * a) + brows * static_cast<std::size_t>(3 * s + k)];

    // The phonon terms of the displaced sphere: the ground-state density and
    // auxiliary charge moved with it, made once per pair and ground charge.
    const bool moved_kept = with_phonon && state.keeps_moved_terms_of(*ground, geo) && !p.moved_boundary[0].empty();
    if (moved_kept) {
        p.boundary[3] = p.moved_boundary[0];
        p.boundary[4] = p.moved_boundary[1];
    } else if (with_phonon && iptb >= 1 && iptb <= geo.natom && geo.ilsv_of(iptb - 1) >= 0) {
        const int a = iptb - 1, L = geo.ilsv_of(a);
        const lattice::Vec3 zero{};
        for (int g = 0; g <= geo.nplw(); ++g) {
            const lattice::Vec3 K = geo.wave(zero, g);
            const double kl = lattice::norm(K);
            // Such a wave has neither a kernel nor a gradient, and skipping it avoids the division
            // by kl² below.
            if (kl < ZERO_WAVE) continue;
            const cplx kmu = spherical_component(K, my);
            const cplx* yK = tab ? tab->ground_harmonics_of(g) : nullptr;
            if (!yK) {
                wave_harmonics(K, kl, L, y);
                yK = y.data();
            }
            const double x = kl * geo.smt_of(a);
            bessel(x, L, j, dj);
            const cplx ph = phase(geo.gplw[static_cast<std::size_t>(g)], geo.tau[static_cast<std::size_t>(a)]);
            for (int s = 0; s < geo.nspin; ++s) {
                const cplx r0 = (*ground->rho_pw)(g, s, 0), x0 = (*ground->aux_pw)(g, s, 0);
                for (int l = 0; l <= L; ++l) {
                    const double u = l == 0 ? std::cos(x) : x * j[static_cast<std::size_t>(l - 1)];
                    // The same outer part of the wave as in the block loop, times the kernel and
                    // the gradient factor i K_μ. The excluded waves are not consulted here, so the
                    // kept sets do not depend on the call mode.
                    const cplx b = FOUR_PI * u / (2 * l + 1) * (FOUR_PI / (kl * kl)) * I * kmu;
                    for (int m = -l; m <= l; ++m) {
                        const int lm = l * (l + 1) + m + 1;
                        const cplx w = times(times(b, std::conj(yK[lm - 1])), ph);
                        p.boundary[3][state.at(lm, a, s)] += times(w, r0);
                        p.boundary[4][state.at(lm, a, s)] += times(w, x0);
                    }
                }
            }
        }
        p.moved_boundary = {p.boundary[3], p.boundary[4]};
    }
}

// Adds the Coulomb potential inside the spheres to f.v_mt: the boundary coefficients continued
// inward as (r/R)^l, plus the field of the sphere's own first-order density. It relies on
// LRT_POISSON having filled the pair's boundary sets. Every spin receives the same potential, and
// the off-diagonal channel is left alone.
void LRT_RADPOT(int my, int iptb, const ResponseGeometry& geo, const CoulombState& state, FirstOrderFields& f) {
    const PairCoulomb& p = state.pair(my, iptb);
    const scfsetup::RadialMeshes& mesh = *geo.mesh;
    const int ns = geo.nspin - 1;
    const std::size_t rows = static_cast<std::size_t>(mesh.NRADMAX + 1);
    std::vector<cplx> fr(rows), g(rows), I1(rows), J(rows);
    for (int s = 0; s < geo.nspin; ++s)
        for (int a = 0; a < geo.natom; ++a) {
            const int t = geo.sort_of(a), L = geo.ilsv_of(a), n = geo.nrad_of(a);
            if (L < 0 || n < 0) continue;
            const double R = geo.smt_of(a), h = mesh.HRAD[static_cast<std::size_t>(t)];
            const std::size_t np = static_cast<std::size_t>(n + 1);
            for (int l = 0; l <= L; ++l) {
                const double Rl = std::pow(R, l), cl = 2.0 / (2 * l + 1);
                for (int m = -l; m <= l; ++m) {
                    const int lm = l * (l + 1) + m + 1;
                    // The homogeneous solution of the boundary coefficients.
                    cplx B = 0.0;
                    // Gives twice the total over spins in either case: two spins with 0.1 each
                    // give 2 · (0.1 + 0.1) = 0.4, and one spin holding 0.2 is counted twice for 1
                    // · (0.2 + 0.2) = 0.4.
                    for (const auto& bc : p.boundary)
                        B += static_cast<double>(geo.nspin) * (bc[state.at(lm, a, 0)] + bc[state.at(lm, a, ns)]);
                    for (int i = 0; i <= n; ++i) f.v_mt(i, lm - 1, a, s, 0) += B * (mesh.rpow(i, l, t) / Rl);

                    // The radial Poisson solution of the spin-summed density.
                    for (int i = 0; i <= n; ++i)
                        fr[static_cast<std::size_t>(i)] =
                            density::spin_sum(f.rho_mt(i, lm - 1, a, 0, 0), f.rho_mt(i, lm - 1, a, ns, 0), geo.nspin) *
                            mesh.rpow(i, l, t) * mesh.wrad(i, t);
                    // I1 is the running integral from the centre outwards, the charge moment
                    // within r that acts from inside.
                    radial::LIB_CSIMPSON(h, std::span<const cplx>(fr.data(), np), std::span<cplx>(I1.data(), np));
                    for (int i = 0; i <= n; ++i) {
                        const double r = mesh.r(i, t), rp = mesh.rpow(i, l, t);
                        // Dividing by r^(2l+1) turns the weight r^l of the inner integral into the
                        // r^(-l-1) needed for the charge outside r. At r = 0 this would divide by
                        // zero, so the value is set to 0.
                        g[static_cast<std::size_t>(i)] = r > 0.0 ? fr[static_cast<std::size_t>(i)] / (rp * rp * r) : 0.0;
                    }
                    std::fill(J.begin(), J.end(), cplx{});
                    if (n >= 2) {
                        // The outer integral is counted from point 2, away from the steep values
                        // near the nucleus, and point 1 is reached by one trapezoid backwards. Its
                        // sign is negative because just differences Jn - J[i] are used from there
                        // on: at i = 1 the subtraction adds the strip between points 1 and 2.
                        J[1] = -(h / 2.0) * (g[1] + g[2]);
                        radial::LIB_CSIMPSON(h, std::span<const cplx>(g.data() + 2, np - 2),
                                             std::span<cplx>(J.data() + 2, np - 2));
                    } else {
                        // With fewer than three points there is no room for the shifted start, so
                        // the integral runs over all of them.
                        radial::LIB_CSIMPSON(h, std::span<const cplx>(g.data(), np), std::span<cplx>(J.data(), np));
                    }
                    const cplx Jn = J[static_cast<std::size_t>(n)];
                    for (int i = 0; i <= n; ++i) {
                        const double rp = mesh.rpow(i, l, t);
                        // Point 0 is treated as the nucleus. The inner term would divide by r
                        // there and is set to zero, and r^l removes the outer term except for l =
                        // 0, where the outer integral itself remains.
                        const cplx A = i == 0 ? cplx{} : I1[static_cast<std::size_t>(i)] / (rp * mesh.r(i, t));
                        const cplx Bout = i == 0 ? (l == 0 ? Jn : cplx{}) : rp * (Jn - J[static_cast<std::size_t>(i)]);
                        f.v_mt(i, lm - 1, a, s, 0) += cl * (A + Bout);
                    }
                }
            }
        }
}

// Adds the interstitial Coulomb potential to f.v_pw from the plane-wave density and both auxiliary
// charges, so f.aux must be the one LRT_POISSON made for this pair and q. All spins get the same
// value.
void LRT_POTSUM(const lattice::Vec3& q, int callmode, const ResponseGeometry& geo, const ExcludedWaves& excluded,
                FirstOrderFields& f) {
    if (geo.nspin <= 0 || geo.nplw() < 0) return;
    const int ns = geo.nspin - 1;
    for (int g = 0; g <= geo.nplw(); ++g) {
        const lattice::Vec3 k = geo.wave(q, g);
        const double k2 = lattice::dot(k, k);
        if (k2 < ZERO_WAVE) continue;
        // Averaging the first and last spin and multiplying by nspin gives the total in both
        // cases: one spin yields ρ, two yield 2 · 0.5 (ρ↑ + ρ↓). The kernel on the next line is
        // then 8π/k² for either count.
        const cplx rho = 0.5 * (f.rho_pw(g, 0, 0) + f.rho_pw(g, ns, 0)) + 0.5 * (f.aux(g, 0, 0) + f.aux(g, ns, 0)) +
                         0.5 * (f.aux(g, 0, 1) + f.aux(g, ns, 1));
        const cplx v = 8.0 * PI * static_cast<double>(geo.nspin) * rho / k2;
        for (int s = 0; s < geo.nspin; ++s) f.v_pw(g, s, 0) += v;
    }
    // Governed by lplz, a different switch from the plzshl of LRT_POISSON. The coefficients are
    // overwritten and not just left without a Coulomb part, so terms added to them earlier vanish
    // as well, and terms meant to survive have to be added after this call.
    if (callmode == 1 && excluded.lplz)
        for (int g : excluded.index)
            if (g >= 0 && g <= geo.nplw())
                for (int s = 0; s < geo.nspin; ++s) f.v_pw(g, s, 0) = 0.0;
}

}  // namespace lrt_scf
