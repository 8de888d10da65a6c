#include "bands/dos_velocities.h"

#include "bands/tetra_velocity.h"
#include "engine/run_stop.h"
#include "harmonics/fs_harmonics.h"
#include "harmonics/rotation_data.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"
#include "tetrahedra/corner_set_memo.h"
#include "tetrahedra/fine_in_coarse.h"
#include "tetrahedra/fine_tetrahedron_weights.h"
#include "tetrahedra/occupation_weights.h"
#include "tetrahedra/repeated_sum.h"
#include "tetrahedra/shared_weights.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace bands {
namespace {

using kernels::format_F;
using tetrahedra::Vec3;

// Gradient of the linear interpolant on one small tetrahedron: the edge
// system is solved once, then applied to every band.
class TetraGradient {
public:
    explicit TetraGradient(const std::array<Vec3, 4>& q) {
        Vec3 a[3];
        for (int i = 0; i < 3; ++i)
            for (int x = 0; x < 3; ++x) a[i][x] = q[i][x] - q[3][x];
        const Vec3 c0 = cross(a[1], a[2]), c1 = cross(a[2], a[0]), c2 = cross(a[0], a[1]);
        const double det = a[0][0] * c0[0] + a[0][1] * c0[1] + a[0][2] * c0[2];
        singular_ = det == 0.0;
        if (singular_) return;
        for (int x = 0; x < 3; ++x) {
            inv_[x][0] = c0[x] / det;
            inv_[x][1] = c1[x] / det;
            inv_[x][2] = c2[x] / det;
        }
    }
    // v with (q_i - q_4) . v = e_i - e_4; zero (and counted) when the
    // tetrahedron is flat.
    Vec3 operator()(const std::array<double, 4>& e, int& failures) const {
        if (singular_) {
            engine::write_line(" <GETVEL>: SIMQ FAILS");
            ++failures;
            return {0.0, 0.0, 0.0};
        }
        const double b[3] = {e[0] - e[3], e[1] - e[3], e[2] - e[3]};
        Vec3 v{};
        for (int x = 0; x < 3; ++x) v[x] = inv_[x][0] * b[0] + inv_[x][1] * b[1] + inv_[x][2] * b[2];
        return v;
    }
    bool singular() const { return singular_; }
    // The largest magnitude of the inverse's elements (NaN passes through):
    // no velocity exceeds 3 times it times the largest energy difference.
    double bound() const {
        double b = 0.0;
        for (const auto& row : inv_)
            for (double x : row)
                if (!(std::fabs(x) <= b)) b = std::fabs(x);
        return b;
    }

private:
    static Vec3 cross(const Vec3& a, const Vec3& b) {
        return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    }
    bool singular_ = false;
    double inv_[3][3]{};
};

constexpr int kPlanes = tetrahedra::BandWeights::kDosComponents;

// The corners of a fine tetrahedron in Cartesian coordinates (2 pi / a).
std::array<Vec3, 4> fine_corners(const tetrahedra::BandPassMeshes& meshes, const tetrahedra::FineInCoarse::Pair& pair) {
    const double scale = 2.0 * std::numbers::pi / meshes.lattice_constant;
    const std::array<int, 3>& f = pair.cell;
    const auto& ftet = meshes.corners[static_cast<std::size_t>(pair.shape)];
    std::array<Vec3, 4> q{};
    for (int c = 0; c < 4; ++c)
        q[c] = tetrahedra::position(meshes.fine, scale, f[0] + ftet[c][0], f[1] + ftet[c][1], f[2] + ftet[c][2]);
    return q;
}

// The bound of every fine tetrahedron's gradient, as each pair computes it.
const VelocityBound& velocity_bound(const tetrahedra::BandPassMeshes& meshes, const tetrahedra::FineInCoarse& geometry,
                                    VelocityBound& kept) {
    if (kept.made && kept.meshes == meshes) return kept;
    kept = {};
    kept.meshes = meshes;
    kept.usable = true;
    for (const tetrahedra::FineInCoarse::Pair& pair : geometry.pairs) {
        const TetraGradient g(fine_corners(meshes, pair));
        const double b = g.bound();
        if (g.singular() || !std::isfinite(b)) kept.usable = false;
        kept.largest = std::max(kept.largest, b);
    }
    kept.made = true;
    return kept;
}

// The Fermi-surface overlap of the harmonics per spin channel.
struct HarmonicOverlap {
    int lwav = 0;
    int nh = 1;
    std::vector<double> hm;  // (0:nh, 0:nh, spin)
    double& at(int a, int b, int s) {
        return hm[static_cast<std::size_t>(a + (nh + 1) * (b + (nh + 1) * (s - 1)))];
    }
};

// States of a band-pass point close in energy share their weights and
// their density-of-states planes.
void share_close_weights(const TtrvelInputs& in, tetrahedra::BandWeights& w) {
    const double range = tetrahedra::shared_weight_range(in.settings->bzint, in.settings->below_structure, 0.0);
    const auto& ev = in.bands.on_tetrahedron_mesh;
    for (int k = 1; k <= w.points; ++k)
        tetrahedra::shared_weight_runs(range, in.settings->nspin, in.bands.nband, in.settings->norbs,
                                       [&](int st) { return ev(st, k); }, [&](int first, int stride, int count) {
                                           tetrahedra::share_over_run(first, stride, count,
                                                                      [&](int st) -> double& { return w.tos(st, k); });
                                           for (int c = 0; c < kPlanes; ++c)
                                               tetrahedra::share_over_run(first, stride, count, [&](int st) -> double& {
                                                   return dos_plane(w, st, k, c);
                                               });
                                       });
}

// Cartesian form of the l = 1 rotation of a table entry.
Mat3 cartesian_rotation(const harmonics::RotationData& rot, int entry) {
    const auto u = rot.u(entry);
    const std::span<const kernels::Complex> d1(u.data() + harmonics::lblock_offset(1), 9);
    Mat3 r{};
    for (int j = 0; j < 3; ++j) {
        double x = 0, y = 0, z = 0;
        kernels::LIB_ROTVEC(j == 0, j == 1, j == 2, x, y, z, d1, 1);
        r[0][j] = x;
        r[1][j] = y;
        r[2][j] = z;
    }
    return r;
}


// The shift of the extended-s harmonic that makes it orthogonal to the
// constant one on the Fermi surface, and that harmonic's overlaps shifted.
void shift_s_wave(const TtrvelInputs& in, HarmonicOverlap& h, TtrvelResult& r) {
    const int nspin = in.settings->nspin;
    const double d = h.at(1, 1, 1) + h.at(1, 1, nspin);
    if (std::abs(d) > 1e-10) {
        const double n = h.at(0, 1, 1) + h.at(1, 0, 1) + h.at(0, 1, nspin) + h.at(1, 0, nspin);
        r.swave = -(n * 0.5 / d);
    }
    for (int s = 1; s <= nspin; ++s) {
        h.at(0, 0, s) += r.swave * (h.at(0, 1, s) + h.at(1, 0, s)) + r.swave * r.swave * h.at(1, 1, s);
        h.at(0, 1, s) = 0.0;
        h.at(1, 0, s) = 0.0;
    }
}

// The point-group average of the l >= 1 blocks and the norms, the
// diagonal, per spin channel and combined.
void average_harmonics(const TtrvelInputs& in, HarmonicOverlap& h, std::array<std::array<double, 21>, 2>& etas,
                       std::array<double, 21>& etat) {
    const int nspin = in.settings->nspin;
    if (h.lwav >= 1 && in.rotations != nullptr && !in.irgrp.empty()) {
        const int nlb = harmonics::lblock_length(h.lwav);
        std::vector<harmonics::cplx> ulm(static_cast<std::size_t>(nlb + 1) * 48);
        harmonics::LIB_TBTRANSCUB(ulm, h.lwav, in.harmonics->kharm, *in.rotations, in.irgrp);
        for (int s = 1; s <= nspin; ++s)
            for (int l = 1; l <= h.lwav; ++l) {
                const int n = 2 * l + 1;
                const int base = 1 + l * l;  // row of (l, m = -l)
                std::vector<harmonics::cplx> sum(static_cast<std::size_t>(n * n));
                for (int entry : in.irgrp) {
                    const harmonics::cplx* dl =
                        ulm.data() + static_cast<std::size_t>(nlb + 1) * static_cast<std::size_t>(entry - 1) + 1 +
                        harmonics::lblock_offset(l);
                    auto D = [&](int m, int mp) { return dl[m + n * mp]; };
                    for (int a = 0; a < n; ++a)
                        for (int b = 0; b < n; ++b) {
                            harmonics::cplx t = 0.0;
                            for (int p = 0; p < n; ++p)
                                for (int q = 0; q < n; ++q) t += D(a, p) * h.at(base + p, base + q, s) * std::conj(D(b, q));
                            sum[static_cast<std::size_t>(a + n * b)] += t;
                        }
                }
                for (int a = 0; a < n; ++a)
                    for (int b = 0; b < n; ++b)
                        h.at(base + a, base + b, s) =
                            sum[static_cast<std::size_t>(a + n * b)].real() / static_cast<double>(in.irgrp.size());
            }
    }
    for (int s = 1; s <= nspin; ++s)
        for (int a = 0; a <= h.nh; ++a) etas[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(a)] = h.at(a, a, s);
    for (int a = 0; a <= h.nh; ++a)
        etat[static_cast<std::size_t>(a)] =
            (etas[0][static_cast<std::size_t>(a)] + etas[static_cast<std::size_t>(nspin - 1)][static_cast<std::size_t>(a)]) *
            nspin / 2.0;
}

// The labels of the harmonics 0..nh of moment up to lwav, ten columns each.
std::vector<std::string> harmonic_labels(int lwav) {
    std::vector<std::string> names(kernels::cubnames_count);
    kernels::LIB_CUBNAMES(names);
    std::vector<std::string> lab(static_cast<std::size_t>((lwav + 1) * (lwav + 1) + 1));
    lab[0] = "     s(e) ";
    for (int l = 0; l <= lwav; ++l)
        for (int m = -l; m <= l; ++m)
            lab[static_cast<std::size_t>(1 + l * (l + 1) + m)] =
                kernels::format_A(names[static_cast<std::size_t>(kernels::cubnames_index(m, l, 1))], 10);
    for (auto& x : lab) x = x.substr(0, 10) + std::string(10 - std::min<std::size_t>(10, x.size()), ' ');
    return lab;
}

void print_harmonics(const TtrvelInputs& in, HarmonicOverlap& h, const TtrvelResult& r) {
    const std::vector<std::string> lab = harmonic_labels(h.lwav);
    engine::write_line(" Ext.s-wave=" + format_F(r.swave, 14, 7) + "; Symmetry=" + lab[0]);
    write_pairing_norms(*in.harmonics, r.etat);
    std::string header = " " + std::string(10, ' ');
    for (int a = 1; a <= h.nh; ++a) header += lab[static_cast<std::size_t>(a)] + " ";
    engine::write_line(header);
    const int nspin = in.settings->nspin;
    for (int a = 1; a <= h.nh; ++a) {
        std::string row = " " + lab[static_cast<std::size_t>(a)];
        for (int b = 1; b <= h.nh; ++b)
            row += kernels::RELL_TO_CHAR((h.at(a, b, 1) + h.at(a, b, nspin)) / nspin, 1e-7) + " ";
        engine::write_line(row);
    }
}

std::string three(const char* a, const char* b, const char* c, const std::array<double, 3>& v) {
    return std::string(" ") + a + format_F(v[0], 14, 7) + b + format_F(v[1], 14, 7) + c + format_F(v[2], 14, 7);
}

}  // namespace

void write_pairing_norms(const supercond::HarmonicSettings& hs, const std::array<double, 21>& eta) {
    const std::vector<std::string> lab = harmonic_labels(hs.lwav);
    const int nh = hs.nh();
    engine::write_line(" Calculated pairing symmetry polynomial norms:");
    for (int a = 0; a <= nh; ++a)
        engine::write_line(" <Eta_av^2>=" + format_F(eta[static_cast<std::size_t>(a)], 14, 7) + "; Symmetry=" +
                           lab[static_cast<std::size_t>(a)]);
    if (hs.kharm == 4 && std::abs(eta[1]) >= 1e-5) {
        engine::write_line(" Normalization constants for FS Harmonics (=1)");
        engine::write_line(" <Ylm(v)^2>=" + format_F(eta[1] / eta[1], 14, 7) + "; Symmetry=" + lab[1]);
        for (int a = 2; a <= nh; ++a)
            engine::write_line(" <Ylm(v)^2>=" + format_F(4.0 * std::numbers::pi * eta[static_cast<std::size_t>(a)] / eta[1], 14, 7) +
                               "; Symmetry=" + lab[static_cast<std::size_t>(a)]);
    }
}

TtrvelResult BND_TTRVEL(double ef, int iquiet, const TtrvelInputs& in, tetrahedra::BandWeights& weights) {
    const auto& meshes = *in.meshes;
    const auto& set = *in.settings;
    tetrahedra::check_band_pass_meshes(meshes);
    if (set.bzint < 0 || set.bzint > 2)
        engine::stop_in("BND_TTRVEL", {" Unknown integration scheme BZINT = " + std::to_string(set.bzint) + "."},
                        "<BND_TTRVEL>: BZINT NOT RECOGNIZED");
    const int nspin = set.nspin;
    const int nband = in.bands.nband;
    const int nstate = nband * nspin;
    const int nkv = meshes.coarse.points;
    const int nkw = meshes.fine.points;
    if (weights.ld < nstate || weights.points != nkv) weights.resize(std::max(weights.ld, nstate), nkv);
    std::fill(weights.wtos.begin(), weights.wtos.end(), 0.0);
    std::fill(weights.wdos.begin(), weights.wdos.end(), 0.0);

    const bool harmonics_on = in.harmonics != nullptr && in.harmonics->active;
    HarmonicOverlap h;
    if (harmonics_on) {
        h.lwav = in.harmonics->lwav;
        h.nh = in.harmonics->nh();
    }
    h.hm.assign(static_cast<std::size_t>((h.nh + 1) * (h.nh + 1) * nspin), 0.0);
    // The band-weighted overlaps: each fine corner's DOS weight handed to the
    // band-pass corners with their states' band weights.
    const bool weighted = harmonics_on && static_cast<bool>(in.band_weight);
    HarmonicOverlap h2 = h;
    std::vector<std::array<double, 21>> yh(4);

    const bool tetra = set.bzint == 0 || set.bzint == 1;
    const bool smeared = tetra && set.temp != 0.0;
    TtrvelResult r;
    const double vol = tetrahedra::fine_tetrahedron_volume(meshes);
    const tetrahedra::FineTetrahedronWeights fine_weights(set, ef, vol, in.bands.on_weights_mesh, nstate, nkw);

    const tetrahedra::FineInCoarse* geometry = in.geometry;
    std::optional<tetrahedra::FineInCoarse> own;
    if (!geometry || !geometry->built_for(meshes))
        geometry = &own.emplace(tetrahedra::fine_in_coarse(meshes, "<TTRINT1>:: INTERNAL ERROR: W=0", "BND_TTRVEL"));

    // States that lie on one side of the level at every point (sharp
    // occupations only).  A pair whose velocities could overflow for some
    // state treats every state in full; the others take the filled states'
    // shares from one sum, copied to them at the end.  The harmonics'
    // overlaps take only DOS weights, which such states do not have (the
    // band-weighted ones also a caller's weight, which is left to decide).
    const bool clear_states = tetra && !smeared && !weighted;
    const std::vector<tetrahedra::LevelSpan> span =
        clear_states ? tetrahedra::level_spans(in.bands.on_weights_mesh, nstate, nkw, ef)
                     : std::vector<tetrahedra::LevelSpan>(static_cast<std::size_t>(nstate), tetrahedra::LevelSpan::crossing);
    auto span_of = [&](int st) { return span[static_cast<std::size_t>(st - 1)]; };
    const bool any_filled = std::find(span.begin(), span.end(), tetrahedra::LevelSpan::filled) != span.end();
    double largest_energy = 0.0;
    bool finite_energies = true;
    for (int p = 1; p <= nkw && clear_states; ++p)
        for (int st = 1; st <= nstate; ++st) {
            const double e = in.bands.on_weights_mesh(st, p);
            finite_energies = finite_energies && std::isfinite(e);
            largest_energy = std::max(largest_energy, std::fabs(e));
        }
    // When no tetrahedron's bound can let a velocity overflow, a state wholly
    // on one side of the level is passed over without its velocity, and a
    // tetrahedron is solved only for the states that cross the level in it.
    // (The harmonics of the corners are made with each tetrahedron's solve.)
    bool all_bounded = false;
    if (clear_states && !harmonics_on && finite_energies && in.velocity_bound) {
        const VelocityBound& b = velocity_bound(meshes, *geometry, *in.velocity_bound);
        all_bounded = b.usable && b.largest * 6.0 * largest_energy < 1e300;
    }

    std::vector<std::array<double, 4>> filled_shares;
    for (const auto& l : geometry->placements) filled_shares.push_back(tetrahedra::filled_share(l, vol));

    // The states each tetrahedron goes through per spin channel, by band.
    // Under the bound of every tetrahedron a state empty at every point adds
    // nothing anywhere and is left out, and one filled at every point only
    // the volume to the count: runs of them are counted before each other
    // state, their volumes added in one step where that gives the same bits.
    struct Run {
        int filled = 0;
        int state = 0;  // 0: the run closes the list
    };
    std::vector<std::vector<Run>> runs(static_cast<std::size_t>(nspin));
    for (int s = 1; s <= nspin; ++s) {
        Run run;
        for (int b = 1; b <= nband; ++b) {
            const int st = (b - 1) * nspin + s;
            if (all_bounded && span_of(st) == tetrahedra::LevelSpan::empty) continue;
            if (all_bounded && span_of(st) == tetrahedra::LevelSpan::filled) {
                ++run.filled;
                continue;
            }
            run.state = st;
            runs[static_cast<std::size_t>(s - 1)].push_back(run);
            run = {};
        }
        if (run.filled > 0) runs[static_cast<std::size_t>(s - 1)].push_back(run);
    }
    tetrahedra::detail::RepeatedSum filled_count(vol);
    // A state's corner weights on the tetrahedra with the same corner points
    // (its velocity depends on their places and is found for each).
    tetrahedra::CornerSetMemo memo(*geometry, nstate);

    // The gradient of the pair at hand, once solved (made empty for each pair
    // here rather than made anew, which clears all of its room).
    std::optional<TetraGradient> solved;
    for (const tetrahedra::FineInCoarse::Pair& pair : geometry->pairs) {
        const std::array<int, 4>& kb = pair.coarse;
        const std::array<int, 4>& kw = pair.fine;
        solved.reset();
        if (!all_bounded) {
            const std::array<Vec3, 4> q = fine_corners(meshes, pair);
            solved.emplace(q);
            if (harmonics_on && in.harmonics->kharm != 4)
                for (int c = 0; c < 4; ++c) {
                    const double a = meshes.lattice_constant;
                    harmonics::LIB_TBHARM(q[c][0] * a, q[c][1] * a, q[c][2] * a, std::span<double>(yh[c].data(), h.nh + 1),
                                          r.swave, h.lwav, in.harmonics->kharm);
                }
        }
        // The tetrahedron solved when a state first needs its velocity.
        auto gradient = [&](const std::array<double, 4>& e, int& failures) {
            if (!solved) solved.emplace(fine_corners(meshes, pair));
            return (*solved)(e, failures);
        };
        // Interpolation weight l[n][c] of small corner c at large corner n.
        const tetrahedra::CornerInterpolation& lambda = geometry->interpolation(pair);
        // Without smearing or band weights, a state empty at every corner adds
        // exact zeros and one filled at every corner only its count and the
        // same occupation shares as every such state (its DOS weights, and
        // with them every velocity term, are zeros).  Both are passed over
        // once their velocity is known to be finite, as a zero times it
        // then adds nothing; the shares of states filled everywhere are
        // summed once and copied.
        const bool skip_clear = all_bounded || (clear_states && !solved->singular());
        const bool bounded = all_bounded || (skip_clear && solved->bound() * 6.0 * largest_energy < 1e300);
        const std::array<double, 4>& filled = filled_shares[static_cast<std::size_t>(pair.placement)];
        for (int s = 1; s <= nspin; ++s)
            for (const Run& run : runs[static_cast<std::size_t>(s - 1)]) {
                r.toss[s - 1] = filled_count.add(r.toss[s - 1], run.filled);
                if (run.state == 0) continue;
                const int st = run.state;
                if (bounded && span_of(st) != tetrahedra::LevelSpan::crossing) {
                    if (span_of(st) == tetrahedra::LevelSpan::filled) r.toss[s - 1] += vol;  // N of a filled tetrahedron
                    continue;
                }
                const std::array<double, 4> e{in.bands.on_weights_mesh(st, kw[0]), in.bands.on_weights_mesh(st, kw[1]),
                                              in.bands.on_weights_mesh(st, kw[2]), in.bands.on_weights_mesh(st, kw[3])};
                // Corners all above the Fermi level and off it give zero weights.
                const bool empty = tetrahedra::wholly_empty_at(e, ef);
                if (skip_clear && (empty || tetrahedra::wholly_filled_at(e, ef))) {
                    // Under the bound of every tetrahedron the velocity is finite.
                    const Vec3 v = all_bounded ? Vec3{} : gradient(e, r.singular_tetrahedra);
                    if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])) {
                        if (!empty) {
                            r.toss[s - 1] += vol;
                            for (int n = 0; n < 4; ++n)
                                if (kb[n] != 0) weights.tos(st, kb[n]) += filled[n];
                        }
                        continue;
                    }
                }
                const Vec3 v = gradient(e, r.singular_tetrahedra);
                if (harmonics_on && in.harmonics->kharm == 4) {
                    harmonics::LIB_TBHARM(v[0], v[1], v[2], std::span<double>(yh[0].data(), h.nh + 1), r.swave, h.lwav,
                                          4);
                    yh[1] = yh[2] = yh[3] = yh[0];
                }
                const tetrahedra::CornerWeights& cw =
                    *memo.look_up(st, pair, [&](tetrahedra::CornerWeights& w) {
                         w = fine_weights(st, e, kw);
                         return tetrahedra::CornerSetMemo::kWeights;
                     }).weights;
                r.toss[s - 1] += cw.n;
                r.doss[s - 1] += cw.dos;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) r.vvs[s - 1][i][j] += cw.dos * v[i] * v[j];
                // The s block and the l >= 1 blocks of one corner's harmonics.
                auto overlap = [&](HarmonicOverlap& into, const std::array<double, 21>& y, double f) {
                    for (int a = 0; a <= 1; ++a)
                        for (int bb = 0; bb <= 1; ++bb) into.at(a, bb, s) += f * y[a] * y[bb];
                    for (int l = 1; l <= into.lwav; ++l)
                        for (int m = -l; m <= l; ++m)
                            for (int mp = -l; mp <= l; ++mp) {
                                const int pp = 1 + l * (l + 1) + m, qq = 1 + l * (l + 1) + mp;
                                into.at(pp, qq, s) += f * y[pp] * y[qq];
                            }
                };
                if (harmonics_on)
                    for (int c = 0; c < 4; ++c) overlap(h, yh[c], cw.dw[c]);
                if (weighted)
                    for (int n = 0; n < 4; ++n) {
                        if (kb[n] == 0) continue;
                        const double g = in.band_weight(st, kb[n]);
                        for (int c = 0; c < 4; ++c) overlap(h2, yh[c], cw.dw[c] * lambda[n][c] * g);
                    }
                for (int n = 0; n < 4; ++n) {
                    if (kb[n] == 0) continue;
                    double wt = 0.0, wd = 0.0;
                    for (int c = 0; c < 4; ++c) {
                        wt += cw.w[c] * lambda[n][c];
                        wd += cw.dw[c] * lambda[n][c];
                    }
                    weights.tos(st, kb[n]) += wt;
                    dos_plane(weights, st, kb[n], 0) += wd;
                    for (int i = 0; i < 3; ++i) {
                        dos_plane(weights, st, kb[n], 1 + i) += wd * v[i];
                        for (int j = 0; j < 3; ++j) dos_plane(weights, st, kb[n], 4 + 3 * i + j) += wd * v[i] * v[j];
                    }
                }
            }
    }

    // Every state filled everywhere had the same shares added in the same
    // order; whatever the full treatment of a pair added to it is replaced
    // by the same sum, made with the placement.
    std::vector<double> made;
    const std::vector<double>* everywhere = &geometry->filled_everywhere;
    if (any_filled && everywhere->size() != static_cast<std::size_t>(nkv))
        everywhere = &(made = tetrahedra::filled_everywhere(*geometry));
    for (int st = 1; st <= nstate; ++st)
        if (span_of(st) == tetrahedra::LevelSpan::filled)
            for (int k = 1; k <= nkv; ++k) weights.tos(st, k) = (*everywhere)[static_cast<std::size_t>(k - 1)];

    share_close_weights(in, weights);

    // Spin normalisation and the sums of the per-k weights.
    const double spin_factor = 2.0 / nspin;
    if (in.spin_factor_on_norms) {
        for (double& x : h.hm) x *= spin_factor;
        for (double& x : h2.hm) x *= spin_factor;
    }
    std::array<double, 2> stos{}, sdos{};
    std::array<Mat3, 2> svv{};
    for (int s = 1; s <= nspin; ++s) {
        r.toss[s - 1] *= spin_factor;
        r.doss[s - 1] *= spin_factor;
        for (auto& row : r.vvs[s - 1])
            for (double& x : row) x *= spin_factor;
    }
    for (double& x : weights.wtos) x *= spin_factor;
    for (double& x : weights.wdos) x *= spin_factor;
    for (int k = 1; k <= nkv; ++k)
        for (int b = 1; b <= nband; ++b)
            for (int s = 1; s <= nspin; ++s) {
                const int st = (b - 1) * nspin + s;
                stos[s - 1] += weights.tos(st, k);
                sdos[s - 1] += dos_plane(weights, st, k, 0);
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) svv[s - 1][i][j] += dos_plane(weights, st, k, 4 + 3 * i + j);
            }
    weights.wtos2 = weights.wtos;
    weights.wdos2 = weights.wdos;

    // The direct integrals against the sums of the weights.
    const bool on_lines = set.zone_mode > 1;
    auto record = [](const char* label, double a, double b) {
        engine::write_line(std::string(" ") + label + " " + kernels::list_directed_real(a) + " " +
                           kernels::list_directed_real(b));
    };
    for (int s = 1; s <= nspin; ++s) {
        const std::size_t i = static_cast<std::size_t>(s - 1);
        if (on_lines) {
            r.toss[i] = stos[i];
            r.doss[i] = sdos[i];
            r.vvs[i] = svv[i];
        }
        if (std::abs(r.toss[i] - stos[i]) > 1e-5) {
            record("<BND_TTRVEL>:: TOS mismatch", r.toss[i], stos[i]);
            r.weights_mismatch = true;
        }
        if (std::abs(r.doss[i] - sdos[i]) > 1e-5) {
            record("<BND_TTRVEL>:: DOS mismatch", r.doss[i], sdos[i]);
            r.weights_mismatch = true;
        }
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                if (std::abs(r.vvs[i][a][b] - svv[i][a][b]) > 1e-5) {
                    record("<BND_TTRVEL>:: Velocities mismatch", r.vvs[i][a][b], svv[i][a][b]);
                    r.weights_mismatch = true;
                }
    }

    if (harmonics_on) {
        shift_s_wave(in, h, r);
        average_harmonics(in, h, r.etas, r.etat);
    }
    if (weighted) {
        HarmonicOverlap banded = h2;
        TtrvelResult shift;
        shift_s_wave(in, banded, shift);
        r.swave_banded = shift.swave;
        average_harmonics(in, banded, r.etas_banded, r.etat_banded);
        average_harmonics(in, h2, r.etas2, r.etat2);
    }

    for (int s = 1; s <= nspin; ++s) {
        symmetrise_velocities(in, r.vvs[s - 1]);
        for (int i = 0; i < 3; ++i) r.v2s[s - 1][i] = r.vvs[s - 1][i][i];
    }
    const double half = nspin / 2.0;
    r.tost = (r.toss[0] + r.toss[nspin - 1]) * half;
    r.dost = (r.doss[0] + r.doss[nspin - 1]) * half;
    for (int i = 0; i < 3; ++i) {
        r.v2t[i] = (r.v2s[0][i] + r.v2s[nspin - 1][i]) * half;
        for (int j = 0; j < 3; ++j) r.vvt[i][j] = (r.vvs[0][i][j] + r.vvs[nspin - 1][i][j]) * half;
    }

    if (iquiet == 0) {
        engine::write_line(" EF,TOS,DOS== " + format_F(ef, 14, 7) + " " + format_F(r.tost, 14, 7) + " " +
                           format_F(r.dost, 14, 7));
        const bool collinear = nspin == 2 && set.norbs == 1;
        if (collinear) {
            const std::string gap(15, ' ');
            engine::write_line("    TUP,DUP==" + gap + " " + format_F(r.toss[0], 14, 7) + " " + format_F(r.doss[0], 14, 7));
            engine::write_line("    TDN,DDN==" + gap + " " + format_F(r.toss[1], 14, 7) + " " + format_F(r.doss[1], 14, 7));
            engine::write_line(" MM=TUP-TDN==" + gap + " " + format_F(r.toss[0] - r.toss[1], 14, 7));
        }
        engine::write_line(" Calculated average square of electron velocities:");
        engine::write_line(three("<Vx^2>=", " ; <Vy^2>=", " ; <Vz^2>=", r.v2t));
        if (collinear) {
            engine::write_line(three("<Ux^2>=", " ; <Uy^2>=", " ; <Uz^2>=", r.v2s[0]));
            engine::write_line(three("<Dx^2>=", " ; <Dy^2>=", " ; <Dz^2>=", r.v2s[1]));
        }
        engine::write_line(" Calculated bare plasma frequencies (in eV):");
        auto plasma = [&](const std::array<double, 3>& v2) {
            std::array<double, 3> om{};
            for (int i = 0; i < 3; ++i) om[i] = std::sqrt(v2[i] * 8.0 * std::numbers::pi / in.volume) * 13.6058;
            return om;
        };
        engine::write_line(three("om_p^x=", " ; om_p^y=", " ; om_p^z=", plasma(r.v2t)));
        if (collinear) {
            engine::write_line(three("om_u^x=", " ; om_u^y=", " ; om_u^z=", plasma(r.v2s[0])));
            engine::write_line(three("om_d^x=", " ; om_d^y=", " ; om_d^z=", plasma(r.v2s[1])));
        }
        if (harmonics_on) print_harmonics(in, h, r);
    }
    return r;
}

void symmetrise_velocities(const TtrvelInputs& in, Mat3& vv) {
    if (in.rotations == nullptr || in.irgrp.empty()) return;
    Mat3 sum{};
    for (int entry : in.irgrp) {
        const Mat3 r = cartesian_rotation(*in.rotations, entry);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) sum[i][j] += r[i][a] * vv[a][b] * r[j][b];
    }
    for (auto& row : sum)
        for (double& x : row) x /= static_cast<double>(in.irgrp.size());
    vv = sum;
}

}  // namespace bands
