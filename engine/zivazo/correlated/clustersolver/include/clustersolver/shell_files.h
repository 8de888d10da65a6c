#pragma once
// Shell-state files: the levels and eigenvectors of one electron count of
// the shell, kept so that a later run can start from the same eigenvectors;
// cluster-state files: the same for one sub-block of a cluster filling.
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

// Cluster-state file of filling n, sub-block j: `base` + "_" + n + "_" + j,
// framed as above, two records:
//   1: n, j, dim (states of the filling), nb (states of the block), nnz
//   2: the block's states (product-basis indices 1 .. dim, ascending);
//      E(1 .. nb); (row, column) of the nnz stored entries of the nb x nb
//      eigenvector matrix; their values
std::string cluster_state_file(const std::string& base, int n, int j);
void RAT_CLSFILES_WRITE(const std::string& base, int n, int j, int dim, const std::vector<int>& states,
                        const std::vector<double>& e, const SectorMatrix& z, double epszip);
// Reads the block expecting this run's filling, block, sizes and states
// (`states` 0-based): a missing file, any of them different, and a file
// whose framing or contents do not fit stop the run naming the file.
void RAT_CLSFILES_READ(const std::string& base, int n, int j, int dim, const std::vector<int>& states,
                       std::vector<double>& e, SectorMatrix& z);

// Shell moment file of count n, `base` + "_" + n (the scratch base of the
// shell operators): norb2 + 6 matrices between the count's levels, each in
// two framed records: 1: its element count M; 2: the M values (real part,
// imaginary part), then the M (row, column) pairs, rows outer, 1-based.
struct SparseOperator {
    std::vector<cplx> value;
    std::vector<int> row, col;
};
void RAT_SHLMOMFILE_WRITE(const std::string& base, int n, const std::vector<SparseOperator>& ops);
// Reads the nops matrices of order nfoc and removes the file; a missing or
// damaged file stops the run naming it.
std::vector<SparseOperator> RAT_SHLMOMFILE_READ(const std::string& base, int n, int nops, int nfoc);

}  // namespace clustersolver
