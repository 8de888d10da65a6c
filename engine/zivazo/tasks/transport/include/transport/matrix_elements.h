#pragma once
// The velocity between the left and right eigenvectors of the band
// problems at the two frequencies of a pair: every state's ket (its right
// eigenvector) and bra (the conjugate of its left one) in the basis of the
// velocity matrix, then the four products <L|V|R>, <L|V|L>, <R|V|L>,
// <R|V|R> per spherical component.

#include "transport/complex_bands.h"

#include <functional>

namespace transport {

struct StateVectors {
    // The band pass's eigenvectors of point ik: E(basis row, state), ndimf
    // rows and ndimb columns, column-major.
    std::function<std::vector<cplx>(int ik)> band_vectors;
    // The row of the velocity matrix of a row of E (the identity for the
    // tight-binding basis).
    std::function<int(int row)> velocity_row;
};

// TRA_GETVEC: kets and bras of every state at (ik, iw), (row, state).
void TRA_GETVEC(TransportTask& task, WaveFunctionFile& file, const StateVectors& sv, int ik, int iw,
                std::vector<cplx>& ket, std::vector<cplx>& bra);

// TRA_SETMAT: the four arrays at ik for the pair (i, j) with the velocity
// matrix v(row, col, mu) of the basis (ndimf x ndimf x 3).
void TRA_SETMAT(TransportTask& task, WaveFunctionFile& file, const StateVectors& sv, const std::vector<cplx>& v, int ik,
                int i, int j);

}  // namespace transport
