#pragma once
// The response files of the shared test cell (lrt_scf's response_cell.h):
// sizes from its geometry, every pair's files under one stem in `dir`.

#include "lrt_loop/response_file_set.h"

#include <filesystem>
#include <string>

namespace lrt_chi::testing {

inline ResponseFileSetup file_setup(const lrt_scf::ResponseGeometry& g, const std::filesystem::path& dir,
                                    const std::string& stem) {
    ResponseFileSetup x;
    SphereSizes& s = x.spheres;
    s.natom = g.natom;
    s.nsort = g.nsort;
    s.nspin = g.nspin;
    s.norbs = g.norbs;
    for (int t : g.sort) s.sort_of.push_back(t + 1);
    s.lmaxv = g.ilsv;
    s.lmaxb.assign(static_cast<std::size_t>(g.nsort), 0);
    s.nrad = g.mesh->NRAD;
    for (int t = 0; t < g.nsort; ++t) {
        const auto r = g.mesh->radii(t);
        s.rmesh.emplace_back(r.begin(), r.end());
    }
    s.nradmax = g.mesh->NRADMAX;
    s.lmaxvmem = g.lmax();
    s.axmag.assign(static_cast<std::size_t>(g.nsort), {0, 0, 1});
    x.waves.nplw = x.waves.nplwmem = g.nplw();
    x.waves.gplw = g.gplw;
    x.waves.nspin = g.nspin;
    x.waves.norbs = g.norbs;
    x.name = [dir, stem](int, int, int unit) { return dir / (stem + ".u" + std::to_string(unit)); };
    return x;
}

}  // namespace lrt_chi::testing
