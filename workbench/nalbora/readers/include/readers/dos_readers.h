// Readers of the head of the density-of-states file (and of the Green- and
// hybridisation-function files, which open with the same statements).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "readers/result_file.h"

namespace nalbora::readers {

// Statements 1 to 6 of the data section.
struct DosHead {
    int natom = 0, nsort = 0, nspin = 0, nspc = 0;
    std::vector<int> sort_of_atom;      // 1-based sorts
    std::vector<int> lmax_of_sort;
    double efermi = 0, emin = 0, emax = 0;
    int nenrdos = 0;
    std::vector<std::string> sort_labels;  // 10 characters each
    std::vector<std::vector<int>> flags;    // per atom, l = 0..lmax of its sort
    std::vector<std::vector<int>> numbers;  // the same shape
    // The older engine's layout (task_file_layout.h): per energy one real
    // matrix of partial densities of states per spin channel.
    bool older = false;
};

// Opens `path`, passes its control block (only to find where it ends) and
// reads the head of the data section.  Throws ReadFault.
DosHead read_dos_head(ResultFile& file);
// Statements 4 to 6: the sort labels and the orbital tables.
void read_orbital_tables(ResultFile& file, DosHead& h);

// VIZ_DOSINFO: counts, energy range (Rydberg) and Fermi energy.  The outputs
// are left as the caller set them when the file cannot be read; error = 1
// then.
void VIZ_DOSINFO(int& natom, int& nsort, int& nspin, int& nspc, int& nenrdos, double& emin, double& emax,
                 double& efermi, int& error, const std::string& path, std::string* why = nullptr);

// VIZ_DOSDATA: orbital flags and principal numbers for moments 0 to lmax of
// every atom ((lmax + 1) x natom, moment fastest) and the atom labels (the
// 10-character labels of the atoms' sorts).  Arrays too small for the file's
// atom count are refused.
void VIZ_DOSDATA(std::span<int> flags, std::span<int> numbers, int lmax, int& natom, std::span<char> labels,
                 int& error, const std::string& path, std::string* why = nullptr);

}  // namespace nalbora::readers
