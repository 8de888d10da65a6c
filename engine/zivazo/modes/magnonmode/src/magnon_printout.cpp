/*
 * Projects the first-order density or potential of the fields onto plane waves and prints the
 * results as 4 by 4 complex blocks. For each plane wave, printout asks response_block for a block,
 * which reads one field per active component and lets rows_of integrate it over the spheres and
 * the plane-wave part. Blocks are stored column by column, row k of component my at k + 4 * (my +
 * 1), and the basis rotation and the printing rely on that layout. Only blocks with equal field
 * and projection index are printed.
 */
#include "magnonmode/magnon_printout.h"

#include "engine/run_stop.h"
#include "harmonics/basis_matrices.h"
#include "kernels/fortran_format.h"
#include "numkernels/spherical_bessel.h"
#include "radial/quadrature.h"

#include <cmath>
#include <string>

namespace magnonmode {

namespace {

using lrt_scf::cplx;
using kernels::format_G;
using kernels::format_I;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// A real or imaginary part of magnitude 1e-7 or less prints as zero.
cplx cut(cplx v) {
    auto c = [](double x) { return std::abs(x) <= 1e-7 ? 0.0 : x; };
    return {c(v.real()), c(v.imag())};
}

// The four rows m, n, p, v of field (my, i) at vector j.
std::array<cplx, 4> rows_of(const PrintoutInput& in, const lrt_scf::FirstOrderFields& f, int j, bool potential) {
    const lrt_scf::ResponseGeometry& geo = *in.geo;
    const int ns = geo.nspin, last = ns - 1;
    const bool two_channels = geo.norbs == 2;
    // With one spin, last is 0 and half is 0.5: both spin terms read the same data, so their
    // difference vanishes and their sum gives the full value once. With two spins half is 1.
    const double half = ns / 2.0;
    const density::SphereField& mt = potential ? f.v_mt : f.rho_mt;
    const density::PlaneWaveField& pw = potential ? f.v_pw : f.rho_pw;
    std::array<cplx, 4> s{};
    const lattice::Vec3& p = in.fields.at(at(j - 1));
    const double f2 = lrt_scf::TWO_PI / geo.par;
    const lattice::Vec3 K{p[0] * f2, p[1] * f2, p[2] * f2};
    const double k = lattice::norm(K);
    std::vector<cplx> y, g;
    std::vector<double> jl, dj;
    for (int a = 0; a < geo.natom; ++a) {
        const int t = geo.sort_of(a), L = geo.ilsv_of(a), n = geo.nrad_of(a);
        // A negative L or mesh end means there is nothing to integrate in this sphere.
        if (L < 0 || n < 0) continue;
        lrt_scf::wave_harmonics(K, k, L, y);
        // conj of exp(i K.tau): the component is the integral of f exp(-i K.r).
        const cplx phase = std::polar(1.0, -lrt_scf::TWO_PI * lattice::dot(p, geo.tau.at(at(a))));
        std::vector<std::vector<double>> bessel(at(n + 1));
        for (int r = 0; r <= n; ++r) {
            // The call below goes up to order L + 1, so the arrays need L + 2 entries, although
            // the integrals use orders up to L only.
            jl.assign(at(L + 2), 0.0);
            dj.assign(jl.size(), 0.0);
            numkernels::LIB_BESSR(k * geo.mesh->r(r, t), jl, dj, L + 1);
            bessel[at(r)] = jl;
        }
        const double h = geo.mesh->HRAD.at(at(t));
        auto integral = [&](int lm, int spin, int channel) {
            // Recovers l from the combined index: lm = 1 gives 0, 2 to 4 give 1, and 5 gives 2.
            // The small addend keeps a root that lands just under a whole number from being
            // truncated to the l below.
            const int l = static_cast<int>(std::sqrt(lm - 1.0) + 1e-9);
            g.assign(at(n + 1), cplx{});
            for (int r = 0; r <= n; ++r) {
                const double rr = geo.mesh->r(r, t);
                // The factor r squared times dr/dx turns the radial integral into one over the
                // evenly stepped mesh variable, which is what the Simpson sum with step h expects.
                g[at(r)] = rr * rr * geo.mesh->drdx(r, t) * mt(r, lm - 1, a, spin, channel) * y[at(lm - 1)] *
                           lrt_scf::FOUR_PI * bessel[at(r)][at(l)] * phase;
            }
            return radial::csimpson_total(h, g);
        };
        for (int lm = 1; lm <= (L + 1) * (L + 1); ++lm) {
            const cplx f1 = integral(lm, 0, 0) * half, f2v = integral(lm, last, 0) * half;
            // Row n collects the difference of the two spins and row v their sum; rows m and p
            // come from the second channel, without the factor half.
            s[1] += f1 - f2v;
            s[3] += f1 + f2v;
            if (two_channels) {
                s[0] += integral(lm, 0, 1);
                s[2] += integral(lm, last, 1);
            }
        }
    }
    for (int gi = 0; gi <= geo.nplw(); ++gi) {
        const lattice::Vec3& G = geo.gplw.at(at(gi));
        // The fields hold q + G, so p minus q is the field's own lattice vector and v is the
        // distance of G from it.
        const lattice::Vec3 v{G[0] - p[0] + in.q[0], G[1] - p[1] + in.q[1], G[2] - p[2] + in.q[2]};
        const cplx theta = scfsetup::LIB_PHASES(*in.spheres, v);
        const cplx a1 = pw(gi, 0, 0) * theta * half, b1 = pw(gi, last, 0) * theta * half;
        s[1] += a1 - b1;
        s[3] += a1 + b1;
        if (two_channels) {
            s[0] += pw(gi, 0, 1) * theta;
            s[2] += pw(gi, last, 1) * theta;
        }
    }
    // Only the potential is divided by the cell volume; the density rows stay integrals over the
    // cell.
    if (potential)
        for (cplx& v : s) v /= geo.vcell;
    return s;
}

std::string vector_text(const lattice::Vec3& v, int w, int d) {
    return "(" + format_G(v[0], w, d) + "," + format_G(v[1], w, d) + "," + format_G(v[2], w, d) + ")";
}

std::string header(const std::array<char, 4>& labels) {
    std::string h(15, ' ');
    // Labels stand 23 columns apart, matching two numbers of width 11 and the bar that print_block
    // puts between components.
    for (int c = 0; c < 4; ++c) h += (c == 0 ? "" : std::string(22, ' ')) + std::string(1, labels[at(c)]);
    return " " + h;
}

void print_block(const PrintoutInput& in, const std::array<cplx, 16>& b, const char* letters) {
    for (int k = 0; k < 4; ++k) {
        std::string row = " " + std::string(1, letters[k]) + " ";
        for (int my = -1; my <= 2; ++my) {
            const cplx v = cut(b[at(k + 4 * (my + 1))]);
            if (my != -1) row += "|";
            row += format_G(v.real(), 11, 4) + format_G(v.imag(), 11, 4);
        }
        in.print(row);
    }
}

void printout(const PrintoutInput& in, bool potential) {
    // A pfield of 10 or more prints nothing, and returns before the inputs are checked: 12 / 10 is
    // 1, while 7 / 10 is 0 and goes on.
    if (in.pfield / 10 != 0) return;
    if (!in.geo || !in.spheres || !in.read || !in.print || !in.active)
        engine::TERMINATE(std::string(potential ? "<MAG_PRTDSV>" : "<MAG_PRTDRO>") +
                          ":: the printout was asked for without the response geometry or the first-order files.");
    const int nptb = static_cast<int>(in.fields.size());
    // Rows turned to cubic components (U of LIB_P2CUB1) and to the run's basis.
    const supercond::Basis3 u = harmonics::LIB_P2CUB1();
    auto times = [](const supercond::Basis3& m, const std::array<cplx, 16>& b) {
        // Starting from a copy keeps the fourth row, v, unchanged, since the 3 by 3 matrix turns
        // only the first three.
        std::array<cplx, 16> out = b;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r) {
                cplx v = 0.0;
                for (int k = 0; k < 3; ++k) v += m[at(r + 3 * k)] * b[at(k + 4 * c)];
                out[at(r + 4 * c)] = v;
            }
        return out;
    };
    const bool abc = in.labels[0] == 'a' && in.labels[1] == 'b' && in.labels[2] == 'c';
    for (int i = 1; i <= nptb; ++i) {
        const int j = i;
        // The block is computed afresh from the stored fields, at the cost of one read per active
        // component.
        const std::array<cplx, 16> s = response_block(in, i, j, potential);
        in.print(std::string(potential ? " ** COMPLEX EPSILON^{-1} eps^-1(q+G" : " ** COMPLEX SUSCEPTIBILITY Chi(q+G") +
                 format_I(i, 2) + ",g+G" + format_I(j, 2) + ",omega) **");
        in.print(" Q-VECTOR: (" + format_G(in.q[0], 11, 4) + "," + format_G(in.q[1], 11, 4) + "," +
                 format_G(in.q[2], 11, 4) + ")");
        for (int n : {i, j}) {
            const lattice::Vec3& p = in.fields[at(n - 1)];
            in.print(" G" + format_I(n, 2) + "=" + vector_text({p[0] - in.q[0], p[1] - in.q[1], p[2] - in.q[2]}, 12, 5));
        }
        in.print(" FREQUENCY =" + format_G(in.omega, 14, 7) + " Ry ; " + format_G(in.omega * 13605.8, 14, 7) + " meV.");
        in.print(header(in.labels));
        print_block(in, s, "mnpv");
        const std::array<cplx, 16> cs = times(u, s);
        in.print(header(in.labels));
        print_block(in, cs, "xyzv");
        if (abc) {
            in.print(header(in.labels));
            const char letters[4] = {in.labels[0], in.labels[1], in.labels[2], in.labels[3]};
            // The run's basis is applied to the cubic block cs, not to s, so the turn by u has to
            // come first.
            print_block(in, times(in.basis, cs), letters);
        }
    }
}

}  // namespace

// The column of an inactive component stays zero and its field is never read, so a zero column can
// mean not computed as well as no response.
std::array<cplx, 16> response_block(const PrintoutInput& in, int i, int j, bool potential) {
    std::array<cplx, 16> b{};
    lrt_scf::FirstOrderFields f;
    for (int my = -1; my <= 2; ++my) {
        if (!in.active(my, i)) continue;
        in.read(my, i, f);
        const std::array<cplx, 4> r = rows_of(in, f, j, potential);
        for (int k = 0; k < 4; ++k) b[at(k + 4 * (my + 1))] = r[at(k)];
    }
    return b;
}

void MAG_PRTDRO(const PrintoutInput& in) { printout(in, false); }
void MAG_PRTDSV(const PrintoutInput& in) { printout(in, true); }

}  // namespace magnonmode
