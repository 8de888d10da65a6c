#pragma once
// The Floquet results as the band mode's task files take them: the
// quasi-energies as a band table (state j of spin s is band j), the
// central-zone orbital density matrices of every state as fat-band records
// of the band mode's layout, the band window, and FATFILE.

#include "floquet/floquet_state.h"

#include "bands/band_characters.h"
#include "tetrahedra/band_pass.h"
#include "bands/band_table.h"
#include "bands/band_window.h"
#include "bands/dos_velocities.h"
#include "bands/dosfile_writer.h"
#include "bands/fatfile_writer.h"
#include "bands/frsfile_writer.h"

#include <array>
#include <memory>
#include <string>

namespace engine {
class MemoryBook;
}
namespace tbmodel {
struct FtbRun;
}

namespace floquet {

// FLO_EBAND as a band table of NFLO bands per spin.
bands::BandTable quasi_energy_table(const FloquetState& st);

// The fat-band scratch file of the Floquet step: one record per k-point of
// the main mesh with the blocks D(m1, m2) of every selected shell (atoms
// ascending, l ascending), spin pair, state and spin block.  The per-atom
// sums of the characters are the diagonals of the spin-diagonal pairs.
class FloquetFatRecords : public bands::FatRecords {
public:
    FloquetFatRecords(std::string path, const bands::WriterStructure& s, int nflo, int nk);
    void write(int k, std::span<const cplx> record) { file_.write_orbital(k, record); }
    void read_orbital(int k, std::span<cplx> record) const override { file_.read_orbital(k, record); }
    void read_atom(int k, std::span<double> record) const override;
    int values() const { return nfat_ * s_.norbs * s_.norbs * nflo_ * s_.nspin; }

private:
    const bands::WriterStructure& s_;
    int nflo_, nfat_;
    bands::FatRecordFile file_;
    mutable std::vector<cplx> buffer_;
};

// FLO_FTBFAT: record k of the scratch file from the eigenvectors that
// FLO_FTBEIG left in OFLO.  Nothing happens without a file (neither the fat
// bands nor the densities of states asked for) or with mode 1.
void FLO_FTBFAT(const FloquetState& st, const tbmodel::FtbRun& tb, const bands::WriterStructure& s, int k, int mode,
                FloquetFatRecords* out);

// The eigenvector column of state j of spin block s: the eigensolver puts
// the vectors of its blocks one block after the other (two blocks without
// spin-orbit coupling in a spin-polarised run), while the energies of the
// spins alternate.
int vector_column(const FloquetState& st, int s, int j);

// The central-zone rows of the LMTO form's eigenvectors (left in OMAT by
// FLO_LMTEIG): element (s' - 1) w + m - bndlow of column state_row(s, j)
// is the amplitude of window band m of spin s' in zone 0 of state j of
// spin block s.  The fat bands of a k-point need only these.
std::vector<cplx> central_zone_amplitudes(const FloquetState& st);

// The static bands' head (CLMB) and tail (CLMV) coefficients of one
// k-point as the band pass's coefficient record of every band holds them:
// the blocks of the heads, their energy derivatives and the tails one after
// another, in each band, spin, [spinor component,] tail energy, atom and
// lm, outermost first.
class StaticCoefficients {
public:
    StaticCoefficients(const bands::PanelBasis& basis, int nspin, int norbs, int nband);
    std::size_t record_length() const { return 2 * block_ + tail_block_; }
    // Head and tail of harmonic lm of atom a, tail energy kap, spinor
    // component c (the spin with norbs 1), band b and spin s of `record`.
    cplx head(std::span<const cplx> record, int lm, int a, int kap, int c, int b, int s) const {
        return record[index(0, lm, a, kap, c, b, s)];
    }
    cplx tail(std::span<const cplx> record, int lm, int a, int kap, int c, int b, int s) const {
        return record[index(2, lm, a, kap, c, b, s)];
    }

private:
    std::size_t index(int block, int lm, int a, int kap, int c, int b, int s) const;
    int nspin_, norbs_, nkap_;
    std::array<std::vector<std::size_t>, 2> atom_offset_;  // heads, tails
    std::array<std::size_t, 2> per_kap_{};
    std::size_t block_ = 0, tail_block_ = 0;
};

// What FLO_LMTFAT takes from the band pass besides the record.
struct LmtoFatInputs {
    const bands::PanelBasis* basis = nullptr;
    const bands::FatOverlaps* overlaps = nullptr;  // the valence panel's one-centre overlaps
    const bands::WriterStructure* structure = nullptr;
    const StaticCoefficients* layout = nullptr;
    engine::MemoryBook* memory = nullptr;  // the run's book, or none
};

// FLO_LMTFAT: record k of the scratch file for the LMTO form.  The
// central zone of a Floquet state is the combination of the window bands
// with the amplitudes `zone0` (central_zone_amplitudes of the k-point);
// its head and tail coefficients are the same combination of the static
// bands' ones in `record`, and its orbital density matrices are formed
// from them with the one-centre overlaps, as the band mode forms those of
// a band.  Nothing happens without a file.
void FLO_LMTFAT(const FloquetState& st, std::span<const cplx> zone0, std::span<const cplx> record,
                const LmtoFatInputs& in, int k, FloquetFatRecords* out);

// FLO_BAND_WINDOW: the states fully below ef + wlow and fully above
// ef + whigh at every k-point, with the band window's three log lines.
bands::BandWindow FLO_BAND_WINDOW(const FloquetState& st, double ef, double wlow, double whigh);

// FLO_WRIFAT: FATFILE through the band mode's writer, with the quasi-energies
// of the window E_F - WinBot .. E_F + WinTop.  A window with no state in it
// is refused naming the two keys, before the file is touched.
void FLO_WRIFAT(const FloquetState& st, bands::FatFileInputs in);

// What the tetrahedron integration of the quasi-energies needs besides them.
struct FloquetIntegration {
    const tetrahedra::BandPassMeshes* meshes = nullptr;
    tetrahedra::BandPassSettings settings;
    double volume = 1.0;
    // The bound of the meshes' velocities (made on first use), with which
    // the integration passes over the states that do not cross the level.
    bands::VelocityBound* velocity_bound = nullptr;
};

// FLO_TTRINT: the band pass's two-mesh tetrahedron integration over the
// quasi-energies at energy e, with its line " EF,TOS,DOS==" (F14.7): the
// number and density of states of both spins.  `weights` receives its
// occupation and density-of-states weights.
tetrahedra::LevelCount FLO_TTRINT(const FloquetState& st, const FloquetIntegration& in, double e,
                                  tetrahedra::BandWeights& weights);

// FLO_TTRVEL: the band pass's tetrahedron integration run over the
// quasi-energies of both meshes at energy e (silent): numbers and densities
// of states per spin, and the weights of every state and k-point.
bands::TtrvelResult FLO_TTRVEL(const FloquetState& st, const FloquetIntegration& in, double e,
                               tetrahedra::BandWeights& weights);

// FLO_WRIDOS: DOSFILE through the band mode's writer, every Floquet state
// of every k-point taking part, FLO_TTRINT's line printed at every energy; the projected densities of states come from
// the central-zone records.
void FLO_WRIDOS(const FloquetState& st, const FloquetIntegration& integration, bands::DosFileInputs in);

// FLO_WRIFRS: FRSFILE through the band mode's writer, the quasi-energies of
// the window and their velocities on the mesh.  The Floquet states carry no
// spin vector fields: that choice of the task file is refused.
void FLO_WRIFRS(const FloquetState& st, bands::FrsFileInputs in);

}  // namespace floquet
