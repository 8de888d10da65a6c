/*
 * Turns the solved band energies into integrated quantities: state counts at an energy, the Fermi
 * level and the velocity integrals. The band pass must have filled both energy tables first;
 * integration_bands checks them against the tetrahedron meshes and packs them for the integrators.
 * The Fermi search reuses the integrator as its trial function. The Fermi level and the velocities
 * also have an overload that takes ready-made bands in place of a band pass.
 */
#include "tbbands/band_velocities.h"

#include "engine/run_stop.h"
#include "tetrahedra/fermi_search.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"

#include <string>

namespace devuzu6 {

tetrahedra::BandPassBands integration_bands(const TbBandPass& pass, const TbIntegration& in) {
    // The energy tables are indexed by irreducible point, so a differing count would pair
    // tetrahedra with energies of other points or run past a table.
    if (in.meshes.coarse.points != pass.points(MESH_MAIN) || in.meshes.fine.points != pass.points(MESH_WEIGHT))
        engine::stop_in("TTRINT", {"The band pass solved " + std::to_string(pass.points(MESH_MAIN)) + " and " +
                                       std::to_string(pass.points(MESH_WEIGHT)) + " k-points, the tetrahedron meshes have " +
                                       std::to_string(in.meshes.coarse.points) + " and " +
                                       std::to_string(in.meshes.fine.points) + " irreducible points."});
    tetrahedra::BandPassBands b;
    // nband leaves out the spin, while states() is the number of energies per k-point: 4 orbitals
    // with 2 spins give nband 4 and 8 energies a point.
    b.nband = pass.n();
    b.on_tetrahedron_mesh = {pass.emain, pass.states()};
    b.on_weights_mesh = {pass.eweight, pass.states()};
    return b;
}

tetrahedra::LevelCount TTRINT(double e, int report, const TbBandPass& pass, const TbIntegration& in,
                              tetrahedra::BandWeights& weights) {
    return tetrahedra::BND_TTRINT(e, report, in.meshes, in.settings, integration_bands(pass, in), weights,
                                  pass.settings().memory);
}

double tb_fermi_level(double e0, const TbBandPass& pass, const TbIntegration& in, tetrahedra::BandWeights& weights) {
    return fermi_level(e0, pass.model().fill, in, integration_bands(pass, in), weights, pass.settings().memory);
}

// The bands are taken as given here: the comparison of point counts sits in integration_bands, so
// a caller with its own tables must match them to in.meshes.
double fermi_level(double e0, double electrons, const TbIntegration& in, const tetrahedra::BandPassBands& bands,
                   tetrahedra::BandWeights& weights, engine::MemoryBook* memory) {
    // Each trial is a full integration at e, handed the caller's weights object; the search sees
    // the state count and the density of states.
    auto count = [&](double e) {
        const tetrahedra::LevelCount c = tetrahedra::BND_TTRINT(e, 0, in.meshes, in.settings, bands, weights, memory);
        return tetrahedra::TrialCount{c.tos, c.dos};
    };
    const tetrahedra::FermiSearchResult r = tetrahedra::TTR_EFERMI(e0, electrons, 100, 1e-9, 0.8, count);
    // Bands lying between the two far-out energies are empty at the first and full at the second,
    // which gives the range a filling must fall in.
    if (r.status == tetrahedra::FermiSearchStatus::limit_reached) {
        // The usual cause is a filling the bands cannot hold: say what they hold.
        const double low = count(-1e6).tos, high = count(1e6).tos;
        engine::stop_in("EFERMI_SEARCH",
                        {"No Fermi level gives the filling fill = " + zivazo::trimmed(kernels::format_F(electrons, 14, 6)) +
                             " electrons (HOPFILE's fill, else the INIFILE's);",
                         "the bands hold from " + zivazo::trimmed(kernels::format_F(low, 14, 6)) + " to " +
                             zivazo::trimmed(kernels::format_F(high, 14, 6)) + " electrons: give a filling within them."},
                        "THE EXCEEDING OF ITMAX IN EFERMI_SEARCH");
    }
    return r.ef;
}

bands::TtrvelResult TTRVEL(double e, int report, const TbBandPass& pass, const TbIntegration& in,
                           tetrahedra::BandWeights& weights) {
    return TTRVEL(e, report, in, integration_bands(pass, in), weights);
}

bands::TtrvelResult TTRVEL(double e, int report, const TbIntegration& in, const tetrahedra::BandPassBands& bands,
                           tetrahedra::BandWeights& weights) {
    bands::TtrvelInputs t;
    // These pointers refer into in, which outlives the call below.
    t.meshes = &in.meshes;
    t.settings = &in.settings;
    t.bands = bands;
    t.volume = in.volume;
    t.rotations = in.rotations;
    t.irgrp = in.irgrp;
    const bands::TtrvelResult r = bands::BND_TTRVEL(e, report, t, weights);
    // A velocity that could not be solved for would enter the sums as zero.
    if (r.singular_tetrahedra > 0)
        engine::stop_in("TTRVEL", {"The band velocity of " + std::to_string(r.singular_tetrahedra) +
                                       " tetrahedra of the weight mesh has no solution (GETVEL);",
                                   "the velocity sums and plasma frequencies would be wrong."});
    return r;
}

}  // namespace devuzu6
