#pragma once
// WRIFRS: the older engine's Fermi-surface file of the tight-binding band
// pass: the band energies and band velocities at every point of the closed
// box of the tetrahedron mesh, (ndiv(1) + 1) (ndiv(2) + 1) (ndiv(3) + 1)
// points, for drawing Fermi surfaces.  The velocity at a point is the mean
// of the gradients over the corner tetrahedra the box holds there (eight
// inside, four on a face, two on an edge, one at a corner), which for a
// smooth band is the central difference inside and the one-sided one on
// the faces.  The file is formed first and replaces any earlier one at once.

#include "results/result_bands.h"
#include "results/result_layout.h"
#include "tbbands/tb_band_pass.h"
#include "tetrahedra/band_pass.h"

#include <array>
#include <filesystem>

namespace devuzu6 {

struct FrsFileSettings {
    std::filesystem::path file;
    std::array<int, 3> ndiv{}, ndiw{};
    double efermi = 0.0;
    // The drawing cube (internal units): three edges and the offset.
    std::array<Vec3, 4> cube{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0.5, 0.5, 0.5}};
    // The tetrahedron mesh: its steps (units 2 pi / a) and the irreducible
    // point of every box point.
    tetrahedra::TetraGrid mesh;
    double alat = 1.0;
    const bands::WriterStructure* structure = nullptr;
};

// The mean velocity (Ry bohr) of state j at box point (i1, i2, i3).
Vec3 box_velocity(const FrsFileSettings& s, const ResultBands& bands, int j, int i1, int i2, int i3);
Vec3 box_velocity(const FrsFileSettings& s, const TbBandPass& pass, int j, int i1, int i2, int i3);

// The file from any pass's bands (all nb of every spin).
void write_frs_file(const FrsFileSettings& s, const ResultBands& bands);

void WRIFRS(const FrsFileSettings& s, const TbBandPass& pass);

}  // namespace devuzu6
