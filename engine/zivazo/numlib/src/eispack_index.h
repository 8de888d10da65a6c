/*
 * Lets the eigenroutines index from 1 into storage they do not own; indices are not checked, so
 * callers must keep them in range.
 */
#pragma once
// 1-based, column-major element access for the complex general eigenroutines.

#include <cstddef>
#include <span>

namespace numlib::detail {

class Matrix1 {
public:
    Matrix1(std::span<double> a, int nm) : a_(a), nm_(static_cast<std::size_t>(nm)) {}
    // nm is the column stride: with nm = 4, (2, 3) is a_[1 + 2 * 4] = a_[9].
    double& operator()(int i, int j) const {
        return a_[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * nm_];
    }

private:
    std::span<double> a_;
    std::size_t nm_;
};

class Vector1 {
public:
    explicit Vector1(std::span<double> v) : v_(v) {}
    double& operator()(int i) const { return v_[static_cast<std::size_t>(i - 1)]; }

private:
    std::span<double> v_;
};

}  // namespace numlib::detail
