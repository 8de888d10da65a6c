// The Hall and Berry-curvature results of OPTFILE: the Hall and spin-Hall
// conductivity tensors, and the Berry and spin-Berry curvature of the
// states of a band window on the points of the k-mesh.

#include "optics/optfile_writer.h"

#include "kernels/charconv.h"
#include "kernels/fortran_format.h"

#include <cmath>

namespace optics {

namespace {

using kernels::format_E;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Turns one spherical component mu into its share of Cartesian axis a. A vector with only mu = +1
// set to 1 becomes (-1/sqrt 2, i/sqrt 2, 0), one with only mu = 0 is pure z. The values must stay
// equal to those behind cartesian(), because the spin index is contracted here while the charge
// tensor goes through that function, and both end up in the same section.
cplx U(int a, int mu) {
    const double r = 0.7071067811865475;
    if (a == 0) return mu == -1 ? cplx(r) : mu == 1 ? cplx(-r) : cplx{};
    if (a == 1) return mu == 0 ? cplx{} : cplx(0.0, r);
    return mu == 0 ? cplx(1.0) : cplx{};
}

const char kAxes[3] = {'X', 'Y', 'Z'};

// Element (a, b) sits at a + 3 b, so the printed row is the first tensor index and the column the
// second. Swapping them would flip the sign of an antisymmetric Hall tensor.
void tensor_rows(std::ostream& out, const std::array<cplx, 9>& s) {
    out << std::string(14, ' ') << 'X' << std::string(23, ' ') << 'Y' << std::string(23, ' ') << 'Z' << '\n';
    for (int a = 0; a < 3; ++a) {
        out << ' ' << kAxes[a] << ' ';
        for (int b = 0; b < 3; ++b) {
            if (b > 0) out << ',';
            out << kernels::CMPL_TO_CHAR(s[at(a + 3 * b)], 1e-7);
        }
        out << '\n';
    }
}

// Values (b, E12.5) five to a line; an empty write is one empty line.
class FivePerLine {
public:
    explicit FivePerLine(std::ostream& out) : out_(out) {}
    // The closing newline is written when the object goes out of scope, so the scope of the object
    // sets the end of the row. Ten values give two lines and no blank third one, since a break is
    // written only ahead of a further value.
    ~FivePerLine() { out_ << '\n'; }
    void operator<<(double v) {
        if (n_ > 0 && n_ % 5 == 0) out_ << '\n';
        out_ << ' ' << format_E(v, 12, 5);
        ++n_;
    }

private:
    std::ostream& out_;
    int n_ = 0;
};

// The 3 x 3 real matrix of the operation carrying the irreducible point,
// read off its action on the axes, and its determinant.
struct Carry {
    std::array<std::array<double, 3>, 3> m{};  // m[row][col]
    double det = 1.0;
};
// Feeds the three unit vectors through the operation; the image of axis j becomes column j.
// Without a carry function the image is the axis itself, which gives the identity and det = 1. An
// improper operation, such as a mirror, has det = -1.
Carry carry_of(const OptfileInputs& in, int op) {
    Carry c;
    for (int j = 0; j < 3; ++j) {
        Vec3 e{};
        e[at(j)] = 1.0;
        const Vec3 r = in.carry ? in.carry(op, e) : e;
        for (int i = 0; i < 3; ++i) c.m[at(i)][at(j)] = r[at(i)];
    }
    const auto& m = c.m;
    c.det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
            m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return c;
}

using CVec = std::array<cplx, 3>;
CVec apply(const Carry& c, const CVec& v, double factor) {
    CVec r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[at(i)] += factor * c.m[at(i)][at(j)] * v[at(j)];
    return r;
}

// Omega of a Cartesian tensor: its antisymmetric part as an axial vector.
CVec omega_of(const std::array<cplx, 9>& T) {
    // The halved difference leaves out any symmetric part. With q(0,1) = 3i and q(1,0) = -3i the z
    // component is 0.5 * 6i = 3i, and a symmetric tensor gives zero.
    auto q = [&](int a, int b) { return T[at(a + 3 * b)]; };
    return {0.5 * (q(1, 2) - q(2, 1)), 0.5 * (q(2, 0) - q(0, 2)), 0.5 * (q(0, 1) - q(1, 0))};
}

}  // namespace

// Expects the Hall tensors after OPT_ENDSUM, averaged and divided by the cell volume; here they
// only change basis. The charge tensor has two indices to turn, the spin tensor three, the last
// one onto the spin axis c that names each block.
void write_hall_section(std::ostream& out, const OpticsTask& t) {
    const std::array<cplx, 9> sigma = cartesian(t.hall);
    out << " <SECTION=HALL>               ! HALL CONDUCTIVITY:\n";
    tensor_rows(out, sigma);
    for (int c = 0; c < 3; ++c) {
        std::array<cplx, 9> s{};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                for (int mu = -1; mu <= 1; ++mu)
                    for (int nu = -1; nu <= 1; ++nu)
                        for (int lam = -1; lam <= 1; ++lam)
                            s[at(a + 3 * b)] += U(a, mu) * U(b, nu) * U(c, lam) * t.spinhall[t3(mu, nu, lam)];
        out << " Spin Hall Conductivity for Sigma_" << kAxes[c] << '\n';
        tensor_rows(out, s);
    }
}

void write_berry_sections(std::ostream& out, const OpticsTask& t, const OptfileInputs& in) {
    // The window is taken around the chemical potential, and nbot..ntop is inclusive. When it
    // holds no band, nwin is 0 or less and the band loops below do not run.
    const auto [nbot, ntop] = in.band_window(t.chempot, -in.window, in.window);
    const int nwin = ntop - nbot + 1;
    const auto& d = in.ndiv;
    const Vec3& o = in.echo.cube[3];
    const int nspin = t.nspin;
    // The curvature of a state at its irreducible point: pass 0 the Berry
    // curvature, pass c the spin-Berry curvature of spin axis c.
    auto curvature = [&](int pass, int j, int k) {
        std::array<cplx, 9> X{};
        for (int mu = -1; mu <= 1; ++mu)
            for (int nu = -1; nu <= 1; ++nu) {
                if (pass == 0) {
                    X[t2(mu, nu)] = t.B(mu, nu, j, k);
                } else {
                    // The spin index is contracted first, onto axis pass - 1, so that what remains
                    // is an ordinary two-index tensor that cartesian() and omega_of() can treat
                    // like the Berry one.
                    for (int lam = -1; lam <= 1; ++lam) X[t2(mu, nu)] += U(pass - 1, lam) * t.SB(mu, nu, lam, j, k);
                }
            }
        return omega_of(cartesian(X));
    };
    for (int pass = 0; pass <= 3; ++pass) {
        if (pass == 0)
            out << " <SECTION=BERY>               ! BERRY CURVATURE DATA:\n";
        else
            out << " <SECTION=BERS>               ! SPIN-" << kAxes[pass - 1] << " BERRY:\n";
        const bool full = d[0] != 0 && d[1] != 0 && d[2] != 0;
        // A mesh with a zero division is a plane or less and gets a grid header. For divisions 4,
        // 4, 0 with nspin = 2 and three bands it states 5 * 5 * 1 = 25 points, 6 energies and 18
        // curvature components per point. It must agree with what the loops below write.
        if (!full) {
            out << ' ' << (d[0] + 1) * (d[1] + 1) * (d[2] + 1) << ' ' << 3 << '\n';
            out << ' ' << 2 << ' ' << nspin * nwin << ' ' << 3 * nspin * nwin << '\n';
            out << " Grid  Bands  Berry\n";
            out << ' ' << 1 << ' ' << 2 << ' ' << 3 << '\n';
        }
        for (int i3 = 0; i3 <= d[2]; ++i3)
            for (int i2 = 0; i2 <= d[1]; ++i2)
                for (int i1 = 0; i1 <= d[0]; ++i1) {
                    const int kirr = in.kirr(i1, i2, i3);
                    // The curvature at a mesh point is that of its irreducible
                    // point carried by the operation that maps one onto the
                    // other: an axial vector (and the spin axis one more).
                    const Carry c = carry_of(in, in.kop ? in.kop(i1, i2, i3) : 1);
                    auto at_point = [&](int j) {
                        // The determinant makes the vector axial: under inversion m = -1 and det =
                        // -1, so the curvature comes back unchanged, where a polar vector would
                        // change sign.
                        if (pass == 0) return apply(c, curvature(0, j, kirr), c.det);
                        std::array<CVec, 3> spin{};
                        // All three spin axes are needed even for one output axis, because the
                        // operation mixes them. The factor is 1.0 since the spin axis and the
                        // curvature are both axial and their determinants multiply to 1.
                        for (int axis = 1; axis <= 3; ++axis) spin[at(axis - 1)] = apply(c, curvature(axis, j, kirr), 1.0);
                        CVec r{};
                        for (int axis = 0; axis < 3; ++axis)
                            for (int i = 0; i < 3; ++i) r[at(i)] += c.m[at(pass - 1)][at(axis)] * spin[at(axis)][at(i)];
                        return r;
                    };
                    if (full) {
                        // Mesh steps are added from the origin of the mesh, then the fourth cube
                        // vector is subtracted.
                        Vec3 k{};
                        for (int x = 0; x < 3; ++x)
                            k[at(x)] = i1 * in.kstep[0][at(x)] + i2 * in.kstep[1][at(x)] + i3 * in.kstep[2][at(x)] - o[at(x)];
                        out << ' ' << format_E(k[0], 12, 5) << ' ' << format_E(k[1], 12, 5) << ' ' << format_E(k[2], 12, 5) << '\n';
                    } else {
                        // On a plane the coordinates are fractions of the two divisions that are
                        // left, from 0 to 1 with both ends included. The guard gives 0 where a
                        // division is itself zero.
                        auto ratio = [](int i, int n) { return n == 0 ? 0.0 : static_cast<double>(i) / n; };
                        if (d[0] == 0) out << ' ' << format_E(ratio(i2, d[1]), 12, 5) << ' ' << format_E(ratio(i3, d[2]), 12, 5) << '\n';
                        if (d[1] == 0) out << ' ' << format_E(ratio(i1, d[0]), 12, 5) << ' ' << format_E(ratio(i3, d[2]), 12, 5) << '\n';
                        if (d[2] == 0) out << ' ' << format_E(ratio(i1, d[0]), 12, 5) << ' ' << format_E(ratio(i2, d[1]), 12, 5) << '\n';
                    }
                    for (int s = 1; s <= nspin; ++s) {
                        FivePerLine line(out);
                        // States number the spins innermost: with nspin = 2, band 3 of spin 1 is
                        // state 5 and of spin 2 state 6. Energies are read at the irreducible
                        // point, as they do not change under the operation.
                        for (int n = nbot; n <= ntop; ++n) line << in.eband(nspin * (n - 1) + s, kirr);
                    }
                    for (int s = 1; s <= nspin; ++s) {
                        if (full) {
                            FivePerLine line(out);
                            // The imaginary part carries the curvature. OPT_ADDKPT stores a
                            // product of velocity elements minus the same product with the states
                            // exchanged, which in Cartesian axes is a number minus its conjugate,
                            // so the real part vanishes.
                            for (int n = nbot; n <= ntop; ++n)
                                for (const cplx& w : at_point(nspin * (n - 1) + s)) line << w.imag();
                        } else {
                            // Keeps one empty line per spin for an empty window, as FivePerLine
                            // does in the other branch.
                            if (ntop < nbot) out << '\n';
                            for (int n = nbot; n <= ntop; ++n) {
                                const CVec w = at_point(nspin * (n - 1) + s);
                                out << ' ' << format_E(w[0].imag(), 12, 5) << ' ' << format_E(w[1].imag(), 12, 5) << ' '
                                    << format_E(w[2].imag(), 12, 5) << '\n';
                            }
                        }
                    }
                }
    }
}

}  // namespace optics
