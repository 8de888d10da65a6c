#include "bands/tetra_velocity.h"

#include "engine/run_stop.h"
#include "numlib/dense_solvers.h"

namespace bands {

bool GETVEL(const std::array<double, 4>& e, const Corners& k, Vec3& v, VelocityFailures* failures) {
    // Row i: the edge from corner 4 to corner i; column j: the component.
    std::array<double, 9> a{};
    std::array<double, 3> b{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) a[static_cast<std::size_t>(i + 3 * j)] = k[i][j] - k[3][j];
        b[i] = e[i] - e[3];
    }
    int ks = 0;
    numlib::LIB_SIMQ(a, b, 3, ks);
    if (ks != 0) {
        engine::write_line(" <GETVEL>: SIMQ FAILS");
        if (failures) ++failures->count;
        v = {0.0, 0.0, 0.0};
        return false;
    }
    v = b;
    return true;
}

}  // namespace bands
