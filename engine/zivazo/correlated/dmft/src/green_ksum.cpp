#include "dmft/green_ksum.h"
#include "dmft/character_rows.h"

#include "dmft/per_k_inputs.h"
#include "engine/k_point_threads.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "hubfile/hub_state.h"
#include "kernels/fortran_format.h"
#include "numlib/helpers.h"
#include "tetrahedra/complex_resolvent.h"
#include "tetrahedra/fine_in_coarse.h"
#include "tetrahedra/shared_weights.h"
#include "tetrahedra/single_kernels.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>

namespace dmft {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }
constexpr double kPi = std::numbers::pi;

// The corner weights w(1..4) of 1/(z - e) on one fine tetrahedron of volume
// share v, and their derivatives with respect to EF (d/dEF = -d/de = d/dz).
void resolvent_weights(int bzint, bool hermit, const tetrahedra::BlockC& e, double v, cplx z, int ideriv,
                       tetrahedra::BlockC& w, tetrahedra::BlockC& dw) {
    if (bzint == 2) {
        for (int d = 0; d < 4; ++d) {
            const cplx x = z - e[at(d)];
            w[at(d)] = (v / 4.0) / x;
            dw[at(d)] = -(v / 4.0) / (x * x);
        }
        return;
    }
    tetrahedra::BlockC a{}, b{};
    // The Hermitian weights are those of 1/(Re z - E + i0), the real-axis
    // resolvent: at a Matsubara frequency they would give G(0 + i0) at every
    // point (the rational scheme's bands are real, its mesh imaginary), so
    // a frequency off the real axis takes the full complex weights.
    if (hermit && z.imag() == 0.0) tetrahedra::TTR_IMRES(e, v, z, a, b);
    else tetrahedra::TTR_CRESWGT(e, v, z, a, b, ideriv);
    w = {a[0] - a[1] - a[2] - a[3], a[1], a[2], a[3]};
    dw = {b[0] - b[1] - b[2] - b[3], b[1], b[2], b[3]};
}

// The general weights (neither bzint 2 nor hermit) of resolvent_weights
// from corners prepared once for energies at several z.
void general_weights(const tetrahedra::ResolventCorners& corners, double v, cplx z, int ideriv, tetrahedra::BlockC& w,
                     tetrahedra::BlockC& dw) {
    tetrahedra::BlockC a{}, b{};
    tetrahedra::resolvent_weights(corners, v, z, a, b, ideriv);
    w = {a[0] - a[1] - a[2] - a[3], a[1], a[2], a[3]};
    dw = {b[0] - b[1] - b[2] - b[3], b[1], b[2], b[3]};
}

// The bits of the inputs of one part of the resolvent sum.
struct MemoKey {
    std::vector<std::uint64_t> bits;
    void add(double x) { bits.push_back(std::bit_cast<std::uint64_t>(x)); }
    void add(cplx x) {
        add(x.real());
        add(x.imag());
    }
    void add_int(int i) { bits.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(i))); }
};

bool memo_holds(const ResolventMemo::Part& part, const MemoKey& key, const tetrahedra::BandPassMeshes& meshes) {
    return part.valid && part.key == key.bits && part.meshes == meshes;
}

// Keeps the weights a part integrated (visit hands each weight and its
// derivative in a fixed order), or puts the kept ones back after a hit.
template <class Visit>
void keep_or_restore(ResolventMemo::Part& part, bool hit, MemoKey&& key, const tetrahedra::BandPassMeshes& meshes,
                     Visit&& visit) {
    if (hit) {
        std::size_t i = 0;
        visit([&](cplx& w, cplx& dw) {
            w = part.w[i];
            dw = part.dw[i];
            ++i;
        });
        return;
    }
    part.valid = false;
    part.w.clear();
    part.dw.clear();
    visit([&](cplx& w, cplx& dw) {
        part.w.push_back(w);
        part.dw.push_back(dw);
    });
    part.key = std::move(key.bits);
    part.meshes = meshes;
    part.valid = true;
}

// The nonzero weights l[n][m] of one placement: for coarse corner n the
// fine corners m in ascending order and their weights.
struct SparseInterpolation {
    std::array<int, 4> count{};
    std::array<std::array<int, 4>, 4> corner{};
    std::array<std::array<double, 4>, 4> weight{};
};

std::vector<SparseInterpolation> sparse_placements(const tetrahedra::FineInCoarse& geo) {
    std::vector<SparseInterpolation> out(geo.placements.size());
    for (std::size_t p = 0; p < geo.placements.size(); ++p)
        for (int n = 0; n < 4; ++n)
            for (int m = 0; m < 4; ++m) {
                const double l = geo.placements[p][at(n)][at(m)];
                if (l == 0.0) continue;
                auto& s = out[p];
                s.corner[at(n)][at(s.count[at(n)])] = m;
                s.weight[at(n)][at(s.count[at(n)])] = l;
                ++s.count[at(n)];
            }
    return out;
}

bool sets_finite(const tetrahedra::BlockC& w, const tetrahedra::BlockC& dw) {
    for (int d = 0; d < 4; ++d)
        for (const cplx& x : {w[at(d)], dw[at(d)]})
            if (!std::isfinite(x.real()) || !std::isfinite(x.imag())) return false;
    return true;
}

// The placement of the fine tetrahedra of the pass's meshes, and the check
// that they cover the zone: a fine tetrahedron that does not lie inside one
// tetrahedron of the valence mesh would drop its share of every state.
const tetrahedra::FineInCoarse& placement(PassContext& c, std::optional<tetrahedra::FineInCoarse>& own) {
    const auto& m = c.bands.meshes;
    const tetrahedra::FineInCoarse* g = c.bands.geometry;
    if (!g || !g->built_for(m)) g = &own.emplace(tetrahedra::fine_in_coarse(m, "<TTRGRF>:: INTERNAL ERROR: W=0", "TTRGRF"));
    const double covered = static_cast<double>(g->pairs.size()) * tetrahedra::fine_tetrahedron_volume(m);
    if (std::abs(covered - 1.0) > 1e-9)
        engine::stop_in("TTRGRF", {"The tetrahedra of the weights mesh cover" + kernels::format_F(covered, 12, 8) +
                                   " of the zone inside the tetrahedra of the valence mesh; the rest would be lost.",
                                   "Choose ndiw(:) as a multiple of ndiv(:) whose tetrahedra nest."},
                        "<TTRGRF>:: fine tetrahedra straddle the valence mesh");
    return *g;
}


}  // namespace

void static_band_weights(PassContext& c, double ef) {
    auto& p = c.pass;
    auto& s = p.sums;
    const auto& z = p.z;
    const int nbd = z.nbd();
    // A spectrum with pole states of its own (the rational scheme) is
    // integrated by character rows where they can be found: numbered by
    // energy, a tetrahedron across a pole state's crossing with a band
    // would interpolate the band into the pole state, and the band-weighted
    // count and DOS near the level would come out wrong even without any
    // coupling.  The weights go back to the states of the spectrum.
    const std::optional<CharacterRows> rows = z.nbxtra > 0 ? rows_by_band_character(c) : std::nullopt;
    auto state = [&rows](int row, int k) { return rows ? rows->state(row, k) : row; };
    std::vector<double> row_fine, row_coarse;
    std::span<const double> fine = p.ebandf.data(), coarse = s.ebndv.data();
    if (rows) {
        row_fine.resize(fine.size());
        row_coarse.resize(coarse.size());
        for (int k = 1; k <= z.nkx; ++k)
            for (int e = 1; e <= nbd; ++e) {
                const std::size_t i = at(e - 1) + at(nbd) * at(k - 1);
                row_fine[i] = p.ebandf(state(e, k), k);
                row_coarse[i] = s.ebndv(state(e, k), k);
            }
        fine = row_fine;
        coarse = row_coarse;
    }
    // The integration reads the energies on both meshes, the level, the
    // settings and the meshes alone: a level integrated before on the same
    // inputs takes the weights it gave.
    const tetrahedra::BandPassSettings& set = c.bands.integration;
    MemoKey key;
    for (int v : {nbd, z.nt(), z.nkx, set.bzint, set.nspin, set.norbs, set.zone_mode}) key.add_int(v);
    for (double v : {set.temp, set.gausbr, set.occupancy}) key.add(v);
    for (double v : fine) key.add(v);
    key.add_int(-1);
    for (double v : coarse) key.add(v);
    if (rows)
        for (int v : rows->states) key.add_int(v);
    auto& memo = p.static_memo;
    if (memo.key != key.bits || !(memo.meshes == c.bands.meshes)) {
        memo.levels.clear();
        memo.key = std::move(key.bits);
        memo.meshes = c.bands.meshes;
    }
    const std::uint64_t level = std::bit_cast<std::uint64_t>(ef);
    for (const auto& kept : memo.levels) {
        if (kept.ef != level) continue;
        std::size_t i = 0;
        for (int k = 1; k <= z.nkx; ++k)
            for (int e = 1; e <= nbd; ++e, ++i) {
                s.wocc(state(e, k), k) = kept.wocc[i];
                p.doskb(state(e, k), k) = kept.doskb[i];
            }
        return;
    }
    // The band pass's own integration of the real band energies (it carries
    // the spin factor).
    tetrahedra::BandPassSettings st = c.bands.integration;
    tetrahedra::BandPassBands bb;
    bb.nband = z.nt();
    bb.on_weights_mesh = {fine, nbd};
    bb.on_tetrahedron_mesh = {coarse, nbd};
    tetrahedra::BandWeights bw;
    bw.resize(nbd, z.nkx);
    const tetrahedra::LevelCount count = tetrahedra::BND_TTRINT(ef, 1, c.bands.meshes, st, bb, bw, c.memory, c.bands.geometry);
    for (int k = 1; k <= z.nkx; ++k)
        for (int e = 1; e <= nbd; ++e) {
            s.wocc(state(e, k), k) = bw.tos(e, k);
            p.doskb(state(e, k), k) = bw.dos(e, k);
        }
    // An integration that printed its mismatch lines prints them again.
    if (count.tos_mismatch || count.dos_mismatch || memo.levels.size() >= StaticWeightsMemo::kMaxLevels) return;
    StaticWeightsMemo::Level kept;
    kept.ef = level;
    for (int k = 1; k <= z.nkx; ++k)
        for (int e = 1; e <= nbd; ++e) {
            kept.wocc.push_back(bw.tos(e, k));
            kept.doskb.push_back(bw.dos(e, k));
        }
    memo.levels.push_back(std::move(kept));
}

KSumCount VUR_TTRINT(PassContext& c, double ef, int iw0, cplx zextra, int quiet, int ideriv, int iband) {
    c.poll();
    auto& p = c.pass;
    auto& s = p.sums;
    const auto& z = p.z;
    const auto& hub = c.hub;
    const auto& mesh = hub.meshes;
    const int nw = z.nw, nbd = z.nbd(), scheme = hub.ctrl.scheme;
    const int bzint = c.bands.integration.bzint;
    const bool hermit = hub.gloc.hermit == 1;
    if (bzint < 0 || bzint > 2) engine::stop_in("TTRGRF", {"Unknown integration scheme BZINT = " + std::to_string(bzint) + "."});

    s.zttr.fill(cplx{});
    p.wgtw2.fill(cplx{});
    s.zttrs.fill(cplx{});
    p.wgt02.fill(cplx{});

    static_band_weights(c, ef);

    // Resolvent weights on the weights mesh, handed to the valence corners.
    std::optional<tetrahedra::FineInCoarse> own;
    const tetrahedra::FineInCoarse& geo = placement(c, own);
    const double vol = tetrahedra::fine_tetrahedron_volume(c.bands.meshes);
    const int first = z.iblow, last = z.ibtop + z.nbxtra;
    // Tetrahedra with the same fine corners, in order, have the same corner
    // weights of any state: each set is integrated once per state and slot.
    const std::size_t nsets = geo.fine_sets > 0 ? at(geo.fine_sets) : geo.pairs.size();
    auto set_of = [&](std::size_t q) { return geo.fine_sets > 0 ? at(geo.pairs[q].fine_set) : q; };
    // Each (state, frequency) integration fills its own targets, so they run
    // side by side, each thread with its own set weights; a target collects
    // its terms in the order of a one-thread run.
    struct SetWeights {
        std::vector<tetrahedra::BlockC> w, dw;
        std::vector<char> made;
        cplx discard{};  // the derivatives no one asked for
        // The prepared corners of each set for the frequencies of one
        // state's band part (its energies do not depend on the frequency).
        std::vector<tetrahedra::ResolventCorners> corners;
        std::vector<char> prepared;
    };
    std::vector<SetWeights> scratch;
    engine::MemoryHold held(c.memory);
    auto threads_for = [&](int tasks) {
        const int threads = engine::threads_for_work(static_cast<double>(tasks) * static_cast<double>(geo.pairs.size()) * 64.0, tasks);
        if (scratch.size() < at(threads)) {
            scratch.resize(at(threads));
            for (auto& t : scratch) {
                t.w.resize(nsets);
                t.dw.resize(nsets);
                t.made.resize(nsets);
            }
            // The book holds what the threads beyond the first take.
            held.hold(engine::MemoryBook::megabytes(static_cast<double>(scratch.size() - 1) * static_cast<double>(nsets) *
                                                    (2.0 * sizeof(tetrahedra::BlockC) + 1.0)),
                      "TTRGRF");
        }
        return threads;
    };
    // The nonzero interpolation weights of each placement, by coarse corner.
    const std::vector<SparseInterpolation> sparse = sparse_placements(geo);
    // One state at one frequency: the weights of every tetrahedron from the
    // corner energies `corner`, distributed into `target`.
    // With `same_corners` the corner energies are those of the thread's
    // calls since its corners were cleared (forget_corners), and the general
    // weights take the corners prepared at the first of them.
    const bool general = bzint != 2 && !hermit;
    auto forget_corners = [&](SetWeights& sw_) {
        if (!general) return;
        sw_.corners.resize(nsets);
        sw_.prepared.assign(nsets, 0);
    };
    auto integrate = [&](SetWeights& sw_, auto&& corner, cplx zf, int ideriv_here, cplx factor, auto&& target, auto&& dtarget,
                         bool same_corners = false) {
        auto& wset = sw_.w;
        auto& dwset = sw_.dw;
        std::fill(sw_.made.begin(), sw_.made.end(), 0);
        const bool kept_corners = same_corners && general;
        // The general weights without derivatives hand back derivatives of
        // +0 alone: they add nothing to their targets (see the short form
        // below).
        const bool no_derivatives = bzint != 2 && !hermit && ideriv_here != 1;
        const bool unit_factor = factor == cplx(1.0, 0.0);
        for (std::size_t q = 0; q < geo.pairs.size(); ++q) {
            const auto& pair = geo.pairs[q];
            const std::size_t fs = set_of(q);
            if (!sw_.made[fs] && kept_corners) {
                if (!sw_.prepared[fs]) {
                    tetrahedra::BlockC e{};
                    for (int d = 0; d < 4; ++d) e[at(d)] = corner(pair.fine[at(d)]);
                    sw_.corners[fs] = tetrahedra::resolvent_corners(e);
                    sw_.prepared[fs] = 1;
                }
                general_weights(sw_.corners[fs], vol, zf, ideriv_here, wset[fs], dwset[fs]);
                sw_.made[fs] = sets_finite(wset[fs], dwset[fs]) ? 2 : 1;
            } else if (!sw_.made[fs]) {
                tetrahedra::BlockC e{};
                for (int d = 0; d < 4; ++d) e[at(d)] = corner(pair.fine[at(d)]);
                resolvent_weights(bzint, hermit, e, vol, zf, ideriv_here, wset[fs], dwset[fs]);
                sw_.made[fs] = sets_finite(wset[fs], dwset[fs]) ? 2 : 1;
            }
            if (sw_.made[fs] == 2) {
                // Finite weights: a term with a zero interpolation weight is
                // a zero, which leaves a running sum as it is (or changes
                // the sign of a zero sum), and so does the product with a
                // unit factor.  A target starts at +0 and a sum of two
                // numbers is -0 only when both are, so no target ever holds
                // -0, and adding a zero of either sign leaves it as it is:
                // the targets take the bits of the full form.
                const SparseInterpolation& sl = sparse[at(pair.placement)];
                for (int n = 0; n < 4; ++n) {
                    if (pair.coarse[at(n)] == 0) continue;
                    cplx sw{}, sd{};
                    for (int t = 0; t < sl.count[at(n)]; ++t) sw += sl.weight[at(n)][at(t)] * wset[fs][at(sl.corner[at(n)][at(t)])];
                    target(pair.coarse[at(n)]) += unit_factor ? sw : factor * sw;
                    if (no_derivatives) continue;
                    for (int t = 0; t < sl.count[at(n)]; ++t) sd += sl.weight[at(n)][at(t)] * dwset[fs][at(sl.corner[at(n)][at(t)])];
                    dtarget(pair.coarse[at(n)]) += unit_factor ? sd : factor * sd;
                }
                continue;
            }
            const auto& l = geo.interpolation(pair);
            for (int n = 0; n < 4; ++n) {
                if (pair.coarse[at(n)] == 0) continue;
                cplx sw{}, sd{};
                for (int m = 0; m < 4; ++m) {
                    sw += l[at(n)][at(m)] * wset[fs][at(m)];
                    sd += l[at(n)][at(m)] * dwset[fs][at(m)];
                }
                target(pair.coarse[at(n)]) += factor * sw;
                dtarget(pair.coarse[at(n)]) += factor * sd;
            }
        }
    };
    const int nstate_win = z.nspin * (last - first + 1);
    // The state bs of the t-th of the window states (spin fastest).
    auto window_state = [&](int t) { return (t % z.nspin + 1) + z.nspin * (first + t / z.nspin - 1); };
    if (iw0 <= nw) {
        const bool ima = scheme == zivazo::hub::SCHEME_IMA;
        // Each part's weights depend on its energies, the chemical
        // potential, the frequencies (and, for the band part, their sum
        // weights) and the integration settings and meshes alone.
        MemoKey common;
        for (int v : {bzint, hermit ? 1 : 0, ideriv, iw0, nw, first, last, z.nspin, z.nkx, z.nkf}) common.add_int(v);
        common.add(ef);
        common.add(vol);
        for (int n = iw0; n <= nw; ++n) common.add(mesh.zfrq[at(n)]);
        MemoKey dynamic_key = common, band_key = common;
        for (int n = iw0; n <= nw; ++n)
            for (int sp = 1; sp <= z.nspin; ++sp)
                for (int b = first; b <= last; ++b)
                    for (int kf = 1; kf <= z.nkf; ++kf) dynamic_key.add(p.ebndf(sp + z.nspin * (b - 1), kf, n));
        if (ima) {
            for (int n = iw0; n <= nw; ++n) band_key.add(mesh.sfrq[at(n)]);
            for (int sp = 1; sp <= z.nspin; ++sp)
                for (int b = first; b <= last; ++b)
                    for (int kf = 1; kf <= z.nkf; ++kf) band_key.add(p.ebandf(sp + z.nspin * (b - 1), kf));
        }
        auto& memo = p.resolvent_memo;
        const bool dynamic_hit = memo_holds(memo.dynamic, dynamic_key, c.bands.meshes);
        const bool band_hit = ima && memo_holds(memo.band_part, band_key, c.bands.meshes);
        // The frequency part: one task per (frequency, state), each with
        // targets of its own.
        if (!dynamic_hit) {
            const int nfreq = nw - iw0 + 1, tasks = nfreq * nstate_win;
            engine::parallel_points(tasks, threads_for(tasks), [&](int i, int thread) {
                const int n = iw0 + i / nstate_win, bs = window_state(i % nstate_win);
                integrate(scratch[at(thread)],
                          [&](int kf) { return p.ebndf(bs, kf, n) - ef; }, mesh.zfrq[at(n)], ideriv, 1.0,
                          [&](int kc) -> cplx& { return s.zttr(bs, kc, n); },
                          [&](int kc) -> cplx& { return p.wgtw2(bs, kc, n); });
            });
        }
        // The band part: one task per state, its frequencies in order into
        // the same targets.
        if (ima && !band_hit)
            engine::parallel_points(nstate_win, threads_for(nstate_win * (nw - iw0 + 1)), [&](int i, int thread) {
                const int bs = window_state(i);
                // The state's real energies are the same at every frequency.
                forget_corners(scratch[at(thread)]);
                for (int n = iw0; n <= nw; ++n)
                    integrate(scratch[at(thread)], [&](int kf) { return cplx(p.ebandf(bs, kf) - ef); }, mesh.zfrq[at(n)],
                              ideriv, mesh.sfrq[at(n)], [&](int kc) -> cplx& { return s.zttrs(bs, kc); },
                              [&](int kc) -> cplx& { return p.wgt02(bs, kc); }, true);
            });
        keep_or_restore(memo.dynamic, dynamic_hit, std::move(dynamic_key), c.bands.meshes, [&](auto&& f) {
            for (int n = iw0; n <= nw; ++n)
                for (int sp = 1; sp <= z.nspin; ++sp)
                    for (int b = first; b <= last; ++b)
                        for (int kc = 1; kc <= z.nkx; ++kc) {
                            const int bs = sp + z.nspin * (b - 1);
                            f(s.zttr(bs, kc, n), p.wgtw2(bs, kc, n));
                        }
        });
        if (ima)
            keep_or_restore(memo.band_part, band_hit, std::move(band_key), c.bands.meshes, [&](auto&& f) {
                for (int sp = 1; sp <= z.nspin; ++sp)
                    for (int b = first; b <= last; ++b)
                        for (int kc = 1; kc <= z.nkx; ++kc) {
                            const int bs = sp + z.nspin * (b - 1);
                            f(s.zttrs(bs, kc), p.wgt02(bs, kc));
                        }
            });
    } else {
        // The static slot: one task per state of the spectrum.
        engine::parallel_points(nbd, threads_for(nbd), [&](int i, int thread) {
            const int bs = i + 1;
            SetWeights& own = scratch[at(thread)];
            integrate(own, [&](int kf) { return p.ebndf(bs, kf, nw + 1) - ef; }, zextra, 0, 1.0,
                      [&](int kc) -> cplx& { return s.zttr(bs, kc, nw + 1); }, [&](int) -> cplx& { return own.discard; });
        });
    }

    // States close in energy share their weights, as in the band pass.
    if (const double range = tetrahedra::shared_weight_range(bzint, c.bands.integration.below_structure); range >= 0.0) {
        using tetrahedra::share_over_run;
        for (int k = 1; k <= z.nkx; ++k) {
            for (int n = iw0; n <= nw; ++n)
                tetrahedra::shared_weight_runs(range, z.nspin, z.nt(), z.norbs, [&](int e) { return s.zbnd(e, k, n); },
                                               [&](int first, int stride, int g) {
                                                   share_over_run(first, stride, g, [&](int e) -> cplx& { return s.zttr(e, k, n); });
                                                   share_over_run(first, stride, g, [&](int e) -> cplx& { return p.wgtw2(e, k, n); });
                                               });
            tetrahedra::shared_weight_runs(range, z.nspin, z.nt(), z.norbs, [&](int e) { return s.ebndv(e, k); },
                                           [&](int first, int stride, int g) {
                                               share_over_run(first, stride, g, [&](int e) -> cplx& { return s.zttrs(e, k); });
                                               share_over_run(first, stride, g, [&](int e) -> cplx& { return p.wgt02(e, k); });
                                           });
        }
    }
    const double spin = 2.0 / z.nspin;
    for (int k = 1; k <= z.nkx; ++k)
        for (int e = 1; e <= nbd; ++e) {
            for (int n = std::min(iw0, nw + 1); n <= nw + 1; ++n) {
                s.zttr(e, k, n) *= spin;
                p.wgtw2(e, k, n) *= spin;
            }
            s.zttrs(e, k) *= spin;
            p.wgt02(e, k) *= spin;
        }

    // The count.
    const double T = hub.mesh.temp;
    const int kqup = hub.mesh.kqup;
    KSumCount out;
    auto add = [&](double g, double tos, double dos) {
        out.tos += g * tos;
        out.dos += g * dos;
        out.band_tos += tos;
        out.band_dos += dos;
    };
    if (scheme == zivazo::hub::SCHEME_REA)
        for (int k = 1; k <= z.nkx; ++k)
            for (int sp = 1; sp <= z.nspin; ++sp)
                for (int b = first; b <= last; ++b) {
                    const int e = sp + z.nspin * (b - 1);
                    s.zttrs(e, k) = cplx(0.0, -kPi * s.wocc(e, k));
                    p.wgt02(e, k) = cplx(0.0, -kPi * p.doskb(e, k));
                }
    const bool dynamic = (scheme == zivazo::hub::SCHEME_IMA || scheme == zivazo::hub::SCHEME_REA) && kqup != 1;
    const bool known = scheme >= zivazo::hub::SCHEME_IMA && scheme <= zivazo::hub::SCHEME_GUZ;
    // On the Matsubara axis without the derivative weights (the tetrahedron
    // weights form them only when asked) the derivative of the count would
    // be the static DOS of the real bands alone, which knows nothing of the
    // self-energy: it reads a large DOS where the interacting bands have a
    // gap.  The DOS at EF of the window bands is then the spectral weight of
    // the lattice Green function at the mesh point nearest zero frequency,
    // -Im G(i w0) / pi at the first Matsubara point; on a real-axis mesh
    // (the flex mode's Sigma mesh) that is the point nearest the level.
    int nearest = -1;
    if (dynamic && scheme == zivazo::hub::SCHEME_IMA && ideriv != 1 && bzint != 2)
        for (int n = iw0; n <= nw; ++n)
            if (nearest < 0 || std::abs(mesh.zfrq[at(n)]) < std::abs(mesh.zfrq[at(nearest)])) nearest = n;
    for (int k = 1; known && k <= z.nkx; ++k)
        for (int e = 1; e <= nbd; ++e) {
            const double g = s.zbndwt(e, k).real();
            double tos = s.wocc(e, k), dos = p.doskb(e, k);
            if (dynamic && scheme == zivazo::hub::SCHEME_IMA) {
                double sk = 0.0, sj = 0.0;
                for (int n = iw0; n <= nw; ++n) {
                    sk += mesh.sfrq[at(n)] * s.zttr(e, k, n).real();
                    sj += mesh.sfrq[at(n)] * p.wgtw2(e, k, n).real();
                }
                tos += 2.0 * T * (sk - s.zttrs(e, k).real());
                dos += 2.0 * T * (sj - p.wgt02(e, k).real());
                const int band = (e - 1) / z.nspin + 1;
                if (nearest >= 0 && band >= first && band <= last) dos = -s.zttr(e, k, nearest).imag() / kPi;
            } else if (dynamic) {
                double sk = 0.0, sj = 0.0;
                for (int n = iw0; n <= nw; ++n) {
                    const double f = numlib::LIB_FERMI(mesh.zfrq[at(n)].real(), T) * mesh.sfrq[at(n)];
                    sk += f * s.zttr(e, k, n).imag();
                    sj += f * p.wgtw2(e, k, n).imag();
                }
                tos += s.zttrs(e, k).imag() / kPi - sk / kPi;
                dos += p.wgt02(e, k).imag() / kPi - sj / kPi;
            }
            add(g, tos, dos);
        }
    for (double x : {out.tos, out.dos})
        if (!std::isfinite(x)) engine::stop_in("TTRGRF", {"The electron count of the lattice Green function is not a number."});
    if (quiet == 0) {
        std::string line = " EF,TOS,DOS= " + kernels::format_F(ef, 14, 7) + " " + kernels::format_F(out.tos, 14, 7) + " " +
                           kernels::format_F(out.dos, 14, 7);
        if (iband == 1)
            line += " Band TOS,DOS= " + kernels::format_F(out.band_tos, 12, 5) + " " + kernels::format_F(out.band_dos, 12, 5);
        engine::write_line(line);
    }
    return out;
}

void VUR_KSUMPREP(PassContext& c, int slot) {
    auto& p = c.pass;
    const auto& z = p.z;
    const auto& run = c.run;
    const auto shells = correlated_shells(c);
    const int nbk = z.nt(), nstate = z.nspin * nbk;
    if (c.method == METHOD_FTB) {
        for (const auto& sh : shells)
            for (int k = 1; k <= z.nkx; ++k)
                for (int e = 1; e <= nstate; ++e) p.weight(e, k, sh.l, sh.atom) = 1.0;
        return;
    }
    const auto& s = p.sums;
    double emin = 0.0, emax = 0.0;
    bool first = true;
    for (int k = 1; k <= z.nkx; ++k)
        for (int e = 1; e <= nstate; ++e) {
            const double x = s.ebndv(e, k);
            if (first || x < emin) emin = x;
            if (first || x > emax) emax = x;
            first = false;
        }
    const double T = c.hub.mesh.temp;
    const double lo = emin - 1e-4 - 10.0 * T, hi = emax + 10.0 * T + 1e-4;
    const int nsort = static_cast<int>(run.lmaxb.size());
    const int L = z.lb;
    struct Pair {
        bool active = true;
        double x1 = 0, x2 = 0, x3 = 0, f1 = 0, f2 = 0, f3 = 0;
    };
    std::vector<Pair> pairs(at((L + 1) * std::max(nsort, 1)));
    auto pair_of = [&](int l, int sort) -> Pair& { return pairs[at(l + (L + 1) * sort)]; };
    auto sort_of = [&](int atom) { return run.sort_of_atom[at(atom - 1)]; };
    std::vector<int> atoms_of_sort(at(std::max(nsort, 1)), 0);
    for (int a = 1; a <= run.natom; ++a) ++atoms_of_sort[at(sort_of(a))];
    std::vector<char> has_shell(pairs.size(), 0);
    for (const auto& sh : shells) has_shell[at(sh.l + (L + 1) * sort_of(sh.atom))] = 1;
    const int scheme = c.hub.ctrl.scheme;
    for (int it = 1; it <= 100; ++it) {
        for (std::size_t q = 0; q < pairs.size(); ++q) {
            Pair& x = pairs[q];
            if (!x.active || !has_shell[q]) continue;
            if (it == 1) x.x1 = lo;
            else if (it == 2) x.x1 = hi;
            else {
                if (x.f1 * x.f3 >= 0.0) x.x3 = x.x1, x.f3 = x.f1;
                else if (x.f1 * x.f2 >= 0.0) x.x2 = x.x1, x.f2 = x.f1;
                const double sx = (x.x3 * x.f2 - x.x2 * x.f3) / (x.f2 - x.f3);
                x.active = std::abs(sx - x.x1) > 1e-4;
                x.x1 = sx;
            }
        }
        for (const auto& sh : shells) {
            Pair& x = pair_of(sh.l, sort_of(sh.atom));
            if (!x.active) continue;
            // The count reads only the static occupations at the trial
            // energy; the resolvent weights of the extra slot that the full
            // k-sum would add are cleared by the k-sum that follows this
            // routine before anything reads them.
            c.poll();
            static_band_weights(c, x.x1);
            for (int k = 1; k <= z.nkx; ++k)
                for (int e = 1; e <= nstate; ++e) p.weight(e, k, sh.l, sh.atom) = s.wocc(e, k) / c.bands.wkpt[at(k - 1)];
        }
        for (auto& x : pairs) x.f1 = 0.0;
        const bool records = scheme >= zivazo::hub::SCHEME_IMA && scheme <= zivazo::hub::SCHEME_REA;
        // The Gutzwiller scheme counts on the band pass's own projections,
        // band n of the panel in column n: w = |R|^2.
        if (scheme == zivazo::hub::SCHEME_GUZ && c.bands.projections) {
            const int ncor = z.ncororb, ns = z.nspin;
            std::vector<cplx> band(at(ncor) * at(ns) * at(z.nbnds * ns));
            auto r = [&](int j, int t, int col) { return band[at((j - 1) + ncor * ((t - 1) + ns * (col - 1)))]; };
            for (int k = 1; k <= z.nkx; ++k) {
                c.bands.projections(k, band);
                for (int sp = 1; sp <= ns; ++sp)
                    for (int n = z.iblow; n <= std::min(z.ibtop + z.nbxtra, z.nbnds); ++n) {
                        const int e = sp + ns * (n - 1);
                        for (int j = 1; j <= ns; ++j) {
                            if (z.norbs == 1 && j != sp) continue;
                            for (const auto& sh : shells) {
                                double sum = 0.0;
                                for (int m = 1; m <= 2 * sh.l + 1; ++m) sum += std::norm(r(sh.offset + m, j, e));
                                pair_of(sh.l, sort_of(sh.atom)).f1 +=
                                    c.bands.wkpt[at(k - 1)] * p.weight(e, k, sh.l, sh.atom) * sum;
                            }
                        }
                    }
            }
        }
        for (int k = 1; records && k <= z.nkx; ++k) {
            const impurity::Projections pr = s.projections(slot, k);
            for (int sp = 1; sp <= z.nspin; ++sp)
                for (int n = z.iblow; n <= z.ibtop + z.nbxtra; ++n) {
                    const int e = sp + z.nspin * (n - 1), col = z.nspin * (n - z.iblow) + sp;
                    for (int j = 1; j <= z.nspin; ++j) {
                        if (z.norbs == 1 && j != sp) continue;
                        for (const auto& sh : shells) {
                            double sum = 0.0;
                            for (int m = 1; m <= 2 * sh.l + 1; ++m)
                                sum += (pr.right(sh.offset + m, j, col) * pr.left(sh.offset + m, j, col)).real();
                            pair_of(sh.l, sort_of(sh.atom)).f1 += c.bands.wkpt[at(k - 1)] * p.weight(e, k, sh.l, sh.atom) * sum;
                        }
                    }
                }
        }
        bool any = false;
        for (int sort = 0; sort < nsort; ++sort)
            for (int l = 0; l <= L; ++l) {
                Pair& x = pair_of(l, sort);
                if (!x.active) continue;
                x.f1 = x.f1 / std::max(atoms_of_sort[at(sort)], 1) - 2.0 * (2 * l + 1);
                if (it == 1) x.f2 = x.f1, x.x2 = x.x1;
                if (it == 2) {
                    x.f3 = x.f1, x.x3 = x.x1;
                    if (x.f1 <= 0.0) x.active = false;
                }
                if (!has_shell[at(l + (L + 1) * sort)] && it >= 2) x.active = false;
                any = any || x.active;
            }
        if (!any) break;
    }
    for (const auto& sh : shells) {
        Pair& x = pair_of(sh.l, sort_of(sh.atom));
        double cut = std::max(x.x1, c.hub.mesh.chem + 0.5);
        if (cut >= hi) cut = hi + 0.5;
        x.x1 = cut;
        for (int k = 1; k <= z.nkx; ++k)
            for (int e = 1; e <= nstate; ++e)
                p.weight(e, k, sh.l, sh.atom) = 0.5 * (1.0 - std::erf((s.ebndv(e, k) - cut) / 0.1));
    }
}

}  // namespace dmft
