/*
 * Fits the impurity self-energy by a constant plus poles, orbital by orbital in the crdsys basis.
 * Moments of the occupied and the empty part each supply half of the poles of G, and LIB_SIGPOLES
 * turns these into poles of Sigma. The result goes back to the original basis as the constant
 * ImpLoc6 and, for each pole, four matrices that stand for the term R1 (z F - E)^-1 R2. SIGRAT
 * then compares occupations, broadens the poles and sums the terms on the frequency mesh. Only
 * with krat = 1 does that sum replace ImpMsb2, so the moments, the ImpLoc inputs and the solver's
 * arrays must be filled before the call.
 */
#include "qmc_fits/sigrat.h"

#include "engine/run_stop.h"
#include "harmonics/transform.h"
#include "numlib/cfinv.h"
#include "numlib/helpers.h"
#include "numlib/moment_fits.h"
#include "qmc_fits/sigma_poles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace qmc_fits {
namespace {

inline std::size_t z(long i) { return static_cast<std::size_t>(i); }

// Exponent form of `width` characters with `digits` mantissa digits below
// one, as 0.12345E+01 (the sign in front).
std::string exp_field(double x, int width, int digits) {
    char b[64];
    int ex = 0;
    long m = 0;
    const long scale = std::lround(std::pow(10.0, digits));
    if (x != 0.0 && std::isfinite(x)) {
        ex = static_cast<int>(std::floor(std::log10(std::fabs(x)))) + 1;
        m = std::lround(std::fabs(x) / std::pow(10.0, ex) * static_cast<double>(scale));
        // Rounding can carry the mantissa up to one: 9.999999 with 5 digits gives m = 100000,
        // which becomes 10000 with the exponent raised from 1 to 2, printed as 0.10000E+02.
        if (m >= scale) {
            m /= 10;
            ++ex;
        }
    }
    std::snprintf(b, sizeof b, "%s0.%0*ldE%+03d", x < 0 ? "-" : "", digits, m, ex);
    std::string s(b);
    return std::string(s.size() < static_cast<std::size_t>(width) ? z(width) - s.size() : 0, ' ') + s;
}

// The diagonal of an Ndim x Ndim matrix in the crdsys basis, and back.
std::vector<cplx> diagonal_in_basis(const cplx* m, int ndim, int kcrd) {
    // The transform works in place on a copy, so the caller's matrix keeps its values;
    // off-diagonal elements of the result are dropped.
    std::vector<cplx> t(m, m + ndim * ndim), d(z(ndim));
    harmonics::LIB_TRANSCUB(ndim, kcrd, ndim, kcrd, t);
    for (int i = 0; i < ndim; ++i) d[z(i)] = t[z(i * ndim + i)];
    return d;
}
void from_basis(const std::vector<double>& d, int ndim, int kcrd, cplx* out) {
    std::vector<cplx> t(z(ndim * ndim), 0.0);
    for (int i = 0; i < ndim; ++i) t[z(i * ndim + i)] = d[z(i)];
    // The negated kcrd asks the same routine for the way back. The whole matrix is copied out,
    // since a diagonal matrix need not stay diagonal in the other basis.
    harmonics::LIB_TRANSCUB(ndim, -kcrd, ndim, -kcrd, t);
    std::copy(t.begin(), t.end(), out);
}

// In-place inverse; false for a singular matrix.
bool invert(std::vector<cplx>& a, int n) {
    std::vector<int> ipiv(z(n));
    int info = 0;
    numlib::LIB_CFINV(n, a, n, ipiv, info);
    return info == 0;
}

}  // namespace

// bath may be null, and LIB_SIGPOLES then takes nothing off the residues. ImpLoc6 and ImpRat1 to
// ImpRat4 are written whatever krat is.
void SIGRAT(const QmcFile& f, const dmftmesh::FrequencyMeshes& meshes, ImpurityWorkArrays& w, const BathLevels* bath) {
    const ShellSettings& sh = f.shel;
    const int ndim = sh.Ndim(), nrat = sh.Nrat, npol = sh.npol, nmomx = sh.Nmomx, kcrd = sh.kcrd, L = sh.Lorb;
    const int nm = 2 * nmomx + 1;

    // Projection onto the crdsys basis.
    std::vector<double> momall(z(nm) * z(ndim)), momocc(momall.size()), level(z(ndim)), loc4(z(ndim)), loc5(z(ndim)),
        loc1sq(z(ndim));
    // Shifts k = -nmomx..nmomx to start at 0: with nmomx = 2, M(-1, 3) = 1 + 5 * 3 = 16.
    const auto M = [nm, nmomx](int k, int i) { return z((k + nmomx) + nm * i); };
    for (int k = -nmomx; k <= nmomx; ++k) {
        const auto a = diagonal_in_basis(&w.ImpMom1[w.mom(0, 0, k)], ndim, kcrd);
        const auto o = diagonal_in_basis(&w.ImpMom2[w.mom(0, 0, k)], ndim, kcrd);
        for (int i = 0; i < ndim; ++i) {
            momall[M(k, i)] = a[z(i)].real();
            momocc[M(k, i)] = o[z(i)].real();
        }
    }
    {
        const auto lv = diagonal_in_basis(sh.ImpLev.data(), ndim, kcrd);
        const auto l4 = diagonal_in_basis(w.ImpLoc4.data(), ndim, kcrd);
        const auto l5 = diagonal_in_basis(w.ImpLoc5.data(), ndim, kcrd);
        const auto l1 = diagonal_in_basis(w.ImpLoc1.data(), ndim, kcrd);
        for (int i = 0; i < ndim; ++i) {
            level[z(i)] = lv[z(i)].real();
            loc4[z(i)] = l4[z(i)].real();
            loc5[z(i)] = l5[z(i)].real();
            // LIB_SIGPOLES receives this as zq, where a value up to 1e-4 switches off the
            // conditions at 0. For kcrd = 2 the complex number itself is squared: 0.5i gives
            // -0.25, while the other branch squares the real part and gives 0.
            loc1sq[z(i)] = kcrd == 2 ? (l1[z(i)] * l1[z(i)]).real() : l1[z(i)].real() * l1[z(i)].real();
        }
    }

    // Green-function poles: the first half from the occupied moments (default
    // position -1), the second half from the empty ones (+1).
    std::vector<double> weight(z(std::max(nrat, 0)) * z(ndim), 0.0), pos(weight.size(), 0.0);
    const auto P = [nrat](int p, int i) { return z(p + nrat * i); };
    // LIB_RATMOM2 yields one pole for each half and LIB_RATMOM4 two, so kint = 1 and 2 leave no
    // choice of nrat.
    if (sh.kint == 1 && nrat != 2) engine::TERMINATE("Nrat should be 2");
    if (sh.kint == 2 && nrat != 4) engine::TERMINATE("Nrat should be 4");
    if (sh.kint == 3) {
        if (nrat != 6) engine::TERMINATE("Nrat should be 6");
        numlib::LIB_RATMOM();
    }
    if (sh.kint == 4 && nrat % 2 != 0) engine::TERMINATE("<SIGRAT>:: Nrat must be even for momn");
    for (int i = 0; i < ndim; ++i) {
        const auto occ = [&](int k) { return momocc[M(k, i)]; };
        const auto emp = [&](int k) { return momall[M(k, i)] - momocc[M(k, i)]; };
        if (sh.kint == 1) {
            numlib::LIB_RATMOM2(occ(0), occ(1), weight[P(0, i)], pos[P(0, i)], -1.0);
            numlib::LIB_RATMOM2(emp(0), emp(1), weight[P(1, i)], pos[P(1, i)], 1.0);
        } else if (sh.kint == 2) {
            numlib::LIB_RATMOM4(occ(0), occ(1), occ(2), occ(-1), weight[P(0, i)], weight[P(1, i)], pos[P(0, i)],
                                pos[P(1, i)], -1.0);
            numlib::LIB_RATMOM4(emp(0), emp(1), emp(2), emp(-1), weight[P(2, i)], weight[P(3, i)], pos[P(2, i)],
                                pos[P(3, i)], 1.0);
        } else if (sh.kint == 4 && nrat > 0) {
            // The evenness checked above makes the halves equal: nrat = 6 puts the occupied poles
            // in slots 0..2 and the empty ones in 3..5. Moments of order 0 to nmomx enter this
            // fit; order -1 is not used.
            const int h = nrat / 2;
            std::vector<double> m(z(nmomx + 1));
            for (int part = 0; part < 2; ++part) {
                for (int k = 0; k <= nmomx; ++k) m[z(k)] = part == 0 ? occ(k) : emp(k);
                int ierr = 0;
                numlib::LIB_RAPX(m, nrat - 1, std::span<double>(&weight[P(part * h, i)], z(h)),
                                 std::span<double>(&pos[P(part * h, i)], z(h)), h, ierr, part == 0 ? -1.0 : 1.0, 0);
                if (ierr >= 1) engine::TERMINATE("<SIGRAT>:: ERROR IN LIB_RAPX");
            }
        }
    }
    engine::write_line(" Green Function Pole Expansion Results:");
    engine::write_line(" iDeg  Pole     Position        Weight");
    for (int i = 0; i < ndim; ++i)
        for (int p = 0; p < nrat; ++p) {
            char line[96];
            std::snprintf(line, sizeof line, " %3d   %3d   %s   %s", i + 1, p + 1, exp_field(pos[P(p, i)], 12, 5).c_str(),
                          exp_field(weight[P(p, i)], 12, 5).c_str());
            engine::write_line(line);
            // Clipping comes after printing, so the table shows the fitted value. LIB_SIGPOLES
            // leaves a pole of weight 0 out of the fit.
            weight[P(p, i)] = std::max(0.0, weight[P(p, i)]);
        }

    // The bath's weight on each orbital of the crdsys basis: the diagonal of
    // V_b V_b^+ there.
    const int nbath = bath != nullptr ? static_cast<int>(bath->position.size()) : 0;
    // The couplings are read below as nbath columns of ndim elements, so another size would mix up
    // orbitals or run past the end.
    if (bath != nullptr && bath->coupling.size() != z(ndim) * z(nbath))
        engine::TERMINATE("<SIGRAT>:: the bath couplings do not match the shell");
    std::vector<HybridisationPoles> hybridisation(z(ndim));
    for (int b = 0; b < nbath; ++b) {
        std::vector<cplx> vv(z(ndim * ndim));
        for (int c = 0; c < ndim; ++c)
            for (int a = 0; a < ndim; ++a)
                vv[z(a + ndim * c)] = bath->coupling[z(a + ndim * b)] * std::conj(bath->coupling[z(c + ndim * b)]);
        const auto d = diagonal_in_basis(vv.data(), ndim, kcrd);
        for (int i = 0; i < ndim; ++i) {
            hybridisation[z(i)].position.push_back(bath->position[z(b)]);
            hybridisation[z(i)].weight.push_back(d[z(i)].real());
        }
    }

    // Rational self-energy, diagonal in the crdsys basis.
    std::vector<std::vector<double>> table(4, std::vector<double>(z(std::max(nrat, 0)) * z(ndim), 0.0));
    if (nrat >= 1)
        for (int i = 0; i < ndim; ++i) {
            int ns = 0;
            // ns is at most the number of poles passed in, so nrat slots are enough.
            std::vector<cplx> v(z(nrat)), zz(z(nrat));
            LIB_SIGPOLES(nrat, std::span<const double>(&pos[P(0, i)], z(nrat)),
                         std::span<const double>(&weight[P(0, i)], z(nrat)), level[z(i)], loc4[z(i)], loc5[z(i)],
                         loc1sq[z(i)], ns, v, zz, "orbital " + std::to_string(i + 1),
                         nbath > 0 ? &hybridisation[z(i)] : nullptr);
            for (int q = 0; q < nrat; ++q) {
                const bool pole = q < ns;
                // The residue is shared evenly between R1 and R2: v = 0.25 at position 2 gives 0.5
                // in both, and at z = 4 the term is 0.5 * 0.5 / (4 - 2) = 0.125. Slots from ns on
                // get zero couplings with E = F = 1, so they add nothing and can be inverted
                // except at z = 1.
                const double root = pole ? std::sqrt(std::abs(v[z(q)])) : 0.0;
                table[0][P(q, i)] = root;
                table[1][P(q, i)] = root;
                table[2][P(q, i)] = pole ? zz[z(q)].real() : 1.0;
                table[3][P(q, i)] = 1.0;
            }
        }
    // The constant term is the real diagonal of ImpLoc5 in the crdsys basis; its off-diagonal
    // elements there are lost.
    from_basis(loc5, ndim, kcrd, w.ImpLoc6.data());
    std::vector<double> occ0(z(ndim));
    for (int i = 0; i < ndim; ++i) occ0[z(i)] = momocc[M(0, i)];
    std::vector<cplx> occmat(z(ndim * ndim));
    from_basis(occ0, ndim, kcrd, occmat.data());
    std::vector<cplx>* rat[4] = {&w.ImpRat1, &w.ImpRat2, &w.ImpRat3, &w.ImpRat4};
    // LIB_SIGPOLES sorts by distance from zero and unused slots come last, so an npol below nrat
    // keeps the poles nearest zero.
    for (int p = 0; p < npol; ++p)
        for (int t = 0; t < 4; ++t) {
            std::vector<double> d(z(ndim));
            for (int i = 0; i < ndim; ++i) d[z(i)] = table[z(t)][P(p, i)];
            from_basis(d, ndim, kcrd, &(*rat[t])[w.at(0, 0, p)]);
        }

    // Occupation check three ways.
    {
        struct Moments {
            double n = 0.0, s = 0.0, l = 0.0;
        };
        const auto add = [&](Moments& m, int i, double value) {
            // Orbitals run through m = -L..L for the first spin, then for the second: with L = 2,
            // i = 6 is spin 1 and m = 6 % 5 - 2 = -1.
            const int spin = i / (2 * L + 1), mm = i % (2 * L + 1) - L;
            m.n += value;
            m.s += spin == 0 ? value : -value;
            m.l += mm * value;
        };
        Moments atomic, fit, integral;
        for (int i = 0; i < ndim; ++i) {
            add(atomic, i, w.ImpMom2[w.mom(i, i, 0)].real());
            add(fit, i, occmat[z(i * ndim + i)].real());
        }
        const int nmsm = w.nmsm;
        for (int i = 0; i < ndim && nmsm >= 0; ++i) {
            for (int j = 0; j <= nmsm; ++j) {
                const cplx zj = meshes.zfrq[z(j)];
                const double wt = meshes.sfrq[z(j)];
                // On the real axis the occupation is the spectral function -Im G / pi weighted
                // with the Fermi function.
                if (f.mesh.grid == 1) {
                    add(integral, i, w.ImpMsb1[w.at(i, i, j)].imag() / -std::numbers::pi * wt *
                                         numlib::LIB_FERMI(zj.real(), f.mesh.temp));
                } else if (std::abs(zj) >= 1e-10) {
                    // The slowly decaying 1/z tail is taken out of the frequency sum, and its
                    // known share of one half per orbital is added to the density below. Points
                    // near z = 0 are skipped because of the division.
                    add(integral, i, f.mesh.temp * 2.0 * wt * (w.ImpMsb1[w.at(i, i, j)].real() - (1.0 / zj).real()));
                }
            }
            if (f.mesh.grid == 2) integral.n += 0.5;
        }
        engine::write_line(" Atomic Density    Spin Moment   Orbital Moment");
        for (const auto& [m, label] : {std::pair{atomic, " ! Plane Atomic"}, std::pair{fit, " ! Rational Fit"},
                                       std::pair{integral, " ! Num.Integral"}})
            engine::write_line(" " + exp_field(m.n, 14, 7) + "   " + exp_field(m.s, 14, 7) + "   " +
                               exp_field(m.l, 14, 7) + label);
    }

    // Broadening of the self-energy poles.
    for (int p = 0; p < npol; ++p)
        for (int i = 0; i < ndim; ++i) w.ImpRat3[w.at(i, i, p)] -= cplx(0.0, sh.damp);

    // The rational self-energy on the mesh.
    const bool full = sh.verboc == 1, ratint = sh.krat == 1;
    if (full)
        engine::write_line("     Omega        Re(Gagf)       Re(Gsig)       Re(Gpol)       Re(SigW)       Re(SigP)      "
                           "Im(Gagf)       Im(Gsig)       Im(Gpol)       Im(SigW)       Im(SigP)");
    const std::size_t nn = z(ndim * ndim);
    std::vector<cplx> gsig(nn), sigp(nn), gpol(nn);
    const auto fail = [&](const std::string& what, int j, bool stored) {
        // With ratint the rational form replaces the solver's self-energy: a
        // pole that cannot be inverted must not drop out of it unseen.  The
        // Green matrices only enter the printed comparison.
        if (ratint && stored)
            engine::TERMINATE("<IMP_SIGRAT>:: singular " + what + " at mesh point " + std::to_string(j));
        engine::write_line(" <IMP_SIGRAT>:: Error in inversion program");
    };
    // In each pass gsig and the printed traces read ImpMsb2 before ratint overwrites it at the
    // end, so the comparison shows the solver's self-energy next to the rational one. Moving the
    // store up would compare the fit with itself.
    for (int j = 0; j <= w.nmsm; ++j) {
        const cplx zj = meshes.zfrq[z(j)];
        for (std::size_t e = 0; e < nn; ++e) sigp[e] = w.ImpLoc6[e];
        for (int b = 0; b < ndim; ++b)
            for (int a = 0; a < ndim; ++a)
                gsig[z(b * ndim + a)] = (a == b ? zj + f.shel.chem : cplx(0.0)) - sh.ImpLev[z(b * ndim + a)] -
                                        w.ImpMsb2[w.at(a, b, j)];
        if (!invert(gsig, ndim)) {
            // Zeros stand in for the failed inverse, so the printed trace holds no half-finished
            // numbers.
            fail("Green matrix", j, false);
            std::fill(gsig.begin(), gsig.end(), cplx(0.0));
        }
        // damp is already taken off the diagonal of ImpRat3, so in the crdsys basis each term is v
        // / (z - E + i damp). A nonzero damp keeps it finite for real z at the pole.
        for (int p = 0; p < npol && ndim >= 1; ++p) {
            const auto block = [&](const std::vector<cplx>& r) { return std::span<const cplx>(&r[w.at(0, 0, p)], nn); };
            // A failed term is left out of sigp as a whole. An unused slot does this at z = 1 with
            // damp = 0, but its couplings are zero, so it prints a line instead of ending the run.
            if (!add_pole_term(ndim, zj, block(w.ImpRat1), block(w.ImpRat2), block(w.ImpRat3), block(w.ImpRat4), sigp))
                fail("matrix of pole " + std::to_string(p + 1), j, pole_couples(block(w.ImpRat1), block(w.ImpRat2)));
        }
        for (int b = 0; b < ndim; ++b)
            for (int a = 0; a < ndim; ++a)
                gpol[z(b * ndim + a)] =
                    (a == b ? zj + f.shel.chem : cplx(0.0)) - sh.ImpLev[z(b * ndim + a)] - sigp[z(b * ndim + a)];
        if (!invert(gpol, ndim)) {
            fail("rational Green matrix", j, false);
            std::fill(gpol.begin(), gpol.end(), cplx(0.0));
        }
        if (full) {
            cplx tr[5] = {};
            for (int i = 0; i < ndim; ++i) {
                tr[0] += w.ImpMsb1[w.at(i, i, j)];
                tr[1] += gsig[z(i * ndim + i)];
                tr[2] += gpol[z(i * ndim + i)];
                tr[3] += w.ImpMsb2[w.at(i, i, j)];
                tr[4] += sigp[z(i * ndim + i)];
            }
            std::string line = " " + exp_field(f.mesh.grid == 1 ? zj.real() : zj.imag(), 14, 7);
            for (const cplx& t : tr) line += " " + exp_field(t.real(), 14, 7);
            for (const cplx& t : tr) line += " " + exp_field(t.imag(), 14, 7);
            engine::write_line(line);
        }
        // From here on ImpMsb2 at this mesh point holds the rational form, broadening included.
        if (ratint && ndim >= 1)
            for (int b = 0; b < ndim; ++b)
                for (int a = 0; a < ndim; ++a) w.ImpMsb2[w.at(a, b, j)] = sigp[z(b * ndim + a)];
    }
}

// Adds R1 (z F - E)^-1 R2 to sigma, with n by n matrices stored column by column. Inversion comes
// before the first write, so sigma is unchanged when false is returned. The parameter z hides the
// index helper of the same name, which is why indices are cast by hand here.
bool add_pole_term(int n, cplx z, std::span<const cplx> r1, std::span<const cplx> r2, std::span<const cplx> e,
                   std::span<const cplx> f, std::span<cplx> sigma) {
    const std::size_t nn = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    std::vector<cplx> mp(nn), tmp(nn);
    for (std::size_t k = 0; k < nn; ++k) mp[k] = z * f[k] - e[k];
    if (!invert(mp, n)) return false;
    // sigma += R1 * mp * R2
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            cplx s = 0.0;
            for (int c = 0; c < n; ++c) s += mp[static_cast<std::size_t>(c * n + a)] * r2[static_cast<std::size_t>(b * n + c)];
            tmp[static_cast<std::size_t>(b * n + a)] = s;
        }
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            cplx s = 0.0;
            for (int c = 0; c < n; ++c) s += r1[static_cast<std::size_t>(c * n + a)] * tmp[static_cast<std::size_t>(b * n + c)];
            sigma[static_cast<std::size_t>(b * n + a)] += s;
        }
    return true;
}

// Testing for exact zero works because unused slots are filled with zeros, which a linear change
// of basis keeps. One nonzero element in either matrix is enough, so a term may count as coupling
// even if its product would vanish.
bool pole_couples(std::span<const cplx> r1, std::span<const cplx> r2) {
    for (std::size_t k = 0; k < r1.size() && k < r2.size(); ++k)
        if (r1[k] != 0.0 || r2[k] != 0.0) return true;
    return false;
}

}  // namespace qmc_fits
