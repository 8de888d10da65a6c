// Readers of the head of the density, potential and atomic-data files: the
// counts and the crystal structure that open their data sections.
#pragma once

#include <array>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "readers/result_file.h"

namespace nalbora::readers {

// Bounds on the counts a file may carry; a larger count is a damaged file.
inline constexpr int MAX_ATOMS = 100000;
inline constexpr int MAX_LMAX = 10;

struct ScfCounts {
    int natom = 0;
    int nsort = 0;
    int nspin = 0;
    int nblock = 0;
};

// The structure block (item 3) of the data section.
struct StructureBlock {
    std::array<double, 9> translations{};  // a1, a2, a3 (units of a)
    std::array<double, 9> reciprocal{};    // b1, b2, b3 with ai . bj = delta_ij
    double alat = 0;                       // bohr
    std::array<double, 2> ratios{};        // b/a, c/a
    std::vector<double> positions;         // 3 x natom, units of a
    std::vector<double> charges;           // per sort
    std::vector<double> radii;             // per sort, bohr
};

// Reads item 1 (the four counts, checked) as one statement.
ScfCounts read_counts(ResultFile& file);
// Item 2: the sort of every atom, each checked against the sort count.
std::vector<int> read_sort_pointers(ResultFile& file, const ScfCounts& counts);
// Item 3 in one statement.
StructureBlock read_structure(ResultFile& file, const ScfCounts& counts);

// Fails with a message when `have` entries cannot hold `need`.
void check_capacity(const ResultFile& file, std::size_t have, std::size_t need, std::string_view what);

// VIZ_SCFDIMS: the four counts of SCFFILE, POTFILE or ATMFILE.  The counts
// are set to 0 first; error is 0, or 1 when the file cannot be read (then
// `why`, when given, receives the reason).
void VIZ_SCFDIMS(int& natom, int& nsort, int& nspin, int& nblock, int& error, const std::string& path,
                 std::string* why = nullptr);

// VIZ_SCFSTRU: counts (read again), sort pointers, nuclear charges, lattice
// ratios, sphere radii and atom labels (natom blank fields of 10 characters:
// these files carry no names).  The arrays are sized by the caller for the
// counts of VIZ_SCFDIMS; a file whose counts exceed them is refused.  The
// outputs are cleared first.
void VIZ_SCFSTRU(int& natom, int& nsort, int& nspin, int& nblock, std::span<int> sort_of_atom,
                 std::span<double> charges, std::span<double> ratios, std::span<double> radii, std::span<char> labels,
                 int& error, const std::string& path, std::string* why = nullptr);

// VIZ_ATMDATA: the atomic-data file's structure, sort names as atom labels,
// and for every atom the shells of moments 0 to lmax_shown (flags 0/1 and
// principal numbers, lmax_shown + 1 entries per atom).
void VIZ_ATMDATA(int& natom, int& nsort, int& nspin, int& nblock, int lmax_shown, std::span<int> sort_of_atom,
                 std::span<double> charges, std::span<double> ratios, std::span<double> radii,
                 std::span<char> labels, std::span<int> shell_flags, std::span<int> shell_numbers, int& error,
                 const std::string& path, std::string* why = nullptr);

// Runs a reader body, turning a ReadFault into error = 1 and `why`.
template <typename Body>
void guarded_read(int& error, std::string* why, Body body) {
    error = 0;
    if (why) why->clear();
    try {
        body();
    } catch (const ReadFault& fault) {
        error = 1;
        if (why) *why = fault.what();
    } catch (const std::bad_alloc&) {
        error = 1;
        if (why) *why = "Not enough memory to read the result file.";
    }
}

}  // namespace nalbora::readers
