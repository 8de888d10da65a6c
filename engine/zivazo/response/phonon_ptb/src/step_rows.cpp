/*
 * Folds conjugated ground-state series with each atom's step function ahead of time, so that a
 * later sum over two plane-wave indices shrinks to a single dot product. DifferenceSums applies a
 * weight that depends only on the difference of two waves, doing so as a convolution on a box.
 * GroundRows lines up the ground-state factors, sends them through that convolution once per atom,
 * and keeps the results. The sums object must therefore exist before the rows are built.
 */
#include "phonon_ptb/step_rows.h"

#include "phonon_ptb/dynamical_matrix.h"

#include "engine/memory_book.h"
#include "numkernels/difference_convolution.h"
#include "scfsetup/plane_waves.h"
#include "scfsetup/step_function.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace phonon_ptb {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// NPLW is the last wave's index, counted from 0, hence the + 1 here and in the sizes below.
std::vector<numkernels::Triple> triples(const scfsetup::PlaneWaves& pw) {
    return {pw.KVEC.begin(), pw.KVEC.begin() + static_cast<std::ptrdiff_t>(pw.NPLW + 1)};
}

}  // namespace

DifferenceSums::DifferenceSums(const scfsetup::PlaneWaves& pw)
    : pw_(pw), waves_(at(pw.NPLW + 1)), box_(std::make_unique<numkernels::DifferenceBox>(triples(pw))) {}

DifferenceSums::~DifferenceSums() = default;

std::size_t DifferenceSums::bytes() const {
    // The kernel and the work mesh on the box, complex, and the kernel's
    // values on the difference set while it is made.
    return box_->points() * 2 * sizeof(cplx) + box_->size() * sizeof(cplx) + box_->bytes();
}

// Writes one block of waves_ values per entry of xs, in the same order. For K(in) = 3 and K(out) =
// 1 along one axis, D is 2: a column reads w at 2 and a row reads it at -2.
void DifferenceSums::apply(std::span<const cplx> w, Side side, std::span<const std::span<const cplx>> xs,
                           std::vector<cplx>& out) const {
    // DifferenceConvolution sums f(K(in) - K(out)) x(in): a row takes the
    // weight at -D, a column at D.  Every difference of two waves is on the
    // difference set; the box's other points are never read by a sum.
    const std::array<int, 3>& h = pw_.h;
    const double mirror = side == Side::row ? -1.0 : 1.0;
    const auto kernel = [&](const numkernels::Triple& d) {
        const std::array<int, 3> k{static_cast<int>(mirror * d[0]), static_cast<int>(mirror * d[1]),
                                   static_cast<int>(mirror * d[2])};
        // Box points beyond twice h must not reach diff_index: with h = 4, a component of 8 passes
        // and 9 gives zero.
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(k[c]) > 2 * h[c]) return cplx{};
        const int i = pw_.INDG2[pw_.diff_index(k)];
        // A negative index marks a difference that has no entry in w.
        return i < 0 ? cplx{} : w[at(i)];
    };
    // The kernel is set up once per call and shared by all of xs, so it pays to pass many series
    // together.
    const numkernels::DifferenceConvolution conv(*box_, kernel);
    const std::vector<numkernels::Triple> waves = triples(pw_);
    const std::vector<std::size_t> places = conv.places(waves);
    out.assign(waves_ * xs.size(), cplx{});
    for (std::size_t k = 0; k < xs.size(); ++k) conv.apply(places, xs[k].data(), 1, places, out.data() + waves_ * k, 1);
}

// The length comes from a, so b must be at least as long. The same holds for dot, which suits rows
// that are already conjugated.
cplx conj_dot(std::span<const cplx> a, std::span<const cplx> b) {
    cplx s{};
    for (std::size_t k = 0; k < a.size(); ++k) s += std::conj(a[k]) * b[k];
    return s;
}

cplx dot(std::span<const cplx> a, std::span<const cplx> b) {
    cplx s{};
    for (std::size_t k = 0; k < a.size(); ++k) s += a[k] * b[k];
    return s;
}

// Each spin and component has 4 kinds of factor: v0 and the three gradient components of rho0.
// With potential set there are 8, adding the three of v0 and rho0 itself.
GroundRows::GroundRows(const StepTermInputs& in, const DifferenceSums& sums, int norbs, const SeriesOf& series,
                       bool potential)
    : waves_(sums.waves()), kinds_(potential ? 8 : 4), natom_(in.natom), nspin_(in.NSPIN) {
    const double c = 2 * std::numbers::pi / in.ALAT;
    const cplx I{0.0, 1.0};
    const std::size_t np = waves_, nd = at(in.plw->NG2PLW + 1);
    // The conjugated ground-state factors of each spin and component, in
    // the order of the kinds.
    const std::size_t sets = at(in.NSPIN * norbs);
    std::vector<cplx> left(np * kinds_ * sets);
    for (int v = 0; v < norbs; ++v)
        for (int s = 0; s < in.NSPIN; ++s) {
            const ProductSeries f = series(s, v);
            cplx* x = left.data() + np * kinds_ * at(s + in.NSPIN * v);
            for (std::size_t g = 0; g < np; ++g) {
                x[g] = std::conj(f.v0[g]);
                for (std::size_t beta = 0; beta < 3; ++beta) {
                    const double kb = in.plw->GPLW[g][beta];
                    // The gradient of a plane-wave series multiplies each coefficient by i k, and
                    // the conjugate is taken of the whole product, including the i.
                    x[np * (grad_rho0 + beta) + g] = std::conj(I * c * kb * f.rho0[g]);
                    // Without potential the block holds only 4 kinds, so these have no place in
                    // it.
                    if (potential) x[np * (grad_v0 + beta) + g] = std::conj(I * c * kb * f.v0[g]);
                }
                if (potential) x[np * rho0 + g] = std::conj(f.rho0[g]);
            }
        }
    std::vector<std::span<const cplx>> xs;
    // The spans point into left, which must not be resized while xs is in use.
    for (std::size_t k = 0; k < kinds_ * sets; ++k) xs.emplace_back(left.data() + np * k, np);
    rows_.resize(np * kinds_ * at(natom_) * sets);
    engine::MemoryCharge held(in.book,
                              engine::MemoryBook::megabytes(static_cast<double>(
                                  sums.bytes() + sizeof(cplx) * (left.size() + 2 * np * kinds_ * sets + nd))),
                              "DYN_STEPROWS");
    std::vector<cplx> w(nd), made;
    for (int b = 0; b < natom_; ++b) {
        for (std::size_t k = 0; k < nd; ++k) {
            const auto& K = in.plw->G2PLW[k];
            // The weight of atom b is its step function's transform at K + q, so w has to be
            // rebuilt for each atom, while the left factors stay the same.
            w[k] = scfsetup::MTSTEP_FT(*in.spheres, {K[0] + in.q[0], K[1] + in.q[1], K[2] + in.q[2]}, b);
        }
        sums.apply(w, DifferenceSums::Side::row, xs, made);
        // The convolution returns kinds within sets, whereas rows_ puts the atom between them.
        // With 8 kinds, kind 1 of the second atom in set 0 starts at (1 + 8) * np.
        for (std::size_t set = 0; set < sets; ++set)
            for (std::size_t kind = 0; kind < kinds_; ++kind)
                std::copy_n(made.data() + np * (kind + kinds_ * set), np,
                            rows_.data() + np * (kind + kinds_ * (at(b) + at(natom_) * set)));
    }
}

// Here b counts from 1 and s and v from 0. The result is a view into rows_, valid only while this
// object lives.
std::span<const cplx> GroundRows::row(int kind, int b, int s, int v) const {
    const std::size_t set = at(s + nspin_ * v);
    return {rows_.data() + waves_ * (at(kind) + kinds_ * (at(b - 1) + at(natom_) * set)), waves_};
}

// In other modes both pointers come back empty, so callers have to test them before use.
GroundStepSums full_mode_ground_sums(const StepTermInputs& in, const SeriesOf& ground) {
    GroundStepSums g;
    if (in.FRCPUL != kPulayFull) return g;
    g.sums = std::make_unique<const DifferenceSums>(*in.plw);
    g.rows = std::make_unique<const GroundRows>(in, *g.sums, in.NORBS, ground, true);
    return g;
}

}  // namespace phonon_ptb
