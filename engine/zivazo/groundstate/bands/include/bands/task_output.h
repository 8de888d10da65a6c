#pragma once
// What the three task writers (fat bands, densities of states, Fermi
// surface) share: the structure and k-mesh data they echo, the header and
// control-echo lines, free-form records, and the orbital lists.

#include "bands/task_settings.h"
#include "bands/band_table.h"
#include "tetrahedra/band_pass.h"

#include <array>
#include <complex>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bands {

using bandmode::Vec3;
using cplx = std::complex<double>;

// The structure as the writers report it.
struct WriterStructure {
    int natom = 0;
    int nsort = 0;
    int nspin = 1;
    int norbs = 1;
    std::vector<int> is;       // sort of each atom, from 1
    std::vector<int> lmaxb;    // basis l cut-off of each sort (negative: none)
    std::vector<int> natsort;  // atoms of each sort
    int nkapp1 = 1;            // tail energies of the valence panel
    std::vector<std::string> sortname;
    double btoa = 1.0;
    double ctoa = 1.0;
    std::array<std::array<double, 3>, 3> strain{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // Per atom and l = 0..lmaxb of its sort: LSEL (1 when some tail energy
    // of the orbital is in the valence basis) and NPRINC (its principal
    // quantum number).  Build them with `basis_l_lists`.
    std::vector<std::vector<int>> lsel;
    std::vector<std::vector<int>> nprinc;

    int lmaxb_of_atom(int atom) const { return lmaxb[static_cast<std::size_t>(is[static_cast<std::size_t>(atom - 1)] - 1)]; }
};

// The basis of the valence panel, as LSEL and NPRINC need it.
struct BasisChannel {
    int l = 0;
    int atom = 1;
    int kappa = 1;
    int nnode = 0;
};
// Fills lsel and nprinc of `s` from the basis channels of the valence panel
// (listed in kappa order per atom and l; the last one in kappa order wins).
void basis_l_lists(WriterStructure& s, std::span<const BasisChannel> channels);

// The valence panel's k-points and the mesh that indexes them.
struct WriterKPoints {
    std::vector<Vec3> kpt;           // KPT(:, ik, 1), ik = 1..nk
    tetrahedra::TetraGrid mesh;      // NDIV, IKMAP (0: no point), QSTEP
    std::array<int, 3> ndiw{0, 0, 0};
    double alat = 1.0;
    // The k-vector of mesh point (0, 0, 0): minus the fourth cube vector on
    // a task's drawing cube, zero on the run's own mesh, so that a written
    // k-vector is the point whose energies follow it.
    Vec3 origin{0.0, 0.0, 0.0};

    int nk() const { return static_cast<int>(kpt.size()); }
    // IKMAP(i1, i2, i3), stopping the run (in `routine`) when the point has
    // no irreducible k-point: every point of a written mesh must have one.
    int mapped(int i1, int i2, int i3, std::string_view routine) const;
};

// Fat-band scratch records of the valence panel (written per k-point by the
// fat-band weights): orbital blocks (FATDATA true) or atom weights (atom).
class FatRecords {
public:
    virtual ~FatRecords() = default;
    // NFAT * norbs^2 * nband * nspin values, see the fat-band weights.
    virtual void read_orbital(int ik, std::span<cplx> record) const = 0;
    // natom * nband * nspin values, atom fastest, then band, then spin.
    virtual void read_atom(int ik, std::span<double> record) const = 0;
};

// What every band task file (FATFILE, DOSFILE, FRSFILE) is written from:
// its path, the task's settings, the structure and k-points of the writers,
// the valence panel's bands and the Fermi level.  A caller fills it once and
// each file's inputs start from it.
struct TaskFileInputs {
    std::filesystem::path file;
    const bandmode::BandTaskSettings* task = nullptr;
    const WriterStructure* structure = nullptr;
    const WriterKPoints* kpoints = nullptr;
    BandTable ebnd;  // valence panel
    double efermi = 0.0;
};

// Orbital characters are formed up to this l; blocks above are zero.
inline constexpr int kFatLmax = 3;

// NFAT: values per (spin pair, band, spin) in an orbital record, and the
// offset of the block of (atom, l) within them (-1 when l is not selected).
int fat_block_count(const WriterStructure& s);
int fat_block_offset(const WriterStructure& s, int atom, int l);

// Free-form records: items separated by blanks, a few to a line.
class FreeRecord {
public:
    explicit FreeRecord(std::string& out) : out_(out) {}
    ~FreeRecord();
    FreeRecord& operator<<(int v);
    FreeRecord& operator<<(double v);
    FreeRecord& operator<<(cplx v);
    FreeRecord& text(std::string_view t);

private:
    void item(const std::string& s);
    std::string& out_;
    int on_line_ = 0;
};

// Text blocks of the writers; each appends whole lines ending in LF.
std::string section_line(std::string_view tag, std::string_view title, int blanks = 15);
void append_line(std::string& out, std::string_view line);
// A control-echo line of three divisions: " nDiv(:)=", 3 x (I4, b), 6b and
// the 40-character label.
std::string divisions_line(std::string_view key, const std::array<int, 3>& d, std::string_view label);
// Lines 4 to 7 (k-grid, nDiv, nDiw, nDivDir) of the control echo; the
// nDivDir line only when `with_ndivdir`.
void append_kgrid_lines(std::string& out, const bandmode::BandTaskSettings& t, const WriterKPoints& k,
                        bool with_ndivdir);
void append_window_lines(std::string& out, const bandmode::BandTaskSettings& t);
// The FILE, CUBE, DIRS and KLST sections; `general_form` writes their
// numbers in the G form (G14.7, G12.5, G21.14) instead of the F form of the
// band-pass task files.
void append_file_sections(std::string& out, const bandmode::BandTaskSettings& t, const WriterStructure& s,
                          bool general_form = false);
// The sort names, five per line, and the LSEL and NPRINC records.
void append_sort_names(std::string& out, const WriterStructure& s);
void append_l_lists(std::string& out, const WriterStructure& s);
// An internal vector in the task file's representation.
Vec3 to_task_representation(const Vec3& v, const WriterStructure& s);

// Replaces the task file at once with the complete text.
void replace_task_file(const std::filesystem::path& file, const std::string& text);

}  // namespace bands
