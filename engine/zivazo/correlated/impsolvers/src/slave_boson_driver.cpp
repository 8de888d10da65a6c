// The slave-boson driver: the Hubbard-I solution of every run, then on the
// Matsubara grid the slave-boson solution, and the quasiparticle
// self-energy z (1 - 1/Z) + Sig0 (the causal form of the kernel's
// self-energy).  On the real grid Z and Sig0 come from the run's saved block.
#include "atomic_forms.h"

#include "impsolvers/drivers.h"
#include "impsolvers/hubbard1.h"
#include "impsolvers/slave_boson.h"

#include "kernels/fortran_format.h"

#include <cmath>

namespace impsolvers {

namespace detail {

namespace {

// The value of s.grid on which the slave-boson equations are solved here. On any other grid the
// weight and the intercept must already stand in the run's block.
constexpr int kGridMatsubara = 2;

// The crystal-field solution stops once the weighted probabilities move
// by less than 1e-4, so a weight below that is zero within what the
// solution resolves (beyond the critical U it comes out near 1e-7 or 1e-19
// by chance); its 1/Z terms would then carry the self-energy and the
// total energy far off.  Such a weight is the Mott insulator, which the
// quasiparticle form cannot describe.
constexpr double kSmallestWeight = 1e-4;

std::string trimmed_E(double v) {
    std::string t = kernels::format_E(v, 12, 4);
    return t.substr(t.find_first_not_of(' '));
}

// Returns normally only for |zmas| above the threshold: exactly 1e-4, or a NaN, fails the
// comparison and goes on to the stop. The grid picks the text, since on the Matsubara grid the
// weight was just computed while elsewhere it was expected from the block.
void require_weight(double zmas, int k, int sp, const ShellChoices& c, bool matsubara) {
    if (std::abs(zmas) > kSmallestWeight) return;
    stop_for_shell("IMP_IMPSBMF", c.l, c.atom,
                   "the quasiparticle weight of sublevel " + std::to_string(k) + ", spin " + std::to_string(sp) +
                       (matsubara ? " vanished in the slave-boson solution (Zmas = " + trimmed_E(zmas) +
                                        ", below 1e-4): beyond the critical U the shell is a Mott insulator, which this "
                                        "solver does not describe; lower the HUBFILE corr key f0 or take solver = sunhub1 or crfhub1."
                                  : " is not set: the real grid takes it from a block saved by a Matsubara run "
                                    "with impinf=save."),
                   "<IMP_IMPSBMF>:: Zmas not set");
}


// Divides by zmas, so both forms call require_weight first. With zmas = 0.5 the result is -z +
// sig0: at z = iw its imaginary part is -w, negative for w > 0 as causality asks. With zmas = 1
// only sig0 is left.
cplx quasiparticle(cplx z, double zmas, double sig0) { return z * (1.0 - 1.0 / zmas) + sig0; }

bool crf_form(RunData& r, const DriverSettings& s, const ShellChoices& c, double u, double j, bool has_info) {
    CrfRun x = prepare_crf(r, s, c, u, j, SpinRule::same_group_count, Dialect::slave_boson, false, has_info);
    const int nrep = x.sub.nrep, ns = x.sub.nspin, N = s.nmsc;
    const KernelMesh mesh{s.temp, N, s.z, s.w};
    PairTable<double> aux;
    CrfHubbard1Out out;
    // Hubbard-I runs on both grids because its occupations, its shift low_shift and its
    // configuration energies feed the results below; just the self-energy on the mesh comes from
    // the quasiparticle form.
    IMP_CRFHUB1_XNOT(x.shell, u, j, x.eloc, x.hyb, x.block.w, aux, x.block.flags, x.block.kfix, mesh, out);
    // Indexed by spin from 1, so slot 0 stays unused and three entries serve one or two channels.
    std::vector<double> o3(3, 0.0);
    for (int sp = 1; sp <= ns; ++sp)
        for (int k = 1; k <= nrep; ++k) o3[static_cast<std::size_t>(sp)] += out.zrep(k, sp);

    const bool matsubara = s.grid == kGridMatsubara;
    if (matsubara) {
        CrfSlaveBosonStep sb;
        IMP_CRFSBMF(x.shell, r.w4, u, j, x.eloc, x.hyb, x.block.psik, x.block.flags, x.block.kfix, mesh, s.sbm_history, sb);
        // Checked before the copy below, so that the weights of an unconverged solution do not
        // enter the block.
        require_slave_boson_converged("IMP_IMPSBMF", sb.solution.status, kSlaveBosonConverged, c.l, c.atom, s);
        for (int sp = 1; sp <= ns; ++sp)
            for (int k = 1; k <= nrep; ++k) {
                // Storing both numbers in the block lets the code below read them from one place,
                // whether they were just solved for or came with the block.
                x.block.zmas(k, sp) = sb.solution.zmas(k, sp);
                x.block.sig0(k, sp) = N >= 0 ? sb.solution.sigma(0, k, sp).real() : 0.0;
            }
    }
    RepMesh sig(N, nrep, ns);
    for (int sp = 1; sp <= ns; ++sp)
        for (int k = 1; k <= nrep; ++k) {
            // Has to precede the mesh loop, which divides by this weight at each point.
            require_weight(x.block.zmas(k, sp), k, sp, c, matsubara);
            for (int n = 0; n <= N; ++n)
                sig(n, k, sp) = quasiparticle(s.z[static_cast<std::size_t>(n)], x.block.zmas(k, sp), x.block.sig0(k, sp));
        }

    PairResults v;
    v.nspin = ns;
    v.siginf = out.low_shift;
    v.sigzero = v.zroot = RepTable<double>(nrep, ns, 0.0);
    for (int sp = 1; sp <= ns; ++sp)
        for (int k = 1; k <= nrep; ++k) {
            v.sigzero(k, sp) = N >= 0 ? sig(s.nw0, k, sp).real() : 0.0;
            // The root of the weight, not the weight: Z = 0.25 is reported as 0.5.
            v.zroot(k, sp) = std::sqrt(std::abs(x.block.zmas(k, sp)));
        }
    v.eimp = x.eloc;
    v.elda = x.elda;
    v.o[1] = x.in.o1;
    v.o[2] = x.in.o2;
    v.o[3] = o3;
    v.o[4] = spin_average(o3, ns);
    // The closure holds sig, s and v by reference, so it may be called only while this function is
    // running; finish_crf below gets v within that time.
    v.mesh = [&](int k, int sp, std::span<cplx> m) {
        scheme_mesh(s.scheme, m, [&](int n) { return sig(n, k, sp); }, [&](int) { return cplx(v.siginf(k, sp), 0.0); });
    };
    // A self-energy linear in z has no poles to report: position and factor are set to one and the
    // two couplings are left as the caller passed them.
    v.pole = [](int, int, int, cplx&, cplx&, cplx& position, cplx& factor) { position = factor = 1.0; };
    finish_crf(r, x, v, c, s, u, j, Dialect::slave_boson, out.ecnf);
    return true;
}

// The same sequence as crf_form for one level of N equivalent spin-orbitals, so the weight and the
// intercept are single numbers instead of tables.
bool sun_form(RunData& r, const DriverSettings& s, const ShellChoices& c, double u, double j, bool has_info) {
    SunRun x = prepare_sun(r, s, c, u, j, Dialect::slave_boson, has_info);
    // N is the degeneracy here and nw the last mesh index, whereas in crf_form N is the last mesh
    // index.
    const int N = r.ndeg, nw = s.nmsc;
    const KernelMesh mesh{s.temp, nw, s.z, s.w};
    std::vector<double> aux;
    SunHubbard1Out out;
    IMP_SUNHUB1(N, r.w4, u, x.eloc, x.hyb, x.block.w, aux, x.block.flags, x.block.kfix, mesh, out);
    const double zshell = out.zhub;

    const bool matsubara = s.grid == kGridMatsubara;
    if (matsubara) {
        SunSlaveBosonStep sb;
        IMP_SUNSBMF(N, r.w4, u, x.eloc, x.hyb, x.block.psik, x.block.flags, x.block.kfix, mesh, s.sbm_history, sb);
        require_slave_boson_converged("IMP_IMPSBMF", sb.solution.status, kSlaveBosonConverged, c.l, c.atom, s);
        x.block.zmas = sb.solution.mass;
        x.block.sig0 = nw >= 0 ? sb.solution.sigma[0].real() : 0.0;
    }
    require_weight(x.block.zmas, 1, 1, c, matsubara);
    // Mesh indices run from 0 to nw inclusive; a negative nw means an empty mesh and gives an
    // empty vector.
    std::vector<cplx> sig(static_cast<std::size_t>(std::max(nw + 1, 0)));
    for (int n = 0; n <= nw; ++n)
        sig[static_cast<std::size_t>(n)] = quasiparticle(s.z[static_cast<std::size_t>(n)], x.block.zmas, x.block.sig0);

    const double sigzero = nw >= 0 ? sig[static_cast<std::size_t>(s.nw0)].real() : 0.0;
    PairResults v = sun_results(x, N, out.low_shift, sigzero, std::sqrt(std::abs(x.block.zmas)), zshell);
    v.mesh = [&](int, int, std::span<cplx> m) {
        scheme_mesh(s.scheme, m, [&](int n) { return sig[static_cast<std::size_t>(n)]; },
                    [&](int) { return cplx(out.low_shift, 0.0); });
    };
    v.pole = [](int, int, int, cplx&, cplx&, cplx& position, cplx& factor) { position = factor = 1.0; };
    finish_sun(r, x, v, c, s, u, j, Dialect::slave_boson, out.en);
    return true;
}

}  // namespace

}  // namespace detail

// Hands both forms to solve_atomic, which is why they share one signature.
void IMP_IMPSBMF(int l, int atom, impurity::ShellProblem& p, impurity::ImpurityEnergies& e, const DriverSettings& s,
                 CorrTables& corr) {
    detail::solve_atomic(l, atom, p, s, corr, detail::sun_form, detail::crf_form, &e);
}

}  // namespace impsolvers
