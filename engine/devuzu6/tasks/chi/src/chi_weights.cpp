/*
 * Builds tetrahedron weights for the susceptibility at one q and one frequency. Bands are
 * evaluated at the corners of fine tetrahedra, at k and at k+q, and the weights found there are
 * shared out to the records of the enclosing coarse tetrahedron's corners. Single-band occupation
 * and Fermi-level weights come first, then for each band pair the Lindhard weights or their
 * coinciding-band limit, and the resonant and static crossing weights. The spin factor is applied
 * once at the end, before the density of states and squared velocities are compared with a
 * separate band integration and the plasma frequencies are derived.
 */
#include "chi_tb/chi_weights.h"

#include "bands/tetra_velocity.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "tetrahedra/fine_in_coarse.h"
#include "tetrahedra/mesh_geometry.h"
#include "tetrahedra/occupation_weights.h"
#include "tetrahedra/tetra_cuts.h"

#include <cmath>
#include <numbers>

namespace devuzu6 {

namespace {

using C4 = std::array<double, 4>;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// A pair that coincides at every corner of a tetrahedron (every band with
// itself at q = 0) has no line where the two bands cross, and its double
// delta delta(E(k) - E_F) delta(E'(k+q) - E_F), the inverse of a vanishing
// angle between the bands, would be a meaningless huge number (1e12 ...
// 1e17): it adds nothing, as a band adds no transitions at q = 0, so the
// omega -> 0 limit of Im chi / omega keeps only real crossings.  Corners
// closer than this count as coinciding.
constexpr double kCoincide = 1e-8;

// One corner differing by more than kCoincide is enough to make the pair distinct, so bands that
// merely touch at some corners still count as a crossing.
bool coincide(const std::array<double, 4>& ek, const std::array<double, 4>& eq) {
    for (int c = 0; c < 4; ++c)
        if (std::fabs(ek[at(c)] - eq[at(c)]) > kCoincide) return false;
    return true;
}

}  // namespace

// Corner weights for the surface where e1 - e2 + omega vanishes, restricted to the pieces that the
// cut at ef leaves. The difference is taken to each piece, integrated there as a delta function,
// and the piece's weights are folded back to the four original corners. With no pieces the result
// is zero.
std::array<double, 4> TTR_RESWGT(const C4& e1, const C4& e2, double ef, double omega, double v) {
    C4 w{};
    C4 d{};
    for (int c = 0; c < 4; ++c) d[at(c)] = e1[at(c)] - e2[at(c)] + omega;
    const tetrahedra::TetraCut cut = tetrahedra::TTR_CUT2(e1, ef, e2, ef, v, 1, 0);
    for (int p = 0; p < cut.npieces; ++p) {
        const auto& piece = cut.pieces[at(p)];
        C4 dp{};
        for (int c = 0; c < 4; ++c) {
            const auto& x = cut.points[at(piece[at(c)])];
            // The difference is linear inside the tetrahedron, so its values at the piece's
            // corners follow from the three coordinates x. At x = (0.5, 0, 0) it is the mean of
            // d[0] and d[1].
            dp[at(c)] = d[0] + (d[1] - d[0]) * x[0] + (d[2] - d[0]) * x[1] + (d[3] - d[0]) * x[2];
        }
        const tetrahedra::CornerWeights k = tetrahedra::TTR_INTSEL(dp, 0.0, cut.volumes[at(p)], 'T', 'W');
        for (int c = 0; c < 4; ++c) {
            const auto& x = cut.points[at(piece[at(c)])];
            // The four factors add up to 1, so folding back preserves the total weight. A piece
            // corner at x = (0.5, 0, 0) gives half of its weight to corner 0 and half to corner 1.
            w[0] += (1.0 - x[0] - x[1] - x[2]) * k.dw[at(c)];
            for (int n = 1; n < 4; ++n) w[at(n)] += x[at(n - 1)] * k.dw[at(c)];
        }
    }
    return w;
}

// Returns one record per coarse k point and star member, filled by a single pass over the fine
// tetrahedra. Failed consistency checks only write a message; the weights are returned all the
// same.
ChiWeights CHITET(const ChiWeightInput& in, const Vec3& q, double omega) {
    const ChiBands& cb = *in.bands;
    const TbIntegration& ti = *in.integration;
    const kmesh::QTables& t = *in.q;
    const ChiWindow& win = in.window;
    const tetrahedra::BandPassMeshes& m = ti.meshes;
    const int N = win.N(), nspin = win.nspin;
    const double ef = in.efermi, delta = in.broad;

    ChiWeights out;
    out.N = N;
    out.nk = m.coarse.points;
    out.nstar = t.NSTAR;
    out.delta = delta;
    out.omega = omega;
    out.records.assign(at(out.nk * out.nstar), ChiWeightRecord(N));

    const tetrahedra::BandPassBands& bands = cb.bands;
    // Spins alternate inside the band index: with nspin = 2, band 3 of spin 1 is read at 2 * 2 + 1
    // = 5.
    const auto energy = [&](int b, int s, int kw) { return bands.on_weights_mesh((b - 1) * nspin + s, kw); };
    const double scale = 2.0 * std::numbers::pi / m.lattice_constant;
    const Vec3 qa{scale * q[0], scale * q[1], scale * q[2]};
    const double vol = tetrahedra::fine_tetrahedron_volume(m);
    // With six tetrahedra per cell each cell makes 24 corner contributions, so if every corner has
    // a record the weights w add up to 1 before the spin factor. On a 2 x 2 x 2 mesh wc is 1/192.
    const double wc = 1.0 / (24.0 * m.coarse.div[0] * m.coarse.div[1] * m.coarse.div[2]);
    std::array<int, 3> ratio{};
    // The fine divisions must be whole multiples of the coarse ones, because the coarse cell is
    // found below by integer division. For 12 over 4 the ratio is 3, and fine cell 7 lies in
    // coarse cell 2.
    for (int d = 0; d < 3; ++d) ratio[at(d)] = m.fine.div[at(d)] / m.coarse.div[at(d)];

    // The record of a coarse grid point, none when it has no point or class.
    auto record = [&](int i1, int i2, int i3) -> ChiWeightRecord* {
        const int ik = m.coarse.at(i1, i2, i3), j = t.KSTGRID(i1, i2, i3);
        if (ik < 1 || ik > out.nk || j < 1 || j > out.nstar) return nullptr;
        return &out.at(ik, j);
    };
    // The integration weight: a quarter of a coarse tetrahedron per corner.
    for (int i3 = 0; i3 < m.coarse.div[2]; ++i3)
        for (int i2 = 0; i2 < m.coarse.div[1]; ++i2)
            for (int i1 = 0; i1 < m.coarse.div[0]; ++i1)
                for (const auto& tet : m.corners)
                    for (const auto& o : tet)
                        if (ChiWeightRecord* r = record(i1 + o[0], i2 + o[1], i3 + o[2])) r->w += wc;

    const tetrahedra::FineInCoarse geometry = tetrahedra::fine_in_coarse(m, "<DELTET>:: INTERNAL ERROR: W=0", "CHITET");
    bool warned_omega = false;
    for (const tetrahedra::FineInCoarse::Pair& pair : geometry.pairs) {
        // A slot stays null when its coarse corner has no record, and share then drops that
        // corner's part without moving it to the others.
        std::array<ChiWeightRecord*, 4> slot{};
        const auto& ctet = m.corners[at(pair.coarse_shape)];
        for (int i = 0; i < 4; ++i) {
            const auto& o = ctet[at(i)];
            slot[at(i)] = record(pair.cell[0] / ratio[0] + o[0], pair.cell[1] / ratio[1] + o[1], pair.cell[2] / ratio[2] + o[2]);
        }
        const tetrahedra::CornerInterpolation& beta = geometry.interpolation(pair);
        // Share a corner quantity of the fine tetrahedron out to a field of
        // the coarse corners' records.
        auto share = [&](const C4& Q, auto field) {
            for (int i = 0; i < 4; ++i) {
                if (!slot[at(i)]) continue;
                double s = 0.0;
                // The row of beta belongs to the coarse corner and the column to the fine one.
                // With beta[0][c] = 0.25 and beta[1][c] = 0.75, a value Q[c] = 0.4 adds 0.1 to the
                // first corner and 0.3 to the second.
                for (int c = 0; c < 4; ++c) s += beta[at(i)][at(c)] * Q[at(c)];
                field(*slot[at(i)]) += s;
            }
        };
        std::array<int, 4> kw{}, kq{};
        bands::Corners r{}, rq{};
        const auto& ftet = m.corners[at(pair.shape)];
        for (int c = 0; c < 4; ++c) {
            const int f1 = pair.cell[0] + ftet[at(c)][0], f2 = pair.cell[1] + ftet[at(c)][1], f3 = pair.cell[2] + ftet[at(c)][2];
            kw[at(c)] = pair.fine[at(c)];
            // The k+q index depends on the operation of this grid corner as well as on its
            // weights-mesh point, so two corners that share kw may still differ in kq.
            kq[at(c)] = t.ikqw(kw[at(c)], (*in.weight_operations)(f1, f2, f3));
            r[at(c)] = tetrahedra::position(m.fine, scale, f1, f2, f3);
            for (int x = 0; x < 3; ++x) rq[at(c)][at(x)] = r[at(c)][at(x)] + qa[at(x)];
        }
        for (int s = 1; s <= nspin; ++s)
            for (int b = win.nfirst; b <= win.nlast; ++b) {
                const int n = win.index(b, s);
                C4 ek{}, eq{};
                for (int c = 0; c < 4; ++c) {
                    ek[at(c)] = energy(b, s, kw[at(c)]);
                    eq[at(c)] = energy(b, s, kq[at(c)]);
                }
                bands::Vec3 vk{};
                // One velocity serves the whole tetrahedron, and it is reused for every partner
                // band below.
                bands::GETVEL(ek, r, vk);
                const tetrahedra::CornerWeights wk = tetrahedra::TTR_INTSEL(ek, ef, vol, 'B', 'W');
                share(wk.w, [n](ChiWeightRecord& x) -> double& { return x.WB(n, 1); });
                share(wk.dw, [n](ChiWeightRecord& x) -> double& { return x.WB(n, 3); });
                // These totals are taken once per band and spin, outside the partner loop. v2
                // stays a sum of DOS times squared velocity, not divided by the total DOS, and
                // goes into the plasma frequency in that form.
                out.dos_f += wk.dos;
                for (int a = 0; a < 3; ++a) out.v2[at(a)] += wk.dos * vk[at(a)] * vk[at(a)];
                const tetrahedra::CornerWeights wq = tetrahedra::TTR_INTSEL(eq, ef, vol, 'B', 'W');
                share(wq.w, [n](ChiWeightRecord& x) -> double& { return x.WB(n, 2); });
                share(wq.dw, [n](ChiWeightRecord& x) -> double& { return x.WB(n, 4); });
                for (int sp = 1; sp <= nspin; ++sp)
                    for (int bp = win.nfirst; bp <= win.nlast; ++bp) {
                        const int np = win.index(bp, sp);
                        C4 eqp{}, x{};
                        double xsum = 0.0;
                        bool below = false, above = false;
                        for (int c = 0; c < 4; ++c) {
                            eqp[at(c)] = energy(bp, sp, kq[at(c)]);
                            // The energy denominator at each corner. A value of exactly zero sets
                            // both below and above, so a surface through a corner counts as a
                            // change of sign.
                            x[at(c)] = ek[at(c)] - eqp[at(c)] + omega;
                            xsum += std::fabs(x[at(c)]);
                            below = below || x[at(c)] <= 0.0;
                            above = above || x[at(c)] >= 0.0;
                        }
                        // The Lindhard weights divide by this difference, so a pair whose four
                        // values are all nearly zero takes the other branch. A band with itself at
                        // q = 0 and omega = 0 has x = 0 throughout and goes there.
                        if (xsum > 1e-5) {
                            const tetrahedra::LindhardWeights3 k = tetrahedra::TTR_LIND1(ek, eqp, ef, omega, vol);
                            C4 k1l{}, k2l{};
                            for (int c = 0; c < 4; ++c) {
                                // Turns 1/x into x / (x^2 + delta^2), the real part of 1/(x + i
                                // delta). With delta non-zero the factor is 0 at x = 0, 0.5 at |x|
                                // = delta, and close to 1 far from resonance.
                                const double L = x[at(c)] * x[at(c)] / (delta * delta + x[at(c)] * x[at(c)]);
                                k1l[at(c)] = k[0][at(c)] * L;
                                k2l[at(c)] = k[1][at(c)] * L;
                            }
                            share(k[0], [n, np](ChiWeightRecord& y) -> double& { return y.X6(n, np, 1); });
                            share(k[1], [n, np](ChiWeightRecord& y) -> double& { return y.X6(n, np, 2); });
                            share(k1l, [n, np](ChiWeightRecord& y) -> double& { return y.X6(n, np, 5); });
                            share(k2l, [n, np](ChiWeightRecord& y) -> double& { return y.X6(n, np, 6); });
                        } else {
                            // The two bands coincide after the shift: the
                            // Lindhard quotient becomes the Fermi-level weight.
                            if (std::fabs(omega) > 1e-10 && !warned_omega) {
                                engine::write_line("<CHITET>: CASE OMEGA.NE.0");
                                warned_omega = true;
                            }
                            const tetrahedra::CornerWeights dq = tetrahedra::TTR_INTSEL(eqp, ef, vol, 'B', 'W');
                            C4 p{}, mp{};
                            for (int c = 0; c < 4; ++c) {
                                // Half the mean of the two bands' Fermi-level weights. When ek and
                                // eqp are equal, both terms are the same and p is half of either
                                // one.
                                p[at(c)] = 0.25 * (wk.dw[at(c)] + dq.dw[at(c)]);
                                mp[at(c)] = -p[at(c)];
                            }
                            share(mp, [n, np](ChiWeightRecord& y) -> double& { return y.X6(n, np, 3); });
                            share(p, [n, np](ChiWeightRecord& y) -> double& { return y.X6(n, np, 4); });
                        }
                        bands::Vec3 vq{};
                        bands::GETVEL(eqp, rq, vq);
                        double g = 0.0;
                        // The squared length of the velocity difference, constant over the
                        // tetrahedron, so it can multiply the finished corner weights.
                        for (int a = 0; a < 3; ++a) g += (vk[at(a)] - vq[at(a)]) * (vk[at(a)] - vq[at(a)]);
                        // A delta function in x contributes only if x changes sign between
                        // corners. At omega = 0 the first two X4 fields stay untouched, and the
                        // static limit is carried by fields 3 and 4.
                        if (xsum > 1e-5 && below && above && std::fabs(omega) >= 1e-10) {
                            const C4 R = TTR_RESWGT(ek, eqp, ef, omega, vol);
                            C4 gR{};
                            for (int c = 0; c < 4; ++c) gR[at(c)] = g * R[at(c)];
                            share(R, [n, np](ChiWeightRecord& y) -> double& { return y.X4(n, np, 1); });
                            share(gR, [n, np](ChiWeightRecord& y) -> double& { return y.X4(n, np, 2); });
                        }
                        // The static weights do not use omega and are therefore filled at each
                        // frequency. The coincidence test must come before TTR_CHI1, which would
                        // otherwise be given bands without a crossing line.
                        if (tetrahedra::bands_may_cross(ek, eqp) && !coincide(ek, eqp)) {
                            const C4 R0 = tetrahedra::TTR_CHI1(ek, eqp, ef, vol);
                            C4 gR{};
                            for (int c = 0; c < 4; ++c) gR[at(c)] = g * R0[at(c)];
                            share(R0, [n, np](ChiWeightRecord& y) -> double& { return y.X4(n, np, 3); });
                            share(gR, [n, np](ChiWeightRecord& y) -> double& { return y.X4(n, np, 4); });
                        }
                    }
            }
    }

    // The spin factor.
    const double spin = 2.0 / nspin;
    for (ChiWeightRecord& r : out.records) {
        r.w *= spin;
        for (double& x : r.x6) x *= spin;
        for (double& x : r.wb) x *= spin;
        for (double& x : r.x4) x *= spin;
    }
    out.dos_f *= spin;
    for (double& v : out.v2) v *= spin;

    // The same sums from the band integration of the weight mesh.
    tetrahedra::BandWeights weights;
    // The comparison has to follow the spin scaling above. For a DOS of 20 the accepted difference
    // is about 2e-5.
    const bands::TtrvelResult check = TTRVEL(ef, 1, ti, bands, weights);
    // The band integration takes a level on a corner energy as the mean of
    // the weights just below and above it, so the two sums may part by a
    // few 1e-7 of the DOS at such a level without either being wrong.
    if (std::fabs(check.dost - out.dos_f) >= 1e-10 + 1e-6 * std::fabs(check.dost)) engine::write_line("<CHITET> WRONG DOS");
    // dv is a squared distance, so its limit of 1e-10 corresponds to a velocity-square difference
    // of 1e-5.
    double dv = 0.0;
    for (int a = 0; a < 3; ++a) dv += (check.v2t[at(a)] - out.v2[at(a)]) * (check.v2t[at(a)] - out.v2[at(a)]);
    if (dv >= 1e-10) engine::write_line("<CHITET> WRONG VEL");

    for (int a = 0; a < 3; ++a)
        out.plasma[at(a)] = 13.6058 * std::sqrt(8.0 * std::numbers::pi * std::max(out.v2[at(a)], 0.0) / ti.volume);
    using kernels::format_E;
    engine::write_line(" Calculated average square of electron velocities:");
    engine::write_line(" <Vx^2>=" + format_E(out.v2[0], 14, 7) + " ; <Vy^2>=" + format_E(out.v2[1], 14, 7) +
                       " ; <Vz^2>=" + format_E(out.v2[2], 14, 7));
    engine::write_line(" Calculated bare plasma frequencies (in units eV):");
    engine::write_line(" om_p^x=" + format_E(out.plasma[0], 14, 7) + " ; om_p^y=" + format_E(out.plasma[1], 14, 7) +
                       " ; om_p^z=" + format_E(out.plasma[2], 14, 7));
    return out;
}

}  // namespace devuzu6
