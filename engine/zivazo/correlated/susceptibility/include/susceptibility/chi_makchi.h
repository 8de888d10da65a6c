#pragma once
// CHI_MAKCHI: the average of one q-point's susceptibility matrices over the
// operations that keep q (all operations at q = 0), so that the stored
// matrices carry the crystal's symmetry; the result replaces the matrix,
// is stored as the frequency's record, and for chi0, wint and chii its
// diagonal goes to the run log.  For channels I = (k, l, m1, m2, s1, s2)
// and I' of the image atom k' = g k
//   T(I, I') = conj(D(m1, m1') U(s1, s1')) D(m2, m2') U(s2, s2'),
//   X(I, J) <- 1/N sum_g exp(i (phi_g(k) - phi_g(p))) sum T(I, I') T(J, J') X(I', J'),
// D the orbital rotation of g's point operation, U its spin rotation and
// phi_g(k) = 2 pi q . (position of k under g + translation of g).  The sum
// runs column channels first and row channels second, one channel index
// per pass.  The exchange sums turn by the l = 1 block of the operation
// that rotates axial vectors (without spin-orbit coupling only the orbital
// kind turns).

#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_channels.h"
#include "susceptibility/chi_record_files.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace susceptibility {

using Vec3 = std::array<double, 3>;

// The space group as the chi step reads it.
struct ChiGroup {
    int ngrp = 0;
    std::vector<int> rotidx;  // point operation (1..48) of each g
    std::vector<Vec3> trans;  // fractional translation of each g
    int natom = 0;
    std::vector<int> atmap;   // image atom of k under g at (k - 1) + natom (g - 1)
    std::vector<Vec3> pos;    // position vector of k under g at (k - 1) + natom (g - 1)
    std::vector<std::array<cplx, 4>> rots;  // spin rotation U(s, s') at (s - 1) + 2 (s' - 1)
    // Orbital rotation of every l as an l-blocked matrix: element e of point
    // operation t at (e - 1) + nlbk (t - 1).
    std::vector<cplx> rotl;
    int nlbk = 0;
    std::vector<int> rotax;   // the operation that turns axial vectors, per point operation
    // The group of the current q: the operations that keep it.
    std::vector<int> kclsop;

    cplx D(int l, int m, int mp, int g) const;
};

struct MakchiInput {
    int iq = 0;      // q index, 0 for q = 0
    Vec3 q{};        // the q vector (ignored for iq = 0)
    int j = 0;       // frequency index
    // Harmonic rotation table (0:nlbkw, 48) of the pairing harmonics (spfl only).
    std::span<const cplx> harmonics;
    std::vector<std::string> sort_names;  // per atom
};

// Task words "chi0", "wint", "chii", "spfl" and "jmat"; any other word, or
// a task whose flag is off, does nothing.  An empty group of operations
// stops the run.
// One operation g applied to a plain pair matrix, without averaging:
//   X(I, J) <- exp(i (phi_g(k) - phi_g(p))) sum T(I, I') T(J, J') X(I', J')
// with the phases phi_g of the vector `k` (2 pi / a), the same transform
// the average sums over the group of q.
void rotate_pair_matrix(std::vector<cplx>& X, const ChiChannels& channels, const ChiGroup& group, int g, const Vec3& k);

void CHI_MAKCHI(const std::string& task, const MakchiInput& in, ChiArrays& arrays, const ChiChannels& channels,
                const ChiGroup& group, const ChiRecordFiles& files);

}  // namespace susceptibility
