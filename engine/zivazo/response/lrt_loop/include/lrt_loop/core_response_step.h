#pragma once
// LRT_DELCOR: the first-order change of the soft core density, added to the
// spherical component of every pair's output density (the working
// DROFILE).  Each included core state is found again in the spin-averaged
// spherical ground-state potential; its level shift is the expectation
// value of the spin-averaged spherical first-order potential, its
// first-order functions solve the inhomogeneous radial equation, and
// (2R·dR + 2Q·dQ)·occupation/NSPIN/√4π is the density change of each spin.

#include "lrt_loop/response_file_set.h"

#include "lrt_scf/first_order.h"
#include "lrt_scf/spherical_potential.h"
#include "scfsetup/radial_meshes.h"

#include <functional>
#include <string>
#include <vector>

namespace lrt_chi {

struct CoreStateEntry {
    int n = 1, l = 0, j2 = 1;  // 2j
    double occupation = 0.0;   // electrons
    double energy = 0.0;       // Ry, the table's level
    bool included = true;
};

struct CoreSort {
    double znuc = 0.0;
    double zcor = 0.0;  // the deep-core count, for the report
    bool soft = false;  // only soft-core sorts take part
    std::string name;
    std::vector<CoreStateEntry> states;
};

struct CoreStepInputs {
    const lrt_scf::ResponseGeometry* geo = nullptr;  // atoms, sorts, spins, mesh, sphere radii
    int nptb = 1, my_lowest = 2, my_highest = 2;
    std::function<int(int my, int iptb)> activity;
    bool delrad = true;   // "delrad" on or auto
    bool delcor = false;  // "delcor" on
    std::vector<CoreSort> sorts;  // by sort, 0-based
    // The spherical ground-state potential V(r) (Ry) at point x of a sort
    // and spin (0-based).
    std::function<double(int x, int sort, int spin)> v0;
    // The spherical first-order potentials DELVZERO kept (l = 0 component).
    const lrt_scf::SphericalResponse* spherical = nullptr;
    std::vector<std::string> sort_name;   // the report's headings
    std::function<char(int my)> letter;
    std::function<void()> check_abort;    // the run's abort-file check
};

void LRT_DELCOR(const CoreStepInputs& in, ResponseFileSet& files);

}  // namespace lrt_chi
