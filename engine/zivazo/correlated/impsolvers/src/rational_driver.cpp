// The rational Hubbard-I driver: the Hubbard-I solution of every run turned
// into a constant plus simple poles by the zero-and-pole kernels, tied to
// low-frequency data from the run's block, a slave-boson step or a search
// of the level at fixed slope.
#include "atomic_forms.h"

#include "impsolvers/drivers.h"
#include "impsolvers/hubbard1.h"
#include "impsolvers/sigma_poles.h"
#include "impsolvers/slave_boson.h"

#include "engine/run_stop.h"
#include "numlib/helpers.h"
#include "numlib/roots.h"

#include <cmath>

namespace impsolvers {

namespace detail {

namespace {

// Value of DriverSettings::grid for which the low-frequency data are recomputed; with other values
// the numbers from the run's block are used as they stand.
constexpr int kGridMatsubara = 2;

void require_poles(const SigmaPoles& p, const ShellChoices& c) {
    if (!p.failed) return;
    stop_for_shell("IMP_IMPIRAT", c.l, c.atom, "the zeros or poles of the rational self-energy could not be found.",
                   "<IMP_IMPIRAT>:: Pole expansion failed");
}


// The level x at which 1/(z - x - Z Delta) holds `target` electrons per
// spin-orbital; Sig0 = x/Z - Eloc.
double fixed_slope_level(std::span<const cplx> hyb, double zslope, double target, const DriverSettings& s, double w4) {
    // The search state lives in this object between calls, so it must stay outside the loop.
    numlib::IntRootState state;
    double x = 0.0, f = 0.0;
    int count = 0, conv = numlib::kIntRootSearching;
    // The call with count = 0 comes before f has been evaluated and sets up the search between -w4
    // and w4; the loop then alternates between evaluating f at x and asking for the next x.
    numlib::LIB_INTROOT(state, x, f, -w4, w4, count, conv, engine::output(), 1e-5, 50);
    count = 1;
    while (conv == numlib::kIntRootSearching && count <= 100000) {
        double sum = 0.0;
        for (int k = 0; k <= s.nmsc; ++k) {
            const cplx z = s.z[static_cast<std::size_t>(k)];
            const cplx g = guarded_inverse(z - x - zslope * hyb[static_cast<std::size_t>(k)]);
            // Only the difference from the propagator without hybridization is summed. It falls
            // off faster with frequency than either term, and the part left out is added in closed
            // form by the Fermi function below.
            sum += s.w[static_cast<std::size_t>(k)] * (g.real() - guarded_inverse(z - x).real());
        }
        // f is the target minus the electrons held at level x. The factor 2 stands for the
        // negative frequencies, whose terms are the complex conjugates of those summed.
        f = target - numlib::LIB_FERMI(x, s.temp) - 2.0 * s.temp * sum;
        numlib::LIB_INTROOT(state, x, f, -w4, w4, count, conv, engine::output(), 1e-5, 50);
        ++count;
    }
    return x;
}

// Evaluates sigoo + sum of w / (factor * z - e) over the first `count` poles. The kernels order
// poles by the distance of their real part from zero, so a smaller count keeps those nearest to
// zero. With count = 0 the constant alone remains.
cplx pole_sum(double sigoo, const std::vector<cplx>& w, const std::vector<cplx>& e, int count, cplx z, double factor) {
    cplx sum = sigoo;
    for (int p = 0; p < count; ++p) {
        // conj(d) / norm(d) is 1/d written out, so z must not coincide with a pole.
        const cplx d = factor * z - e[static_cast<std::size_t>(p)];
        sum += w[static_cast<std::size_t>(p)] * std::conj(d) / std::norm(d);
    }
    return sum;
}

// Solves a shell split into groups and spins. The Hubbard-I step supplies the high-frequency
// constant, the block or a low-frequency step supplies Sig0 and the slope, and the pole kernel
// joins them; the self-energy is then rebuilt from the poles on the mesh and handed to finish_crf.
bool crf_form(RunData& r, const DriverSettings& s, const ShellChoices& c, double u, double j, bool has_info) {
    CrfRun x = prepare_crf(r, s, c, u, j, SpinRule::same_groups_and_sizes, Dialect::slave_boson, true, has_info);
    const int nrep = x.sub.nrep, ns = x.sub.nspin, N = s.nmsc;
    const KernelMesh mesh{s.temp, N, s.z, s.w};
    RepTable<double> slope(nrep, ns, 0.0);
    for (int sp = 1; sp <= ns; ++sp)
        for (int k = 1; k <= nrep; ++k) slope(k, sp) = x.block.zmas(k, sp) * x.block.rmas(k, sp);

    PairTable<double> aux;
    CrfHubbard1Out out;
    IMP_CRFHUB1_XNOT(x.shell, u, j, x.eloc, x.hyb, x.block.w, aux, x.block.flags, x.block.kfix, mesh, out);
    // Indexed by spin from 1, so entry 0 is unused and entry 2 stays zero for a single spin.
    std::vector<double> o3(3, 0.0);
    for (int sp = 1; sp <= ns; ++sp)
        for (int k = 1; k <= nrep; ++k) o3[static_cast<std::size_t>(sp)] += out.zrep(k, sp);
    RepTable<double> sigoo = out.low_shift;
    // Applied twice: to the Hubbard-I self-energy, before the fit takes sigoo as its limit at
    // infinity, and again to the self-energy rebuilt from poles. The candidate taken from the mesh
    // is the value at its last point.
    auto choose = [&](RepMesh& sig) {
        for (int sp = 1; sp <= ns; ++sp)
            for (int k = 1; k <= nrep; ++k) {
                double cand[4];
                crf_candidates(x, c, u, j, o3, out.zrep, k, sp, N >= 0 ? sig(N, k, sp) : cplx{}, sigoo(k, sp), cand);
                choose_sigma_inf(c.sigmai, cand, sig.slice(k, sp), sigoo(k, sp));
            }
    };
    choose(out.sigma);

    const int kmode = x.block.kmode;
    if (s.grid == kGridMatsubara) {
        // kmode 0 takes Sig0, the mass factor and the amplitudes from a slave-boson step, kmode 1
        // keeps the slope and searches the level, and other values leave the block's data alone.
        if (kmode == 0) {
            CrfSlaveBosonStep sb;
            IMP_CRFSBMF(x.shell, r.w4, u, j, x.eloc, x.hyb, x.block.psik, x.block.flags, x.block.kfix, mesh,
                        s.sbm_history, sb);
            require_slave_boson_converged("IMP_IMPIRAT", sb.solution.status, kSlaveBosonConverged, c.l, c.atom, s);
            for (int sp = 1; sp <= ns; ++sp)
                for (int k = 1; k <= nrep; ++k) {
                    x.block.zmas(k, sp) = sb.solution.zmas(k, sp);
                    // The real part at the first mesh point stands in for the self-energy at zero
                    // frequency.
                    x.block.sig0(k, sp) = N >= 0 ? sb.solution.sigma(0, k, sp).real() : 0.0;
                    // The slope has to be formed again because zmas has just changed; rmas is
                    // still the block's value.
                    slope(k, sp) = x.block.zmas(k, sp) * x.block.rmas(k, sp);
                }
        } else if (kmode == 1) {
            for (int sp = 1; sp <= ns; ++sp)
                for (int k = 1; k <= nrep; ++k) {
                    // A vanishing slope cannot be divided by in the next step, so such a channel
                    // keeps the Sig0 it had.
                    if (std::abs(slope(k, sp)) <= 1e-10) continue;
                    const double lvl = fixed_slope_level(x.hyb.slice(k, sp), slope(k, sp), x.in.occ(k, sp), s, r.w4);
                    // For a level of -0.1, a slope of 0.5 and Eloc = -1 this gives -0.2 + 1 = 0.8.
                    x.block.sig0(k, sp) = lvl / slope(k, sp) - x.eloc(k, sp);
                }
        }
    }
    double total = 0.0;
    for (int sp = 1; sp <= ns; ++sp)
        for (int k = 1; k <= nrep; ++k) total += slope(k, sp);
    // With kmode 1 no slave-boson step has supplied amplitudes, and with vanishing slopes there is
    // no quasiparticle weight to describe, so the amplitudes are taken from the probabilities in
    // the block.
    if (std::abs(total) <= 1e-5 || kmode == 1)
        for (int q = 1; q <= x.shell.ncnf0; ++q)
            for (int p = 1; p <= x.shell.ncnf; ++p) x.block.psik(p, q) = std::sqrt(std::abs(x.block.w(p, q)));

    const SigmaPoles poles = IMP_HUB1SIG_PSIK(x.shell, x.eloc, u, j, x.block.sig0, sigoo, slope, x.block.psik);
    require_poles(poles, c);
    const int P = poles.npole;
    // Must match the order in which the kernel stores its channels, groups running fastest within
    // a spin: with nrep = 3, group 2 of spin 2 is channel 3 + 2 - 1 = 4.
    auto channel = [&](int k, int sp) { return static_cast<std::size_t>((sp - 1) * nrep + k - 1); };
    RepMesh sig(N, nrep, ns);
    for (int sp = 1; sp <= ns; ++sp)
        for (int k = 1; k <= nrep; ++k)
            for (int n = 0; n <= N; ++n)
                sig(n, k, sp) = pole_sum(sigoo(k, sp), poles.weight[channel(k, sp)], poles.position[channel(k, sp)], P,
                                         s.z[static_cast<std::size_t>(n)], 1.0);
    choose(sig);

    PairResults v;
    v.nspin = ns;
    v.siginf = sigoo;
    v.sigzero = v.zroot = RepTable<double>(nrep, ns, 0.0);
    for (int sp = 1; sp <= ns; ++sp)
        for (int k = 1; k <= nrep; ++k) {
            v.sigzero(k, sp) = N >= 0 ? sig(s.nw0, k, sp).real() : 0.0;
            // The absolute value keeps the square root real if the mass factor is negative.
            v.zroot(k, sp) = std::sqrt(std::abs(x.block.zmas(k, sp)));
        }
    v.eimp = x.eloc;
    v.elda = x.elda;
    v.o[1] = x.in.o1;
    v.o[2] = x.in.o2;
    v.o[3] = o3;
    v.o[4] = spin_average(o3, ns);
    const int kept = std::min(P, c.npol);
    // The callbacks capture locals of this function by reference, so they are usable only until it
    // returns; finish_crf is called while those locals are alive.
    v.mesh = [&](int k, int sp, std::span<cplx> m) {
        scheme_mesh(s.scheme, m, [&](int n) { return sig(n, k, sp); },
                    [&](int n) {
                        // The low-energy form uses just the `kept` poles and scales the frequency
                        // by low_weight instead of 1.
                        return pole_sum(sigoo(k, sp), poles.weight[channel(k, sp)], poles.position[channel(k, sp)], kept,
                                        s.z[static_cast<std::size_t>(n)], out.low_weight(k, sp));
                    });
    };
    v.pole = [&](int k, int sp, int p, cplx& right, cplx& left, cplx& position, cplx& factor) {
        if (p <= P) {
            // Both factors are the square root of the weight, so their product restores it. The
            // kernel has already zeroed weights with a negative real part.
            right = left = std::sqrt(poles.weight[channel(k, sp)][static_cast<std::size_t>(p - 1)]);
            position = poles.position[channel(k, sp)][static_cast<std::size_t>(p - 1)];
            factor = out.low_weight(k, sp);
        } else {
            // Beyond the last pole the position and factor get the harmless value 1, and right and
            // left are not assigned.
            position = factor = 1.0;
        }
    };
    finish_crf(r, x, v, c, s, u, j, Dialect::slave_boson, out.ecnf, kmode);
    return true;
}

// The fully degenerate counterpart of crf_form, with scalars in place of tables and a single pole
// channel. It has no kmode: on the Matsubara grid the slave-boson step is taken unconditionally.
bool sun_form(RunData& r, const DriverSettings& s, const ShellChoices& c, double u, double j, bool has_info) {
    SunRun x = prepare_sun(r, s, c, u, j, Dialect::slave_boson, has_info);
    const int N = r.ndeg, nw = s.nmsc;
    const KernelMesh mesh{s.temp, nw, s.z, s.w};
    double slope = x.block.zmas * x.block.rmas;
    std::vector<double> aux;
    SunHubbard1Out out;
    IMP_SUNHUB1(N, r.w4, u, x.eloc, x.hyb, x.block.w, aux, x.block.flags, x.block.kfix, mesh, out);
    const double zshell = out.zhub;
    double sigoo = out.low_shift;
    auto choose = [&](std::vector<cplx>& sig) {
        // The first two candidates are mean-field values, from the input and the computed
        // occupation: for u = 4, n = 2 and N = 4 the shift is 4 * (2 - 0.5) = 6.
        const double cand[4] = {u * (x.n_in - x.n_in / N), u * (zshell - zshell / N),
                                nw >= 0 ? sig[static_cast<std::size_t>(nw)].real() : 0.0, sigoo};
        choose_sigma_inf(c.sigmai, cand, sig, sigoo);
    };
    choose(out.sigma);
    if (s.grid == kGridMatsubara) {
        SunSlaveBosonStep sb;
        IMP_SUNSBMF(N, r.w4, u, x.eloc, x.hyb, x.block.psik, x.block.flags, x.block.kfix, mesh, s.sbm_history, sb);
        require_slave_boson_converged("IMP_IMPIRAT", sb.solution.status, kSlaveBosonConverged, c.l, c.atom, s);
        x.block.zmas = sb.solution.mass;
        slope = x.block.zmas * x.block.rmas;
        x.block.sig0 = nw >= 0 ? sb.solution.sigma[0].real() : 0.0;
    }
    // Without a slope the amplitudes come from the probabilities, as in crf_form.
    if (std::abs(slope) <= 1e-5)
        for (int n = 0; n <= N; ++n)
            x.block.psik[static_cast<std::size_t>(n)] = std::sqrt(std::abs(x.block.w[static_cast<std::size_t>(n)]));
    const SigmaPoles poles = IMP_HUB1SIG_PROB(N, x.eloc, u, r.binom, x.block.sig0, sigoo, slope, x.block.psik);
    require_poles(poles, c);
    const int P = poles.npole;
    // An empty mesh, nw = -1, gives an empty vector, which is why mesh values are guarded by nw >=
    // 0.
    std::vector<cplx> sig(static_cast<std::size_t>(std::max(nw + 1, 0)));
    for (int n = 0; n <= nw; ++n)
        sig[static_cast<std::size_t>(n)] = pole_sum(sigoo, poles.weight[0], poles.position[0], P, s.z[static_cast<std::size_t>(n)], 1.0);
    choose(sig);

    const double sigzero = nw >= 0 ? sig[static_cast<std::size_t>(s.nw0)].real() : 0.0;
    PairResults v = sun_results(x, N, sigoo, sigzero, std::sqrt(std::abs(x.block.zmas)), zshell);
    const int kept = std::min(P, c.npol);
    v.mesh = [&](int, int, std::span<cplx> m) {
        scheme_mesh(s.scheme, m, [&](int n) { return sig[static_cast<std::size_t>(n)]; },
                    [&](int n) {
                        return pole_sum(sigoo, poles.weight[0], poles.position[0], kept, s.z[static_cast<std::size_t>(n)],
                                        out.low_weight);
                    });
    };
    v.pole = [&](int, int, int p, cplx& right, cplx& left, cplx& position, cplx& factor) {
        if (p <= P) {
            right = left = std::sqrt(poles.weight[0][static_cast<std::size_t>(p - 1)]);
            position = poles.position[0][static_cast<std::size_t>(p - 1)];
            factor = out.low_weight;
        } else {
            position = factor = 1.0;
        }
    };
    finish_sun(r, x, v, c, s, u, j, Dialect::slave_boson, out.en);
    return true;
}

}  // namespace

}  // namespace detail

void IMP_IMPIRAT(int l, int atom, impurity::ShellProblem& p, impurity::ImpurityEnergies& e, const DriverSettings& s,
                 CorrTables& corr) {
    detail::solve_atomic(l, atom, p, s, corr, detail::sun_form, detail::crf_form, &e);
}

}  // namespace impsolvers
