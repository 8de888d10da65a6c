#pragma once
// GUZFILE: the Gutzwiller solver's settings, 14 positional lines, one value
// each (a comment may follow the value).  The path is the value of the key
// guzfile on the first IMPINFO line of the shell.

#include "gutzwiller/kernels.h"

#include <span>
#include <string>
#include <string_view>

namespace gutzwiller {

// The file of the path as written, else the path folded to lower case
// without blanks (the form older inputs relied on); "" when neither exists.
std::string resolve_guzfile(std::string_view path);

// Reads the GUZFILE of one shell into s.  `shell` names the shell in the
// refusals ("atom 2, l = 2").  Stops the run when IMPINFO is empty, the file
// is missing or shorter than 14 lines, a value cannot be read, GW_NUM_ORB is
// not `ndeg`, or the continuation steps or particle numbers cannot give a
// configuration basis (K < 1, N_lo > N_hi, N outside 0 ... GW_NUM_ORB).
void read_guzfile(std::span<const std::string> impinfo, int ndeg, std::string_view shell, GuzSettings& s);

// The degeneracy labels the kernels accept are 1 ... 1000: others stop the
// run naming the shell.
void check_labels(std::span<const int> kstates, std::string_view shell);

}  // namespace gutzwiller
