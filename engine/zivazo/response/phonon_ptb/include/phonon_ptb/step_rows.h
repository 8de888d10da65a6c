#pragma once
// The moving-sphere products of the full mode are sums over pairs of plane
// waves G, G' of a weight w given on the difference set,
//   S = sum_{G, G'} conj(a(G)) w(G' - G) c(G'),
// w a sphere's transform at G' - G (+ q), a and c interstitial series.  When
// one factor is the ground state's, the same for every displacement, its
// side of the sum is made once:
//   row     r(G') = sum_G conj(a(G)) w(G' - G),   S = sum_G' r(G') c(G'),
//   column  u(G)  = sum_G' w(G' - G) c(G'),       S = sum_G conj(a(G)) u(G),
// and each displacement's sum is a dot product over the waves instead of a
// pair sum.  The rows and columns are periodic convolutions on the
// difference box of the waves (numkernels::DifferenceConvolution), which sum
// the same terms as the pair sums, in another order.

#include "phonon_ptb/step_terms.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace numkernels {
class DifferenceBox;
}

namespace phonon_ptb {

class DifferenceSums {
public:
    // The plane waves with their difference set made (KVEC, INDG2).
    explicit DifferenceSums(const scfsetup::PlaneWaves& pw);
    ~DifferenceSums();
    DifferenceSums(const DifferenceSums&) = delete;
    DifferenceSums& operator=(const DifferenceSums&) = delete;

    enum class Side { row, column };
    // For each series x of `xs` (0..NPLW each): with Side::row
    // sum_G x(G) w(G' - G) at G', with Side::column sum_G' w(G' - G) x(G')
    // at G, into out (0..NPLW per series, one after the other).  `w` is
    // given on the difference set (0..NG2PLW).
    void apply(std::span<const cplx> w, Side side, std::span<const std::span<const cplx>> xs,
               std::vector<cplx>& out) const;

    std::size_t waves() const { return waves_; }
    // The memory one apply() holds while it runs, in bytes.
    std::size_t bytes() const;

private:
    const scfsetup::PlaneWaves& pw_;
    std::size_t waves_ = 0;
    std::unique_ptr<numkernels::DifferenceBox> box_;
};

// sum_G conj(a(G)) b(G).
cplx conj_dot(std::span<const cplx> a, std::span<const cplx> b);
// sum_G a(G) b(G).
cplx dot(std::span<const cplx> a, std::span<const cplx> b);

// The ground state's rows of the full mode's per-displacement sums against
// every sphere's transform at G' - G + q, for each spin and component of
// the series: of conj(V0) (with grad drho), conj(grad_beta rho0) (with dV),
// and with the potential slot conj(grad_beta V0) (with drho) and conj(rho0)
// (with grad dV).
class GroundRows {
public:
    enum Kind { v0 = 0, grad_rho0 = 1, grad_v0 = 4, rho0 = 7 };  // grad kinds + (beta - 1)
    GroundRows(const StepTermInputs& in, const DifferenceSums& sums, int norbs, const SeriesOf& series,
               bool potential);
    // The row of `kind` against sphere b (from 1).
    std::span<const cplx> row(int kind, int b, int s, int v) const;

private:
    std::size_t waves_, kinds_;
    int natom_, nspin_;
    std::vector<cplx> rows_;  // (wave, kind, sphere, spin, component)
};

// The full mode's difference sums with the ground state's rows of both
// slots against `ground` (null pointers in the other modes), as the
// interstitial-gradient and exchange-correlation step terms take them.
struct GroundStepSums {
    std::unique_ptr<const DifferenceSums> sums;
    std::unique_ptr<const GroundRows> rows;
};
GroundStepSums full_mode_ground_sums(const StepTermInputs& in, const SeriesOf& ground);

}  // namespace phonon_ptb
