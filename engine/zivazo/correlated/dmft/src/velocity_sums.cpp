/*
 * Sums the Fermi-level quantities of the lattice pass's bands twice: the plain sums count each
 * state whole, the weighted ones scale it by its band weight zbndwt. VUR_TTRVEL gives the pass's
 * energies to bands::BND_TTRVEL, which returns the plain sums and leaves each state's own
 * contributions in w; the weighted sums are then built from w. With CharacterRows all this runs in
 * row numbering, so a lookup in the pass's tables must go through state(row, k), while w is
 * indexed by the row itself. The pass's energies and band weights must be in place before the
 * call.
 */
#include "dmft/velocity_sums.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace dmft {

namespace {

using kernels::format_F;

// One blank and a fixed-point field.
std::string F(double x, int w, int d) { return " " + format_F(x, w, d); }

std::string three(const char* a, const char* b, const char* c, const std::array<double, 3>& v) {
    return std::string(" ") + a + format_F(v[0], 14, 7) + b + format_F(v[1], 14, 7) + c + format_F(v[2], 14, 7);
}

// Turns each mean square velocity into a plasma frequency, the factor 13.6058 putting it in the eV
// that the headings of the report announce. With volume = 8 pi, <v^2> = 1 gives 13.6058 and <v^2>
// = 4 gives 27.2116. The volume must be positive, which VUR_TTRVEL checks before any sum.
std::array<double, 3> plasma(const std::array<double, 3>& v2, double volume) {
    std::array<double, 3> om{};
    for (int i = 0; i < 3; ++i) om[static_cast<std::size_t>(i)] = 13.6058 * std::sqrt(8.0 * std::numbers::pi * v2[static_cast<std::size_t>(i)] / volume);
    return om;
}

// Prints the weighted sums w as the calculated values and the plain sums b as the quasiparticle
// ones; mixing up the two would still print plausible numbers under the wrong heading.
void report(const PassContext& c, double ef, const VelocitySums& r) {
    const auto& z = c.pass.z;
    const double volume = c.bands.cell_volume;
    const bands::TtrvelResult& w = r.weighted;
    const bands::TtrvelResult& b = r.plain;
    engine::write_line(" EF,TOS,DOS=" + F(ef, 14, 7) + F(w.tost, 14, 7) + F(w.dost, 14, 7) + " Band TOS,DOS=" + F(b.tost, 12, 5) +
                       F(b.dost, 12, 5));
    // The separate up and down lines need exactly two spin channels and norbs == 1; otherwise only
    // the totals are printed.
    const bool spins = z.nspin == 2 && z.norbs == 1;
    if (spins) {
        const std::string gap(15, ' ');
        engine::write_line("    TUP,DUP==" + gap + F(w.toss[0], 14, 7) + F(w.doss[0], 14, 7));
        engine::write_line("    TDN,DDN==" + gap + F(w.toss[1], 14, 7) + F(w.doss[1], 14, 7));
        engine::write_line(" MM=TUP-TDN==" + gap + F(w.toss[0] - w.toss[1], 14, 7));
    }
    engine::write_line(" Calculated average square of electron velocities:");
    engine::write_line(three("<Vx^2>=", " ; <Vy^2>=", " ; <Vz^2>=", w.v2t));
    if (spins) {
        engine::write_line(three("<Ux^2>=", " ; <Uy^2>=", " ; <Uz^2>=", w.v2s[0]));
        engine::write_line(three("<Dx^2>=", " ; <Dy^2>=", " ; <Dz^2>=", w.v2s[1]));
    }
    engine::write_line(" Average square of quasiparticle velocities at Ef:");
    engine::write_line(three("<Vx^2>=", " ; <Vy^2>=", " ; <Vz^2>=", b.v2t));
    engine::write_line(" Calculated bare plasma frequencies (in eV):");
    engine::write_line(three("om_p^x=", " ; om_p^y=", " ; om_p^z=", plasma(w.v2t, volume)));
    if (spins) {
        engine::write_line(three("om_u^x=", " ; om_u^y=", " ; om_u^z=", plasma(w.v2s[0], volume)));
        engine::write_line(three("om_d^x=", " ; om_d^y=", " ; om_d^z=", plasma(w.v2s[1], volume)));
    }
    engine::write_line(" Quasiparticle plasma frequencies (in eV):");
    engine::write_line(three("om_p^x=", " ; om_p^y=", " ; om_p^z=", plasma(b.v2t, volume)));
    if (c.bands.harmonics.active) {
        bands::write_pairing_norms(c.bands.harmonics, b.etat);
        bands::write_pairing_norms(c.bands.harmonics, b.etat2);
    }
}

}  // namespace

// A null rows means that the spectrum's own numbering is used throughout. A non-null weights
// receives the per-state weights, numbered by state whether or not rows were given; quiet == 0
// prints the report.
VelocitySums VUR_TTRVEL(PassContext& c, double ef, int quiet, tetrahedra::BandWeights* weights, const CharacterRows* rows) {
    c.poll();
    const auto& p = c.pass;
    const auto& z = p.z;
    const int nbd = z.nbd();
    // Written as a negated comparison so that a NaN volume stops the run as well as a zero or
    // negative one.
    if (!(c.bands.cell_volume > 0.0))
        engine::stop_in("VUR_TTRVEL", {"The Fermi-surface sums need the volume of the cell."});
    // One row table serves both the valence-mesh and the weights-mesh energies below, which works
    // only if the two meshes have the same number of points.
    if (rows && (rows->nbd != nbd || rows->nkx != z.nkx || z.nkf != z.nkx))
        engine::stop_in("VUR_TTRVEL", {"The rows of the states are not those of the pass's spectrum on one mesh."});
    auto state = [rows](int row, int k) { return rows ? rows->state(row, k) : row; };
    // The energies by rows (the pass's own tables when the rows are the states).
    std::vector<double> row_energies, row_energies_fine;
    // The spans only view their data: the pass's tables here, or the two vectors above once rows
    // are given. Those vectors are therefore declared outside the branch, to outlive the call that
    // reads them.
    std::span<const double> ev = p.sums.ebndv.data(), ew = p.ebandf.data();
    if (rows) {
        row_energies.resize(ev.size());
        row_energies_fine.resize(ew.size());
        for (int k = 1; k <= z.nkx; ++k)
            for (int e = 1; e <= nbd; ++e) {
                // Bands run fastest, points after them: with nbd = 4, row 3 of point 2 lands at 2
                // + 4 * 1 = 6.
                const std::size_t i = static_cast<std::size_t>(e - 1) + static_cast<std::size_t>(nbd) * static_cast<std::size_t>(k - 1);
                row_energies[i] = p.sums.ebndv(state(e, k), k);
                row_energies_fine[i] = p.ebandf(state(e, k), k);
            }
        ev = row_energies;
        ew = row_energies_fine;
    }
    bands::TtrvelInputs in;
    in.meshes = &c.bands.meshes;
    in.settings = &c.bands.integration;
    in.bands.nband = z.nt();
    in.bands.on_tetrahedron_mesh = {ev, nbd};
    in.bands.on_weights_mesh = {ew, nbd};
    in.volume = c.bands.cell_volume;
    in.rotations = c.bands.rotations;
    in.irgrp = c.bands.irgrp;
    in.geometry = c.bands.geometry;
    // The harmonics norms, plain and with each state's band weight, without
    // the spin factor.
    in.harmonics = &c.bands.harmonics;
    // The callback is asked by row number, so it translates to the state before reading the
    // weight; without that, a row's energy would be paired with another state's weight.
    in.band_weight = [&p, state](int e, int k) { return p.sums.zbndwt(state(e, k), k).real(); };
    in.spin_factor_on_norms = false;
    tetrahedra::BandWeights w;
    w.resize(nbd, z.nkx);
    const engine::MemoryCharge charge(c.memory, engine::MemoryBook::megabytes(8.0 * 14.0 * static_cast<double>(w.wtos.size())),
                                      "VUR_TTRVEL");
    VelocitySums r;
    // The plain sums are the band pass's on the pass's energies; the
    // weighted ones take each state's share of them with its band weight g,
    // the per-point weights being the shares of the tetrahedron corners.
    r.plain = bands::BND_TTRVEL(ef, 1, in, w);
    // A flat tetrahedron has no velocity: the sums would silently miss it.
    if (r.plain.singular_tetrahedra > 0)
        engine::stop_in("VUR_TTRVEL",
                        {std::to_string(r.plain.singular_tetrahedra) +
                         " tetrahedra of the weights mesh are flat: the band velocities there have no solution."},
                        "<GETVEL>: SIMQ FAILS");
    bands::TtrvelResult& g = r.weighted;
    for (int k = 1; k <= z.nkx; ++k)
        for (int e = 1; e <= nbd; ++e) {
            // Spin runs fastest in the numbering: with nspin = 2, e = 1, 2, 3, 4 give s = 0, 1, 0,
            // 1. The spin is read off the row number, so a row must keep to states of one spin.
            const int s = (e - 1) % z.nspin;
            const double gw = p.sums.zbndwt(state(e, k), k).real();
            g.toss[static_cast<std::size_t>(s)] += gw * w.tos(e, k);
            g.doss[static_cast<std::size_t>(s)] += gw * bands::dos_plane(w, e, k, 0);
            // Plane 0 of the weights is the density of states; the velocity tensor takes planes 4
            // to 12, row by row, so i = 2, j = 1 reads plane 11.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    g.vvs[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] +=
                        gw * bands::dos_plane(w, e, k, 4 + 3 * i + j);
        }
    // Lets one formula serve both spin cases. With nspin = 1, last is 0 and 0.5 * (0.7 + 0.7) =
    // 0.7; with nspin = 2 the factor is 1 and the channels add up, 1 * (0.3 + 0.4) = 0.7.
    const double half = z.nspin / 2.0;
    for (int s = 0; s < z.nspin; ++s) {
        auto& vv = g.vvs[static_cast<std::size_t>(s)];
        // The tensor has to be symmetrised before its diagonal is copied to v2s, since the totals
        // v2t and vvt below are formed from these per-spin results.
        bands::symmetrise_velocities(in, vv);
        for (int i = 0; i < 3; ++i) g.v2s[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)] = vv[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)];
    }
    const std::size_t last = static_cast<std::size_t>(z.nspin - 1);
    g.tost = half * (g.toss[0] + g.toss[last]);
    g.dost = half * (g.doss[0] + g.doss[last]);
    for (std::size_t i = 0; i < 3; ++i) {
        g.v2t[i] = half * (g.v2s[0][i] + g.v2s[last][i]);
        for (std::size_t j = 0; j < 3; ++j) g.vvt[i][j] = half * (g.vvs[0][i][j] + g.vvs[last][i][j]);
    }
    if (quiet == 0) report(c, ef, r);
    // This has to follow the accumulation above, which still reads w by rows.
    if (rows && weights) {
        // Back to the spectrum's numbering.
        tetrahedra::BandWeights by_state;
        by_state.resize(nbd, z.nkx);
        // Each density-of-states component fills one plane of nbd * nkx values, so component q of
        // an entry lies q * plane further on.
        const std::size_t plane = static_cast<std::size_t>(nbd) * static_cast<std::size_t>(z.nkx);
        for (int k = 1; k <= z.nkx; ++k)
            for (int e = 1; e <= nbd; ++e) {
                // If state(1, k) is 2, the weights of row 1 move to entry 2 of that point. The
                // rows of a point must be a permutation of its states, or some entries would be
                // written twice and others not at all.
                const std::size_t from = w.index(e, k), to = w.index(state(e, k), k);
                by_state.wtos[to] = w.wtos[from];
                by_state.wtos2[to] = w.wtos2[from];
                for (std::size_t q = 0; q < static_cast<std::size_t>(tetrahedra::BandWeights::kDosComponents); ++q) {
                    by_state.wdos[to + q * plane] = w.wdos[from + q * plane];
                    by_state.wdos2[to + q * plane] = w.wdos2[from + q * plane];
                }
            }
        w = std::move(by_state);
    }
    if (weights) *weights = std::move(w);
    return r;
}

}  // namespace dmft
