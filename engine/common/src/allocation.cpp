/*
 * Words the stop for an array that could not be allocated: the size is formatted once, the report
 * kind picks the wording, and stop_in receives the lines under the caller's routine name.
 */
#include "engine/allocation.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <string>

namespace engine {

void stop_on_allocation(std::string_view routine, std::string_view array, double megabytes, AllocationReport report) {
    const std::string name(array), size = kernels::list_directed_real(megabytes);
    // No case has a break, so each relies on stop_in not returning; if it did, one report would
    // run on into the next.
    switch (report) {
    case AllocationReport::array:
        stop_in(routine, {"Memory allocation problem detected by", "the system. Array " + name + " of the size: " + size + " Mbyte",
                          "cannot be allocated."});
    case AllocationReport::complex_array:
        stop_in(routine, {"Memory allocation problem detected by", "the system. Complex array " + name + " of the size:",
                          size + " Mbyte", "cannot be allocated."});
    case AllocationReport::complex_array_from:
        stop_in(routine, {"Memory allocation problem detected from", "the system. Complex array " + name + " of the size:",
                          size + " Mbyte", "cannot be allocated."});
    case AllocationReport::problem_with_array:
        stop_in(routine, {"Problem with allocating the array " + name, "has been detected by the system.",
                          "Array size (Mb) = " + size});
    }
    // Reached only with a report value outside the four cases, so it names neither array nor size.
    stop_in(routine, {"Memory allocation problem detected by the system."});
}

}  // namespace engine
