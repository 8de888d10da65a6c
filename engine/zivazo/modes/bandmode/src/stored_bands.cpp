/*
 * Prepares the settings for reading stored band energies and has BND_GETENR put them straight into
 * the band pass's arrays. Both functions do their work only when the file name's mode is 2;
 * otherwise the settings carry just the mode and the arrays stay as they were.
 */
#include "bandmode/stored_bands.h"

#include "bands/enrfile_reader.h"
#include "keyinput/records.h"

#include <span>

namespace bandmode {

bands::EnrRun stored_bands_settings(const BandModeRun& d, std::string_view project, int nband1) {
    bands::EnrRun run;
    run.enrmode = enr_mode(d.task.enrname);
    if (run.enrmode != 2) return run;
    run.enrname = d.task.enrname;
    run.project = zivazo::trimmed(project);
    const auto& ini = d.ini;
    run.natom = ini.natom;
    run.nsort = ini.nsort;
    run.nspin = ini.nspin;
    run.norbs = ini.norbs;
    run.natsort.assign(static_cast<std::size_t>(ini.nsort), 0);
    for (int a = 0; a < ini.natom; ++a) {
        // Sort numbers are stored from 1 but counted from 0: atoms of sorts 0, 1, 1 give is = {1,
        // 2, 2} and natsort = {1, 2}.
        run.is.push_back(ini.sort_of(a) + 1);
        ++run.natsort[static_cast<std::size_t>(ini.sort_of(a))];
    }
    for (const auto& s : ini.sorts) run.lmaxb.push_back(s.lmaxb);
    run.nkapp1 = ini.nkap.empty() ? 1 : ini.nkap[0];
    run.nband1 = nband1;
    return run;
}

void read_stored_bands(const BandModeRun& d, std::string_view project, BandPassWork& work) {
    bands::EnrRun run = stored_bands_settings(d, project, work.nband(1));
    if (run.enrmode != 2) return;
    // The mesh for weights of panel 1; a run without one weighs on the band
    // list itself.
    const auto& mesh = !d.kmesh.XKW.empty() && !d.kmesh.XKW[0].empty() ? d.kmesh.XKW[0] : d.kmesh.XKP.at(0);
    for (const auto& k : mesh) run.kptw.push_back({k[0], k[1], k[2]});
    bands::BandPassArrays& a = work.arrays();
    bands::EnrTargets out;
    // The spans view the pass's own storage, so it must not be resized before the read ends.
    out.ebndw = std::span<double>(a.EBNDW.data);
    out.ld = static_cast<int>(a.EBNDW.extent.at(0));
    out.ebndjw = std::span<double>(a.EBNDJW.data);
    out.ldj = static_cast<int>(a.EBNDJW.extent.at(0));
    bands::BND_GETENR(run, out);
}

}  // namespace bandmode
