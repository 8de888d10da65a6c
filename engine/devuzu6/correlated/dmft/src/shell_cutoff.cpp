#include "dmft_pass/shell_cutoff.h"

#include "engine/run_stop.h"

#include <cmath>
#include <cstddef>

namespace devuzu6 {
namespace {

constexpr double kTolerance = 1e-4;
constexpr int kPasses = 100;
// A shell that holds no more than a full shell at the top of the window
// within rounding takes every band state: a band that is exactly the shell
// (the one-band model) fills it only at the top, and a count a few units of
// rounding above full would start a search whose secant wanders into the
// band.
constexpr double kFullWithin = 1e-9;

double margin(double temp) { return 1e-4 + 10.0 * temp; }

}  // namespace

CutoffSearch search_shell_cutoffs(const std::vector<CutoffShell>& shells, double emin, double emax, double temp,
                                  const ShellElectrons& electrons) {
    const std::size_t n = shells.size();
    const double lo0 = emin - margin(temp), hi0 = emax + margin(temp);
    CutoffSearch r{std::vector<double>(n, lo0), std::vector<char>(n, 1)};
    std::vector<char> active(n, 1);
    std::vector<double> q(n, 0.0), elo(n), qlo(n), ehi(n), qhi(n), count(n);
    for (int pass = 1; pass <= kPasses; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!active[i]) continue;
            if (pass == 1) {
                r.energy[i] = lo0;
            } else if (pass == 2) {
                r.energy[i] = hi0;
            } else {
                if (q[i] * qhi[i] >= 0.0) {
                    ehi[i] = r.energy[i];
                    qhi[i] = q[i];
                } else if (q[i] * qlo[i] >= 0.0) {
                    elo[i] = r.energy[i];
                    qlo[i] = q[i];
                }
                if (qlo[i] == qhi[i]) {  // no secant through the bracket
                    active[i] = 0;
                    continue;
                }
                const double next = (ehi[i] * qlo[i] - elo[i] * qhi[i]) / (qlo[i] - qhi[i]);
                active[i] = std::fabs(next - r.energy[i]) > kTolerance;
                r.energy[i] = next;
            }
        }
        bool any = false;
        for (const char a : active) any = any || a;
        if (!any) break;
        std::fill(count.begin(), count.end(), 0.0);
        electrons(r.energy, active, count);
        for (std::size_t i = 0; i < n; ++i) {
            if (!active[i]) continue;
            const CutoffShell& s = shells[i];
            q[i] = count[i] / s.atoms - 2.0 * (2 * s.l + 1);
            if (pass == 1) {
                elo[i] = r.energy[i];
                qlo[i] = q[i];
            } else if (pass == 2) {
                ehi[i] = r.energy[i];
                qhi[i] = q[i];
                if (q[i] <= kFullWithin) {
                    active[i] = 0;
                    r.full[i] = 0;
                }
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (active[i])
            engine::warning_from("VUR_SHLCUT", {" Cut-off of l = " + std::to_string(shells[i].l) + " of sort " +
                                                    std::to_string(shells[i].sort) + " not converged in " +
                                                    std::to_string(kPasses) + " passes; the last estimate is kept."});
    return r;
}

double shell_cutoff_energy(double searched, double mu, double emax, double temp) {
    const double hi0 = emax + margin(temp);
    double e = std::max(searched, mu + 0.5);
    if (e >= hi0) e = hi0 + 0.5;
    return e;
}

double shell_cutoff_weight(double e, double cutoff) { return 0.5 * (1.0 - std::erf((e - cutoff) / 0.1)); }

}  // namespace devuzu6
