#pragma once
// The mean-field impurity levels and the inverse local overlap of the
// correlated shells, from the projections of the static slot's band states.
// Per shell the k-sum over the bands below its cut-off gives the zeroth
// moment A (the weighted projector sum) and the first moment B (the same
// weighted with the band energy); per spin block
//   oinv = A^-1,  eimp = A^-1 B A^-1.
//
// Local matrices are l-blocked sets of the shape's layout; the spin-flip
// blocks (part 2) hold their elements times +sqrt 2 (row spin 1) and
// -sqrt 2 (row spin 2).  Band positions i = 1..Mb per spin (basis and
// auxiliary orbitals); eigenvalue index n = nspin (i - 1) + s.

#include "dmft_pass/pass_layout.h"
#include "numkernels/symmetrise.h"

#include <array>
#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace devuzu6 {

using cplx = std::complex<double>;

// One projection record: the head and tail parts of the right (XH, XT) and
// left (LH, LT) vectors of a band state on the correlated orbitals, packed
// over tail channel, correlated atom, correlated l in the basis, m.
struct ProjectionRecord {
    std::vector<cplx> xh, lh, xt, lt;
};

struct ProjectionSums {
    const PassSettings* settings = nullptr;
    const PassLayout* layout = nullptr;
    int method = 0;                       // 0 tight binding, 1 ASA, 2 full potential
    int static_slot = 0;                  // energy index of the records read
    std::vector<double> wkpt;             // k-point weights of the G mesh (sum 2)
    std::function<cplx(int n, int k)> band_energy;                   // EBNDG
    std::function<double(int n, int k, int l, int atom)> shell_weight;  // WSHL
    // The record of band position i, eigenvector spin s, projection spin v,
    // k-point k and energy index ie.
    std::function<ProjectionRecord(int i, int s, int v, int k, int ie)> record;
    // O1..O4 (which = 1..4) at (tail 1, tail 2, l, sort, spin, part), panel 1;
    // read only when method > 0.
    std::function<cplx(int which, int k1, int k2, int l, int sort, int spin, int part)> overlap;
    // VUR_LOCSYM bound to the run's group: the set becomes factor / Nop
    // times the sum of its images.
    std::function<void(std::span<cplx> set, double factor)> symmetrise;
    std::function<void()> check_abort;
};

// VUR_GRFLEV: overwrites the correlated blocks of eimp and oinv (sets of
// `shape`); every other element keeps its value.  A singular spin block of
// A stops the run with "<HYBFUN>:: Error in inversion program".
void VUR_GRFLEV(const ProjectionSums& in, const numkernels::LocalMatrixShape& shape, std::span<cplx> eimp,
                std::span<cplx> oinv);

// VUR_IMPLEV: per correlated shell of `s` the eigenvectors Z of the
// Hermitian part of its levels eimp (the spin-flip blocks taken without
// their storage factors), solved per spin block: zlev = Z and zlevc =
// conj(Z), each stored with the factors, so that the impurity model works
// in the basis in which the levels are diagonal (for a unitary Z, Z zlevc^T
// is the unit matrix).  Other elements keep their values.
void VUR_IMPLEV(const PassSettings& s, const numkernels::LocalMatrixShape& shape, std::span<const cplx> eimp,
                std::span<cplx> zlev, std::span<cplx> zlevc, const std::function<void()>& check_abort = {});

}  // namespace devuzu6
