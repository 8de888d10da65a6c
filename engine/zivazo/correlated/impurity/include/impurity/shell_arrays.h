#pragma once
// The matrices of one correlated shell as the impurity side hands them
// around: square matrices over the shell's spin-orbitals, the same matrices
// on every slot of a frequency mesh, and sets of pole matrices.  All are
// complex and stored with the first index fastest; matrix indices count from
// 1, mesh slots from 0.  A mesh of last point nw carries nw + 2 slots: the
// points 0..nw and one extra slot the drivers keep for their own use.

#include <algorithm>
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace impurity {

using cplx = std::complex<double>;

class ShellMatrix {
public:
    ShellMatrix() = default;
    explicit ShellMatrix(int n) : n_(n), a_(static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {}
    int n() const { return n_; }
    cplx& operator()(int i, int j) { return a_[index(i, j)]; }
    const cplx& operator()(int i, int j) const { return a_[index(i, j)]; }
    std::span<cplx> data() { return a_; }
    std::span<const cplx> data() const { return a_; }
    void zero() { std::fill(a_.begin(), a_.end(), cplx{}); }

private:
    std::size_t index(int i, int j) const {
        return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(n_) * static_cast<std::size_t>(j - 1);
    }
    int n_ = 0;
    std::vector<cplx> a_;
};

// (0:nw+1, n, n), slot fastest.
class MeshMatrix {
public:
    MeshMatrix() = default;
    MeshMatrix(int nw, int n)
        : slots_(std::max(nw + 2, 0)), n_(n),
          a_(static_cast<std::size_t>(std::max(nw + 2, 0)) * static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {}
    int n() const { return n_; }
    int last() const { return slots_ - 2; }  // nw, the last mesh point
    int slots() const { return slots_; }
    cplx& operator()(int w, int i, int j) { return a_[index(w, i, j)]; }
    const cplx& operator()(int w, int i, int j) const { return a_[index(w, i, j)]; }
    std::span<cplx> data() { return a_; }
    std::span<const cplx> data() const { return a_; }
    void zero() { std::fill(a_.begin(), a_.end(), cplx{}); }
    // The n x n matrix of one slot.
    ShellMatrix slot(int w) const {
        ShellMatrix m(n_);
        for (int j = 1; j <= n_; ++j)
            for (int i = 1; i <= n_; ++i) m(i, j) = (*this)(w, i, j);
        return m;
    }
    void set_slot(int w, const ShellMatrix& m) {
        for (int j = 1; j <= n_; ++j)
            for (int i = 1; i <= n_; ++i) (*this)(w, i, j) = m(i, j);
    }

private:
    std::size_t index(int w, int i, int j) const {
        return static_cast<std::size_t>(w) +
               static_cast<std::size_t>(slots_) *
                   (static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(n_) * static_cast<std::size_t>(j - 1));
    }
    int slots_ = 0, n_ = 0;
    std::vector<cplx> a_;
};

// (n, n, count), pole last.
class PoleMatrices {
public:
    PoleMatrices() = default;
    PoleMatrices(int n, int count)
        : n_(n), count_(std::max(count, 0)),
          a_(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * static_cast<std::size_t>(std::max(count, 0))) {}
    int n() const { return n_; }
    int count() const { return count_; }
    cplx& operator()(int i, int j, int p) { return a_[index(i, j, p)]; }
    const cplx& operator()(int i, int j, int p) const { return a_[index(i, j, p)]; }
    std::span<cplx> data() { return a_; }
    std::span<const cplx> data() const { return a_; }
    void zero() { std::fill(a_.begin(), a_.end(), cplx{}); }

private:
    std::size_t index(int i, int j, int p) const {
        return static_cast<std::size_t>(i - 1) +
               static_cast<std::size_t>(n_) *
                   (static_cast<std::size_t>(j - 1) + static_cast<std::size_t>(n_) * static_cast<std::size_t>(p - 1));
    }
    int n_ = 0, count_ = 0;
    std::vector<cplx> a_;
};

// The four pole sets of a rational representation (left and right
// couplings, positions, frequency factors), or of a bath.
struct PoleSet {
    PoleMatrices right, left, position, factor;
    PoleSet() = default;
    PoleSet(int n, int count) : right(n, count), left(n, count), position(n, count), factor(n, count) {}
    PoleMatrices& operator[](int k) { return k == 0 ? right : k == 1 ? left : k == 2 ? position : factor; }
    const PoleMatrices& operator[](int k) const { return k == 0 ? right : k == 1 ? left : k == 2 ? position : factor; }
};

}  // namespace impurity
