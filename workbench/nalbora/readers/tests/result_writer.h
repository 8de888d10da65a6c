// Result files for the readers' tests, written the way the engine writes
// them: a header line, then one record per item, numbers in list-directed
// form, complex values as "(re,im)", sort names in fields of 10 characters.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nalbora::readers::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct Crystal {
    int natom = 1, nsort = 1, nspin = 1, nblock = 1;
    std::vector<int> sorts{1};
    std::vector<double> translations{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> reciprocal{1, 0, 0, 0, 1, 0, 0, 0, 1};
    double alat = 1.0;
    std::vector<double> ratios{1, 1};
    std::vector<double> positions{0, 0, 0};
    std::vector<double> charges{29};
    std::vector<double> radii{0.3};
    std::vector<std::string> names{"Cu"};
    std::vector<int> lmax{2};
};

// fcc copper, one atom at the origin.
Crystal fcc_copper();

// Items 1 to 3 of the density-file layout, one record each; with
// `items_per_line` > 0 item 3 is broken into lines of that many values.
std::string structure_items(const Crystal& c, int items_per_line = 0);

// Sort names, five fields of 10 characters to a line.
std::string name_lines(const std::vector<std::string>& names);

// The atomic-data file: header, items 1 to 3, names, lmax, shell flags and
// shell numbers (each atom's entries for l = 0 .. lmax of its sort).
std::string atm_file(const Crystal& c, const std::vector<std::vector<int>>& flags,
                     const std::vector<std::vector<int>>& numbers);

// A list of values in list-directed form, separated by blanks.
std::string record(const std::vector<double>& values);
std::string record(const std::vector<int>& values);

void write_text(const std::string& path, const std::string& text);

}  // namespace nalbora::readers::testing
