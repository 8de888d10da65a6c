/*
 * Runs the optics task on the band pass of the current iteration. LMT_OPTRUN returns at once when
 * the opt file is off; otherwise it hands a callback to the loop's with_band_pass step, whose
 * input carries the bands, vectors and Fermi level. The callback checks that the bands fit the
 * tetrahedron meshes, settles the starting level, and lets the momentum pass feed k-points into
 * the running sums. The sums are finished only after that pass has returned.
 */
#include "scf/lmt_opt_run.h"

#include "bandmode/lmto_optics.h"
#include "bands/band_arrays.h"
#include "bands/band_window.h"
#include "engine/run_stop.h"
#include "optics_tb/optics_run.h"
#include "scf/ftb_band_run.h"

#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

void optics_on_band_pass(zivazo::RunState& run, OlderBandRun& d, const bandmode::LmtoOpticsInput& in) {
    if (!in.bands || !in.vectors || !in.ef)
        engine::stop_in("LMT_OPTRUN", {"The optics task needs the band pass of this iteration with the",
                                       "coefficients of every band of the valence panel."});
    const TbIntegration zone = zone_integration(d, "OPTTET");
    const bands::BandPassArrays& a = *in.bands;
    const int nband = a.counts().nband.at(0), nspin = d.ini.nspin, norbs = d.ini.norbs;
    const int ld = static_cast<int>(a.EBND.extent.at(0));
    const int nk = static_cast<int>(d.kmesh.XKP.at(0).size());
    // Band values are addressed with stride ld per k-point, so a differing coarse count would pair
    // energies with the wrong points, and a short EBNDW would be read past its end. With ld 20 and
    // 50 fine points EBNDW needs at least 1000 values.
    if (zone.meshes.coarse.points != nk || a.EBNDW.data.size() < at(ld) * at(zone.meshes.fine.points))
        engine::stop_in("LMT_OPTRUN", {"The band pass solved " + std::to_string(nk) + " k-points, the tetrahedron meshes have " +
                                           std::to_string(zone.meshes.coarse.points) + " and " +
                                           std::to_string(zone.meshes.fine.points) + " irreducible points."});
    OpticsBandSource source;
    source.integration = &zone;
    source.bands.nband = nband;
    source.bands.on_tetrahedron_mesh = {std::span<const double>(a.EBND.data.data(), at(ld) * at(nk)), ld};
    source.bands.on_weights_mesh = {a.EBNDW.data, ld};
    source.nspin = nspin;
    source.norbs = norbs;
    source.electrons = d.ini.fill;  // the valence electrons of the valence panel
    source.memory = &run.files.memory;

    // The search starts in the middle of a gap at the filling, if any, from
    // the band pass's level.
    const bands::BandTable table{source.bands.on_tetrahedron_mesh.values, ld, nband, nspin, norbs, nk};
    double ef = *in.ef;
    bands::GET_BAND_LIMITS(table, ef, d.ini.fill);
    OpticsSumRun sums(source, optics_settings(d), ef);
    VelocityMatrices v;
    // v is one buffer reused for every k, so its matrices must enter the sums before the next
    // point overwrites them.
    bandmode::lmto_momentum_pass(run, d, in, [&](int k, std::span<const cplx> dipk, std::span<const cplx> states, int rows) {
        OPT_DIPBND(dipk, states, rows, nspin, v);
        sums.add_point(k, v);
    });
    sums.finish();
}

}  // namespace

void LMT_OPTRUN(zivazo::RunState& run, OlderBandRun& d, const bandmode::LmtLoopSteps& newer) {
    // The task switch also stands for the odf task, which has its own driver.
    if (d.files.status("opt") == 0) return;
    if (!newer.with_band_pass) engine::stop_in("LMT_OPTRUN", {"The optics task found no band pass of this run."});
    newer.with_band_pass([&run, &d](const bandmode::LmtoOpticsInput& in) { optics_on_band_pass(run, d, in); });
}

}  // namespace devuzu6
