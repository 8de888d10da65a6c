/*
 * Finds sphere radii in the proportions wr by growing all spheres together until each touches a
 * neighbour. A list of atom images around the cell is built first; each pass then scales the radii
 * still free by the largest common factor that makes no overlap, and freezes the atoms now in
 * contact. Frozen radii bound the later passes, which end once every atom is frozen or stop the
 * run after 100 passes.
 */
#include "numkernels/muffin_tin.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "lattice/sites.h"

namespace numkernels {

namespace {

using lattice::Vec3;

double distance(const Vec3& p, const Vec3& q) {
    const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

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

}  // namespace

// Takes three Cartesian coordinates per atom in tau and nonzero weights in wr, which serve as
// divisors; natom <= 0 leaves rmt untouched.
void BLOWMTS(std::span<const double> wr, std::span<double> rmt, const std::array<double, 3>& a1,
             const std::array<double, 3>& a2, const std::array<double, 3>& a3, std::span<const double> tau,
             int natom) {
    if (natom <= 0) return;
    const auto n = static_cast<std::size_t>(natom);
    auto position = [&](std::size_t i) { return Vec3{tau[3 * i], tau[3 * i + 1], tau[3 * i + 2]}; };

    // Images: atom positions moved into the cell, minus 0 or 1 times each
    // lattice vector; image e belongs to atom owner[e].
    std::vector<Vec3> in_cell(n);
    for (std::size_t i = 0; i < n; ++i) in_cell[i] = lattice::LIB_MINDIST(a1, a2, a3, position(i), 1);
    std::vector<Vec3> image;
    std::vector<std::size_t> owner;
    image.reserve(8 * n);
    owner.reserve(8 * n);
    for (int l : {0, 1})
        for (int m : {0, 1})
            for (int k : {0, 1})
                for (std::size_t i = 0; i < n; ++i) {
                    Vec3 p{};
                    for (int c = 0; c < 3; ++c) p[c] = in_cell[i][c] - l * a1[c] - m * a2[c] - k * a3[c];
                    image.push_back(p);
                    // With i innermost, the first n entries are the unshifted atoms, so owner[j]
                    // == j for j < n; the passes below use such an index for both image and atom.
                    owner.push_back(i);
                }
    // Image j becomes the home position of atom j: its translate nearest the
    // origin, swapped with the image that held it.
    for (std::size_t j = 0; j < n; ++j) {
        const Vec3 home = lattice::LIB_MINDIST(a1, a2, a3, position(j), 0);
        for (std::size_t k = 0; k < image.size(); ++k) {
            const double d = distance(image[k], home);
            if (d * d < 1e-8) {
                // Without this swap the home position would stand twice in the list, and the zero
                // distance between the two would force h to 0.
                image[k] = image[j];
                break;
            }
        }
        image[j] = home;
    }

    std::vector<char> frozen(n, 0);
    for (std::size_t i = 0; i < n; ++i) rmt[i] = 0.0;
    std::size_t frozen_count = 0;
    for (int pass = 1; frozen_count < n; ++pass) {
        if (pass > 100) stop_looping(wr, a1, a2, a3, tau, natom);
        double h = 1e10;
        for (std::size_t i = 0; i < n; ++i) {
            if (frozen[i]) continue;
            for (std::size_t j = 0; j < image.size(); ++j) {
                // Only the home image itself is skipped: other images of the same atom count, so a
                // lone atom with wr = 1 and translates 10 away gets h = 10 / 2 = 5.
                if (j == i) continue;
                const std::size_t a = owner[j];
                const double d = distance(image[i], image[j]);
                // Two free spheres share the distance by weight: d = 6 with weights 1 and 2 gives
                // h = 2, radii 2 and 4. Against a frozen radius of 4 at d = 7, weight 1 may fill
                // the remaining 3.
                const double ratio = frozen[a] ? (d - rmt[a]) / wr[i] : d / (wr[a] + wr[i]);
                if (ratio < h) h = ratio;
            }
        }
        for (std::size_t t = 0; t < n; ++t)
            if (!frozen[t]) rmt[t] = h * wr[t];
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < image.size() && !frozen[i]; ++j) {
                if (j == i) continue;
                const std::size_t a = owner[j];
                // The tolerance is absolute, in the length unit of tau, and absorbs the rounding
                // of h * wr.
                if (std::abs(distance(image[i], image[j]) - rmt[i] - rmt[a]) <= 1e-8) frozen[i] = 1;
            }
        }
        frozen_count = 0;
        for (char f : frozen) frozen_count += f ? 1 : 0;
    }
}

}  // namespace numkernels
