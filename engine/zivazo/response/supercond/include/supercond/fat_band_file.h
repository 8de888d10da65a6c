#pragma once
// SUP_FATFILE, the SetFat step of the supra run: the phonon "bands" (the
// frequencies at the k-mesh's points) in the layout of a fat-band file,
// with the file's own task settings echoed (k-grid kind, meshes, window,
// drawing cube, high-symmetry lines, external points) and, when its
// FatData switch is on, every mode's partial character on every atom: the
// mode's linewidth weight and the products of the spherical components of
// its displacement.

#include "supercond/coupling_constants.h"
#include "supercond/supra_settings.h"
#include "supercond/supra_storage.h"
#include "taskfiles/task_shared.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace supercond {

struct FatFileInput {
    taskfiles::TaskShared task;              // what SUP_GETFAT read from the old file
    std::array<int, 3> ndiv{}, ndiw{};       // the tetrahedron and weights meshes of the run
    std::array<Vec3d, 3> strain{};           // the structure's strain matrix, [row][col]
    double btoa = 1.0, ctoa = 1.0;
    int nsort = 0;
};

// Solves the phonon problem at every point (the spectrum is returned), the
// per-mode coupling of channel 1 and writes FATFILE; nothing when the file
// is not asked for.  Modes below the threshold get no coupling and are
// reported on the run output ("Omegas skipped :").
PhononSpectrum SUP_FATFILE(const FatFileInput& fat, int natom, std::span<const Vec3d> qpoints,
                           std::span<const std::complex<double>> D, const CouplingInput& coupling,
                           const SuperconductivitySettings& sup, const std::vector<zivazo::OutputUnit>& units,
                           const SupraResultFile& file, const std::function<void(const std::string&)>& print);

}  // namespace supercond
