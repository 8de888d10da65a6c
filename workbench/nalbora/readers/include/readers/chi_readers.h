// Readers of the susceptibility result file: its counts and frequency range,
// and the orbital selection, atom labels and q-vectors.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "readers/pdos_readers.h"
#include "readers/result_file.h"

namespace nalbora::readers {

// meV per Rydberg of the susceptibility readers.
inline constexpr double MEV_PER_RY = 13605.8;

struct ChiHead {
    int natom = 0, nsort = 0, nspin = 0, nspc = 0;
    std::vector<int> sort_of_atom, lmax_of_sort;
    double wmin = 0, wmax = 0;  // Rydberg
    int nfreq = 0, nq = 0;
    std::vector<std::string> sort_labels;
    std::vector<std::vector<int>> flags, kinds;  // per atom, l = 0..lmax of its sort
};

// Statements 1 to 6 (the file placed at its data).
ChiHead read_chi_head(ResultFile& file);
// The order of the susceptibility matrix: the sum over the atoms of n_a^2,
// n_a = sum of 2l + 1 over the atom's flagged moments.
std::size_t chi_pairs(const ChiHead& h);

// VIZ_CHIINFO: counts and the frequency range in meV.  error = 1 on a bad
// file, the outputs then as the caller set them.
void VIZ_CHIINFO(int& natom, int& nsort, int& nspin, int& nspc, int& nq, int& nfreq, double& wmin, double& wmax,
                 int& error, const std::string& path, std::string* why = nullptr);

// VIZ_CHIDATA: per atom and l = 0..lmax the inclusion (1/0) and the orbital
// kind, the q-vector of every q-point (3 each) and the atom labels.
void VIZ_CHIDATA(std::span<int> included, std::span<int> kinds, int lmax, int& natom, int& nq,
                 std::span<double> qvectors, std::span<char> labels, int& error, const std::string& path,
                 std::string* why = nullptr);

}  // namespace nalbora::readers

namespace nalbora::readers {

// VIZ_CHIQW: for q-point iq (1-based) and the spin-component codes a and b,
// at every frequency: the total (real part of c1 for part 1, of c2 for
// part 2) and the real parts of the chosen diagonal elements of the
// susceptibility matrix turned into each atom's local frame and, for
// harmonics 1, into cubic harmonics (ncol elements per frequency, in the
// extraction order atom, l1, l2, m1, m2).  npair is returned.
struct ChiSelection {
    int iq = 1, code_a = 2, code_b = 2, part = 1, harmonics = 2;
    int ncol = 0;
    std::span<const int> chosen;  // one per pair index
};
void VIZ_CHIQW(const AtomFrames& frames, const ChiSelection& select, std::span<double> totals,
               std::span<double> elements, int& npair, int& nq, int& nfreq, int& natom, int& error,
               const std::string& path, std::string* why = nullptr);

}  // namespace nalbora::readers
