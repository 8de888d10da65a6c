#pragma once
// The arrays the atomic solver kernels exchange with their callers: values
// per representation (sublevel) and spin block, the same on a frequency
// mesh, and values per configuration pair.  Indices from 1 except the mesh
// slot, which counts from 0; the first index runs fastest.

#include <algorithm>
#include <complex>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace impsolvers {

using cplx = std::complex<double>;

// (nrep, nspin).
template <class T>
class RepTable {
public:
    RepTable() = default;
    RepTable(int nrep, int nspin, T init = T{})
        : nrep_(nrep), nspin_(nspin), a_(static_cast<std::size_t>(std::max(nrep, 0) * std::max(nspin, 0)), init) {}
    int nrep() const { return nrep_; }
    int nspin() const { return nspin_; }
    T& operator()(int k, int s) { return a_[index(k, s)]; }
    const T& operator()(int k, int s) const { return a_[index(k, s)]; }
    void fill(T v) { std::fill(a_.begin(), a_.end(), v); }

private:
    std::size_t index(int k, int s) const {
        return static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(nrep_) * static_cast<std::size_t>(s - 1);
    }
    int nrep_ = 0, nspin_ = 0;
    std::vector<T> a_;
};

// (0:nmsc+1, nrep, nspin), mesh slot fastest.
class RepMesh {
public:
    RepMesh() = default;
    RepMesh(int nmsc, int nrep, int nspin)
        : slots_(std::max(nmsc + 2, 0)), nrep_(nrep), nspin_(nspin),
          a_(static_cast<std::size_t>(std::max(nmsc + 2, 0)) * static_cast<std::size_t>(std::max(nrep, 0)) *
             static_cast<std::size_t>(std::max(nspin, 0))) {}
    int last() const { return slots_ - 2; }
    int nrep() const { return nrep_; }
    int nspin() const { return nspin_; }
    cplx& operator()(int n, int k, int s) { return a_[index(n, k, s)]; }
    const cplx& operator()(int n, int k, int s) const { return a_[index(n, k, s)]; }
    void zero() { std::fill(a_.begin(), a_.end(), cplx{}); }
    // Points 0..last of one representation and block.
    std::span<cplx> slice(int k, int s) {
        return std::span<cplx>(a_).subspan(index(0, k, s), static_cast<std::size_t>(std::max(slots_ - 1, 0)));
    }
    std::span<const cplx> slice(int k, int s) const {
        return std::span<const cplx>(a_).subspan(index(0, k, s), static_cast<std::size_t>(std::max(slots_ - 1, 0)));
    }

private:
    std::size_t index(int n, int k, int s) const {
        return static_cast<std::size_t>(n) +
               static_cast<std::size_t>(slots_) *
                   (static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(nrep_) * static_cast<std::size_t>(s - 1));
    }
    int slots_ = 0, nrep_ = 0, nspin_ = 0;
    std::vector<cplx> a_;
};

// (ncnf, ncnf0): first index the position of the first spin block's
// configuration, second that of the second block (always 1 with one block).
template <class T>
class PairTable {
public:
    PairTable() = default;
    PairTable(int ncnf, int ncnf0, T init = T{})
        : ncnf_(ncnf), ncnf0_(ncnf0), a_(static_cast<std::size_t>(std::max(ncnf, 0) * std::max(ncnf0, 0)), init) {}
    int ncnf() const { return ncnf_; }
    int ncnf0() const { return ncnf0_; }
    T& operator()(int p1, int p2) { return a_[index(p1, p2)]; }
    const T& operator()(int p1, int p2) const { return a_[index(p1, p2)]; }
    void fill(T v) { std::fill(a_.begin(), a_.end(), v); }
    std::size_t size() const { return a_.size(); }

private:
    std::size_t index(int p1, int p2) const {
        return static_cast<std::size_t>(p1 - 1) + static_cast<std::size_t>(ncnf_) * static_cast<std::size_t>(p2 - 1);
    }
    int ncnf_ = 0, ncnf0_ = 0;
    std::vector<T> a_;
};

// The mesh arguments every kernel ends with: temperature, last point, the
// points and the weights of their frequency sums.
struct KernelMesh {
    double temp = 0.0;
    int nmsc = -1;
    std::span<const cplx> z;
    std::span<const double> w;
    std::string_view count_label = "Nmsc";  // the name the solvers' reports give the last point
};

}  // namespace impsolvers
