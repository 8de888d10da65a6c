/*
 * Builds, for each atom, the cluster of sites around it and the tables that relate those sites.
 * MAKEENV settles the radii, collects and sorts the sites, groups them into shells, finds their
 * images under the symmetry group, picks one representative per class of equivalent connections,
 * prints the result and finally links sites within a cluster to each other. The steps build on one
 * another: shells need sorted sites, and shells, images and links hold positions in the sorted
 * lists, so those lists must not be reordered afterwards. Atoms and sorts count from 1, while
 * sites count from 0, with site 0 the central atom itself.
 */
#include "lattice/clusters.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"
#include "lattice/sites.h"

namespace lattice {

namespace {

using kernels::format_F;
using kernels::format_I;

std::string position(const Vec3& v) {
    return "(" + format_F(v[0], 12, 5) + "," + format_F(v[1], 12, 5) + "," + format_F(v[2], 12, 5) + ") ";
}

Vec3 rotate(const std::array<std::complex<double>, 9>& m, const Vec3& v) {
    Vec3 out{};
    kernels::LIB_ROTVEC(v[0], v[1], v[2], out[0], out[1], out[2], std::span<const std::complex<double>>(m), 1);
    return out;
}

// Goes from atom to sort to label. Padding or cutting to exactly 10 characters is what lets
// print_connections take a substring from position 4 without a length test.
std::string label10(const ClusterInput& in, int atom) {
    std::string s = in.labels[static_cast<std::size_t>(in.IS[static_cast<std::size_t>(atom - 1)] - 1)];
    s.resize(10, ' ');
    return s;
}

void print_clusters(const ClusterInput& in, const ClusterTables& t) {
    engine::write_line(" Result from MAKEENV for the nearest neighbors   --->");
    for (int a = 1; a <= in.natom(); ++a) {
        const auto ai = static_cast<std::size_t>(a - 1);
        const int sort = in.IS[ai];
        engine::write_line(" Position : " + position(in.TAU[ai]) + label10(in, a));
        engine::write_line(" # of shells found " + format_I(t.NSHELL[ai], 3) + " for loc. radius " +
                           format_F(t.RLOC[static_cast<std::size_t>(sort - 1)], 12, 5));
        // Counts the sites of shells 1 and up. Shell 0, the centre, is left out here just as it is
        // in NENV, so the two numbers can be compared.
        int listed = 0;
        for (int s = 1; s <= t.NSHELL[ai]; ++s) {
            const auto& sites = t.ISHSIT[ai][static_cast<std::size_t>(s)];
            engine::write_line(" # of atoms in shell " + format_I(s, 3) + " is " + format_I(static_cast<long long>(sites.size()), 3) +
                               ". Neighbors::");
            for (int k : sites) {
                const Vec3& v = t.RENV[ai][static_cast<std::size_t>(k)];
                const int at = t.IATENV[ai][static_cast<std::size_t>(k)];
                engine::write_line(" " + position(v) + "d=" + format_F(norm(v), 12, 5) + " " + label10(in, at) + " " + format_I(at, 3));
            }
            listed += static_cast<int>(sites.size());
        }
        // A mismatch means that a site fell into no shell or into two. Two shells 1.5e-10 apart,
        // for example, would both claim a site lying between them.
        if (t.NENV[ai] >= 0 && listed != t.NENV[ai])
            engine::stop_in("MAKEENV", {"Internal error. Wrong generation of shells detected.", "Check out algorithms in MAKEENV/SITEGEN."});
        if (t.NENV[ai] < 0 && t.NENVMAX >= 0)
            engine::stop_in("MAKEENV", {"Internal error. Wrong generation of shells detected.", "Check out algorithms in MAKEENV/SITEGEN."});
    }
}

// Lists the connections marked 1 in IRRENV, those from an atom to itself first.
void print_connections(const ClusterInput& in, const ClusterTables& t) {
    int width = 1;
    for (const auto& label : in.labels) {
        std::string l = label;
        l.resize(10, ' ');
        // Finds the last non-blank character from the fifth on. A label whose last one is the
        // seventh gives width 3, and a label blank from there on still leaves width 1.
        int last = 4;
        for (int p = 5; p <= 10; ++p)
            if (l[static_cast<std::size_t>(p - 1)] != ' ') last = p;
        width = std::max(width, last - 4);
    }
    auto name = [&](int atom) { return label10(in, atom).substr(4, static_cast<std::size_t>(width)); };
    auto row = [&](int a, int k) {
        const auto ai = static_cast<std::size_t>(a - 1);
        const Vec3& v = t.RENV[ai][static_cast<std::size_t>(k)];
        const int at = t.IATENV[ai][static_cast<std::size_t>(k)];
        // The second and third components are divided by btoa and ctoa, so a vector can look
        // different here from the same one in print_clusters.
        engine::write_line(" " + name(a) + "#" + format_I(a, 4) + std::string(10, ' ') + name(at) + "#" + format_I(at, 4) +
                           std::string(10, ' ') + "(" + format_F(v[0], 12, 5) + "," + format_F(v[1] / in.btoa, 12, 5) + "," +
                           format_F(v[2] / in.ctoa, 12, 5) + ")");
    };
    const std::string head = " From:" + std::string(10, ' ') + "to:" + std::string(12, ' ') + "via vector:";
    engine::write_line(" Result from MAKEENV for irreducible connections --->");
    int intra = 0, inter = 0;
    for (int a = 1; a <= in.natom(); ++a) {
        const auto& irr = t.IRRENV[static_cast<std::size_t>(a - 1)];
        // Site 0 is the atom itself, hence intrasite. Another atom of the same cell already counts
        // as intersite.
        for (std::size_t k = 0; k < irr.size(); ++k)
            if (irr[k] == 1) ++(k == 0 ? intra : inter);
    }
    engine::write_line(" Intrasite irreducible connections found:" + format_I(intra, 4));
    engine::write_line(head);
    for (int a = 1; a <= in.natom(); ++a)
        if (!t.IRRENV[static_cast<std::size_t>(a - 1)].empty() && t.IRRENV[static_cast<std::size_t>(a - 1)][0] == 1) row(a, 0);
    engine::write_line(" Intersite irreducible connections found:" + format_I(inter, 4));
    engine::write_line(head);
    for (int a = 1; a <= in.natom(); ++a) {
        const auto& irr = t.IRRENV[static_cast<std::size_t>(a - 1)];
        for (std::size_t k = 1; k < irr.size(); ++k)
            if (irr[k] == 1) row(a, static_cast<int>(k));
    }
}

}  // namespace

ClusterTables MAKEENV(const ClusterInput& in) {
    const int natom = in.natom();
    ClusterTables t;
    engine::write_line(" Start generating cluster sites:");
    engine::write_line("");

    // Largest distance of an atom from the origin after reduction to a short image. It sets the
    // default cluster radius: 0.8 gives 1.2, and a cell with atoms at lattice points only gets
    // 1.5.
    double d = 0.0;
    for (const Vec3& tau : in.TAU) d = std::max(d, norm(LIB_MINDIST(in.A[0], in.A[1], in.A[2], tau, 0)));
    t.RCLS = in.RCLS;
    if (std::abs(t.RCLS) <= 1e-10) t.RCLS = d <= 1e-10 ? 1.5 : 1.5 * d;
    t.RLOC = in.RLOC;
    for (double& r : t.RLOC) {
        // A zero radius for a sort means the common one. RCLS receives its own margin only after
        // this loop, so a radius taken from it is widened once, not twice.
        if (std::abs(r) <= 1e-10) r = t.RCLS;
        // The margin keeps sites that lie exactly on the radius from being lost to rounding.
        r += 1e-7;
    }
    t.RCLS += 1e-7;

    // -1 stands for a cluster without even its centre, 0 for the centre alone.
    t.NENVMAX = -1;
    t.NENV.assign(static_cast<std::size_t>(natom), -1);
    t.RENV.resize(static_cast<std::size_t>(natom));
    t.IATENV.resize(static_cast<std::size_t>(natom));
    for (int a = 1; a <= natom; ++a) {
        const auto ai = static_cast<std::size_t>(a - 1);
        const double rloc = t.RLOC[static_cast<std::size_t>(in.IS[ai] - 1)];
        std::vector<Vec3> w;
        // With positions taken relative to atom a, SITEGEN's sphere about the origin is a sphere
        // about that atom. The list follows TAU, so the centre numbers it returns are atom
        // numbers.
        for (const Vec3& tau : in.TAU) w.push_back(tau - in.TAU[ai]);
        SiteList list = SITEGEN(rloc, in.A, w);
        // Moves the zero vector, the atom itself, to index 0, where the shells, the printing and
        // the count of neighbours expect it.
        for (std::size_t i = 0; i < list.sites.size(); ++i)
            if (norm(list.sites[i]) <= 1e-10) {
                std::swap(list.sites[i], list.sites[0]);
                std::swap(list.isite[i], list.isite[0]);
            }
        for (std::size_t i = 0; i < list.sites.size(); ++i)
            if (norm(list.sites[i]) <= rloc) {
                t.RENV[ai].push_back(list.sites[i]);
                t.IATENV[ai].push_back(list.isite[i]);
            }
        // The centre is not counted: 13 stored sites give NENV = 12, and an empty list gives -1.
        t.NENV[ai] = static_cast<int>(t.RENV[ai].size()) - 1;
        t.NENVMAX = std::max(t.NENVMAX, t.NENV[ai]);
    }
    // With no site anywhere, only the radii, NENV and empty site lists are returned, and nothing
    // more is printed.
    if (t.NENVMAX < 0) return t;

    // Sort by length (site 0, the centre, stays first).
    for (int a = 0; a < natom; ++a) {
        auto& r = t.RENV[static_cast<std::size_t>(a)];
        auto& at = t.IATENV[static_cast<std::size_t>(a)];
        const std::size_t n = r.size();
        // Sites and their atoms are exchanged together. The order among equal lengths depends on
        // this scheme: lengths 2 (p), 2 (q), 1 end as 1, 2 (q), 2 (p), where a stable sort would
        // keep p before q.
        for (std::size_t i = 0; i + 1 < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
                if (norm(r[j]) < norm(r[i])) {
                    std::swap(r[i], r[j]);
                    std::swap(at[i], at[j]);
                }
    }

    // Shells.
    t.NSHELL.assign(static_cast<std::size_t>(natom), 0);
    t.NSITSH.resize(static_cast<std::size_t>(natom));
    t.ISHSIT.resize(static_cast<std::size_t>(natom));
    for (int a = 0; a < natom; ++a) {
        const auto& r = t.RENV[static_cast<std::size_t>(a)];
        // Each length is compared with the last radius only, which works because the sites are
        // sorted. Lengths 0, 1, 1, 1.414 give radii 0, 1, 1.414, so NSHELL is 2 and NSITSH is 1,
        // 2, 1.
        std::vector<double> radius = {0.0};
        for (std::size_t k = 1; k < r.size(); ++k)
            if (norm(r[k]) > radius.back() + 1e-10) radius.push_back(norm(r[k]));
        t.NSHELL[static_cast<std::size_t>(a)] = static_cast<int>(radius.size()) - 1;
        auto& shells = t.ISHSIT[static_cast<std::size_t>(a)];
        shells.resize(radius.size());
        for (std::size_t s = 0; s < radius.size(); ++s)
            for (std::size_t k = 0; k < r.size(); ++k)
                if (std::abs(norm(r[k]) - radius[s]) <= 1e-10) shells[s].push_back(static_cast<int>(k));
        for (const auto& s : shells) t.NSITSH[static_cast<std::size_t>(a)].push_back(static_cast<int>(s.size()));
        // For an empty cluster the list of shells is dropped, while NSITSH keeps its single entry
        // of 0.
        if (r.empty()) shells.clear();
    }

    // Images of the sites under the group.
    const int ng = in.ngroup();
    t.IGENV.assign(static_cast<std::size_t>(ng), std::vector<std::vector<int>>(static_cast<std::size_t>(natom)));
    // Operation g carries atom a to atom j, so the rotated vector of site k must turn up in the
    // cluster of j. IGENV[g][a][k] is its position there.
    for (int a = 1; a <= natom; ++a)
        for (int g = 1; g <= ng; ++g) {
            const auto ai = static_cast<std::size_t>(a - 1);
            const auto gi = static_cast<std::size_t>(g - 1);
            const int j = in.IGATOM[gi][ai];
            const auto ji = static_cast<std::size_t>(j - 1);
            auto& out = t.IGENV[gi][ai];
            for (std::size_t k = 0; k < t.RENV[ai].size(); ++k) {
                const Vec3 v = rotate(in.rotl1[gi], t.RENV[ai][k]);
                int found = -1;
                for (std::size_t m = 0; m < t.RENV[ji].size(); ++m) {
                    const Vec3 diff = v - t.RENV[ji][m];
                    // The squared distance is compared, so positions may differ by up to 1e-5, far
                    // more than the 1e-10 that separates shells.
                    if (dot(diff, diff) <= 1e-10) {
                        found = static_cast<int>(m);
                        break;
                    }
                }
                if (found < 0)
                    engine::stop_in("MAKEENV", {"Internal error in generating cluster sites.", "Cluster sites do not obey symmetry.",
                                                "Check out algorithms in MAKEENV/SITEGEN."});
                // The position alone is not enough: the atom found there must also be the image of
                // the atom at site k.
                if (t.IATENV[ji][static_cast<std::size_t>(found)] != in.IGATOM[gi][static_cast<std::size_t>(t.IATENV[ai][k] - 1)])
                    engine::stop_in("MAKEENV", {"Internal error in generating cluster sites.", "Atoms in the cluster sites mismatch.",
                                                "Check out algorithms."});
                out.push_back(found);
            }
        }

    // Representatives of the symmetry classes.
    t.IRRENV.resize(static_cast<std::size_t>(natom));
    // 0 means not reached yet, 1 the representative of a class, -1 a connection equivalent to a
    // representative.
    for (int a = 0; a < natom; ++a) t.IRRENV[static_cast<std::size_t>(a)].assign(t.RENV[static_cast<std::size_t>(a)].size(), 0);
    for (int a = 1; a <= natom; ++a)
        for (std::size_t k = 0; k < t.RENV[static_cast<std::size_t>(a - 1)].size(); ++k) {
            // The first member met, by atom and then by site, represents its class. If symmetry
            // relates all six neighbours of an atom, the first keeps 1 and the other five become
            // -1.
            if (t.IRRENV[static_cast<std::size_t>(a - 1)][k] != 0) continue;
            t.IRRENV[static_cast<std::size_t>(a - 1)][k] = 1;
            for (int g = 1; g <= ng; ++g) {
                const int m = t.IGENV[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(a - 1)][k];
                const int j = in.IGATOM[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(a - 1)];
                // Operations that map the connection onto itself, the identity among them, are
                // passed over; otherwise the representative would be overwritten with -1.
                if (m == static_cast<int>(k) && j == a) continue;
                t.IRRENV[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(m)] = -1;
            }
        }

    print_clusters(in, t);
    print_connections(in, t);

    // ICENV: site l seen from site k.
    t.ICENV.resize(static_cast<std::size_t>(natom));
    for (int a = 1; a <= natom; ++a) {
        const auto ai = static_cast<std::size_t>(a - 1);
        const auto& r = t.RENV[ai];
        const std::size_t n = r.size();
        auto& ic = t.ICENV[ai];
        // ic[k][l] is the position of site l in the cluster of the atom at site k, or -1 if it
        // lies outside that cluster. For sites at (1,0,0) and (0,1,0) the connecting vector has
        // length 1.414, so a radius of 1.1 leaves -1.
        ic.assign(n, std::vector<int>(n, -1));
        for (std::size_t k = 0; k < n; ++k) {
            const auto ji = static_cast<std::size_t>(t.IATENV[ai][k] - 1);
            for (std::size_t l = 0; l < n; ++l)
                for (std::size_t m = 0; m < t.RENV[ji].size(); ++m)
                    if (norm(r[k] + t.RENV[ji][m] - r[l]) <= 1e-8) ic[k][l] = static_cast<int>(m);
        }
        // A second pass, because the test compares ic[k][l] with ic[l][k] and therefore needs the
        // whole table.
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t l = 0; l < n; ++l) {
                const int p = ic[k][l];
                const auto ji = static_cast<std::size_t>(t.IATENV[ai][k] - 1);
                if (p >= 0 && t.IATENV[ji][static_cast<std::size_t>(p)] != t.IATENV[ai][l])
                    engine::stop_in("MAKEENV", {"Internal error. Wrong ICENV array.", "Check out algorithm in MAKEENV/SITEGEN."});
                // If k reaches l, then l must reach k. Unequal radii can break this: at distance
                // 1.5, a sort with radius 2 sees a neighbour whose own radius of 1 does not reach
                // back.
                if ((ic[k][l] == -1) != (ic[l][k] == -1)) {
                    engine::write_line("Warning from  <MAKEENV>:");
                    engine::write_line("Symmetry is broken in the cluster:");
                    // The two site numbers count from 0, the atom number from 1.
                    engine::write_line("Kenv,Ienv,Iatom ==" + kernels::list_directed_int(static_cast<long long>(l)) +
                                       kernels::list_directed_int(static_cast<long long>(k)) + kernels::list_directed_int(a));
                    engine::TERMINATE(" ");
                }
            }
    }
    return t;
}

}  // namespace lattice
