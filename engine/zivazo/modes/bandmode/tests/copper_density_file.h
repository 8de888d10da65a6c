#pragma once
// Test support: the density file of a one-atom fcc copper cell (one sort,
// sphere radius 2, d basis), bound to a test cell, and a stored density of
// 1 in every component to start an iteration from.

#include "density/data_files.h"

#include "../../../groundstate/density/tests/sphere_fixture.h"

#include <cstddef>
#include <filesystem>

namespace bandmode::testing {

inline void bind_copper_file(density::DataFileRun& file, const density::testing::Cell& cell,
                             const std::filesystem::path& path, int nspin) {
    file.path = path;
    file.layout = &cell.layout;
    file.comps = &cell.comps;
    file.meshes = &cell.meshes;
    auto& c = file.frame;
    c.a = {0, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0};
    c.b = {-1, 1, 1, 1, -1, 1, 1, 1, -1};
    c.par0 = 6.8;
    c.strain = c.strain_inv = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    c.tau0 = c.tau = {0, 0, 0};
    c.znuc = {29};
    c.smt = {2.0};
    c.axmag = {0, 0, 1};
    c.nkap = 1;
    c.lmaxt = c.lmaxb = {2};
    c.enu.assign(static_cast<std::size_t>(3 * nspin), -0.1);
    c.dnu.assign(c.enu.size(), -1.0);
    c.mnu.assign(3, 4);
    c.mqn.assign(3, 3);
}

// Allocates `d` for the file's run, sets every sphere component to 1 and
// writes it as the stored density.
inline void write_uniform_density(const density::DataFileRun& file, density::DensityArrays& d) {
    density::RHOFILES(file, '!', 'A', d);
    for (auto& v : d.RHO_MT.data()) v = 1.0;
    density::RHOFILES(file, 'W', '!', d);
}

}  // namespace bandmode::testing
