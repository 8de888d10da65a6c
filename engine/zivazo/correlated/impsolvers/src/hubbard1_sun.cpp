/*
 * Solves a shell of ndeg equivalent orbitals in the atomic limit, where a configuration is just
 * its electron number n. IMP_SUNHUB1 turns level energies into probabilities per state, takes the
 * charge and the one-pole parameters from them, and then forms self-energy and Green function on
 * the mesh. IMP_SUNHUB1_GRFZ does the last step at one frequency with given probabilities.
 * Binomial coefficients count the states throughout, and each table must be read with the order it
 * was built for.
 */
#include "impsolvers/hubbard1.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "numlib/helpers.h"

#include <algorithm>
#include <cmath>

namespace impsolvers {

using kernels::format_G;
using kernels::format_I;

namespace {

std::vector<double> binomial_table(int n) {
    std::vector<double> b(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1), 0.0);
    numlib::LIB_BINOMTAB(b, n);
    return b;
}

// The lower index k runs fastest: in a table of order 3, 3 over 1 sits at 1 + 4 * 3 = 13. A
// different n would give the wrong stride, and nothing checks the range.
double choose(std::span<const double> b, int n, int m, int k) {  // m over k, table of order n
    return b[static_cast<std::size_t>(k) + static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(m)];
}

// The addition energy of the (n+1)-th electron, formed around the middle of
// the shell as the solvers form it.
double addition_energy(int ndeg, double eloc, double upar, int n) {
    // Equals eloc + upar * n: with 6 orbitals, upar 2, eloc -5 and n = 2, mid is 2.5 and the sum
    // is -1 + 0 = -1.
    const double mid = (ndeg - 1) / 2.0;
    return upar * (n - mid) + (eloc + upar * mid);
}

}  // namespace

// a[n] + mu0 is the energy of the step from n to n + 1 electrons. The scan stops at the first
// positive step: steps of -3, -1, 1, 3 return 1, and a positive first step returns -1. Entry ndeg
// is read too, so a needs ndeg + 1 values.
int sun_last_free_shell(int ndeg, std::span<const double> a, double mu0) {
    int last = -1;
    for (int n = 0; n <= ndeg; ++n) {
        if (a[static_cast<std::size_t>(n)] + mu0 > 0.0) break;
        last = n;
    }
    return last;
}

// The crystal-field formulas with jpar zero, in terms of the filling nu per orbital. For 10
// orbitals, upar 2 and zhub = ztot = 5, nu is 0.5, the shift 9, the coupling 1 and the level eloc
// + 9.
SunOnePole sun_one_pole(int ndeg, double upar, double eloc, double zhub, double ztot) {
    const double nu = zhub / ndeg;
    SunOnePole p;
    p.shift = upar * (ztot - nu);
    p.coupling = upar * std::sqrt(std::abs(nu * (1.0 - nu)));
    p.level = eloc + upar * (ztot + nu - 1.0);
    return p;
}

// Builds the weights from ratios of neighbouring levels, so only energy steps enter and no total
// energies. temp must be positive, as it divides every step. The result is per state; g holds the
// number of states of each level.
std::vector<double> sun_boltzmann_probabilities(int ndeg, std::span<const double> a, double mu0, double temp,
                                                std::span<const double> g, std::string_view failure) {
    const int N = ndeg;
    auto u = [](int n) { return static_cast<std::size_t>(n); };
    std::vector<double> x(u(N + 1), 0.0);
    // The starting level gets weight 1, and normalising later removes this choice; a result of -1
    // starts at the empty shell.
    const int m = std::max(sun_last_free_shell(N, a, mu0), 0);
    x[u(m)] = 1.0;
    // Going down, the step is undone and enters with a plus sign; going up, it enters with a minus
    // sign.
    for (int n = m; n >= 1; --n) x[u(n - 1)] = x[u(n)] * numlib::LIB_EXPCUT((a[u(n - 1)] + mu0) / temp);
    for (int n = m; n <= N - 1; ++n) x[u(n + 1)] = x[u(n)] * numlib::LIB_EXPCUT(-(a[u(n)] + mu0) / temp);
    double z = 0.0;
    for (int n = 0; n <= N; ++n) z += g[u(n)] * x[u(n)];
    for (auto& v : x) v /= z;
    double check = 0.0;
    for (int n = 0; n <= N; ++n) check += g[u(n)] * x[u(n)];
    // Written as a negated test so that a NaN sum, for which every comparison is false, stops the
    // run as well.
    if (!(std::abs(check - 1.0) <= 1e-10)) engine::TERMINATE(failure);
    return x;
}

// Sums the transitions from n to n + 1 electrons. ndeg - 1 over n counts the fillings of the other
// orbitals, for example 10 for n = 2 of 6. binom must be of order ndeg, and pn needs ndeg + 1
// entries.
cplx sun_atomic_green(int ndeg, double eloc, double upar, std::span<const double> pn, std::span<const double> binom,
                      cplx z) {
    cplx g{};
    for (int n = 0; n <= ndeg - 1; ++n)
        g += choose(binom, ndeg, ndeg - 1, n) * (pn[static_cast<std::size_t>(n)] + pn[static_cast<std::size_t>(n + 1)]) *
             guarded_inverse(z - addition_energy(ndeg, eloc, upar, n));
    return g;
}

// fixed must cover 0 to ndeg and delta each mesh point. pn is input as well as output when entries
// are kept or fixed. tpar is only printed and has no part in the solution.
void IMP_SUNHUB1(int ndeg, double tpar, double upar, double eloc, std::span<const cplx> delta, std::vector<double>& pn,
                 std::vector<double>& pn_aux, std::span<const int> fixed, int keep, const KernelMesh& mesh,
                 SunHubbard1Out& out, std::string_view sum_rule_failure) {
    const int N = ndeg;
    // The filling per orbital divides by N, so an empty shell has to stop here.
    if (N < 1)
        engine::stop_in("IMP_SUNHUB1", {"The shell has " + std::to_string(N) + " spin-orbitals; at least one is needed."},
                        "<IMP_SUNHUB1>:: Wrong degeneracy");
    const double T = mesh.temp;
    if (T < 0.0) engine::stop_in("IMP_SUNHUB1", {"The temperature is negative."}, "<IMP_SUNHUB1>:: Normalization error");
    out.en.assign(static_cast<std::size_t>(N + 1), 0.0);
    // Each pair of electrons costs upar: with eloc -2, upar 1 and n = 3 the energy is -6 + 3 = -3.
    for (int n = 0; n <= N; ++n) out.en[static_cast<std::size_t>(n)] = n * eloc + upar / 2.0 * n * (n - 1.0);
    const std::vector<double> b = binomial_table(N);
    auto states = [&](int n) { return choose(b, N, N, n); };

    engine::write_line(" Solving impurity model:");
    engine::write_line(" Temp = " + format_G(T, 12, 5));
    engine::write_line(" Upar = " + format_G(upar, 12, 5));
    engine::write_line(" Tpar = " + format_G(tpar, 12, 5));
    engine::write_line(" Ndeg = " + format_I(N, 5));
    engine::write_line(" " + std::string(mesh.count_label) + " = " + format_I(mesh.nmsc, 5));

    // Boltzmann weights.  At T = 0 the rule of the crystal-field form: the
    // lowest level and every level reached from it by steps of at most 1e-5.
    std::vector<double> x(static_cast<std::size_t>(N + 1), 0.0), g(static_cast<std::size_t>(N + 1));
    for (int n = 0; n <= N; ++n) g[static_cast<std::size_t>(n)] = states(n);
    if (T > 0.0) {
        // The same splitting around the middle as in addition_energy, so the weights and the poles
        // of the Green function use the same steps.
        const double mid = (N - 1) / 2.0;
        std::vector<double> a(static_cast<std::size_t>(N + 1));
        for (int n = 0; n <= N; ++n) a[static_cast<std::size_t>(n)] = upar * (n - mid);
        x = sun_boltzmann_probabilities(N, a, eloc + upar * mid, T, g, sum_rule_failure);
    } else {
        x = boltzmann_weights(out.en, g, 0.0, sum_rule_failure);
    }

    // Resizing keeps the entries already there, which the kept and fixed cases rely on; added ones
    // are zero.
    pn.resize(static_cast<std::size_t>(N + 1), 0.0);
    if (keep == 0)
        for (int n = 0; n <= N; ++n)
            if (fixed[static_cast<std::size_t>(n)] == 0) pn[static_cast<std::size_t>(n)] = x[static_cast<std::size_t>(n)];
    double sum = 0.0;
    for (int n = 0; n <= N; ++n) sum += states(n) * pn[static_cast<std::size_t>(n)];
    // Without a positive sum the number of all states, 64 for 6 orbitals, is the divisor. Fixed
    // entries are rescaled along with the rest.
    const double norm = sum > 0.0 ? sum : std::pow(2.0, N);
    for (auto& v : pn) v /= norm;
    pn_aux.assign(static_cast<std::size_t>(N + 1), 0.0);

    out.zhub = 0.0;
    for (int n = 0; n <= N; ++n) out.zhub += n * states(n) * pn[static_cast<std::size_t>(n)];
    // The solved charge serves as both arguments, so the shift becomes upar * (zhub - zhub / N).
    const SunOnePole pole = sun_one_pole(N, upar, eloc, out.zhub, out.zhub);
    out.low_shift = pole.shift;
    out.low_coup_a = out.low_coup_b = pole.coupling;
    out.low_level = pole.level;
    out.low_weight = 1.0;

    const int nmsc = mesh.nmsc;
    // An nmsc of -1 gives empty arrays, and the loop below doesn't run.
    out.gimp.assign(static_cast<std::size_t>(std::max(nmsc + 1, 0)), cplx{});
    out.sigma = out.gimp;
    double msum = 0.0;
    for (int k = 0; k <= nmsc; ++k) {
        const cplx z = mesh.z[static_cast<std::size_t>(k)];
        const cplx gat = sun_atomic_green(N, eloc, upar, pn, b, z);
        const cplx sig = atomic_self_energy(z, eloc, gat);
        out.sigma[static_cast<std::size_t>(k)] = sig;
        out.gimp[static_cast<std::size_t>(k)] = guarded_inverse(z - eloc - sig - delta[static_cast<std::size_t>(k)]);
        // 1/z is subtracted to tame the tail of G, and a point at zero is skipped since it can't
        // be inverted.
        if (std::abs(z) > 1e-14)
            msum += 2.0 * T * mesh.w[static_cast<std::size_t>(k)] * (out.gimp[static_cast<std::size_t>(k)].real() - (1.0 / z).real());
    }
    // The 0.5 per orbital restores the subtracted 1/z; the factor 2 for the negative frequencies
    // is already in msum.
    out.zsum = N * (0.5 + msum);

    engine::write_line(" f     <Xn>     n     <En>");
    double xsum = 0.0;
    for (int n = 0; n <= N; ++n) {
        // The weight of the whole n-electron level, not of one state, so the column adds up to
        // Xsum.
        const double xn = states(n) * pn[static_cast<std::size_t>(n)];
        xsum += xn;
        engine::write_line(" " + fit_I(fixed[static_cast<std::size_t>(n)], 1) + " " + value_text(xn) + " " + fit_I(n, 3) +
                           " " + value_text(out.en[static_cast<std::size_t>(n)]));
    }
    engine::write_line(" Xsum =" + format_G(xsum, 12, 5));
    engine::write_line(" Zhub = " + format_G(out.zhub, 12, 5) + "; Zsum = " + format_G(out.zsum, 12, 5) + "; Ztot = " +
                       format_G(out.zhub, 12, 5));
    const double sig0 = nmsc >= 0 ? out.sigma[0].real() : 0.0;
    const double sigi = nmsc >= 0 ? out.sigma[static_cast<std::size_t>(nmsc)].real() : 0.0;
    engine::write_line(" Eloc = " + format_G(eloc, 12, 5) + "; Sig0 = " + format_G(sig0, 12, 5) + "; SigI = " +
                       format_G(sigi, 12, 5));
}

// pn is used without normalising it and must belong to the same ndeg; en is rebuilt for the
// caller.
void IMP_SUNHUB1_GRFZ(int ndeg, std::vector<double>& en, double upar, double eloc, cplx z, cplx delta, cplx& green,
                      cplx& sigma, std::span<const double> pn) {
    const int N = ndeg;
    en.assign(static_cast<std::size_t>(std::max(N + 1, 0)), 0.0);
    for (int n = 0; n <= N; ++n) en[static_cast<std::size_t>(n)] = n * eloc + 0.5 * upar * n * (n - 1.0);
    cplx gat{};
    // The temporary table lives until the call has returned, so the span onto it stays valid.
    // Without orbitals gat stays zero, the self-energy is zero, and green reduces to the inverse
    // of z - delta - eloc.
    if (N >= 1) gat = sun_atomic_green(N, eloc, upar, pn, binomial_table(N), z);
    sigma = atomic_self_energy(z, eloc, gat);
    green = guarded_inverse(z - delta - eloc - sigma);
}

}  // namespace impsolvers
