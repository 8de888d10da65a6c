// The atomic-data library generator: solves the free atom of every element
// and writes "den.<el>", "lmt.<el>" (and those of the empty sphere, "e")
// into the atomic-data directory, with a log of the total energies and
// eigenvalues.  Files whose content is unchanged are left alone.
//
// Usage: make_atomic_data <atomic-data directory> <log file> [Z ...]

#include "atomdata/elements.h"
#include "atomdata/free_atom.h"
#include "atomdata/library_files.h"

#include "engine/run_stop.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

void write_if_changed(const std::filesystem::path& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::ostringstream old;
        old << in.rdbuf();
        if (old.str() == text) return;
    }
    platform::replace_file_atomically(path, text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: make_atomic_data <atomic-data directory> <log file> [Z ...]\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::filesystem::path log_path = argv[2];
    std::vector<int> elements;
    for (int i = 3; i < argc; ++i) elements.push_back(std::atoi(argv[i]));
    if (elements.empty())
        for (int z = 0; z <= atomdata::MAX_Z; ++z) elements.push_back(z);

    std::filesystem::create_directories(dir);
    std::vector<atomdata::FreeAtom> atoms(elements.size());
    std::vector<std::string> errors(elements.size());
    std::atomic<std::size_t> next{0};
    std::mutex print;
    auto work = [&] {
        for (std::size_t k; (k = next++) < elements.size();) {
            const int z = elements[k];
            // The search warnings of the iterations towards self-consistency
            // are expected; they are shown only when the atom fails.
            std::ostringstream warnings;
            engine::set_output(&warnings);
            try {
                atomdata::FreeAtomSettings settings;
                atoms[k] = atomdata::solve_free_atom(z, atomdata::atom_levels(z, settings.mode), settings);
                std::lock_guard lock(print);
                std::cout << atomdata::log_text(atoms[k]) << std::flush;
            } catch (const engine::RunStop& stop) {
                errors[k] = warnings.str() + "Z = " + std::to_string(z) + ": " + stop.message();
            } catch (const std::exception& e) {
                errors[k] = warnings.str() + e.what();
            }
            engine::set_output(nullptr);
        }
    };
    const unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();

    bool failed = false;
    std::string log;
    for (std::size_t k = 0; k < elements.size(); ++k) {
        if (!errors[k].empty()) {
            std::cerr << "make_atomic_data: " << errors[k] << "\n";
            failed = true;
            continue;
        }
        const std::string& symbol = atomdata::element_symbol(elements[k]);
        write_if_changed(dir / ("den." + symbol), atomdata::density_file_text(atoms[k]));
        write_if_changed(dir / ("lmt." + symbol), atomdata::lmt_file_text(atoms[k]));
        log += atomdata::log_text(atoms[k]);
    }
    write_if_changed(log_path, log);
    return failed ? 1 : 0;
}
