#pragma once
// The IMG task of the DMFT pass: IMGFILE rewritten with its control echo,
// the sections that fix its k-points, the poles of the lattice Green
// function at every frequency and k-point, and the spectral function
// A(k, w) = -Im 1/(z + mu - E + i eta) / pi of the bands along the task's
// high-symmetry lines as a surface, a colour map and line widths.

#include "bands/task_settings.h"
#include "bands/task_output.h"

#include <complex>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace dmft {

struct ImageInputs {
    const bandmode::BandTaskSettings* task = nullptr;  // the IMGFILE settings and the shared task settings
    const bands::WriterStructure* structure = nullptr;
    std::filesystem::path file;
    int nspin = 1, norbs = 1;
    int nlo = 1, nhi = 0;                 // the output bands, inside the DMFT window
    double chem = 0.0;
    std::span<const std::complex<double>> zfrq;  // the current mesh, 0..nfrq
    std::vector<bands::Vec3> kpoints;     // the task's k-points, Cartesian (2 pi / a)
    const tetrahedra::TetraGrid* cube = nullptr;  // the point numbers of the cube grid, when the k-grid is Cube
    // The complex band energy of state e at k-point k and slot i.
    std::function<std::complex<double>(int e, int k, int i)> energy;
    // The partial characters of point k at slot i for the output bands,
    // appended after the point's pole record (none when empty).
    std::function<void(std::string& out, int k, int i)> characters;
};

// VUR_SETIMG.  A path point that is not the k-point the list holds in its
// place stops the run: "<VUR_SETIMG>:: Wrong k-point generated!".
void VUR_SETIMG(const ImageInputs& in);

}  // namespace dmft
