#pragma once
// The two structure-constant steps of the LMTO loop, run once before the
// iterations: "Strmsh" (the lattice lists, the tail-energy check and the
// Bloch-summed structure constants of every panel's k-points, cached in
// CONFILE) and "Scrcon" (the screening constants and, for the real-space
// representation, the screened constants cached in FTRFILE).

#include "lattice/screening.h"
#include "lattice/strmsh.h"
#include "lattice/vecgen.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "structure/structure_record.h"

#include <filesystem>
#include <vector>

namespace bandmode {

// What the steps take from the run besides INIFILE and STRFILE.
struct StructureConstantFiles {
    int confile_mode = lattice::kConfileNone;   // CONFILE status of the storage check
    std::filesystem::path confile;
    std::filesystem::path madelung;
    int ftr_mode = 0;                           // FTRFILE status of the storage check
};

// What the steps leave for the band pass.  `setup` points into `geometry`
// and `lists`, so the object is not copied once filled.
struct StructureConstants {
    lattice::LatticeInput geometry;
    lattice::LatticeLists lists;
    lattice::StrmshSetup setup;
    lattice::ScreeningConstants screening;

    StructureConstants() = default;
    StructureConstants(const StructureConstants&) = delete;
    StructureConstants& operator=(const StructureConstants&) = delete;
};

// The tail energies of every panel (Rydberg) as INIFILE holds them.
std::vector<std::vector<lattice::cplx>> tail_energies(const zivazo::IniSettings& ini);

// Step "Strmsh": VECGEN, STRMSH_TAILCHK, STRMSH.  `xkp` holds each panel's
// k-points (units of 2 pi / par).
void strmsh_step(zivazo::RunState& run, const zivazo::IniSettings& ini, const zivazo::StructureRecord& str,
                 const std::vector<std::vector<lattice::Vec3>>& xkp, const StructureConstantFiles& files,
                 StructureConstants& out);

// Step "Scrcon": ALPCON, then SCRCON.  The screened real-space constants
// need the cluster tables, which this build does not make: a run that asks
// for them stops saying so.
void scrcon_step(zivazo::RunState& run, const zivazo::IniSettings& ini, const StructureConstantFiles& files,
                 StructureConstants& sc);

}  // namespace bandmode
