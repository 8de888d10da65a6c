#pragma once
// The walks over the links of both band sources' topology passes: a
// surface of the Berry-field pass, whose two link vectors are its sides
// over the divisions and where each point (b, c) = 0..N with a neighbour
// along the direction gives one link, and the box mesh of the link pass.

#include "topology/topology_task.h"

#include <array>
#include <functional>
#include <string>
#include <utility>

namespace topology {

struct SurfaceTables {
    const std::function<int(int, int, int)>& kmeshidx;
    const std::function<int(int, int, int)>& kmeshgrp;
    const std::function<bool(const Vec3&)>& lattice_vector;
};

class SurfaceWalk {
public:
    // Sets the task's two link vectors to the sides of surface surf (from 1).
    SurfaceWalk(TopologyTask& task, const Surface& S, int surf, bool chern, const SurfaceTables& tables)
        : task_(task), surf_(surf), chern_(chern), tables_(tables) {
        const int N = task.n;
        for (std::size_t i = 0; i < 2; ++i)
            task.qvec[i] = Vec3{S.v[i][0] * (1.0 / N), S.v[i][1] * (1.0 / N), S.v[i][2] * (1.0 / N)};
        // The far edges of a plaquette that spans a closed torus carry the
        // states of its near edges, so that the circulations cancel.
        closed_ = chern && tables.lattice_vector && tables.lattice_vector(S.v[0]) && tables.lattice_vector(S.v[1]);
    }

    // Calls link(b, c, k1, g1, k2, g2) for each link of direction dir (1 or
    // 2), with the task's link ends and their description set first.
    template <class Link>
    void links(int dir, Link&& link) const {
        const int N = task_.n;
        for (int c = 0; c <= N; ++c)
            for (int b = 0; b <= N; ++b) {
                const int bn = dir == 1 ? b + 1 : b, cn = dir == 2 ? c + 1 : c;
                if (bn > N || cn > N) continue;
                const auto [k1, g1] = point(b, c);
                const auto [k2, g2] = point(bn, cn);
                task_.link_k1 = k1;
                task_.link_k2 = k2;
                task_.link_where = std::string(chern_ ? "plaquette " : "torus ") + std::to_string(surf_) + ", point (" +
                                   std::to_string(b) + ", " + std::to_string(c) + "), direction " + std::to_string(dir);
                link(b, c, k1, g1, k2, g2);
            }
    }

private:
    std::pair<int, int> point(int b, int c) const {
        if (closed_) {
            if (b == task_.n) b = 0;
            if (c == task_.n) c = 0;
        }
        return {tables_.kmeshidx(b, c, surf_ - 1), tables_.kmeshgrp(b, c, surf_ - 1)};
    }

    TopologyTask& task_;
    int surf_;
    bool chern_;
    bool closed_ = false;
    SurfaceTables tables_;
};

// Calls link(i1, i2, i3, k, g, k1, g1) for each point of the box mesh with
// divisions N that has a neighbour along direction q (1 to 3), with the
// task's link ends and their description set first.
template <class Link>
void box_mesh_links(TopologyTask& task, const std::array<int, 3>& N, const std::function<int(int, int, int)>& kmeshidx,
                    const std::function<int(int, int, int)>& kmeshgrp, int q, Link&& link) {
    for (int i3 = 0; i3 <= N[2]; ++i3)
        for (int i2 = 0; i2 <= N[1]; ++i2)
            for (int i1 = 0; i1 <= N[0]; ++i1) {
                const int j1 = i1 + (q == 1), j2 = i2 + (q == 2), j3 = i3 + (q == 3);
                if (j1 > N[0] || j2 > N[1] || j3 > N[2]) continue;
                const int k = kmeshidx(i1, i2, i3), g = kmeshgrp(i1, i2, i3);
                const int k1 = kmeshidx(j1, j2, j3), g1 = kmeshgrp(j1, j2, j3);
                task.link_k1 = k;
                task.link_k2 = k1;
                task.link_where = "mesh point (" + std::to_string(i1) + ", " + std::to_string(i2) + ", " + std::to_string(i3) +
                                  "), direction " + std::to_string(q);
                link(i1, i2, i3, k, g, k1, g1);
            }
}

}  // namespace topology
