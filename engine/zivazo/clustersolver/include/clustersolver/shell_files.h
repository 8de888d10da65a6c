#pragma once
// Shell-state files: the levels and eigenvectors of one electron count of
// the shell, kept so that a later run can start from the same eigenvectors.
// The file of count n is `base` + "_" + n.  Two records, each framed by its
// byte length as a 32-bit little-endian integer before and after it; all
// integers are 32-bit and all reals 64-bit IEEE, little-endian:
//   1: n, nfoc, nnz
//   2: E(1 .. nfoc); (row, column) of the nnz stored entries; their values
//      (real part, imaginary part)
// Stored are the entries of Z with modulus above epszip, column by column.

#include "clustersolver/fock.h"

#include <string>
#include <vector>

namespace clustersolver {

// The name of the file of count n.
std::string shell_state_file(const std::string& base, int n);

// Writes the file of count n (replacing an earlier one through a temporary).
void RAT_SHLFILES_WRITE(const std::string& base, int n, int nfoc, const std::vector<double>& e, const SectorMatrix& z,
                        double epszip);

// Reads the file of count n expecting nfoc states: E and the full Z.  A
// missing file, another count or size, and a file whose framing or contents
// do not fit stop the run naming the file.
void RAT_SHLFILES_READ(const std::string& base, int n, int nfoc, std::vector<double>& e, SectorMatrix& z);

}  // namespace clustersolver
