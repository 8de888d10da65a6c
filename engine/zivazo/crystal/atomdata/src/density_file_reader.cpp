/*
 * Builds the path of an element's density file and parses that file into a vector whose indices
 * match the library mesh points. The two functions share no state, so a caller passes the path
 * from the first to the second. Both rely on stop_in not returning, since the code after each
 * check assumes that the check passed.
 */
#include "atomdata/density_file_reader.h"

#include "atomdata/library_mesh.h"
#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "runcontrol/file_table.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace atomdata {
namespace {

// Strips blanks and carriage returns only; tabs stay, and an all-blank string becomes empty.
std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace

std::string atomic_density_file(const std::string& den_prefix, double znuc, std::string_view routine) {
    const double z = std::round(znuc);
    // Written as a negated range test so that NaN stops here too, before the cast to int. Rounding
    // comes first: 104.4 becomes 104 and passes, 104.5 becomes 105 and stops.
    if (!(z >= 0.0 && z <= 104.0))
        engine::stop_in(routine, {"Nuclear charge " + kernels::list_directed_real(znuc) +
                                  " has no element in the atomic-data library."});
    return trim_right(den_prefix) + trim_right(std::string(zivazo::element_symbol(static_cast<int>(z))));
}

std::vector<double> read_atomic_density(const std::string& path, std::string_view routine,
                                        std::string_view count_stop) {
    std::ifstream in(path);
    // Opening a directory as a stream can succeed on some platforms, hence the separate test.
    if (!in || std::filesystem::is_directory(path))
        engine::stop_in(routine, {"Atomic density file " + path, "cannot be found. Check path to the atomic data",
                                  "library specified in <SETUP> subroutine."});
    std::string line;
    std::getline(in, line);  // title record
    // The counts are one list-directed read: it may run over lines.
    std::ostringstream rest;
    rest << in.rdbuf();
    const std::string text = rest.str();
    kernels::ListDirectedReader reader(text);
    int counts[3] = {0, 0, 0};
    // The first two integers are read only to reach the third.
    for (int& c : counts)
        if (reader.next_int(c) != kernels::ListStatus::ok)
            engine::stop_in(routine, {"Atomic density file " + path, "has no readable point count in its second record."});
    if (counts[2] != LIBRARY_POINTS)
        engine::stop_in(routine, {"# of radial points in atomic density file " + path,
                                  "does not coincide with array declaration.",
                                  "Declared # =" + kernels::list_directed_int(LIBRARY_POINTS) +
                                      "; # read =" + kernels::list_directed_int(counts[2])},
                        count_stop);
    // The densities start on the record after the counts.
    const std::size_t after_counts = text.find('\n', reader.position() == 0 ? 0 : reader.position() - 1);
    // The search starts one character back, so a line end the reader has just passed is still
    // found: in "26 2 421\n", positions 8 and 9 both lead to the newline at index 8. Anything left
    // on the counts' record is skipped. Without a newline the view is empty and the loop stops at
    // value 1. The reader works on a view of text, which must outlive it.
    kernels::ListDirectedReader values(after_counts == std::string::npos ? std::string_view{}
                                                                         : std::string_view(text).substr(after_counts));
    std::vector<double> rho(LIBRARY_POINTS + 1, 0.0);
    for (int i = 1; i <= LIBRARY_POINTS; ++i) {
        double v = 0.0;
        // Infinities and NaN count as unreadable.
        if (values.next_double(v) != kernels::ListStatus::ok || !std::isfinite(v))
            engine::stop_in(routine, {"Atomic density file " + path,
                                      "holds fewer than " + std::to_string(LIBRARY_POINTS) +
                                          " readable density values (value " + std::to_string(i) + ")."});
        rho[static_cast<std::size_t>(i)] = v;
    }
    rho[0] = rho[1];
    return rho;
}

}  // namespace atomdata
