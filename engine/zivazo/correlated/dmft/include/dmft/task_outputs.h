#pragma once
// The task outputs of the DMFT pass: the orbital characters of the window
// poles (fat bands) and the fat-band and density-of-states files, written in
// every DMFT iteration from the bands with the self-energy.  The files have
// the band pass's layout; the bands written are cut to the DMFT window, and
// every state counts with the real part of its band weight.

#include "bands/band_characters.h"
#include "bands/frsfile_writer.h"
#include "bands/task_output.h"
#include "dmft/lattice_pass.h"
#include "dmft/sphere_sums.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace harmonics {
struct RotationData;
}
namespace numkernels {
struct SpaceGroup;
}

namespace dmft {

struct PassTaskFiles {
    const bandmode::BandTaskSettings* task = nullptr;
    const bands::WriterStructure* structure = nullptr;
    bands::WriterKPoints kpoints;
    std::filesystem::path fat_file, dos_file, frs_file;
    // The band pass's spin vectors of its bands, for a Fermi surface with
    // spin fields (empty when the band method forms none).
    bands::SpinFieldTable spin;
    const numkernels::SpaceGroup* group = nullptr;       // the partial DOS's average
    const harmonics::RotationData* rotations = nullptr;
    // Tight binding: the matrix row (from 1) of orbital lm = l(l+1) + m + 1
    // of an atom in a spin, 0 outside the model's basis.
    std::function<int(int lm, int atom, int spin)> tb_row;
    // LMTO: the band-pass coefficients of a point read into lmto.arrays
    // (made before the points and freed after them), and the sphere
    // overlaps of the valence panel.
    SphereSumInputs lmto;
    bands::FatOverlaps overlaps;
    std::function<void()> open_coefficients, close_coefficients;
    std::function<void(int k)> read_coefficients;
    // The characters of the window poles at the slot the writers read, one
    // record per k-point over every state of the spectrum (zero outside the
    // window), in the band pass's fat-band record layout.
    std::string characters_path;
    std::unique_ptr<bands::FatRecordFile> characters;

    bool fat() const { return task && task->tasks.fat > 0; }
    bool dos() const { return task && task->tasks.dos > 0; }
    bool frs() const { return task && task->tasks.frs > 0; }
    bool img() const { return task && task->tasks.img > 0; }
    // Characters are formed for a fat-band, DOS or image file that asks for
    // them.
    bool forms_characters() const { return (fat() || dos() || img()) && task->fatdata != 0; }
    int coefficients_of = 0;  // the point whose LMTO coefficients were read last
};

// The slot whose characters and real band energies the writers read: the
// extra slot NW + 1 of the real-axis and Matsubara schemes, slot 0 of the
// others.
int task_slot(const PassContext& c);

// The character records of a lattice pass start empty: one record per
// point and slot, NKPT slot + k.
void open_characters(PassContext& c, PassTaskFiles& f);

// Whether the characters of slot iw are kept: the slot the fat-band and DOS
// writers read, and with an image that asks for them every mesh slot.
bool keeps_characters(const PassContext& c, const PassTaskFiles& f, int iw);

// VUR_FTBFAT: after VUR_GRFBND(k, iw) the characters of every state of
// point k from its (conjugate) left and right orbital components.
void VUR_FTBFAT(PassContext& c, PassTaskFiles& f, int k, int iw);

// VUR_LMTFAT: the same from the head and tail coefficients of the window
// poles with the sphere overlaps of the valence panel.
void VUR_LMTFAT(PassContext& c, PassTaskFiles& f, int k, int iw);

// VUR_WRIFAT: FATFILE from the real band energies the lattice pass left,
// the bands inside the task's window around chem and inside the DMFT window.
void VUR_WRIFAT(PassContext& c, PassTaskFiles& f);

// VUR_WRIDOS: DOSFILE, the k-sum of the static weights at every energy of
// the mesh (each prints its " EF,TOS,DOS=" line) with the partial densities
// of states of the window states.  A mesh whose ends coincide is replaced by
// one unit around chem rounded to a tenth (the window bands' range when chem
// is 0).  The k-sum weights afterwards are those of the last energy: the
// drivers compute them anew before they use them.
void VUR_WRIDOS(PassContext& c, PassTaskFiles& f);

// VUR_IMGFAT: the characters of point k at mesh slot i after its pole
// record in IMGFILE, for the bands nlo..nhi, in the layout of the fat-band
// file's records.
void VUR_IMGFAT(const PassContext& c, const PassTaskFiles& f, std::string& out, int k, int i, int nlo, int nhi);

// VUR_WRIFRS: FRSFILE from the real band energies the lattice pass left,
// the bands inside the task's window around chem, with velocities from the
// pass's energies or the band pass's spin vectors.
void VUR_WRIFRS(PassContext& c, PassTaskFiles& f);

}  // namespace dmft
