// A real-axis result of 10^5 points, two levels and two spins, written as
// the model stream writes it, then read and turned into the hand-over
// records as the spectral-function dialog does on "&Visualize": the size
// pass, the data pass, the nine-column table and the default page.  Prints
// the seconds of each step and the file's size.  Run by hand:
//   build/bench/kestiva_results [points]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kestiva_views/spectral_records.h"
#include "spectral_file.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    namespace kr = kestiva::readers;
    namespace kv = kestiva::views;
    const int points = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (points < 1) return 2;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kestiva_results_" + std::to_string(points) + ".rew");
    kr::testing::SpectralFileShape shape;
    shape.imaginary = false;
    shape.nrep = 2;
    shape.nspin = 2;
    shape.lrep = {3, 2};
    shape.nlast = points - 1;
    shape.first = -5.0;
    shape.last = 5.0;
    kr::testing::write_text(file, kr::testing::spectral_text(shape));
    std::printf("file: %s, %.1f MB, %d points, 2 levels, 2 spins\n", file.c_str(),
                static_cast<double>(std::filesystem::file_size(file)) / 1e6, points);

    auto start = std::chrono::steady_clock::now();
    int nlast = -1;
    double wfrom = 0, wto = 0;
    kr::VIZ_REWINFO(nlast, wfrom, wto, file.string());
    const double size_pass = seconds_since(start);

    start = std::chrono::steady_clock::now();
    kr::SpectralSums sums;
    sums.allocate(nlast);
    int error = 0;
    kr::VIZ_REWDATA(nlast, wfrom, wto, kr::ALL, kr::ALL, sums, error, file.string());
    const double data_pass = seconds_since(start);
    if (error != 0) return 3;

    start = std::chrono::steady_clock::now();
    kv::FunctionRanges ranges{};
    const kv::SpectralTree tree = kv::default_tree(kv::ResultKind::rew, "bench");
    const auto table = kv::build_spectral_table(sums, nlast, kv::ResultKind::rew, tree.table_name, ranges);
    const double table_build = seconds_since(start);

    start = std::chrono::steady_clock::now();
    std::string message;
    const auto pages = kv::build_spectral_pages(tree, kv::ResultKind::rew, ranges, "-5", "5", message);
    const double page_build = seconds_since(start);
    if (!table || !pages) return 4;

    std::printf("size pass   %.3f s\n", size_pass);
    std::printf("data pass   %.3f s\n", data_pass);
    std::printf("table       %.3f s (%d rows x 9)\n", table_build, table->LastRow + 1);
    std::printf("pages       %.3f s\n", page_build);
    std::printf("total       %.3f s\n", size_pass + data_pass + table_build + page_build);
    std::filesystem::remove(file);
    return 0;
}
