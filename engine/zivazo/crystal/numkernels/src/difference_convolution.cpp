#include "numkernels/difference_convolution.h"

#include "numkernels/fft_planner.h"

#include "engine/k_point_threads.h"

#include <fftw3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace numkernels {

namespace {

bool small_factors(int n) {
    for (int p : {2, 3, 5, 7})
        while (n % p == 0) n /= p;
    return n == 1;
}

template <class T>
T* mesh(std::size_t count) {
    auto* p = static_cast<T*>(fftw_malloc(std::max<std::size_t>(count, 1) * sizeof(T)));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

int modulo(int k, int n) { return ((k % n) + n) % n; }

// A place (from places()) holds a point's three box components in fields of
// 21 bits, so the sums find the point, its mirror and its place on the half
// box without a division.
constexpr unsigned field = 21;
constexpr std::size_t field_mask = (std::size_t{1} << field) - 1;

struct Point {
    std::size_t p1, p2, p3;
    explicit Point(std::size_t place) : p1(place & field_mask), p2((place >> field) & field_mask), p3(place >> (2 * field)) {}
};

// An input is taken as having f(−K) = conj f(K) when the two differ by no
// more than this, relative to its largest value: the rounding a real
// function's transform leaves, far below any real asymmetry.  The kernel,
// made once, is held to the looser test of its real part on the mesh.
constexpr double input_symmetry = 1e-15;
constexpr double kernel_symmetry = 1e-13;

// The loops over the difference set's lines and the mesh points go to the
// threads in chunks of these sizes, the same on any number of threads.  A
// kernel value costs a look-up or two, some four complex products.
constexpr std::size_t kLinesPerChunk = 64;
constexpr std::size_t kPointsPerChunk = 16384;
constexpr double kKernelWork = 4.0;

}  // namespace

int transform_size(int at_least) {
    int n = std::max(at_least, 1);
    while (!small_factors(n)) ++n;
    return n;
}

// ---- the difference set and its box ----

std::size_t DifferenceBox::line_index(int d2, int d3) const {
    return static_cast<std::size_t>(d2 + 2 * reach_[1]) +
           static_cast<std::size_t>(4 * reach_[1] + 1) * static_cast<std::size_t>(d3 + 2 * reach_[2]);
}

DifferenceBox::DifferenceBox(std::span<const Triple> waves) {
    for (const Triple& k : waves)
        for (std::size_t d = 0; d < 3; ++d) reach_[d] = std::max(reach_[d], std::abs(k[d]));
    const Triple side{2 * reach_[0] + 1, 2 * reach_[1] + 1, 2 * reach_[2] + 1};
    const auto bit = [&](const Triple& k) {
        return static_cast<std::size_t>(k[0] + reach_[0]) +
               static_cast<std::size_t>(side[0]) * (static_cast<std::size_t>(k[1] + reach_[1]) +
                                                    static_cast<std::size_t>(side[1]) * static_cast<std::size_t>(k[2] + reach_[2]));
    };
    waves_.assign((static_cast<std::size_t>(side[0]) * side[1] * side[2] + 63) / 64, 0);
    for (const Triple& k : waves) waves_[bit(k) / 64] |= std::uint64_t{1} << (bit(k) % 64);
    if (waves.empty()) return;

    // The runs of consecutive first components on each line of the waves.
    std::vector<Run>& runs = runs_;
    for (int k3 = -reach_[2]; k3 <= reach_[2]; ++k3)
        for (int k2 = -reach_[1]; k2 <= reach_[1]; ++k2)
            for (int k1 = -reach_[0]; k1 <= reach_[0]; ++k1) {
                if (!holds({k1, k2, k3})) continue;
                if (!runs.empty() && runs.back().k2 == k2 && runs.back().k3 == k3 && runs.back().last == k1 - 1)
                    runs.back().last = k1;
                else
                    runs.push_back({k2, k3, k1, k1});
            }
    // Each line of the set: the hull of the runs a − b' .. b − a' of every
    // pair of runs whose lines are that far apart.
    const std::size_t lines = static_cast<std::size_t>(4 * reach_[1] + 1) * static_cast<std::size_t>(4 * reach_[2] + 1);
    std::vector<int> lo(lines, INT_MAX), hi(lines, INT_MIN);
    std::vector<std::ptrdiff_t> at(runs.size());
    std::vector<int> ra(runs.size()), rb(runs.size());
    const std::ptrdiff_t row = 4 * reach_[1] + 1;
    for (std::size_t u = 0; u < runs.size(); ++u) {
        at[u] = runs[u].k2 + row * runs[u].k3;
        ra[u] = runs[u].first;
        rb[u] = runs[u].last;
    }
    const std::ptrdiff_t centre = static_cast<std::ptrdiff_t>(line_index(0, 0));
    // The pairs in parts of the second run, each part with hulls of its own,
    // on the threads; a hull is a least and a greatest value, the same
    // whatever the parts.
    constexpr int parts = 16;
    const double pairs = static_cast<double>(runs.size()) * static_cast<double>(runs.size());
    std::vector<std::vector<int>> part_lo(parts), part_hi(parts);
    engine::parallel_tasks(parts, engine::threads_for_work(pairs, parts), [&](int part, int) {
        std::vector<int>& plo = part_lo[static_cast<std::size_t>(part)];
        std::vector<int>& phi = part_hi[static_cast<std::size_t>(part)];
        plo.assign(lines, INT_MAX);
        phi.assign(lines, INT_MIN);
        const std::size_t v0 = runs.size() * static_cast<std::size_t>(part) / parts,
                          v1 = runs.size() * static_cast<std::size_t>(part + 1) / parts;
        for (std::size_t v = v0; v < v1; ++v) {
            const std::ptrdiff_t shift = centre - at[v];
            const int av = ra[v], bv = rb[v];
            for (std::size_t u = 0; u < runs.size(); ++u) {
                const std::size_t line = static_cast<std::size_t>(at[u] + shift);
                plo[line] = std::min(plo[line], ra[u] - bv);
                phi[line] = std::max(phi[line], rb[u] - av);
            }
        }
    });
    for (int part = 0; part < parts; ++part)
        for (std::size_t l = 0; l < lines; ++l) {
            lo[l] = std::min(lo[l], part_lo[static_cast<std::size_t>(part)][l]);
            hi[l] = std::max(hi[l], part_hi[static_cast<std::size_t>(part)][l]);
        }
    first_.resize(2 * lines);
    for (std::size_t l = 0; l < lines; ++l) {
        first_[2 * l] = lo[l];
        first_[2 * l + 1] = hi[l];
        if (lo[l] <= hi[l]) size_ += static_cast<std::size_t>(hi[l] - lo[l] + 1);
    }

    // Divisions below these let two differences on one axis line meet.
    Triple least{1, 1, 1};
    const int w1 = 4 * reach_[0] + 1, w2 = 4 * reach_[1] + 1;
    std::vector<int> lo2(static_cast<std::size_t>(w1)), hi2(static_cast<std::size_t>(w1));
    std::vector<int> lo3(static_cast<std::size_t>(w1) * static_cast<std::size_t>(w2), INT_MAX),
        hi3(static_cast<std::size_t>(w1) * static_cast<std::size_t>(w2), INT_MIN);
    for (int d3 = -2 * reach_[2]; d3 <= 2 * reach_[2]; ++d3) {
        std::fill(lo2.begin(), lo2.end(), INT_MAX);
        std::fill(hi2.begin(), hi2.end(), INT_MIN);
        for (int d2 = -2 * reach_[1]; d2 <= 2 * reach_[1]; ++d2) {
            const std::size_t l = line_index(d2, d3);
            if (first_[2 * l] > first_[2 * l + 1]) continue;
            least[0] = std::max(least[0], first_[2 * l + 1] - first_[2 * l] + 1);
            for (int d1 = first_[2 * l]; d1 <= first_[2 * l + 1]; ++d1) {
                const std::size_t c = static_cast<std::size_t>(d1 + 2 * reach_[0]);
                lo2[c] = std::min(lo2[c], d2);
                hi2[c] = std::max(hi2[c], d2);
                const std::size_t c3 = c + static_cast<std::size_t>(w1) * static_cast<std::size_t>(d2 + 2 * reach_[1]);
                lo3[c3] = std::min(lo3[c3], d3);
                hi3[c3] = std::max(hi3[c3], d3);
            }
        }
        for (std::size_t c = 0; c < lo2.size(); ++c)
            if (lo2[c] <= hi2[c]) least[1] = std::max(least[1], hi2[c] - lo2[c] + 1);
    }
    for (std::size_t c = 0; c < lo3.size(); ++c)
        if (lo3[c] <= hi3[c]) least[2] = std::max(least[2], hi3[c] - lo3[c] + 1);

    // Every box between those and 4r + 1, fewest points first.
    std::array<std::vector<int>, 3> sizes;
    for (std::size_t d = 0; d < 3; ++d)
        for (int n = transform_size(least[d]); n <= transform_size(4 * reach_[d] + 1); n = transform_size(n + 1))
            sizes[d].push_back(n);
    std::vector<Triple> boxes;
    for (int a : sizes[0])
        for (int b : sizes[1])
            for (int c : sizes[2]) boxes.push_back({a, b, c});
    std::stable_sort(boxes.begin(), boxes.end(), [](const Triple& x, const Triple& y) {
        return static_cast<long long>(x[0]) * x[1] * x[2] < static_cast<long long>(y[0]) * y[1] * y[2];
    });
    for (const Triple& n : boxes)
        if (fits(n)) {
            n_ = n;
            return;
        }
    // The largest box always fits (see the header).
    throw std::logic_error("difference convolution: no box holds the differences apart");
}

bool DifferenceBox::fits(const Triple& n) const {
    const std::size_t words = static_cast<std::size_t>(n[0] + 63) / 64;
    std::vector<std::uint64_t> taken(words * static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(n[2]), 0);
    // Marks first components s .. e − 1 (0 <= s < e <= n_1) of one row.
    const auto mark = [&](std::uint64_t* row, int s, int e) {
        for (int w = s / 64; w * 64 < e; ++w) {
            const int from = std::max(s, w * 64) - w * 64, to = std::min(e, w * 64 + 64) - w * 64;
            const std::uint64_t bits = (to - from == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (to - from)) - 1)) << from;
            if (row[w] & bits) return false;
            row[w] |= bits;
        }
        return true;
    };
    for (int d3 = -2 * reach_[2]; d3 <= 2 * reach_[2]; ++d3)
        for (int d2 = -2 * reach_[1]; d2 <= 2 * reach_[1]; ++d2) {
            const std::size_t l = line_index(d2, d3);
            const int lo = first_[2 * l], hi = first_[2 * l + 1];
            if (lo > hi) continue;
            if (hi - lo + 1 > n[0]) return false;
            std::uint64_t* row = taken.data() + words * (static_cast<std::size_t>(modulo(d2, n[1])) +
                                                         static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(modulo(d3, n[2])));
            const int s = modulo(lo, n[0]), e = s + (hi - lo + 1);
            if (e <= n[0]) {
                if (!mark(row, s, e)) return false;
            } else if (!mark(row, s, n[0]) || !mark(row, 0, e - n[0])) {
                return false;
            }
        }
    return true;
}

bool DifferenceBox::holds(const Triple& k) const {
    for (std::size_t d = 0; d < 3; ++d)
        if (std::abs(k[d]) > reach_[d]) return false;
    const std::size_t b = static_cast<std::size_t>(k[0] + reach_[0]) +
                          static_cast<std::size_t>(2 * reach_[0] + 1) *
                              (static_cast<std::size_t>(k[1] + reach_[1]) +
                               static_cast<std::size_t>(2 * reach_[1] + 1) * static_cast<std::size_t>(k[2] + reach_[2]));
    return (waves_[b / 64] >> (b % 64)) & 1u;
}

std::size_t DifferenceBox::bytes() const {
    return first_.size() * sizeof(int) + waves_.size() * sizeof(std::uint64_t) + runs_.size() * sizeof(Run);
}

void DifferenceBox::for_each_line(const std::function<void(int, int, int, int)>& visit) const {
    if (first_.empty()) return;
    for (int d3 = -2 * reach_[2]; d3 <= 2 * reach_[2]; ++d3)
        for (int d2 = -2 * reach_[1]; d2 <= 2 * reach_[1]; ++d2) {
            const std::size_t l = line_index(d2, d3);
            if (first_[2 * l] <= first_[2 * l + 1]) visit(d2, d3, first_[2 * l], first_[2 * l + 1]);
        }
}

void DifferenceBox::for_each_difference(const std::function<void(const Triple&)>& visit) const {
    if (first_.empty()) return;
    for (int d3 = -2 * reach_[2]; d3 <= 2 * reach_[2]; ++d3)
        for (int d2 = -2 * reach_[1]; d2 <= 2 * reach_[1]; ++d2) {
            const std::size_t l = line_index(d2, d3);
            for (int d1 = first_[2 * l]; d1 <= first_[2 * l + 1]; ++d1) visit({d1, d2, d3});
        }
}

// Measured on fcc plane-wave lists of 400 to 10,000 waves: one complex
// transform of P points takes about as long as P log2(P) terms of the step
// function's pair sums (their vector kernels), a real one half that, and
// each pass over the mesh about as long as 3P terms.  A product of a real
// kernel and a real input takes two real transforms and two passes.
double DifferenceBox::cost() const {
    const double total = static_cast<double>(points());
    return total * std::log2(std::max(total, 2.0)) + 6.0 * total;
}

// ---- the convolution ----

struct DifferenceConvolution::Work {
    std::mutex busy;
    void* forward = nullptr;   // real → half box, or complex forward
    void* backward = nullptr;  // half box → real, or complex backward
    Meshes own;
};

DifferenceConvolution::Meshes::~Meshes() { release(); }

DifferenceConvolution::Meshes::Meshes(Meshes&& other) noexcept { *this = std::move(other); }

DifferenceConvolution::Meshes& DifferenceConvolution::Meshes::operator=(Meshes&& other) noexcept {
    if (this == &other) return *this;
    release();
    half = std::exchange(other.half, nullptr);
    this->other = std::exchange(other.other, nullptr);
    real = std::exchange(other.real, nullptr);
    full = std::exchange(other.full, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    return *this;
}

void DifferenceConvolution::Meshes::release() {
    fftw_free(half);
    fftw_free(other);
    fftw_free(real);
    fftw_free(full);
    half = other = full = nullptr;
    real = nullptr;
    bytes_ = 0;
}

// A real kernel works on two half boxes and a real mesh, a complex one on
// one complex mesh.  Every set comes from fftw_malloc, with the alignment
// the transforms were planned for, so a plan runs on any set.
DifferenceConvolution::Meshes DifferenceConvolution::new_meshes() const {
    const Triple& n = box_.divisions();
    const std::size_t total = points(), half = static_cast<std::size_t>(n[0] / 2 + 1) * static_cast<std::size_t>(n[1]) *
                                                   static_cast<std::size_t>(n[2]);
    Meshes m;
    if (kernel_) {
        m.full = mesh<cplx>(total);
        m.bytes_ = total * sizeof(cplx);
    } else {
        m.half = mesh<cplx>(half);
        m.other = mesh<cplx>(half);
        std::fill(m.other, m.other + half, cplx{});
        m.real = mesh<double>(total);
        m.bytes_ = 2 * half * sizeof(cplx) + total * sizeof(double);
    }
    return m;
}

DifferenceConvolution::Meshes DifferenceConvolution::meshes() const { return new_meshes(); }

std::size_t DifferenceConvolution::mesh_bytes() const { return work_->own.bytes(); }

DifferenceConvolution::DifferenceConvolution(std::span<const Triple> waves, const std::function<cplx(const Triple&)>& kernel)
    : DifferenceConvolution(DifferenceBox(waves), kernel) {}

DifferenceConvolution::DifferenceConvolution(const DifferenceBox& box, const std::function<cplx(const Triple&)>& kernel)
    : box_(box), work_(std::make_unique<Work>()) {
    const Triple& n = box_.divisions();
    const std::size_t total = points(), hw = static_cast<std::size_t>(n[0] / 2 + 1);
    const std::size_t half = hw * static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(n[2]);
    // out(g) = Σ_h t(K(g) − K(h)) a(h) with t(k) = f(−k): the periodic
    // convolution of t and a, the product of their syntheses analysed back,
    // over the number of points.
    // f at each difference D of the set.  The set is symmetric and visited
    // in lexicographic order, so the difference −D comes as many places from
    // the end as D from the start.
    // Each difference's value is the kernel's alone, so the lines go to the
    // threads in fixed chunks, each filling its own stretch of f.
    struct Line {
        int d2, d3, lo, hi;
        std::size_t first;  // the line's first value in f
    };
    std::vector<Line> lines;
    std::size_t count = 0;
    box_.for_each_line([&](int d2, int d3, int lo, int hi) {
        lines.push_back({d2, d3, lo, hi, count});
        count += static_cast<std::size_t>(hi - lo + 1);
    });
    std::vector<cplx> f(count);
    engine::parallel_index_chunks(lines.size(), kLinesPerChunk, kKernelWork * static_cast<double>(count),
                                  [&](std::size_t first, std::size_t end) {
        for (std::size_t l = first; l < end; ++l) {
            const Line& line = lines[l];
            cplx* at = f.data() + line.first;
            for (int d1 = line.lo; d1 <= line.hi; ++d1) *at++ = kernel({d1, line.d2, line.d3});
        }
    });
    std::vector<Triple> ends;  // the first and last, to check the order
    if (!lines.empty()) {
        ends.push_back({lines.front().lo, lines.front().d2, lines.front().d3});
        ends.push_back({lines.back().hi, lines.back().d2, lines.back().d3});
    }
    // visit(j, point of −D_j, point of D_j) for every difference in turn.
    const std::size_t n1 = static_cast<std::size_t>(n[0]);
    const auto each_difference = [&](const auto& visit) {
        std::size_t j = 0;
        box_.for_each_line([&](int d2, int d3, int lo, int hi) {
            const std::size_t minus = n1 * (static_cast<std::size_t>(modulo(-d2, n[1])) +
                                            static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(modulo(-d3, n[2])));
            const std::size_t plus = n1 * (static_cast<std::size_t>(modulo(d2, n[1])) +
                                           static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(modulo(d3, n[2])));
            std::size_t pm = static_cast<std::size_t>(modulo(-lo, n[0])), pp = static_cast<std::size_t>(modulo(lo, n[0]));
            for (int d1 = lo; d1 <= hi; ++d1, ++j) {
                visit(j, minus, pm, plus, pp);
                pm = pm == 0 ? n1 - 1 : pm - 1;
                pp = pp + 1 == n1 ? 0 : pp + 1;
            }
        });
    };
    const std::size_t m = f.size();
    if (m > 1 && ends[0] != Triple{-ends[1][0], -ends[1][1], -ends[1][2]})
        throw std::logic_error("difference convolution: the difference set is not symmetric");
    // (Compared as squares.)
    double largest = 0.0, odd = 0.0;
    for (std::size_t j = 0; j < m; ++j) {
        largest = std::max(largest, std::norm(f[j]));
        odd = std::max(odd, std::norm(f[j] - std::conj(f[m - 1 - j])));
    }
    const double scale = 1.0 / static_cast<double>(total);
    Work& w = *work_;
    try {
        if (odd <= 4.0 * kernel_symmetry * kernel_symmetry * largest) {
            w.own = new_meshes();
            Meshes& o = w.own;
            {
                const auto lock = fft_planner(total);
                // Index 0 runs fastest: FFTW's row-major dimensions are (n3, n2, n1).
                w.forward = fftw_plan_dft_r2c_3d(n[2], n[1], n[0], o.real, reinterpret_cast<fftw_complex*>(o.half), FFTW_ESTIMATE);
                w.backward = fftw_plan_dft_c2r_3d(n[2], n[1], n[0], reinterpret_cast<fftw_complex*>(o.half), o.real, FFTW_ESTIMATE);
            }
            if (w.forward == nullptr || w.backward == nullptr) throw std::runtime_error("difference convolution: no transform plan");
            // The kernel's Hermitian part on the half box, made real: t(q)
            // and conj t(−q), halved, at every point q of the half box.
            std::fill(o.half, o.half + half, cplx{});
            each_difference([&](std::size_t j, std::size_t minus, std::size_t pm, std::size_t plus, std::size_t pp) {
                if (pm < hw) o.half[pm + hw * (minus / n1)] += 0.5 * f[j];
                if (pp < hw) o.half[pp + hw * (plus / n1)] += 0.5 * std::conj(f[j]);
            });
            fftw_execute_dft_c2r(static_cast<fftw_plan>(w.backward), reinterpret_cast<fftw_complex*>(o.half), o.real);
            real_.resize(total);
            engine::parallel_index_chunks(total, kPointsPerChunk, static_cast<double>(total), [&](std::size_t first, std::size_t end) {
                for (std::size_t p = first; p < end; ++p) real_[p] = o.real[p] * scale;
            });
        } else {
            // The meshes' shape follows from whether the kernel is complex.
            kernel_ = mesh<cplx>(total);
            w.own = new_meshes();
            {
                const auto lock = fft_planner(total);
                auto* f = reinterpret_cast<fftw_complex*>(w.own.full);
                w.forward = fftw_plan_dft_3d(n[2], n[1], n[0], f, f, FFTW_FORWARD, FFTW_ESTIMATE);
                w.backward = fftw_plan_dft_3d(n[2], n[1], n[0], f, f, FFTW_BACKWARD, FFTW_ESTIMATE);
            }
            if (w.forward == nullptr || w.backward == nullptr) throw std::runtime_error("difference convolution: no transform plan");
            std::fill(kernel_, kernel_ + total, cplx{});
            each_difference([&](std::size_t j, std::size_t minus, std::size_t pm, std::size_t, std::size_t) { kernel_[minus + pm] = f[j]; });
            auto* k = reinterpret_cast<fftw_complex*>(kernel_);
            fftw_execute_dft(static_cast<fftw_plan>(w.backward), k, k);
            for (std::size_t p = 0; p < total; ++p) kernel_[p] *= scale;
        }
    } catch (...) {
        release();
        throw;
    }
}

DifferenceConvolution::~DifferenceConvolution() { release(); }

void DifferenceConvolution::release() {
    if (!work_) return;
    Work& w = *work_;
    {
        const auto lock = fft_planner(0);
        if (w.forward) fftw_destroy_plan(static_cast<fftw_plan>(w.forward));
        if (w.backward) fftw_destroy_plan(static_cast<fftw_plan>(w.backward));
    }
    w.forward = w.backward = nullptr;
    w.own.release();
    fftw_free(kernel_);
    kernel_ = nullptr;
}

std::size_t DifferenceConvolution::bytes() const {
    return (kernel_ ? points() * sizeof(cplx) : real_.size() * sizeof(double)) + work_->own.bytes();
}

std::vector<std::size_t> DifferenceConvolution::places(std::span<const Triple> triples) const {
    const Triple& n = divisions();
    std::vector<std::size_t> out;
    out.reserve(triples.size());
    for (const Triple& k : triples) {
        if (!box_.holds(k)) throw std::invalid_argument("difference convolution: a triple that is not one of the waves");
        out.push_back(static_cast<std::size_t>(modulo(k[0], n[0])) | static_cast<std::size_t>(modulo(k[1], n[1])) << field |
                      static_cast<std::size_t>(modulo(k[2], n[2])) << (2 * field));
    }
    return out;
}

void DifferenceConvolution::apply(std::span<const std::size_t> in, const cplx* a, std::size_t a_stride,
                                  std::span<const std::size_t> out_at, cplx* out, std::size_t out_stride) const {
    const std::lock_guard<std::mutex> lock(work_->busy);
    apply(in, a, a_stride, out_at, out, out_stride, work_->own);
}

void DifferenceConvolution::apply(std::span<const std::size_t> in, const cplx* a, std::size_t a_stride,
                                  std::span<const std::size_t> out_at, cplx* out, std::size_t out_stride, Meshes& own) const {
    if (kernel_ ? own.full == nullptr : own.real == nullptr)
        throw std::invalid_argument("difference convolution: meshes made for a kernel of the other kind");
    if (kernel_)
        apply_complex(in, a, a_stride, out_at, out, out_stride, own);
    else
        apply_real(in, a, a_stride, out_at, out, out_stride, own);
}

void DifferenceConvolution::apply_complex(std::span<const std::size_t> in, const cplx* a, std::size_t a_stride,
                                          std::span<const std::size_t> out_at, cplx* out, std::size_t out_stride, Meshes& m) const {
    const std::size_t total = points();
    const std::size_t n1 = static_cast<std::size_t>(divisions()[0]), n2 = static_cast<std::size_t>(divisions()[1]);
    const auto full = [&](std::size_t place) {
        const Point p(place);
        return p.p1 + n1 * (p.p2 + n2 * p.p3);
    };
    cplx* work = m.full;
    std::fill(work, work + total, cplx{});
    for (std::size_t i = 0; i < in.size(); ++i) work[full(in[i])] = a[i * a_stride];
    auto* w = reinterpret_cast<fftw_complex*>(work);
    fftw_execute_dft(static_cast<fftw_plan>(work_->backward), w, w);
    for (std::size_t p = 0; p < total; ++p) work[p] *= kernel_[p];
    fftw_execute_dft(static_cast<fftw_plan>(work_->forward), w, w);
    for (std::size_t o = 0; o < out_at.size(); ++o) out[o * out_stride] = work[full(out_at[o])];
}

void DifferenceConvolution::convolve_real(cplx* half, double* u) const {
    const std::size_t total = points();
    fftw_execute_dft_c2r(static_cast<fftw_plan>(work_->backward), reinterpret_cast<fftw_complex*>(half), u);
    const double* t = real_.data();
    engine::parallel_index_chunks(total, kPointsPerChunk, static_cast<double>(total), [&](std::size_t first, std::size_t end) {
        for (std::size_t p = first; p < end; ++p) u[p] *= t[p];
    });
    fftw_execute_dft_r2c(static_cast<fftw_plan>(work_->forward), u, reinterpret_cast<fftw_complex*>(half));
}

void DifferenceConvolution::apply_real(std::span<const std::size_t> in, const cplx* a, std::size_t a_stride,
                                       std::span<const std::size_t> out_at, cplx* out, std::size_t out_stride, Meshes& m) const {
    const Triple& n = divisions();
    const std::size_t n1 = static_cast<std::size_t>(n[0]), n2 = static_cast<std::size_t>(n[1]), n3 = static_cast<std::size_t>(n[2]);
    const std::size_t hw = n1 / 2 + 1, half = hw * n2 * n3;
    // The half box holds first components 0 .. n1/2: a point p beyond it is
    // reached as the conjugate at −p.  Each place's point on the half box
    // and that of its mirror, with whether each is there.
    struct Halves {
        bool here, mirror_here;
        std::size_t at, mirror_at;
    };
    const auto halves = [&](std::size_t place) {
        const Point p(place);
        const std::size_t m1 = p.p1 == 0 ? 0 : n1 - p.p1, m2 = p.p2 == 0 ? 0 : n2 - p.p2, m3 = p.p3 == 0 ? 0 : n3 - p.p3;
        return Halves{p.p1 < hw, m1 < hw, p.p1 + hw * (p.p2 + n2 * p.p3), m1 + hw * (m2 + n2 * m3)};
    };
    // The point on the half box that holds a place's value or its conjugate.
    const auto held = [&](const Halves& h) { return h.here ? h.at : h.mirror_at; };
    // A = H + i W on the box, H and W with f(−K) = conj f(K):
    // H(q) = (A(q) + conj A(−q))/2, W(q) = (A(q) − conj A(−q))/2i, each
    // input adding its part at its point and at its mirror.  W's half box is
    // all zero between calls.
    cplx* even = m.half;
    cplx* odd = m.other;
    std::fill(even, even + half, cplx{});
    double largest = 0.0;  // squares
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Halves h = halves(in[i]);
        const cplx v = a[i * a_stride];
        largest = std::max(largest, std::norm(v));
        if (h.here) {
            even[h.at] += 0.5 * v;
            odd[h.at] += cplx(0.0, -0.5) * v;
        }
        if (h.mirror_here) {
            even[h.mirror_at] += 0.5 * std::conj(v);
            odd[h.mirror_at] += cplx(0.0, 0.5) * std::conj(v);
        }
    }
    double skew = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) skew = std::max(skew, std::norm(odd[held(halves(in[i]))]));
    const bool both = skew > input_symmetry * input_symmetry * largest;
    convolve_real(even, m.real);
    if (both) {
        convolve_real(odd, m.real);
    } else {
        for (std::size_t i = 0; i < in.size(); ++i) odd[held(halves(in[i]))] = cplx{};
    }
    engine::parallel_index_chunks(out_at.size(), kPointsPerChunk, 4.0 * static_cast<double>(out_at.size()),
                                  [&](std::size_t first, std::size_t end) {
        for (std::size_t o = first; o < end; ++o) {
            const Halves h = halves(out_at[o]);
            const std::size_t q = held(h);
            cplx x = h.here ? even[q] : std::conj(even[q]);
            if (both) x += cplx(0.0, 1.0) * (h.here ? odd[q] : std::conj(odd[q]));
            out[o * out_stride] = x;
        }
    });
    if (both) std::fill(odd, odd + half, cplx{});
}

}  // namespace numkernels
