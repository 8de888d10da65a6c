#pragma once
// 1-based, column-major element access, as the routines carried over from
// the Fortran library index their arrays (the complex general eigenroutines
// on real and imaginary parts, the complex inversion).

#include <cstddef>
#include <span>

namespace numlib::detail {

// A(i, j) of an array with leading dimension nm.
template <class T>
class ColumnMajor1 {
public:
    ColumnMajor1(std::span<T> a, int nm) : a_(a), nm_(static_cast<std::size_t>(nm)) {}
    T& operator()(int i, int j) const {
        return a_[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * nm_];
    }

private:
    std::span<T> a_;
    std::size_t nm_;
};

using Matrix1 = ColumnMajor1<double>;

class Vector1 {
public:
    explicit Vector1(std::span<double> v) : v_(v) {}
    double& operator()(int i) const { return v_[static_cast<std::size_t>(i - 1)]; }

private:
    std::span<double> v_;
};

}  // namespace numlib::detail
