// Shell- and cluster-state files: the framed records an earlier run left,
// read back as a run expects them.  Each input is taken as a shell-state
// file and as a cluster-state file; the counts and states a run would
// expect are taken from the input's own first record (and, for the
// cluster file, from the start of its second one), so that inputs reach
// the entries and not only the size checks.
#include "clustersolver/shell_files.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdlib>

namespace {

int int_at(const std::uint8_t* data, std::size_t size, std::size_t at, int lo, int hi) {
    if (size < at + 4) return lo;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data[at + i]) << (8 * i);
    return std::clamp(static_cast<int>(static_cast<std::int32_t>(v)), lo, hi);
}

}  // namespace

// With SORVANE_FUZZ_SEEDS set, one file of each kind becomes a seed there.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS")) {
        const std::string base = (std::filesystem::path(seeds) / "seed").string();
        fuzzing::run_reader([&] {
            clustersolver::RAT_SHLFILES_WRITE(base + ".shl", 1, 2, {-0.5, 0.5}, {1.0, 0.0, 0.0, 1.0}, 1.0e-6);
            clustersolver::RAT_CLSFILES_WRITE(base + ".cls", 2, 1, 4, {0, 3}, {-1.0, 1.0},
                                              {0.6, clustersolver::cplx(0.0, 0.8), clustersolver::cplx(0.0, -0.8), 0.6}, 1.0e-6);
        });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string base = (fuzzing::work_dir() / "case").string();
    {
        const int n = int_at(data, size, 4, 0, 14), nfoc = int_at(data, size, 8, 0, 64);
        fuzzing::write_input("case_" + std::to_string(n), data, size);
        fuzzing::run_reader([&] {
            std::vector<double> e;
            clustersolver::SectorMatrix z;
            clustersolver::RAT_SHLFILES_READ(base, n, nfoc, e, z);
        });
    }
    {
        const int n = int_at(data, size, 4, 0, 45), j = int_at(data, size, 8, 0, 99);
        const int dim = int_at(data, size, 12, 0, 1 << 20), nb = int_at(data, size, 16, 0, 64);
        std::vector<int> states;
        for (int q = 0; q < nb; ++q) states.push_back(int_at(data, size, 32 + 4 * static_cast<std::size_t>(q), 1, 1 << 20) - 1);
        fuzzing::write_input("case_" + std::to_string(n) + "_" + std::to_string(j), data, size);
        fuzzing::run_reader([&] {
            std::vector<double> e;
            clustersolver::SectorMatrix z;
            clustersolver::RAT_CLSFILES_READ(base, n, j, dim, states, e, z);
        });
    }
    return 0;
}
