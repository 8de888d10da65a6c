#pragma once
// Free-format report lines of the solvers' checks: the text, a complex value
// and two indices, the way the engine's run log has always shown them.

#include <complex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace numlib::detail {

std::string check_line(std::string_view text, std::complex<double> value, int i, int j);

// The allocation-failure report of a solver, then the stop (text of one blank).
[[noreturn]] void stop_on_allocation(std::string_view routine, std::string_view array_name,
                                     double megabytes);

// A work vector of `count` elements; a failed allocation is reported as above.
template <typename T>
std::vector<T> allocate_work(std::size_t count, std::string_view routine, std::string_view name) {
    try {
        return std::vector<T>(count);
    } catch (const std::bad_alloc&) {
        stop_on_allocation(routine, name, static_cast<double>(count * sizeof(T)) / 1048576.0);
    } catch (const std::length_error&) {
        stop_on_allocation(routine, name, static_cast<double>(count * sizeof(T)) / 1048576.0);
    }
}

}  // namespace numlib::detail
