/*
 * Updates the self-energy of a shell with random substitutes by the single-site average. Each
 * non-empty run of orbitals reads its own line of concentrations, then at every mesh point the
 * substitutes' Green functions are averaged and the new self-energy follows from the inverse of
 * that average. Results reach the shell problem only after the whole mesh of a run is done, so the
 * loop works on the gathered matrices. Bad concentrations or a singular matrix end the program.
 */
#include "impurity/cpa.h"
#include "impurity/solver_runs.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "numlib/cfinv.h"

#include <cmath>

namespace impurity {

namespace {

[[noreturn]] void not_enough() { engine::TERMINATE("Error reading imp.data: Not enough data."); }

void invert(ShellMatrix& m, const char* failure) {
    std::vector<int> piv(static_cast<std::size_t>(m.n()));
    int info = 0;
    numlib::LIB_CFINV(m.n(), m.data(), m.n(), piv, info);
    if (info != 0) engine::TERMINATE(failure);
}

std::vector<double> concentrations(const CpaSettings& s, int line) {
    // Lines count from 1, so line - 1 indexes impinfo.
    if (s.ninfo == 0 || line > s.ninfo) not_enough();
    std::vector<double> c(static_cast<std::size_t>(std::max(s.ncpa, 0)));
    if (kernels::read_values(s.impinfo[static_cast<std::size_t>(line - 1)], std::span<double>(c)) != kernels::ListStatus::ok)
        not_enough();
    double sum = 0.0;
    for (double x : c) {
        if (x < 0.0)
            engine::stop_in("IMPVCPA", {"A substitute's concentration is negative: " + kernels::list_directed_real(x)},
                            "<IMPVCPA>:: Wrong concentrations");
        sum += x;
    }
    // The negated test also stops on a NaN sum, which x < 0.0 lets through. A sum of 1.0005 passes
    // and is used without rescaling; 1.002 does not.
    if (!(std::abs(sum - 1.0) <= 1e-3))
        engine::stop_in("IMPVCPA", {"The concentrations of the substitutes sum to " + kernels::list_directed_real(sum) +
                                    ", not 1."},
                        "<IMPVCPA>:: Wrong concentrations");
    return c;
}

}  // namespace

void IMPVCPA(ShellProblem& p, const CpaSettings& s) {
    int line = 0;
    const int nw = p.sigma.last();
    for (const auto& kstates : s.kstates) {
        const RunOrbitals run(kstates);
        // An empty run is skipped before line is advanced, so it uses up no line of
        // concentrations.
        if (run.empty()) continue;
        const std::vector<double> c = concentrations(s, ++line);
        const int m = run.size();
        const MeshMatrix g = run.gather(p.local_green);
        MeshMatrix sigma = run.gather(p.sigma);
        const PoleMatrices v = run.gather(p.cpa_potentials, s.ncpa, std::max(s.ncpa, 1));
        for (int iw = 0; iw <= nw; ++iw) {
            ShellMatrix ginv = g.slot(iw);
            invert(ginv, "<IMPVCPA>:: ERROR IN INVERSION OF GLOC");
            ShellMatrix cavity(m), average(m);
            for (int j = 1; j <= m; ++j)
                for (int i = 1; i <= m; ++i) cavity(i, j) = ginv(i, j) + sigma(iw, i, j);
            for (int a = 1; a <= s.ncpa; ++a) {
                ShellMatrix x(m);
                for (int j = 1; j <= m; ++j)
                    for (int i = 1; i <= m; ++i) x(i, j) = cavity(i, j) - v(i, j, a);
                invert(x, "<IMPVCPA>:: ERROR IN INVERSION OF IMPURITY GF");
                for (int j = 1; j <= m; ++j)
                    for (int i = 1; i <= m; ++i) average(i, j) += c[static_cast<std::size_t>(a - 1)] * x(i, j);
            }
            invert(average, "<IMPVCPA>:: ERROR IN INVERSION OF AVERAGED GF");
            // With scalars: a cavity of 3, potentials 1 and -1 at 0.5 each give 1/2 and 1/4,
            // average 0.375, inverse 2.667, so sigma becomes 0.333.
            for (int j = 1; j <= m; ++j)
                for (int i = 1; i <= m; ++i) sigma(iw, i, j) = cavity(i, j) - average(i, j);
        }
        ShellMatrix sinf = run.gather(p.sigma_inf), szero(m);
        // The concentration average of the potentials is the high-frequency limit of this
        // self-energy. Code 31 takes the last mesh slot instead, and other codes write the
        // gathered sigma_inf back unchanged.
        if (s.sigmai >= 1 && s.sigmai <= 29) {
            sinf.zero();
            for (int a = 1; a <= s.ncpa; ++a)
                for (int j = 1; j <= m; ++j)
                    for (int i = 1; i <= m; ++i) sinf(i, j) += c[static_cast<std::size_t>(a - 1)] * v(i, j, a);
        } else if (s.sigmai == 31) {
            sinf = sigma.slot(nw);
        }
        // Only the Hermitian part of the self-energy at slot iw0 is kept as the static value.
        for (int j = 1; j <= m; ++j)
            for (int i = 1; i <= m; ++i) szero(i, j) = 0.5 * (sigma(s.iw0, i, j) + std::conj(sigma(s.iw0, j, i)));
        run.scatter(sigma, p.sigma);
        run.scatter(sinf, p.sigma_inf);
        run.scatter(szero, p.sigma_zero);
    }
}

}  // namespace impurity
