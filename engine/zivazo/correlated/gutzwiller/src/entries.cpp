#include "gutzwiller/kernels.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace gutzwiller {

namespace {

using Index = std::size_t;

// The orbitals of a shell in label order, with the scaled kinetic terms.
struct Ordered {
    std::vector<int> lab;
    std::vector<double> e, n, S;
};

double root_nn(double n, float clamp) { return std::max(static_cast<double>(clamp), std::sqrt(n * (1.0 - n))); }

Ordered order_by_label(int norb, std::span<const int> lab, std::span<const double> e, std::span<const double> n,
                       const char* routine) {
    Ordered o;
    for (int l = 1; l <= 1000 && static_cast<int>(o.lab.size()) < norb; ++l)
        for (int i = 0; i < norb && static_cast<int>(o.lab.size()) < norb; ++i)
            if (lab[static_cast<Index>(i)] == l) {
                o.lab.push_back(l);
                o.e.push_back(e[static_cast<Index>(i)]);
                o.n.push_back(n[static_cast<Index>(i)]);
            }
    // The impurity step refuses such shells by name before it gets here.
    if (static_cast<int>(o.lab.size()) < norb)
        engine::stop_in(routine, {"A degeneracy label lies outside 1 ... 1000."});
    for (Index k = 0; k < o.lab.size(); ++k) o.S.push_back(0.5 * o.e[k] / root_nn(o.n[k], 1.0e-4f));
    return o;
}

// The energy correction, the level shifts and the results in the caller's order.
void finish(const Ordered& o, int norb, std::span<const int> lab, std::span<const double> Rp,
            std::span<const double> lam, std::span<double> R, std::span<double> D, double& E) {
    for (Index k = 0; k < o.lab.size(); ++k) E -= 2.0 * Rp[k] * o.S[k] * root_nn(o.n[k], 1.0e-4f);
    for (Index k = 0; k < o.lab.size(); ++k) {
        const double Dp = o.S[k] * Rp[k] * (2.0 * o.n[k] - 1.0) / root_nn(o.n[k], 2.0e-4f) + lam[k];
        for (int i = 0; i < norb; ++i)
            if (lab[static_cast<Index>(i)] == o.lab[k]) {
                R[static_cast<Index>(i)] = Rp[k];
                D[static_cast<Index>(i)] = Dp;
            }
    }
}

}  // namespace

namespace {

void run_sun(const GuzSettings& s, std::span<const int> lab, std::span<const double> e, std::span<const double> n,
             std::span<double> R, std::span<double> D, double& E, int& status) {
    status = kGuzOk;
    const int norb = s.num_orb;
    const Ordered o = order_by_label(norb, lab, e, n, "gw_run_sun");
    std::vector<double> lam(static_cast<Index>(norb)), Rp(static_cast<Index>(norb));
    gw_sub_grp(s, norb, o.lab, o.n, o.S, s.p[0], s.n_lo, s.n_hi, lam, Rp, E, status);
    if (status >= 1) return;
    finish(o, norb, lab, Rp, lam, R, D, E);
}

void run_crf(GuzSettings& s, std::span<const int> lab, std::span<const double> e, std::span<const double> n,
             std::span<double> R, std::span<double> D, double& E, int& status) {
    status = kGuzOk;
    const int norb = s.num_orb;
    const Ordered o = order_by_label(norb, lab, e, n, "gw_run_crf");
    std::int64_t count = 0;
    for (int N = s.n_lo; N <= s.n_hi; ++N) count += pick(N, norb);
    s.num_config = static_cast<int>(count);
    std::vector<double> lam(static_cast<Index>(norb)), Rp(static_cast<Index>(norb)),
        psi(static_cast<Index>(s.num_config));
    gw_sub(s, norb, s.num_config, o.lab, o.n, o.S, s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.n_lo, s.n_hi, lam, psi,
           E, status);
    if (status >= 1) return;
    gw_make_R(norb, s.n_lo, s.n_hi, s.num_config, Rp, psi, o.n);
    finish(o, norb, lab, Rp, lam, R, D, E);
}

// An orbital that is empty or full to the clamp of the scaled kinetic term
// (sqrt(n (1 - n)) at most 1e-4) carries no charge fluctuation: the
// Gutzwiller projector leaves it alone, R = 1, and it needs no level shift.
// Handed to the multiplier searches it makes their Jacobian singular (its
// multiplier has nothing to hold), and they fail in every iteration even
// at U = 0.  Such orbitals are taken out; the searches run on the others
// with the particle numbers less the full orbitals' count, under labels
// renumbered 1 ... G in their order; a full orbital adds its density-
// density energy U (Nf (Nf - 1) / 2 + Nf n) with the rest's charge n and
// its Hartree field U Nf to the rest's level shifts.
bool frozen(double n) { return gw_frozen(n); }

template <class Run>
void run_active(GuzSettings s, std::span<const int> lab, std::span<const double> e, std::span<const double> n,
                std::span<double> R, std::span<double> D, double& E, int& status, Run run) {
    const int norb = s.num_orb;
    std::vector<Index> active;
    int full = 0;
    for (int i = 0; i < norb; ++i) {
        const double ni = n[static_cast<Index>(i)];
        if (!frozen(ni))
            active.push_back(static_cast<Index>(i));
        else if (ni > 0.5)
            ++full;
    }
    if (static_cast<int>(active.size()) == norb) {
        run(s, lab, e, n, R, D, E, status);
        return;
    }
    status = kGuzOk;
    std::vector<int> lab_a, seen;
    std::vector<double> e_a, n_a, R_a(active.size()), D_a(active.size());
    double n_rest = 0.0;
    for (Index i : active) {
        const auto at = std::find(seen.begin(), seen.end(), lab[i]);
        if (at == seen.end()) seen.push_back(lab[i]);
        lab_a.push_back(static_cast<int>(std::find(seen.begin(), seen.end(), lab[i]) - seen.begin()) + 1);
        e_a.push_back(e[i]);
        n_a.push_back(n[i]);
        n_rest += n[i];
    }
    double E_a = 0.0;
    if (!active.empty()) {
        s.num_orb = static_cast<int>(active.size());
        s.n_lo = std::max(0, s.n_lo - full);
        s.n_hi = std::min(s.num_orb, s.n_hi - full);
        run(s, lab_a, e_a, n_a, R_a, D_a, E_a, status);
        if (status >= 1) {
            E = E_a;
            return;
        }
    }
    for (int i = 0; i < norb; ++i) {
        R[static_cast<Index>(i)] = 1.0;
        D[static_cast<Index>(i)] = 0.0;
    }
    // The full orbitals' Hartree field on the rest; the energy correction
    // of a frozen orbital is its R e = e, as the clamped formula gives.
    for (Index k = 0; k < active.size(); ++k) {
        R[active[k]] = R_a[k];
        D[active[k]] = D_a[k] + s.p[0] * full;
    }
    E = E_a + s.p[0] * (0.5 * full * (full - 1) + full * n_rest);
    for (int i = 0; i < norb; ++i)
        if (frozen(n[static_cast<Index>(i)])) E -= e[static_cast<Index>(i)];
}

}  // namespace

void gw_run_sun(const GuzSettings& s, std::span<const int> lab, std::span<const double> e,
                std::span<const double> n, std::span<double> R, std::span<double> D, double& E, int& status) {
    run_active(s, lab, e, n, R, D, E, status,
               [](GuzSettings& t, std::span<const int> l, std::span<const double> x, std::span<const double> y,
                  std::span<double> r, std::span<double> d, double& en, int& st) { run_sun(t, l, x, y, r, d, en, st); });
}

void gw_run_crf(GuzSettings& s, std::span<const int> lab, std::span<const double> e, std::span<const double> n,
                std::span<double> R, std::span<double> D, double& E, int& status) {
    int config = 0;
    run_active(s, lab, e, n, R, D, E, status,
               [&config](GuzSettings& t, std::span<const int> l, std::span<const double> x, std::span<const double> y,
                         std::span<double> r, std::span<double> d, double& en, int& st) {
                   run_crf(t, l, x, y, r, d, en, st);
                   config = t.num_config;
               });
    // The shared count is that of the configurations the kernel ran over.
    s.num_config = config;
}

bool gw_frozen(double n) { return std::sqrt(std::max(0.0, n * (1.0 - n))) <= static_cast<double>(1.0e-4f); }

double gw_fermi(double x) {
    if (x > 12.0) return 0.0;
    if (x < -12.0) return 1.0;
    return 1.0 / (std::exp(x) + 1.0);
}

double gw_semicirc(double x) {
    if (x < -1.0) return 0.0;
    if (x > 1.0) return 1.0;
    const double half_pi = static_cast<double>(1.5707963705062866f), pi = static_cast<double>(3.1415927410125732f);
    return (x * std::sqrt(1.0 - x * x) + half_pi + std::asin(x)) / pi;
}

float gw_random(int& idum) {
    constexpr int kModulus = 1073741822;
    static int table[55];
    static int j = 55, k = 24;
    static bool seeded = false;
    auto step = [&] {
        table[j - 1] = (table[j - 1] + table[k - 1]) % kModulus;
        j = j == 1 ? 55 : j - 1;
        k = k == 1 ? 55 : k - 1;
        return static_cast<float>(static_cast<double>(table[j - 1]) * 0x1p-30);
    };
    if (!seeded) {
        if (idum == 0) kernel_stop({"use nonzero value of idum"});
        idum = std::abs(idum % kModulus);
        table[0] = 871871;
        // Any fill that depends only on the seed serves.
        long long x = idum;
        for (int i = 1; i < 55; ++i) {
            x = (x * 48271 + 12345) % kModulus;
            table[i] = static_cast<int>(x);
        }
        seeded = true;
        for (int i = 0; i < 1258; ++i) (void)step();
    }
    return step();
}

}  // namespace gutzwiller
