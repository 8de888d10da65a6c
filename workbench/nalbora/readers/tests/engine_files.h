// Result files written by the engine's own writers, for reading them back:
// fcc copper (one atom, a few cubic harmonics and plane waves) for the
// density and potential files, and Cu3Au (two sorts, four atoms) for the
// atomic-data and band task files.  The value functions that fill the files
// are public, so that a test can form the expected values itself.
#pragma once

#include <array>
#include <complex>
#include <span>
#include <string>
#include <vector>

#include "bands/task_output.h"
#include "density/density_file.h"
#include "scfsetup/atmfile.h"

namespace nalbora::readers::testing {

using cplx = std::complex<double>;

// ---------------------------------------------------------------- copper

inline constexpr double kCopperAlat = 6.8219;  // bohr
inline constexpr double kCopperSmt = 2.40;     // bohr, below touching (2.412)
inline constexpr int kCopperNr = 98;
// The kept harmonics of the cubic site: l = 0 and l = 4 with m = -4, 0, 4.
inline constexpr std::array<int, 4> kCopperHarmonics = {1, 17, 21, 25};

double copper_radius(int i);  // the exponential mesh, 0 at i = 0
// Radial function of harmonic h (index into kCopperHarmonics), spin k and
// block o (all from 0) at radius r.
cplx copper_sphere(int o, int k, int h, double r);
double copper_core(int k, double r);
// Plane waves: G (units of 2 pi / a) and the first and second coefficients.
std::vector<std::array<double, 3>> copper_plane_waves();
cplx copper_coefficient(int o, int k, int g);
cplx copper_second_coefficient(int o, int k, int g);

// The density file content of spin-polarised fcc copper with `norbs` blocks.
density::DensityFileContent copper_density(int norbs);

// ---------------------------------------------------------------- Cu3Au

inline constexpr double kCu3AuAlat = 7.0865;  // bohr

// The atomic-data input: Au (sort 1, lmax 3) at the corner, Cu (sort 2,
// lmax 2) on the face centres; two tail energies, the second without f.
scfsetup::AtmFileInput cu3au_atoms();
// The principal number the writer must report for (l, sort): the last tail
// energy that carries the orbital wins.
int cu3au_principal(int l, int sort);

// The structure as the band task writers report it (spin-polarised,
// collinear).
bands::WriterStructure cu3au_writer_structure();

// Band energies along the path G-X-M (nine k-points, six bands per spin).
// With E_F = 0.6 and the window E_F - 0.5 .. E_F + 0.3 the bands 4 to 6
// are the window bands: band 3 lies wholly below 0.1, band 6 reaches below
// 0.9.
inline constexpr int kCu3AuBands = 6;
inline constexpr int kCu3AuPathPoints = 9;
inline constexpr int kFirstWindowBand = 4;
inline constexpr int kWindowBands = 3;
inline constexpr double kCu3AuFermi = 0.6;
double cu3au_band(int b, int s, int ik);
std::array<double, 3> cu3au_path_point(int ik);

// The fat-band scratch records: orbital values that name their position in
// the record, and atom weights.
class Cu3AuFat : public bands::FatRecords {
public:
    static cplx orbital(std::size_t index, int ik);
    static double atom_weight(std::size_t index, int ik);
    void read_orbital(int ik, std::span<cplx> record) const override;
    void read_atom(int ik, std::span<double> record) const override;
};
// The value of (atom, l, element e of the (2l+1)^2 block, band, spin) in
// the scratch record of spin pair `pair` (all from 1 except e).
cplx cu3au_orbital(const bands::WriterStructure& s, int atom, int l, int e, int band, int spin, int ik, int pair = 1);

// FATFILE of Cu3Au along the path, written by BND_WRIFAT; norbs 2 gives the
// four spin pairs of a spin-orbit run.
void write_cu3au_fat(const std::string& path, int fatdata, int norbs = 1);

// FATFILE of Cu3Au on the symmetry-reduced cube mesh 2 x 2 x 2: the 27 mesh
// points fold onto the kCubeIrreducible points of the sorted index triples
// (the permutations of the axes), so the head counts fewer k-points than
// the file carries blocks.  Energies and scratch records are those of the
// path file at the irreducible point's number.
inline constexpr int kCubeIrreducible = 10;
// The irreducible point (1..kCubeIrreducible) of mesh point (i1, i2, i3).
int cu3au_cube_point(int i1, int i2, int i3);
std::array<double, 3> cu3au_cube_kpoint(int ik);
void write_cu3au_fat_cube(const std::string& path, int fatdata);

// DOSFILE of Cu3Au on a mesh of kDosIntervals intervals from -0.8 to 1.2 Ry,
// written by BND_WRIDOS with orbital blocks (fatdata 1) or without (0).
// The tetrahedron integration is stood in for by cu3au_tos/cu3au_dos and
// the density-of-states weight cu3au_dos_weight of each state and k-point.
inline constexpr int kDosIntervals = 20;
double cu3au_mesh_energy(int i);
double cu3au_tos(int s, double e);
double cu3au_dos(int s, double e);
double cu3au_dos_weight(int band, int spin, int ik, double e);
void write_cu3au_dos(const std::string& path, int fatdata, int norbs = 1);

// FRSFILE of Cu3Au on the cube mesh 2 x 2 x 2 (27 points, each its own
// k-point), four bands per spin whose energies are linear in k with the
// velocities cu3au_velocity: every tetrahedron gives that velocity back.
// E_F = 0.3 and the window 0.0 .. 0.6 keep bands 2 and 3.
inline constexpr double kFrsFermi = 0.3;
inline constexpr double kFrsStep = 0.25;  // mesh step, units of 2 pi / a
double cu3au_frs_band(int b, int s, const std::array<int, 3>& point);
std::array<double, 3> cu3au_velocity(int b, int s);
// The spin vector of band b and spin block s at mesh point p (0..26) of the
// spin-orbit file.
std::array<double, 3> cu3au_spin(int b, int s, int p);
// With norbs 2 the file is that of a spin-orbit run with spin fields
// (frsvec 2): its head announces one channel of twice the window bands.
// A k-grid other than the cube (Dirs, Klst) gives the band-list layout over
// the same 27 points.
void write_cu3au_frs(const std::string& path, int frsvec, int norbs = 1, int kgrid = bandmode::KGRID_CUBE);

std::string read_text(const std::string& path);
void write_text_file(const std::string& path, const std::string& text);

}  // namespace nalbora::readers::testing
