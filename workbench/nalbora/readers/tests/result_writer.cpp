/*
 * Builds the texts that the reader tests feed to the code under test and puts them on disk. The
 * record functions turn lists of numbers into lines, structure_items strings such records together
 * from a Crystal, and atm_file adds the header, names and shell data around them. Everything is
 * assembled in memory, and write_text stores the result, usually under a path from a TempDir that
 * deletes its folder at the end of the test.
 */
#include "result_writer.h"

#include <fstream>
#include <random>
#include <stdexcept>

#include "kernels/list_directed.h"

namespace nalbora::readers::testing {

// The random number in the folder name keeps test programs running at the same time out of each
// other's files.
TempDir::TempDir() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() / ("nalbora_readers_" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    std::filesystem::remove_all(path_, ignored);
}

Crystal fcc_copper() {
    Crystal c;
    c.translations = {0, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0};
    // Reciprocal to the translations without a factor 2 pi: (0, 0.5, 0.5) times (-1, 1, 1) is 1,
    // times (1, -1, 1) is 0.
    c.reciprocal = {-1, 1, 1, 1, -1, 1, 1, 1, -1};
    c.alat = 6.8219;
    c.radii = {2.6};
    return c;
}

std::string record(const std::vector<double>& values) {
    std::string line;
    for (double v : values) line += " " + kernels::list_directed_real(v);
    return line + "\n";
}

std::string record(const std::vector<int>& values) {
    std::string line;
    // No blank is added here, unlike for reals, so the separation of the values rests on
    // list_directed_int.
    for (int v : values) line += kernels::list_directed_int(v);
    return line + "\n";
}

std::string structure_items(const Crystal& c, int items_per_line) {
    std::string text = record(std::vector<int>{c.natom, c.nsort, c.nspin, c.nblock}) + record(c.sorts);
    std::vector<double> item3 = c.translations;
    item3.insert(item3.end(), c.reciprocal.begin(), c.reciprocal.end());
    item3.push_back(c.alat);
    item3.insert(item3.end(), c.ratios.begin(), c.ratios.end());
    for (int k = 0; k < 18; ++k) item3.push_back(k % 4 == 0 ? 1.0 : 0.0);
    item3.insert(item3.end(), c.positions.begin(), c.positions.end());
    item3.insert(item3.end(), c.positions.begin(), c.positions.end());
    item3.insert(item3.end(), c.charges.begin(), c.charges.end());
    item3.insert(item3.end(), c.radii.begin(), c.radii.end());
    for (int k = 0; k < 3 * c.nsort; ++k) item3.push_back(0.0);
    if (items_per_line <= 0) return text + record(item3);
    // The last line takes what is left: one atom and one sort make 50 values, so 20 per line gives
    // lines of 20, 20 and 10.
    for (std::size_t k = 0; k < item3.size(); k += static_cast<std::size_t>(items_per_line)) {
        const auto end = std::min(item3.size(), k + static_cast<std::size_t>(items_per_line));
        text += record(std::vector<double>(item3.begin() + static_cast<long>(k), item3.begin() + static_cast<long>(end)));
    }
    return text;
}

std::string name_lines(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k) {
        std::string field = names[k];
        // Pads short names with blanks and cuts longer ones, since the fields have a fixed width.
        field.resize(10, ' ');
        text += field;
        // Seven names give lines of five and two; exactly five give one line with a single line
        // end.
        if (k % 5 == 4 || k + 1 == names.size()) text += "\n";
    }
    return text;
}

std::string atm_file(const Crystal& c, const std::vector<std::vector<int>>& flags,
                     const std::vector<std::vector<int>>& numbers) {
    std::string text = "<FILE=ATMFILE,INPUT=MODERN>\n" + structure_items(c) + name_lines(c.names) + record(c.lmax);
    std::vector<int> all_flags, all_numbers;
    for (const auto& f : flags) all_flags.insert(all_flags.end(), f.begin(), f.end());
    for (const auto& n : numbers) all_numbers.insert(all_numbers.end(), n.begin(), n.end());
    return text + record(all_flags) + record(all_numbers);
}

void write_text(const std::string& path, const std::string& text) {
    // Binary mode keeps line ends as given, which the CR LF case relies on; an existing file is
    // replaced.
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace nalbora::readers::testing
