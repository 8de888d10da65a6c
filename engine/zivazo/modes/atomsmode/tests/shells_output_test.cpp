// The shells method's energies (closed forms of the s shell) and its atomic
// density of states: every filling's block integrates to the number of its
// states.

#include "atomsmode/shells_output.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace atoms_mode {
namespace {

namespace fs = std::filesystem;

clustersolver::RatFile shell(int l, std::array<double, 4> slater, double eps, int nfill, int nfluc, double chem) {
    clustersolver::RatFile f;
    f.ctrl.method = 20;
    f.ctrl.orbmom = 0;
    f.shel.Lorb = l;
    f.shel.Slater = slater;
    const int n = 4 * l + 2;
    f.shel.ImpLev.assign(static_cast<std::size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) f.shel.ImpLev[static_cast<std::size_t>(i + n * i)] = eps;
    f.shel.FillWindow.assign(static_cast<std::size_t>(n + 1), 0);
    for (int k = 0; k <= n; ++k) f.shel.FillWindow[static_cast<std::size_t>(k)] = std::abs(k - nfill) <= nfluc;
    f.shel.fill = nfill;
    f.shel.kfrm = 1;
    f.shel.chem = chem;
    f.shel.damp = 0.01;
    f.mesh.temp = 0.05;
    f.path = "case.rat";
    return f;
}

// s shell, level eps, U = F0, one electron: Etot = eps - mu,
// dEtot/dn = eps + U/2 - mu, Ekin = (eps - mu) n, V_SU(N) = U (2n - 1)/2.
TEST(ShellsOutput, EnergiesOfTheSShell) {
    const double eps = -0.4, u = 1.0, mu = 0.1;
    std::ostringstream log;
    const std::vector<cplx> mesh = {{0.0, 0.5}};
    const clustersolver::RatFile f = shell(0, {u, 0, 0, 0}, eps, 1, 1, mu);
    SolverResult r = RAT_SHELLS(f, mesh, log);
    const ShellEnergies e = RAT_SHELLS_ETOT(f, r, log);
    double n = 0.0;
    for (int i = 0; i < 2; ++i) n += r.g.B(i, i, 0).real();
    EXPECT_NEAR(e.etot, eps - mu, 1e-12);
    ASSERT_TRUE(e.dedn.has_value());
    EXPECT_NEAR(*e.dedn, eps + u / 2 - mu, 1e-12);
    EXPECT_NEAR(e.ekin, (eps - mu) * n, 1e-12);
    EXPECT_NEAR(e.vsun, u * (2 * n - 1) / 2, 1e-12);
    EXPECT_NEAR(*e.vdc, *e.dedn - (eps - mu), 1e-12);
    // Without a neighbour filling (three electrons in an s shell) dEtot/dn
    // is undefined, not half an energy.
    std::ostringstream log2;
    const clustersolver::RatFile g = shell(0, {u, 0, 0, 0}, eps, 2, 1, mu);
    const ShellEnergies e2 = RAT_SHELLS_ETOT(g, RAT_SHELLS(g, mesh, log2), log2);
    EXPECT_FALSE(e2.dedn.has_value());
    EXPECT_NE(log2.str().find(" dEtot/dn         =     undefined"), std::string::npos) << log2.str();
    // A single filling has no transitions: refused before the Green function.
    const clustersolver::RatFile h = shell(0, {u, 0, 0, 0}, eps, 1, 0, mu);
    try {
        RAT_SHELLS(h, mesh, log2);
        ADD_FAILURE();
    } catch (const engine::RunStop& x) {
        EXPECT_NE(x.message().find("no two neighbouring fillings"), std::string::npos) << x.message();
    }
}

TEST(ShellsOutput, AdsfileBlocksIntegrateToTheStateCounts) {
    const fs::path dir = fs::temp_directory_path() / ("ads_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "case.ads").string();
    std::ofstream(path) << "stale\n";
    std::ostringstream log;
    const clustersolver::RatFile f = shell(1, {1.0, 0.5, 0, 0}, -0.2, 1, 1, 0.0);
    const SolverResult r = RAT_SHELLS(f, std::vector<cplx>{{0.0, 0.5}}, log);
    taskfiles::AdsSettings ads;
    ads.n = 40000;
    for (int j = 0; j <= ads.n; ++j) ads.energy.push_back(-20.0 + 40.0 * j / ads.n);
    RAT_SHELLS_GRID(path, ads, f, r);
    std::ifstream in(path);
    std::string line;
    std::map<int, double> integral;
    std::map<int, int> rows;
    double prevw = 0.0, prevd = 0.0;
    bool data = false;
    while (std::getline(in, line)) {
        if (line.find("<SECTION=DATA>") != std::string::npos) data = true;
        if (!data || line.empty() || line[0] == '!' || line.find('<') != std::string::npos) continue;
        std::istringstream s(line);
        double nel = 0.0, w = 0.0, d = 0.0;
        s >> nel >> w >> d;
        const int k = static_cast<int>(std::lround(nel));
        if (rows[k]++ > 0) integral[k] += 0.5 * (d + prevd) * (w - prevw);
        prevw = w;
        prevd = d;
    }
    ASSERT_EQ(rows.size(), 3u);
    const double states[3] = {1, 6, 15};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(rows[k], ads.n + 4);
        // The Lorentzian tails beyond +-20 Ry hold about 2 damp / (pi 20) of each level.
        EXPECT_NEAR(integral[k] / states[k], 1.0, 1e-3) << k;
    }
    // Refused: no width, and an automatic mesh without intervals.
    clustersolver::RatFile g = f;
    g.shel.damp = 0.0;
    EXPECT_THROW(RAT_SHELLS_GRID(path, ads, g, r), engine::RunStop);
    taskfiles::AdsSettings none;
    none.n = 0;
    none.energy = {0.0};
    try {
        RAT_SHELLS_GRID(path, none, f, r);
        ADD_FAILURE();
    } catch (const engine::RunStop& s) {
        EXPECT_NE(s.message().find("nenrads = 0"), std::string::npos) << s.message();
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace atoms_mode
