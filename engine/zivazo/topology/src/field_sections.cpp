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

}  // namespace

void write_chern_section(std::ostream& out, TopologyTask& t) {
    require_two_steps(t);
    const int N = t.n;
    const int np = static_cast<int>(t.set.plaq.size());
    std::vector<Field> fields;
    out << " <SECTION=DATA>               ! Chern numbers:\n";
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
        if (determined[at(s - 1)])
            out << ' ' << format_I(s1 % 2, 3) << "   " << text10(r1) << ' ' << format_I(s2 % 2, 3) << "   " << text10(r2) << "   "
                << label << '\n';
        else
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
