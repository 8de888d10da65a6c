/*
 * Builds the step-function part of the dynamical matrix: products of ground-state and first-order
 * series are integrated over the spheres in reciprocal space, and surface sums at the sphere
 * radius are added. For each displacement with a task, the entry point loads the perturbation,
 * adds the plane-wave terms, then writes the surface terms, all into a work array W held in
 * spherical polarisations. Terms made of ground-state series alone can be left out of that loop
 * and added once after it. The conversion to Cartesian polarisations comes last because it needs
 * the finished W.
 */
#include "phonon_ptb/step_terms.h"

#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/spherical_blocks.h"
#include "phonon_ptb/step_rows.h"

#include "engine/memory_book.h"

#include "harmonics/gaunt.h"
#include "lrt_scf/first_order.h"
#include "scfsetup/plane_waves.h"
#include "scfsetup/step_function.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>

namespace phonon_ptb {

namespace {

// Atoms, channels and directions count from 1 in most of this code, so the offset is subtracted
// before the cast; a negative argument would wrap to a huge index.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr cplx I{0.0, 1.0};

// One spin and component of a series held as (0:NPLW, spin, component).
std::span<const cplx> series(std::span<const cplx> f, int nplw, int nspin, int s, int v) {
    // Index 0 counts, hence NPLW + 1 entries. With nplw = 4 and nspin = 2, spin 1 of component 1
    // starts at 5 * (1 + 2 * 1) = 15 and ends at 19.
    const std::size_t n = at(nplw + 1);
    return f.subspan(n * at(s + nspin * v), n);
}

// Coefficients of the gradient along beta: i c (G + shift)_beta f(G).
std::vector<cplx> gradient(const StepTermInputs& in, std::span<const cplx> f, int beta, double shift) {
    // First-order series carry the wave vector q and need shift = q_beta; ground-state series take
    // 0. The result has the length of f, so a series cut to its leading waves stays matched to its
    // gradient.
    const double c = 2 * std::numbers::pi / in.ALAT;
    std::vector<cplx> g(f.size());
    for (std::size_t k = 0; k < f.size(); ++k) g[k] = I * c * (in.plw->GPLW[k][at(beta - 1)] + shift) * f[k];
    return g;
}

}  // namespace

// Integrates a first-order product over one sphere by weighting each coefficient with the step
// transform at K + q. The atom counts from 0 here, while b and inuc elsewhere count from 1. Entry
// k of y belongs to G2PLW[k], so y must not be longer than that list.
cplx sphere_sum(const StepTermInputs& in, int atom, const std::array<double, 3>& q, std::span<const cplx> y) {
    cplx s{};
    for (std::size_t k = 0; k < y.size(); ++k) {
        if (y[k] == cplx{}) continue;
        const auto& K = in.plw->G2PLW[k];
        s += scfsetup::MTSTEP_FT(*in.spheres, {K[0] + q[0], K[1] + q[1], K[2] + q[2]}, atom) * y[k];
    }
    return s;
}

// Sums over pairs of angular channels on the surface of sphere b and returns the components k =
// -1, 0, 1 at positions 0, 1, 2. The callback gets the geometric factor f, the degree J, the
// stored ground-state channel p and the first-order channel lm, and must multiply by f itself. The
// result is still spherical; callers pass it through DYN_SPHCART.
std::array<cplx, 3> surface_sum(const StepTermInputs& in, int b,
                                const std::function<cplx(cplx f, int J, int p, int lm)>& term) {
    const SphereSort& sort = in.sorts[at(in.ISORT[at(b - 1)] - 1)];
    const SphereGround& ground = in.atoms[at(b - 1)];
    const double R = sort.SMT, s43 = std::sqrt(4 * std::numbers::pi / 3);
    std::array<cplx, 3> A{};
    for (int k = -1; k <= 1; ++k)
        for (int J = 0; J <= sort.LMAXV; ++J)
            for (int mJ = -J; mJ <= J; ++mJ) {
                // Channels count from 1 in the order of l, then m: J = 1 with mJ = -1, 0, 1 gives
                // 2, 3, 4.
                const int lmJ = J * (J + 1) + mJ + 1;
                const int p = ground.ILMSYM[at(lmJ - 1)];
                // A channel without a positive entry in ILMSYM has no stored ground-state values,
                // so p could not serve as an index.
                if (p <= 0) continue;
                // The surface normal has l = 1 and couples J to its neighbours J - 1 and J + 1.
                // For J = 0 and k = 1, K = -1 is dropped and K = 1 with mK = -1 gives lmK = 2.
                for (const int K : {J - 1, J + 1}) {
                    const int mK = mJ - k;
                    if (K < 0 || K > sort.LMAXV || std::abs(mK) > K) continue;
                    const int lmK = K * (K + 1) + mK + 1;
                    // This is i^(K - J), which for a step of one up or down is i or -i.
                    const cplx ipow = K > J ? I : -I;
                    const cplx f = (k == 0 ? 1.0 : -1.0) * R * R * s43 * (*in.gnt)(0, lmK, lmJ) * ipow;
                    A[at(k + 1)] += term(f, J, p, lmK);
                }
            }
    return A;
}

namespace {

// The displaced sphere moved along mu: sum_K i c e_mu(K) Theta_inuc(K) y(K).
cplx displaced_sum(const StepTermInputs& in, int mu, int inuc, std::span<const cplx> y) {
    // Here K stands without q because y is a product of two ground-state series. The factor i c
    // e_mu(K) is what moving sphere inuc along mu brings down from its phase.
    const double c = 2 * std::numbers::pi / in.ALAT;
    cplx t{};
    for (std::size_t k = 0; k < y.size(); ++k) {
        if (y[k] == cplx{}) continue;
        const auto& K = in.plw->G2PLW[k];
        t += I * c * lrt_scf::spherical_component(K, mu) * scfsetup::MTSTEP_FT(*in.spheres, K, inuc - 1) * y[k];
    }
    return t;
}

// Term 2 or 5 of the full mode: the product of the ground state's series
// alone, Pi[grad rho0, V0] or Pi[rho0, grad V0], the same for every
// displacement.
bool ground_term(int term) { return term == 2 || term == 5; }

}  // namespace

// Adds the interstitial contributions of one displacement to W. In full mode the gradient acts on
// each factor separately and the two halves go to density_slot and potential_slot; with
// potential_slot at 0 or below, only the first three terms are made. In the other mode the
// gradient acts on the whole product and everything goes to density_slot, with ground_apart and
// rows left unread.
void plane_wave_terms(const StepTermInputs& in, int mu, int inuc, int norbs, const SeriesOf& series, int density_slot,
                      int potential_slot, std::span<cplx> W, bool ground_apart, const GroundRows* rows) {
    const int n = in.natom;
    const double c = 2 * std::numbers::pi / in.ALAT;
    std::vector<cplx> y;
    auto add = [&](int beta, int b, int s, cplx v) { W[term_index(mu, inuc, beta, b, s, n)] += v; };
    // The sphere integrals of y over every sphere (first order, at K + q).
    auto every_sphere = [&](int beta, int s) {
        // A first-order product contributes to each sphere b, whereas a displaced-sphere term
        // contributes only to b = inuc.
        for (int b = 1; b <= n; ++b) add(beta, b, s, sphere_sum(in, b - 1, in.q, y));
    };
    // The displaced sphere moved along mu: i c e_mu(K) Theta(K).
    auto displaced = [&](int beta, int s) { add(beta, inuc, s, displaced_sum(in, mu, inuc, y)); };
    if (in.FRCPUL == kPulayFull) {
        // Six sums one after the other, each over beta, component, spin.
        const int terms = potential_slot > 0 ? 6 : 3;
        for (int term = 0; term < terms; ++term) {
            // A caller that sets ground_apart must also call ground_plane_wave_terms once, or
            // terms 2 and 5 are missing from W. Calling it without the flag would count them
            // twice.
            if (ground_apart && ground_term(term)) continue;
            for (int beta = 1; beta <= 3; ++beta)
                for (int v = 0; v < norbs; ++v)
                    for (int s = 0; s < in.NSPIN; ++s) {
                        const ProductSeries f = series(s, v);
                        const double qbeta = in.q[at(beta - 1)];
                        // Terms 0, 1, 3 and 4 are linear in the first-order series, so the
                        // ground-state factor and the sphere integral can be folded into one row
                        // per sphere. Without rows the same terms go through the explicit products
                        // below.
                        if (rows && !ground_term(term)) {
                            // The ground state's side made once: one dot
                            // product per sphere.
                            const int kind = term == 0   ? GroundRows::v0
                                             : term == 1 ? GroundRows::grad_rho0 + beta - 1
                                             : term == 3 ? GroundRows::grad_v0 + beta - 1
                                                         : GroundRows::rho0;
                            // Only terms 0 and 4 differentiate the first-order factor, hence the
                            // shift by q. In terms 1 and 3 the gradient already sits in the row:
                            // beta = 3 in term 1 picks grad_rho0 + 2.
                            const std::vector<cplx> grad = term == 0   ? gradient(in, f.drho, beta, qbeta)
                                                           : term == 4 ? gradient(in, f.dv, beta, qbeta)
                                                                       : std::vector<cplx>{};
                            const std::span<const cplx> other = term == 0 || term == 4 ? std::span<const cplx>(grad)
                                                                : term == 1            ? f.dv
                                                                                       : f.drho;
                            const int slot = term < 3 ? density_slot : potential_slot;
                            for (int b = 1; b <= n; ++b) add(beta, b, slot, dot(rows->row(kind, b, s, v), other));
                            continue;
                        }
                        // The first argument of each product is the ground-state factor that
                        // enters conjugated, so the two factors cannot be swapped. Each call
                        // refills y, which the sphere sums read straight afterwards.
                        switch (term) {
                            case 0:
                                scfsetup::FRC_PLWPROD(*in.plw, f.v0, gradient(in, f.drho, beta, qbeta), y);
                                every_sphere(beta, density_slot);
                                break;
                            case 1:
                                scfsetup::FRC_PLWPROD(*in.plw, gradient(in, f.rho0, beta, 0), f.dv, y);
                                every_sphere(beta, density_slot);
                                break;
                            case 2:
                                scfsetup::FRC_PLWPROD(*in.plw, gradient(in, f.rho0, beta, 0), f.v0, y);
                                displaced(beta, density_slot);
                                break;
                            case 3:
                                scfsetup::FRC_PLWPROD(*in.plw, gradient(in, f.v0, beta, 0), f.drho, y);
                                every_sphere(beta, potential_slot);
                                break;
                            case 4:
                                scfsetup::FRC_PLWPROD(*in.plw, f.rho0, gradient(in, f.dv, beta, qbeta), y);
                                every_sphere(beta, potential_slot);
                                break;
                            default:
                                scfsetup::FRC_PLWPROD(*in.plw, f.rho0, gradient(in, f.v0, beta, 0), y);
                                displaced(beta, potential_slot);
                                break;
                        }
                    }
        }
        return;
    }
    // Here the gradient becomes a factor on the finished product: i c (K + q)_beta for the two
    // first-order products and i c K_beta for the ground-state one. No separate gradient series
    // are needed.
    for (int term = 0; term < 3; ++term)
        for (int v = 0; v < norbs; ++v)
            for (int s = 0; s < in.NSPIN; ++s) {
                const ProductSeries f = series(s, v);
                if (term == 0) scfsetup::FRC_PLWPROD(*in.plw, f.v0, f.drho, y);
                if (term == 1) scfsetup::FRC_PLWPROD(*in.plw, f.rho0, f.dv, y);
                if (term == 2) scfsetup::FRC_PLWPROD(*in.plw, f.rho0, f.v0, y);
                for (std::size_t k = 0; k < y.size(); ++k) {
                    if (y[k] == cplx{}) continue;
                    const auto& K = in.plw->G2PLW[k];
                    if (term < 2) {
                        const std::array<double, 3> kq{K[0] + in.q[0], K[1] + in.q[1], K[2] + in.q[2]};
                        for (int b = 1; b <= n; ++b) {
                            // The part that does not depend on beta is computed once, so the step
                            // transform is evaluated once per sphere and K and not three times.
                            const cplx t = I * c * scfsetup::MTSTEP_FT(*in.spheres, kq, b - 1) * y[k];
                            for (int beta = 1; beta <= 3; ++beta) add(beta, b, density_slot, kq[at(beta - 1)] * t);
                        }
                    } else {
                        // The factor -c * c is (i c)(i c): one i c from moving the sphere along
                        // mu, the other from the gradient along beta.
                        const cplx t = -c * c * lrt_scf::spherical_component(K, mu) *
                                       scfsetup::MTSTEP_FT(*in.spheres, K, inuc - 1) * y[k];
                        for (int beta = 1; beta <= 3; ++beta) add(beta, inuc, density_slot, K[at(beta - 1)] * t);
                    }
                }
            }
}

namespace {

// The two sums of the ground state's series alone moved with the displaced
// sphere, w(K) = i c e_mu(K) Theta_inuc(K) at K = G' - G:
//   Pi[grad rho0, V0]  sum_G conj(grad_beta rho0(G)) u(G), u the column of V0,
//   Pi[rho0, grad V0]  sum_G' r(G') grad_beta V0(G'), r the row of conj(rho0);
// one column and one row per displacement serve the three beta.
void ground_terms_on_box(const StepTermInputs& in, const DifferenceSums& sums, int norbs, const SeriesOf& series,
                         int density_slot, int potential_slot, std::span<cplx> W) {
    const int n = in.natom;
    const double c = 2 * std::numbers::pi / in.ALAT;
    // The sums act on the first np waves, so each series below is cut to that length. A set is one
    // spin of one component, numbered s + NSPIN * v; the loops run v outside and s inside so that
    // push_back yields that same numbering.
    const std::size_t np = sums.waves(), nd = at(in.plw->NG2PLW + 1), sets = at(in.NSPIN * norbs);
    std::vector<std::span<const cplx>> v0, rho0;
    std::vector<std::vector<cplx>> conj_rho0(sets);
    for (int v = 0; v < norbs; ++v)
        for (int s = 0; s < in.NSPIN; ++s) {
            const ProductSeries f = series(s, v);
            v0.push_back(f.v0.first(np));
            // The spans in rho0 point into these buffers, so conj_rho0 must keep its contents
            // until the last apply call.
            std::vector<cplx>& r = conj_rho0[at(s + in.NSPIN * v)];
            r.resize(np);
            for (std::size_t g = 0; g < np; ++g) r[g] = std::conj(f.rho0[g]);
            rho0.emplace_back(r);
        }
    // The charge covers the sums, w with nd values, and three blocks of np * sets values: the
    // conjugated densities, the columns and the rows. With nd = 8000, np = 1000 and sets = 2 that
    // makes 14000 complex values besides the sums.
    engine::MemoryCharge held(
        in.book,
        engine::MemoryBook::megabytes(static_cast<double>(sums.bytes() + sizeof(cplx) * (nd + 3 * np * sets))),
        "DYN_STEPROWS");
    std::vector<cplx> w(nd), columns, rows;
    for (int inuc = 1; inuc <= n; ++inuc)
        for (int mu = -1; mu <= 1; ++mu) {
            // TASK holds three entries per atom, mu = -1, 0, 1: atom 2 with mu = 1 is entry 5.
            // Zero or less means the displacement is not computed, and its W entries stay zero.
            if (in.TASK[at((mu + 1) + 3 * (inuc - 1))] <= 0) continue;
            for (std::size_t k = 0; k < nd; ++k) {
                const auto& K = in.plw->G2PLW[k];
                w[k] = I * c * lrt_scf::spherical_component(K, mu) * scfsetup::MTSTEP_FT(*in.spheres, K, inuc - 1);
            }
            // All sets are handled in one call, and the results lie one after another, np values
            // per set.
            sums.apply(w, DifferenceSums::Side::column, v0, columns);
            if (potential_slot > 0) sums.apply(w, DifferenceSums::Side::row, rho0, rows);
            for (const int term : {2, 5}) {
                if (term == 5 && potential_slot <= 0) continue;
                const int slot = term == 2 ? density_slot : potential_slot;
                for (int beta = 1; beta <= 3; ++beta)
                    for (int v = 0; v < norbs; ++v)
                        for (int s = 0; s < in.NSPIN; ++s) {
                            const ProductSeries f = series(s, v);
                            const std::size_t set = at(s + in.NSPIN * v);
                            const std::span<const cplx> column(columns.data() + np * set, np), row(rows.data() + np * set, np);
                            // Term 2 conjugates its gradient in conj_dot. Term 5 uses a plain dot
                            // because the row was already built from conj(rho0); conjugating again
                            // would be wrong. Both add to sphere inuc alone.
                            W[term_index(mu, inuc, beta, inuc, slot, n)] +=
                                term == 2 ? conj_dot(gradient(in, f.rho0.first(np), beta, 0), column)
                                          : dot(row, gradient(in, f.v0.first(np), beta, 0));
                        }
            }
        }
}

}  // namespace

// Adds terms 2 and 5 for all displacements with a task, completing calls made with ground_apart
// set. Outside full mode it returns at once, since plane_wave_terms has then already included its
// ground-state product.
void ground_plane_wave_terms(const StepTermInputs& in, int norbs, const SeriesOf& series, int density_slot,
                             int potential_slot, std::span<cplx> W, const DifferenceSums* sums) {
    if (in.FRCPUL != kPulayFull) return;
    const int n = in.natom;
    if (sums) {
        ground_terms_on_box(in, *sums, norbs, series, density_slot, potential_slot, W);
        return;
    }
    std::vector<cplx> y;
    for (const int term : {2, 5}) {
        if (term == 5 && potential_slot <= 0) continue;
        const int slot = term == 2 ? density_slot : potential_slot;
        for (int beta = 1; beta <= 3; ++beta)
            for (int v = 0; v < norbs; ++v)
                for (int s = 0; s < in.NSPIN; ++s) {
                    const ProductSeries f = series(s, v);
                    if (term == 2)
                        scfsetup::FRC_PLWPROD(*in.plw, gradient(in, f.rho0, beta, 0), f.v0, y);
                    else
                        scfsetup::FRC_PLWPROD(*in.plw, f.rho0, gradient(in, f.v0, beta, 0), y);
                    // The product does not depend on the displacement, so it is formed once and
                    // the displacements run innermost, each applying its own moved step function.
                    for (int inuc = 1; inuc <= n; ++inuc)
                        for (int mu = -1; mu <= 1; ++mu) {
                            if (in.TASK[at((mu + 1) + 3 * (inuc - 1))] <= 0) continue;
                            W[term_index(mu, inuc, beta, inuc, slot, n)] += displaced_sum(in, mu, inuc, y);
                        }
                }
    }
}

// Fills DM with the piece slots of the step-function terms: 1 and 2 from plane waves, 3 and 4 from
// the sphere surfaces. DM is resized and zeroed first, so without a Pulay correction the caller
// gets zeros of full size.
void DYN_INTGRAD(const StepTermInputs& in, std::vector<cplx>& DM) {
    const int n = in.natom;
    const std::size_t slot = 9 * at(n) * at(n);
    DM.assign(slot * kPieceSlots, cplx{});
    if (in.FRCPUL == kPulayNone) return;
    std::vector<cplx> W(DM.size(), cplx{});
    const int nplw = in.plw->NPLW;
    SpherePerturbation sph;
    InterstitialPerturbation pw;
    // The first-order members are left empty, so this series may only feed code that reads rho0
    // and v0.
    const SeriesOf ground_series = [&](int s, int v) {
        return ProductSeries{series(in.RHOPLW0, nplw, in.NSPIN, s, v), series(in.VPLW0, nplw, in.NSPIN, s, v), {}, {}};
    };
    // This object owns the rows and sums handed on as raw pointers, so it has to live past the
    // last call that uses them. Either pointer may be null, which selects the explicit products.
    const GroundStepSums ground = full_mode_ground_sums(in, ground_series);

    for (int inuc = 1; inuc <= n; ++inuc)
        for (int mu = -1; mu <= 1; ++mu) {
            if (in.TASK[at((mu + 1) + 3 * (inuc - 1))] <= 0) continue;
            // One pair of buffers serves all displacements; load must run before anything reads
            // sph or pw.
            in.load(mu, inuc, sph, pw);
            plane_wave_terms(
                in, mu, inuc, in.NORBS,
                [&](int s, int v) {
                    return ProductSeries{series(in.RHOPLW0, nplw, in.NSPIN, s, v),
                                         series(in.VPLW0, nplw, in.NSPIN, s, v), series(pw.DRPLW, nplw, in.NSPIN, s, v),
                                         series(pw.DVPLW, nplw, in.NSPIN, s, v)};
                },
                1, 2, W, true, ground.rows.get());

            // The sphere surfaces: valence (slot 4) and core (slot 3).
            for (int b = 1; b <= n; ++b) {
                const SphereSort& sort = in.sorts[at(in.ISORT[at(b - 1)] - 1)];
                // Inside this loop the name hides the outer ground, which holds the precomputed
                // sums.
                const SphereGround& ground = in.atoms[at(b - 1)];
                const int nr = sort.NRAD, nlm = (sort.LMAXV + 1) * (sort.LMAXV + 1);
                const std::size_t np = at(nr + 1);
                const std::vector<cplx>& drsph = sph.DRSPH[at(b - 1)];
                const std::vector<cplx>& dvsph = sph.DVSPH[at(b - 1)];
                // Reads the last radial point, index NRAD, where the sphere surface lies. With nr
                // = 3 and LMAXV = 1, lm = 2 at s = v = 0 is element 4 * 1 + 3 = 7.
                auto first = [&](const std::vector<cplx>& f, int lm, int s, int v) {
                    return f[np * at((lm - 1) + nlm * (s + in.NSPIN * v)) + at(nr)];
                };
                auto stored = [&](std::span<const cplx> f, int p, int s, int v) {
                    return ground.channel(f, nr, p, s, v, in.NSPIN)[at(nr)];
                };
                // The valence part pairs density with first-order potential and potential with
                // first-order density, the ground-state side conjugated as in the plane-wave
                // products.
                const std::array<cplx, 3> A = surface_sum(in, b, [&](cplx f, int, int p, int lm) {
                    cplx t{};
                    for (int v = 0; v < in.NORBS; ++v)
                        for (int s = 0; s < in.NSPIN; ++s)
                            t += std::conj(stored(ground.RHOSPH0, p, s, v)) * first(dvsph, lm, s, v) +
                                 std::conj(stored(ground.VSPH0, p, s, v)) * first(drsph, lm, s, v);
                    return f * t;
                });
                const std::array<cplx, 3> B = surface_sum(in, b, [&](cplx f, int J, int, int lm) {
                    cplx t{};
                    // The core density is spherical, so only J = 0 contributes, and with it the
                    // first-order potential in the l = 1 channels of component 0.
                    if (J == 0)
                        for (int s = 0; s < in.NSPIN; ++s)
                            t += sort.RHOCOR0[np * at(s) + at(nr)] * first(dvsph, lm, s, 0);
                    return f * t;
                });
                const std::array<cplx, 3> a = DYN_SPHCART(A), bc = DYN_SPHCART(B);
                for (int beta = 1; beta <= 3; ++beta) {
                    // Plain assignment suffices, because these slots are written once per
                    // displacement and sphere and the plane-wave terms use slots 1 and 2.
                    W[term_index(mu, inuc, beta, b, 3, n)] = bc[at(beta - 1)];
                    W[term_index(mu, inuc, beta, b, 4, n)] = a[at(beta - 1)];
                }
            }
        }
    // Supplies the two terms the loop left out through ground_apart; it must precede the
    // conversion, which reads W.
    ground_plane_wave_terms(in, in.NORBS, ground_series, 1, 2, W, ground.sums.get());
    polarisations_to_cartesian(W, DM, n);
}

}  // namespace phonon_ptb
