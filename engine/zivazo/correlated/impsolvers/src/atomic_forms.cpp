/*
 * Carries one run of a correlated shell from its input matrices to the parameters of an atomic
 * kernel, and the kernel's answer back into the run. solve_atomic picks the SU(N) or the
 * crystal-field form; around its kernel call a form uses prepare_sun or prepare_crf before and
 * finish_sun or finish_crf after, both of which write through write_pair_results. The prepare step
 * reads the double counting and Sigma(oo) that the write step overwrites in the same RunData, so
 * it has to come first. Sublevels, spin channels and orbitals count from 1, and vectors over
 * channels leave element 0 unused.
 */
#include "atomic_forms.h"

#include "impsolvers/double_counting.h"

#include "engine/run_stop.h"
#include "hubfile/hub_state.h"

namespace impsolvers::detail {

namespace {

constexpr int kGridMatsubara = 2;

// The double counting given to the level step: U(n-a) and U(n-n/N) from
// the input occupations, else the input's own.
double level_double_counting(int dcount, double h, double u, double j, double a, double ndeg, double xs1, double xo1,
                             double xs2, double xo2, double input) {
    // Codes ending in 3 or 4 need the kernel's own occupations, which do not exist before the
    // solution, so they take the input's double counting here; write_pair_results applies their
    // formula afterwards.
    switch (dcount) {
        case 11: return dc_around_constant(h, u, j, a, xs1, xo1);
        case 12: return dc_around_constant(h, u, j, a, xs2, xo2);
        case 21: return dc_around_shell(h, u, j, ndeg, xs1, xo1);
        case 22: return dc_around_shell(h, u, j, ndeg, xs2, xo2);
        default: return input;
    }
}

double diag(const ShellMatrix& m, int i) { return m(i, i).real(); }

}  // namespace

// The order of steps matters: the sublevels define the shell, the shell the configuration table,
// and the table's sizes the block, which must be dimensioned before the saved records are read
// into it. The levels come last because they need the double counting, which needs the input
// occupations.
CrfRun prepare_crf(RunData& r, const DriverSettings& s, const ShellChoices& c, double uhub, double jhund,
                   SpinRule rule, Dialect d, bool with_kmode, bool has_info) {
    CrfRun x;
    x.sub = derive_sublevels(r.kstates, r.orbitals, s.nspin, rule);
    x.shell = run_shell(x.sub, r.ndeg);
    x.table = std::make_unique<ConfigurationTable>(x.shell, false, false);
    const int nrep = x.sub.nrep, ns = x.sub.nspin, n1 = x.shell.ncnf, n2 = x.shell.ncnf0;
    // These values stand when the run has no saved information: zero levels and weights, but a
    // factor of 1 in rmas.
    x.block.eloc_read = x.block.zmas = x.block.sig0 = RepTable<double>(nrep, ns, 0.0);
    x.block.rmas = RepTable<double>(nrep, ns, 1.0);
    x.block.flags = PairTable<int>(n1, n2, 0);
    x.block.w = x.block.psik = PairTable<double>(n1, n2, 0.0);
    if (has_info) read_crf_block(*r.records, r.irun, *x.table, d, with_kmode, x.block);

    const int nmsc = s.nmsc;
    x.hyb = RepMesh(nmsc, nrep, ns);
    // Orbitals of the same sublevel and spin write the same entry, so the last one stands. This
    // relies on their being equivalent; no average is taken here, unlike in prepare_sun.
    // Subtracting the constant part leaves the hybridisation that the kernel expects.
    for (int i = 1; i <= r.ndeg; ++i)
        for (int n = 0; n <= nmsc; ++n) x.hyb(n, x.sublevel(i), x.spin(i)) = r.delta(n, i, i) - r.delta_inf(i, i);
    x.in = input_occupations(x.sub, r.occupation);
    if (x.block.kfix == 0) {
        x.block.w.fill(0.0);
        if (s.grid == kGridMatsubara) x.block.psik.fill(0.0);
    }

    // With one channel, both occupation arguments are the full n and h = 0.5 makes 0.5 (n + n) =
    // n; with two channels h = 1 and the sum is up plus down. The same formulas thus serve both
    // cases.
    const double h = ns / 2.0;
    x.dcwork.assign(static_cast<std::size_t>(r.ndeg), 0.0);
    for (int i = 1; i <= r.ndeg; ++i) {
        const int sp = x.spin(i), so = x.other(sp);
        const auto& o1 = x.in.o1;
        const auto& o2 = x.in.o2;
        x.dcwork[static_cast<std::size_t>(i - 1)] =
            level_double_counting(c.dcount, h, uhub, jhund, c.aconst, r.ndeg, o1[static_cast<std::size_t>(sp)],
                                  o1[static_cast<std::size_t>(so)], o2[static_cast<std::size_t>(sp)],
                                  o2[static_cast<std::size_t>(so)], diag(r.double_counting, i));
    }

    const double mu = s.chem;
    x.eloc = RepTable<double>(nrep, ns, 0.0);
    // The tens digit of implev picks the source of the levels: 1 the input levels, 2 minus the
    // double counting alone, 3 the saved levels. With any other value the levels stay 0.
    const int kind = c.implev / 10;
    if (kind == 1 || kind == 2) {
        for (int i = 1; i <= r.ndeg; ++i) {
            const double dc = x.dcwork[static_cast<std::size_t>(i - 1)];
            // Takes Sigma(oo) less the input's double counting out of the local level, then
            // subtracts mu and the working double counting. For example level -1, mu 0.5, dc 3,
            // Sigma(oo) 2 and input double counting 2.5 give -1 - 0.5 - 3 - 2 + 2.5 = -4.
            x.eloc(x.sublevel(i), x.spin(i)) =
                kind == 1 ? diag(r.local_levels, i) - mu - dc - diag(r.sigma_inf, i) + diag(r.double_counting, i) : -dc;
        }
        // A last digit of 2 takes the splitting from the saved levels and only the mean from the
        // computed ones. y has to be a copy: the loop below overwrites eloc for spin 1 and still
        // reads y(k, 1) for spin 2.
        const RepTable<double> y = c.implev % 10 == 2 ? x.block.eloc_read : x.eloc;
        double mean_e = 0.0, mean_y = 0.0;
        for (int sp = 1; sp <= ns; ++sp)
            for (int k = 1; k <= nrep; ++k) {
                mean_e += x.eloc(k, sp);
                mean_y += y(k, sp);
            }
        mean_e /= nrep * ns;
        mean_y /= nrep * ns;
        for (int sp = 1; sp <= ns; ++sp)
            for (int k = 1; k <= nrep; ++k) {
                const double t = sp == 1 && ns > 1 ? 1.0 : -1.0;
                // The half sum plus or minus the half difference is simply y(k, sp), so each level
                // keeps its distance from the mean of y while the mean becomes mean_e. Levels 0
                // and 2 with mean_e = -3 become -4 and -2. When y is the computed table itself,
                // the levels are unchanged apart from rounding. The means are per sublevel and
                // spin, not weighted by degeneracy.
                x.eloc(k, sp) = 0.5 * (y(k, 1) + y(k, ns)) - mean_y + mean_e + t * 0.5 * (y(k, 1) - y(k, ns));
            }
    } else if (kind == 3) {
        if (!has_info) engine::TERMINATE("Eloc not set");
        x.eloc = x.block.eloc_read;
    }

    x.elda = RepTable<double>(nrep, ns, 0.0);
    for (int i = 1; i <= r.ndeg; ++i)
        x.elda(x.sublevel(i), x.spin(i)) = diag(r.local_levels, i) - diag(r.sigma_inf, i) + diag(r.double_counting, i);
    // Even codes, among them 40, which turns elda into a double counting, use the spin average.
    // With one channel both terms are the same entry and nothing changes.
    if (c.dcount % 2 == 0)
        for (int k = 1; k <= nrep; ++k) {
            const double m = 0.5 * (x.elda(k, 1) + x.elda(k, ns));
            x.elda(k, 1) = x.elda(k, ns) = m;
        }
    return x;
}

// Follows the steps of prepare_crf with the whole run as one channel. Block vectors have N + 1
// entries, one for each electron number from 0 to N, and must have that size before the saved
// records are read.
SunRun prepare_sun(RunData& r, const DriverSettings& s, const ShellChoices& c, double uhub, double jhund, Dialect d,
                   bool has_info) {
    SunRun x;
    const int N = r.ndeg;
    x.block.flags.assign(static_cast<std::size_t>(N + 1), 0);
    x.block.w.assign(static_cast<std::size_t>(N + 1), 0.0);
    x.block.psik.assign(static_cast<std::size_t>(N + 1), 0.0);
    if (has_info) read_sun_block(*r.records, r.irun, N, r.binom, d, x.block);

    x.hyb.assign(static_cast<std::size_t>(std::max(s.nmsc + 2, 1)), cplx{});
    for (int n = 0; n <= s.nmsc; ++n) {
        cplx sum{};
        for (int i = 1; i <= N; ++i) sum += r.delta(n, i, i) - r.delta_inf(i, i);
        // The SU(N) kernel takes one hybridisation for all orbitals, so the diagonal is averaged;
        // orbitals that differ lose their splitting here.
        x.hyb[static_cast<std::size_t>(n)] = sum / static_cast<double>(N);
    }
    for (int i = 1; i <= N; ++i) x.n_in += diag(r.occupation, i);
    if (x.block.kfix == 0) {
        std::fill(x.block.w.begin(), x.block.w.end(), 0.0);
        if (s.grid == kGridMatsubara) std::fill(x.block.psik.begin(), x.block.psik.end(), 0.0);
    }
    x.dcwork.assign(static_cast<std::size_t>(N), 0.0);
    for (int i = 1; i <= N; ++i)
        x.dcwork[static_cast<std::size_t>(i - 1)] = level_double_counting(
            c.dcount, 0.5, uhub, jhund, c.aconst, N, x.n_in, x.n_in, x.n_in, x.n_in, diag(r.double_counting, i));
    const int kind = c.implev / 10;
    if (kind == 1 || kind == 2) {
        double sum = 0.0;
        for (int i = 1; i <= N; ++i) {
            const double dc = x.dcwork[static_cast<std::size_t>(i - 1)];
            // Same level formulas as in prepare_crf, reduced to their mean. As there is a single
            // level, the last digit of implev, which picks the splitting there, plays no part.
            sum += kind == 1 ? diag(r.local_levels, i) - s.chem - dc - diag(r.sigma_inf, i) + diag(r.double_counting, i)
                             : -dc;
        }
        x.eloc = sum / N;
    } else if (kind == 3) {
        if (!has_info) engine::TERMINATE("Eloc not set");
        x.eloc = x.block.eloc_read;
    }
    // Kept as a sum over orbitals; sun_results divides it by the degeneracy.
    for (int i = 1; i <= N; ++i)
        x.elda_sum += diag(r.local_levels, i) - diag(r.sigma_inf, i) + diag(r.double_counting, i);
    return x;
}

void choose_sigma_inf(int sigmai, const double cand[4], std::span<cplx> mesh, double& sigoo) {
    int k = 0;
    if (sigmai == 11 || sigmai == 21) k = 1;
    if (sigmai == 12 || sigmai == 22) k = 2;
    if (sigmai == 31) k = 3;
    if (sigmai == 41) k = 4;
    if (k == 0) return;
    const double shift = cand[k - 1] - sigoo;
    for (auto& v : mesh) v += shift;
    sigoo = cand[k - 1];
}

// The first two candidates are static mean-field values, from the input occupations and from the
// kernel's. zrep holds the electrons of a whole sublevel, hence the division by its degeneracy to
// get one orbital's share, which is removed as self-interaction. With two channels, u = 4, j = 1,
// 2 electrons in the own channel, 1 in the other and 0.5 in the orbital, the first is 3 (2 - 0.5)
// + 4 = 8.5. The fourth is the present constant, so choosing it shifts nothing.
void crf_candidates(const CrfRun& c, const ShellChoices& /*ch*/, double u, double j, const std::vector<double>& o3,
                    const RepTable<double>& zrep, int k, int s, cplx sig_last, double sigoo, double cand[4]) {
    const double h = c.sub.nspin / 2.0;
    const int so = c.other(s);
    cand[0] = (u - j) * (h * c.in.o1[static_cast<std::size_t>(s)] - c.in.occ(k, s)) + u * h * c.in.o1[static_cast<std::size_t>(so)];
    cand[1] = (u - j) * (h * o3[static_cast<std::size_t>(s)] - zrep(k, s) / c.table->deg(k)) + u * h * o3[static_cast<std::size_t>(so)];
    cand[2] = sig_last.real();
    cand[3] = sigoo;
}

void scheme_mesh(int scheme, std::span<cplx> mesh, const std::function<cplx(int n)>& full,
                 const std::function<cplx(int n)>& rational) {
    for (std::size_t n = 0; n < mesh.size(); ++n) {
        if (scheme == 3 || scheme == 5) mesh[n] = full(static_cast<int>(n));
        else if (scheme == 4) mesh[n] = rational(static_cast<int>(n));
    }
}

namespace {

// The run's energy terms on the cycle's local Green function G and
// occupation n:
//   EintW += c sum_n w_n Re Tr[(Sigma(n) - Sigma(oo)) G(n)], c = T on the
//            Matsubara axis (scheme ima), 1/2 on the real axis (rea), no term
//            for the rational scheme;
//   EintS, EintG += 1/2 Re Tr[Sigma(oo) n];   EdbcG += 1/2 Re Tr[Vdc n];
//   EdbcS += the energy of the formula double counting, 1/2 sum_s X_s V_s
//            with 2a where the potential has a (U/2 N(N-1) - J/2 sum_s
//            N_s(N_s-1) at a = 1/2), or 1/2 Re Tr[Vdc n] for none, fixlev
//            and the codes that take Sigma (0, 30, 40, 50, 60), as the
//            Hartree-Fock and QMC solvers count them.
void add_energy_terms(const RunData& r, const PairResults& v, const ShellChoices& c, const DriverSettings& s,
                      double u, double j) {
    impurity::ImpurityEnergies& e = *r.energies;
    const int N = s.nmsc;
    // Scheme 4 is left out of this sum but still adds the static and double counting terms below.
    // The swapped indices b, a against a, b make the pair sum the trace of a matrix product.
    if (s.scheme == 3 || s.scheme == 5) {
        const double cw = s.scheme == 3 ? s.temp : 0.5;
        double sum = 0.0;
        for_pairs(r.ndeg, [&](int a, int b) {
            for (int n = 0; n <= N; ++n)
                sum += s.w[static_cast<std::size_t>(n)] *
                       ((r.sigma(n, b, a) - r.sigma_inf(b, a)) * r.local_green(n, a, b)).real();
        });
        e.eint_w += cw * sum;
    }
    double static_term = 0.0, dc_term = 0.0;
    for_pairs(r.ndeg, [&](int a, int b) {
        // Sigma(oo) has been written as a real diagonal matrix by now, so the elementwise product
        // without swapped indices gives the trace.
        static_term += 0.5 * (r.sigma_inf(a, b) * r.occupation(a, b)).real();
        dc_term += 0.5 * (r.double_counting(a, b) * r.occupation(a, b)).real();
    });
    e.eint_s += static_term;
    e.eint_g += static_term;
    e.edbc_g += dc_term;
    const int dc = c.dcount, m = dc % 10;
    if ((dc >= 11 && dc <= 14) || (dc >= 21 && dc <= 24)) {
        const double h = v.nspin / 2.0;
        const auto& o = v.o[m];
        for (int sp = 1; sp <= v.nspin; ++sp) {
            const int so = sp == v.nspin ? 1 : v.nspin;
            const double xs = o[static_cast<std::size_t>(sp)], xo = o[static_cast<std::size_t>(so)];
            // The constant is doubled because the energy must have the potential as its
            // derivative: U/2 n (n - 2a) gives U (n - a). With U = 4, J = 0, n = 2 and a = 0.5 the
            // potential is 6 and the energy 4. The shift n/N of the other form is itself linear in
            // n, so half of occupation times potential is already right there.
            e.edbc_s += 0.5 * xs *
                        (dc <= 14 ? dc_around_constant(h, u, j, 2.0 * c.aconst, xs, xo) : dc_around_shell(h, u, j, r.ndeg, xs, xo));
        }
    } else if (dc == 0 || dc == 30 || dc == 40 || dc == 50 || dc == 60) {
        e.edbc_s += dc_term;
    }
}

}  // namespace

// Replaces the run's input values in place. Within a pair the order counts, since double counting
// codes 50 and 60 copy the Sigma(0) and Sigma(oo) written just before. Each diagonal pair looks up
// its values by the sublevel and spin of its orbital; off-diagonal pairs get zeros.
void write_pair_results(RunData& r, const std::vector<int>& sublevel, const std::vector<int>& spin,
                        const PairResults& v, const ShellChoices& c, const DriverSettings& s, double u, double j) {
    // The kernel's occupation (O3) by channel: the electrons of the solution.
    r.impurity_electrons = 0.0;
    // The size test lets a result without kernel occupations through, with an electron count of 0.
    for (int sp = 1; sp <= v.nspin && sp < static_cast<int>(v.o[3].size()); ++sp)
        r.impurity_electrons += v.o[3][static_cast<std::size_t>(sp)];
    const int N = s.nmsc;
    const double h = v.nspin / 2.0;
    for_pairs(r.ndeg, [&](int a, int b) {
        const int k = sublevel[static_cast<std::size_t>(a - 1)], sp = spin[static_cast<std::size_t>(a - 1)];
        const int so = sp == v.nspin ? 1 : v.nspin;
        const bool d = a == b;
        if (!d) {
            for (int n = 0; n <= N; ++n) r.sigma(n, a, b) = 0.0;
        } else if (v.mesh) {
            // The callback works on a contiguous copy that starts with the present values, so
            // points it does not touch keep them after the copy back.
            std::vector<cplx> m(static_cast<std::size_t>(std::max(N + 1, 0)));
            for (int n = 0; n <= N; ++n) m[static_cast<std::size_t>(n)] = r.sigma(n, a, a);
            v.mesh(k, sp, m);
            for (int n = 0; n <= N; ++n) r.sigma(n, a, a) = m[static_cast<std::size_t>(n)];
        }
        r.sigma_inf(a, b) = d ? v.siginf(k, sp) : 0.0;
        r.sigma_zero(a, b) = d ? v.sigzero(k, sp) : 0.0;
        r.zroot(a, b) = d ? v.zroot(k, sp) : 0.0;
        r.impurity_levels(a, b) = d ? v.eimp(k, sp) : 0.0;
        // Once npol is 1 or more the pole callback must be set, since only the mesh callback is
        // tested for null.
        for (int p = 1; p <= c.npol; ++p) {
            cplx right{}, left{}, position{}, factor{};
            if (d) v.pole(k, sp, p, right, left, position, factor);
            r.poles.right(a, b, p) = right;
            r.poles.left(a, b, p) = left;
            r.poles.position(a, b, p) = position;
            r.poles.factor(a, b, p) = factor;
        }
        const int dc = c.dcount, m = dc % 10;
        // The last digit of the code picks the occupation set, 1 to 4. Codes that match no branch,
        // such as 0 and 30, leave the input double counting in place.
        if (dc >= 11 && dc <= 14) {
            const auto& o = v.o[m];
            r.double_counting(a, b) = d ? dc_around_constant(h, u, j, c.aconst, o[static_cast<std::size_t>(sp)], o[static_cast<std::size_t>(so)]) : 0.0;
        } else if (dc >= 21 && dc <= 24) {
            const auto& o = v.o[m];
            r.double_counting(a, b) = d ? dc_around_shell(h, u, j, r.ndeg, o[static_cast<std::size_t>(sp)], o[static_cast<std::size_t>(so)]) : 0.0;
        } else if (dc == 40) {
            // Inverts the level formula of the prepare step: with elda = -0.5, mu = 0.5 and an
            // impurity level of -4, the double counting is -0.5 - 0.5 + 4 = 3.
            r.double_counting(a, b) = d ? v.elda(k, sp) - s.chem - v.eimp(k, sp) : 0.0;
        } else if (dc == 50) {
            r.double_counting(a, b) = r.sigma_zero(a, b);
        } else if (dc == 60) {
            r.double_counting(a, b) = r.sigma_inf(a, b);
        }
    });
    // Has to follow the loop over pairs, because the energy terms use the new self-energy and
    // double counting together with the occupation, which the loop does not change.
    if (r.energies) add_energy_terms(r, v, c, s, u, j);
}

// All tables are 1 by 1, and both channel entries of each occupation set hold the full electron
// number, matching h = 0.5 in the formulas.
PairResults sun_results(const SunRun& x, int ndeg, double siginf, double sigzero, double zroot, double zshell) {
    PairResults v;
    v.nspin = 1;
    v.siginf = RepTable<double>(1, 1, siginf);
    v.sigzero = RepTable<double>(1, 1, sigzero);
    v.zroot = RepTable<double>(1, 1, zroot);
    v.eimp = RepTable<double>(1, 1, x.eloc);
    v.elda = RepTable<double>(1, 1, x.elda_sum / ndeg);
    v.o[1] = v.o[2] = {0.0, x.n_in, x.n_in};
    v.o[3] = v.o[4] = {0.0, zshell, zshell};
    return v;
}

void finish_crf(RunData& r, const CrfRun& x, const PairResults& v, const ShellChoices& c, const DriverSettings& s,
                double u, double j, Dialect d, const PairTable<double>& energies, int kmode) {
    write_pair_results(r, x.sub.irep, x.sub.sigma, v, c, s, u, j);
    // Results are written in any case; only impinf 2 also appends records, behind those already in
    // the buffer from earlier runs.
    if (c.impinf != 2) return;
    const auto records = crf_block_records(r.irun, *x.table, d, x.block, x.eloc, energies, kmode);
    r.buffer->insert(r.buffer->end(), records.begin(), records.end());
}

void finish_sun(RunData& r, const SunRun& x, const PairResults& v, const ShellChoices& c, const DriverSettings& s,
                double u, double j, Dialect d, const std::vector<double>& energies) {
    // Maps every orbital to sublevel 1 and spin 1, the only entry of the tables from sun_results.
    const std::vector<int> ones(static_cast<std::size_t>(r.ndeg), 1);
    write_pair_results(r, ones, ones, v, c, s, u, j);
    if (c.impinf != 2) return;
    const auto records = sun_block_records(r.irun, r.ndeg, r.binom, d, x.block, x.eloc, energies);
    r.buffer->insert(r.buffer->end(), records.begin(), records.end());
}

void solve_atomic(int l, int atom, impurity::ShellProblem& p, const DriverSettings& s, CorrTables& corr,
                  AtomicForm sun, AtomicForm crf, impurity::ImpurityEnergies* energies) {
    const ShellChoices c = shell_choices(l, atom, corr);
    const bool has_info = corr.ninfo(l, atom) != 0;
    atomic_frame(l, atom, p, s, corr, [&](RunData& r) {
        // Only the last digit counts here, so solver codes that differ in their other digits share
        // a form. The returned false tells the frame that the run was not solved.
        switch (c.solver % 10) {
            case 1: return sun(r, s, c, p.uavg, p.javg, has_info);
            case 2: return crf(r, s, c, p.uavg, p.javg, has_info);
            default: return false;
        }
    }, energies);
}

}  // namespace impsolvers::detail
