/*
 * Computes step-function terms in which the first-order potential is rebuilt from the first-order
 * density by the exchange-correlation response routines. Ground-state quantities are prepared
 * once, then each displacement is loaded, its response evaluated, and the results fed to the
 * shared plane-wave and surface sums. Ground-state-only terms follow after the loop, and the
 * conversion of W ends the work.
 */
#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/response_terms.h"
#include "phonon_ptb/spherical_blocks.h"
#include "phonon_ptb/step_rows.h"

#include "lrt_scf/first_order.h"
#include "lrt_scf/xc_response.h"
#include "scfsetup/plane_waves.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace phonon_ptb {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// One spin and component of a plane-wave array held as (0:NPLW, spin, component).
std::span<const cplx> series(std::span<const cplx> f, int nplw, int nspin, int s, int v) {
    const std::size_t n = at(nplw + 1);
    return f.subspan(n * at(s + nspin * v), n);
}

}  // namespace

// The work happens in the caller's r.fields, which afterwards hold the last displacement computed.
// Slots 1, 2 and 4 are filled; slot 3 stays zero, as there is no core term here.
void DYN_XCSTEP(const StepTermInputs& in, const ResponseTermInputs& r, std::vector<cplx>& DM) {
    const int n = in.natom;
    DM.assign(9 * at(n) * at(n) * kPieceSlots, cplx{});
    if (in.FRCPUL == kPulayNone) return;
    std::vector<cplx> W(DM.size(), cplx{});
    // Runs before the loop because its result does not depend on the displacement, and after the
    // early return so that it is not spent for nothing.
    r.ground_xc();

    const int nplw = in.plw->NPLW;
    lrt_scf::FirstOrderFields& f = *r.fields;
    const lattice::Vec3 q{in.q[0], in.q[1], in.q[2]};
    const SeriesOf ground_series = [&](int s, int v) {
        return ProductSeries{series(in.RHOPLW0, nplw, in.NSPIN, s, v), series(in.VPLW0, nplw, in.NSPIN, s, v), {}, {}};
    };
    const GroundStepSums ground = full_mode_ground_sums(in, ground_series);
    for (int inuc = 1; inuc <= n; ++inuc)
        for (int mu = -1; mu <= 1; ++mu) {
            if (in.TASK[at((mu + 1) + 3 * (inuc - 1))] <= 0) continue;
            r.load(mu, inuc, f);
            // Both potential arrays are cleared after load and before the two response calls, so
            // that nothing loaded or left from the previous displacement mixes with the new
            // values.
            std::fill(f.v_mt.data().begin(), f.v_mt.data().end(), cplx{});
            std::fill(f.v_pw.data().begin(), f.v_pw.data().end(), cplx{});
            lrt_scf::LRT_VEXCH(2, *r.sphere_xc, f);
            lrt_scf::LRT_VXCPLW(q, 2, *r.geo, *r.plane_xc, f);

            // These are views into f, valid for this displacement only; they have to be taken
            // after the response calls have filled v_pw.
            const std::span<const cplx> drho = f.rho_pw.data(), de = f.v_pw.data();
            // The flag leaves terms 2 and 5 to ground_plane_wave_terms after the loop.
            plane_wave_terms(
                in, mu, inuc, in.NORBS,
                [&](int s, int v) {
                    return ProductSeries{series(in.RHOPLW0, nplw, in.NSPIN, s, v),
                                         series(in.VPLW0, nplw, in.NSPIN, s, v), series(drho, nplw, in.NSPIN, s, v),
                                         series(de, nplw, in.NSPIN, s, v)};
                },
                1, 2, W, true, ground.rows.get());

            for (int b = 1; b <= n; ++b) {
                const SphereSort& sort = in.sorts[at(in.ISORT[at(b - 1)] - 1)];
                const SphereGround& ground = in.atoms[at(b - 1)];
                // The field arrays count atoms and channels from 0, hence a = b - 1 here and lm -
                // 1 below, while nb is the radial index of the sphere surface.
                const int nb = sort.NRAD, a = b - 1;
                auto stored = [&](std::span<const cplx> g, int p, int s, int v) {
                    return ground.channel(g, nb, p, s, v, in.NSPIN)[at(nb)];
                };
                const std::array<cplx, 3> A = surface_sum(in, b, [&](cplx c, int, int p, int lm) {
                    cplx t{};
                    for (int v = 0; v < in.NORBS; ++v)
                        for (int s = 0; s < in.NSPIN; ++s)
                            t += std::conj(stored(ground.RHOSPH0, p, s, v)) * f.v_mt(nb, lm - 1, a, s, v) +
                                 std::conj(stored(ground.VSPH0, p, s, v)) * f.rho_mt(nb, lm - 1, a, s, v);
                    return c * t;
                });
                const std::array<cplx, 3> x = DYN_SPHCART(A);
                for (int beta = 1; beta <= 3; ++beta) W[term_index(mu, inuc, beta, b, 4, n)] = x[at(beta - 1)];
            }
        }
    ground_plane_wave_terms(in, in.NORBS, ground_series, 1, 2, W, ground.sums.get());
    polarisations_to_cartesian(W, DM, n);
}

}  // namespace phonon_ptb
