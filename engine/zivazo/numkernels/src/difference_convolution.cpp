#include "numkernels/difference_convolution.h"

#include <fftw3.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

namespace numkernels {

namespace {

// FFTW's planner is not reentrant; the transforms themselves are.
std::mutex& planner_guard() {
    static std::mutex guard;
    return guard;
}

bool small_factors(int n) {
    for (int p : {2, 3, 5, 7})
        while (n % p == 0) n /= p;
    return n == 1;
}

cplx* mesh(std::size_t points) {
    auto* p = static_cast<cplx*>(fftw_malloc(points * sizeof(cplx)));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

int transform_size(int at_least) {
    int n = std::max(at_least, 1);
    while (!small_factors(n)) ++n;
    return n;
}

DifferenceConvolution::DifferenceConvolution(const Triple& reach, const std::function<cplx(const Triple&)>& kernel)
    : reach_(reach) {
    for (std::size_t d = 0; d < 3; ++d) {
        if (reach[d] < 0) throw std::invalid_argument("difference convolution: negative reach");
        n_[d] = transform_size(4 * reach[d] + 1);
    }
    const std::size_t total = points();
    work_ = mesh(total);
    {
        const std::lock_guard<std::mutex> lock(planner_guard());
        auto* w = reinterpret_cast<fftw_complex*>(work_);
        // Index 0 runs fastest: FFTW's row-major dimensions are (n3, n2, n1).
        forward_ = fftw_plan_dft_3d(n_[2], n_[1], n_[0], w, w, FFTW_FORWARD, FFTW_ESTIMATE);
        backward_ = fftw_plan_dft_3d(n_[2], n_[1], n_[0], w, w, FFTW_BACKWARD, FFTW_ESTIMATE);
    }
    if (forward_ == nullptr || backward_ == nullptr) {
        release();
        throw std::runtime_error("difference convolution: no transform plan");
    }
    // out(g) = Σ_h t(K(g) − K(h)) a(h) with t(k) = f(−k): the periodic
    // convolution of t and a, the product of their syntheses analysed back,
    // over the number of points.
    for (std::size_t p = 0; p < total; ++p) work_[p] = 0.0;
    const Triple r2{2 * reach[0], 2 * reach[1], 2 * reach[2]};
    for (int k3 = -r2[2]; k3 <= r2[2]; ++k3)
        for (int k2 = -r2[1]; k2 <= r2[1]; ++k2)
            for (int k1 = -r2[0]; k1 <= r2[0]; ++k1) {
                const std::size_t at = static_cast<std::size_t>((k1 + n_[0]) % n_[0]) +
                                       static_cast<std::size_t>(n_[0]) *
                                           (static_cast<std::size_t>((k2 + n_[1]) % n_[1]) +
                                            static_cast<std::size_t>(n_[1]) * static_cast<std::size_t>((k3 + n_[2]) % n_[2]));
                work_[at] = kernel({-k1, -k2, -k3});
            }
    fftw_execute_dft(static_cast<fftw_plan>(backward_), reinterpret_cast<fftw_complex*>(work_),
                     reinterpret_cast<fftw_complex*>(work_));
    const double scale = 1.0 / static_cast<double>(total);
    // A kernel with f(−D) = conj f(D) (the step function, a real potential)
    // is real on the mesh up to the transform's rounding: then its real part
    // alone is kept, half the memory.
    double largest = 0.0, imaginary = 0.0;
    for (std::size_t p = 0; p < total; ++p) {
        largest = std::max(largest, std::abs(work_[p]));
        imaginary = std::max(imaginary, std::abs(work_[p].imag()));
    }
    if (imaginary <= 1e-13 * largest) {
        real_kernel_.resize(total);
        for (std::size_t p = 0; p < total; ++p) real_kernel_[p] = work_[p].real() * scale;
    } else {
        kernel_ = mesh(total);
        for (std::size_t p = 0; p < total; ++p) kernel_[p] = work_[p] * scale;
    }
    fftw_free(work_);
    work_ = nullptr;
}

DifferenceConvolution::~DifferenceConvolution() { release(); }

void DifferenceConvolution::release() {
    {
        const std::lock_guard<std::mutex> lock(planner_guard());
        if (forward_) fftw_destroy_plan(static_cast<fftw_plan>(forward_));
        if (backward_) fftw_destroy_plan(static_cast<fftw_plan>(backward_));
    }
    forward_ = backward_ = nullptr;
    fftw_free(kernel_);
    fftw_free(work_);
    kernel_ = work_ = nullptr;
}

std::vector<std::size_t> DifferenceConvolution::places(std::span<const Triple> triples) const {
    std::vector<std::size_t> out;
    out.reserve(triples.size());
    for (const Triple& k : triples) {
        std::size_t at = 0, stride = 1;
        for (std::size_t d = 0; d < 3; ++d) {
            if (std::abs(k[d]) > reach_[d]) throw std::invalid_argument("difference convolution: a triple beyond the reach");
            at += stride * static_cast<std::size_t>((k[d] + n_[d]) % n_[d]);
            stride *= static_cast<std::size_t>(n_[d]);
        }
        out.push_back(at);
    }
    return out;
}

void DifferenceConvolution::apply(std::span<const std::size_t> in, const cplx* a, std::size_t a_stride,
                                  std::span<const std::size_t> out_at, cplx* out, std::size_t out_stride) const {
    const std::size_t total = points();
    // The work mesh lives for the call only: a table kept between steps
    // then holds its kernel alone.  fftw_malloc aligns it as the mesh the
    // plans were made on, which the plans need.
    struct Freed {
        void operator()(cplx* p) const { fftw_free(p); }
    };
    const std::unique_ptr<cplx, Freed> owned(mesh(total));
    cplx* work = owned.get();
    for (std::size_t p = 0; p < total; ++p) work[p] = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) work[in[i]] = a[i * a_stride];
    auto* w = reinterpret_cast<fftw_complex*>(work);
    fftw_execute_dft(static_cast<fftw_plan>(backward_), w, w);
    if (kernel_)
        for (std::size_t p = 0; p < total; ++p) work[p] *= kernel_[p];
    else
        for (std::size_t p = 0; p < total; ++p) work[p] *= real_kernel_[p];
    fftw_execute_dft(static_cast<fftw_plan>(forward_), w, w);
    for (std::size_t o = 0; o < out_at.size(); ++o) out[o * out_stride] = work[out_at[o]];
}

// Measured on fcc plane-wave lists of 400 to 10,000 waves: one transform of
// P points takes about as long as P log2(P) terms of the step function's
// pair sums (their vector kernels), and each pass over the mesh about as
// long as 3P terms.
std::size_t DifferenceConvolution::points_for(const Triple& reach) {
    std::size_t total = 1;
    for (int r : reach) total *= static_cast<std::size_t>(transform_size(4 * r + 1));
    return total;
}

double DifferenceConvolution::cost(const Triple& reach) {
    const double total = static_cast<double>(points_for(reach));
    return 2.0 * total * std::log2(std::max(total, 2.0)) + 6.0 * total;
}

}  // namespace numkernels
