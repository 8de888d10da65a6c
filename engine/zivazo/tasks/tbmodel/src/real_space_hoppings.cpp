/*
 * Turns k-space Hamiltonian and overlap matrices into real-space hoppings. Each call to GETHTB
 * folds one k-point into the tables in hop; the call for the last point also averages them over
 * the point group and normalises them by the on-site overlaps. The partial sums live in hop
 * between calls, so point 1 must come first, point nk last, and nothing else may alter the tables
 * meanwhile.
 */
#include "tbmodel/real_space_hoppings.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "hopping/hopping_arrays.h"
#include "kernels/list_directed.h"
#include "lattice/clusters.h"
#include "numkernels/space_group.h"

#include <cmath>
#include <string>

namespace tbmodel {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr const char* kRoutine = "GETHTB";

// Numbers the orbitals from 1 without gaps: (0, 0) is 1, (1, -1) is 2 and (2, 2) is 9.
int lm_of(int l, int m) { return l * (l + 1) + m + 1; }

}  // namespace

void GETHTB(int ik, int ipan, std::span<const cplx> H, std::span<const cplx> O, const HoppingInputs& in,
            hopping::HoppingArrays& hop) {
    // These cases leave hop untouched. Only the first panel contributes, and methods 1 and 2 are
    // passed over when lmtorep is 1.
    if (in.hppflag < 1 || ipan > 1 || ((in.method == 1 || in.method == 2) && in.lmtorep == 1)) return;
    const TightBindingModel& model = *in.model;
    const int nk = static_cast<int>(in.kpt.size());
    const Vec3& kp = in.kpt[at(ik - 1)];
    const Vec3 k{kp[0] + in.kshift[0], kp[1] + in.kshift[1], kp[2] + in.kshift[2]};
    const double w = in.wkpt[at(ik - 1)] / 2.0;

    // Zone sum: the reverse of the Bloch sum, restarted at the first point.
    model.fold(k, w, H, hop.hoppings, ik == 1);
    model.fold(k, w, O, hop.overlaps, ik == 1);
    // Everything below needs the complete zone sum and runs once, on the last point.
    if (ik != nk) return;

    // Average over the point group: every sum of a (pass, spin) is complete
    // before the tables take the averages.
    const numkernels::SpaceGroup& g = *in.group;
    const auto& blocks = model.blocks();
    // The averages go to separate tables because each one reads the unaveraged values of other
    // bonds. Writing straight into hop would mix finished and unfinished entries.
    std::vector<cplx> th(hop.hoppings.size()), to(hop.overlaps.size());
    for (const auto& blk : blocks)
        for (int m = -blk.l; m <= blk.l; ++m)
            for (int mp = -blk.lp; mp <= blk.lp; ++mp) {
                const std::size_t i = hop.at(lm_of(blk.l, m), lm_of(blk.lp, mp), blk.atom, blk.neighbour, blk.spin, blk.pass);
                cplx sh = 0.0, so = 0.0;
                for (int op = 1; op <= g.NGRP; ++op) {
                    const auto d = in.rotations->u(g.irgrp(op));
                    // The operation takes the atom to ag and its neighbour slot to jg, so source
                    // and target are symmetry-related bonds.
                    const int ag = g.ipatom(blk.atom, op);
                    const int jg = in.env->IGENV[at(op - 1)][at(blk.atom - 1)][at(blk.neighbour)];
                    for (int m1 = -blk.l; m1 <= blk.l; ++m1)
                        for (int m2 = -blk.lp; m2 <= blk.lp; ++m2) {
                            // Rotates the block on both sides, D(l) * H * D(lp)^dagger, which is
                            // why only the second factor is conjugated.
                            const cplx f = d[at(harmonics::lblock_index(blk.l, m, m1))] *
                                           std::conj(d[at(harmonics::lblock_index(blk.lp, mp, m2))]);
                            const std::size_t src = hop.at(lm_of(blk.l, m1), lm_of(blk.lp, m2), ag, jg, blk.spin, blk.pass);
                            sh += f * hop.hoppings[src];
                            so += f * hop.overlaps[src];
                        }
                }
                th[i] = sh / static_cast<double>(g.NGRP);
                to[i] = so / static_cast<double>(g.NGRP);
            }
    for (const auto& blk : blocks)
        for (int m = -blk.l; m <= blk.l; ++m)
            for (int mp = -blk.lp; mp <= blk.lp; ++mp) {
                const std::size_t i = hop.at(lm_of(blk.l, m), lm_of(blk.lp, mp), blk.atom, blk.neighbour, blk.spin, blk.pass);
                hop.hoppings[i] = th[i];
                hop.overlaps[i] = to[i];
            }

    // Normalisation by the on-site overlaps, per sort, shell and spin.
    const int nsort = static_cast<int>(in.natsort.size());
    int lmax = 0;
    for (const auto& blk : blocks) lmax = std::max({lmax, blk.l, blk.lp});
    const int nspin = hop.nspin;
    std::vector<double> normf(at((lmax + 1) * nsort * nspin), 0.0);
    // One norm per shell, sort and spin, with l running fastest. Sorts and spins count from 1, l
    // from 0.
    auto nf = [&](int l, int sort, int s) -> double& { return normf[at(l + (lmax + 1) * ((sort - 1) + nsort * (s - 1)))]; };
    for (const auto& blk : blocks) {
        // The on-site shells: neighbour 0, the same shell, pass 1.
        if (blk.pass != 1 || blk.neighbour != 0 || blk.l != blk.lp) continue;
        const int sort = in.sort_of_atom[at(blk.atom - 1)];
        for (int m = -blk.l; m <= blk.l; ++m) {
            const cplx o = hop.overlaps[hop.at(lm_of(blk.l, m), lm_of(blk.l, m), blk.atom, 0, blk.spin, 1)];
            const std::string orbital = " The on-site overlap of atom " + std::to_string(blk.atom) + ", l = " +
                                        std::to_string(blk.l) + ", m = " + std::to_string(m) + ", spin " +
                                        std::to_string(blk.spin);
            if (o == cplx{})
                engine::stop_in(kRoutine, {orbital + " is zero: the shell cannot be normalised."},
                                "<GETHTB>: ZERO ON-SITE OVERLAP");
            // An overlap norm is positive: with a real part at or below zero
            // Re(1/sqrt(o)) would scale the shell's hoppings by nothing or
            // by a meaningless factor.
            if (!(o.real() > 0.0))
                engine::stop_in(kRoutine,
                                {orbital + " has the real part" + kernels::list_directed_real(o.real()) + ":",
                                 " it is not positive, and the shell cannot be normalised."},
                                "<GETHTB>: NON-POSITIVE ON-SITE OVERLAP");
            // Accumulates the mean of 1/sqrt(o) over the 2l + 1 orbitals and the atoms of the
            // sort. A p shell on a single atom with o = 0.25 throughout adds 2/3 three times,
            // which gives a norm of 2.
            nf(blk.l, sort, blk.spin) += (1.0 / std::sqrt(o)).real() / ((2 * blk.l + 1) * in.natsort[at(sort - 1)]);
        }
    }
    // A separate loop, because a norm is complete only after all atoms of its sort have been
    // visited. Each bond takes the norms of both its end shells: in the example above the on-site
    // overlap becomes 0.25 * 2 * 2 = 1.
    for (const auto& blk : blocks) {
        const double f = nf(blk.l, in.sort_of_atom[at(blk.atom - 1)], blk.spin) * nf(blk.lp, in.sort_of_atom[at(blk.b - 1)], blk.spin);
        for (int m = -blk.l; m <= blk.l; ++m)
            for (int mp = -blk.lp; mp <= blk.lp; ++mp) {
                const std::size_t i = hop.at(lm_of(blk.l, m), lm_of(blk.lp, mp), blk.atom, blk.neighbour, blk.spin, blk.pass);
                hop.hoppings[i] *= f;
                hop.overlaps[i] *= f;
            }
    }
    // The optional callback runs last, when the tables are averaged and normalised.
    if (in.write_hpp) in.write_hpp();
}

}  // namespace tbmodel
