/*
 * Builds real-space hopping and overlap blocks between each atom and its neighbours from the
 * k-space matrices HMAT and OMAT. Each call adds one k-point with its weight and phase to the
 * arrays in hop, which carry the sum from call to call. The call for the last k-point also
 * averages the blocks over the point group, scales them by the on-site overlaps and runs the
 * optional writer. The k-points must therefore come with the first one first and the last one
 * last, each of them once.
 */
#include "bands/real_space_hoppings.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "hopping/hopping_arrays.h"
#include "numkernels/space_group.h"

#include <cmath>
#include <numbers>
#include <string>

namespace bands {
namespace {

constexpr const char* kRoutine = "GETHTB";

// Calls f for the selected shell pairs of each atom and its neighbours. Entry j = 0 is included
// and is the atom itself, as the normalisation reads its on-site overlap there. Summing, averaging
// and scaling share this loop, so they agree on which blocks exist.
template <class F>
void each_block(const HoppingInputs& in, F f) {
    const PanelBasis& basis = *in.basis;
    for (int at = 1; at <= basis.natom; ++at)
        for (int j = 0; j <= in.env->nnb(at); ++j) {
            const int b = in.env->atom[static_cast<std::size_t>(at - 1)][static_cast<std::size_t>(j)];
            for (int l = 0; l <= basis.lmaxb_of(at); ++l) {
                if (!in.tblshell(l, at)) continue;
                for (int lp = 0; lp <= basis.lmaxb_of(b); ++lp)
                    if (in.tblshell(lp, b)) f(at, j, b, l, lp);
            }
        }
}

}  // namespace

// ik and ipan count from 1, and only the first panel contributes. With a single k-point, the start
// of the sum and the final steps fall in the same call.
void GETHTB(int ik, int ipan, const BandPassArrays& a, const HoppingInputs& in, hopping::HoppingArrays& hop) {
    if (in.hppflag < 1 || ipan > 1 || ((in.method == 1 || in.method == 2) && in.lmtorep == 1)) return;
    const PanelBasis& basis = *in.basis;
    const int nspin = basis.nspin;
    const int nk = static_cast<int>(in.kpt.size());
    const Vec3d& kp = in.kpt[static_cast<std::size_t>(ik - 1)];
    const Vec3d k{kp[0] + in.kshift[0], kp[1] + in.kshift[1], kp[2] + in.kshift[2]};
    const double w = in.wkpt[static_cast<std::size_t>(ik - 1)] / 2.0;

    // Brillouin-zone sum.
    for (int p = 1; p <= in.norbs; ++p)
        for (int s = 1; s <= nspin; ++s) {
            // The second spin component couples opposite spins: with nspin = 2, s = 1 gives s2 = 2
            // and s = 2 gives s2 = 1.
            const int s2 = p == 1 ? s : nspin + 1 - s;
            each_block(in, [&](int at, int j, int b, int l, int lp) {
                if (!basis.in_basis(l, at, 1) || !basis.in_basis(lp, b, 1)) return;
                const Vec3d& nv = in.env->vec[static_cast<std::size_t>(at - 1)][static_cast<std::size_t>(j)];
                const Vec3d& ra = in.ratom[static_cast<std::size_t>(at - 1)];
                const Vec3d& rb = in.ratom[static_cast<std::size_t>(b - 1)];
                double kd = 0.0;
                // Adding ra - rb takes the offset between the two atoms' positions out of the
                // neighbour vector. A product kd = 0.25 gives the phase -i, and a whole number
                // gives 1.
                for (int x = 0; x < 3; ++x) kd += k[x] * (nv[x] + ra[x] - rb[x]);
                const cplx phi = std::polar(1.0, -2.0 * std::numbers::pi * kd);
                for (int m = -l; m <= l; ++m)
                    for (int mp = -lp; mp <= lp; ++mp) {
                        // Orbital indices count from 1 over all shells: l = 1 takes 2 to 4 and l =
                        // 2 takes 5 to 9.
                        const int lm = l * (l + 1) + m + 1, lmp = lp * (lp + 1) + mp + 1;
                        const int r = basis.row(lm, at, 1, s), c = basis.row(lmp, b, 1, s2);
                        const std::size_t i = hop.at(lm, lmp, at, j, s, p);
                        // The first k-point starts from zero, which discards what an earlier run
                        // left in the arrays.
                        const cplx h0 = ik == 1 ? cplx{} : hop.hoppings[i];
                        const cplx o0 = ik == 1 ? cplx{} : hop.overlaps[i];
                        hop.hoppings[i] = h0 + w * phi * a.HMAT(r, c);
                        hop.overlaps[i] = o0 + w * phi * a.OMAT(r, c);
                    }
            });
        }
    // The steps below need the complete sum; averaged and scaled values could not take further
    // k-points.
    if (ik != nk) return;

    // Average over the point group.
    const numkernels::SpaceGroup& g = *in.group;
    // The averages go to separate arrays because each block is built from the unaveraged blocks of
    // its images. Sources have the same s and p as the target, so copying back after each such
    // pair is early enough.
    std::vector<cplx> th(hop.hoppings.size()), to(hop.overlaps.size());
    for (int p = 1; p <= in.norbs; ++p)
        for (int s = 1; s <= nspin; ++s) {
            each_block(in, [&](int at, int j, int, int l, int lp) {
                for (int m = -l; m <= l; ++m)
                    for (int mp = -lp; mp <= lp; ++mp) {
                        const std::size_t i = hop.at(l * (l + 1) + m + 1, lp * (lp + 1) + mp + 1, at, j, s, p);
                        cplx sh = 0.0, so = 0.0;
                        for (int op = 1; op <= g.NGRP; ++op) {
                            const auto d = in.rotations->u(g.irgrp(op));
                            const int ag = g.ipatom(at, op);
                            // The operation moves the pair as a whole: ag is the image of the
                            // atom, and jg is the place of the moved neighbour in the list of ag.
                            const int jg = in.env->map[static_cast<std::size_t>(at - 1)][static_cast<std::size_t>(j)]
                                                      [static_cast<std::size_t>(op - 1)];
                            for (int m1 = -l; m1 <= l; ++m1)
                                for (int m2 = -lp; m2 <= lp; ++m2) {
                                    // The left index turns with the rotation block of l and the
                                    // right one with the conjugate block of lp, as in D H D†.
                                    const cplx f = d[static_cast<std::size_t>(harmonics::lblock_index(l, m, m1))] *
                                                   std::conj(d[static_cast<std::size_t>(harmonics::lblock_index(lp, mp, m2))]);
                                    const std::size_t src = hop.at(l * (l + 1) + m1 + 1, lp * (lp + 1) + m2 + 1, ag, jg, s, p);
                                    sh += f * hop.hoppings[src];
                                    so += f * hop.overlaps[src];
                                }
                        }
                        th[i] = sh / static_cast<double>(g.NGRP);
                        to[i] = so / static_cast<double>(g.NGRP);
                    }
            });
            each_block(in, [&](int at, int j, int, int l, int lp) {
                for (int m = -l; m <= l; ++m)
                    for (int mp = -lp; mp <= lp; ++mp) {
                        const std::size_t i = hop.at(l * (l + 1) + m + 1, lp * (lp + 1) + mp + 1, at, j, s, p);
                        hop.hoppings[i] = th[i];
                        hop.overlaps[i] = to[i];
                    }
            });
        }

    // Normalisation by the on-site overlaps.
    int lmaxmx = 0;
    for (int v : basis.lmaxb) lmaxmx = std::max(lmaxmx, v);
    const int nsort = static_cast<int>(basis.lmaxb.size());
    // One factor per l, sort and spin. Shells that are not selected stay at zero, but each_block
    // skips them too, so those zeros are not used.
    std::vector<double> normf(static_cast<std::size_t>((lmaxmx + 1) * nsort * nspin), 0.0);
    auto nf = [&](int l, int sort, int s) -> double& {
        return normf[static_cast<std::size_t>(l + (lmaxmx + 1) * ((sort - 1) + nsort * (s - 1)))];
    };
    for (int s = 1; s <= nspin; ++s)
        for (int b = 1; b <= basis.natom; ++b) {
            const int sort = basis.sort(b);
            for (int l = 0; l <= basis.lmaxb_of(b); ++l) {
                if (!in.tblshell(l, b)) continue;
                for (int m = -l; m <= l; ++m) {
                    const int lm = l * (l + 1) + m + 1;
                    // This must be read before the scaling below, which changes the on-site
                    // overlaps as well.
                    const cplx o = hop.overlaps[hop.at(lm, lm, b, 0, s, 1)];
                    if (o == cplx{})
                        engine::stop_in(kRoutine,
                                        {" The on-site overlap of atom " + std::to_string(b) + ", l = " + std::to_string(l) +
                                         ", m = " + std::to_string(m) + ", spin " + std::to_string(s) +
                                         " is zero: the shell cannot be normalised."},
                                        "<GETHTB>: ZERO ON-SITE OVERLAP");
                    // Takes the mean of 1/sqrt(o) over the 2l + 1 values of m and the atoms of the
                    // sort. For one atom with l = 1 and overlaps 1, 4, 4 it is (1 + 0.5 + 0.5) / 3
                    // = 0.667. A factor that depended on m would undo the rotational symmetry
                    // gained by the averaging.
                    nf(l, sort, s) += (1.0 / std::sqrt(o)).real() /
                                      ((2 * l + 1) * in.natsort[static_cast<std::size_t>(sort - 1)]);
                }
            }
        }
    for (int p = 1; p <= in.norbs; ++p)
        for (int s = 1; s <= nspin; ++s)
            each_block(in, [&](int at, int j, int b, int l, int lp) {
                // Both ends of the pair contribute a factor. If the on-site overlaps of a shell
                // are all 4, its factor is 0.5, and its on-site block is scaled by 0.25 to an
                // overlap of 1.
                const double f = nf(l, basis.sort(at), s) * nf(lp, basis.sort(b), s);
                for (int m = -l; m <= l; ++m)
                    for (int mp = -lp; mp <= lp; ++mp) {
                        const std::size_t i = hop.at(l * (l + 1) + m + 1, lp * (lp + 1) + mp + 1, at, j, s, p);
                        hop.hoppings[i] *= f;
                        hop.overlaps[i] *= f;
                    }
            });
    // Runs last, so the writer finds the averaged and scaled arrays.
    if (in.write_hpp) in.write_hpp();
}

}  // namespace bands
