#include "numkernels/muffin_tin.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "lattice/vec3.h"

namespace numkernels {

namespace {

using lattice::Vec3;
using lattice::operator+;
using lattice::operator-;

[[noreturn]] void stop_looping(std::span<const double> wr, const Vec3& a1, const Vec3& a2, const Vec3& a3,
                               std::span<const double> tau, int natom) {
    auto record = [](std::string label, std::span<const double> values) {
        std::string line = " " + std::move(label);
        for (double v : values) line += kernels::list_directed_real(v);
        engine::write_line(line);
    };
    engine::write_line("Terminated in <BLOWMTS>:");
    engine::write_line("Infinite looping detected in the subroutine.");
    engine::write_line("Passed parameters are");
    engine::write_line(" Natom = " + kernels::list_directed_int(natom));
    record("Wr(iatom) =", wr.first(natom));
    record("A(i) =", a1);
    record("B(i) =", a2);
    record("C(i) =", a3);
    record("Tau(i,iatom) = ", tau.first(3 * static_cast<std::size_t>(natom)));
    engine::TERMINATE(" ");
}

// The length of the shortest vector d + n1 c[0] + n2 c[1] + n3 c[2] over
// integer n (n = 0 left out when skip_zero).  d is first reduced into the
// cell; any shorter vector than a candidate of length D has |n_k| at most
// (D + |d|) |b_k|, b_k the reciprocal vectors, which bounds the search in
// any cell, however skewed.
double shortest_image(Vec3 d, const lattice::Mat3& c, bool skip_zero) {
    using lattice::norm;
    const lattice::Mat3 b = lattice::reciprocal(c);
    d = d - lattice::combine(c, std::round(lattice::dot(d, b[0])), std::round(lattice::dot(d, b[1])),
                             std::round(lattice::dot(d, b[2])));
    double best = skip_zero ? std::min({norm(c[0]), norm(c[1]), norm(c[2])}) : norm(d);
    std::array<int, 3> reach{};
    for (int k = 0; k < 3; ++k) reach[k] = static_cast<int>(std::floor((best + norm(d)) * norm(b[k]))) + 1;
    for (int n1 = -reach[0]; n1 <= reach[0]; ++n1)
        for (int n2 = -reach[1]; n2 <= reach[1]; ++n2)
            for (int n3 = -reach[2]; n3 <= reach[2]; ++n3) {
                if (skip_zero && n1 == 0 && n2 == 0 && n3 == 0) continue;
                best = std::min(best, norm(d + lattice::combine(c, n1, n2, n3)));
            }
    return best;
}

}  // namespace

void BLOWMTS(std::span<const double> wr, std::span<double> rmt, const std::array<double, 3>& a1,
             const std::array<double, 3>& a2, const std::array<double, 3>& a3, std::span<const double> tau,
             int natom) {
    if (natom <= 0) return;
    const auto n = static_cast<std::size_t>(natom);
    auto position = [&](std::size_t i) { return Vec3{tau[3 * i], tau[3 * i + 1], tau[3 * i + 2]}; };

    // gap[i * n + a]: the distance from atom i to the nearest periodic image
    // of atom a (for a = i, to the nearest other image of itself).  Only the
    // nearest image of each atom can stop a growing sphere first.
    const lattice::Mat3 cell{a1, a2, a3};
    std::vector<double> gap(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t a = 0; a < n; ++a) {
            const Vec3 p = position(i), q = position(a);
            gap[i * n + a] = shortest_image(q - p, cell, a == i);
        }

    std::vector<char> frozen(n, 0);
    for (std::size_t i = 0; i < n; ++i) rmt[i] = 0.0;
    std::size_t frozen_count = 0;
    for (int pass = 1; frozen_count < n; ++pass) {
        if (pass > 100) stop_looping(wr, a1, a2, a3, tau, natom);
        double h = 1e10;
        for (std::size_t i = 0; i < n; ++i) {
            if (frozen[i]) continue;
            for (std::size_t a = 0; a < n; ++a) {
                const double d = gap[i * n + a];
                const double ratio = frozen[a] ? (d - rmt[a]) / wr[i] : d / (wr[a] + wr[i]);
                if (ratio < h) h = ratio;
            }
        }
        for (std::size_t t = 0; t < n; ++t)
            if (!frozen[t]) rmt[t] = h * wr[t];
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t a = 0; a < n && !frozen[i]; ++a)
                if (std::abs(gap[i * n + a] - rmt[i] - rmt[a]) <= 1e-8) frozen[i] = 1;
        frozen_count = 0;
        for (char f : frozen) frozen_count += f ? 1 : 0;
    }
}

}  // namespace numkernels
