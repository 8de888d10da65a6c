#pragma once
// Sums of the form out(g) = Σ_h f(K(h) − K(g)) a(h) over plane waves given by
// integer triples K, made through a Fourier transform on a box of triples:
// the kernel f and the input are taken to the box's real-space mesh, multiplied
// there and brought back.  That is a periodic convolution; the box is chosen
// so that the period never folds one difference onto another, so the result
// is the plain sum's, to rounding.
//
// Why the box holds: with |K_d| <= r_d for every input and output triple
// (d = 1, 2, 3), a difference K(h) − K(g) has components in [−2r_d, 2r_d], and
// the kernel is placed at those differences only.  A box of n_d >= 4r_d + 1
// points holds each such difference at its own point: two of them that fall
// on one point mod n_d would differ by a multiple of n_d > 4r_d in some
// component, which two differences cannot.  So every output sums exactly the
// terms of the plain sum, each once.

#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace numkernels {

using cplx = std::complex<double>;
using Triple = std::array<int, 3>;

// The smallest box size n >= `at_least` whose prime factors are 2, 3, 5 and 7
// (the sizes the Fourier transform does fastest).
int transform_size(int at_least);

class DifferenceConvolution {
public:
    // `reach`: the largest |K_d| of every triple the sums will see;
    // `kernel(D)`: f at the difference D, asked once for every D with
    // |D_d| <= 2 reach_d.
    DifferenceConvolution(const Triple& reach, const std::function<cplx(const Triple&)>& kernel);
    ~DifferenceConvolution();
    DifferenceConvolution(const DifferenceConvolution&) = delete;
    DifferenceConvolution& operator=(const DifferenceConvolution&) = delete;

    const Triple& divisions() const { return n_; }
    std::size_t points() const { return static_cast<std::size_t>(n_[0]) * n_[1] * n_[2]; }
    // The memory it holds: the kernel on the mesh (apply() takes a work
    // mesh of the same size for the call).
    std::size_t bytes() const { return kernel_ ? points() * sizeof(cplx) : real_kernel_.size() * sizeof(double); }

    // The box point of each triple, for the sums below.  A triple beyond
    // the reach stops with std::invalid_argument.
    std::vector<std::size_t> places(std::span<const Triple> triples) const;

    // out[o·out_stride] = Σ_i f(K(in_i) − K(out_o)) a[i·a_stride], the inputs
    // at the box points `in` and the outputs at `out_at` (from places()).
    void apply(std::span<const std::size_t> in, const cplx* a, std::size_t a_stride, std::span<const std::size_t> out_at,
               cplx* out, std::size_t out_stride) const;

    // The cost of apply() for triples of that reach, in the units of one
    // term of a plain pair sum (see the source for how it was measured).
    static double cost(const Triple& reach);
    // The points of the box for triples of that reach.
    static std::size_t points_for(const Triple& reach);

private:
    void release();

    Triple reach_{}, n_{};
    // f(−D) on the real-space mesh, divided by the points: complex, or its
    // real part alone when it is real to rounding.
    cplx* kernel_ = nullptr;
    std::vector<double> real_kernel_;
    cplx* work_ = nullptr;  // the mesh the plans are made on, freed once the kernel is made
    void* forward_ = nullptr;
    void* backward_ = nullptr;
};

}  // namespace numkernels
