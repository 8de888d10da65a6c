// The Weyl section of TOPFILE: the Berry flux through every face of the
// three-dimensional mesh from the phases of its four links, summed over the
// six faces of every cell.  The summed flux of a closed cell is a whole
// multiple of 2 pi however coarse the mesh: a cell with a non-zero sum
// encloses a monopole of the Berry curvature, a Weyl point.
//
// A face whose four links multiply to a negative real number has the
// Berry phase pi, which is +pi or -pi alike: the sum of its cell is then
// not fixed by the links.  Real states (a band with inversion and time
// reversal and no spin-orbit coupling) give such faces wherever a loop
// of the mesh winds around a line on which the window's bands touch the
// others, and a coarse mesh gives them anywhere.  These cells are not
// counted; the log says how many there are and where the first lies.

#include "topology/topfile_writer.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "numtext/numtext.h"

#include <cmath>

namespace topology {

namespace {

using kernels::format_F;
using kernels::format_I;

constexpr double kPi = 3.141592653589793;
// A face phase this close to +-pi (radians) is taken as pi: the overlaps
// of real states from the LMTO spheres keep the phase pi to a few 1e-3
// rad on fine meshes (fcc Cu: at most 6.5e-3 on a 20^3 mesh, and no face
// between 0.05 and 0.5 rad from pi), while a face of a Weyl cell on a
// mesh that resolves it is far from pi.
constexpr double kPiPhase = 2e-2;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The remainder of the nearest integer (halves away from zero) divided by
// two, with the sign of the dividend.
int parity_of(double x) { return static_cast<int>(std::lround(x) % 2); }

struct Mesh {
    std::array<int, 3> n{};
    std::size_t point(int i1, int i2, int i3) const {
        return at(i1) + at(n[0] + 1) * (at(i2) + at(n[1] + 1) * at(i3));
    }
    std::size_t points() const { return at(n[0] + 1) * at(n[1] + 1) * at(n[2] + 1); }
};

}  // namespace

void write_weyl_section(std::ostream& out, TopologyTask& t, const TopfileInputs& in) {
    if (t.nqpt() != 3) engine::TERMINATE("<TOP_SETOP> ::: # of q-points should be 3");
    Mesh mesh{t.set.ndiv};
    const std::array<int, 3>& N = mesh.n;
    // PLAQVAL(point, d, m) and PLAQPAR: the value of variant m on the face
    // of orientation d whose lowest corner is the point.
    std::vector<double> val(mesh.points() * 9, 0.0);
    std::vector<int> par(mesh.points() * 9, 0);
    std::vector<char> pi_face(mesh.points() * 3, 0);  // (point, d)
    auto slot = [&](std::size_t point, int d, int m) { return point + mesh.points() * at((d - 1) + 3 * (m - 1)); };
    static constexpr int P[3] = {1, 2, 3}, Q[3] = {2, 3, 1}, R[3] = {3, 1, 2};
    for (int d = 1; d <= 3; ++d) {
        const int p = P[d - 1], q = Q[d - 1], r = R[d - 1];
        const int np = N[at(p - 1)], nq = N[at(q - 1)], nr = N[at(r - 1)];
        // The mesh point with coordinate i along p, j along q, k along r.
        auto point = [&](int i, int j, int k) {
            std::array<int, 3> x{};
            x[at(p - 1)] = i;
            x[at(q - 1)] = j;
            x[at(r - 1)] = k;
            return x;
        };
        auto link = [&](const std::array<int, 3>& x, int dir) { return t.L3(x[0], x[1], x[2], dir); };
        for (int k = 0; k <= nr; ++k)
            for (int j = 0; j < nq; ++j)
                for (int i = 0; i < np; ++i) {
                    const cplx l1 = link(point(i, j, k), p), l1u = link(point(i, j + 1, k), p);
                    const cplx l2 = link(point(i, j, k), q), l2r = link(point(i + 1, j, k), q);
                    const double F = std::arg(l1 * l2r / l2 / l1u);
                    const double D = std::arg(l1u) - std::arg(l1) - std::arg(l2r) + std::arg(l2);
                    const double x[3] = {(D - F) / (2 * kPi), (D + F) / (2 * kPi), -F / kPi};
                    const auto c = point(i, j, k);
                    if (kPi - std::abs(F) <= kPiPhase) pi_face[mesh.point(c[0], c[1], c[2]) + mesh.points() * at(d - 1)] = 1;
                    for (int m = 1; m <= 3; ++m) {
                        val[slot(mesh.point(c[0], c[1], c[2]), d, m)] = x[m - 1];
                        par[slot(mesh.point(c[0], c[1], c[2]), d, m)] = parity_of(x[m - 1]);
                    }
                }
    }
    struct Cell {
        std::array<int, 3> c;
        std::array<double, 3> flux;
        std::array<int, 3> parity;
        bool weyl;
        bool pi;  // a face of phase pi: the sum is not fixed
    };
    std::vector<Cell> cells;
    for (int i3 = 0; i3 < N[2]; ++i3)
        for (int i2 = 0; i2 < N[1]; ++i2)
            for (int i1 = 0; i1 < N[0]; ++i1) {
                Cell cell{{i1, i2, i3}, {}, {}, false, false};
                const std::size_t c = mesh.point(i1, i2, i3);
                const std::size_t e1 = mesh.point(i1 + 1, i2, i3), e2 = mesh.point(i1, i2 + 1, i3), e3 = mesh.point(i1, i2, i3 + 1);
                for (int m = 1; m <= 3; ++m) {
                    cell.flux[at(m - 1)] = val[slot(c, 1, m)] - val[slot(e3, 1, m)] + val[slot(c, 2, m)] - val[slot(e1, 2, m)] +
                                           val[slot(c, 3, m)] - val[slot(e2, 3, m)];
                    cell.parity[at(m - 1)] = par[slot(c, 1, m)] - par[slot(e3, 1, m)] + par[slot(c, 2, m)] - par[slot(e1, 2, m)] +
                                             par[slot(c, 3, m)] - par[slot(e2, 3, m)];
                }
                auto pi_at = [&](std::size_t point, int d) { return pi_face[point + mesh.points() * at(d - 1)] != 0; };
                cell.pi = pi_at(c, 1) || pi_at(e3, 1) || pi_at(c, 2) || pi_at(e1, 2) || pi_at(c, 3) || pi_at(e2, 3);
                cell.weyl = !cell.pi && std::abs(cell.flux[2]) > 0.5;
                cells.push_back(cell);
            }
    auto centre = [](const Cell& c) { return std::array<double, 3>{c.c[0] + 0.5, c.c[1] + 0.5, c.c[2] + 0.5}; };
    int count = 0, pi_cells = 0, pi_sums = 0;
    const Cell* first_pi = nullptr;
    for (const Cell& c : cells) {
        count += c.weyl ? 1 : 0;
        if (!c.pi) continue;
        ++pi_cells;
        pi_sums += std::abs(c.flux[2]) > 0.5 ? 1 : 0;
        if (!first_pi) first_pi = &c;
    }
    if (first_pi && in.log) {
        const auto tc = centre(*first_pi);
        *in.log << " WARNING: Weyl mesh of" << format_I(N[0], 4) << format_I(N[1], 4) << format_I(N[2], 4) << " divisions: "
                << pi_cells << " cells have a face of Berry phase pi (" << pi_sums
                << " of them with a non-zero flux sum),\n"
                << "          the first at microcube " << format_F(tc[0], 5, 1) << format_F(tc[1], 5, 1) << format_F(tc[2], 5, 1)
                << "; they are not counted as Weyl points.\n"
                << "          The window's bands touch others near these faces, or the mesh is too coarse.\n";
    }
    out << " <SECTION=DATA>               ! WEYL DATA:\n";
    out << ' ' << format_I(N[0], 4) << ' ' << format_I(N[1], 4) << ' ' << format_I(N[2], 4) << '\n';
    out << "! # of Weyl points and their locations : " << format_I(count, 6) << '\n';
    for (const Cell& c : cells) {
        if (!c.weyl) continue;
        const auto tc = centre(c);
        Vec3 L{};
        for (int d = 0; d < 3; ++d)
            for (int x = 0; x < 3; ++x) L[at(x)] += tc[at(d)] * in.kstep[at(d)][at(x)];
        if (t.set.kgrid == KGRID_AREA)
            for (int x = 0; x < 3; ++x) L[at(x)] -= t.set.area[3][at(x)];
        out << "   " << zivazo::RELL_TO_CHAR(L[0], 1e-7) << "   " << zivazo::RELL_TO_CHAR(L[1], 1e-7) << "   "
            << zivazo::RELL_TO_CHAR(L[2], 1e-7) << "   " << format_F(tc[0], 5, 1) << "   " << format_F(tc[1], 5, 1) << "   "
            << format_F(tc[2], 5, 1) << '\n';
    }
    out << "! Berry Flux Data in Microcube Coordinates:\n";
    for (const Cell& c : cells) {
        const auto tc = centre(c);
        out << ' ' << format_F(tc[0], 5, 1) << ' ' << format_F(tc[1], 5, 1) << ' ' << format_F(tc[2], 5, 1);
        for (int m = 0; m < 3; ++m)
            out << "    " << format_I(c.parity[at(m)], 3) << "    " << zivazo::RELL_TO_CHAR(c.flux[at(m)], 1e-4);
        out << (c.weyl ? " ! <- Weyl Point    " : std::string(20, ' ')) << '\n';
    }
}

}  // namespace topology
