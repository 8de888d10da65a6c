/*
 * Computes the Hartree part of the dynamical matrix from products of density and potential, taken
 * over plane waves and on the sphere boundaries. For each displacement with a positive TASK entry
 * it loads the first-order fields, rebuilds their potential from the density, and adds the
 * products to W. Terms that need only the ground state follow once the loop is over. W is indexed
 * by the spherical polarisation mu and becomes the Cartesian DM in the last step. The field object
 * behind r.fields is shared scratch that each displacement overwrites, so nothing in it survives
 * to the next one.
 */
#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/response_terms.h"
#include "phonon_ptb/spherical_blocks.h"
#include "phonon_ptb/step_rows.h"

#include "lrt_scf/coulomb.h"
#include "lrt_scf/first_order.h"
#include "scfsetup/plane_waves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>

namespace phonon_ptb {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The ground-state sphere value of stored channel p at the radius, spin s,
// component 1.
cplx boundary_value(std::span<const cplx> f, const SphereSort& sort, const SphereGround& g, int p, int s) {
    // Radial index NRAD is the boundary point itself, the same index nb that the first-order
    // fields are read at below.
    return g.channel(f, sort.NRAD, p, s, 0, 1)[at(sort.NRAD)];
}

}  // namespace

void DYN_HARTREE(const StepTermInputs& in, const ResponseTermInputs& r, std::vector<cplx>& DM) {
    const int n = in.natom;
    // DM is sized and zeroed before the early return, so a caller that asks for no Pulay terms
    // gets a full block of zeros and not old contents. Two atoms give 36 * kPieceSlots entries.
    DM.assign(9 * at(n) * at(n) * kPieceSlots, cplx{});
    if (in.FRCPUL == kPulayNone) return;
    std::vector<cplx> W(DM.size(), cplx{});
    r.ground_hartree();

    const int nplw = in.plw->NPLW;
    const std::size_t rows = at(nplw + 1);
    // With one spin ns is 0, so the sums over spins 0 and ns below read the same channel twice;
    // the factors tot and 1/2 allow for that.
    const int ns = in.NSPIN - 1;
    lrt_scf::FirstOrderFields& f = *r.fields;
    const lrt_scf::ExcludedWaves none;
    const lattice::Vec3 q{in.q[0], in.q[1], in.q[2]};
    // The series of spin s (component 1): [rho0, rho0 pseudo, V0, rho1, rho1 pseudo, dV].
    std::vector<std::array<std::vector<cplx>, 6>> series(at(in.NSPIN));
    // The ground state's series as the displacements see them: [rho0, rho0
    // pseudo, V0] of each spin.
    std::vector<std::array<std::vector<cplx>, 3>> ground_series(at(in.NSPIN));
    for (int s = 0; s < in.NSPIN; ++s) {
        auto& x = ground_series[at(s)];
        for (auto& v : x) v.assign(rows, cplx{});
        for (std::size_t g = 0; g < rows; ++g) {
            x[1][g] = r.RHOPSE0[g + rows * at(s)];
            x[0][g] = in.RHOPLW0[g + rows * at(s)] + x[1][g];
            x[2][g] = in.VPLW0[g + rows * at(s)];
        }
    }
    // The two empty members are the first-order density and potential, which the ground-state
    // series do not have.
    const SeriesOf total = [&](int s, int) { return ProductSeries{ground_series[at(s)][0], ground_series[at(s)][2], {}, {}}; };
    const SeriesOf pseudo = [&](int s, int) { return ProductSeries{ground_series[at(s)][1], ground_series[at(s)][2], {}, {}}; };
    const bool full = in.FRCPUL == kPulayFull;
    // The difference sums and both sets of ground rows are made once, outside the displacement
    // loop, and only for kPulayFull; otherwise the calls below receive null pointers.
    const std::unique_ptr<const DifferenceSums> sums = full ? std::make_unique<const DifferenceSums>(*in.plw) : nullptr;
    const std::unique_ptr<const GroundRows> total_rows =
        full ? std::make_unique<const GroundRows>(in, *sums, 1, total, true) : nullptr;
    const std::unique_ptr<const GroundRows> pseudo_rows =
        full ? std::make_unique<const GroundRows>(in, *sums, 1, pseudo, false) : nullptr;

    for (int inuc = 1; inuc <= n; ++inuc)
        for (int mu = -1; mu <= 1; ++mu) {
            if (in.TASK[at((mu + 1) + 3 * (inuc - 1))] <= 0) continue;
            r.load(mu, inuc, f);
            // The potential that came with the loaded fields is cleared, because the calls below
            // rebuild it from the density alone.
            std::fill(f.v_mt.data().begin(), f.v_mt.data().end(), cplx{});
            std::fill(f.v_pw.data().begin(), f.v_pw.data().end(), cplx{});
            // These four calls must keep their order: they pass their results on through f and
            // r.coulomb, and v_pw and v_mt are read only after the last one.
            lrt_scf::LRT_PLWSPH(mu, inuc, q, *r.geo, f, r.ground, *r.coulomb);
            lrt_scf::LRT_POISSON(mu, inuc, q, 0, *r.geo, none, r.ground, f, *r.coulomb);
            lrt_scf::LRT_RADPOT(mu, inuc, *r.geo, *r.coulomb, f);
            lrt_scf::LRT_POTSUM(q, 0, *r.geo, none, f);

            for (int s = 0; s < in.NSPIN; ++s) {
                auto& x = series[at(s)];
                for (auto& v : x) v.assign(rows, cplx{});
                for (std::size_t g = 0; g < rows; ++g) {
                    const int G = static_cast<int>(g);
                    x[1][g] = r.RHOPSE0[g + rows * at(s)];
                    x[0][g] = in.RHOPLW0[g + rows * at(s)] + x[1][g];
                    x[2][g] = in.VPLW0[g + rows * at(s)];
                    // The pseudo-charge has two parts in aux. Their sum must be stored before the
                    // next line, which adds it to the plane-wave density to give the total.
                    x[4][g] = f.aux(G, s, 0) + f.aux(G, s, 1);
                    x[3][g] = f.rho_pw(G, s, 0) + x[4][g];
                    x[5][g] = f.v_pw(G, s, 0);
                }
            }
            plane_wave_terms(
                in, mu, inuc, 1,
                [&](int s, int) {
                    const auto& x = series[at(s)];
                    return ProductSeries{x[0], x[2], x[3], x[5]};
                },
                1, 2, W, true, total_rows.get());
            if (in.FRCPUL == kPulayFull)
                plane_wave_terms(
                    in, mu, inuc, 1,
                    [&](int s, int) {
                        const auto& x = series[at(s)];
                        return ProductSeries{x[1], x[2], x[4], x[5]};
                    },
                    3, 0, W, true, pseudo_rows.get());

            // The sphere boundaries.
            for (int b = 1; b <= n; ++b) {
                const SphereSort& sort = in.sorts[at(in.ISORT[at(b - 1)] - 1)];
                const SphereGround& ground = in.atoms[at(b - 1)];
                const int nb = sort.NRAD, a = b - 1;
                // The nuclear potential -2Z/R at the boundary, in Rydberg units, as a coefficient
                // of Y_00; the sqrt(4 pi) turns a constant into that coefficient. For Z = 1 and R
                // = 2 it is about -3.54.
                const double nuclear = -2 * sort.ZNUC * std::sqrt(4 * std::numbers::pi) / sort.SMT;
                // Densities are summed over spin and potentials averaged. One spin gives (a + a) *
                // 0.5 = a, two spins give (up + down) * 1.
                const double tot = in.NSPIN / 2.0;
                const std::array<cplx, 3> A = surface_sum(in, b, [&](cplx c, int J, int p, int lm) {
                    const cplx rho0 = (boundary_value(ground.RHOSPH0, sort, ground, p, 0) +
                                       boundary_value(ground.RHOSPH0, sort, ground, p, ns)) *
                                      tot;
                    const cplx v0 = (boundary_value(ground.VSPH0, sort, ground, p, 0) +
                                     boundary_value(ground.VSPH0, sort, ground, p, ns)) /
                                    2.0;
                    const cplx rho1 = (f.rho_mt(nb, lm - 1, a, 0, 0) + f.rho_mt(nb, lm - 1, a, ns, 0)) * tot;
                    const cplx dv = (f.v_mt(nb, lm - 1, a, 0, 0) + f.v_mt(nb, lm - 1, a, ns, 0)) / 2.0;
                    // The product rule for density times potential: each factor is varied once
                    // while the other keeps its ground-state value.
                    cplx t = c * (std::conj(rho0) * dv + rho1 * std::conj(v0));
                    // A spherical potential has a Y_00 part only, so the nuclear term enters for J
                    // = 0 alone.
                    if (J == 0) t += c * nuclear * rho1;
                    return t;
                });
                const std::array<cplx, 3> x = DYN_SPHCART(A);
                // Plain assignment is enough here, since each displacement, direction and sphere
                // reaches its slot 4 entry once.
                for (int beta = 1; beta <= 3; ++beta) W[term_index(mu, inuc, beta, b, 4, n)] = x[at(beta - 1)];
            }
        }
    ground_plane_wave_terms(in, 1, total, 1, 2, W, sums.get());
    ground_plane_wave_terms(in, 1, pseudo, 3, 0, W, sums.get());
    // This has to come last: a Cartesian displacement mixes the mu components, so W must already
    // hold all of its terms.
    polarisations_to_cartesian(W, DM, n);
}

}  // namespace phonon_ptb
