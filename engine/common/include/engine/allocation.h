#pragma once
// Large arrays whose allocation the system may refuse: the run ends in the
// orderly way with the routine's report of the array and its size, instead
// of a std::bad_alloc that names neither.  The routines word the report in
// one of four ways.

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace engine {

enum class AllocationReport {
    array,                 // "Memory allocation problem detected by", "the system. Array A of the size: S Mbyte"
    complex_array,         // "... detected by", "the system. Complex array A of the size:", "S Mbyte"
    complex_array_from,    // "... detected from", "the system. Complex array A of the size:", "S Mbyte"
    problem_with_array,    // "Problem with allocating the array A", "has been detected by the system.", "Array size (Mb) = S"
};

// "Terminated in <routine>:", the report's lines, then the stop.
[[noreturn]] void stop_on_allocation(std::string_view routine, std::string_view array, double megabytes,
                                     AllocationReport report = AllocationReport::array);

// `count` value-initialised elements, or the report above.
template <class T>
std::vector<T> allocate_or_stop(std::size_t count, std::string_view routine, std::string_view array,
                                AllocationReport report = AllocationReport::array) {
    try {
        return std::vector<T>(count);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    stop_on_allocation(routine, array, static_cast<double>(count) * static_cast<double>(sizeof(T)) / 1048576.0, report);
}

}  // namespace engine
