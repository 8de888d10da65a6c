#pragma once
// The system's reason for a failed file call, for the lines of a stop.

#include <string>

namespace engine {

// ": " and the text of `code` (errno just after the call) and a full stop,
// or ": the file ended first." for a transfer that stopped short without an
// error.
std::string system_reason(int code);

}  // namespace engine
