#include "models/mdl_loops.h"

#include "engine/run_stop.h"
#include "harmonics/coulomb.h"
#include "harmonics/gaunt.h"
#include "harmonics/transform.h"
#include "impsolvers/hubbard1.h"
#include "impsolvers/sigma_poles.h"
#include "impsolvers/slave_boson.h"
#include "kernels/fortran_format.h"
#include "numlib/helpers.h"
#include "keyinput/input_file.h"
#include "models/semicircle.h"
#include "qmc_fits/qmc_settings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace models {

namespace {

constexpr double kEta = 0.001;  // broadening of the real-axis pass

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The state groups of the shell: which group and spin slot each
// spin-orbital belongs to and the degeneracy of each group.
struct Groups {
    int n = 0, spins = 1, requested = 1, count = 0;
    std::vector<int> group, spin;  // per spin-orbital (0-based), 1-based values
    std::vector<int> deg;          // per group (0-based)
    std::vector<bool> used;        // (group, slot) holds a spin-orbital
    bool in_use(int k, int sl) const { return used[at((k - 1) + count * (sl - 1))]; }
};

Groups state_groups(const MdlSettings& s) {
    Groups g;
    g.n = s.n();
    g.requested = s.nspins > 1 ? 2 : 1;
    const int n = g.n, half = n / 2;
    std::vector<int> all(at(n + 1), 0), up(at(n + 1), 0), dn(at(n + 1), 0);
    int inall = 0, inhalves = 0;
    for (int i = 0; i < n; ++i) {
        const int k = s.shel.kst(i, 0);
        if (k < 1 || k > n) continue;
        ++all[at(k)];
        ++(i < half ? up : dn)[at(k)];
        ++inall;
        ++inhalves;
    }
    if (inall != n || inhalves != n) engine::TERMINATE("Wrong KSTATES pointer for this solver");
    std::vector<int> gall, gup, gdn;
    for (int k = 1; k <= n; ++k) {
        if (all[at(k)] > 0) gall.push_back(k);
        if (up[at(k)] > 0) gup.push_back(k);
        if (dn[at(k)] > 0) gdn.push_back(k);
    }
    bool paired = gup.size() == gdn.size();
    for (std::size_t p = 0; paired && p < gup.size(); ++p) paired = up[at(gup[p])] == dn[at(gdn[p])];
    g.spins = paired ? g.requested : 1;
    auto position = [](const std::vector<int>& list, int k) {
        return static_cast<int>(std::find(list.begin(), list.end(), k) - list.begin()) + 1;
    };
    g.group.resize(at(n));
    g.spin.resize(at(n));
    if (paired) {
        g.count = static_cast<int>(gup.size());
        for (int p = 0; p < g.count; ++p) g.deg.push_back((up[at(gup[at(p)])] + dn[at(gdn[at(p)])]) / g.spins);
        for (int i = 0; i < n; ++i) g.group[at(i)] = position(i < half ? gup : gdn, s.shel.kst(i, 0));
    } else {
        g.count = static_cast<int>(gall.size());
        for (int k : gall) g.deg.push_back(all[at(k)]);
        for (int i = 0; i < n; ++i) g.group[at(i)] = position(gall, s.shel.kst(i, 0));
    }
    g.used.assign(at(g.count * g.requested), false);
    for (int i = 0; i < n; ++i) {
        g.spin[at(i)] = g.spins == 1 ? 1 : (2 * (i + 1) - 1) / n + 1;
        g.used[at((g.group[at(i)] - 1) + g.count * (g.spin[at(i)] - 1))] = true;
    }
    return g;
}

// Values per (frequency, group, slot), frequency fastest.
struct GroupMesh {
    int last = -1, groups = 0, slots = 0;
    std::vector<cplx> v;
    GroupMesh(int last_, int groups_, int slots_)
        : last(last_), groups(groups_), slots(slots_), v(at((last_ + 1) * groups_ * slots_)) {}
    cplx& operator()(int w, int k, int sl) { return v[at(w + (last + 1) * ((k - 1) + groups * (sl - 1)))]; }
    std::span<const cplx> slice(int k, int sl) const {
        return std::span<const cplx>(v).subspan(at((last + 1) * ((k - 1) + groups * (sl - 1))), at(last + 1));
    }
};

void transform(int n, int code, std::span<cplx> m) { harmonics::LIB_TRANSCUB(n, code, n, code, m); }


// Sums of 1/nu_n^2 and 1/nu_n^4 over the Matsubara frequencies nu_n =
// (2n + 1) pi T above `last` (the index L of last): the complete series,
// pi^2/8 and pi^4/96 over powers of pi T, less their terms n <= L.
struct MatsubaraTail {
    double s2 = 0.0, s4 = 0.0;
};
MatsubaraTail matsubara_tail(double last, double T) {
    MatsubaraTail t;
    if (!(T > 0.0) || !(last > 0.0)) return t;
    const double pt = std::numbers::pi * T, pi2 = std::numbers::pi * std::numbers::pi;
    const long L = std::lround((last / pt - 1.0) / 2.0);
    double h2 = 0.0, h4 = 0.0;
    for (long n = L; n >= 0; --n) {
        const double q = 1.0 / (static_cast<double>(2 * n + 1) * static_cast<double>(2 * n + 1));
        h2 += q;
        h4 += q * q;
    }
    t.s2 = std::max(0.0, pi2 / 8.0 - h2) / (pt * pt);
    t.s4 = std::max(0.0, pi2 * pi2 / 96.0 - h4) / (pt * pt * pt * pt);
    return t;
}

// The part of sum_n Re G(i nu_n) beyond the last mesh point: Re G =
// -m1/nu^2 + m3/nu^4 + ..., m1 and m3 read off the last two points (m1
// alone from a mesh of one point).
double tail_of(double r1, double nu1, double r2, double nu2, const MatsubaraTail& t) {
    if (!(nu2 > nu1) || !(nu1 > 0.0)) return r2 * nu2 * nu2 * t.s2;
    const double q1 = nu1 * nu1, q2 = nu2 * nu2;
    const double m1 = (r1 * q1 * q1 - r2 * q2 * q2) / (q2 - q1), m3 = r1 * q1 * q1 + m1 * q1;
    return -m1 * t.s2 + m3 * t.s4;
}

}  // namespace

dmftmesh::FrequencyMeshes model_meshes(const MdlSettings& s) {
    dmftmesh::FrequencyMeshes meshes;
    dmftmesh::HUB_MSBMESH(qmc_fits::mesh_settings(s.mesh), meshes);
    return meshes;
}

LoopOutcome MDL_SCFHUB1(const MdlSettings& s, const dmftmesh::FrequencyMeshes& mesh, ModelArrays& a, ModelMixer& mix,
                        const std::filesystem::path& solver_history) {
    const bool irat = s.method == kMethodIrat;
    const bool sbmf = s.method == kMethodSbmf || irat;  // irat iterates with the slave-boson solver
    // S0: checks.
    if (s.shel.NrunSHL != 1) engine::TERMINATE("<MDL_SCFHUB1>:: NRUNSHL>1 DOES NOT WORK!");
    const int n = s.n(), l = s.shel.Lorb, nmsb = s.mesh.nmsb, nomg = s.mesh.nomg;
    int nonzero = 0;
    for (int i = 0; i < n; ++i) nonzero += s.shel.kst(i, 0) != 0;
    if (nonzero < n) engine::TERMINATE("Wrong KSTATES array for atomic solver");

    // S1: the Coulomb interaction of the shell.
    std::vector<double> umat;
    double upar = 0.0, jpar = 0.0;
    harmonics::HUB_UMATRIX(l, std::span<const double>(s.shel.Slater.data(), at(l + 1)), umat, upar, jpar,
                           harmonics::make_gaunt_table(3));

    // S2: state groups.
    const Groups g = state_groups(s);
    const int G = g.count, slots = g.requested;

    // S4: levels and band data per group and slot, in the representation of
    // the shell's coordinate system.
    std::vector<cplx> level = s.shel.ImpLev, tpar = s.tpar, vpar = s.vpar, econ = s.econ;
    for (auto* m : {&level, &tpar, &vpar, &econ}) transform(n, s.shel.kcrd, *m);
    const double chem = s.shel.chem;
    std::vector<double> eps(at(G * slots), 0.0), t(eps), v(eps), ec(eps);
    auto gs = [&](int k, int sl) { return at((k - 1) + G * (sl - 1)); };
    for (int i = 0; i < n; ++i) {
        const std::size_t q = gs(g.group[at(i)], g.spin[at(i)]);
        const std::size_t d = at(i + n * i);
        eps[q] = level[d].real() - chem;
        t[q] = tpar[d].real();
        v[q] = vpar[d].real();
        ec[q] = econ[d].real() - chem;
    }
    // The semicircle divides by t^2: a band in use needs a width.
    for (int i = 0; i < n; ++i)
        if (tpar[at(i + n * i)].real() == 0.0)
            engine::TERMINATE(s.band_place() + "tpar(:) of spin-orbital " +
                              std::to_string(i + 1) + " is 0: the semicircular band needs a non-zero width");

    std::vector<cplx> z(at(nmsb + 1));
    for (int w = 0; w <= nmsb; ++w) z[at(w)] = cplx(0.0, mesh.wmsb[at(w)]);
    const impsolvers::KernelMesh kmesh{s.mesh.temp, nmsb, z, mesh.smsb};

    // S5: start values.
    GroupMesh sigma(nmsb, G, slots), delta(nmsb, G, slots), gimp(nmsb, G, slots), gout(nmsb, G, slots);
    for (int sl = 1; sl <= slots; ++sl)
        for (int k = 1; k <= G; ++k) {
            if (!g.in_use(k, sl)) continue;
            for (int w = 0; w <= nmsb; ++w) delta(w, k, sl) = LIB_SEMIHILB(t[gs(k, sl)], z[at(w)]);
        }

    // The solver's one-pole form per group and slot: constant, couplings,
    // position (the overlap is 1).
    std::vector<double> pole_c(at(G * slots), 0.0), pole_v(pole_c), pole_p(pole_c);
    // Quasiparticle weights of the slave-boson solver; 1 where no solver
    // call fills them (the real-axis self-energy is then a constant).
    // The rational loop starts from zero weights: without a slave-boson
    // pass its pole form falls back on the Hubbard-I probabilities.
    std::vector<double> zqp(at(G * slots), irat ? 0.0 : 1.0);
    // Rational loop: the solver's occupations from its amplitudes, Re Sigma
    // at the first Matsubara point and the static shift, per group and slot.
    std::vector<double> npsi(at(G * slots), 0.0), sig0(npsi), xshift(npsi);
    std::vector<double> psi;  // SU(N) slave-boson amplitudes
    // SU(N) form: every spin-orbital of the shell is equivalent; its state
    // probabilities per group and slot are kept for the real axis.
    std::vector<std::vector<double>> pn(at(G * slots));
    // Crystal-field form: the groups are its representations, the slots its
    // spin blocks.
    impsolvers::CrfShell shell;
    shell.ndeg = n;
    shell.nrep = G;
    shell.nspin = g.spins;
    shell.lrepr = g.deg;
    shell.ncnf = 1;
    for (int d : g.deg) shell.ncnf *= d + 1;
    shell.ncnf0 = g.spins == 2 ? shell.ncnf : 1;
    impsolvers::RepTable<double> crf_level(G, g.spins);
    for (int sl = 1; sl <= g.spins; ++sl)
        for (int k = 1; k <= G; ++k) crf_level(k, sl) = eps[gs(k, sl)];
    impsolvers::PairTable<double> pcnf(shell.ncnf, shell.ncnf0), pcnf_aux;
    const impsolvers::PairTable<int> fixed(shell.ncnf, shell.ncnf0, 0);
    impsolvers::PairTable<double> psik(shell.ncnf, shell.ncnf0);  // crystal-field slave-boson amplitudes

    auto solve_sbmf = [&] {
        if (s.symmet == kSymmetSun) {
            // The shell as one group of n equivalent spin-orbitals: the
            // first group and spin.
            const std::vector<int> none(at(n + 1), 0);
            impsolvers::SunSlaveBosonStep out;
            impsolvers::IMP_SUNSBMF(n, t[gs(1, 1)], upar, eps[gs(1, 1)], delta.slice(1, 1), psi, none, 0, kmesh, solver_history, out);
            for (int w = 0; w <= nmsb; ++w) sigma(w, 1, 1) = out.solution.sigma[at(w)];
            zqp[gs(1, 1)] = out.solution.mass;
            npsi[gs(1, 1)] = out.zpsi;
        } else if (s.symmet == kSymmetCrf) {
            impsolvers::RepMesh hyb(nmsb, G, g.spins);
            for (int sl = 1; sl <= g.spins; ++sl)
                for (int k = 1; k <= G; ++k)
                    for (int w = 0; w <= nmsb; ++w) hyb(w, k, sl) = delta(w, k, sl);
            impsolvers::CrfSlaveBosonStep out;
            impsolvers::IMP_CRFSBMF(shell, t[gs(1, 1)], upar, jpar, crf_level, hyb, psik, fixed, 0, kmesh, solver_history, out);
            for (int sl = 1; sl <= g.spins; ++sl)
                for (int k = 1; k <= G; ++k) {
                    for (int w = 0; w <= nmsb; ++w) sigma(w, k, sl) = out.solution.sigma(w, k, sl);
                    zqp[gs(k, sl)] = out.solution.zmas(k, sl);
                    npsi[gs(k, sl)] = out.solution.zrep(k, sl);
                }
        }
    };
    auto solve = [&] {
        if (sbmf) {
            solve_sbmf();
        } else if (s.symmet == kSymmetSun) {
            const std::vector<int> none(at(n + 1), 0);
            for (int sl = 1; sl <= slots; ++sl)
                for (int k = 1; k <= G; ++k) {
                    if (!g.in_use(k, sl)) continue;
                    std::vector<double> aux;
                    impsolvers::SunHubbard1Out out;
                    impsolvers::IMP_SUNHUB1(n, t[gs(k, sl)], upar, eps[gs(k, sl)], delta.slice(k, sl), pn[gs(k, sl)], aux,
                                            none, 0, kmesh, out);
                    for (int w = 0; w <= nmsb; ++w) sigma(w, k, sl) = out.sigma[at(w)];
                    pole_c[gs(k, sl)] = out.low_shift;
                    pole_v[gs(k, sl)] = out.low_coup_a;
                    pole_p[gs(k, sl)] = out.low_level;
                }
        } else if (s.symmet == kSymmetCrf) {
            impsolvers::RepMesh hyb(nmsb, G, g.spins);
            for (int sl = 1; sl <= g.spins; ++sl)
                for (int k = 1; k <= G; ++k)
                    for (int w = 0; w <= nmsb; ++w) hyb(w, k, sl) = delta(w, k, sl);
            impsolvers::CrfHubbard1Out out;
            impsolvers::IMP_CRFHUB1_XNOT(shell, upar, jpar, crf_level, hyb, pcnf, pcnf_aux, fixed, 0, kmesh, out);
            for (int sl = 1; sl <= g.spins; ++sl)
                for (int k = 1; k <= G; ++k) {
                    for (int w = 0; w <= nmsb; ++w) sigma(w, k, sl) = out.sigma(w, k, sl);
                    pole_c[gs(k, sl)] = out.low_shift(k, sl);
                    pole_v[gs(k, sl)] = out.low_coup_a(k, sl);
                    pole_p[gs(k, sl)] = out.low_level(k, sl);
                }
        }
    };
    // Between the group arrays and the diagonal of the pair arrays.
    auto to_pairs = [&] {
        for (int i = 0; i < n; ++i)
            for (int w = 0; w <= nmsb; ++w) {
                a.sigma(i, i, w) = sigma(w, g.group[at(i)], g.spin[at(i)]);
                a.delta(i, i, w) = delta(w, g.group[at(i)], g.spin[at(i)]);
            }
    };
    auto from_pairs = [&](bool take_sigma, bool take_delta) {
        for (int i = 0; i < n; ++i)
            for (int w = 0; w <= nmsb; ++w) {
                if (take_sigma) sigma(w, g.group[at(i)], g.spin[at(i)]) = a.sigma(i, i, w);
                if (take_delta) delta(w, g.group[at(i)], g.spin[at(i)]) = a.delta(i, i, w);
            }
    };
    auto weiss = [&](cplx zz, int k, int sl, cplx sig, cplx del, const char* axis, int w) {
        const cplx d = zz - eps[gs(k, sl)] - sig - del;
        if (d == cplx{})
            engine::TERMINATE("<MDL_SCFHUB1>:: the Weiss field of state group " + std::to_string(k) + ", spin " +
                              std::to_string(sl) + " is singular at " + axis + " point " + std::to_string(w));
        return 1.0 / d;
    };

    // Rational loop: Re Sigma at the first Matsubara point and the static
    // shift of the pole form, U times the other spin's charge plus U - J
    // times this spin's charge outside the orbital.
    auto static_shift = [&] {
        std::vector<double> ns(at(slots + 1), 0.0);
        for (int sl = 1; sl <= slots; ++sl)
            for (int k = 1; k <= G; ++k) ns[at(sl)] += 0.5 * g.spins * npsi[gs(k, sl)];
        for (int sl = 1; sl <= slots; ++sl)
            for (int k = 1; k <= G; ++k) {
                const int other = g.spins == 2 ? 3 - sl : sl;
                sig0[gs(k, sl)] = sigma(0, k, sl).real();
                xshift[gs(k, sl)] = upar * ns[at(other)] +
                                    (upar - jpar) * (ns[at(sl)] - npsi[gs(k, sl)] / static_cast<double>(g.deg[at(k - 1)]));
            }
    };

    // S6: iteration.
    LoopOutcome r;
    int converged = 0;
    bool single = false;
    for (int it = 1; it <= s.ndit; ++it) {
        r.passes = it;
        to_pairs();
        mix.step(it, converged, 0, a);
        solve();
        to_pairs();
        if (s.ndit != 1) {
            mix.step(it, converged, 2, a);
            // The mixed self-energy is what the lattice step takes.
            if (s.mixfun == kMixSigma) from_pairs(true, false);
        }
        if (irat) static_shift();
        for (int sl = 1; sl <= slots; ++sl)
            for (int k = 1; k <= G; ++k) {
                if (!g.in_use(k, sl)) continue;
                const double tt = t[gs(k, sl)], e = eps[gs(k, sl)];
                for (int w = 0; w <= nmsb; ++w) {
                    const cplx zz = z[at(w)], sig = sigma(w, k, sl);
                    gimp(w, k, sl) = weiss(zz, k, sl, sig, delta(w, k, sl), "Matsubara", w);
                    if (s.model == kModelHub) {
                        if (s.ndit == 1 && !sbmf) gimp(w, k, sl) = LIB_SEMIGLOC(zz, tt, e, sig);
                        delta(w, k, sl) = LIB_SEMIDELT(tt, gimp(w, k, sl));
                        gout(w, k, sl) = gimp(w, k, sl);
                    } else {
                        if (s.ndit == 1 && !sbmf) gimp(w, k, sl) = LIB_SEMIGLOC2(zz, tt, e, sig);
                        LIB_PAMGLOC(zz, ec[gs(k, sl)], v[gs(k, sl)], tt, e, sig, delta(w, k, sl), gout(w, k, sl));
                    }
                }
            }
        to_pairs();
        if (s.ndit != 1) {
            mix.step(it, converged, 1, a);
            from_pairs(true, true);
        }
        if (s.ndit == 1) single = true;
        if (converged == 1 || single) break;
    }
    r.converged = converged == 1 || single;
    // The rational self-energy: the static shift plus the poles of the
    // expansion fed with the slave-boson result (or, when its weights have
    // all but vanished, with the amplitudes of a Hubbard-I step).
    std::vector<std::vector<cplx>> pw(at(G * slots)), pp(at(G * slots));
    int npoles = 0;
    auto rational = [&](cplx zz, int k, int sl) {
        cplx sum = xshift[gs(k, sl)];
        const auto& w8 = pw[gs(k, sl)];
        const auto& p8 = pp[gs(k, sl)];
        for (std::size_t m = 0; m < w8.size(); ++m) {
            const std::complex<long double> d(zz - p8[m]);
            const long double inv = 1.0L / (d.real() * d.real() + d.imag() * d.imag());
            sum += cplx(std::complex<long double>(w8[m]) * std::conj(d) * inv);
        }
        return sum;
    };
    if (irat) {
        double weight = 0.0;
        for (double zz : zqp) weight += zz;
        const std::vector<int> none(at(n + 1), 0);
        if (weight <= 1e-5) {
            if (s.symmet == kSymmetSun) {
                std::vector<double> pn1, aux;
                impsolvers::SunHubbard1Out out;
                impsolvers::IMP_SUNHUB1(n, t[gs(1, 1)], upar, eps[gs(1, 1)], delta.slice(1, 1), pn1, aux, none, 0, kmesh, out);
                psi.assign(at(n + 1), 0.0);
                for (int q = 0; q <= n; ++q) psi[at(q)] = std::sqrt(std::abs(pn1[at(q)]));
                npsi[gs(1, 1)] = out.zhub;
            } else if (s.symmet == kSymmetCrf) {
                impsolvers::RepMesh hyb(nmsb, G, g.spins);
                for (int sl = 1; sl <= g.spins; ++sl)
                    for (int k = 1; k <= G; ++k)
                        for (int w = 0; w <= nmsb; ++w) hyb(w, k, sl) = delta(w, k, sl);
                impsolvers::PairTable<double> prob(shell.ncnf, shell.ncnf0), aux;
                impsolvers::CrfHubbard1Out out;
                impsolvers::IMP_CRFHUB1_XNOT(shell, upar, jpar, crf_level, hyb, prob, aux, fixed, 0, kmesh, out);
                for (int q = 1; q <= shell.ncnf0; ++q)
                    for (int p = 1; p <= shell.ncnf; ++p) psik(p, q) = std::sqrt(std::abs(prob(p, q)));
                for (int sl = 1; sl <= g.spins; ++sl)
                    for (int k = 1; k <= G; ++k) npsi[gs(k, sl)] = out.zrep(k, sl);
            }
        }
        // Without a pass the shift comes from the fallback's charges.
        if (r.passes == 0) static_shift();
        impsolvers::SigmaPoles poles;
        if (s.symmet == kSymmetSun) {
            const std::vector<double> binom = numlib::binomial_table(n);
            if (psi.empty()) psi.assign(at(n + 1), 0.0);
            poles = impsolvers::IMP_HUB1SIG_PROB(n, eps[gs(1, 1)], upar, binom, sig0[gs(1, 1)], xshift[gs(1, 1)],
                                                 zqp[gs(1, 1)], psi);
            if (!poles.failed && !poles.weight.empty()) {
                pw[gs(1, 1)] = poles.weight[0];
                pp[gs(1, 1)] = poles.position[0];
            }
        } else if (s.symmet == kSymmetCrf) {
            impsolvers::RepTable<double> s0(G, g.spins), xs(G, g.spins), zz(G, g.spins);
            for (int sl = 1; sl <= g.spins; ++sl)
                for (int k = 1; k <= G; ++k) {
                    s0(k, sl) = sig0[gs(k, sl)];
                    xs(k, sl) = xshift[gs(k, sl)];
                    zz(k, sl) = zqp[gs(k, sl)];
                }
            poles = impsolvers::IMP_HUB1SIG_PSIK(shell, crf_level, upar, jpar, s0, xs, zz, psik);
            if (!poles.failed)
                for (int sl = 1; sl <= g.spins; ++sl)
                    for (int k = 1; k <= G; ++k) {
                        pw[gs(k, sl)] = poles.weight[at((sl - 1) * G + k - 1)];
                        pp[gs(k, sl)] = poles.position[at((sl - 1) * G + k - 1)];
                    }
        }
        // A failed expansion would leave a self-energy of nothing but its
        // constant, silently: stop instead.
        if (poles.failed) engine::TERMINATE("<MDL_SCFHUB1>:: Pole expansion of the rational self-energy failed");
        npoles = poles.npole;
        for (int sl = 1; sl <= slots; ++sl)
            for (int k = 1; k <= G; ++k) {
                if (!g.in_use(k, sl)) continue;
                const double tt = t[gs(k, sl)], e = eps[gs(k, sl)];
                for (int w = 0; w <= nmsb; ++w) {
                    const cplx zz = z[at(w)];
                    sigma(w, k, sl) = rational(zz, k, sl);
                    gimp(w, k, sl) = LIB_SEMIGLOC(zz, tt, e, sigma(w, k, sl));
                    if (s.model == kModelHub) {
                        delta(w, k, sl) = LIB_SEMIDELT(tt, gimp(w, k, sl));
                        gout(w, k, sl) = gimp(w, k, sl);
                    } else {
                        LIB_PAMGLOC(zz, ec[gs(k, sl)], v[gs(k, sl)], tt, e, sigma(w, k, sl), delta(w, k, sl), gout(w, k, sl));
                    }
                }
            }
    }
    (void)npoles;
    r.z_weight = zqp;
    r.status = r.converged ? "Imaginary axis DMFT loop converged." : "Imaginary axis DMFT loop did not converge.";

    // S7: occupations.
    r.groups = G;
    r.spins = slots;
    r.n_imp.assign(at(G * slots), 0.0);
    r.n_out.assign(at(G * slots), 0.0);
    const double T = s.mesh.temp;
    // The mesh sums stop at the last Matsubara frequency; beyond it Re G
    // falls as -m1/nu^2 + m3/nu^4 (m1 = eps + Re Sigma(oo) for the
    // impurity), a tail that shifts the occupation by about m1/(pi nu_last).
    // Its coefficients are read off the last two points, and the series of
    // 1/nu_n^2 and 1/nu_n^4 beyond the mesh are summed exactly.
    const double nu_last = nmsb >= 0 ? z[at(nmsb)].imag() : 0.0;
    const double nu_prev = nmsb >= 1 ? z[at(nmsb - 1)].imag() : 0.0;
    const MatsubaraTail beyond = matsubara_tail(nu_last, T);
    for (int sl = 1; sl <= slots; ++sl)
        for (int k = 1; k <= G; ++k) {
            double si = 0.0, so = 0.0;
            for (int w = 0; w <= nmsb; ++w) {
                const double tail = (1.0 / z[at(w)]).real();
                si += mesh.smsb[at(w)] * (gimp(w, k, sl).real() - tail);
                so += mesh.smsb[at(w)] * (gout(w, k, sl).real() - tail);
            }
            if (nmsb >= 0) {
                const int prev = std::max(nmsb - 1, 0);
                si += tail_of(gimp(prev, k, sl).real(), nu_prev, gimp(nmsb, k, sl).real(), nu_last, beyond);
                so += tail_of(gout(prev, k, sl).real(), nu_prev, gout(nmsb, k, sl).real(), nu_last, beyond);
            }
            r.n_imp[gs(k, sl)] = g.deg[at(k - 1)] * (0.5 + 2.0 * T * si);
            r.n_out[gs(k, sl)] = 2.0 * (0.5 + 2.0 * T * so);
        }

    if (irat) {
        // The charge of the solver's amplitudes against that of the Green
        // function.
        for (int sl = 1; sl <= g.spins; ++sl) {
            double zpsi = 0.0, zsum = 0.0;
            for (int k = 1; k <= G; ++k) {
                zpsi += npsi[gs(k, sl)];
                zsum += r.n_imp[gs(k, sl)];
            }
            engine::write_line(g.spins == 1 ? std::string(" Results for Charges")
                                            : " Results for Charges, Spin = " + kernels::format_I(sl, 3));
            engine::write_line(" Zpsi= " + kernels::format_E(zpsi, 12, 5) + " Zsum= " + kernels::format_E(zsum, 12, 5));
        }
    }

    // S8: the real axis, frequency after frequency.
    GroupMesh sig_w(nomg, G, slots), del_w(nomg, G, slots), g_w(nomg, G, slots), gout_w(nomg, G, slots);
    if (s.mesh.grid == 1) {
        impsolvers::PairTable<double> ecnf;
        for (int sl = 1; sl <= slots; ++sl)
            for (int k = 1; k <= G; ++k) {
                if (!g.in_use(k, sl)) continue;
                cplx ds = LIB_SEMIHILB(t[gs(k, sl)], cplx(mesh.womg[0], kEta));
                cplx ss(sigma(nmsb, k, sl).real(), -kEta);
                const double tt = t[gs(k, sl)], e = eps[gs(k, sl)];
                for (int w = 0; w <= nomg; ++w) {
                    const cplx zz(mesh.womg[at(w)], kEta);
                    ds -= cplx(0.0, kEta);
                    ss -= cplx(0.0, kEta);
                    if (irat) {
                        ss = rational(zz, k, sl);
                    } else if (sbmf) {
                        // The continuation of Sigma(z) = (1 - 1/Z) z + constant.
                        const double zw = zqp[gs(k, sl)];
                        const double rr = zw > 1e-10 ? 1.0 / zw : 1e10;
                        ss = sigma(0, k, sl).real() + (1.0 - rr) * zz;
                    } else if (s.symmet == kSymmetSun) {
                        std::vector<double> en;
                        cplx green;
                        impsolvers::IMP_SUNHUB1_GRFZ(n, en, upar, e, zz, ds, green, ss, pn[gs(k, sl)]);
                    } else if (s.symmet == kSymmetCrf && sl <= g.spins) {
                        impsolvers::RepTable<cplx> dz(G, g.spins), gz(G, g.spins), sz(G, g.spins);
                        dz(k, sl) = ds;
                        impsolvers::IMP_CRFHUB1_GRFZ(shell, ecnf, upar, jpar, crf_level, zz, dz, gz, sz, pcnf);
                        ss = sz(k, sl);
                    }
                    cplx gl;
                    if (s.model == kModelHub) {
                        gl = LIB_SEMIGLOC(zz, tt, e, ss);
                        if (gl.imag() > 0.0) gl.imag(-1e-5);
                        ds = LIB_SEMIDELT(tt, gl);
                        gout_w(w, k, sl) = gl;
                    } else {
                        gl = LIB_SEMIGLOC2(zz, tt, e, ss);
                        LIB_PAMGLOC(zz, ec[gs(k, sl)], v[gs(k, sl)], tt, e, ss, ds, gout_w(w, k, sl));
                    }
                    g_w(w, k, sl) = gl;
                    sig_w(w, k, sl) = ss;
                    del_w(w, k, sl) = ds;
                }
            }
    }

    // S9: results on the working grid, back in cubic harmonics.
    std::fill(a.green.v.begin(), a.green.v.end(), cplx{});
    std::fill(a.sigma.v.begin(), a.sigma.v.end(), cplx{});
    std::fill(a.delta.v.begin(), a.delta.v.end(), cplx{});
    std::fill(a.sigma_c.begin(), a.sigma_c.end(), cplx{});
    for (auto* p : {&a.pole_v, &a.pole_w, &a.pole_p, &a.pole_o}) std::fill(p->v.begin(), p->v.end(), cplx{});
    const bool real_grid = s.mesh.grid == 1;
    const int last = real_grid ? nomg : nmsb;
    for (int i = 0; i < n; ++i) {
        const int k = g.group[at(i)], sl = g.spin[at(i)];
        for (int w = 0; w <= last; ++w) {
            a.green(i, i, w) = real_grid ? g_w(w, k, sl) : gimp(w, k, sl);
            a.sigma(i, i, w) = real_grid ? sig_w(w, k, sl) : sigma(w, k, sl);
            a.delta(i, i, w) = real_grid ? del_w(w, k, sl) : delta(w, k, sl);
        }
        a.sigma_c[at(i + n * i)] = pole_c[gs(k, sl)];
        if (a.npol >= 1) {
            a.pole_v(i, i, 0) = a.pole_w(i, i, 0) = pole_v[gs(k, sl)];
            a.pole_p(i, i, 0) = pole_p[gs(k, sl)];
            a.pole_o(i, i, 0) = 1.0;
        }
    }
    const std::size_t block = at(n * n);
    for (PairArray* p : {&a.green, &a.sigma, &a.delta, &a.pole_v, &a.pole_w, &a.pole_p, &a.pole_o})
        for (int w = 0; w <= p->m; ++w) transform(n, -s.shel.kcrd, std::span<cplx>(p->v).subspan(at(w) * block, block));
    transform(n, -s.shel.kcrd, a.sigma_c);
    // The grid output's Sigma(oo) block is the constant term of the one-pole
    // self-energy.
    a.sigma_inf = a.sigma_c;
    return r;
}

}  // namespace models
