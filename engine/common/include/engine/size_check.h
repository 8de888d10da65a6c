#pragma once
// Sizes read from a file are checked against the memory they imply before
// anything is allocated: a count that cannot fit ends the run with a message
// naming the file, the key, the value and the memory it would need, where
// the allocation itself would fail with no word of the key, or be killed by
// the system.

#include <array>
#include <string>
#include <string_view>

namespace engine {

// The memory a run can still take, in bytes: the system's available memory
// (/proc/meminfo "MemAvailable", else the free pages), bounded by the
// process's address-space limit when one is set.
double available_memory();

// Bounds what available_memory() reports from now on (0 lifts the bound):
// for a process held below a memory limit of its own that the system does
// not know, as a fuzzing driver is, so that the checks stop a count the
// limit would kill.
void bound_available_memory(double bytes);

// Stops the run ("Terminated in <routine>:") when `bytes` (a lower bound of
// what `key` = `value` of `file` needs) exceeds available_memory(), or is
// not a finite number.
void require_memory(std::string_view routine, std::string_view file, std::string_view key, std::string_view value,
                    double bytes);

// A mesh of divisions read from a file: every division at least 1, and
// the points (their product) times `bytes_per_point` within the memory.
void require_mesh(std::string_view routine, std::string_view file, std::string_view key, const std::array<int, 3>& ndiv,
                  double bytes_per_point);

// The memory in the form the messages use ("17.9 GB", "812.0 MB").
std::string memory_text(double bytes);

// A mesh's three divisions (or a node's three grid coordinates) in the form
// the messages use: "16 16 8".
std::string mesh_text(const std::array<int, 3>& divisions);

}  // namespace engine
