#pragma once

// Equal bits, not equal values: kept results are taken again only for
// inputs with the same bits, so a -0 for a +0 or a NaN makes them anew.
#include <cstring>
#include <span>
#include <type_traits>

namespace kernels {

template <class T>
bool same_bits(const T& a, const T& b) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
bool same_bits(std::span<const T> a, std::span<const T> b) {
    static_assert(std::is_trivially_copyable_v<T>);
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

}  // namespace kernels
