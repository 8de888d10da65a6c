// The Hubbard-I driver: the atomic solution of every run, with the
// self-energy constant chosen by sigmai and a one-pole representation.
#include "atomic_forms.h"

#include "impsolvers/drivers.h"
#include "impsolvers/hubbard1.h"

#include "hubfile/hub_state.h"

namespace impsolvers {

namespace detail {

namespace {

// The one-pole form of the kernel: Sigma = SIGOO + VPOLL VPOLR / (z ZSCALE - EPOL).
struct OnePole {
    // Instances are built by position as {right, left, position, factor}, so the order of these
    // fields must match the braces in crf_form and sun_form.
    double right, left, position, factor;
    // The factor scales z and not the residue, so the pole lies at z = position / factor: right =
    // 1, left = 2, position = 1, factor = 2 and sigoo = 0.5 give 0.5 + 2 / (2 - 1) = 2.5 at z = 1,
    // with the pole at 0.5.
    cplx at(double sigoo, cplx z) const { return sigoo + left * right / (z * factor - position); }
};

// Solves the shell per representation k and spin sp, and settles sigoo for each pair before
// write_pair_results gets the callbacks that use it. N is here the upper index of the mesh, not a
// degeneracy as in sun_form.
bool crf_form(RunData& r, const DriverSettings& s, const ShellChoices& c, double u, double j, bool has_info) {
    CrfRun x = prepare_crf(r, s, c, u, j, SpinRule::same_groups_and_sizes, Dialect::hubbard1, false, has_info);
    const int nrep = x.sub.nrep, ns = x.sub.nspin, N = s.nmsc;
    const KernelMesh mesh{s.temp, N, s.z, s.w};
    PairTable<double> aux;
    CrfHubbard1Out out;
    IMP_CRFHUB1_XNOT(x.shell, u, j, x.eloc, x.hyb, x.block.w, aux, x.block.flags, x.block.kfix, mesh, out);

    std::vector<double> o3(3, 0.0);
    // Spins count from 1, so entry 0 stays zero. The sums must be complete before the candidate
    // loop, which passes o3 whole for each pair.
    for (int sp = 1; sp <= ns; ++sp)
        for (int k = 1; k <= nrep; ++k) o3[static_cast<std::size_t>(sp)] += out.zrep(k, sp);
    const std::vector<double> o4 = spin_average(o3, ns);

    RepTable<double> sigoo = out.low_shift;
    for (int sp = 1; sp <= ns; ++sp)
        for (int k = 1; k <= nrep; ++k) {
            double cand[4];
            crf_candidates(x, c, u, j, o3, out.zrep, k, sp, N >= 0 ? out.sigma(N, k, sp) : cplx{}, sigoo(k, sp), cand);
            choose_sigma_inf(c.sigmai, cand, out.sigma.slice(k, sp), sigoo(k, sp));
        }

    PairResults v;
    v.nspin = ns;
    v.siginf = sigoo;
    v.sigzero = v.zroot = RepTable<double>(nrep, ns, 0.0);
    for (int sp = 1; sp <= ns; ++sp)
        for (int k = 1; k <= nrep; ++k) v.sigzero(k, sp) = N >= 0 ? out.sigma(s.nw0, k, sp).real() : 0.0;
    v.eimp = x.eloc;
    v.elda = x.elda;
    v.o[1] = x.in.o1;
    v.o[2] = x.in.o2;
    v.o[3] = o3;
    v.o[4] = o4;
    auto pole_of = [&](int k, int sp) {
        return OnePole{out.low_coup_a(k, sp), out.low_coup_b(k, sp), out.low_level(k, sp), out.low_weight(k, sp)};
    };
    // Both sources for point n are handed over with the scheme: the kernel's values and the
    // one-pole form, the latter with sigoo as choose_sigma_inf left it.
    v.mesh = [&](int k, int sp, std::span<cplx> m) {
        scheme_mesh(s.scheme, m, [&](int n) { return out.sigma(n, k, sp); },
                    [&](int n) { return pole_of(k, sp).at(sigoo(k, sp), s.z[static_cast<std::size_t>(n)]); });
    };
    // There is a single pole: for p other than 1 the position and factor become 1, while right and
    // left keep the caller's values.
    v.pole = [&](int k, int sp, int p, cplx& right, cplx& left, cplx& position, cplx& factor) {
        if (p == 1) {
            const OnePole q = pole_of(k, sp);
            right = q.right;
            left = q.left;
            position = q.position;
            factor = q.factor;
        } else {
            position = factor = 1.0;
        }
    };
    write_pair_results(r, x.sub.irep, x.sub.sigma, v, c, s, u, j);
    if (c.impinf == 2) {
        const auto records = crf_block_records(r.irun, *x.table, Dialect::hubbard1, x.block, x.eloc, out.ecnf);
        r.buffer->insert(r.buffer->end(), records.begin(), records.end());
    }
    return true;
}

// Treats the shell as N equivalent orbitals on one level, so the tables handed on are 1 x 1 and
// the results carry one spin.
bool sun_form(RunData& r, const DriverSettings& s, const ShellChoices& c, double u, double j, bool has_info) {
    SunRun x = prepare_sun(r, s, c, u, j, Dialect::hubbard1, has_info);
    const int N = r.ndeg, nw = s.nmsc;
    const KernelMesh mesh{s.temp, nw, s.z, s.w};
    std::vector<double> aux;
    SunHubbard1Out out;
    IMP_SUNHUB1(N, r.w4, u, x.eloc, x.hyb, x.block.w, aux, x.block.flags, x.block.kfix, mesh, out);
    const double zshell = out.zhub;

    double sigoo = out.low_shift;
    // The first two are mean-field shifts u n (1 - 1 / N), from the input and the solved
    // occupation: n = 3 and N = 6 give 2.5 u. The others are the real part at the last mesh point
    // and the kernel's constant.
    const double cand[4] = {u * (x.n_in - x.n_in / N), u * (zshell - zshell / N),
                            nw >= 0 ? out.sigma[static_cast<std::size_t>(nw)].real() : 0.0, sigoo};
    choose_sigma_inf(c.sigmai, cand, out.sigma, sigoo);

    PairResults v;
    v.nspin = 1;
    v.siginf = RepTable<double>(1, 1, sigoo);
    v.sigzero = RepTable<double>(1, 1, nw >= 0 ? out.sigma[static_cast<std::size_t>(s.nw0)].real() : 0.0);
    v.zroot = RepTable<double>(1, 1, 0.0);
    v.eimp = RepTable<double>(1, 1, x.eloc);
    v.elda = RepTable<double>(1, 1, x.elda_sum / N);
    v.o[1] = v.o[2] = {0.0, x.n_in, x.n_in};
    v.o[3] = v.o[4] = {0.0, zshell, zshell};
    const OnePole q{out.low_coup_a, out.low_coup_b, out.low_level, out.low_weight};
    v.mesh = [&](int, int, std::span<cplx> m) {
        scheme_mesh(s.scheme, m, [&](int n) { return out.sigma[static_cast<std::size_t>(n)]; },
                    [&](int n) { return q.at(sigoo, s.z[static_cast<std::size_t>(n)]); });
    };
    v.pole = [&](int, int, int p, cplx& right, cplx& left, cplx& position, cplx& factor) {
        if (p == 1) {
            right = q.right;
            left = q.left;
            position = q.position;
            factor = q.factor;
        } else {
            position = factor = 1.0;
        }
    };
    // All N orbitals point to representation 1 and spin 1, the single entry of the tables above.
    const std::vector<int> ones(static_cast<std::size_t>(N), 1);
    write_pair_results(r, ones, ones, v, c, s, u, j);
    if (c.impinf == 2) {
        const auto records = sun_block_records(r.irun, N, r.binom, Dialect::hubbard1, x.block, x.eloc, out.en);
        r.buffer->insert(r.buffer->end(), records.begin(), records.end());
    }
    return true;
}

}  // namespace

}  // namespace detail

void IMP_IMPHUB1(int l, int atom, impurity::ShellProblem& p, const DriverSettings& s, CorrTables& corr) {
    const detail::ShellChoices c = detail::shell_choices(l, atom, corr);
    const bool has_info = corr.ninfo(l, atom) != 0;
    detail::atomic_frame(l, atom, p, s, corr, [&](detail::RunData& r) {
        // The last decimal digit picks the form, so solvers 1 and 11 both take sun_form and 12
        // takes crf_form; other digits return false without solving.
        switch (c.solver % 10) {
            case 1: return detail::sun_form(r, s, c, p.uavg, p.javg, has_info);
            case 2: return detail::crf_form(r, s, c, p.uavg, p.javg, has_info);
            default: return false;
        }
    });
}

}  // namespace impsolvers
