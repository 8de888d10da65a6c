/*
 * Builds the valence, semicore and weights meshes in one KMesh: steps and duals first, then a
 * reduction of each mesh, the links between irreducible valence points, and last the task's own
 * points. The links come before the task step because they need the valence count and index map,
 * which that step may replace or clear. A basis equal to the reciprocal translations gets weights
 * and tetrahedra; any other basis gets neither.
 */
#include "kmesh/makettr.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "kmesh/task_kpoints.h"

namespace kmesh {

using lattice::cross;
using lattice::dot;
using lattice::norm;

namespace {

void count_line(const char* text, int count, int width) {
    engine::write_line(std::string(" ") + text + kernels::format_I(count, width));
}

// Compares component by component, so the same vectors in another order already count as
// non-standard.
bool standard_basis(const Mat3& bzvec, const Mat3& b) {
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            if (std::abs(bzvec[i][k] - b[i][k]) > 1e-6) return false;
    return true;
}

void clean_zero_points(KMesh& mesh) {
    for (auto* set : {&mesh.XKP, &mesh.XKW})
        for (auto& panel : *set)
            for (Vec3& k : panel)
                if (std::abs(k[0]) <= 1e-10 && std::abs(k[1]) <= 1e-10 && std::abs(k[2]) <= 1e-10) k = {0.0, 0.0, 0.0};
}

// The points of the lines, ndivdir + 1 a line (a shared end twice), as the
// valence and weight lists of panel 1; the semicore panels get none.
void lines_without_mesh(const KMeshInput& in, KMesh& mesh) {
    // The point fractions below divide by NDIVDIR, so zero has to stop here.
    if (in.task.NDIVDIR < 1) engine::stop_in("MAKETTR", {"NDIVDIR must be at least 1 for k-points along lines."});
    std::vector<Vec3> list;
    for (const auto& d : in.task.DIRK)
        for (int j = 0; j <= in.task.NDIVDIR; ++j)
            list.push_back(d[0] + (static_cast<double>(j) / in.task.NDIVDIR) * (d[1] - d[0]));
    mesh.XKP[0] = list;
    // The zeros only keep the weight list as long as the point list; has_weights stays false, so
    // require_weights stops a caller that would integrate over them.
    mesh.WKP[0].assign(list.size(), 0.0);
    mesh.XKW[0] = std::move(list);
    mesh.WKW[0].assign(mesh.XKW[0].size(), 0.0);
    mesh.has_weights = false;
    const int width = in.older_count_lines ? 5 : 9;
    count_line("K-points generated  for main valence panel:", mesh.NKP(1), width);
    if (in.NPAN > 1) count_line("K-points generated  for semicore    panels:", 0, width);
    mesh.task_matched = 0;
    clean_zero_points(mesh);
}

}  // namespace

Mat3 mesh_steps(const Mat3& bzvec, const Divisions& n) {
    Mat3 dk{};
    for (int i = 0; i < 3; ++i) dk[i] = n[static_cast<std::size_t>(i)] < 1 ? bzvec[i] : (1.0 / n[static_cast<std::size_t>(i)]) * bzvec[i];
    return dk;
}

Mat3 mesh_dual(const Mat3& s) {
    Mat3 d{cross(s[1], s[2]), cross(s[2], s[0]), cross(s[0], s[1])};
    // The sign is kept, so left-handed steps also get a proper dual. For cubic steps of 0.5 the
    // cross products are 0.25 long, t is 0.125 and the dual vectors come out 2 long.
    const double t = dot(s[0], cross(s[1], s[2]));
    if (std::abs(t) > 1e-15)
        for (auto& col : d)
            for (double& x : col) x /= t;
    return d;
}

// Gives the longest vector 4 divisions, or 6 when nbndwin1 is not zero, and the others a rounded
// share by length.
Divisions automatic_divisions(const Mat3& bzvec, int nbndwin1) {
    const double f = nbndwin1 == 0 ? 4.0 : 6.0;
    const double longest = std::max({norm(bzvec[0]), norm(bzvec[1]), norm(bzvec[2])});
    Divisions d{};
    for (int i = 0; i < 3; ++i) d[static_cast<std::size_t>(i)] = static_cast<int>(lattice::nint(f * norm(bzvec[i]) / longest));
    const int m = std::min({d[0], d[1], d[2]});
    // An odd smallest division goes up by one and its multiples keep their ratio to it: lengths 1,
    // 1, 0.5 with f = 6 give 6 6 3 and then 8 8 4, where rounding up odd numbers alone would give
    // 6 6 4.
    if (m > 0 && m % 2 == 1)
        for (int& x : d)
            if (x % m == 0) x = (x / m) * (m + 1);
    // Oddness is tested before the lower bound, so a division rounded to 0 ends as 1, not 2.
    for (int& x : d) {
        if (x % 2 == 1) ++x;
        if (x < 1) x = 1;
    }
    return d;
}

KMesh MAKETTR(const KMeshInput& in) {
    engine::write_line(" Start preparing mesh of k-points:");
    engine::write_line("");
    KMesh mesh;
    mesh.NDIV = in.NDIV;
    mesh.NDIC = in.NDIC;
    mesh.NDIW = in.NDIW;
    // Automatic divisions also replace any semicore and weights divisions given in the input.
    if (in.NDIV[0] + in.NDIV[1] + in.NDIV[2] == 0) {
        const Divisions d = automatic_divisions(in.BZVEC, in.NBNDWIN.empty() ? 0 : in.NBNDWIN[0]);
        mesh.NDIV = mesh.NDIC = mesh.NDIW = d;
    }
    const bool standard = standard_basis(in.BZVEC, in.B);
    if (!standard && in.KGRID == kGbas) engine::TERMINATE("<MAKETTR> :: BZ SETTING IS NOT CORRECT!");

    mesh.DKV = mesh_steps(in.BZVEC, mesh.NDIV);
    mesh.DKC = mesh_steps(in.BZVEC, mesh.NDIC);
    mesh.DKW = mesh_steps(in.BZVEC, mesh.NDIW);
    mesh.DKVINV = mesh_dual(mesh.DKV);
    mesh.DKCINV = mesh_dual(mesh.DKC);
    mesh.DKWINV = mesh_dual(mesh.DKW);

    auto reduce = [&](const Divisions& n, const Mat3& dk, const Mat3& dkinv) {
        return standard ? MAKETTR_REDUCE(n, in.B, dk, dkinv, in.ops)
                        : MAKETTR_REDUCE_SHIFT(n, in.B, dk, dkinv, in.BZSHIFT, in.ops);
    };
    const auto npan = static_cast<std::size_t>(std::max(in.NPAN, 1));
    mesh.XKP.resize(npan);
    mesh.WKP.resize(npan);
    mesh.XKW.resize(npan);
    mesh.WKW.resize(npan);
    // Leaves before any reduction: steps and duals are set, but index maps and links stay empty.
    if (in.lines_without_mesh && in.KGRID == kDirs) {
        lines_without_mesh(in, mesh);
        return mesh;
    }

    MeshReduction valence = reduce(mesh.NDIV, mesh.DKV, mesh.DKVINV);
    mesh.has_weights = valence.has_weights;
    mesh.XKP[0] = valence.XKRED;
    mesh.WKP[0] = valence.WKRED;
    mesh.IKV = std::move(valence.IRED);
    mesh.IOPV = std::move(valence.IOPRED);
    if (standard) {
        mesh.ITETV = valence.ITETRED;
        mesh.ITMULV = std::move(valence.ITMULRED);
    }

    // Runs even for a single panel, so NDIC must be valid and give no more points than NDIV in
    // that case too.
    const MeshReduction semicore = reduce(mesh.NDIC, mesh.DKC, mesh.DKCINV);
    if (mesh.NKP(1) < semicore.count())
        engine::stop_in("MAKETTR", {"# of k-points for semicore panels", "is found to be larger than # of k-points",
                                    "generated for valence panel. This is not", "assumed. Specify divsions NDIC.LE.NDIV in",
                                    "INIFILE."});
    for (std::size_t p = 1; p < npan; ++p) {
        mesh.XKP[p] = semicore.XKRED;
        mesh.WKP[p] = semicore.WKRED;
    }

    MeshReduction weights = reduce(mesh.NDIW, mesh.DKW, mesh.DKWINV);
    if (weights.count() < mesh.NKP(1))
        engine::stop_in("MAKETTR", {"# of k-points for weights", "is found to be smaller than # of k-points",
                                    "generated for valence panel. This is not", "assumed. Specify divsions NDIW.GE.NDIV in",
                                    "INIFILE."});
    mesh.XKW[0] = weights.XKRED;
    mesh.WKW[0] = weights.WKRED;
    // Only panel 1 uses the NDIW mesh; the higher panels take their semicore points as weight
    // points.
    for (std::size_t p = 1; p < npan; ++p) {
        mesh.XKW[p] = mesh.XKP[p];
        mesh.WKW[p] = mesh.WKP[p];
    }
    mesh.IKW = std::move(weights.IRED);
    mesh.IOPW = std::move(weights.IOPRED);
    if (standard) mesh.ITETW = weights.ITETRED;

    // A failure here does not stop the run: it prints a line and leaves links_ok false, which
    // users of LINKS have to test.
    INI_MAKETTR_LINKS(mesh);

    // Printed before the task step, so the counts are those of the meshes, not of the task's list.
    const int width = in.older_count_lines ? 5 : 9;
    count_line("K-points generated  for main valence panel:", mesh.NKP(1), width);
    if (in.NPAN > 1) {
        count_line("K-points generated  for semicore    panels:", mesh.NKP(in.NPAN), width);
        if (!in.older_count_lines) engine::write_line("");
    }
    if (mesh.NKW(1) != mesh.NKP(1)) {
        count_line("K-points generated  for weights           :", mesh.NKW(1), width);
        if (!in.older_count_lines) engine::write_line("");
    }

    mesh.task_matched = apply_task_kpoints(mesh, in.KGRID, in.task);
    clean_zero_points(mesh);
    return mesh;
}

// Walks the tetrahedra of every mesh cube and links each one's base point to corner points not met
// before. A flag is 0 for a point not met, -1 for one first met as a base and 1 for one reached by
// a link, so the links form trees whose roots carry -1. With 5 points and 2 roots, 3 links are
// made and the last of the 4 slots keeps (0, 0).
int INI_MAKETTR_LINKS(KMesh& mesh) {
    const int nkp = mesh.NKP(1);
    std::vector<int> flag(static_cast<std::size_t>(nkp) + 1, 0);
    std::vector<std::array<int, 2>> links(static_cast<std::size_t>(std::max(nkp - 1, 0)), {0, 0});
    int count = 0;
    int code = 0;
    const Divisions& n = mesh.NDIV;
    for (int i3 = 0; i3 < n[2] && code == 0; ++i3)
        for (int i2 = 0; i2 < n[1] && code == 0; ++i2)
            for (int i1 = 0; i1 < n[0] && code == 0; ++i1)
                for (const auto& tet : mesh.ITETV) {
                    int p[4];
                    for (int c = 0; c < 4; ++c) p[c] = mesh.IKV(i1 + tet[c][0], i2 + tet[c][1], i3 + tet[c][2]);
                    int h = 0;  // corner 1 unless corner 4, 3 or 2 is the (0,0,0) corner
                    for (int c : {3, 2, 1})
                        if (tet[c][0] == 0 && tet[c][1] == 0 && tet[c][2] == 0) {
                            h = c;
                            break;
                        }
                    const int base = p[h];
                    // A point already reached keeps its 1; marking it -1 would exempt it from the
                    // incoming-link tests below.
                    if (flag[static_cast<std::size_t>(base)] != 1) flag[static_cast<std::size_t>(base)] = -1;
                    for (int l = 0; l < 4 && code == 0; ++l) {
                        const int q = p[l];
                        if (l == h || q == base) continue;
                        if (flag[static_cast<std::size_t>(q)] == 1 || flag[static_cast<std::size_t>(q)] == -1) continue;
                        ++count;
                        if (count >= nkp) {
                            code = 1;
                            break;
                        }
                        flag[static_cast<std::size_t>(q)] = 1;
                        links[static_cast<std::size_t>(count - 1)] = {base, q};
                    }
                    if (code != 0) break;
                }
    // Each point must have been met (else code 2), and a linked point must have exactly one
    // incoming link (none is 3, several 4). Roots are exempt from the last two tests, and the
    // first failure ends the loop.
    for (int i = 1; i <= nkp && code == 0; ++i) {
        const int f = flag[static_cast<std::size_t>(i)];
        int incoming = 0;
        for (const auto& link : links)
            if (link[1] == i) ++incoming;
        if (f != 1 && f != -1)
            code = 2;
        else if (incoming == 0 && f != -1)
            code = 3;
        else if (incoming > 1 && f != -1)
            code = 4;
    }
    if (code != 0) {
        engine::write_line(" <INI_MAKETTR_LINKS>:: Error in Algorithm " + kernels::list_directed_int(code));
        mesh.LINKS.clear();
        mesh.links_ok = false;
        return code;
    }
    mesh.LINKS = std::move(links);
    mesh.links_ok = true;
    return 0;
}

// Point lists from the lines mode stop here too, with the same message.
void require_weights(const KMesh& mesh, const char* routine) {
    if (!mesh.has_weights)
        engine::stop_in(routine, {"The k-mesh was built on a non-standard (shifted) basis and", "carries no weights or tetrahedra: nothing can be integrated", "over it. Use the reciprocal translations as the mesh basis."});
}

}  // namespace kmesh
