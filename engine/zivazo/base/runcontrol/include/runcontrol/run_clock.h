#pragma once
// The dated lines that open and close every run, and the start banner.

#include <ctime>
#include <iosfwd>
#include <string>

namespace zivazo {

// " dd Month yyyy , time hh:mm , ZIVAZO stopped."
std::string stop_line(const std::tm& when);
// " dd Month yyyy , time hh:mm , starting ZIVAZO"
std::string start_line(const std::tm& when);

// Local date and time now.
std::tm local_now();

// START_BANNER: the 20 banner lines and the start line, each flushed.
void START_BANNER(std::ostream& out);
void START_BANNER(std::ostream& out, const std::tm& when);

}  // namespace zivazo
