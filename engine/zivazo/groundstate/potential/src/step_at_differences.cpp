#include "potential/step_at_differences.h"

#include "engine/k_point_threads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>

namespace potential {

using scfsetup::cplx;

namespace {

constexpr double TWO_PI = 2.0 * 3.141592653589793;
constexpr double FOUR_PI = 12.566370614359172;
constexpr double FOUR_PI_3 = 4.1887902047863905;

// The reciprocal vectors b_d of the unit triples, from the plane waves' own
// vectors; false when a unit triple is not in the list.
bool unit_vectors(const scfsetup::PlaneWaves& pw, std::array<lattice::Vec3, 3>& b) {
    for (std::size_t d = 0; d < 3; ++d) {
        std::array<int, 3> e{0, 0, 0};
        e[d] = 1;
        const int g = pw.h[d] >= 1 && !pw.INDG.empty() ? pw.indg(e) : -1;
        if (g < 0 || static_cast<std::size_t>(g) >= pw.GPLW.size()) return false;
        b[d] = pw.GPLW[static_cast<std::size_t>(g)];
    }
    return true;
}

}  // namespace

std::vector<cplx> step_at_differences(const scfsetup::PlaneWaves& pw, const scfsetup::SphereSet& s) {
    std::array<lattice::Vec3, 3> b{};
    const std::array<int, 3> span{4 * pw.h[0] + 1, 4 * pw.h[1] + 1, 4 * pw.h[2] + 1};
    const std::size_t boxes = static_cast<std::size_t>(span[0]) * span[1] * span[2];
    if (pw.INDG2.size() != boxes || !unit_vectors(pw, b)) return scfsetup::MAKEPLW_WINT(s, pw.G2PLW);

    // The spheres by radius; each sphere's phase for every value of each
    // component of a difference, exp(2πi D_d (b_d·τ)).
    std::map<double, std::vector<std::size_t>> by_radius;
    for (std::size_t a = 0; a < s.tau.size(); ++a) by_radius[s.smt[a]].push_back(a);
    const std::size_t na = s.tau.size();
    std::array<std::vector<cplx>, 3> table;
    for (std::size_t d = 0; d < 3; ++d) {
        table[d].resize(na * static_cast<std::size_t>(span[d]));
        for (std::size_t a = 0; a < na; ++a) {
            const double f = lattice::dot(b[d], s.tau[a]);
            for (int m = 0; m < span[d]; ++m)
                table[d][a * static_cast<std::size_t>(span[d]) + static_cast<std::size_t>(m)] =
                    std::exp(cplx(0.0, TWO_PI * (m - 2 * pw.h[d]) * f));
        }
    }
    std::vector<double> radius;
    std::vector<std::vector<std::size_t>> group;
    for (const auto& [r, atoms] : by_radius) {
        radius.push_back(r);
        group.push_back(atoms);
    }

    // The triple of each entry, read off INDG2 in box order, so that the
    // entries are then made in their own order (the vectors read in turn).
    constexpr std::uint64_t none = ~std::uint64_t{0};
    std::vector<std::uint64_t> triple(pw.G2PLW.size(), none);
    for (int d3 = 0; d3 < span[2]; ++d3)
        for (int d2 = 0; d2 < span[1]; ++d2) {
            const std::size_t row = static_cast<std::size_t>(span[0]) * (static_cast<std::size_t>(d2) + static_cast<std::size_t>(span[1]) * static_cast<std::size_t>(d3));
            for (int d1 = 0; d1 < span[0]; ++d1) {
                const int k = pw.INDG2[row + static_cast<std::size_t>(d1)];
                if (k >= 0 && static_cast<std::size_t>(k) < triple.size())
                    triple[static_cast<std::size_t>(k)] = static_cast<std::uint64_t>(d1) | static_cast<std::uint64_t>(d2) << 21 |
                                                          static_cast<std::uint64_t>(d3) << 42;
            }
        }
    std::vector<cplx> out(pw.G2PLW.size(), cplx{});
    const std::size_t mask = (std::size_t{1} << 21) - 1;
    // Each entry is its own sum over the spheres: the entries are made in
    // fixed chunks side by side on the k-point threads.
    constexpr std::size_t chunk = 4096;
    const double products = static_cast<double>(out.size()) * static_cast<double>(std::max<std::size_t>(na, 1));
    engine::parallel_index_chunks(out.size(), chunk, products, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            if (triple[k] == none) continue;
            const std::array<std::size_t, 3> at{triple[k] & mask, (triple[k] >> 21) & mask, triple[k] >> 42};
            const lattice::Vec3& q = pw.G2PLW[k];
            // A vector that is not that of its triple (to rounding) takes the
            // direct form.
            const double D0 = static_cast<double>(static_cast<int>(at[0]) - 2 * pw.h[0]),
                         D1 = static_cast<double>(static_cast<int>(at[1]) - 2 * pw.h[1]),
                         D2 = static_cast<double>(static_cast<int>(at[2]) - 2 * pw.h[2]);
            double off = 0.0, size = 1.0;
            for (std::size_t c = 0; c < 3; ++c) {
                off = std::max(off, std::fabs(D0 * b[0][c] + D1 * b[1][c] + D2 * b[2][c] - q[c]));
                size = std::max(size, std::fabs(q[c]));
            }
            if (off > 1e-12 * size) {
                out[k] = scfsetup::LIB_PHASES(s, q);
                continue;
            }
            const double x = TWO_PI * lattice::norm(q) / s.par;
            cplx value{};
            if (x <= 1e-10) {
                value = s.vcell;
                for (double r : s.smt) value -= FOUR_PI_3 * r * r * r;
            } else {
                for (std::size_t i = 0; i < radius.size(); ++i) {
                    const double xr = x * radius[i];
                    const double radial = FOUR_PI * (std::sin(xr) - xr * std::cos(xr)) / (x * x * x);
                    // The products written out: the library's complex product
                    // guards against infinities this never meets.
                    double re = 0.0, im = 0.0;
                    for (std::size_t a : group[i]) {
                        const cplx x = table[0][a * static_cast<std::size_t>(span[0]) + at[0]];
                        const cplx y = table[1][a * static_cast<std::size_t>(span[1]) + at[1]];
                        const cplx z = table[2][a * static_cast<std::size_t>(span[2]) + at[2]];
                        const double xyr = x.real() * y.real() - x.imag() * y.imag(), xyi = x.real() * y.imag() + x.imag() * y.real();
                        re += xyr * z.real() - xyi * z.imag();
                        im += xyr * z.imag() + xyi * z.real();
                    }
                    value -= cplx(radial * re, radial * im);
                }
            }
            out[k] = value;
        }
    });
    return out;
}

}  // namespace potential
