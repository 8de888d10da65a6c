#include "anatetra/term_checks.h"

#include "anatetra/analytic_weights.h"
#include "anatetra/cut_checks.h"
#include "anatetra/term_select.h"
#include "kernels/list_directed.h"
#include "numkernels/simplex.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <ostream>
#include <string_view>
#include <vector>

namespace anatetra {

namespace {

using cplx = std::complex<double>;
constexpr double kPi = 3.141592653589793;

void free_line(std::ostream& out, std::string_view text, const std::string& value) {
    out << ' ' << text << ' ' << value << '\n';
}

}  // namespace

void TET_CHECKP(std::ostream& out) {
    const cplx p1(0.2, 0.04), p2(0.005, 0.0023), p3(1.4, 0.214), p4(0.05, -0.12);
    constexpr int r = 2;
    std::vector<cplx> T(r + 1), T2(r + 1), W(r + 1), W2(r + 1), N(r + 1), N2(r + 1);
    int kt = 0, et = 0, kw = 0, ew = 0, kn = 0, en = 0;
    TET_TERMSEL(T, T2, p1, p2, p3, p4, 0.0, 1.0, 0, 1e-8, 1e-14, 'P', r, 'T', kt, et);
    TET_TERMSEL(W, W2, p1, p2, p3, p4, 0.0, 1.0, 0, 1e-8, 1e-14, 'P', r, 'W', kw, ew);
    TET_TERMSEL(N, N2, p1, p2, p3, p4, 0.0, 1.0, 0, 1e-8, 1e-14, 'P', r, 'N', kn, en);
    if (et != 0) out << " T Result Failed!\n";
    if (ew != 0) out << " W Result Failed!\n";
    if (en != 0) out << " S Result Failed!\n";
    for (int k = 0; k <= r; ++k) {
        out << " Integral     P\n";
        free_line(out, "X-Moment    =", kernels::list_directed_int(k));
        if (k <= 2) free_line(out, "Integral Work  =", kernels::list_directed_complex(W[k]));
        free_line(out, "Integral Type  =", kernels::list_directed_complex(T[k]));
        free_line(out, "Integral Simp  =", kernels::list_directed_complex(N[k]));
    }
}

void check_grid(std::ostream& out, int moduli, int phases) {
    constexpr std::string_view kSubs = "QRTILPM";
    constexpr std::array<int, 7> kCases{3, 3, 4, 4, 4, 3, 1};
    constexpr int r = 2;
    std::array<std::array<int, 7>, 7> met{};
    for (auto& row : met) row.fill(-1);
    auto modulus13 = [](int j) { return 1.0 + j * (10.0 - 1.0) / 2.0; };
    auto modulus24 = [](int j) { return j * 0.5 / 2.0; };
    auto phase = [](int j) { return j == 6 ? kPi : kPi * 2.0 * j / 6.0 - kPi; };
    std::vector<cplx> T(r + 1), T2(r + 1), N(r + 1), N2(r + 1);
    char line[96];
    sweep_grid(moduli, phases, [&](const std::array<int, 8>& m) {
        std::array<cplx, 4> p;
        for (int z = 0; z < 4; ++z) {
            const double mod = (z % 2 == 0) ? modulus13(m[z]) : modulus24(m[z]);
            p[z] = mod * cplx(std::cos(phase(m[4 + z])), std::sin(phase(m[4 + z])));
        }
        numkernels::ANA_SIMPLEX(p, '4', 1e-10);
        if (p[0] != 0.0 && std::abs(p[1] / p[0]) <= 1e-7) p[1] = 0.0;
        if (p[2] != 0.0 && std::abs(p[3] / p[2]) <= 1e-7) p[3] = 0.0;
        if (std::abs(p[1].imag()) <= 1e-7) p[1].imag(0.0);
        if (std::abs(p[3].imag()) <= 1e-7) p[3].imag(0.0);
        std::snprintf(line, sizeof line, "%4d%4d%4d%4d%4d%4d%4d%4d\n", m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                      m[7]);
        out << line;
        for (std::size_t s = 0; s < kSubs.size(); ++s) {
            const char sub = kSubs[s];
            int kt = 0, et = 0, kn = 0, en = 0;
            TET_TERMSEL(T, T2, p[0], p[1], p[2], p[3], 0.0, 1.0, 0, 1e-7, 1e-14, sub, r, 'T', kt, et);
            TET_TERMSEL(N, N2, p[0], p[1], p[2], p[3], 0.0, 1.0, 0, 1e-7, 1e-14, sub, r, 'N', kn, en);
            if (kt >= 0 && kt < 7) met[s][std::size_t(kt)] = kt;
            if (et == 1) out << " Log(0) exists in Analytical Result\n";
            if (et >= 2) out << " Algorithm error in Analytical Result\n";
            if (en == 1) out << " Log(0) exists in Simpson rouine\n";
            if (en >= 2) out << " Algorithm error in Simpson rouine\n";
            if (et < 0) out << " Lost of accuracy in Analytical Result\n";
            if (en < 0) out << " Lost of accuracy in Simpson rouine\n";
            for (int k = 0; k <= r; ++k) {
                if (!(std::abs(T[k] - N[k]) <= 1e-5)) {
                    out << " Integral     " << sub << '\n';
                    free_line(out, "X-Moment    =", kernels::list_directed_int(k));
                    free_line(out, "Integral    =", kernels::list_directed_complex(T[k]));
                    free_line(out, "Simpson Rule=", kernels::list_directed_complex(N[k]));
                }
            }
        }
    });
    for (std::size_t s = 0; s < kSubs.size(); ++s) {
        out << " Integral " << kSubs[s] << '\n';
        for (int c = 1; c <= kCases[s]; ++c)
            out << " Degeneracy case " << c << (met[s][std::size_t(c)] >= 0 ? " checked!" : " not detected in parameter set")
                << '\n';
    }
}

void TET_CHECKGRID(std::ostream& out) { check_grid(out, 3, 7); }

void TET_ANACHECK(std::ostream& out) {
    constexpr double im = 0.0010000000474974513;
    const Corners e1{cplx(-0.22420738637447357, im), cplx(-0.2261597365140915, im), cplx(-0.2220093458890915, im),
                     cplx(-0.24187253415584564, im)};
    const Corners e2{cplx(-0.14642444252967834, im), cplx(-0.13946636021137238, im),
                     cplx(-0.13336032629013062, im), cplx(-0.03270512446761131, im)};
    int sw = 0, sn = 0;
    const Moments w = TET_ANAWGT(1.0, 0.0, e1, 0.0, e2, 1e-14, 'W', sw);
    const Moments n = TET_ANAWGT(1.0, 0.0, e1, 0.0, e2, 1e-14, 'N', sn);
    const char* names[4] = {"Integral 1", "Integral X", "Integral Y", "Integral Z"};
    for (std::size_t k = 0; k < 4; ++k) {
        out << ' ' << names[k] << '\n';
        free_line(out, "Analytical  =", kernels::list_directed_complex(w[k]));
        free_line(out, "Numerical   =", kernels::list_directed_complex(n[k]));
    }
}

// The grid.  Sixteen indices, in this order: modulus and phase of A, of D1,
// D2, D3, of B, of F1, F2, F3.  Index i of each runs from 0 to kAnaCounts[i].
// - A and B are the resolvents' values at corner 1 after TET_ANAWGT has
//   divided them by their modulus, so their modulus stays 1.  Their phases
//   put the pole above or below the real axis (retarded and advanced, the
//   pairs the transport task forms) or close to it (pi/6, 5pi/6: broadening
//   small beside the distance to the band).
// - Slopes are the energy differences of the corners: real in the transport
//   task (phases 0 and pi, both directions), or nearly real (0.003 off, what
//   the merging and cleaning of TET_ANAWGT leave when the broadenings of the
//   corners differ).  Their moduli include 0, so that the sub-cases in which
//   a factor does not depend on x, or on x and y, are met, and the same
//   values recur in u and v, so that slopes of the two coincide.  1.7 lets
//   the line of zeros of a factor cross the tetrahedron's projection.
// - Grid size: 2 x 6 x 2 x 2 for u, 2 x 4 x 3 x 2 for v, 2304 sets, each
//   costing a corner rule on 50 steps per edge (5 s optimised).
// - Slopes up to 0.5 of the constant keep the corner rule's own error
//   (50 steps per edge) below the 1e-5 of the comparison; at 0.6 it was
//   1e-5 to 2e-5 on the closed form's correct values.
constexpr std::array<int, 16> kAnaCounts{0, 1, 2, 1, 1, 0, 1, 0, 0, 1, 1, 1, 2, 0, 1, 0};
constexpr std::array<double, 4> kAnaConstModuli{1.0, 0.3, 3.0, 0.05};
constexpr std::array<double, 4> kAnaConstPhases{kPi / 2, -kPi / 2, kPi / 6, 5 * kPi / 6};
constexpr std::array<double, 4> kAnaSlopeModuli{0.3, 0.0, 0.5, 0.15};
constexpr std::array<double, 4> kAnaSlopePhases{0.0, kPi, 0.003, kPi - 0.003};

void TET_ANATEST(std::ostream& out, std::ostream& failures) { anatest_grid(out, failures, kAnaCounts); }

void anatest_grid(std::ostream& out, std::ostream& failures, const std::array<int, 16>& counts) {
    std::array<int, 16> idx{};
    std::array<bool, 12> met{};
    std::vector<std::array<int, 16>> stored;
    int failed = 0;
    const char* names[4] = {"Integral 1", "Integral X", "Integral Y", "Integral Z"};
    auto value = [&idx](std::size_t q) {
        const bool slope = q % 4 != 0;
        const double r = (slope ? kAnaSlopeModuli : kAnaConstModuli)[std::size_t(idx[2 * q])];
        const double phi = (slope ? kAnaSlopePhases : kAnaConstPhases)[std::size_t(idx[2 * q + 1])];
        return std::polar(r, phi);
    };
    // As TET_ANAWGT: the values moved off exact degeneracies (the grid's
    // coincident slopes would otherwise meet sub-cases that no run passes to
    // the closed form), then slopes negligible beside the constant, and
    // imaginary parts of modulus at most 1e-6, become zero.
    auto clean = [](cplx a, cplx& e0, std::array<cplx, 3>& d, double move) {
        std::array<cplx, 4> v{0.0, d[0], d[1], d[2]};
        numkernels::ANA_SIMPLEX(v, '4', move);
        e0 = v[0];
        d = {v[1], v[2], v[3]};
        a -= e0;
        for (cplx& s : d) {
            if (std::abs(a) > 1e-14 && std::abs(s / a) <= 1e-6) s = 0.0;
            if (std::abs(s.imag()) <= 1e-6) s.imag(0.0);
        }
    };
    std::string line;
    for (;;) {
        const cplx A = value(0), B = value(4);
        cplx E10 = 0.0, E20 = 0.0;
        std::array<cplx, 3> D{value(1), value(2), value(3)}, F{value(5), value(6), value(7)};
        clean(A, E10, D, 1e-10);
        clean(B, E20, F, 1e-11);
        line.clear();
        for (const int i : idx) line += kernels::list_directed_int(i);
        line += '\n';
        out << line;
        int kw = 0, sw = 0;
        const Moments w = TET_RESINT(A, E10, D, B, E20, F, 1e-6, 1e-9, 1e-14, 'W', kw, sw);
        if (sw != 101) {
            int kn = 0, sn = 0;
            const Moments n = TET_RESINT(A, E10, D, B, E20, F, 1e-6, 1e-9, 1e-14, 'N', kn, sn);
            if (kw >= 0 && kw <= 11) met[std::size_t(kw)] = true;
            bool differs = false;
            for (std::size_t k = 0; k < 3; ++k) differs = differs || std::abs(w[k] - n[k]) > 1e-5;
            if (kw != 3 && differs) {
                if (++failed <= 100) stored.push_back(idx);
                out << " Case        =" << kernels::list_directed_int(kw) << '\n';
                for (std::size_t k = 0; k < 4; ++k) {
                    out << ' ' << names[k] << '\n';
                    free_line(out, "Analytical  =", kernels::list_directed_complex(w[k]));
                    free_line(out, "Numerical   =", kernels::list_directed_complex(n[k]));
                }
                if (failed > 100) break;
            }
        }
        int d = 15;
        while (d >= 0 && ++idx[std::size_t(d)] > counts[std::size_t(d)]) idx[std::size_t(d--)] = 0;
        if (d < 0) break;
    }
    for (int k = 0; k <= 11; ++k)
        out << " Degeneracy case " << kernels::list_directed_int(k)
            << (met[std::size_t(k)] ? " checked!" : " not detected in parameter set") << '\n';
    stored.resize(100);
    for (const auto& rec : stored) {
        line.clear();
        for (const int i : rec) line += kernels::list_directed_int(i);
        failures << line << '\n';
    }
}

}  // namespace anatetra
