// The options and task files of the fat-band task (the path of
// high-symmetry points and the divisions of its segments) and of the
// Fermi-surface task (the cube in the Brillouin zone and its divisions).
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace nalbora {

// Reads the first 102 lines of a task file without comments and empty
// lines; 0 after the messages of a missing or foreign file.
int read_task_lines(const std::filesystem::path& file, const char* identifier, const char* warning,
                    std::vector<std::string>& lines);
// The lines of a section ("<section=ctrl") after its head; empty when absent.
std::vector<std::string> task_section(const std::vector<std::string>& lines, const std::string& head);

struct PathPoint {
    std::string label;
    std::string coordinates;  // as typed: three numbers or expressions
};

// The usual path through the Brillouin zone of a cubic or hexagonal
// lattice, in the units of the path table (2 pi / a, cartesian; the third
// component in 2 pi / c), from the set-up's three primitive translations
// (texts, in units of a) and b/a, c/a: face-centred G-X-W-L-G-K,
// body-centred G-H-N-G-P-H, simple cubic G-X-M-G-R-X, hexagonal with its
// first translation along x G-M-K-G-A-L-H.  Empty for any other lattice
// or texts that do not evaluate.
std::vector<PathPoint> DefaultPath(const std::array<std::array<std::string, 3>, 3>& translations,
                                   const std::string& btoa, const std::string& ctoa);

class FatTask {
public:
    FatTask() { SetDefaults(); }
    std::string divisions;
    std::vector<PathPoint> points;

    void SetDefaults() { divisions = "10"; }
    // Empty when the divisions and every point's coordinates fit; otherwise
    // the message naming the first that does not, by its row and label.
    std::string Problem() const;
    // Writes the control part and the path.  Throws std::runtime_error with
    // Problem() (writing nothing) when a value does not fit, and
    // platform::FileError on a write failure.
    void WriteTaskFile(const std::filesystem::path& file) const;
    // 1 on success; 0 after "Cannot set high symmetry points." or the
    // common messages.  Labels come back whole.
    int ReadTaskFile(const std::filesystem::path& file);
};

class FrsTask {
public:
    std::string divisions;
    // Rows A, B, C and the origin O, three fields each.
    std::array<std::array<std::string, 3>, 4> rows;

    void SetDefaults();
    // Empty when the divisions and every filled field fit (an empty field
    // gives its row's default); otherwise the message naming the field.
    std::string Problem() const;
    // Throws std::runtime_error with Problem() (writing nothing) when a
    // value does not fit.
    void WriteTaskFile(const std::filesystem::path& file) const;
    int ReadTaskFile(const std::filesystem::path& file);
};

// The label of a Fermi-surface cube field: "Ax" ... "Cz" for the edge
// vectors (rows 0 to 2), "Ox" ... "Oz" for the origin (row 3).
std::string cube_field_name(std::size_t row, std::size_t axis);

}  // namespace nalbora
