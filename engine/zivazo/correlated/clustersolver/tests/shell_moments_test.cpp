// The shell moment files: the occupation and moment matrices of a shell
// count in its eigenbasis, their element counts, and the file that carries
// them to the cluster-state table.

#include "clustersolver/shell_moments.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace clustersolver {
namespace {

namespace fs = std::filesystem;

ShellSector p_shell(int n) {
    ShellHamiltonian h;
    h.l = 1;
    h.slater = {1.0, 0.6, 0.0, 0.0};
    h.level.assign(36, cplx(0.0, 0.0));
    h.orbmom = 0;
    return RAT_SHLHAMDIAG(h, n);
}

cplx element(const SparseOperator& op, int i, int j) {
    for (std::size_t e = 0; e < op.value.size(); ++e)
        if (op.row[e] == i && op.col[e] == j) return op.value[e];
    return 0.0;
}

// p^2: the Hund ground term 3P (nine levels, L = S = 1), then 1D (L = 2),
// then 1S: L^2 and S^2 are diagonal in every multiplet; the occupations of
// each level add up to 2.  The empty and the full shell carry no moments,
// and the full shell one occupation per spin-orbital.
TEST(ShellMomentFiles, MatricesCountsAndRecords) {
    std::ostringstream quiet;
    engine::set_output(&quiet);
    const fs::path dir = fs::temp_directory_path() / ("shlmom_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string base = (dir / "case.scr62").string();
    const ShellSector two = p_shell(2);
    // A stale file of the same name is replaced.
    std::ofstream(shell_state_file(base, 2)) << "left from an earlier run";
    const std::array<int, 7> counts = RAT_SHLMOMFILE(base, 1, two, 1e-6);
    const std::vector<SparseOperator> ops = RAT_SHLMOMFILE_READ(base, 2, 12, 15);
    EXPECT_FALSE(fs::exists(shell_state_file(base, 2)));  // read once, then removed
    int occ = 0;
    for (int k = 0; k < 6; ++k) occ += static_cast<int>(ops[static_cast<std::size_t>(k)].value.size());
    EXPECT_EQ(counts[0], occ);
    for (int q = 1; q < 7; ++q) EXPECT_EQ(counts[static_cast<std::size_t>(q)], static_cast<int>(ops[static_cast<std::size_t>(5 + q)].value.size()));
    for (int i = 1; i <= 15; ++i) {
        double n = 0.0;
        for (int k = 0; k < 6; ++k) n += element(ops[static_cast<std::size_t>(k)], i, i).real();
        EXPECT_NEAR(n, 2.0, 1e-12) << i;
        const double l2 = i <= 9 ? 2.0 : i <= 14 ? 6.0 : 0.0, s2 = i <= 9 ? 2.0 : 0.0;
        EXPECT_NEAR(element(ops[9], i, i).real(), s2, 1e-10) << i;
        EXPECT_NEAR(element(ops[10], i, i).real(), l2, 1e-10) << i;
    }
    // A higher storage threshold never stores more.
    const std::array<int, 7> coarse = RAT_SHLMOMFILE(base, 1, two, 0.3);
    for (std::size_t q = 0; q < 7; ++q) EXPECT_LE(coarse[q], counts[q]) << q;
    for (const int n : {0, 6}) {
        const std::array<int, 7> c = RAT_SHLMOMFILE(base, 1, p_shell(n), 1e-6);
        EXPECT_EQ(c[0], n == 0 ? 0 : 6) << n;
        for (std::size_t q = 1; q < 7; ++q) EXPECT_EQ(c[q], 0) << n << " " << q;
        const std::vector<SparseOperator> o = RAT_SHLMOMFILE_READ(base, n, 12, 1);
        EXPECT_EQ(o.size(), 12u);
    }
    engine::set_output(nullptr);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace clustersolver
