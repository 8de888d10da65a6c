/*
 * Stops the run before an input value leads to an allocation larger than the memory at hand.
 * require_mesh checks the divisions and turns them into bytes, and require_memory compares the
 * bytes with available_memory, the smallest of the system's figure, the bound set by the program
 * and the address-space limit. Sizes are doubles, so a huge request can still be compared and
 * printed.
 */
#include "engine/size_check.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace engine {

namespace {

// The kernel's figure is in kB, after a label of 13 characters. Without it the count of free pages
// is used, and if that is unknown too, HUGE_VAL lets any finite request pass.
double meminfo_available() {
    std::ifstream in("/proc/meminfo");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        std::istringstream fields(line.substr(13));
        double kb = 0.0;
        if (fields >> kb) return kb * 1024.0;
    }
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? static_cast<double>(pages) * static_cast<double>(page) : HUGE_VAL;
}

}  // namespace

namespace {
// Zero or less means that no bound is set.
double memory_bound = 0.0;
}  // namespace

void bound_available_memory(double bytes) { memory_bound = bytes; }

double available_memory() {
    double bytes = meminfo_available();
    if (memory_bound > 0.0) bytes = std::min(bytes, memory_bound);
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        bytes = std::min(bytes, static_cast<double>(limit.rlim_cur));
    return bytes;
}

std::string memory_text(double bytes) {
    char text[64];
    // The exponent form also keeps huge values short enough for the buffer; below it, 1610612736
    // bytes reads "1.5 GB".
    if (!std::isfinite(bytes) || bytes >= 1e18)
        std::snprintf(text, sizeof text, "%.1e bytes", bytes);
    else if (bytes >= 1024.0 * 1024.0 * 1024.0)
        std::snprintf(text, sizeof text, "%.1f GB", bytes / (1024.0 * 1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
    return text;
}

void require_memory(std::string_view routine, std::string_view file, std::string_view key, std::string_view value,
                    double bytes) {
    const double room = available_memory();
    // A request equal to the room passes; an infinite or NaN size is refused even when the room is
    // HUGE_VAL.
    if (std::isfinite(bytes) && bytes <= room) return;
    stop_in(routine, {std::string(key) + " = " + std::string(value) + " in " + std::string(file) + " would need " +
                          memory_text(bytes) + " of memory;",
                      "only " + memory_text(room) + " is available. Reduce " + std::string(key) + "."});
}

std::string mesh_text(const std::array<int, 3>& d) {
    return std::to_string(d[0]) + " " + std::to_string(d[1]) + " " + std::to_string(d[2]);
}

void require_mesh(std::string_view routine, std::string_view file, std::string_view key, const std::array<int, 3>& ndiv,
                  double bytes_per_point) {
    const std::string value = mesh_text(ndiv);
    // Each division is tested by itself, since two negative ones would give a positive product.
    // stop_in throws, so the product below sees positive values only.
    if (ndiv[0] < 1 || ndiv[1] < 1 || ndiv[2] < 1)
        stop_in(routine, {std::string(key) + " = " + value + " in " + std::string(file) + " has a division below 1:",
                          "a mesh needs at least one division along each axis."});
    // The cast on the first factor makes the whole product a double: 2000 x 2000 x 2000 is 8e9
    // points, beyond a 32-bit int.
    require_memory(routine, file, key, value,
                   static_cast<double>(ndiv[0]) * ndiv[1] * ndiv[2] * bytes_per_point);
}

}  // namespace engine
