// The Chern-number and Z2 sections of TOPFILE: the lattice field strength
// of every cell of a surface from the phases of its four links, the n-field
// in its two variants (D - F) / 2 pi and (D + F) / 2 pi, D the circulation
// of the link phases and F the phase of the cell's loop product, and their
// totals.  On a surface whose far edges carry the states of its near edges
// (a closed torus) the circulations cancel, so the second total is the
// Chern number and the first its negative.

#include "topology/topfile_writer.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"
#include "numtext/numtext.h"

#include <cmath>
#include <numbers>

namespace topology {

namespace {

using kernels::format_E;
using kernels::format_F;
using kernels::format_I;

constexpr double kPi = 3.141592653589793;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Halves away from zero.
int nearest(double x) { return static_cast<int>(std::round(x)); }

struct Field {
    int n = 0;
    std::vector<double> x1, x2;  // (i, j) at i + n j
    std::vector<int> k1, k2;
    double& X(int m, int i, int j) { return (m == 1 ? x1 : x2)[at(i + n * j)]; }
    int& K(int m, int i, int j) { return (m == 1 ? k1 : k2)[at(i + n * j)]; }
};

Field field_of(TopologyTask& t, int surf) {
    const int N = t.n;
    Field f;
    f.n = N;
    f.x1.assign(at(N) * at(N), 0.0);
    f.x2 = f.x1;
    f.k1.assign(at(N) * at(N), 0);
    f.k2 = f.k1;
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            const cplx p = t.L1(i, j, surf) * t.L2(i + 1, j, surf) / t.L2(i, j, surf) / t.L1(i, j + 1, surf);
            const double F = std::arg(p);
            const double D =
                std::arg(t.L1(i, j + 1, surf)) - std::arg(t.L1(i, j, surf)) - std::arg(t.L2(i + 1, j, surf)) + std::arg(t.L2(i, j, surf));
            f.X(1, i, j) = (D - F) / (2 * kPi);
            f.X(2, i, j) = (D + F) / (2 * kPi);
            f.K(1, i, j) = nearest(f.X(1, i, j));
            f.K(2, i, j) = nearest(f.X(2, i, j));
        }
    return f;
}

std::string text10(double v) { return zivazo::RELL_TO_CHAR(v, 1e-4); }

void cell_line(std::ostream& out, double x, double y, Field& f, int i, int j) {
    out << ' ' << format_F(x, 5, 1) << ' ' << format_F(y, 5, 1) << "    " << format_I(f.K(1, i, j), 3) << "    "
        << text10(f.X(1, i, j)) << "    " << format_I(f.K(2, i, j), 3) << "    " << text10(f.X(2, i, j));
}

void require_two_steps(const TopologyTask& t) {
    if (t.nqpt() != 2) engine::TERMINATE("<TOP_SETOP> ::: # of q-points should be 2");
}

// The link of one direction against its time-reversal partner: the
// partners must agree, and the warning names both.
bool partners_agree(std::ostream& log, const cplx& z, const cplx& zp, std::array<int, 4> a, std::array<int, 4> b) {
    if (std::abs(z - zp) <= 0.001) return true;
    auto line = [&](const std::array<int, 4>& idx, const cplx& v) {
        log << ' ';
        for (int x : idx) log << format_I(x, 4) << ' ';
        log << '(' << format_E(v.real(), 14, 7) << ',' << format_E(v.imag(), 14, 7) << ")\n";
    };
    log << " WARNING: Link fields do not match for grid points:\n";
    line(a, z);
    line(b, zp);
    return false;
}

// A surface whose mesh does not resolve its Berry field: the two totals
// disagree (some cell holds a flux beyond pi/2, so that rounding its
// (D - F) / 2 pi misses the vortex), or the gap that bounds the window at
// its points is below a tenth of the largest step of those bands between
// neighbouring points.  A gapped Dirac cone (gap G, velocity v) holds half
// a flux quantum within about G / 2v of its centre: on a mesh with
// v dk > 10 G that half lands on a cell or two, near the rounding's edge,
// and the cone is a small change of the model away from closing.  A mesh
// whose points all miss the cone (the honeycomb's K on a mesh of
// divisions not divisible by 3) samples only its flanks and passes that
// test: the cells' centres, a second mesh, then sample a clearly smaller
// gap (below three quarters of the points' gap; where both meshes resolve
// the band edges their gaps differ by a few per cent).  The integers stay
// as they are; the warning says how far to trust them.
void resolution_warning(std::ostream& log, const TopologyTask& t, int surf, const std::string& label, const char* key,
                        int s1, int s2, bool differ) {
    const std::size_t i = at(surf - 1);
    const bool known = i < t.surface_gap.size() && i < t.surface_step.size() && std::isfinite(t.surface_gap[i]);
    const bool unresolved = known && t.surface_gap[i] < 0.1 * t.surface_step[i];
    const bool shifted_known = known && i < t.surface_shifted_gap.size() && std::isfinite(t.surface_shifted_gap[i]);
    const bool missed = shifted_known && t.surface_shifted_gap[i] < 0.75 * t.surface_gap[i];
    if (!differ && !unresolved && !missed) return;
    const std::string name = zivazo::trimmed(label.substr(std::min(label.find_first_not_of("! "), label.size())));
    log << " WARNING: " << name << ", mesh of" << format_I(t.n, 4) << " divisions:";
    if (differ) log << " the two totals differ (" << s1 << " and " << s2 << ");";
    if (known)
        log << " the smallest direct gap at its points is " << zivazo::trimmed(format_F(t.surface_gap[i], 12, 6))
            << " Ry (the bands step by up to " << zivazo::trimmed(format_F(t.surface_step[i], 12, 6))
            << " Ry between neighbouring points).";
    if (missed)
        log << "\n          At the centres of its cells the gap is "
            << zivazo::trimmed(format_F(t.surface_shifted_gap[i], 12, 6))
            << " Ry: the gap's minimum lies between the mesh points.";
    log << "\n          The invariant is not resolved by this mesh: refine it (" << key
        << " in TOPFILE) until the totals agree and the gap exceeds a tenth of the step.\n";
}

}  // namespace

void write_chern_section(std::ostream& out, TopologyTask& t, std::ostream& log) {
    require_two_steps(t);
    const int N = t.n;
    const int np = static_cast<int>(t.set.plaq.size());
    std::vector<Field> fields;
    // The header says how the totals are related: per cell F = 2 pi n - D
    // with n the vortex count, so (D - F) / 2 pi = n - F / pi rounds to n
    // where |F| < pi/2 but sums to -C over a closed zone.
    out << " <SECTION=DATA>               ! Chern numbers: S1 R1 S2 R2 = rounded and real totals of (D-F)/2pi, then of (D+F)/2pi;"
           " on a closed zone S1 = S2 = R2 = C and R1 = -C\n";
    out << ' ' << format_I(N, 5) << '\n';
    out << "! List of Chern numbers:\n";
    for (int p = 1; p <= np; ++p) {
        fields.push_back(field_of(t, p));
        Field& f = fields.back();
        double r1 = 0, r2 = 0;
        int s1 = 0, s2 = 0;
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i) {
                r1 += f.X(1, i, j);
                r2 += f.X(2, i, j);
                s1 += f.K(1, i, j);
                s2 += f.K(2, i, j);
            }
        // A Chern number is a whole number, not a parity: the totals are
        // listed as they are.
        out << ' ' << format_I(s1, 3) << "   " << text10(r1) << ' ' << format_I(s2, 3) << "   " << text10(r2) << "   "
            << zivazo::trimmed(t.set.plaq[at(p - 1)].label) << '\n';
        resolution_warning(log, t, p, zivazo::trimmed(t.set.plaq[at(p - 1)].label), "ndivpla", s1, s2, s1 != s2);
    }
    out << "! N-Field Data in Plaquet Coordinates:\n";
    for (int p = 1; p <= np; ++p) {
        out << zivazo::trimmed(t.set.plaq[at(p - 1)].label) << '\n';
        Field& f = fields[at(p - 1)];
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i) {
                cell_line(out, i + 0.5, j + 0.5, f, i, j);
                out << '\n';
            }
    }
}

void write_z2_section(std::ostream& out, TopologyTask& t, std::ostream& log) {
    require_two_steps(t);
    const int N = t.n;
    const int nt = static_cast<int>(t.set.tori.size());
    // Time reversal pairs the links of a torus; a pair that disagrees means
    // the states of the two ends were not made time-reversal partners, and
    // no Z2 can be read from the torus.
    std::vector<bool> determined(at(nt), true);
    for (int s = 1; s <= nt; ++s) {
        for (int j = 0; j <= N; ++j)
            for (int i = 0; i <= N - 1; ++i)
                if (!partners_agree(log, t.L1(i, j, s), t.L1(N - 1 - i, N - j, s), {i, j, i + 1, j}, {N - 1 - i, N - j, N - i, N - j}))
                    determined[at(s - 1)] = false;
        for (int j = 0; j <= N - 1; ++j)
            for (int i = 0; i <= N; ++i)
                if (!partners_agree(log, t.L2(i, j, s), t.L2(N - i, N - 1 - j, s), {i, j, i, j + 1}, {N - i, N - 1 - j, N - i, N - j}))
                    determined[at(s - 1)] = false;
    }
    std::vector<Field> fields;
    out << " <SECTION=DATA>               ! Z2 INVARIANTS:\n";
    out << ' ' << format_I(N, 5) << '\n';
    out << "! List of Z2 invariants:\n";
    for (int s = 1; s <= nt; ++s) {
        fields.push_back(field_of(t, s));
        Field& f = fields.back();
        double r1 = 0, r2 = 0;
        int s1 = 0, s2 = 0;
        for (int j = 0; j < N / 2; ++j)
            for (int i = 0; i < N; ++i) {
                r1 += f.X(1, i, j);
                r2 += f.X(2, i, j);
                s1 += f.K(1, i, j);
                s2 += f.K(2, i, j);
            }
        const std::string label = zivazo::trimmed(t.set.tori[at(s - 1)].label);
        if (determined[at(s - 1)]) {
            out << ' ' << format_I(s1 % 2, 3) << "   " << text10(r1) << ' ' << format_I(s2 % 2, 3) << "   " << text10(r2) << "   "
                << label << '\n';
            resolution_warning(log, t, s, label, "ndivtor", s1 % 2, s2 % 2, (s1 - s2) % 2 != 0);
        } else
            out << " und   " << text10(r1) << " und   " << text10(r2) << "   " << label
                << "   ! undetermined: time-reversed links differ\n";
    }
    out << "! N-Field Data in Plaquet Coordinates:\n";
    for (int s = 1; s <= nt; ++s) {
        out << zivazo::trimmed(t.set.tori[at(s - 1)].label) << '\n';
        Field& f = fields[at(s - 1)];
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i) {
                const double x = i - N / 2 + 0.5, y = j - N / 2 + 0.5;
                cell_line(out, x, y, f, i, j);
                out << '\n';
                const int ip = N - 1 - i, jp = N - 1 - j;
                const char* text = nullptr;
                if (f.K(1, i, j) + f.K(1, ip, jp) != 0 || f.K(2, i, j) + f.K(2, ip, jp) != 0)
                    text = " !ERROR  : No match here !";
                else if (std::abs(f.X(1, i, j) + f.X(1, ip, jp)) > 1e-4 || std::abs(f.X(2, i, j) + f.X(2, ip, jp)) > 1e-4)
                    text = " !WARNING: No match here !";
                if (text) {
                    cell_line(out, -x, -y, f, ip, jp);
                    out << "   " << zivazo::padded(text, 26) << '\n';
                }
            }
    }
}

}  // namespace topology
