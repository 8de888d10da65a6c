#pragma once
// Test support: a cell of atoms with one exponential radial mesh per sort and
// every (l, m) up to LMAXV allowed, with the density and potential arrays
// allocated.

#include "density/data_files.h"
#include "density/representation.h"
#include "radial/mesh.h"
#include "scfsetup/radial_meshes.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace density::testing {

struct Cell {
    Layout layout;
    SiteComponents comps;
    scfsetup::RadialMeshes meshes;
    std::vector<double> smt;
    DensityArrays rho;
    PotentialArrays pot;
};

// One sort per entry of smt; atoms_of_sort atoms each; nrad intervals of step h.
inline Cell make_cell(std::vector<double> smt, int lmax, int nspin = 1, int norbs = 1, int nrad = 600,
                      double h = 0.02, int atoms_per_sort = 1, int nplw = -1) {
    Cell c;
    const int nsort = static_cast<int>(smt.size());
    c.smt = smt;
    Layout& lay = c.layout;
    lay.NSORT = nsort;
    lay.NATOM = nsort * atoms_per_sort;
    lay.NSPIN = nspin;
    lay.NORBS = norbs;
    lay.NRADMAX = nrad;
    lay.NPLW = nplw;
    lay.LMAXV.assign(static_cast<std::size_t>(nsort), lmax);
    lay.NRAD.assign(static_cast<std::size_t>(nsort), nrad);
    for (int t = 0; t < nsort; ++t)
        for (int k = 0; k < atoms_per_sort; ++k) lay.IS.push_back(t);
    std::vector<int> lmax_of_atom(static_cast<std::size_t>(lay.NATOM), lmax);
    c.comps = all_components(lmax_of_atom);

    scfsetup::RadialMeshes& m = c.meshes;
    m.nsort = nsort;
    m.NRADMAX = nrad;
    m.LMAXTVMX = std::max(lmax, 0) + 2;
    const std::size_t rows = static_cast<std::size_t>(nrad + 1);
    m.NRAD.assign(static_cast<std::size_t>(nsort), nrad);
    m.HRAD.assign(static_cast<std::size_t>(nsort), h);
    m.R.assign(rows * static_cast<std::size_t>(nsort), 0.0);
    m.DRDX = m.R;
    m.WRAD = m.R;
    m.RPOW.assign(rows * static_cast<std::size_t>((m.LMAXTVMX + 1) * nsort), 0.0);
    m.VSPH.assign(rows * static_cast<std::size_t>(nsort * nspin), 0.0);
    for (int t = 0; t < nsort; ++t) {
        const radial::RadialMesh rm = radial::make_radial_mesh(smt[static_cast<std::size_t>(t)], nrad, h);
        for (int i = 0; i <= nrad; ++i) {
            const double r = rm.r[static_cast<std::size_t>(i)];
            m.R[m.at(i, t)] = r;
            m.DRDX[m.at(i, t)] = rm.dr[static_cast<std::size_t>(i)];
            m.WRAD[m.at(i, t)] = 4.0 * 3.141592653589793 * r * r * rm.dr[static_cast<std::size_t>(i)];
            for (int l = 0; l <= m.LMAXTVMX; ++l)
                m.RPOW[static_cast<std::size_t>(i + (nrad + 1) * (l + (m.LMAXTVMX + 1) * t))] = std::pow(r, l);
        }
    }
    allocate_density(c.rho, lay, c.comps, m.VSPH, nullptr);
    allocate_potential(c.pot, lay, c.comps, nullptr);
    return c;
}

// A cell of two atoms (a cubic site at atom 1) and the frame of its density
// and potential files, for the file tests of every subsystem that reads them.
struct FileCase {
    testing::Cell cell;
    DataFileRun run;
};

inline FileCase make_case(const std::filesystem::path& path, int nplw, int nspin = 2, int norbs = 2) {
    FileCase f{testing::make_cell({2.1, 2.4}, 2, nspin, norbs, 20, 0.25, 1, nplw), {}};
    // Atom 1 keeps only the components a cubic site would: l = 0 and l = 2, m = ±2, 0.
    std::vector<bool> lmsym(9 * 2, false);
    lmsym[0] = lmsym[4] = lmsym[6] = lmsym[8] = true;
    for (int lm = 0; lm < 9; ++lm) lmsym[static_cast<std::size_t>(9 + lm)] = true;
    f.cell.comps = components_from_lmsym(2, 2, lmsym);
    f.cell.rho = {};
    f.cell.pot = {};
    DataFileRun& run = f.run;
    run.path = path;
    run.layout = &f.cell.layout;
    run.comps = &f.cell.comps;
    run.meshes = &f.cell.meshes;
    DensityFileContent& c = run.frame;
    c.a = {1, 0, 0, 0, 1, 0, 0, 0, 1.5};
    c.b = {1, 0, 0, 0, 1, 0, 0, 0, 2.0 / 3.0};
    c.par0 = 5.4;
    c.ctoa = 1.5;
    c.strain = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    c.strain_inv = c.strain;
    c.tau0 = {0, 0, 0, 0.5, 0.5, 0.75};
    c.tau = c.tau0;
    c.znuc = {26, 8};
    c.smt = {2.1, 2.4};
    c.axmag = {0, 0, 1, 0, 0, 1};
    c.nfft = {8, 8, 12};
    for (int g = 0; g <= nplw; ++g) {
        c.gplw.push_back(0.1 * g);
        c.gplw.push_back(-0.2 * g);
        c.gplw.push_back(1.0 / 3.0 * g);
    }
    c.nkap = 1;
    c.lmaxt = {2, 1};
    c.lmaxb = {2, 1};
    c.enu.assign(static_cast<std::size_t>(5 * nspin), -0.1);
    c.dnu.assign(c.enu.size(), -1.0);
    c.mnu.assign(5, 4);
    c.mqn.assign(5, 3);
    c.chem = 0.25;
    return f;
}

}  // namespace density::testing
