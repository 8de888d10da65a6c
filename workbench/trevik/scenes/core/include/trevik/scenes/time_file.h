#pragma once
// Time-function files (".tim"): thirteen lines, one expression each, that
// animate an object over the scene time: Sx, Sy, Sz (time scaling), Tx, Ty,
// Tz (time shift), Rx, Ry, Rz (time rotation, degrees), Cr, Cg, Cb, Ca (time
// colour factors), in this order.  Each line loses its comment ("!" to the
// end; a line beginning with "*" or "!" is all comment); blank and comment
// lines count as lines.  Lines after the thirteenth are not read.

#include <array>
#include <string>

namespace trevik {

class CTimeFun;

inline constexpr int kTimeFileLines = 13;
// The thirteen functions in the order of the file's lines.
using TimeFileFunctions = std::array<CTimeFun*, kTimeFileLines>;

enum class TimeFileRead { read, missing, short_file };

// Reads the file into the functions line by line (each at once, so the
// lines before a missing one are taken).  A file with fewer than thirteen
// lines shows "File read error!" and gives short_file; a file that cannot
// be opened gives missing without a message.
TimeFileRead ReadTimeFile(const std::string& path, const TimeFileFunctions& functions);

// Writes the thirteen expressions as they stand, one per line, through a
// temporary file renamed over the target.  Returns an empty text, or the
// reason why the file could not be written.
std::string WriteTimeFile(const std::string& path, const TimeFileFunctions& functions);

// Empty when `name` may be the title of a file in a folder: not empty, no
// '/', not "." or "..", no control character and no wildcard; otherwise the
// reason.
std::string CheckPlainFileName(const std::string& name);

}  // namespace trevik
