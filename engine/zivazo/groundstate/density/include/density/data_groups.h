#pragma once
// The data groups that the density file, the potential file and the stored
// density (SCFFILE) share: one parser, so that the layout is read in one
// place.  What precedes the first data line (the header, the control section
// and the mapping subsections), the checks against a run and the wording of
// the stop stay with each caller.
//
// A group starts on a fresh line, takes its values over as many lines as it
// needs and ignores the rest of its last line; an empty group is one line.
// Every count and index is checked before it sizes or indexes anything, every
// real value must be finite, and the second copy of the lattice and the
// positions (opening the interstitial block) must repeat the first.  A file
// that breaks any of this throws DataFileFault; the caller turns it into its
// own stop, naming the file.

#include "density/density_file.h"

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace density {

struct DataFileFault {
    std::size_t line = 0;  // 1-based line of the file where reading stopped
    std::string detail;    // what is wrong, without the file's name
};

// How a fault names what it found: a stored copy of another run's density
// names its counts and blocks as the stored ones ("NATOM_OLD", "the stored
// structure"), the run's own files plainly.
enum class DataFileNaming { run_file, stored_copy };

// What the parser reads back from data_file_text(c, kind), without writing
// and parsing the text: the written values themselves, a negative zero as
// the zero it is written as, the harmonics cut to their counts, the arrays a
// file without plane waves leaves out left out.  Every real is written with
// 17 significant digits, correctly rounded, which the reader turns back into
// the same double.  Empty (the text must then be parsed) when the parser
// would refuse the text or when a value is outside what that argument
// covers: a count or size out of its range, a mesh that does not increase, a
// value that is not finite or whose decimal exponent has three digits.  (An
// int always fits its twelve columns.)
std::optional<DensityFileContent> read_back_form(DensityFileContent c, DataFileKind kind);

// The whole rest of an open stream: a file that can tell its size in one
// read, anything else (a pipe) a character at a time.
std::string whole_stream_text(std::istream& in);

// The lines of a file's text, a trailing CR dropped from each.
std::vector<std::string> data_file_lines(const std::string& text);

// Reads the groups in file order, one block per call, into `c`; the blocks
// must be asked for in this order, each continuing where the previous one
// stopped.  The caller checks what it must between blocks (the counts against
// its run before the rest is sized by them, for instance).
class DataGroupParser {
public:
    // `lines` must outlive the parser; `first` is the 0-based index of the
    // first data line (the four counts).
    DataGroupParser(const std::vector<std::string>& lines, std::size_t first, DataFileKind kind, DataFileNaming naming);

    void read_counts(DensityFileContent& c);          // NATOM, NSORT, NSPIN, NORBS
    void read_sorts(DensityFileContent& c);           // IS
    void read_structure(DensityFileContent& c);       // cell, positions, nuclei, radii, axes
    void read_sphere(DensityFileContent& c);          // meshes, sphere functions, spherical pair
    void read_interstitial(DensityFileContent& c);    // lattice again, plane waves and their coefficients
    void read_linearisation(DensityFileContent& c);   // NKAP, LMAXT, LMAXB and panel 1
    void read_last_record(DensityFileContent& c);     // Fermi energy and self-consistency flag
    // The structure to the last record.
    void read_rest(DensityFileContent& c);

private:
    class Statement;
    std::string stored(const std::string& noun) const;  // "the stored structure" or "the structure"
    std::string count_name(const char* name) const;     // "NATOM_OLD" or "NATOM"
    void check_range(long long v, long long lo, long long hi, const std::string& what) const;
    [[noreturn]] void fail(std::size_t line, const std::string& detail) const;

    const std::vector<std::string>& lines_;
    std::size_t next_;
    DataFileKind kind_;
    DataFileNaming naming_;
};

}  // namespace density
