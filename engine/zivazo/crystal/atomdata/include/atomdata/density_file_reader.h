#pragma once
// The reading side of the density files "den.<el>" of the atomic-data
// library (library_files.h writes them): the file name of an element and the
// free-atom density on the library mesh.  The set-up steps that read them
// stop the run under their own routine name, which the caller passes.

#include <string>
#include <string_view>
#include <vector>

namespace atomdata {

// The file name of an element: prefix + symbol without trailing blanks, the
// element from nint(znuc) (halves away from zero) in the engine's element
// table (0 "e", 104 "??").  A charge whose element is outside 0..104 stops
// the run: no file could belong to it.
std::string atomic_density_file(const std::string& den_prefix, double znuc, std::string_view routine);

// The LIBRARY_POINTS densities of a file, at r_1..r_421, with element 0 a
// copy of element 1 in front.  The file is read list-directed: a title
// record, three integers (the third the point count, which must be
// LIBRARY_POINTS), then the values from the next record on, over any number
// of lines.  A missing file, another point count and a file that ends early
// or holds no number stop the run naming the file; count_stop is the short
// message of the point-count stop.
std::vector<double> read_atomic_density(const std::string& path, std::string_view routine,
                                        std::string_view count_stop = " ");

}  // namespace atomdata
