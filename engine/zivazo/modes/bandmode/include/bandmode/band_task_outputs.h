#pragma once
// The task outputs of a band pass: the orbital characters of panel 1's
// bands, stored per k-point while the pass runs, and after the panels the
// fat-band, density-of-states and Fermi-surface files, in that order.  At a
// self-consistent run level they are written before the Fermi search, so
// their windows and default meshes stand on the previous chemical potential,
// and the DOS mesh leaves the band weights of its last energy behind until
// the search rebuilds them.

#include "bandmode/band_pass_work.h"
#include "bandmode/zivazo_mode.h"
#include "bands/band_characters.h"
#include "bands/task_output.h"

#include <memory>
#include <string>

namespace bandmode {

class BandTaskOutputs {
public:
    // Refuses at once, before any band is solved, the task outputs this build
    // does not write.  `scratch` is the prefix of the pass's scratch files.
    BandTaskOutputs(const BandModeRun& run, BandPassWork& work, const potpar::ParameterArrays& parameters,
                    const std::string& scratch);
    ~BandTaskOutputs();
    BandTaskOutputs(const BandTaskOutputs&) = delete;
    BandTaskOutputs& operator=(const BandTaskOutputs&) = delete;

    // BND_LMTFAT after the band sums of k-point k of panel p (mode 0).
    void k_point(int k, int p);
    // BND_WRIFAT, BND_WRIDOS, BND_WRIFRS at the chemical potential `ef`.
    void write(double ef);

    // The characters are formed only when a fat-band or DOS task asks for them.
    bool forms_characters() const { return characters_ != nullptr; }
    // What the writers are given: the structure, panel 1's k-points and the
    // characters (null unless formed).
    const bands::WriterStructure& structure() const { return structure_; }
    const bands::WriterKPoints& kpoints() const { return kpoints_; }
    const bands::FatRecords* characters() const { return characters_.get(); }

private:
    const BandModeRun& run_;
    BandPassWork& work_;
    const potpar::ParameterArrays& parameters_;
    bands::WriterStructure structure_;
    bands::WriterKPoints kpoints_;
    bands::FatOverlaps overlaps_;
    std::string characters_path_;
    std::unique_ptr<bands::FatRecordFile> characters_;
};

// What the task writers cannot be given yet, refused before a band step
// spends its time on the bands: a DOS on k-point lines, lists or the
// drawing cube, which have no tetrahedra.
void refuse_unwritten_tasks(const BandTaskSettings& task, bool mesh_has_weights);

// The one-centre radial overlaps of the valence panel as the orbital
// characters of its bands use them.
bands::FatOverlaps valence_overlaps(const potpar::ParameterArrays& a);

// The structure as the task writers describe it: counts, sorts, the axis
// ratios and strain of the task-file vectors, and the valence basis.
bands::WriterStructure writer_structure(const BandModeRun& run);

}  // namespace bandmode
