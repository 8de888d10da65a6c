#pragma once
// Sums of the form out(g) = Σ_h f(K(h) − K(g)) a(h) over plane waves given by
// integer triples K, made through a Fourier transform on a box of triples:
// the kernel f and the input are taken to the box's real-space mesh, multiplied
// there and brought back.  That is a periodic convolution; the box is chosen
// so that the period never folds one difference onto another, so the result
// is the plain sum's, to rounding.
//
// Why the box holds.  Let W be the triples the sums will see (as inputs and
// as outputs) and S ⊇ W − W a set holding every difference of two of them.
// The kernel is placed at the box point of each D in S, D taken modulo the
// divisions n_d, and the box is accepted only when no two members of S fall
// on one point.  Then the periodic sum at the point of K(g) takes, for each
// input h, the value placed at the point of K(h) − K(g), which lies in S:
// f(K(h) − K(g)) alone.  The inputs have points of their own too: two inputs
// on one point would make K(h) − K(h') ≠ 0 share the point of 0 = K(h) − K(h),
// both in S.  So every output sums exactly the terms of the plain sum, each
// once, whatever the kernel does off S.
//
// S is taken line by line along the first axis: for each pair of lines of W
// (triples with the same second and third components), the differences of two
// runs of consecutive first components form the run between their extreme
// differences; each line of S is the hull of the runs that reach it.  The box
// is the one with the fewest points, with divisions whose prime factors are
// 2, 3, 5 and 7, on which S has no two members on one point.  A box of
// 4r_d + 1 points (|K_d| <= r_d) always serves, since two differences lie
// less than 4r_d + 1 apart in every component; a set of plane waves inside a
// sphere lets a smaller box serve, the sphere of differences being shorter
// than its bounding box along every lattice direction but the axes.
//
// A kernel with f(−D) = conj f(D) (the step function, a real potential) is
// real on the mesh: it is kept as that real function, and an input with the
// same symmetry (a real potential) is transformed as a real function, half
// the work of a complex one.  Other inputs are split into their two parts of
// that symmetry, each transformed as a real function.

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace numkernels {

using cplx = std::complex<double>;
using Triple = std::array<int, 3>;

// The smallest box size n >= `at_least` whose prime factors are 2, 3, 5 and 7
// (the sizes the Fourier transform does fastest).
int transform_size(int at_least);

// The difference set of a list of triples and the box it needs.
class DifferenceBox {
public:
    explicit DifferenceBox(std::span<const Triple> waves);

    const Triple& divisions() const { return n_; }
    std::size_t points() const { return static_cast<std::size_t>(n_[0]) * n_[1] * n_[2]; }
    // The largest |K_d| of the waves.
    const Triple& reach() const { return reach_; }
    // The cost of one product on this box, in the units of one term of a
    // plain pair sum (see the source for how it was measured).
    double cost() const;
    // Each difference D of the set, once (a superset of W − W, symmetric
    // under D → −D).
    void for_each_difference(const std::function<void(const Triple&)>& visit) const;
    // The number of differences in the set.
    std::size_t size() const { return size_; }
    // The same set line by line: visit(d2, d3, first, last) for the
    // differences (first .. last, d2, d3), lines in lexicographic order.
    void for_each_line(const std::function<void(int, int, int, int)>& visit) const;
    // True when `k` is one of the waves.
    bool holds(const Triple& k) const;
    // The waves as runs of consecutive first components, first .. last, on
    // the line of second and third components k2, k3: every difference of
    // two waves lies in the differences of two runs, a run itself.
    struct Run {
        int k2, k3, first, last;
    };
    const std::vector<Run>& runs() const { return runs_; }
    // The memory it holds, in bytes.
    std::size_t bytes() const;

private:
    Triple reach_{}, n_{1, 1, 1};
    std::size_t size_ = 0;
    // The set's line at second and third components (d2, d3) runs from
    // first[2·line] to first[2·line + 1] (empty when the first is larger),
    // line = (d2 + 2r_2) + (4r_2 + 1)(d3 + 2r_3).
    std::vector<int> first_;
    std::vector<std::uint64_t> waves_;  // a bit for each triple of the reach box
    std::vector<Run> runs_;
    std::size_t line_index(int d2, int d3) const;
    bool fits(const Triple& n) const;
};

class DifferenceConvolution {
public:
    // `waves`: every triple the sums will see, inputs and outputs;
    // `kernel(D)`: f at the difference D, asked once for every D of the
    // waves' difference set (see DifferenceBox), from the k-point threads
    // side by side: it may only read.  Should it throw, the exception of the
    // first difference in the set's order that throws is the one passed on.
    DifferenceConvolution(std::span<const Triple> waves, const std::function<cplx(const Triple&)>& kernel);
    DifferenceConvolution(const DifferenceBox& box, const std::function<cplx(const Triple&)>& kernel);
    ~DifferenceConvolution();
    DifferenceConvolution(const DifferenceConvolution&) = delete;
    DifferenceConvolution& operator=(const DifferenceConvolution&) = delete;

    const Triple& divisions() const { return box_.divisions(); }
    std::size_t points() const { return box_.points(); }
    bool real_kernel() const { return !real_.empty(); }
    // The memory it holds: the kernel on the mesh and the work meshes of
    // apply(), made once.
    std::size_t bytes() const;

    // The place of each triple on the box, for the sums below (a code of
    // its point, not an index).  A triple that is not one of the waves
    // stops with std::invalid_argument.
    std::vector<std::size_t> places(std::span<const Triple> triples) const;

    // The meshes one apply() works on.  The convolution holds one set,
    // which its calls share one at a time; a thread that holds a set of its
    // own sums beside the others.  The transforms are the same on any set,
    // so the sums are too, to the bit.
    class Meshes {
    public:
        Meshes() = default;
        ~Meshes();
        Meshes(Meshes&& other) noexcept;
        Meshes& operator=(Meshes&& other) noexcept;
        Meshes(const Meshes&) = delete;
        Meshes& operator=(const Meshes&) = delete;
        // The memory they hold, in bytes.
        std::size_t bytes() const { return bytes_; }

    private:
        friend class DifferenceConvolution;
        void release();
        cplx* half = nullptr;  // the half box of each of two real functions
        cplx* other = nullptr;  // all zero between two sums
        double* real = nullptr;
        cplx* full = nullptr;  // the complex mesh of a complex kernel
        std::size_t bytes_ = 0;
    };
    // A set of meshes for the sums of one thread.
    Meshes meshes() const;
    // The memory of one set of meshes, in bytes.
    std::size_t mesh_bytes() const;

    // out[o·out_stride] = Σ_i f(K(in_i) − K(out_o)) a[i·a_stride], the inputs
    // at the places `in` and the outputs at `out_at` (from places()).
    // One call at a time uses the convolution's own meshes: calls from
    // several threads wait for each other, unless each brings its own.
    void apply(std::span<const std::size_t> in, const cplx* a, std::size_t a_stride, std::span<const std::size_t> out_at,
               cplx* out, std::size_t out_stride) const;
    void apply(std::span<const std::size_t> in, const cplx* a, std::size_t a_stride, std::span<const std::size_t> out_at,
               cplx* out, std::size_t out_stride, Meshes& own) const;

private:
    struct Work;
    void release();
    Meshes new_meshes() const;
    void apply_complex(std::span<const std::size_t> in, const cplx* a, std::size_t a_stride,
                       std::span<const std::size_t> out_at, cplx* out, std::size_t out_stride, Meshes& m) const;
    void apply_real(std::span<const std::size_t> in, const cplx* a, std::size_t a_stride,
                    std::span<const std::size_t> out_at, cplx* out, std::size_t out_stride, Meshes& m) const;
    // The real function of `half` (its Hermitian half-box) times the kernel,
    // analysed back into `half`.
    void convolve_real(cplx* half, double* u) const;

    DifferenceBox box_;
    // f(−D) on the real-space mesh, divided by the points: complex, or real
    // when f(−D) = conj f(D) to rounding.
    std::vector<double> real_;
    cplx* kernel_ = nullptr;
    std::unique_ptr<Work> work_;
};

}  // namespace numkernels
