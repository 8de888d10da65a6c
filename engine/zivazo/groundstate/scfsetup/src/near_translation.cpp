#include "scfsetup/near_translation.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace scfsetup {
namespace {

using lattice::operator+;
using lattice::operator-;

// Below this misfit (a.u.) a translation maps the structure exactly, as the
// group search finds it.
constexpr double kExact = 1e-4;

struct Cell {
    lattice::Mat3 a;   // translations as columns, units of PAR
    lattice::Mat3 b;   // reciprocal: fractional coordinates are b_i . x
    double par;

    // |x| in a.u. after the lattice vector nearest in fractional coordinates
    // is taken off, and the neighbouring images tried.
    double shortest(const lattice::Vec3& x) const {
        const double f0 = lattice::dot(b[0], x), f1 = lattice::dot(b[1], x), f2 = lattice::dot(b[2], x);
        const double n0 = std::round(f0), n1 = std::round(f1), n2 = std::round(f2);
        double best = std::numeric_limits<double>::infinity();
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k)
                    best = std::min(best, lattice::norm(x - lattice::combine(a, n0 + i, n1 + j, n2 + k)));
        return par * best;
    }
};

}  // namespace

std::optional<NearTranslation> near_translation(const GroupInput& in, double par, double reach) {
    const int natom = in.natom();
    if (natom < 2 || natom > kNearTranslationAtoms) return std::nullopt;
    const Cell cell{in.tran, lattice::reciprocal(in.tran), par};
    auto znuc = [&](int i) { return in.znuc[static_cast<std::size_t>(in.is[static_cast<std::size_t>(i)] - 1)]; };
    auto tau = [&](int i) { return in.tau[static_cast<std::size_t>(i)]; };
    auto same = [&](int i, int j) { return std::abs(znuc(i) - znuc(j)) <= 1e-10; };
    // The candidate translations run from one atom to each other of its
    // charge; from two such origins, since a moved origin misplaces the
    // translation by its own displacement.
    std::optional<NearTranslation> best;
    int origins = 0;
    for (int o = 0; o < natom && origins < 2; ++o) {
        if (!same(o, 0)) continue;
        ++origins;
        for (int j = 0; j < natom; ++j) {
            if (j == o || !same(j, o)) continue;
            const lattice::Vec3 t = tau(j) - tau(o);
            if (cell.shortest(t) <= kExact) continue;  // a lattice vector
            double misfit = 0.0;
            for (int i = 0; i < natom && misfit <= reach; ++i) {
                double nearest = std::numeric_limits<double>::infinity();
                for (int k = 0; k < natom; ++k)
                    if (same(i, k)) nearest = std::min(nearest, cell.shortest(tau(i) + t - tau(k)));
                misfit = std::max(misfit, nearest);
            }
            if (misfit <= reach && (!best || misfit < best->misfit)) best = NearTranslation{misfit, t};
        }
    }
    if (best && best->misfit <= kExact) return std::nullopt;
    return best;
}

void warn_tetrahedra_near_supercell(const GroupInput& in, double par, int bzint) {
    if (bzint != 0 && bzint != 1) return;
    const auto near = near_translation(in, par);
    if (!near) return;
    const auto& t = near->shift;
    engine::warning_from(
        "MAKEGRP",
        {"The translation (" + kernels::format_F(t[0], 8, 5) + "," + kernels::format_F(t[1], 8, 5) + "," +
             kernels::format_F(t[2], 8, 5) + ") maps every atom to within" + kernels::format_F(near->misfit, 7, 4) +
             " a.u. of an atom of its kind:",
         "the cell is a slightly distorted supercell, whose folded bands lie a few mRy apart.",
         "Where they cross the Fermi level, their tetrahedron weights (bzint = " +
             std::string(bzint == 0 ? "Sttr" : "Ttrs") + ") move charge",
         "between the nearly equivalent atoms far beyond the physical response, and the loop",
         "may not converge; Gaussian weights (bzint = Gaus) converge such cells."});
}

}  // namespace scfsetup
