#pragma once
// Brillouin-zone integration of the band pass for one trial Fermi level:
// the electron count (TOS) and density of states (DOS) at the level, and the
// occupation and DOS weight of every state at every irreducible point of the
// tetrahedron mesh.  Two meshes of the same zone take part: the tetrahedron
// mesh, where the weights are wanted, and a finer weights mesh, where only
// band energies are known; each fine tetrahedron inside a coarse one hands
// its corner weights to the coarse corners by linear interpolation.

#include <array>
#include <span>
#include <string>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace tetrahedra {

struct FineInCoarse;

// Six tetrahedra per grid cell, four corners each, every corner three
// offsets 0 or 1 along the grid directions.
using CellCorners = std::array<std::array<std::array<int, 3>, 4>, 6>;

// One regular k-mesh of the zone.
struct TetraGrid {
    std::array<int, 3> div{0, 0, 0};
    // Irreducible point number (1..points; 0 = not used) of every grid point
    // (0:div1, 0:div2, 0:div3), first index fastest.
    std::vector<int> map;
    int points = 0;
    // Grid step vectors, Cartesian, in units of 2 pi / lattice constant.
    std::array<std::array<double, 3>, 3> step{};

    int at(int i1, int i2, int i3) const {
        return map[static_cast<std::size_t>(i1 + (div[0] + 1) * (i2 + (div[1] + 1) * i3))];
    }
    bool operator==(const TetraGrid&) const = default;
};

struct BandPassMeshes {
    TetraGrid coarse;  // ndiv, MAPV, NKV
    TetraGrid fine;    // ndiw, MAPW, NKW
    CellCorners corners{};
    double lattice_constant = 1.0;
    bool operator==(const BandPassMeshes&) const = default;
};

// Stops the run when the meshes cannot be integrated: a division below 1, a
// weights-mesh division that is not a multiple of the tetrahedron-mesh one
// (part of the zone would be left out without any check noticing), a point
// table of the wrong size or a point number outside 1..points.
void check_band_pass_meshes(const BandPassMeshes& meshes);

struct BandPassSettings {
    int bzint = 1;      // 0 "sttr", 1 "ttrs", 2 "gaus"
    double temp = 0.0;  // Fermi-function width (Ry); 0: none
    double gausbr = 0.015;
    int nspin = 1;
    int norbs = 1;
    int zone_mode = 0;  // 2 and 3: k-points along lines
    // States per level: 0 for electron bands (2 / nspin); phonon modes hold 1.
    double occupancy = 0.0;
    // The run keeps fewer operations than its structure (scfsetup::GroupSetup):
    // the states of a point share their weights over a wider range.
    bool below_structure = false;
};

// Band energies of the valence panel: value(state, point), state =
// spin + nspin (band - 1) from 1, leading dimension ld >= nband * nspin.
struct BandTable {
    std::span<const double> values;
    int ld = 0;
    double operator()(int state, int point) const {
        return values[static_cast<std::size_t>((state - 1) + ld * (point - 1))];
    }
};

struct BandPassBands {
    int nband = 0;
    BandTable on_weights_mesh;      // EBANDW, points 1..NKW
    BandTable on_tetrahedron_mesh;  // EBANDV, points 1..NKV
};

// WTOS(state, point), WDOS(state, point, component) with 13 components and
// their copies WTOS2, WDOS2; points 1..NKV, state leading dimension ld.  The
// integration writes WTOS, WTOS2 and component 1 of WDOS and WDOS2.
struct BandWeights {
    static constexpr int kDosComponents = 13;
    int ld = 0;
    int points = 0;
    std::vector<double> wtos, wdos, wtos2, wdos2;

    void resize(int ld_, int points_);
    double& tos(int state, int point) { return wtos[index(state, point)]; }
    double& dos(int state, int point) { return wdos[index(state, point)]; }
    double tos(int state, int point) const { return wtos[index(state, point)]; }
    double dos(int state, int point) const { return wdos[index(state, point)]; }
    std::size_t index(int state, int point) const {
        return static_cast<std::size_t>((state - 1) + ld * (point - 1));
    }
};

struct LevelCount {
    double tos = 0.0;
    double dos = 0.0;
    // A total that differs from the sum of its weights by 1e-7 or more; the
    // caller keeps count so that the run's summary can report it.
    bool tos_mismatch = false;
    bool dos_mismatch = false;
};

// The band-pass checks of a run: how many integrations had a total that
// disagreed with the sum of its weights.  The run keeps one and prints its
// line in the closing summary, so that a mismatch reported once in a long
// log is not lost.
struct WeightCheckTally {
    int integrations = 0;
    int tos_mismatches = 0;
    int dos_mismatches = 0;
    void record(const LevelCount& count);
    bool clean() const { return tos_mismatches == 0 && dos_mismatches == 0; }
    // " Tetrahedron weight checks failed: TOS in n, DOS in m of k integrations";
    // empty when clean.
    std::string summary_line() const;
};

// BND_TTRINT: quiet 0 prints " EF,TOS,DOS==" after any mismatch lines.
// memory, when given, books the moment table for the call.  geometry, when
// given and built for these meshes, is the placement of the fine
// tetrahedra (fine_in_coarse.h) that the call would otherwise work out.
LevelCount BND_TTRINT(double ef, int quiet, const BandPassMeshes& meshes, const BandPassSettings& settings,
                      const BandPassBands& bands, BandWeights& weights, engine::MemoryBook* memory = nullptr,
                      const FineInCoarse* geometry = nullptr);

}  // namespace tetrahedra
