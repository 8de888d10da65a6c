/*
 * Chooses smoothing parameters and plane-wave cutoffs for pseudo Hankel functions, prints accuracy
 * tables for them, and sizes the reciprocal-space sphere used in Fourier sums. MAKEHAN first
 * solves for ETAB and a provisional CUT, then moves the CUT of each basis function onto a vector
 * length found in GPLW, then solves for ETAV, and finally writes a table under each atom. The
 * tables read the values stored by the earlier steps, so that order matters. MAKETEI runs on its
 * own, but applies the strain in the same way and also relies on its vector list being ordered by
 * length.
 */
#include "lattice/pseudo_hankel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "lattice/envelopes.h"
#include "lattice/sites.h"
#include "numkernels/erf_sums.h"

namespace lattice {

namespace {

using kernels::format_F;
using kernels::format_I;

// v'(i) = sum_j STRAIN(j, i) v(j).
Vec3 strained(const Vec3& v, bool on, const Mat3& s) {
    if (!on) return v;
    Vec3 out{};
    // The sum runs over the first index of STRAIN, so the matrix acts transposed; swapping the
    // indices gives the same result only for a symmetric strain.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) out[i] += s[j][i] * v[j];
    return out;
}

// Bracket from above, then regula falsi (see the smoothing equations).
double root_search(const std::function<double(double)>& f, const char* routine, std::string_view no_root) {
    // Both functions passed in grow like x squared, so doubling from 20 reaches a non-negative
    // value. Coming down from there in steps of 0.01 brackets the uppermost sign change, which
    // matters because these functions can have a second, smaller root.
    double x = 20.0;
    while (f(x) < 0.0) x *= 2.0;
    double xp = x, fp = f(x);
    for (;;) {
        // The functions take logarithms of x or divide by it, so the walk must end before zero. A
        // tolerance is used because repeated subtraction of 0.01 need not land on exactly zero.
        if (x <= 1e-10)
            engine::TERMINATE(no_root.empty() ? std::string("<") + routine + "> :: NO ROOT FOUND!" : std::string(no_root));
        const double fx = f(x);
        if (fx < 0.0) break;
        xp = x;
        fp = fx;
        x -= 0.01;
    }
    // From here fm < 0 <= fp holds on every pass, so the divisor fm - fp is strictly negative and
    // the new point stays inside the bracket. Convergence is judged by the size of f, not by the
    // bracket width; after 1000 passes the last interpolated point is returned.
    double xm = x, fm = f(x);
    for (int it = 0; it < 1000; ++it) {
        const double xn = (fm * xp - fp * xm) / (fm - fp);
        const double fn = f(xn);
        if (std::abs(fn) <= 1e-10) return xn;
        if (fn < 0.0) {
            xm = xn;
            fm = fn;
        } else {
            xp = xn;
            fp = fn;
        }
    }
    return (fm * xp - fp * xm) / (fm - fp);
}

std::string position_line(const Vec3& t) {
    return " Position : (" + format_F(t[0], 12, 5) + "," + format_F(t[1], 12, 5) + "," + format_F(t[2], 12, 5) + ") ";
}

}  // namespace

// Solves x^b * exp(-x^2) = exp(a) in logarithmic form and returns the larger solution, on the
// decaying side of the Gaussian. For b = 0 and a = ln(1e-4) = -9.21 this is sqrt(9.21), about
// 3.035. If a is too large for the two sides to meet, the search terminates with the no-root text.
double INI_MAKEHAN_GAROOT(double a, double b, std::string_view no_root) {
    return root_search([&](double x) { return x * x - b * std::log(x) + a; }, "INI_MAKEHAN_GAROOT", no_root);
}

// Finds x where p * (h/x)^m * exp(-(h/x)^2) equals (q*x)^n * exp(-(q*x)^2), with h = d/2. The
// first side is a tail in reciprocal space at cutoff d, the second a tail in real space at radius
// q, so the root balances the two truncation errors with weight p.
double INI_MAKEHAN_GAROOT1(double p, double d, double q, int n, int m, std::string_view no_root) {
    const double h = d / 2.0;
    return root_search(
        [&](double x) { return std::log(p) + m * std::log(h / x) - (h / x) * (h / x) - n * std::log(q * x) + (q * x) * (q * x); },
        "INI_MAKEHAN_GAROOT1", no_root);
}

PseudoHankel MAKEHAN(const MakeHanInput& in) {
    PseudoHankel out;
    engine::write_line(" Start making pseudoHankel functions:");
    engine::write_line("");
    const int npan = static_cast<int>(in.EK.size());
    const int nsort = static_cast<int>(in.sorts.size());
    out.ETAB.resize(static_cast<std::size_t>(npan));
    out.CUT.resize(static_cast<std::size_t>(npan));
    out.NPLWB.resize(static_cast<std::size_t>(npan));
    for (int p = 0; p < npan; ++p) {
        const auto& ek = in.EK[static_cast<std::size_t>(p)];
        auto& etab = out.ETAB[static_cast<std::size_t>(p)];
        auto& cut = out.CUT[static_cast<std::size_t>(p)];
        etab.resize(ek.size());
        cut.resize(ek.size());
        // The levels are indexed panel, energy, sort, l. The sort level is sized here; the l level
        // follows below because LMAXB differs between sorts.
        out.NPLWB[static_cast<std::size_t>(p)].assign(ek.size(), std::vector<std::vector<int>>(static_cast<std::size_t>(nsort)));
        for (int s = 0; s < nsort; ++s)
            for (std::size_t k = 0; k < ek.size(); ++k) {
                const HankelSort& so = in.sorts[static_cast<std::size_t>(s)];
                etab[k].resize(static_cast<std::size_t>(nsort));
                cut[k].resize(static_cast<std::size_t>(nsort));
                etab[k][static_cast<std::size_t>(s)].assign(static_cast<std::size_t>(so.LMAXB + 1), 0.0);
                cut[k][static_cast<std::size_t>(s)].assign(static_cast<std::size_t>(so.LMAXB + 1), 0.0);
                out.NPLWB[static_cast<std::size_t>(p)][k][static_cast<std::size_t>(s)].assign(static_cast<std::size_t>(so.LMAXB + 1), 0);
                for (int l = 0; l <= so.LMAXB; ++l) {
                    // On every panel after the first, l = 0 to 2 share one value, so they get the
                    // same smoothing and cutoff. With LMAXB = 3, l = 0, 1 and 2 all use 2 while l
                    // = 3 keeps its own; on the first panel each l stands for itself.
                    const int lam = (p >= 1 && l <= 2) ? std::min(so.LMAXB, 2) : l;
                    const double x1 = INI_MAKEHAN_GAROOT(std::log(in.EPSR), lam + 2.0, in.no_root_text);
                    // The root is the dimensionless product of smoothing parameter and sphere
                    // radius, hence the division by SMT.
                    const double e = x1 / so.SMT;
                    const double x2 = INI_MAKEHAN_GAROOT(std::log(in.EPSG), lam, in.no_root_text);
                    // Here x2 stands for c / (2e), the argument of the Gaussian in reciprocal
                    // space. With EPSR = EPSG = 1e-4, l = 0 on the first panel and SMT = 2, x1 is
                    // about 3.416, e about 1.708, x2 about 3.035 and c about 10.4.
                    const double c = 2.0 * x2 * e;
                    etab[k][static_cast<std::size_t>(s)][static_cast<std::size_t>(l)] = e;
                    cut[k][static_cast<std::size_t>(s)][static_cast<std::size_t>(l)] = c;
                    // The squared cutoff has to lie above the real part of the Hankel energy. The
                    // message gives sort, energy and panel counted from 1, but l from 0.
                    if (c * c <= ek[k].real()) {
                        engine::write_line("Terminated in <MAKEHAN>:");
                        engine::write_line("Plane wave energy cutoff for expanding");
                        engine::write_line("pseudoLMTO in the interstitial region");
                        engine::write_line("CUT(L,ISORT,IKAP,IPAN)**2 is estimated to be (Ry):");
                        engine::write_line(kernels::list_directed_real(c * c));
                        engine::write_line("for l,isort,ikap,ipan ==" + kernels::list_directed_int(l) + kernels::list_directed_int(s + 1) +
                                           kernels::list_directed_int(static_cast<long long>(k + 1)) + kernels::list_directed_int(p + 1));
                        engine::write_line("This value is SMALLER than the energy");
                        engine::write_line("of the Hankel function EKAP=");
                        engine::write_line(kernels::list_directed_complex(ek[k]));
                        engine::write_line("Either decrease of EKAP is required or");
                        engine::write_line("increase of CUT by decreasing input parameter EPSR.");
                        engine::TERMINATE(" ");
                    }
                }
            }
    }

    // Index of the last vector, not the number of vectors.
    const int nplw = static_cast<int>(in.GPLW.size()) - 1;
    std::vector<double> lengths(in.GPLW.size());
    // Lengths are taken after straining and computed once, since the search below scans them again
    // for each combination of panel, energy, sort and l.
    for (std::size_t i = 0; i < lengths.size(); ++i) lengths[i] = norm(strained(in.GPLW[i], in.strained, in.STRAIN));
    auto glen = [&](int i) { return lengths[static_cast<std::size_t>(i)]; };
    for (int p = 0; p < npan; ++p)
        for (std::size_t k = 0; k < in.EK[static_cast<std::size_t>(p)].size(); ++k)
            for (int s = 0; s < nsort; ++s)
                for (int l = 0; l <= in.sorts[static_cast<std::size_t>(s)].LMAXB; ++l) {
                    int& nb = out.NPLWB[static_cast<std::size_t>(p)][k][static_cast<std::size_t>(s)][static_cast<std::size_t>(l)];
                    double& c = out.CUT[static_cast<std::size_t>(p)][k][static_cast<std::size_t>(s)][static_cast<std::size_t>(l)];
                    // Functions outside the basis keep their provisional CUT and get a placeholder
                    // count of 1, and they do not affect NPLWHAN.
                    if (!in.LBASIS[static_cast<std::size_t>(p)][k][static_cast<std::size_t>(s)][static_cast<std::size_t>(l)]) {
                        nb = 1;
                        continue;
                    }
                    // Converts the cutoff to units of 2pi/PAR, the units in which the GPLW lengths
                    // are compared.
                    const double g = c * in.PAR / (2.0 * M_PI);
                    double rounded = 0.0;
                    for (int i = 0; i <= nplw - 1; ++i) {
                        if (glen(i) > g) continue;
                        // With lengths in ascending order, this ends as the length that follows
                        // the last vector within g, so the cutoff is rounded up. Reaching the
                        // next-to-last vector means the list is about to run out, which triggers
                        // the warning.
                        rounded = glen(i + 1);
                        if (i == nplw - 1) {
                            engine::warning_from("MAKEHAN", {"Plane wave energy cutoff seems to be too small.",
                                                             "Try to increase it by making more dense FFT grid."});
                            break;
                        }
                    }
                    // The small margin keeps vectors of equal length together when their computed
                    // lengths differ by rounding. For lengths 0, 1, 1, 1.41, 1.41, 1.73 and g =
                    // 1.2, the rounded value is 1.41, nb becomes 4 and c becomes 2pi * 1.41 / PAR.
                    rounded += 1e-10;
                    nb = 0;
                    c = 0.0;
                    for (int i = 0; i <= nplw; ++i)
                        if (glen(i) <= rounded) {
                            nb = i;
                            c = 2.0 * M_PI * glen(i) / in.PAR;
                        }
                    out.NPLWHAN = std::max(out.NPLWHAN, nb);
                }

    out.ETAV.resize(static_cast<std::size_t>(nsort));
    for (int s = 0; s < nsort; ++s) {
        const HankelSort& so = in.sorts[static_cast<std::size_t>(s)];
        // ETAV depends on sort and l only, because the cutoff sqrt(EPLW) is common to all of them.
        // The values are appended in order, so position equals l.
        for (int l = 0; l <= so.LMAXV; ++l)
            out.ETAV[static_cast<std::size_t>(s)].push_back(INI_MAKEHAN_GAROOT1(0.5, std::sqrt(in.EPLW), so.SMT, l + 2, l, in.no_root_text));
    }

    // Accuracy tables: one per sort, the same under each of its atoms, so
    // made once and its text (whatever the routines print too) repeated.
    const std::string letters = "spdfgh";
    std::vector<std::string> tables(static_cast<std::size_t>(nsort));
    std::vector<bool> made(static_cast<std::size_t>(nsort), false);
    std::ostream& log = engine::output();
    for (std::size_t a = 0; a < in.TAU.size(); ++a) {
        // IS counts sorts from 1.
        const int s = in.IS[a] - 1;
        const HankelSort& so = in.sorts[static_cast<std::size_t>(s)];
        std::string label = so.label;
        // Pads or cuts the copied label to exactly 10 characters.
        label.resize(10, ' ');
        engine::write_line(position_line(in.TAU[a]) + label);
        std::string& table = tables[static_cast<std::size_t>(s)];
        if (made[static_cast<std::size_t>(s)]) {
            log << table;
            log.flush();
            continue;
        }
        std::ostringstream captured;
        // Everything written through the engine now lands in the buffer, including what the called
        // routines print, so the text can be replayed for later atoms of this sort.
        engine::set_output(&captured);
        struct Restore {
            std::ostream& log;
            std::ostringstream& captured;
            // Runs on every exit from the scope, also during stack unwinding, so the engine never
            // keeps a pointer to the dead buffer and partial text still reaches the log. The guard
            // is declared after the buffer and is therefore destroyed before it.
            ~Restore() {
                engine::set_output(&log);
                log << captured.view();
                log.flush();
            }
        } restore{log, captured};
        const int lm = std::max(so.LMAXB, so.LMAXV);
        // Sized for the larger of the two l ranges, since g and r serve both tables. They have one
        // extra element because the value for l is read at index l + 1.
        std::vector<cplx> g(static_cast<std::size_t>(lm + 2)), r(static_cast<std::size_t>(lm + 2)), rhs(static_cast<std::size_t>(lm + 1));
        std::vector<Triple> h(static_cast<std::size_t>(lm + 1));
        for (int p = 0; p < npan; ++p)
            for (std::size_t k = 0; k < in.EK[static_cast<std::size_t>(p)].size(); ++k) {
                const cplx e = in.EK[static_cast<std::size_t>(p)][k];
                const auto& basis = in.LBASIS[static_cast<std::size_t>(p)][k][static_cast<std::size_t>(s)];
                // An energy without basis functions for this sort gets no heading and no rows.
                if (std::none_of(basis.begin(), basis.end(), [](bool b) { return b; })) continue;
                const auto& etab = out.ETAB[static_cast<std::size_t>(p)][k][static_cast<std::size_t>(s)];
                LIB_REGHAN(so.SMT, e, so.SMT, etab, rhs, so.LMAXB);
                LIB_HANKEL(so.SMT, e, so.SMT, h, so.LMAXB);
                engine::write_line(" Basis  Nplw   Ecut (Ry)   RH(S)/H(S)    GH(S)/RH(S); Ekap=" + format_F(e.real(), 10, 3) + "; p#" +
                                   format_I(p + 1, 1));
                // Rows stop at l = 5 because the letter string has six entries.
                for (int l = 0; l <= std::min(so.LMAXB, 5); ++l) {
                    if (!basis[static_cast<std::size_t>(l)]) continue;
                    const double c = out.CUT[static_cast<std::size_t>(p)][k][static_cast<std::size_t>(s)][static_cast<std::size_t>(l)];
                    // The same integral is taken with and without the cutoff c, which is the
                    // rounded one from the search above. The ratio in the last column shows how
                    // much the truncation changes the value at SMT, with 1 meaning no change.
                    numkernels::SERFL2_PWCUT(g, l, etab[static_cast<std::size_t>(l)], so.SMT, e, c);
                    numkernels::SERFL2(r, l, etab[static_cast<std::size_t>(l)], so.SMT, e);
                    engine::write_line(" \"" + std::string(1, letters[static_cast<std::size_t>(l)]) + "\"  " +
                                       format_I(out.NPLWB[static_cast<std::size_t>(p)][k][static_cast<std::size_t>(s)][static_cast<std::size_t>(l)], 5) +
                                       "  " + format_F(c * c, 10, 3) + "  " + format_F(std::abs(rhs[static_cast<std::size_t>(l)] / h[static_cast<std::size_t>(l)].f), 12, 5) +
                                       "  " + format_F(std::abs(g[static_cast<std::size_t>(l + 1)] / r[static_cast<std::size_t>(l + 1)]), 12, 5));
                }
            }
        engine::write_line(" l=    Nplw   Ecut (Ry)   RH(S)/H(S)    GH(S)/RH(S)");
        const auto& etav = out.ETAV[static_cast<std::size_t>(s)];
        std::vector<Triple> h0(static_cast<std::size_t>(so.LMAXV + 1));
        std::vector<cplx> rhs0(static_cast<std::size_t>(so.LMAXV + 1));
        // The second table repeats the comparison at zero energy with ETAV. All its rows share the
        // cutoff sqrt(EPLW) and the count nplw, and l is printed as a number, so no limit of six
        // applies.
        LIB_REGHAN(so.SMT, 0.0, so.SMT, etav, rhs0, so.LMAXV);
        LIB_HANKEL(so.SMT, 0.0, so.SMT, h0, so.LMAXV);
        for (int l = 0; l <= so.LMAXV; ++l) {
            numkernels::SERFL2_PWCUT(g, l, etav[static_cast<std::size_t>(l)], so.SMT, 0.0, std::sqrt(in.EPLW));
            numkernels::SERFL2(r, l, etav[static_cast<std::size_t>(l)], so.SMT, 0.0);
            engine::write_line(" \"" + format_I(l, 2) + "\"  " + format_I(nplw, 5) + "  " + format_F(in.EPLW, 10, 3) + "  " +
                               format_F(std::abs(rhs0[static_cast<std::size_t>(l)] / h0[static_cast<std::size_t>(l)].f), 12, 5) + "  " +
                               format_F(std::abs(g[static_cast<std::size_t>(l + 1)] / r[static_cast<std::size_t>(l + 1)]), 12, 5));
        }
        // The text is copied before the guard writes it out, and the flag is set last, so only a
        // finished table is ever replayed.
        table = captured.str();
        made[static_cast<std::size_t>(s)] = true;
    }
    return out;
}

TeilorSphere MAKETEI(const Mat3& b, bool on, const Mat3& strain, const std::vector<Vec3>& gplw, double bzm, int keyt, double par) {
    TeilorSphere t;
    engine::write_line(" Start preparing Fourier transform for pseudoLMTOs:");
    engine::write_line("");
    const Mat3 bs{strained(b[0], on, strain), strained(b[1], on, strain), strained(b[2], on, strain)};
    double rbz = 0.0;
    for (int m1 = 0; m1 <= 2; ++m1)
        for (int m2 = 0; m2 <= 2; ++m2)
            for (int m3 = 0; m3 <= 2; ++m3) {
                // Tries the 27 sums of the strained vectors with factors 0, 1/2 and 1, and keeps
                // the greatest length that LIB_MINDIST returns for them as the zone radius.
                const Vec3 p = 0.5 * (static_cast<double>(m1) * bs[2] + static_cast<double>(m2) * bs[1] + static_cast<double>(m3) * bs[0]);
                rbz = std::max(rbz, norm(LIB_MINDIST(bs[0], bs[1], bs[2], p, 0)));
            }
    t.RBZ = rbz + 1e-10;
    // A multiplier of practically zero selects the default of 5 zone radii; with RBZ = 0.866 this
    // gives RTEI = 4.33.
    t.BZM = std::abs(bzm) <= 1e-10 ? 5.0 : bzm;
    t.RTEI = t.BZM * t.RBZ;
    const int nplw = static_cast<int>(gplw.size()) - 1;
    if (keyt == 1) {
        t.NTEI = nplw;
        for (int i = 0; i <= nplw; ++i)
            if (norm(strained(gplw[static_cast<std::size_t>(i)], on, strain)) > t.RTEI) {
                // The first vector outside the sphere ends the scan, which is valid only for a
                // list in ascending length. NTEI is then the index of the last vector inside; if
                // none lies outside, it stays at the last index.
                t.NTEI = i - 1;
                break;
            }
    } else {
        t.NTEI = nplw + 1;
    }
    engine::write_line(" # of (k+G)-terms in Fourier sums " + format_I(t.NTEI, 7));
    engine::write_line(" Brillouin zone radius calculated " + format_F(t.RBZ, 14, 7) + " 2pi/a");
    engine::write_line(" Teilor\"s sphere radius estimated " + format_F(t.RTEI, 14, 7) + " 2pi/a");
    // RTEI is in units of 2pi/par, so it is converted to a wave number before squaring. For RTEI =
    // 4.33 and par = 10 the energy is about 7.40 Ry.
    const double e = std::pow(2.0 * M_PI * t.RTEI / par, 2);
    engine::write_line(" Teilor\"s cutoff energy estimated " + format_F(e, 14, 7) + " Ry  ");
    engine::write_line("");
    return t;
}

}  // namespace lattice
