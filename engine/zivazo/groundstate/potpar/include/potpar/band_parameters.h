#pragma once
// The closing step of a panel's parameter stage: the band window of the
// valence panel, the band-solution scratch files with their record lengths
// (valence panel only) and the table of band parameters on the run log.

#include "potpar/parameter_arrays.h"
#include "potpar/record_file.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace potpar {

struct BandFileSettings {
    int ipsi = 0, ipsk = 0;     // 1: file on its scratch unit, 2: under its own name
    int ifat = 0, idos = 0;     // fat-band / density-of-states tasks
    int fatdata = 1;            // 0 none, 1 orbital-resolved, 2 atom-resolved
    int frcpul = 0;             // Pulay forces: 0 none, 1 full, 2 fast
    int hub_scheme = 0;         // correlation scheme; 3 and above the DMFT schemes
    int ncorb = 0;              // correlated orbitals
    std::vector<int> nlmto, nadd;  // per panel
    std::vector<std::string> sort_names;  // 10 characters each
    std::string project;        // project string, for the "psi" and "psk" names
    std::function<std::string(int)> scratch_path;  // file-table name of a unit
};

struct BandWindow {
    std::vector<int> ibtop, iblow, nbwin;  // per panel
    int ibtop_fix = -1, iblow_fix = -1, nbwin_fix = -1;
};

// Record lengths in bytes of the band-solution files (64-bit).
struct BandRecordLengths {
    std::int64_t ne = 0, nc1 = 0, nb = 0, m = 0, q = 0;
    std::int64_t psi = 0, psk = 0, pulay = 0, characters = 0, correlated = 0, projections = 0;
};
BandRecordLengths band_record_lengths(const OrbitalSetup& setup, const BandFileSettings& files,
                                      const BandWindow& window);

// The open scratch files of the band pass, by unit.
using BandScratchFiles = std::map<int, std::unique_ptr<RecordFile>>;

void BND_BNDPAR(const StageContext& ctx, const BandFileSettings& files, BandWindow& window,
                BandScratchFiles& scratch, int ipan);

}  // namespace potpar
