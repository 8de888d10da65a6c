/*
 * Recovers the coordinates s of a translation t from a list of waves, such that each integer
 * triple k satisfies k·s = g·t. Three independent waves fix s, and the whole list then has to
 * confirm it; otherwise no value is returned.
 */
#include "potpar/translated_orbitals.h"

#include <algorithm>

namespace potpar::detail {

namespace {

double det3(const std::array<Shift, 3>& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

}  // namespace

std::optional<Shift> triple_coordinates(std::span<const numkernels::Triple> k, std::span<const double> g,
                                        const lattice::Vec3& t) {
    // g holds three components per wave; surplus entries in the longer list are ignored.
    const std::size_t n = std::min(k.size(), g.size() / 3);
    auto gt = [&](std::size_t i) { return g[3 * i] * t[0] + g[3 * i + 1] * t[1] + g[3 * i + 2] * t[2]; };
    auto row = [&](std::size_t i) { return Shift{double(k[i][0]), double(k[i][1]), double(k[i][2])}; };
    // Three waves with independent triples, the first found in list order.
    std::vector<std::size_t> pick;
    for (std::size_t i = 0; i < n && pick.size() < 3; ++i) {
        const Shift c = row(i);
        bool independent = false;
        if (pick.empty()) {
            // A zero triple, such as that of the wave g = 0, says nothing about s.
            independent = c != Shift{};
        } else if (pick.size() == 1) {
            const Shift a = row(pick[0]);
            // A nonzero cross product means the two are not parallel. The comparison can be exact
            // because the components are whole numbers.
            independent = a[1] * c[2] != a[2] * c[1] || a[2] * c[0] != a[0] * c[2] || a[0] * c[1] != a[1] * c[0];
        } else {
            independent = det3({row(pick[0]), row(pick[1]), c}) != 0.0;
        }
        if (independent) pick.push_back(i);
    }
    if (pick.size() < 3) return std::nullopt;
    const std::array<Shift, 3> m{row(pick[0]), row(pick[1]), row(pick[2])};
    const Shift b{gt(pick[0]), gt(pick[1]), gt(pick[2])};
    const double d = det3(m);
    Shift s{};
    // Cramer's rule: column c is replaced by the right-hand side; d is nonzero by the choice of
    // waves.
    for (std::size_t c = 0; c < 3; ++c) {
        std::array<Shift, 3> mc = m;
        for (std::size_t r = 0; r < 3; ++r) mc[r][c] = b[r];
        s[c] = det3(mc) / d;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double ks = k[i][0] * s[0] + k[i][1] * s[1] + k[i][2] * s[2];
        // Makes the tolerance absolute for small phases and relative for large ones.
        const double scale = 1.0 + std::abs(gt(i));
        if (std::abs(ks - gt(i)) > 1e-10 * scale) return std::nullopt;
    }
    return s;
}

}  // namespace potpar::detail
