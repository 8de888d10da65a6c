/*
 * Reads band energies and vectors on a three-dimensional k-point grid and serves them in three
 * steps: the grid's dimensions, a band window around an energy level, and the data of such a
 * window. All three entries parse the file afresh through one reader, which can stop after the
 * head or go on to load and sort every point. Inside, the values of a point are stored band by
 * band with the spins interleaved; the data entry turns this into one run over all points for each
 * selected band. The window and data entries share one band numbering, so the window found by one
 * can be passed to the other.
 */
#include "readers/frs_readers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "readers/scf_structure.h"

namespace nalbora::readers {

namespace {

constexpr int MAX_DIVISIONS = 100000;
constexpr int MAX_BANDS = 100000;
constexpr std::size_t MAX_VALUES = 500000000;

// The items on a line, blanks and commas separating them.
std::size_t items_on(const std::string& line) {
    std::size_t n = 0;
    bool inside = false;
    for (char c : line) {
        const bool separator = c == ' ' || c == ',';
        // An item is counted at its first character, so a run of separators counts once: "0.5, 4
        // 4" has three items. A tab does not separate.
        if (!separator && !inside) ++n;
        inside = !separator;
    }
    return n;
}

}  // namespace

FrsGrid read_frs(ResultFile& file, bool whole) {
    seek_section(file, "<section=data");
    FrsGrid g;
    // The older engine writes its head line without the vector switch and
    // always writes the band velocities.
    std::string head;
    bool older = false;
    if (file.next_line(head)) {
        // Six items are the Fermi energy, three divisions, the band count and the spin count. The
        // line is only peeked at, and the step back lets the statement below read it again.
        older = items_on(head) == 6;
        file.step_back();
    }
    {
        Statement st(file);
        g.efermi = st.real("the Fermi energy");
        for (int& d : g.ndiv)
            d = checked_count(file, st.line(), st.integer("the divisions"), 0, MAX_DIVISIONS, "The divisions");
        g.nbnd = checked_count(file, st.line(), st.integer("the band count"), 1, MAX_BANDS, "The band count");
        g.nspin = checked_count(file, st.line(), st.integer("the spin count"), 1, 2, "The spin count");
        // The caller that wants only dimensions leaves here, with the energies, vectors and
        // k-points still empty.
        if (!whole) return g;
        g.nvec = older ? 1 : st.integer("the vector switch");
    }
    // Each axis has one point more than it has divisions, so an axis with 0 divisions still counts
    // one point.
    const std::size_t npoints = static_cast<std::size_t>(g.ndiv[0] + 1) * static_cast<std::size_t>(g.ndiv[1] + 1) *
                                static_cast<std::size_t>(g.ndiv[2] + 1);
    const auto nb = static_cast<std::size_t>(g.nbnd);
    const auto ns = static_cast<std::size_t>(g.nspin);
    if (npoints * nb * ns > MAX_VALUES) file.fail(0, "the grid of " + std::to_string(npoints) + " points is too large.");
    const std::size_t column = nb * ns;
    g.energies.resize(npoints * column);
    for (auto& v : g.vectors) v.assign(npoints * column, 0.0);
    // Without vectors in the file each state gets the vector (0, 0, 1).
    if (g.nvec == 0) std::fill(g.vectors[2].begin(), g.vectors[2].end(), 1.0);
    for (std::size_t p = 0; p < npoints; ++p) {
        {
            Statement st(file);
            // A braced list is evaluated from left to right, so the three reads fill the
            // coordinates in file order.
            g.k.push_back({st.real("the k-point"), st.real("the k-point"), st.real("the k-point")});
        }
        const std::size_t base = p * column;
        for (std::size_t s = 0; s < ns; ++s) {
            Statement st(file);
            // The file has one record per spin, while memory keeps the spins of a band side by
            // side: with 4 bands and 2 spins, the third band of spin 2 at the second point is at 8
            // + 2 * 2 + 1 = 13.
            for (std::size_t b = 0; b < nb; ++b) g.energies[base + b * ns + s] = st.real("the band energies");
        }
        if (g.nvec != 0)
            for (auto& component : g.vectors)
                for (std::size_t s = 0; s < ns; ++s) {
                    Statement st(file);
                    for (std::size_t b = 0; b < nb; ++b) component[base + b * ns + s] = st.real("the vectors");
                }
        // Ascending per spin channel by pairwise exchange; a band's vector
        // goes with its energy.
        for (std::size_t s = 0; s < ns; ++s)
            for (std::size_t i = 0; i < nb; ++i)
                for (std::size_t j = i + 1; j < nb; ++j) {
                    // This has to come after the point's vectors are read, since both are swapped
                    // together. Afterwards band j is the j-th lowest energy at every point, which
                    // the window search in VIZ_FRSGRID builds on.
                    const std::size_t a = base + i * ns + s, b = base + j * ns + s;
                    if (g.energies[b] < g.energies[a]) {
                        std::swap(g.energies[a], g.energies[b]);
                        for (auto& component : g.vectors) std::swap(component[a], component[b]);
                    }
                }
    }
    return g;
}

void VIZ_FRSINFO(double& efermi, int& ndiv1, int& ndiv2, int& ndiv3, int& nbnd, int& nspin, int& error,
                 const std::string& path, std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        const FrsGrid g = read_frs(file, false);
        efermi = g.efermi;
        ndiv1 = g.ndiv[0];
        ndiv2 = g.ndiv[1];
        ndiv3 = g.ndiv[2];
        nbnd = g.nbnd;
        nspin = g.nspin;
    });
}

// Picks the bands that reach the level, per spin. A spinsel that fits no case below keeps the
// caller's ib1 and ib2, which are then only clamped to the valid range.
void VIZ_FRSGRID(double level, int spinsel, int& ib1, int& ib2, int& error, const std::string& path, std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        const FrsGrid g = read_frs(file, true);
        const auto ns = static_cast<std::size_t>(g.nspin);
        const std::size_t column = static_cast<std::size_t>(g.nbnd) * ns;
        // Tests one band, numbered from 1, at all grid points and stops at the first point that
        // fails.
        const auto all = [&](int band, int spin, auto test) {
            for (std::size_t p = 0; p < g.points(); ++p)
                if (!test(g.energies[p * column + static_cast<std::size_t>(band - 1) * ns + static_cast<std::size_t>(spin - 1)]))
                    return false;
            return true;
        };
        std::array<int, 2> top{}, bottom{};
        for (int s = 1; s <= g.nspin; ++s) {
            // Ends one below the lowest band that lies wholly above the level. With five bands,
            // the fourth and fifth above it, t becomes 3.
            int t = g.nbnd;
            for (int j = g.nbnd; j >= 1; --j)
                if (all(j, s, [&](double e) { return e > level; })) t = j - 1;
            t = std::clamp(t, 1, g.nbnd);
            int b = 1;
            for (int j = 1; j <= g.nbnd; ++j)
                if (all(j, s, [&](double e) { return e < level; })) b = j + 1;
            // Keeps the window from being empty. With the level in a gap between bands 2 and 3, t
            // is 2 and b would be 3, so b drops to 2 and the band under the gap is returned.
            b = std::min(std::clamp(b, 1, g.nbnd), t);
            top[static_cast<std::size_t>(s - 1)] = t;
            bottom[static_cast<std::size_t>(s - 1)] = b;
        }
        int first = ib1, last = ib2;
        if ((spinsel == 1 || spinsel == 2) && spinsel <= g.nspin) {
            first = bottom[static_cast<std::size_t>(spinsel - 1)];
            last = top[static_cast<std::size_t>(spinsel - 1)];
        } else if (spinsel == 0 && g.nspin == 1) {
            first = bottom[0];
            last = top[0];
        } else if (spinsel == 0 && g.nspin == 2) {
            // With both spins, band b counts as 2b - 1 for spin 1 and 2b for spin 2. Bottoms of 2
            // and 3 give min(3, 6) = 3, and tops of 3 and 3 give max(5, 6) = 6.
            first = std::min(2 * bottom[0] - 1, 2 * bottom[1]);
            last = std::max(2 * top[0] - 1, 2 * top[1]);
        }
        const int bound = spinsel == 0 ? g.nbnd * g.nspin : g.nbnd;
        first = std::clamp(first, 1, bound);
        last = std::clamp(last, 1, bound);
        // Matters when the caller's own window is kept and runs backwards: 5 to 3 becomes 3 to 3.
        ib1 = std::min(first, last);
        ib2 = last;
    });
}

void VIZ_FRSDATA(int ib1, int ib2, int spinsel, int& ndiv1, int& ndiv2, int& ndiv3, std::span<double> axis1,
                 std::span<double> axis2, std::span<double> axis3, std::span<double> energies,
                 std::span<double> vx, std::span<double> vy, std::span<double> vz, int& error,
                 const std::string& path, std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        const FrsGrid g = read_frs(file, true);
        const auto ns = static_cast<std::size_t>(g.nspin);
        const auto nb = static_cast<std::size_t>(g.nbnd);
        const std::size_t column = nb * ns;
        // The entries of the window, in output order.
        std::vector<std::size_t> selected;
        for (std::size_t s = 1; s <= ns; ++s)
            for (std::size_t b = 1; b <= nb; ++b) {
                // The same combined number as in VIZ_FRSGRID: band 2 of spin 1 out of two spins is
                // number 3, stored at offset 2 within a point.
                const int combined = static_cast<int>((b - 1) * ns + s);
                const int number = spinsel == 0 ? combined : static_cast<int>(b);
                const bool spin_ok = spinsel == 0 || spinsel == static_cast<int>(s);
                if ((spinsel >= 0 && spinsel <= 2) && spin_ok && ib1 <= number && number <= ib2)
                    selected.push_back((b - 1) * ns + (s - 1));
            }
        const std::size_t n = g.points() * selected.size();
        check_capacity(file, axis1.size(), static_cast<std::size_t>(g.ndiv[0]) + 1, "first-axis points");
        check_capacity(file, axis2.size(), static_cast<std::size_t>(g.ndiv[1]) + 1, "second-axis points");
        check_capacity(file, axis3.size(), static_cast<std::size_t>(g.ndiv[2]) + 1, "third-axis points");
        // All four arrays need room for the whole window, as the copy below indexes them without a
        // check. An unknown spinsel selects nothing and needs no room here.
        for (std::span<double> out : {energies, vx, vy, vz}) check_capacity(file, out.size(), n, "window values");
        for (std::size_t k = 0; k < selected.size(); ++k)
            for (std::size_t p = 0; p < g.points(); ++p) {
                // On output the points of one selected band are contiguous, and the bands follow
                // one another.
                const std::size_t from = p * column + selected[k], to = p + g.points() * k;
                energies[to] = g.energies[from];
                vx[to] = g.vectors[0][from];
                vy[to] = g.vectors[1][from];
                vz[to] = g.vectors[2][from];
            }
        // The first axis runs fastest in the file: with two divisions on each axis, (1, 0, 1) is
        // point 1 + 3 * (0 + 3 * 1) = 10.
        const auto point = [&](int i1, int i2, int i3) {
            return g.k[static_cast<std::size_t>(i1 + (g.ndiv[0] + 1) * (i2 + (g.ndiv[1] + 1) * i3))];
        };
        const auto distance = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
            return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
        };
        const std::array<double, 3> origin = point(0, 0, 0);
        const std::array<double, 3> lengths = {distance(point(g.ndiv[0], 0, 0), origin),
                                               distance(point(0, g.ndiv[1], 0), origin),
                                               distance(point(0, 0, g.ndiv[2]), origin)};
        std::array<std::span<double>, 3> axes = {axis1, axis2, axis3};
        // An axis is given as distance from the origin corner in even steps: a length of 0.5 in 4
        // divisions puts i = 1 at 0.125. Zero divisions are handled apart to avoid 0 / 0.
        for (std::size_t a = 0; a < 3; ++a)
            for (int i = 0; i <= g.ndiv[a]; ++i)
                axes[a][static_cast<std::size_t>(i)] = g.ndiv[a] == 0 ? 0.0 : lengths[a] * i / g.ndiv[a];
        ndiv1 = g.ndiv[0];
        ndiv2 = g.ndiv[1];
        ndiv3 = g.ndiv[2];
    });
}

}  // namespace nalbora::readers
