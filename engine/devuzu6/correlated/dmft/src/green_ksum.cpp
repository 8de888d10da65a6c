/*
 * Turns the stored lattice poles into k-point weights for a given chemical potential and sums
 * these to an electron count and a density of states. VUR_TTRINT and reference_occupations both go
 * through ksum_weights, which either copies the result kept in the memo of GreenWeights or
 * integrates the fine tetrahedra of the weight mesh, passes their corner weights to the coarse
 * k-points, averages close states and applies the spin factor. The count is then formed from the
 * weights in both cases. The poles must be filled first, and a GreenWeights object should be
 * reused between calls for its memo to help.
 */
#include "dmft_pass/green_ksum.h"

#include "dmft_pass/occupation_sum.h"
#include "dmft_pass/pass_layout.h"
#include "dmftmesh/frequency_mesh.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "tetra/complex_resolvent_older.h"
#include "tetrahedra/fermi_moments.h"
#include "tetrahedra/fine_in_coarse.h"
#include "tetrahedra/occupation_weights.h"
#include "tetrahedra/shared_weights.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Stops the run on inputs that would otherwise be indexed out of range: missing meshes, an unknown
// scheme, k-point counts that differ from those of the poles, or a Matsubara mesh that is too
// short.
void check_sizes(const GreenKSumInput& in, const LatticePoles& p) {
    if (!in.meshes || !in.mesh) engine::stop_in("VUR_TTRINT", {" The k-sum was called without its meshes."});
    // Every caller (searches, cut-off, passes) comes through here, so the
    // traversal itself refuses a weight mesh whose fine cells would not all
    // lie in coarse ones, under its own name and before a placement kept by
    // the run or the weights of the last sum are taken.
    check_weight_mesh(in.meshes->coarse.div, in.meshes->fine.div);
    // Schemes 0 and 1 take the tetrahedron path in ksum_weights, 2 the Gaussian one.
    if (in.bzint < 0 || in.bzint > 2)
        engine::stop_in("VUR_TTRINT", {" Unknown integration scheme BZINT = " + std::to_string(in.bzint) + "."});
    const auto& m = *in.meshes;
    if (m.coarse.points != p.nkp || m.fine.points != p.nkp2)
        engine::stop_in("VUR_TTRINT", {" The meshes hold " + std::to_string(m.coarse.points) + " and " +
                                       std::to_string(m.fine.points) + " k-points, the poles were found at " +
                                       std::to_string(p.nkp) + " and " + std::to_string(p.nkp2) + "."});
    // The points are 0..nmsb, hence one more than nmsb; the extra index nmsb + 1 has no frequency
    // of its own and takes its z from the caller.
    const std::size_t need = at(p.nmsb + 1);
    if (in.mesh->wmsb.size() < need || in.mesh->smsb.size() < need)
        engine::stop_in("VUR_TTRINT", {" The Matsubara mesh holds fewer than nmsb + 1 = " + std::to_string(need) +
                                       " points."});
}


// The bits of every input of a k-sum over the Matsubara points iw0..nmsb
// (whether it forms the derivatives is kept beside them).
std::vector<std::uint64_t> ksum_key(const GreenKSumInput& in, const LatticePoles& p, double mu, int iw0) {
    std::vector<std::uint64_t> key;
    // Bit patterns are compared rather than values, so the memo is reused for exactly equal inputs
    // alone: the smallest change of mu gives a new key.
    auto add = [&key](double x) { key.push_back(std::bit_cast<std::uint64_t>(x)); };
    auto add_c = [&add](cplx x) {
        add(x.real());
        add(x.imag());
    };
    // The dimensions come first, so two pole sets of different shape already differ here, even if
    // the numbers that follow were to line up.
    for (int i : {in.bzint, iw0, p.nspin, p.nb, p.nmsb, p.nkp, p.nkp2})
        key.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(i)));
    // Just the address goes in. The meshes are compared by value next to the key, not through it.
    key.push_back(reinterpret_cast<std::uintptr_t>(in.geometry));
    for (double x : {mu, in.temp, in.gausbr}) add(x);
    // The sum reads the mesh at iw0..nmsb (the extra point nmsb + 1 is a
    // call of its own, never kept), all that the size check guarantees.
    for (int iw = iw0; iw <= p.nmsb; ++iw) {
        add(in.mesh->wmsb[at(iw)]);
        add(in.mesh->smsb[at(iw)]);
    }
    const int nel = p.order();
    for (int iw = iw0; iw <= p.nmsb; ++iw)
        for (int k = 1; k <= p.nkp2; ++k)
            for (int n = 1; n <= nel; ++n) add_c(p.eigw(n, k, iw));
    for (int k = 1; k <= p.nkp2; ++k)
        for (int n = 1; n <= nel; ++n) add_c(p.ebndw(n, k));
    for (int k = 1; k <= p.nkp; ++k)
        for (int n = 1; n <= nel; ++n) {
            add_c(p.ebndg(n, k));
            add_c(p.bnorm(n, k));
            for (int iw = iw0; iw <= p.nmsb; ++iw) add_c(p.eigg(n, k, iw));
        }
    return key;
}

}  // namespace

// The last dimension is nmsb + 2 to hold the points 0..nmsb and the extra one at nmsb + 1. bnorm
// starts at 1, so the weighted count equals the band count until norms are stored.
LatticePoles::LatticePoles(int nspin_, int nb_, int nmsb_, int nkp_, int nkp2_)
    : nspin(nspin_), nb(nb_), nmsb(nmsb_), nkp(nkp_), nkp2(nkp2_),
      eigw(nspin_ * nb_, nkp2_, nmsb_ + 2), eigg(nspin_ * nb_, nkp_, nmsb_ + 2),
      ebndw(nspin_ * nb_, nkp2_), ebndg(nspin_ * nb_, nkp_), bnorm(nspin_ * nb_, nkp_, cplx(1.0)) {}

// The arrays take their shape from the poles, so the object fits sums over poles of these
// dimensions. The reference-band arrays have no frequency index because their contributions are
// summed over the mesh.
GreenWeights::GreenWeights(const LatticePoles& p)
    : wgrf(p.order(), p.nkp, p.nmsb + 2), wdgrf(p.order(), p.nkp, p.nmsb + 2), wgrf0(p.order(), p.nkp),
      wdgrf0(p.order(), p.nkp), wocc0(p.order(), p.nkp), wdos0(p.order(), p.nkp) {}

namespace {

// The weights of VUR_TTRINT and the count; without `extra_resolvent` a sum
// of the extra point (iw0 = nmsb + 1) leaves its resolvent weights zero and
// forms only the reference band's occupation and DOS weights.
GreenCount ksum_weights(const GreenKSumInput& in, const LatticePoles& p, GreenWeights& out, double mu, int iw0, cplx z,
                        int dflag, bool extra_resolvent) {
    check_sizes(in, p);
    const auto& meshes = *in.meshes;
    const auto& fm = *in.mesh;
    const int nmsb = p.nmsb, nel = p.order();
    const double T = in.temp;

    // A sum over the Matsubara points on the inputs of the kept one gives
    // the kept weights (an own placement of the fine tetrahedra is the same
    // for the same meshes).
    std::vector<std::uint64_t> key;
    // Sums starting at the extra point fall outside and neither read nor replace the memo, so a
    // Matsubara result survives real-energy or reference sums made in between.
    const bool matsubara_sum = iw0 >= 0 && iw0 <= nmsb;
    GreenKSumMemo& memo = out.memo;
    if (matsubara_sum) key = ksum_key(in, p, mu, iw0);
    // A kept sum with derivatives also serves a request without them, but not the reverse.
    // out.derivatives then reports what was copied, which may be more than was asked for.
    if (matsubara_sum && memo.valid && memo.dflag >= dflag && memo.key == key && memo.meshes == meshes) {
        out.derivatives = memo.dflag == 1;
        out.wgrf = memo.wgrf;
        out.wdgrf = memo.wdgrf;
        out.wgrf0 = memo.wgrf0;
        out.wdgrf0 = memo.wdgrf0;
        out.wocc0 = memo.wocc0;
        out.wdos0 = memo.wdos0;
    } else {
        out.derivatives = matsubara_sum && dflag == 1;
        // The tetrahedra add to these arrays, so they must start from zero; in a sum from a later
        // iw0 the frequencies before it also stay zero.
        out.wgrf.fill(cplx{});
        out.wdgrf.fill(cplx{});
        out.wgrf0.fill(cplx{});
        out.wdgrf0.fill(cplx{});
        out.wocc0.fill(0.0);
        out.wdos0.fill(0.0);

        // Holds a placement built for this call when the caller gave none or one for other meshes.
        // It must live as long as geo, which then points into it.
        std::optional<tetrahedra::FineInCoarse> own;
        const tetrahedra::FineInCoarse* geo = in.geometry;
        if (!geo || !geo->built_for(meshes))
            geo = &own.emplace(tetrahedra::fine_in_coarse(meshes, "<TTRGRF>:: INTERNAL ERROR: W=0", "TTRGRF"));
        const double v = tetrahedra::fine_tetrahedron_volume(meshes);

        // Fermi moments of the reference bands at the weight-mesh points.
        const bool tetra = in.bzint < 2;
        // The moments divide by T, so T = 0 has to bypass them; the step-function weights are then
        // complete.
        const bool warm = tetra && T != 0.0;
        std::vector<std::array<double, 5>> fermom;
        if (warm) {
            // Computed once per state and point because each point is a corner of many tetrahedra.
            // The argument is the energy from mu in units of T.
            fermom.resize(at(nel) * at(p.nkp2));
            for (int k = 1; k <= p.nkp2; ++k)
                for (int n = 1; n <= nel; ++n)
                    tetrahedra::TTR_FERMIMOM((p.ebndw(n, k).real() - mu) / T, 40,
                                             fermom[at(n - 1) + at(nel) * at(k - 1)], 0.0);
        }

        // Tetrahedra with the same fine corners, in order, give every state the
        // same corner weights: each set is integrated once per state, and every
        // tetrahedron of it hands those weights to its coarse corners in the
        // order of the pairs, as if it had integrated them itself.  Where few
        // tetrahedra share a set (a mesh without symmetry), or the weights of
        // the sets would take more than 64 MB, each tetrahedron integrates
        // its own.
        auto corner_split = [](const CornerBlockC& r) {
            // The weights add up to r[0], so the first corner gets what the other three leave: r =
            // {1.0, 0.2, 0.3, 0.1} becomes {0.4, 0.2, 0.3, 0.1}.
            return CornerBlockC{r[0] - r[1] - r[2] - r[3], r[1], r[2], r[3]};
        };
        const int iw_first = std::max(iw0, 0);
        // The number of Matsubara points in this sum. With nmsb = 63 it is 64 for iw0 = 0 and 54
        // for iw0 = 10; for the extra point it is 0, which empties the frequency loops below.
        const std::size_t nmat = iw0 <= nmsb ? at(nmsb + 1 - iw_first) : 0;
        struct MatsubaraWeights {
            CornerBlockC g, dg, g0, dg0;  // resolvent and reference band, with derivatives
        };
        const std::size_t nfine = geo->fine_sets > 0 ? at(geo->fine_sets) : 0;
        // Sharing needs at least two pairs per set on average and room for all sets within the
        // limit; 1000 sets thus need 2000 pairs or more.
        const bool by_sets = nfine > 0 && 2 * nfine <= geo->pairs.size() &&
                             nfine * (nmat * sizeof(MatsubaraWeights) + sizeof(tetrahedra::CornerWeights) +
                                      sizeof(CornerBlockC)) <= (std::size_t{64} << 20);
        // Without sharing there is one slot, overwritten by each pair before it is read.
        const std::size_t nsets = by_sets ? nfine : 1;
        std::vector<MatsubaraWeights> matsubara(nsets * nmat);
        std::vector<tetrahedra::CornerWeights> occupation(nsets);
        const bool extra_point = iw0 == nmsb + 1 && extra_resolvent;
        std::vector<CornerBlockC> extra(extra_point ? nsets : 0);
        std::vector<char> made(nsets);
        for (int n = 1; n <= nel; ++n) {
            // The slots hold a single state n, so each new state has to integrate its sets again.
            std::fill(made.begin(), made.end(), 0);
            for (std::size_t q = 0; q < geo->pairs.size(); ++q) {
                const auto& pair = geo->pairs[q];
                const std::size_t fs = by_sets ? at(pair.fine_set) : 0;
                if (!by_sets || !made[fs]) {
                    CornerBlockC e{}, r{}, s{};
                    for (std::size_t m = 0; m < nmat; ++m) {
                        const int iw = iw_first + static_cast<int>(m);
                        const cplx zn(0.0, fm.wmsb[at(iw)]);
                        MatsubaraWeights& mw = matsubara[fs * nmat + m];
                        // Energies are taken relative to mu, which is why zn has no real part.
                        for (int c = 0; c < 4; ++c) e[at(c)] = p.eigw(n, pair.fine[at(c)], iw) - mu;
                        TTR_CRESWGT(e, v, zn, r, s, dflag);
                        mw.g = corner_split(r);
                        mw.dg = corner_split(s);
                        // The reference band is integrated at the same zn with its own
                        // frequency-independent energies. Its sum over the mesh can then be set
                        // against its directly integrated occupation when the states are counted.
                        for (int c = 0; c < 4; ++c) e[at(c)] = p.ebndw(n, pair.fine[at(c)]) - mu;
                        TTR_CRESWGT(e, v, zn, r, s, dflag);
                        mw.g0 = corner_split(r);
                        mw.dg0 = corner_split(s);
                    }
                    tetrahedra::Corner4 er{};
                    // The occupation weights work on real energies, so the imaginary part of the
                    // reference band is dropped here although the resolvent above keeps it.
                    for (int c = 0; c < 4; ++c) er[at(c)] = p.ebndw(n, pair.fine[at(c)]).real();
                    tetrahedra::CornerWeights& w = occupation[fs];
                    if (tetra) {
                        // These weights know no temperature: they fill states sharply up to mu.
                        // For T > 0 the correction from the moments is added to both the
                        // occupation and the DOS part below.
                        w = tetrahedra::TTR_INTSEL(er, mu, v, 'B', 'W');
                        if (warm) {
                            tetrahedra::CornerMoments mom{};
                            for (int c = 0; c < 4; ++c)
                                mom[at(c)] = fermom[at(n - 1) + at(nel) * at(pair.fine[at(c)] - 1)];
                            const tetrahedra::CornerWeights d = tetrahedra::TTR_CORNWGT(er, mu, T, mom, v);
                            for (int c = 0; c < 4; ++c) {
                                w.w[at(c)] += d.w[at(c)];
                                w.dw[at(c)] += d.dw[at(c)];
                            }
                        }
                    } else {
                        // The Gaussian scheme broadens with gausbr and does not use T.
                        w = tetrahedra::TTR_GAUSWGT(er, mu, in.gausbr, v);
                    }
                    if (extra_point) {
                        for (int c = 0; c < 4; ++c) e[at(c)] = p.eigw(n, pair.fine[at(c)], nmsb + 1) - mu;
                        TTR_CRESWGT(e, v, z, r, s, dflag);
                        // Only the resolvent part is kept for the extra point; s is dropped, so
                        // its wdgrf stays zero.
                        extra[fs] = corner_split(r);
                    }
                    made[fs] = 1;
                }
                const auto& l = geo->interpolation(pair);
                // X(n, coarse corner c) += sum over fine corners c' of l[c][c'] w(c').
                auto share = [&](auto&& target, const auto& w, auto factor) {
                    for (int c = 0; c < 4; ++c) {
                        // A zero marks a corner without a coarse point to receive weight; coarse
                        // points count from 1.
                        if (pair.coarse[at(c)] == 0) continue;
                        auto sum = l[at(c)][0] * w[0];
                        for (int f = 1; f < 4; ++f) sum += l[at(c)][at(f)] * w[at(f)];
                        // Adds rather than assigns, since a coarse point collects from many
                        // tetrahedra. A row l[c] = {0.5, 0.5, 0, 0} gives this corner half the
                        // weights of the first two fine corners.
                        target(pair.coarse[at(c)]) += factor * sum;
                    }
                };
                for (std::size_t m = 0; m < nmat; ++m) {
                    const int iw = iw_first + static_cast<int>(m);
                    const MatsubaraWeights& mw = matsubara[fs * nmat + m];
                    share([&](int k) -> cplx& { return out.wgrf(n, k, iw); }, mw.g, 1.0);
                    // The quadrature factor is folded in here, so wgrf0 ends up as a sum over
                    // frequencies, while wgrf stays separate for each frequency and gets the
                    // factor in the count.
                    const double cn = fm.smsb[at(iw)];
                    share([&](int k) -> cplx& { return out.wgrf0(n, k); }, mw.g0, cn);
                    // Without derivatives their blocks are zeros, which would
                    // leave the +0 of the cleared weights as they are.
                    if (dflag != 1) continue;
                    share([&](int k) -> cplx& { return out.wdgrf(n, k, iw); }, mw.dg, 1.0);
                    share([&](int k) -> cplx& { return out.wdgrf0(n, k); }, mw.dg0, cn);
                }
                share([&](int k) -> double& { return out.wocc0(n, k); }, occupation[fs].w, 1.0);
                share([&](int k) -> double& { return out.wdos0(n, k); }, occupation[fs].dw, 1.0);
                if (extra_point) share([&](int k) -> cplx& { return out.wgrf(n, k, nmsb + 1); }, extra[fs], 1.0);
            }
        }

        // States close in energy share their weights, as in the band pass
        // (the task's states are those of one spin channel each).
        if (const double range = tetrahedra::shared_weight_range(in.bzint, in.below_structure); range >= 0.0) {
            using tetrahedra::share_over_run;
            for (int k = 1; k <= p.nkp; ++k) {
                // The runs are found anew at every frequency, because states close at one may be
                // apart at another. The extra point is not covered, so its weights remain those of
                // the single states.
                for (int iw = iw0; iw <= nmsb; ++iw)
                    tetrahedra::shared_weight_runs(range, p.nspin, p.nb, 1, [&](int n) { return p.eigg(n, k, iw); },
                                                   [&](int first, int stride, int g) {
                                                       share_over_run(first, stride, g, [&](int n) -> cplx& { return out.wgrf(n, k, iw); });
                                                       share_over_run(first, stride, g, [&](int n) -> cplx& { return out.wdgrf(n, k, iw); });
                                                   });
                // The summed and occupation weights of the reference band follow its own energies,
                // so they are averaged over runs that can differ from those above.
                tetrahedra::shared_weight_runs(range, p.nspin, p.nb, 1, [&](int n) { return p.ebndg(n, k).real(); },
                                               [&](int first, int stride, int g) {
                                                   share_over_run(first, stride, g, [&](int n) -> cplx& { return out.wgrf0(n, k); });
                                                   share_over_run(first, stride, g, [&](int n) -> cplx& { return out.wdgrf0(n, k); });
                                                   share_over_run(first, stride, g, [&](int n) -> double& { return out.wocc0(n, k); });
                                                   share_over_run(first, stride, g, [&](int n) -> double& { return out.wdos0(n, k); });
                                               });
            }
        }

        // Two for nspin = 1, where each state stands for both spins, and one for nspin = 2. It
        // comes after the averaging and before the memo is filled, so copied weights must not be
        // scaled again.
        const double spin = 2.0 / p.nspin;
        for (int k = 1; k <= p.nkp; ++k)
            for (int n = 1; n <= nel; ++n) {
                for (int iw = std::max(iw0, 0); iw <= nmsb + 1; ++iw) {
                    out.wgrf(n, k, iw) *= spin;
                    out.wdgrf(n, k, iw) *= spin;
                }
                out.wgrf0(n, k) *= spin;
                out.wdgrf0(n, k) *= spin;
                out.wocc0(n, k) *= spin;
                out.wdos0(n, k) *= spin;
            }

    if (matsubara_sum) {
        // Marked invalid while the arrays are replaced, so an exception from one of the copies
        // cannot leave a mixed memo that a later call would accept.
        memo.valid = false;
        memo.wgrf = out.wgrf;
        memo.wdgrf = out.wdgrf;
        memo.wgrf0 = out.wgrf0;
        memo.wdgrf0 = out.wdgrf0;
        memo.wocc0 = out.wocc0;
        memo.wdos0 = out.wdos0;
        memo.key = std::move(key);
        memo.dflag = dflag == 1 ? 1 : 0;
        memo.meshes = meshes;
        memo.valid = true;
    }
    }

    // From here copied and fresh weights are treated alike. For each state the frequency weights
    // are combined with the mesh factors, the reference-band sum and its occupation.
    GreenCount count;
    const int first = std::max(iw0, 0), nw = std::max(nmsb + 1 - first, 0);
    // For the extra point nw is 0 and first is nmsb + 1; the size check guarantees at least that
    // many entries, so the empty span is still valid. The count then rests on the reference-band
    // terms.
    const std::span<const double> cn = std::span<const double>(fm.smsb).subspan(at(first), at(nw));
    std::vector<cplx> g(at(nw)), d(at(nw));
    for (int k = 1; k <= p.nkp; ++k)
        for (int n = 1; n <= nel; ++n) {
            for (int q = 0; q < nw; ++q) {
                g[at(q)] = out.wgrf(n, k, first + q);
                d[at(q)] = out.wdgrf(n, k, first + q);
            }
            const double gs = matsubara_state_count(T, cn, g, out.wgrf0(n, k), out.wocc0(n, k));
            const double ds = matsubara_state_count(T, cn, d, out.wdgrf0(n, k), out.wdos0(n, k));
            // The real part of bnorm scales the state in tos and dos, while the band totals count
            // it fully: a state count of 2 with bnorm 0.9 adds 1.8 and 2.
            const double rho = p.bnorm(n, k).real();
            count.tos += rho * gs;
            count.dos += rho * ds;
            count.band_tos += gs;
            count.band_dos += ds;
        }
    // One bad weight spreads into these totals, so testing four numbers is enough to stop before a
    // level search goes on with them.
    for (double x : {count.tos, count.dos, count.band_tos, count.band_dos})
        if (!std::isfinite(x))
            engine::stop_in("VUR_TTRINT", {" The electron count of the lattice Green function is not a number."},
                            "<VUR_TTRINT>:: count is not a number");
    return count;
}

}  // namespace

// Fills out for mu and returns all four totals. mode picks which pair goes to tos and dos: 0 the
// bnorm-weighted one, 1 the band one; other values leave both arguments untouched and print
// nothing. z matters only for the extra point, iw0 = nmsb + 1.
GreenCount VUR_TTRINT(const GreenKSumInput& in, const LatticePoles& p, GreenWeights& out, double mu, int iw0,
                      cplx z, double& tos, double& dos, int quiet, int dflag, int mode) {
    const GreenCount count = ksum_weights(in, p, out, mu, iw0, z, dflag, true);
    if (mode == 0 || mode == 1) {
        tos = mode == 0 ? count.tos : count.band_tos;
        dos = mode == 0 ? count.dos : count.band_dos;
        if (quiet == 0) {
            // The first pair printed is the weighted count in either mode; mode 1 appends the band
            // totals that it returned.
            std::string line = " EF,TOS,DOS=" + kernels::format_G(mu, 14, 7) + kernels::format_G(count.tos, 14, 7) +
                               kernels::format_G(count.dos, 14, 7);
            if (mode == 1)
                line += " Band TOS,DOS=" + kernels::format_G(count.band_tos, 12, 5) +
                        kernels::format_G(count.band_dos, 12, 5);
            engine::write_line(line);
        }
    }
    return count;
}

// Starts at the extra point to skip the Matsubara integrals and leaves wocc0 and wdos0 as the
// result. The resolvent weights in out are cleared on the way, so earlier ones have to be used or
// copied before this call.
void reference_occupations(const GreenKSumInput& in, const LatticePoles& poles, GreenWeights& out, double mu) {
    ksum_weights(in, poles, out, mu, poles.nmsb + 1, cplx(0.0), 0, false);
}

}  // namespace devuzu6
