/*
 * Integrates band occupation and density of states at one energy over fine tetrahedra nested in
 * coarse ones, and leaves the result as weights per state and coarse point. Meshes are checked
 * before any geometry is built, because the nesting needs each fine division to be a multiple of
 * the coarse one. Each total is formed twice, once tetrahedron by tetrahedron and once by summing
 * the finished weight table, and the two are compared. The comparison flags travel back in the
 * returned count, from which a tally can gather them over many integrations.
 */
#include "tetrahedra/band_pass.h"

#include "tetrahedra/corner_set_memo.h"
#include "tetrahedra/fine_in_coarse.h"
#include "tetrahedra/fine_tetrahedron_weights.h"
#include "tetrahedra/occupation_weights.h"
#include "tetrahedra/repeated_sum.h"
#include "tetrahedra/shared_weights.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "kernels/fortran_format.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace tetrahedra {
namespace {

void check_grid(const TetraGrid& g, const char* name) {
    for (int d : g.div)
        if (d < 1) engine::stop_in("BND_TTRINT", {std::string(name) + " = " + engine::mesh_text(g.div) + " has a division below 1."});
    // The nodes include both end faces of each direction, so a 4 x 4 x 4 mesh needs 5 * 5 * 5 =
    // 125 entries. The cast on the first factor makes the whole product std::size_t.
    const std::size_t expected = static_cast<std::size_t>(g.div[0] + 1) * (g.div[1] + 1) * (g.div[2] + 1);
    if (g.map.size() != expected)
        engine::stop_in("BND_TTRINT", {"Point table of " + std::string(name) + " = " + engine::mesh_text(g.div) + " holds " +
                                           std::to_string(g.map.size()) + " entries, expected " +
                                           std::to_string(expected) + "."});
    // Zero passes on purpose: it marks a node without a point number, and real points count from
    // 1.
    for (int p : g.map)
        if (p < 0 || p > g.points)
            engine::stop_in("BND_TTRINT", {"Point number " + std::to_string(p) + " of " + std::string(name) +
                                               " outside 0.." + std::to_string(g.points) + "."});
}

// States of a point close in energy share their weights.
void share_close_weights(const BandPassSettings& settings, const BandPassBands& bands, BandWeights& weights) {
    // The runs are found from the energies on the tetrahedron mesh, not the weights mesh, since
    // the weights belong to those points. Occupation and DOS weights are shared over the same
    // runs.
    const double range = shared_weight_range(settings.bzint, settings.below_structure);
    const auto& ev = bands.on_tetrahedron_mesh;
    for (int j = 1; j <= weights.points; ++j)
        shared_weight_runs(range, settings.nspin, bands.nband, settings.norbs, [&](int st) { return ev(st, j); },
                           [&](int first, int stride, int count) {
                               share_over_run(first, stride, count, [&](int st) -> double& { return weights.tos(st, j); });
                               share_over_run(first, stride, count, [&](int st) -> double& { return weights.dos(st, j); });
                           });
}

}  // namespace

// Every call clears all four tables, even when the size stays the same, so weights still needed
// must be copied out first.
void BandWeights::resize(int ld_, int points_) {
    ld = ld_;
    points = points_;
    const std::size_t n = static_cast<std::size_t>(ld) * points;
    wtos.assign(n, 0.0);
    wtos2.assign(n, 0.0);
    wdos.assign(n * kDosComponents, 0.0);
    wdos2.assign(n * kDosComponents, 0.0);
}

// Each flag adds 0 or 1, so the two counters tell how many integrations failed, not by how much.
void WeightCheckTally::record(const LevelCount& count) {
    ++integrations;
    tos_mismatches += count.tos_mismatch;
    dos_mismatches += count.dos_mismatch;
}

// Returns an empty string when no check failed, so a caller can test for that before printing.
std::string WeightCheckTally::summary_line() const {
    if (clean()) return {};
    return " Tetrahedron weight checks failed: TOS in " + std::to_string(tos_mismatches) + ", DOS in " +
           std::to_string(dos_mismatches) + " of " + std::to_string(integrations) + " integrations";
}

void check_band_pass_meshes(const BandPassMeshes& m) {
    check_grid(m.coarse, "NDIV");
    check_grid(m.fine, "NDIW");
    // The remainder is taken only after check_grid has ruled out divisions below 1, so it never
    // divides by zero. With NDIV 4, an NDIW of 8 passes and one of 6 leaves 2 and stops the run.
    for (int d = 0; d < 3; ++d)
        if (m.fine.div[d] % m.coarse.div[d] != 0)
            engine::stop_in("BND_TTRINT",
                            {"Weights mesh NDIW = " + engine::mesh_text(m.fine.div) + " is not a multiple of",
                             "the tetrahedron mesh NDIV = " + engine::mesh_text(m.coarse.div) + " in every direction:",
                             "part of the zone would not be integrated. Correct INIFILE."});
}

// The weights are overwritten, not added to. A geometry passed in is used only if it was built for
// these meshes; with none, or one for other meshes, the function makes its own for this call.
LevelCount BND_TTRINT(double ef, int quiet, const BandPassMeshes& meshes, const BandPassSettings& settings,
                      const BandPassBands& bands, BandWeights& weights, engine::MemoryBook* memory,
                      const FineInCoarse* geometry) {
    check_band_pass_meshes(meshes);
    if (settings.bzint < 0 || settings.bzint > 2)
        engine::stop_in("BND_TTRINT", {"Unknown integration scheme BZINT = " + std::to_string(settings.bzint) + "."});
    const int nspin = settings.nspin;
    const int nstate = bands.nband * nspin;
    const int nkv = meshes.coarse.points;
    const int nkw = meshes.fine.points;
    // Tables that are already large enough keep their size and leading dimension, so the part in
    // use is zeroed separately below.
    if (weights.ld < nstate || weights.points < nkv) weights.resize(std::max(weights.ld, nstate), nkv);
    const bool tetra = settings.bzint == 0 || settings.bzint == 1;
    const bool smeared = tetra && settings.temp != 0.0;

    // The Fermi-function moments the fine weights below keep, one set per
    // state and weights-mesh point.
    const double moment_reals = smeared ? 5.0 * nstate * nkw : 0.0;
    // Five reals of 8 bytes are charged per state and point: 100 states on 1000 points give
    // 4,000,000 bytes. Without smearing the amount is zero and no book is passed.
    engine::MemoryCharge charge(smeared ? memory : nullptr, engine::MemoryBook::megabytes(moment_reals * 8.0),
                                "BND_TTRINT");
    const double v = fine_tetrahedron_volume(meshes);
    // Occupation and DOS weights of one state on one fine tetrahedron.
    const FineTetrahedronWeights fine_weights(settings, ef, v, bands.on_weights_mesh, nstate, nkw);
    for (int st = 1; st <= nstate; ++st)
        for (int j = 1; j <= nkv; ++j) {
            weights.tos(st, j) = 0.0;
            weights.dos(st, j) = 0.0;
        }
    double tos = 0.0, dos = 0.0;
    // Holds the geometry made here. The pointer then refers into it, so it has to live until the
    // last use of geometry.
    std::optional<FineInCoarse> own;
    if (!geometry || !geometry->built_for(meshes))
        geometry = &own.emplace(fine_in_coarse(meshes, "<TTRINT>:: INTERNAL ERROR: W=0", "BND_TTRINT"));

    // Without smearing a state whose corners all lie at or above the Fermi
    // level adds exact zeros everywhere, so it is passed over, and one
    // filled at every corner adds its volume to the count and the same
    // shares to the occupations as every such state; most states of a band
    // pass are one or the other on every tetrahedron.  The occupations of
    // states filled everywhere are summed once, in the order each of them
    // would have them added, and copied.
    const bool sharp = tetra && !smeared;
    // With smearing or the remaining scheme every state is marked as crossing, which sends all of
    // them through the general path.
    const std::vector<LevelSpan> span =
        sharp ? level_spans(bands.on_weights_mesh, nstate, nkw, ef)
              : std::vector<LevelSpan>(static_cast<std::size_t>(nstate), LevelSpan::crossing);
    auto span_of = [&](int st) { return span[static_cast<std::size_t>(st - 1)]; };
    std::vector<int> active;
    for (int st = 1; st <= nstate; ++st)
        if (span_of(st) != LevelSpan::empty) active.push_back(st);
    const bool any_filled = std::find(span.begin(), span.end(), LevelSpan::filled) != span.end();

    // One entry per placement, in the order of geometry->placements, because the pairs look it up
    // by their placement number.
    std::vector<std::array<double, 4>> filled_shares;
    for (const CornerInterpolation& l : geometry->placements) filled_shares.push_back(filled_share(l, v));
    // The states each tetrahedron goes through, in order, as runs: how many
    // states filled everywhere come before each other state (each of them
    // adds the volume to the count, nothing more).
    struct Run {
        int filled = 0;
        int state = 0;  // 0: the run closes the list
    };
    // For the active states filled, filled, crossing, filled the list becomes {2, state 3} and {1,
    // state 0}: the last run only adds its volume to the count.
    std::vector<Run> runs;
    {
        Run run;
        for (int st : active) {
            if (span_of(st) == LevelSpan::filled) {
                ++run.filled;
                continue;
            }
            run.state = st;
            runs.push_back(run);
            run = {};
        }
        if (run.filled > 0) runs.push_back(run);
    }
    detail::RepeatedSum filled_count(v);
    CornerSetMemo memo(*geometry, nstate);

    for (const FineInCoarse::Pair& pair : geometry->pairs) {
        const std::array<int, 4>& c = pair.coarse;
        const std::array<int, 4>& p = pair.fine;
        const CornerInterpolation& l = geometry->interpolation(pair);
        const std::array<double, 4>& filled = filled_shares[static_cast<std::size_t>(pair.placement)];
        for (const Run& run : runs) {
            tos = filled_count.add(tos, run.filled);
            if (run.state == 0) continue;
            const int st = run.state;
            // The function handed over works out the result from the four corner energies. It
            // fills w only when it returns kWeights, so the weights may be read only under that
            // code.
            const CornerSetMemo::Found found = memo.look_up(st, pair, [&](CornerWeights& w) {
                const Corner4 en{bands.on_weights_mesh(st, p[0]), bands.on_weights_mesh(st, p[1]),
                                 bands.on_weights_mesh(st, p[2]), bands.on_weights_mesh(st, p[3])};
                // A state that crosses the level somewhere on the mesh can still lie wholly on one
                // side of it in this tetrahedron, so the test is repeated per tetrahedron.
                if (sharp && wholly_empty_at(en, ef)) return CornerSetMemo::kEmpty;
                if (sharp && wholly_filled_at(en, ef)) return CornerSetMemo::kFilled;
                w = fine_weights(st, en, p);
                return CornerSetMemo::kWeights;
            });
            if (found.code == CornerSetMemo::kEmpty) continue;
            if (found.code == CornerSetMemo::kFilled) {
                // A filled tetrahedron adds its volume and its precomputed shares, and nothing to
                // the density of states.
                tos += v;
                for (int n = 0; n < 4; ++n)
                    if (c[n] != 0) weights.tos(st, c[n]) += filled[n];
                continue;
            }
            const CornerWeights& cw = *found.weights;
            tos += cw.n;
            dos += cw.dos;
            // The fine tetrahedron's corner weights go to the coarse corners
            // by linear interpolation; a coarse corner without a point number
            // receives nothing.
            for (int n = 0; n < 4; ++n) {
                // The totals above already hold the full contribution, so whatever a corner
                // without a number would have received is absent from the table sum.
                if (c[n] == 0) continue;
                double wt = 0.0, wd = 0.0;
                // With l[n] = {1, 0.5, 0.5, 0.5} and four corner weights of 0.01, coarse corner n
                // receives 0.025.
                for (int m = 0; m < 4; ++m) {
                    wt += l[n][m] * cw.w[m];
                    wd += l[n][m] * cw.dw[m];
                }
                weights.tos(st, c[n]) += wt;
                weights.dos(st, c[n]) += wd;
            }
        }
    }
    // The same sum for every state filled everywhere, made with the placement.
    std::vector<double> made;
    // The stored sum is used only if it has one entry per coarse point; otherwise it is made here,
    // and made keeps it alive while the pointer is in use.
    const std::vector<double>* everywhere = &geometry->filled_everywhere;
    if (any_filled && everywhere->size() != static_cast<std::size_t>(nkv)) everywhere = &(made = filled_everywhere(*geometry));
    // Assigned rather than added: the loop over the pairs put these states into the count only, so
    // their rows are still zero.
    for (int st = 1; st <= nstate; ++st)
        if (span_of(st) == LevelSpan::filled)
            for (int j = 1; j <= nkv; ++j) weights.tos(st, j) = (*everywhere)[static_cast<std::size_t>(j - 1)];

    // Has to follow the copy above and precede the sums below, so that the comparison sees the
    // weights as they are handed out.
    share_close_weights(settings, bands, weights);

    // A positive occupancy takes precedence. Otherwise one spin gives a factor of 2 and two spins
    // give 1 each.
    const double spin_factor = settings.occupancy > 0.0 ? settings.occupancy : 2.0 / nspin;
    tos *= spin_factor;
    dos *= spin_factor;
    double sum_t = 0.0, sum_d = 0.0;
    for (int j = 1; j <= nkv; ++j)
        for (int st = 1; st <= nstate; ++st) {
            const std::size_t at = weights.index(st, j);
            weights.wtos[at] *= spin_factor;
            weights.wdos[at] *= spin_factor;
            weights.wtos2[at] = weights.wtos[at];
            weights.wdos2[at] = weights.wdos[at];
            sum_t += weights.wtos[at];
            sum_d += weights.wdos[at];
        }

    LevelCount out;
    // The limit is absolute and applies after the spin factor: 4.0000002 against 4.0 counts as a
    // mismatch. Mismatches are printed whatever quiet says.
    out.tos_mismatch = std::fabs(tos - sum_t) >= 1e-7;
    out.dos_mismatch = std::fabs(dos - sum_d) >= 1e-7;
    if (out.tos_mismatch)
        engine::write_line(" TOS-WEIGHTS MISMATCH :" + kernels::format_F(tos, 14, 7) + "  " +
                           kernels::format_F(sum_t, 14, 7));
    if (out.dos_mismatch)
        engine::write_line(" DOS-WEIGHTS MISMATCH :" + kernels::format_F(dos, 14, 7) + "  " +
                           kernels::format_F(sum_d, 14, 7));
    if (quiet == 0)
        engine::write_line(" EF,TOS,DOS== " + kernels::format_F(ef, 14, 7) + " " + kernels::format_F(tos, 14, 7) +
                           " " + kernels::format_F(dos, 14, 7));
    // In these two modes the returned totals come from the weight table, so they agree with the
    // weights handed out even where corners have no point number.
    const bool on_lines = settings.zone_mode == 2 || settings.zone_mode == 3;
    out.tos = on_lines ? sum_t : tos;
    out.dos = on_lines ? sum_d : dos;
    return out;
}

}  // namespace tetrahedra
