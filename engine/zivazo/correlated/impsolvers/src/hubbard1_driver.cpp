// The Hubbard-I driver: the atomic solution of every run, with the
// self-energy constant chosen by sigmai and a one-pole representation.
#include "atomic_forms.h"

#include "impsolvers/drivers.h"
#include "impsolvers/hubbard1.h"

namespace impsolvers {

namespace detail {

namespace {

// The one-pole form of the kernel: Sigma = SIGOO + VPOLL VPOLR / (z ZSCALE - EPOL).
struct OnePole {
    // Only the product of right and left enters the self-energy, and the pole lies at z = position
    // / factor.
    double right, left, position, factor;
    cplx at(double sigoo, cplx z) const { return sigoo + left * right / (z * factor - position); }
    // Pole p of the pole arrays: this pole first, the rest empty.
    void fill(int p, cplx& r, cplx& l, cplx& pos, cplx& f) const {
        // For any other p only position and factor are set, both to 1; r and l keep what the
        // caller had in them.
        if (p == 1) {
            r = right;
            l = left;
            pos = position;
            f = factor;
        } else {
            pos = f = 1.0;
        }
    }
};

// Solves one run with crystal-field groups: prepare_crf builds the shell and the stored weights,
// the kernel solves, a constant is chosen per representation and spin, and finish_crf takes the
// collected results. The kernel updates x.block.w in place, with x.block.flags marking fixed
// entries and x.block.kfix keeping the whole table.
bool crf_form(RunData& r, const DriverSettings& s, const ShellChoices& c, double u, double j, bool has_info) {
    CrfRun x = prepare_crf(r, s, c, u, j, SpinRule::same_groups_and_sizes, Dialect::hubbard1, false, has_info);
    const int nrep = x.sub.nrep, ns = x.sub.nspin, N = s.nmsc;
    const KernelMesh mesh{s.temp, N, s.z, s.w};
    PairTable<double> aux;
    CrfHubbard1Out out;
    IMP_CRFHUB1_XNOT(x.shell, u, j, x.eloc, x.hyb, x.block.w, aux, x.block.flags, x.block.kfix, mesh, out);

    // Indexed by spin from 1, so slot 0 is unused and slot 2 stays zero without spin resolution.
    std::vector<double> o3(3, 0.0);
    for (int sp = 1; sp <= ns; ++sp)
        for (int k = 1; k <= nrep; ++k) o3[static_cast<std::size_t>(sp)] += out.zrep(k, sp);
    const std::vector<double> o4 = spin_average(o3, ns);

    // Starts from the static shift of the one-pole form, which is handed to crf_candidates before
    // choose_sigma_inf may replace it.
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
    // The lambdas hold references to locals of this function, so v must not be used after it
    // returns. The pole form is built around the chosen constant sigoo, not low_shift, and so
    // tends to sigoo at high frequency.
    v.mesh = [&](int k, int sp, std::span<cplx> m) {
        scheme_mesh(s.scheme, m, [&](int n) { return out.sigma(n, k, sp); },
                    [&](int n) { return pole_of(k, sp).at(sigoo(k, sp), s.z[static_cast<std::size_t>(n)]); });
    };
    v.pole = [&](int k, int sp, int p, cplx& right, cplx& left, cplx& position, cplx& factor) {
        pole_of(k, sp).fill(p, right, left, position, factor);
    };
    finish_crf(r, x, v, c, s, u, j, Dialect::hubbard1, out.ecnf);
    return true;
}

// The counterpart for a shell whose orbitals are all equivalent: one level, one self-energy and
// one pole serve every orbital, so the lambdas below ignore their orbital arguments.
bool sun_form(RunData& r, const DriverSettings& s, const ShellChoices& c, double u, double j, bool has_info) {
    SunRun x = prepare_sun(r, s, c, u, j, Dialect::hubbard1, has_info);
    const int N = r.ndeg, nw = s.nmsc;
    const KernelMesh mesh{s.temp, nw, s.z, s.w};
    std::vector<double> aux;
    SunHubbard1Out out;
    IMP_SUNHUB1(N, r.w4, u, x.eloc, x.hyb, x.block.w, aux, x.block.flags, x.block.kfix, mesh, out);
    const double zshell = out.zhub;

    double sigoo = out.low_shift;
    // Candidates in order: the mean field of the incoming charge, that of the solved charge, the
    // last mesh point, and the one-pole shift. With u = 2, N = 10 and 5 electrons the mean field
    // is 2 * (5 - 0.5) = 9. The second and fourth agree up to rounding, since the kernel derives
    // its shift from zhub alone.
    const double cand[4] = {u * (x.n_in - x.n_in / N), u * (zshell - zshell / N),
                            nw >= 0 ? out.sigma[static_cast<std::size_t>(nw)].real() : 0.0, sigoo};
    choose_sigma_inf(c.sigmai, cand, out.sigma, sigoo);

    const double sigzero = nw >= 0 ? out.sigma[static_cast<std::size_t>(s.nw0)].real() : 0.0;
    PairResults v = sun_results(x, N, sigoo, sigzero, 0.0, zshell);
    const OnePole q{out.low_coup_a, out.low_coup_b, out.low_level, out.low_weight};
    v.mesh = [&](int, int, std::span<cplx> m) {
        scheme_mesh(s.scheme, m, [&](int n) { return out.sigma[static_cast<std::size_t>(n)]; },
                    [&](int n) { return q.at(sigoo, s.z[static_cast<std::size_t>(n)]); });
    };
    v.pole = [&](int, int, int p, cplx& right, cplx& left, cplx& position, cplx& factor) {
        q.fill(p, right, left, position, factor);
    };
    finish_sun(r, x, v, c, s, u, j, Dialect::hubbard1, out.en);
    return true;
}

}  // namespace

}  // namespace detail

// Supplies both forms to solve_atomic together with the address of e, so that the runs have energy
// sums to add to.
void IMP_IMPHUB1(int l, int atom, impurity::ShellProblem& p, impurity::ImpurityEnergies& e, const DriverSettings& s,
                 CorrTables& corr) {
    detail::solve_atomic(l, atom, p, s, corr, detail::sun_form, detail::crf_form, &e);
}

}  // namespace impsolvers
