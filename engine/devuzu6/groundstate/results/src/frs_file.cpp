/*
 * Writes band energies and velocities over the closed box of the tetrahedron mesh. For a box
 * point, write_frs_file takes the energies at its irreducible k-point through point_of, gets the
 * velocities from box_velocity, and puts out the energies followed by the three velocity
 * components, each split by spin. box_velocity averages the GETVEL gradients of the tetrahedra
 * around the point. A mesh point without a k-point or a gradient without a solution stops the run
 * before the old file is replaced.
 */
#include "results/frs_file.h"

#include "bands/tetra_velocity.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <numbers>
#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

std::string e12(double v) { return " " + kernels::format_E(v, 12, 5); }

// A record of values five to a line.
void append_values(std::string& out, const std::vector<double>& v) {
    std::string line;
    for (std::size_t i = 0; i < v.size(); ++i) {
        line += e12(v[i]);
        // A line ends after five values or with the last one, so seven values give lines of five
        // and two.
        if (i % 5 == 4 || i + 1 == v.size()) {
            bands::append_line(out, line);
            line.clear();
        }
    }
    // An empty record still takes one line, which keeps the line count of the file regular.
    if (v.empty()) bands::append_line(out, "");
}

int point_of(const FrsFileSettings& s, int i1, int i2, int i3) {
    const int p = s.mesh.at(i1, i2, i3);
    // Irreducible points count from 1. The check comes before the number is used to look up an
    // energy.
    if (p < 1 || p > s.mesh.points)
        engine::stop_in("WRIFRS", {"The tetrahedron mesh point (" + std::to_string(i1) + "," + std::to_string(i2) + "," +
                                   std::to_string(i3) + ") has no irreducible k-point."});
    return p;
}

}  // namespace

Vec3 box_velocity(const FrsFileSettings& s, const ResultBands& bands, int j, int i1, int i2, int i3) {
    const double scale = 2.0 * std::numbers::pi / s.alat;
    const auto& d = s.mesh.div;
    // The k-vector comes from the box indices, not from the irreducible point: the energy is the
    // same at both, but the gradient must belong to this place in the box.
    auto k_of = [&](int q1, int q2, int q3) {
        Vec3 k{};
        for (std::size_t c = 0; c < 3; ++c) k[c] = scale * (q1 * s.mesh.step[0][c] + q2 * s.mesh.step[1][c] + q3 * s.mesh.step[2][c]);
        return k;
    };
    auto inside = [](int v, int n) { return v >= 0 && v <= n; };
    Vec3 v{};
    int count = 0;
    for (int d3 : {-1, 1})
        for (int d2 : {-1, 1})
            for (int d1 : {-1, 1}) {
                // Both ends of the box are valid indices. At i1 = 0 the four tetrahedra with d1 =
                // -1 drop out, and the other four make the mean.
                if (!inside(i3 + d3, d[2]) || !inside(i2 + d2, d[1]) || !inside(i1 + d1, d[0])) continue;
                // The point itself and its neighbour along each of the three mesh steps: four
                // energies fix a linear band and so its gradient.
                const std::array<std::array<int, 3>, 4> q{{{i1, i2, i3}, {i1 + d1, i2, i3}, {i1, i2 + d2, i3}, {i1, i2, i3 + d3}}};
                std::array<double, 4> e{};
                bands::Corners K{};
                for (std::size_t c = 0; c < 4; ++c) {
                    e[c] = bands.energy(j, point_of(s, q[c][0], q[c][1], q[c][2]));
                    K[c] = k_of(q[c][0], q[c][1], q[c][2]);
                }
                Vec3 g{};
                if (!bands::GETVEL(e, K, g))
                    engine::stop_in("WRIFRS", {"The band velocity at the mesh point (" + std::to_string(i1) + "," +
                                                   std::to_string(i2) + "," + std::to_string(i3) +
                                                   ") has no solution (GETVEL): the mesh steps do not span the zone."});
                for (std::size_t c = 0; c < 3; ++c) v[c] += g[c];
                ++count;
            }
    // In one direction, energies 0.1, 0.2 and 0.5 at unit steps have slopes 0.1 and 0.3 around the
    // middle point, and their mean 0.2 is the central difference. A mesh with zero divisions along
    // some axis has no tetrahedron, and the velocity stays zero.
    if (count > 0)
        for (double& x : v) x /= count;
    return v;
}

Vec3 box_velocity(const FrsFileSettings& s, const TbBandPass& pass, int j, int i1, int i2, int i3) {
    return box_velocity(s, result_bands(pass), j, i1, i2, i3);
}

void write_frs_file(const FrsFileSettings& s, const ResultBands& bands) {
    const bands::WriterStructure& ws = *s.structure;
    const int nspin = bands.nspin, norbs = bands.norbs, nb = bands.nb;
    std::string out;
    append_result_header(out, "FRSFILE");
    bands::append_line(out, control_divisions_line("nDiv(:)=", s.ndiv, "! Tetrahedron mesh"));
    bands::append_line(out, control_divisions_line("nDiw(:)=", s.ndiw, "! Tetrahedron mesh for weights"));
    bands::append_line(out, bands::section_line("<SECTION=CUBE>", "! DRAWING CUBE:"));
    for (const Vec3& c : s.cube) {
        const Vec3 x = bands::to_task_representation(c, ws);
        bands::append_line(out, " " + kernels::format_E(x[0], 14, 7) + " , " + kernels::format_E(x[1], 14, 7) + " , " +
                                    kernels::format_E(x[2], 14, 7));
    }
    bands::append_line(out, bands::section_line("<SECTION=DATA>", "! FERMI SURFACE DATA:"));
    // With spin-orbit coupling the header counts both spin sets as one: nb = 5 is written as 10
    // bands and 1 spin. The records below still come in two runs of nb values.
    const bool joined = norbs == 2 && nspin == 2;
    bands::append_line(out, " " + kernels::format_E(s.efermi, 14, 7) + "  " + kernels::format_I(s.mesh.div[0], 3) + " " +
                                kernels::format_I(s.mesh.div[1], 3) + " " + kernels::format_I(s.mesh.div[2], 3) + "  " +
                                kernels::format_I(joined ? 2 * nb : nb, 3) + "  " + kernels::format_I(joined ? 1 : nspin, 3));
    const auto& d = s.mesh.div;
    const Vec3& c = s.cube[3];
    std::vector<Vec3> v(at(nspin * nb));
    for (int i3 = 0; i3 <= d[2]; ++i3)
        for (int i2 = 0; i2 <= d[1]; ++i2)
            for (int i1 = 0; i1 <= d[0]; ++i1) {
                std::string line;
                for (std::size_t x = 0; x < 3; ++x)
                    line += e12(i1 * s.mesh.step[0][x] + i2 * s.mesh.step[1][x] + i3 * s.mesh.step[2][x] - c[x]);
                bands::append_line(out, line);
                const int p = point_of(s, i1, i2, i3);
                // The velocities of all states are formed once per point, because the component
                // records below go through the states three times.
                for (int j = 1; j <= nspin * nb; ++j) v[at(j - 1)] = box_velocity(s, bands, j, i1, i2, i3);
                // Part -1 is the energies, parts 0 to 2 the velocity components. Spin is the inner
                // loop, so nspin = 2 gives eight records per point.
                for (int part = -1; part < 3; ++part)
                    for (int sg = 1; sg <= nspin; ++sg) {
                        std::vector<double> values;
                        for (int b = 1; b <= nb; ++b) {
                            const int j = nspin * (b - 1) + sg;
                            // The energy is looked up at the irreducible point p, while v already
                            // belongs to the box point.
                            values.push_back(part < 0 ? bands.energy(j, p) : v[at(j - 1)][at(part)]);
                        }
                        append_values(out, values);
                    }
            }
    bands::replace_task_file(s.file, out);
}

void WRIFRS(const FrsFileSettings& s, const TbBandPass& pass) { write_frs_file(s, result_bands(pass)); }

}  // namespace devuzu6
