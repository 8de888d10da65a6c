// The correlated-electron workbench's model-file reader on files of many
// levels, each in its own corr section: the seconds of ReadMdlFile for
// 2000, 8000 and 20000 sections (or the counts given), and the seconds per
// level, which stays flat when the file is walked once.  Run by hand:
//   build/bench/kestiva_model_levels [sections...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestiva/model_files.h"

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {2000, 8000, 20000};
    // A folder of its own, so that runs at the same time never share a file.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestiva_model_levels.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("kestiva_model_levels: mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = pattern;
    const std::filesystem::path file = folder / "levels.mdl";
    for (const int n : counts) {
        if (n < 1) {
            std::filesystem::remove_all(folder);
            return 2;
        }
        std::string text = "<FILE=MDLFILE,INPUT=MODERN>\n<SECTION=CTRL>\n Model = HUB\n Solver = HUB1\n Nrep = " +
                           std::to_string(n) + "\n Nspin = 1\n<SECTION=DMFT>\n Nmsb = 100\n";
        for (int i = 1; i <= n; ++i)
            text += "<SECTION=CORR>\n Tlev = L" + std::to_string(i) + "\n Edop = 0.0\n lRep = 1\n Tpar = 0.5\n";
        std::ofstream(file, std::ios::binary) << text;
        kestiva::ModelSetup setup;
        const auto start = std::chrono::steady_clock::now();
        const int ok = kestiva::ReadMdlFile(file, setup);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%6d sections, %7.1f kB: %s, %zu levels, %.3f s, %.1f us per level\n", n, text.size() / 1024.0,
                    ok ? "read" : "FAILED", setup.levels.size(), s, 1e6 * s / n);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
