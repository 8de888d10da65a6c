/*
 * Solves the slave-boson mean-field equations of one level shared by N equivalent spin-orbitals,
 * with one amplitude per electron count n. The outer routine builds the binomial table and the
 * configuration energies, calls the self-consistency loop and prints the result. Each pass of the
 * loop turns the amplitudes into renormalisation factors, finds the level lambda that gives the
 * quasiparticles the same filling, and diagonalises a small matrix for new amplitudes. The
 * caller's psi is both starting point and result, normalised so that the sum of C(N,n) psi(n)^2 is
 * one.
 */
#include "impsolvers/hubbard1.h"
#include "impsolvers/slave_boson.h"
#include "slave_boson_common.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "numlib/eigen_general.h"
#include "numlib/helpers.h"

#include <cmath>

namespace impsolvers {

using kernels::format_G;
using kernels::format_I;

namespace {

// Mesh points this close to z = 0 are left out of both frequency sums, where 1/z would blow up.
constexpr double kSkipPoint = 1e-14;

// Rebuilt from the amplitudes in each pass: q is the filling of one orbital, y and p are inverse
// roots that normalise the overlap r, and z = r^2 is the quasiparticle weight.
struct Renormalisation {
    double q = 0, y = 0, p = 0, r = 0, z = 0;
};

}  // namespace

// Mode 0 resets the amplitudes that are not fixed to a uniform start; mode 1 evaluates weight,
// level and self-energy for the given amplitudes without updating them; other modes iterate from
// what psi holds.
void IMP_SUNSBMF_PSIK(int ndeg, double wsearch, std::span<const double> en, double eloc, std::span<const double> binom,
                      std::span<const cplx> delta, std::vector<double>& psi, std::span<const int> fixed, int mode,
                      const KernelMesh& mesh, const std::filesystem::path& history, SunSlaveBosonOut& out,
                      NoLevelRoot no_root, int eigen_check) {
    const int N = ndeg;
    const double T = mesh.temp;
    auto B = [&](int n, int m) {  // m over n
        return n > m ? 0.0 : binom[static_cast<std::size_t>(n) + static_cast<std::size_t>(N + 1) * static_cast<std::size_t>(m)];
    };
    auto u = [](int n) { return static_cast<std::size_t>(n); };
    out.status = kSlaveBosonConverged;
    psi.resize(u(N + 1), 0.0);

    // The sum is 2^N, the number of states. For N = 2 the uniform amplitude is 1/sqrt(4) = 0.5.
    double states = 0.0;
    for (int n = 0; n <= N; ++n) states += B(n, N);
    if (mode == 0)
        for (int n = 0; n <= N; ++n)
            if (fixed[u(n)] == 0) psi[u(n)] = 1.0 / std::sqrt(states);
    // Makes the amplitudes non-negative and scales all of them, fixed ones included, so a fixed
    // amplitude keeps its ratio to the others only until those change. A zero norm skips the
    // division.
    auto normalise = [&](std::vector<double>& a) {
        double s = 0.0;
        for (int n = 0; n <= N; ++n) s += B(n, N) * a[u(n)] * a[u(n)];
        s = std::sqrt(s);
        for (auto& v : a) v = s > 0.0 ? std::abs(v) / s : std::abs(v);
    };
    normalise(psi);

    detail::AmplitudeMixer mixer(history, u(N + 1));
    mixer.start(psi);

    std::vector<cplx> gqp(u(std::max(mesh.nmsc + 1, 0)));
    Renormalisation rn;
    double s1 = 0.0, s2 = 0.0, lambda = 0.0;
    // Besides returning the filling, each call overwrites gqp, s1 and out.zsum. The sum takes G -
    // 1/z, which falls off faster than G, and the 0.5 restores the share of the subtracted 1/z.
    auto quasiparticles = [&](double lam) {
        s1 = 0.0;
        for (int k = 0; k <= mesh.nmsc; ++k) {
            const cplx z = mesh.z[u(k)];
            gqp[u(k)] = guarded_inverse(z - lam - rn.z * delta[u(k)]);
            if (std::abs(z) > kSkipPoint) s1 += 2.0 * T * mesh.w[u(k)] * (gqp[u(k)].real() - (1.0 / z).real());
        }
        out.zsum = N * (s1 + 0.5);
        return out.zsum;
    };

    int pass = 1, step = 0;
    double d = 0.0;
    for (;;) {
        ++step;
        rn = {};
        // For normalised amplitudes empty ends equal to q. With N = 2 and all amplitudes 0.5, q =
        // empty = r = 0.5, so y = p = sqrt(2), rn.r = 1 and the weight is 1, the uncorrelated
        // value.
        double empty = 1.0, r = 0.0;
        for (int n = 0; n <= N - 1; ++n) {
            rn.q += B(n, N - 1) * psi[u(n + 1)] * psi[u(n + 1)];
            empty -= B(n, N - 1) * psi[u(n)] * psi[u(n)];
            r += B(n, N - 1) * psi[u(n)] * psi[u(n + 1)];
        }
        const double a = 1.0 - rn.q;
        rn.y = a == 0.0 ? 0.0 : 1.0 / std::sqrt(std::abs(a));
        rn.p = empty == 0.0 ? 0.0 : 1.0 / std::sqrt(std::abs(empty));
        rn.r = r * rn.y * rn.p;
        rn.z = rn.r * rn.r;
        const double nb = N * rn.q;

        lambda = detail::level_search(wsearch, [&](double lam) { return quasiparticles(lam) - nb; }, "level 1, spin 1",
                                      no_root == NoLevelRoot::stop);
        // Repeated because the search may have tried another value last, and gqp must belong to
        // the lambda it returned.
        quasiparticles(lambda);
        s2 = 0.0;
        for (int k = 0; k <= mesh.nmsc; ++k)
            if (std::abs(mesh.z[u(k)]) > kSkipPoint) s2 += 2.0 * T * mesh.w[u(k)] * (delta[u(k)] * gqp[u(k)]).real();
        out.dgg = s2;
        // Leaves once the factors, lambda and gqp match the given psi, before anything changes it.
        if (mode == 1) break;

        const int nb1 = N + 1;
        std::vector<cplx> h(u(nb1 * nb1), cplx{}), o(u(nb1 * nb1), cplx{}), e(u(nb1));
        auto H = [&](int i, int j) -> cplx& { return h[u(i + nb1 * j)]; };
        for (int n = 0; n <= N; ++n) {
            H(n, n) = en[u(n)] - lambda * n + s2 * rn.r * rn.r * (n * rn.y * rn.y + (N - n) * rn.p * rn.p);
            o[u(n + nb1 * n)] = 1.0;
        }
        // The two off-diagonals differ because psi(n) is the amplitude of a single state while
        // C(N,n) states share it. For N = 2 the factors are 2 for (0,1) and 1 for (1,0); weighted
        // with 1 and 2 states they balance.
        for (int n = 0; n <= N - 1; ++n) {
            H(n, n + 1) = s2 * rn.r * rn.y * rn.p * (N - n);
            H(n + 1, n) = s2 * rn.r * rn.y * rn.p * (n + 1);
        }
        int ierr = 0;
        numlib::CMPEIG1A(nb1, h, o, e, 1, 1, 1, ierr, eigen_check, 1e-5);
        if (ierr != 0) engine::TERMINATE("<IMP_SUNSBMF_PSIK> :: Error in diagonalization");
        std::vector<double> g(u(nb1));
        for (int n = 0; n <= N; ++n) g[u(n)] = B(n, N);
        for (int k = 0; k < nb1; ++k) detail::fix_eigenvector(o, nb1, k, e[u(k)], g, "IMP_SUNSBMF_PSIK>:: Wrong Phase");

        std::vector<double> pnew(u(nb1));
        // Column 0 of o, the first eigenvector, supplies the new amplitudes; fixed ones are
        // carried over.
        for (int n = 0; n <= N; ++n) pnew[u(n)] = fixed[u(n)] != 0 ? psi[u(n)] : std::abs(o[u(n)].real());
        normalise(pnew);
        d = 0.0;
        for (int n = 0; n <= N; ++n) d += std::pow(B(n, N) * (psi[u(n)] - pnew[u(n)]), 2);
        // The first pass never ends the loop, so at least one mixing step is made. On this exit
        // psi is still the set from which rn and lambda were computed.
        if (d <= 1e-10 && pass > 1) break;

        const std::vector<double> mixed = mixer.mix(pnew, step);
        for (int n = 0; n <= N; ++n)
            if (fixed[u(n)] == 0) psi[u(n)] = mixed[u(n)];
        normalise(psi);
        // Starts the mixing history afresh from the current psi; pass keeps counting, so restarts
        // do not extend the limit.
        if (step >= detail::kRestartAfter) {
            step = 0;
            mixer.start(psi);
        }
        if (++pass > detail::kPassLimit) {
            detail::write_no_convergence(d);
            out.status = kSlaveBosonNotConverged;
            break;
        }
    }

    out.mass = rn.z;
    out.lambda = lambda;
    out.gimp.assign(gqp.size(), cplx{});
    out.sigma.assign(gqp.size(), cplx{});
    for (int k = 0; k <= mesh.nmsc; ++k) {
        out.gimp[u(k)] = rn.z * gqp[u(k)];
        // With gimp = Z / (z - lambda - Z delta) the bath cancels, leaving z (1 - 1/Z) + lambda/Z
        // - eloc. For Z = 0.5, lambda = 0.1, eloc = -0.5 that is -z + 0.7. A vanishing rn.r gives
        // zero instead of inverting a zero gimp.
        out.sigma[u(k)] = rn.r > 1e-10 ? mesh.z[u(k)] - eloc - delta[u(k)] - 1.0 / out.gimp[u(k)] : cplx{};
    }
}

void IMP_SUNSBMF(int ndeg, double wsearch, double upar, double eloc, std::span<const cplx> delta,
                 std::vector<double>& psi, std::span<const int> fixed, int mode, const KernelMesh& mesh,
                 const std::filesystem::path& history, SunSlaveBosonStep& out, NoLevelRoot no_root, int eigen_check) {
    const int N = ndeg;
    auto u = [](int n) { return static_cast<std::size_t>(n); };
    std::vector<double> b(u(N + 1) * u(N + 1), 0.0);
    numlib::LIB_BINOMTAB(b, N);
    auto B = [&](int n, int m) { return b[u(n) + u(N + 1) * u(m)]; };
    out.en.assign(u(N + 1), 0.0);
    // Pair energy on top of the level: N = 2, upar = 1, eloc = -0.5 gives 0, -0.5 and 0.
    for (int n = 0; n <= N; ++n) out.en[u(n)] = n * eloc + upar / 2.0 * n * (n - 1.0);
    const double edop = eloc + upar * (N - 1) / 2.0;
    engine::write_line(" Solving impurity model at low frequencies:");
    engine::write_line(" Temp = " + format_G(mesh.temp, 12, 5));
    engine::write_line(" Upar = " + format_G(upar, 12, 5));
    engine::write_line(" Edop = " + format_G(edop, 12, 5));
    engine::write_line(" Eloc = " + format_G(eloc, 12, 5));
    engine::write_line(" Ndeg = " + format_I(N, 5));
    engine::write_line(" " + std::string(mesh.count_label) + " = " + format_I(mesh.nmsc, 5));

    IMP_SUNSBMF_PSIK(N, wsearch, out.en, eloc, b, delta, psi, fixed, mode, mesh, history, out.solution, no_root, eigen_check);

    out.zpsi = 0.0;
    // The filling counted from the amplitudes, printed next to Zsum from the Green function; the
    // level search is what makes the two agree.
    for (int n = 1; n <= N; ++n) out.zpsi += N * B(n - 1, N - 1) * psi[u(n)] * psi[u(n)];
    engine::write_line(" f     <Xn>     n     <En>");
    double norm = 0.0;
    for (int n = 0; n <= N; ++n) {
        // Probability of all states with n electrons together: uniform amplitudes for N = 2 print
        // 0.25, 0.5, 0.25.
        const double x = psi[u(n)] * psi[u(n)] * B(n, N);
        norm += x;
        engine::write_line(" " + fit_I(fixed[u(n)], 1) + " " + value_text(x) + " " + fit_I(n, 3) + " " +
                           value_text(out.en[u(n)]));
    }
    engine::write_line(" Norm = " + format_G(norm, 12, 5) + " ; Zsum = " + format_G(out.solution.zsum, 12, 5) +
                       "; Zpsi = " + format_G(out.zpsi, 12, 5));
    const double sig0 = out.solution.sigma.empty() ? 0.0 : out.solution.sigma[0].real();
    engine::write_line(" D*Gg = " + format_G(out.solution.dgg, 12, 5) + " ; Mass = " + format_G(out.solution.mass, 12, 5) +
                       "; Sig(0)=" + format_G(sig0, 12, 5));
}

}  // namespace impsolvers
