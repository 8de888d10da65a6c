/*
 * Finds the tabulated k-point and group element that stand for the transfer q - k' on a periodic
 * mesh. The difference is turned into grid coordinates, folded to a node and looked up, and the
 * vector rebuilt from the tables must land on that same node.
 */
#include "flex/flx_transfer.h"

#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "kernels/list_directed.h"

#include <cmath>
#include <string>

namespace flex {
namespace {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int nearest(double x) { return static_cast<int>(x >= 0.0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5)); }
// The remainder takes the sign of n, hence the second step: wrap(-1, 4) = (-1 + 4) % 4 = 3.
int wrap(int n, int d) { return ((n % d) + d) % d; }

std::array<double, 3> grid_coordinates(const TransferMesh& mesh, const Vec3& d) {
    std::array<double, 3> x{};
    for (int c = 0; c < 3; ++c) {
        const auto& row = mesh.to_grid[std::size_t(c)];
        x[std::size_t(c)] = row[0] * d[0] + row[1] * d[1] + row[2] * d[2];
    }
    return x;
}

}  // namespace

TransferPoint locate_transfer(const Vec3& q, const Vec3& kprime, const TransferMesh& mesh) {
    const Vec3 d{q[0] - kprime[0], q[1] - kprime[1], q[2] - kprime[2]};
    const auto x = grid_coordinates(mesh, d);
    TransferPoint out;
    for (std::size_t c = 0; c < 3; ++c) {
        const int n = nearest(x[c]);
        if (std::fabs(x[c] - n) >= 0.001) engine::TERMINATE("<FLX_FLXINT>:: K-POINT IS NOT ON GRID");
        out.node[c] = wrap(n, mesh.ndiv[c]);
    }
    const auto& m = out.node;
    // The first coordinate runs fastest: node (1, 2, 0) of a 4 x 4 x 4 mesh is entry 9.
    const std::size_t at = std::size_t(m[0] + mesh.ndiv[0] * (m[1] + mesh.ndiv[1] * m[2]));
    const std::string where = engine::mesh_text(m);
    if (at >= mesh.point.size() || at >= mesh.element.size())
        engine::stop_in("FLX_FLXINT", {"The k-mesh tables do not reach node " + where + "."});
    out.point = mesh.point[at];
    out.element = mesh.element[at];
    if (out.point < 1 || std::size_t(out.point) > mesh.kpoints.size() || out.element < 1)
        engine::stop_in("FLX_FLXINT", {"The k-mesh tables give no point or element for node " + where + "."});
    out.v = mesh.rotate_inverse(mesh.kpoints[std::size_t(out.point - 1)], out.element);
    const auto y = grid_coordinates(mesh, out.v);
    std::array<int, 3> p{};
    // out.v may differ from q - k' by whole mesh periods, so folded nodes are compared, not
    // vectors.
    for (std::size_t c = 0; c < 3; ++c) p[c] = wrap(nearest(y[c]), mesh.ndiv[c]);
    if (p != m) {
        std::string record = " <FLX_FLXINT>:: Error in k-points:";
        for (int i : {p[0], p[1], p[2], m[0], m[1], m[2]}) record += kernels::list_directed_int(i);
        engine::write_line(record);
        engine::TERMINATE("<FLX_FLXINT>:: Error in k-points");
    }
    return out;
}

}  // namespace flex
