/*
 * Replaces the k-points of a mesh with the set a task asks for. Lines and explicit lists are
 * matched against the points already in the mesh, while tori, plaquettes, special momenta and
 * areas bring their own points. In every such case the pointer tables IKV and IOPV are rewritten
 * along with the points, so that no entry refers to a replaced list. apply_task_kpoints selects
 * the case and returns a point count, which for lines and lists is the number matched.
 */
#include "kmesh/task_kpoints.h"

#include <cmath>
#include <string>

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

namespace kmesh {

namespace {

void count_line(const char* text, int count) { engine::write_line(std::string(" ") + text + kernels::format_I(count, 9)); }

// Installs `points` as the valence panel; the semicore panels get none.
void install(KMesh& mesh, std::vector<Vec3> points) {
    mesh.XKP[0] = std::move(points);
    for (std::size_t p = 1; p < mesh.XKP.size(); ++p) mesh.XKP[p].clear();
}

// Turns each IKV entry from a mesh point number into a position in the list, counted from 1, or 0
// if the point is not listed. The entry is read before it is overwritten, so a second call would
// need a fresh mesh.
int match_onto_mesh(KMesh& mesh, const std::vector<Vec3>& list) {
    const Divisions& n = mesh.IKV.n;
    for (int i3 = 0; i3 <= n[2]; ++i3)
        for (int i2 = 0; i2 <= n[1]; ++i2)
            for (int i1 = 0; i1 <= n[0]; ++i1) {
                const int p = mesh.IKV(i1, i2, i3);
                // The search does not stop at a hit, so for a point listed twice the later
                // position is kept.
                int found = 0;
                if (p > 0) {
                    const Vec3& k = mesh.XKP[0][static_cast<std::size_t>(p - 1)];
                    for (std::size_t g = 0; g < list.size(); ++g)
                        if (std::abs(k[0] - list[g][0]) <= 1e-7 && std::abs(k[1] - list[g][1]) <= 1e-7 &&
                            std::abs(k[2] - list[g][2]) <= 1e-7)
                            found = static_cast<int>(g) + 1;
                }
                mesh.IKV(i1, i2, i3) = found;
                mesh.IOPV(i1, i2, i3) = 0;
            }
    std::vector<bool> seen(list.size() + 1, false);
    // Slot 0 collects the unmatched grid points and is left out of the count, which starts at 1.
    for (int v : mesh.IKV.v) seen[static_cast<std::size_t>(v)] = true;
    int matched = 0;
    for (std::size_t g = 1; g <= list.size(); ++g) matched += seen[g] ? 1 : 0;
    count_line("K-points matched with BZ grid points      :", matched);
    // The pointers are kept only if every list entry was found. A repeated point is matched under
    // one position only, so it also leaves the count short and clears both tables.
    if (matched != static_cast<int>(list.size())) {
        std::fill(mesh.IKV.v.begin(), mesh.IKV.v.end(), 0);
        std::fill(mesh.IOPV.v.begin(), mesh.IOPV.v.end(), 0);
    }
    // This must come after the matching, which still compares against the old points. The list is
    // installed whether or not it matched.
    install(mesh, list);
    return matched;
}

}  // namespace

// Gives the position within one period, 0 to n - 1 on each axis. The remainder can be negative, so
// with n = 8 a coordinate of -3 becomes 5.
std::array<int, 3> MAKETTR_GRIDPOS(const Vec3& k, const Mat3& dual, int n) {
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) {
        long m = lattice::nint(lattice::dot(dual[i], k)) % n;
        if (m < 0) m += n;
        out[static_cast<std::size_t>(i)] = static_cast<int>(m);
    }
    return out;
}

// Covers a torus with (n + 1) * (n + 1) grid positions but stores just one point of each pair
// mirrored through the centre. IP holds the point number, negative at the mirrored position; IQ is
// set only where a point is its own mirror image. The layout relies on n being even, so that h is
// the middle row.
TorusPoints MAKETTR_TORI(int n, const std::array<Vec3, 3>& def) {
    const int h = n / 2;
    const int nk = 2 * (h - 1) * (h - 1) + 4 * h;
    const Vec3 u = (1.0 / n) * def[0], v = (1.0 / n) * def[1];
    // Places grid position (h, h) at def[2], so positions (i, j) and (n - i, n - j) lie opposite
    // each other around it.
    const Vec3 o = def[2] - (0.5 * n) * (u + v);
    TorusPoints t;
    t.IP.assign(static_cast<std::size_t>((n + 1) * (n + 1)), 0);
    t.IQ = t.IP;
    auto ip = [&](int i, int j) -> int& { return t.IP[static_cast<std::size_t>(i + (n + 1) * j)]; };
    auto iq = [&](int i, int j) -> int& { return t.IQ[static_cast<std::size_t>(i + (n + 1) * j)]; };
    // Numbers follow the order of creation, starting at 1, so the order of the loops below fixes
    // the numbering. The limit is 2 * (h - 1) * (h - 1) + 4 * h, which is 10 for n = 4.
    auto create = [&](int i, int j) {
        if (static_cast<int>(t.points.size()) >= nk) engine::TERMINATE("<MAKETTR> :: Error in counting points");
        t.points.push_back(o + static_cast<double>(i) * u + static_cast<double>(j) * v);
        return static_cast<int>(t.points.size());
    };
    int q = create(h, h);
    ip(h, h) = iq(h, h) = q;
    q = create(n, h);
    // Positions 0 and n lie one full period apart and are treated as the same point, so both
    // borders get the same number.
    ip(n, h) = iq(n, h) = ip(0, h) = iq(0, h) = q;
    q = create(h, n);
    ip(h, n) = iq(h, n) = ip(h, 0) = iq(h, 0) = q;
    q = create(n, n);
    for (auto [i, j] : {std::pair{n, n}, std::pair{n, 0}, std::pair{0, n}, std::pair{0, 0}}) ip(i, j) = iq(i, j) = q;
    for (int i = h + 1; i <= n - 1; ++i) {
        q = create(i, h);
        ip(i, h) = q;
        ip(n - i, h) = -q;
    }
    for (int j = h + 1; j <= n - 1; ++j) {
        q = create(h, j);
        ip(h, j) = q;
        ip(h, n - j) = -q;
    }
    // On a border, both the point and its mirror image have a copy on the opposite side, so four
    // entries are set for each point created.
    for (int j = h + 1; j <= n - 1; ++j) {
        q = create(n, j);
        ip(n, j) = ip(0, j) = q;
        ip(0, n - j) = ip(n, n - j) = -q;
    }
    for (int i = h + 1; i <= n - 1; ++i) {
        q = create(i, n);
        ip(i, n) = ip(i, 0) = q;
        ip(n - i, 0) = ip(n - i, n) = -q;
    }
    // The interior needs only the rows above the middle, left and right of the centre column;
    // their mirror images fill the rows below.
    for (int j = h + 1; j <= n - 1; ++j)
        for (int i = h + 1; i <= n - 1; ++i) {
            q = create(i, j);
            ip(i, j) = q;
            ip(n - i, n - j) = -q;
        }
    for (int j = h + 1; j <= n - 1; ++j)
        for (int i = 1; i <= h - 1; ++i) {
            q = create(i, j);
            ip(i, j) = q;
            ip(n - i, n - j) = -q;
        }
    int zero = 0, nonzero = 0, pos = 0, neg = 0;
    for (int v : t.IP) {
        zero += v == 0;
        nonzero += v != 0;
        pos += v > 0;
        neg += v < 0;
    }
    if (zero != 0) engine::TERMINATE("<MAKETTR_TORI> :: Error in pointer array IZER");
    if (nonzero != (n + 1) * (n + 1)) engine::TERMINATE("<MAKETTR_TORI> :: Error in pointer array INOT");
    // For n = 4 there are 25 entries: 17 positive and 8 negative. A missed or doubly assigned
    // position would change these sums.
    if (pos != 2 * (h - 1) * (h - 1) + 3 + 6 * h) engine::TERMINATE("<MAKETTR_TORI> :: Error in pointer array IPOS");
    if (neg != nonzero - pos) engine::TERMINATE("<MAKETTR_TORI> :: Error in pointer array INEG");
    return t;
}

int apply_task_kpoints(KMesh& mesh, int kgrid, const TaskKInput& in) {
    switch (kgrid) {
    case kDirs: {
        if (in.NDIVDIR < 1) engine::stop_in("MAKETTR", {"NDIVDIR must be at least 1 for k-points along lines."});
        // Both ends of each line are included, so a line gives NDIVDIR + 1 points, and two lines
        // that meet list the common point twice. Two lines with 10 divisions give 22 points.
        std::vector<Vec3> list;
        for (const auto& d : in.DIRK)
            for (int j = 0; j <= in.NDIVDIR; ++j) list.push_back(d[0] + (static_cast<double>(j) / in.NDIVDIR) * (d[1] - d[0]));
        count_line("K-points generated along high-symm. lines :", static_cast<int>(list.size()));
        return match_onto_mesh(mesh, list);
    }
    case kKlst:
        count_line("K-points list read from the input files   :", static_cast<int>(in.KLIST.size()));
        return match_onto_mesh(mesh, in.KLIST);
    case kTori: {
        const int n = in.NDIVTOR;
        const int ntori = static_cast<int>(in.TORDEF.size());
        // For even n this equals the number of points MAKETTR_TORI creates, 10 for n = 4, so it
        // serves as the number offset from one torus to the next.
        const int nk = n * n / 2 + 2;
        mesh.IKV.reset({n, n, ntori - 1});
        mesh.IOPV.reset({n, n, ntori - 1});
        std::vector<Vec3> all;
        for (int t = 0; t < ntori; ++t) {
            const TorusPoints tp = MAKETTR_TORI(n, in.TORDEF[static_cast<std::size_t>(t)]);
            const int s = t * nk;
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    const int p = tp.IP[static_cast<std::size_t>(i + (n + 1) * j)];
                    const int q = tp.IQ[static_cast<std::size_t>(i + (n + 1) * j)];
                    // The offset is applied away from zero to keep the mirror sign: on the second
                    // torus with n = 4, entry 3 becomes 13 and -3 becomes -13. IOPV carries the
                    // self-mirrored points here, not an operation number.
                    mesh.IKV(i, j, t) = p > 0 ? p + s : (p < 0 ? p - s : 0);
                    mesh.IOPV(i, j, t) = q > 0 ? q + s : 0;
                }
            all.insert(all.end(), tp.points.begin(), tp.points.end());
        }
        install(mesh, all);
        mesh.XKW[0].clear();
        count_line("K-points generated  for   tori of 3D BZ   :", mesh.NKP(1));
        return mesh.NKP(1);
    }
    case kPlaq: {
        const int n = in.NDIVPLA;
        const int np = static_cast<int>(in.PLAQDEF.size());
        mesh.IKV.reset({n, n, np - 1});
        mesh.IOPV.reset({n, n, np - 1});
        std::vector<Vec3> all;
        for (int p = 0; p < np; ++p) {
            const auto& d = in.PLAQDEF[static_cast<std::size_t>(p)];
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    // The plaquette starts at d[2] and spans d[0] and d[1], edges included, with
                    // no sharing between neighbours. With n = 2 each one has 9 points, so the
                    // second starts at number 10.
                    all.push_back(d[2] + (static_cast<double>(i) / n) * d[0] + (static_cast<double>(j) / n) * d[1]);
                    mesh.IKV(i, j, p) = static_cast<int>(all.size());
                }
        }
        install(mesh, all);
        mesh.XKW[0].clear();
        count_line("K-points generated for plaquers of 3D BZ  :", mesh.NKP(1));
        return mesh.NKP(1);
    }
    case kTrim:
        // These momenta have no grid position, so both pointer tables are emptied.
        std::fill(mesh.IKV.v.begin(), mesh.IKV.v.end(), 0);
        std::fill(mesh.IOPV.v.begin(), mesh.IOPV.v.end(), 0);
        install(mesh, in.TRIMK);
        mesh.XKW[0].clear();
        count_line("Time reversal invariant momenta for 3D BZ :", mesh.NKP(1));
        return mesh.NKP(1);
    case kArea: {
        const Divisions& n = mesh.NDIV;
        if (n[0] < 1 || n[1] < 1 || n[2] < 1) engine::stop_in("MAKETTR", {"The area k-grid needs divisions NDIV(:) of at least 1."});
        // The mesh steps now span the requested area, so the dual must be recomputed before
        // coordinates are derived from it. NDIV itself is kept.
        for (int i = 0; i < 3; ++i) mesh.DKV[i] = (1.0 / n[static_cast<std::size_t>(i)]) * in.AREA[i];
        mesh.DKVINV = mesh_dual(mesh.DKV);
        mesh.IKV.reset(n);
        mesh.IOPV.reset(n);
        std::vector<Vec3> all;
        for (int i3 = 0; i3 <= n[2]; ++i3)
            for (int i2 = 0; i2 <= n[1]; ++i2)
                for (int i1 = 0; i1 <= n[0]; ++i1) {
                    // AREA[3] is an offset that is subtracted, in the same way as the shift of a
                    // shifted mesh. Every point stays its own representative with operation 1;
                    // divisions 2, 2, 2 give 27 points.
                    all.push_back(lattice::combine(mesh.DKV, i1, i2, i3) - in.AREA[3]);
                    mesh.IKV(i1, i2, i3) = static_cast<int>(all.size());
                    mesh.IOPV(i1, i2, i3) = 1;
                }
        install(mesh, all);
        mesh.XKW[0].clear();
        count_line("# of k-points generated for area in 3D BZ :", mesh.NKP(1));
        return mesh.NKP(1);
    }
    // Any other grid kind leaves the mesh as it was and just reports its point count.
    default:
        return mesh.NKP(1);
    }
}

}  // namespace kmesh
