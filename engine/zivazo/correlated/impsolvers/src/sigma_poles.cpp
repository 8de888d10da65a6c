/*
 * Turns atomic Hubbard poles into a self-energy made of a constant plus simple poles. The two
 * public functions build the atomic poles and weights of each channel from amplitudes, and
 * fit_channel finds a rational function through the conditions they impose, then splits it into
 * poles. finish pads the channels to a common length, after which the poles are printed and
 * weights with a negative real part are zeroed. Numerical failures are passed back through the
 * failed flags, whereas inconsistent input ends the program.
 */
#include "impsolvers/sigma_poles.h"

#include "engine/run_stop.h"
#include "impurity/polynomials.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "numlib/dense_solvers.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace impsolvers {

using impurity::IMP_FOCKSET;
using impurity::IMP_POLYROOT;
using kernels::format_G;
using kernels::format_I;

namespace {

// Atomic poles of this weight or less are left out of the fit.
constexpr double kPoleWeight = 1e-4;
// A slope above this value selects the metallic form of the fit, which also imposes the
// low-frequency conditions.
constexpr double kMetallic = 1e-4;
// Tolerance of the consistency checks, and the distance from zero within which a pole is skipped
// when evaluating at w = 0.
constexpr double kCheck = 1e-6;

struct HubbardPole {
    double position;
    double weight;
};

// With npol = 0 the self-energy is the constant alone; this is a valid result and differs from
// failed.
struct Channel {
    int npol = 0;
    std::vector<cplx> weight, position;
    bool failed = false;
};

void warn(const std::string& text) { engine::write_line(" " + text); }

// Repeated multiplication gives exactly 1 for j = 0 even at w = 0, which the matrix rows of a pole
// at zero rely on.
cplx power(cplx w, int j) {
    cplx r(1.0, 0.0);
    for (int i = 0; i < j; ++i) r *= w;
    return r;
}

cplx poly(std::span<const cplx> c, cplx w) {
    cplx r{};
    // Horner's scheme from the highest coefficient down; c is in ascending order.
    for (std::size_t j = c.size(); j-- > 0;) r = r * w + c[j];
    return r;
}

// The index (from 1) of the last value within 1e-10 of the smallest.
int nearest_zero(const std::vector<double>& moduli) {
    double smallest = INFINITY;
    for (double m : moduli) smallest = std::min(smallest, m);
    // Stays 0 for an empty list or one without a finite value, which callers treat as an error.
    // Among equal values the last wins: {0.5, 2, 0.5} gives 3.
    int found = 0;
    for (std::size_t i = 0; i < moduli.size(); ++i)
        if (std::abs(moduli[i] - smallest) <= 1e-10) found = static_cast<int>(i) + 1;
    return found;
}

// Roots of a polynomial; a refused or broken-down search marks the channel
// as failed, an inaccurate one only warns.
std::vector<cplx> roots(int n, std::span<const cplx> c, bool& failed) {
    std::vector<cplx> r(static_cast<std::size_t>(std::max(n, 0)));
    if (n < 1) return r;
    const int status = IMP_POLYROOT(n, c, r, 1e-14);
    if (status != impurity::kRootsFound) {
        warn("Zeroes fail");
        // The roots are still returned, so the caller goes on and the flag reports the failure at
        // the end.
        if (status != impurity::kRootsInaccurate) failed = true;
    }
    return r;
}

// Coefficients of prod over the positions other than `skip` (ascending).
std::vector<cplx> product_without(const std::vector<cplx>& pos, std::size_t skip) {
    std::vector<cplx> others;
    for (std::size_t i = 0; i < pos.size(); ++i)
        if (i != skip) others.push_back(pos[i]);
    std::vector<cplx> c(others.size() + 1);
    // The empty product is 1, needed when a single pole is left.
    if (others.empty()) c[0] = 1.0;
    else IMP_FOCKSET(static_cast<int>(others.size()), others, c);
    return c;
}

// Atomic poles at one energy are one pole of G (at U = 0 every pole of the
// shell sits at the level): G then has no zero between them and the
// self-energy is the constant alone, where the fit's equations would be
// singular.
std::vector<HubbardPole> merged(const std::vector<HubbardPole>& hub) {
    std::vector<HubbardPole> out;
    for (const auto& h : hub) {
        auto same = std::find_if(out.begin(), out.end(), [&](const HubbardPole& o) { return std::abs(o.position - h.position) <= 1e-10; });
        if (same == out.end()) out.push_back(h);
        else same->weight += h.weight;
    }
    return out;
}

// Fits Sigma(w) = a(w)/b(w), with both polynomials of degree npol, as a linear system in their
// coefficients. The conditions are Sigma = w - eloc at each atomic pole and a pole of Sigma at the
// zeros of G, plus a normalisation. A metallic channel gives up one zero and imposes Sigma(0), the
// slope at 0 and the limit at infinity instead. The poles of the result are the roots of b.
Channel fit_channel(const std::vector<HubbardPole>& atomic, double eloc, double sig_zero, double sig_inf, double zqp) {
    Channel ch;
    const std::vector<HubbardPole> hub = merged(atomic);
    const int nhub = static_cast<int>(hub.size());
    // A single atomic pole leaves G without zeros, so there is nothing to fit.
    if (nhub <= 1) return ch;
    std::vector<double> moduli;
    std::vector<cplx> wpos;
    for (const auto& h : hub) {
        moduli.push_back(std::abs(h.position));
        wpos.emplace_back(h.position, 0.0);
    }
    if (nearest_zero(moduli) == 0) engine::TERMINATE("IHUBH0=0");

    // Zeros of G(w) = sum_k W_k / (w - w_k): the numerator's roots.
    std::vector<cplx> num(static_cast<std::size_t>(nhub), cplx{});
    for (std::size_t k = 0; k < hub.size(); ++k) {
        const std::vector<cplx> c = product_without(wpos, k);
        // Over the common denominator, term k contributes W_k times the product of the other (w -
        // w_i).
        for (std::size_t j = 0; j < c.size(); ++j) num[j] += hub[k].weight * c[j];
    }
    const std::vector<cplx> zeros = roots(nhub - 1, num, ch.failed);
    for (const cplx& z : zeros) {
        // Puts the real part of each root back into G; the result should vanish. A pole that
        // coincides with the root is left out of the sum to avoid dividing by zero.
        double g = 0.0;
        for (const auto& h : hub)
            if (std::abs(z.real() - h.position) > 1e-10) g += h.weight / (z.real() - h.position);
        if (std::abs(g) > kCheck)
            warn("Wrong zeroes " + kernels::list_directed_real(g) + " " + kernels::list_directed_complex(z));
    }
    std::vector<double> zmod;
    for (const cplx& z : zeros) zmod.push_back(std::abs(z.real()));
    // The zero nearest w = 0 is the one to give up, since a pole of Sigma there would conflict
    // with the finite Sigma(0) of a metallic channel.
    int given_up = nearest_zero(zmod);
    if (given_up == 0) engine::TERMINATE("IHUBG0=0");

    const bool metallic = zqp > kMetallic;
    // Zeros are numbered from 1 in the comparisons below, so 0 excludes none of them.
    if (!metallic) given_up = 0;
    // The degree makes the system square. With three atomic poles a metallic channel has npol = 3
    // and 8 unknowns, matched by 3 + 1 + 1 + 3 rows; an insulating one has npol = 2 and 6
    // unknowns, matched by 3 + 2 + 1 rows.
    const int npol = metallic ? nhub : nhub - 1;
    const int nunk = 2 * (npol + 1);
    std::vector<std::vector<cplx>> rows;
    std::vector<cplx> rhs;
    // Appends a row of zeros with right-hand side 0. The reference returned may dangle after the
    // next call, because rows can reallocate, so each row must be filled before another is
    // requested.
    auto row = [&]() -> std::vector<cplx>& {
        rows.emplace_back(static_cast<std::size_t>(nunk), cplx{});
        rhs.push_back(0.0);
        return rows.back();
    };
    for (const auto& h : hub) {
        auto& r = row();
        const cplx w(h.position, 0.0);
        for (int j = 0; j <= npol; ++j) {
            r[static_cast<std::size_t>(j)] = power(w, j);
            // The unknowns are a(0..npol) followed by b(0..npol); the row states a(w) - (w - eloc)
            // b(w) = 0.
            r[static_cast<std::size_t>(npol + 1 + j)] = -(w - eloc) * power(w, j);
        }
    }
    for (std::size_t l = 0; l < zeros.size(); ++l) {
        if (static_cast<int>(l) + 1 == given_up) continue;
        auto& r = row();
        // States b(z) = 0, which makes the zero of G a pole of Sigma.
        for (int j = 0; j <= npol; ++j) r[static_cast<std::size_t>(npol + 1 + j)] = -power(zeros[l], j);
    }
    {
        // Normalisation.  A metallic channel fixes b(0) = 1 (its rows set
        // Sigma(0) = a(0)/b(0)).  An insulating one has D(w) = b(M) prod (w - z_l)
        // over all its zeroes, and a zero of G at w = 0 (the half-filled
        // level) makes b(0) vanish: b(M) = 1 holds in every case.
        auto& r = row();
        r[static_cast<std::size_t>(npol + 1 + (metallic ? 0 : npol))] = 1.0;
        rhs.back() = 1.0;
    }
    if (metallic) {
        auto& r1 = row();
        r1[static_cast<std::size_t>(npol)] = 1.0;
        // The ratio of the leading coefficients is the limit at infinity: a(npol) = sig_inf *
        // b(npol).
        r1[static_cast<std::size_t>(2 * npol + 1)] = -sig_inf;
        auto& r2 = row();
        r2[0] = 1.0;
        // Since b(0) = 1, Sigma(0) is simply the coefficient a(0).
        rhs.back() = sig_zero;
        auto& r3 = row();
        r3[1] = 1.0;
        r3[static_cast<std::size_t>(npol + 2)] = -sig_zero;
        // With b(0) = 1 the derivative of a/b at zero is a(1) - Sigma(0) b(1), and a quasiparticle
        // weight zqp requires it to be 1 - 1/zqp; zqp = 0.5 gives a slope of -1.
        rhs.back() = 1.0 - 1.0 / zqp;
    }
    if (static_cast<int>(rows.size()) != 2 * npol + 2) engine::TERMINATE("Wrong iCon");
    std::vector<cplx> a(static_cast<std::size_t>(nunk * nunk));
    for (int i = 0; i < nunk; ++i)
        for (int j = 0; j < nunk; ++j)
            a[static_cast<std::size_t>(i + nunk * j)] = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    int ks = 0;
    numlib::LIB_CSIMQ(a, rhs, nunk, ks);
    if (ks > 0) {
        warn("Simq fails: " + kernels::list_directed_int(ks));
        ch.failed = true;
    }
    const std::vector<cplx> pa(rhs.begin(), rhs.begin() + npol + 1), pb(rhs.begin() + npol + 1, rhs.end());
    const cplx bn = pb[static_cast<std::size_t>(npol)];
    // The leading coefficient of b divides everything below. If it is zero the channel returns
    // failed and without poles.
    if (bn == cplx{}) {
        warn("Simq fails: " + kernels::list_directed_int(1));
        ch.failed = true;
        return ch;
    }
    const cplx sinf = pa[static_cast<std::size_t>(npol)] / bn;
    std::vector<cplx> q(static_cast<std::size_t>(npol + 1));
    // Scaling b to leading coefficient 1 leaves its roots unchanged and lets it be written as the
    // product of (w - pos).
    for (int j = 0; j <= npol; ++j) q[static_cast<std::size_t>(j)] = pb[static_cast<std::size_t>(j)] / bn;
    std::vector<cplx> pos = roots(npol, q, ch.failed);
    std::vector<cplx> res(static_cast<std::size_t>(npol));
    // Subtracting the constant cancels the highest power, leaving a numerator of degree npol - 1
    // to be shared among the poles.
    for (int j = 0; j < npol; ++j)
        res[static_cast<std::size_t>(j)] = (pa[static_cast<std::size_t>(j)] - sinf * pb[static_cast<std::size_t>(j)]) / bn;
    std::vector<cplx> m(static_cast<std::size_t>(npol * npol));
    for (int j = 0; j < npol; ++j) {
        const std::vector<cplx> c = product_without(pos, static_cast<std::size_t>(j));
        // Column j holds the product of the other (w - pos_i). Equating powers of w with res gives
        // the weights, and coinciding poles would make this matrix singular.
        for (int i = 0; i < npol; ++i) m[static_cast<std::size_t>(i + npol * j)] = c[static_cast<std::size_t>(i)];
    }
    std::vector<cplx> wgt = res;
    numlib::LIB_CSIMQ(m, wgt, npol, ks);
    if (ks > 0) {
        warn("Simq fails: " + kernels::list_directed_int(ks));
        ch.failed = true;
    }

    // Checks of the fit.
    auto ratio = [&](cplx w) { return poly(pa, w) / poly(pb, w); };
    // At w = 0 a pole close to zero would dominate the sum or divide by zero, so skip_small leaves
    // it out. The checks from here on only warn and do not set failed.
    auto pole_form = [&](cplx w, bool skip_small) {
        cplx s = sinf;
        for (int j = 0; j < npol; ++j) {
            if (skip_small && std::abs(pos[static_cast<std::size_t>(j)]) <= kCheck) continue;
            s += wgt[static_cast<std::size_t>(j)] / (w - pos[static_cast<std::size_t>(j)]);
        }
        return s;
    };
    if (metallic) {
        if (std::abs(ratio(0.0) - sig_zero) > kCheck) warn("Sigma(0) fails");
        if (std::abs(pole_form(0.0, true) - sig_zero) > kCheck) warn("Sigma(0) fails");
        // A term wgt/(w - b) has derivative -wgt/b^2 at zero, so the sum of wgt/b^2 must equal
        // 1/zqp - 1 and the remainder here should vanish.
        cplx slope = 1.0 / zqp - 1.0;
        for (int j = 0; j < npol; ++j) {
            const cplx b = pos[static_cast<std::size_t>(j)];
            if (std::abs(b) <= kCheck) continue;
            slope -= wgt[static_cast<std::size_t>(j)] / (b * b);
        }
        if (std::abs(slope) > kCheck) warn("Slope(0) fails");
    }
    for (const auto& h : hub) {
        const cplx w(h.position, 0.0);
        if (std::abs(ratio(w) - (w - eloc)) > kCheck) warn("Sigma(Whub) fails");
        if (std::abs(pole_form(w, false) - (w - eloc)) > kCheck) warn("Sigma(Whub) fails");
    }
    // An insulating channel has no row for sig_inf, so its limit follows from the other conditions
    // and is not compared.
    if (metallic && std::abs(sinf - sig_inf) > kCheck) warn("Sigma(oo) fails");
    for (std::size_t l = 0; l < zeros.size(); ++l) {
        if (static_cast<int>(l) + 1 == given_up) continue;
        // Sigma diverges at these points, so its inverse is tested against zero.
        if (std::abs(poly(pb, zeros[l]) / poly(pa, zeros[l])) > kCheck) warn("Sigma(Wgrn) fails");
    }

    // Exchange sort by |Re B|.
    for (int i = 0; i < npol - 1; ++i)
        for (int j = i + 1; j < npol; ++j)
            if (std::abs(pos[static_cast<std::size_t>(i)].real()) > std::abs(pos[static_cast<std::size_t>(j)].real())) {
                std::swap(pos[static_cast<std::size_t>(i)], pos[static_cast<std::size_t>(j)]);
                // Weights move together with their positions. Callers that keep only the first few
                // poles rely on this order to get those nearest to zero.
                std::swap(wgt[static_cast<std::size_t>(i)], wgt[static_cast<std::size_t>(j)]);
            }
    ch.npol = npol;
    ch.position = std::move(pos);
    ch.weight = std::move(wgt);
    return ch;
}

std::string part(double v) { return format_G(v, 12, 5); }

std::string pole_line(int j, cplx pos, cplx wgt) {
    return " " + format_I(j, 3) + "   (" + part(pos.real()) + "," + part(pos.imag()) + ")  (" + part(wgt.real()) + "," +
           part(wgt.imag()) + ")";
}

// Pads every channel to the largest pole count and drops weights with a
// negative real part after they were printed.
void finish(SigmaPoles& out, std::vector<Channel>& ch) {
    out.npole = 0;
    for (const auto& c : ch) {
        out.npole = std::max(out.npole, c.npol);
        // One failed channel marks the whole result, while channel_failed records which one it
        // was.
        out.failed = out.failed || c.failed;
        out.channel_failed.push_back(c.failed);
    }
    for (auto& c : ch) {
        // Padding has weight 0 and so adds nothing to a pole sum; position 1 is just a finite
        // filler.
        c.position.resize(static_cast<std::size_t>(out.npole), cplx(1.0, 0.0));
        c.weight.resize(static_cast<std::size_t>(out.npole), cplx{});
        for (int j = c.npol; j < out.npole; ++j) {
            c.position[static_cast<std::size_t>(j)] = cplx(1.0, 0.0);
            c.weight[static_cast<std::size_t>(j)] = 0.0;
        }
        out.position.push_back(c.position);
        out.weight.push_back(c.weight);
    }
}

// A dropped pole keeps its place with weight 0, so the pole count and positions stay valid for
// callers that take square roots of the weights.
void drop_negative(std::vector<cplx>& w) {
    for (auto& v : w)
        if (v.real() < 0.0) v = 0.0;
}

}  // namespace

// Builds the atomic poles of each group and spin from the pair amplitudes and fits one channel for
// each. Channels are stored with the groups running fastest within a spin, the order in which
// callers index them.
SigmaPoles IMP_HUB1SIG_PSIK(const CrfShell& shell, const RepTable<double>& eloc, double upar, double jpar,
                            const RepTable<double>& sig_zero, const RepTable<double>& sig_inf,
                            const RepTable<double>& zqp, const PairTable<double>& psik) {
    const ConfigurationTable t(shell, false);
    (void)pair_energies(t, eloc, upar, jpar);  // the pass over the pairs with its checks
    const int nrep = t.nrep(), nspin = t.nspin(), nmax = t.nmax();
    std::vector<Channel> channels;
    for (int s = 1; s <= nspin; ++s)
        for (int r = 1; r <= nrep; ++r) {
            const int d = t.deg(r);
            // Weights are collected by n, the electrons of the same spin, and m, those of the
            // other; n runs fastest.
            std::vector<double> W(static_cast<std::size_t>((nmax + 1) * (nmax + 1)), 0.0);
            for (int p = 1; p <= t.listed(); ++p) {
                const int nr = t.occ(p, r);
                // A full group cannot accept another electron, so it has no configuration to go
                // to.
                if (nr >= d) continue;
                const int pp = t.plus(p, r);
                const int n = t.electrons(p);
                for (int q = 1; q <= t.ncnf0(); ++q) {
                    const int m = t.electrons(q);
                    // The first index of psik belongs to spin 1, so for the second spin the two
                    // indices swap roles.
                    const double a = s == 1 ? psik(p, q) : psik(q, p);
                    const double ap = s == 1 ? psik(pp, q) : psik(q, pp);
                    // Both the state before and the one after adding the electron contribute. (d -
                    // nr)/d is the share of states in which a given orbital is empty: 1/2 for d =
                    // 2 and nr = 1.
                    W[static_cast<std::size_t>(n + (nmax + 1) * m)] +=
                        t.degen(p) * static_cast<double>(d - nr) / d * t.degen(q) * (a * a + ap * ap);
                }
            }
            std::vector<HubbardPole> hub;
            for (int n = 0; n <= nmax; ++n)
                for (int m = 0; m <= (nspin == 2 ? nmax : 0); ++m) {
                    const double w = W[static_cast<std::size_t>(n + (nmax + 1) * m)];
                    // The pole is the energy of adding an electron to n of the same and m of the
                    // other spin: eloc = -2, upar = 4, jpar = 1 and n = m = 1 give -2 + 8 - 1 = 5.
                    if (w > kPoleWeight) hub.push_back({eloc(r, s) + upar * (n + m) - jpar * n, w});
                }
            if (hub.empty()) engine::TERMINATE("Nhub=0, Check Psik");
            if (static_cast<int>(hub.size()) > shell.ndeg) engine::TERMINATE("Nhub>Ndeg");
            channels.push_back(fit_channel(hub, eloc(r, s), sig_zero(r, s), sig_inf(r, s), zqp(r, s)));
        }
    SigmaPoles out;
    finish(out, channels);
    for (int s = 1; s <= nspin; ++s)
        for (int r = 1; r <= nrep; ++r) {
            auto& w = out.weight[static_cast<std::size_t>((s - 1) * nrep + r - 1)];
            const auto& b = out.position[static_cast<std::size_t>((s - 1) * nrep + r - 1)];
            engine::write_line(" Self-Energy Pole Expansion for iRep, iSpin " + format_I(r, 2) + "  " + format_I(s, 2));
            engine::write_line(" Pole            Position                      Weight");
            for (int j = 1; j <= out.npole; ++j)
                engine::write_line(pole_line(j, b[static_cast<std::size_t>(j - 1)], w[static_cast<std::size_t>(j - 1)]));
            // Comes after the printing, so the listing still shows the weights as fitted.
            drop_negative(w);
        }
    return out;
}

// The same construction for a fully degenerate shell, where the electron count l alone labels a
// configuration and one channel results.
SigmaPoles IMP_HUB1SIG_PROB(int ndeg, double eloc, double upar, std::span<const double> binom, double sig_zero,
                            double sig_inf, double zqp, std::span<const double> psin) {
    const int n = ndeg;
    if (n <= 0) engine::TERMINATE("Nhub=0, Check probabilities");
    std::vector<HubbardPole> hub;
    for (int l = 0; l <= n - 1; ++l) {
        const double a = psin[static_cast<std::size_t>(l)], ap = psin[static_cast<std::size_t>(l + 1)];
        // The factor is n-1 over l, the ways to place l electrons in the other orbitals; for n = 4
        // and l = 1 it is 3, read from index 1 + 5 * 3 = 16. If the squared amplitudes are
        // normalised over all states, the weights add up to 1.
        const double w = (a * a + ap * ap) * binom[static_cast<std::size_t>(l) + static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n - 1)];
        if (w > kPoleWeight) hub.push_back({eloc + l * upar, w});
    }
    if (hub.empty()) engine::TERMINATE("Nhub=0, Check probabilities");
    if (static_cast<int>(hub.size()) > ndeg) engine::TERMINATE("Nhub>Ndeg");
    std::vector<Channel> channels{fit_channel(hub, eloc, sig_zero, sig_inf, zqp)};
    SigmaPoles out;
    finish(out, channels);
    // A single atomic pole yields no expansion, so no table is printed.
    if (hub.size() > 1) {
        engine::write_line(" Self-Energy Pole Expansion Results:");
        engine::write_line(" Pole            Position                      Weight");
        for (int j = 1; j <= out.npole; ++j)
            engine::write_line(pole_line(j, out.position[0][static_cast<std::size_t>(j - 1)],
                                         out.weight[0][static_cast<std::size_t>(j - 1)]));
    }
    drop_negative(out.weight[0]);
    return out;
}

}  // namespace impsolvers
