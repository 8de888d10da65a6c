/*
 * Builds the input of a driver for one shell with index l and sort 1, ready to use once the
 * constructor returns. The constructor allocates the correlation tables, enters a single run over
 * all spin-orbitals, generates the mesh and copies the scalar choices into the settings. A test
 * then changes runs or info lines through the setters, which keep the stored counts in step with
 * the lists. The history path belongs to the object, and its file is removed when the object goes.
 */
#pragma once
// One correlated shell as the impurity step hands it to a driver: the
// shell's settings, its problem matrices and the mesh.

#include "impsolvers/drivers.h"

#include "engine/testing/unique_temp_path.h"
#include "hubfile/hub_state.h"

#include <cmath>
#include <filesystem>
#include <numeric>

namespace impsolvers::testing {

struct DriverShell {
    int l = 0, n = 0;
    zivazo::hub::CorrTables corr;
    impurity::ShellProblem p;
    impurity::ImpurityEnergies e;  // the energy sums the drivers that take them add to
    DriverSettings s;
    std::vector<cplx> z;
    std::vector<double> w;
    std::filesystem::path history = engine::testing::unique_temp_path("sbm-history");

    DriverShell(int l_, int solver, int nspin, int grid, int last, double temp = 0.02, int npol = 1) : l(l_), n(4 * l_ + 2) {
        auto& c = corr;
        for (auto* t : {&c.solver, &c.imprun, &c.npol, &c.sigmai, &c.implev, &c.dcount, &c.impinf, &c.ninfo})
            *t = zivazo::hub::ShellTable<int>(l, 1, 0);
        c.aconst = zivazo::hub::ShellTable<double>(l, 1, 0.5);
        c.kstates = zivazo::hub::ShellTable<std::vector<std::vector<int>>>(l, 1, {});
        c.impinfo = zivazo::hub::ShellTable<std::vector<std::string>>(l, 1, {});
        c.solver(l, 1) = solver;
        c.npol(l, 1) = npol;
        // Writes into imprun and kstates, so it has to follow the allocation of these tables
        // above.
        set_runs({identity()});
        for (int k = 0; k <= last; ++k) {
            // Grid 2 gives the points i (2k + 1) pi T; other grids give even steps on the real
            // axis, for last = 4 the points -1, -0.5, 0, 0.5, 1. The max keeps last = 0 from
            // dividing by zero and leaves the one point -1.
            z.push_back(grid == 2 ? cplx(0.0, (2 * k + 1) * M_PI * temp) : cplx(-1.0 + 2.0 * k / std::max(last, 1), 0.0));
            w.push_back(1.0);
        }
        p = impurity::ShellProblem(l, last, std::max(npol, 1), 1, 1);
        s.nspin = nspin;
        s.grid = grid;
        s.temp = temp;
        s.obnd = 4.0;
        s.nmsc = last;
        // Assigned after the loop has filled z and w; points added to them later need not reach s.
        s.z = z;
        s.w = w;
        s.sbm_history = history;
    }
    ~DriverShell() { std::filesystem::remove(history); }

    std::vector<int> identity() const {
        std::vector<int> k(static_cast<std::size_t>(n));
        std::iota(k.begin(), k.end(), 1);
        return k;
    }
    void set_runs(std::vector<std::vector<int>> runs) {
        // The count is taken before the move, which may leave runs empty.
        corr.imprun(l, 1) = static_cast<int>(runs.size());
        corr.kstates(l, 1) = std::move(runs);
    }
    void set_info(std::vector<std::string> lines) {
        corr.ninfo(l, 1) = static_cast<int>(lines.size());
        corr.impinfo(l, 1) = std::move(lines);
    }
    // Lines can be edited in place here, but adding or removing one does not update ninfo;
    // set_info does both.
    std::vector<std::string>& info() { return corr.impinfo(l, 1); }
};

}  // namespace impsolvers::testing
