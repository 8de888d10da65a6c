/*
 * Solves a shell in the static mean field: the interaction and the occupation matrix give one
 * energy-independent matrix, which becomes the self-energy at the treated mesh points, its zero
 * and infinity values and, with mu, the impurity levels. The runs go one after the other, and each
 * non-empty one gathers its orbitals from the shell problem, averages over its classes, computes,
 * averages again and scatters back. A later run therefore sees what an earlier one stored, except
 * for occupations and local levels, which are not written.
 */
#include "impurity_model/hartree_fock_step.h"

#include "impsolvers/hartree_fock.h"
#include "impurity/solver_runs.h"
#include "run_averages.h"

#include <algorithm>
#include <cstddef>

namespace devuzu6 {
namespace {

using impurity::cplx;
using impurity::MeshMatrix;
using impurity::PoleMatrices;
using impurity::ShellMatrix;
using detail::average;
using detail::run_classes;

}  // namespace

int IMP_IMPFOCK(int l, impurity::ShellProblem& p, const ImpurityShellSettings& shell, const ImpurityRunValues& run) {
    if (run.check_abort) run.check_abort();
    const int ndeg = 4 * l + 2, nlev = 2 * l + 1, nw = std::min(run.nmsb, p.sigma.last());
    const double mu = run.efermi, u = p.uavg, j = p.javg, alpha = shell.aconst;
    const int npol = shell.npol;
    const impsolvers::Interaction V{p.umat, ndeg};
    const int nruns = std::min(shell.imprun, static_cast<int>(shell.kstates.size()));
    for (int irun = 1; irun <= nruns; ++irun) {
        const std::vector<int>& labels = shell.kstates[static_cast<std::size_t>(irun - 1)];
        const impurity::RunOrbitals sel(labels);
        if (sel.empty()) continue;
        const int m = sel.size();
        const std::vector<int> classes = run_classes(labels);
        auto spin = [&](int i) { return sel.position(i) <= nlev ? 1 : 2; };
        // Undoes the spin offset of the position: for l = 2 there are 5 orbitals per spin, so
        // position 7 is spin 2, orbital 2.
        auto orbital = [&](int i) { return sel.position(i) - (spin(i) - 1) * nlev; };

        ShellMatrix occ = sel.gather(p.occupation), vdc = sel.gather(p.double_counting),
                    eimp = sel.gather(p.local_levels), eloc = sel.gather(p.impurity_levels),
                    sinf = sel.gather(p.sigma_inf), sig0 = sel.gather(p.sigma_zero);
        for (ShellMatrix* x : {&occ, &vdc, &eimp, &eloc, &sinf, &sig0}) average(*x, classes);

        // Spin-resolved occupation sums over pairs of equal orbital index.
        double nsum[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
        // The diagonal of nsum holds the two spin occupations, the off-diagonal the spin-flip sums
        // that codes 11 and 21 need.
        for (int a = 1; a <= m; ++a)
            for (int b = 1; b <= m; ++b)
                if (orbital(a) == orbital(b)) nsum[spin(a) - 1][spin(b) - 1] += occ(a, b).real();
        const double nbar = 0.5 * (nsum[0][0] + nsum[1][1]);

        const ShellMatrix w = impsolvers::hartree_fock(V, sel, occ);
        MeshMatrix sigw = sel.gather(p.sigma);
        impurity::PoleSet poles = detail::gather_poles(sel, p.sigma_poles, npol);
        PoleMatrices &p1 = poles.right, &p2 = poles.left, &p3 = poles.position, &p4 = poles.factor;
        for (int a = 1; a <= m; ++a)
            for (int b = 1; b <= m; ++b) {
                const double delta = a == b ? 1.0 : 0.0;
                // Must be formed before this pass overwrites sinf, and vdc further down, because
                // code 40 needs their old values.
                const cplx x = eimp(a, b) + vdc(a, b) - sinf(a, b);
                for (int i = 0; i <= nw; ++i) sigw(i, a, b) = w(a, b);
                sinf(a, b) = w(a, b);
                sig0(a, b) = w(a, b);
                eloc(a, b) = eimp(a, b) - mu * delta - w(a, b);
                const int s = spin(a) - 1, s2 = spin(b) - 1, sbar = 1 - s;
                const bool same_m = orbital(a) == orbital(b);
                switch (shell.dcount) {
                case 11:
                case 21:
                    if (same_m && s == s2) {
                        const double own = shell.dcount == 11 ? (nsum[s][s] - alpha) * (u - j)
                                                              : (u - j) * nsum[s][s] * (1.0 - 2.0 / m);
                        // With code 11, U = 4, J = 1, alpha = 0.5 and spin occupations 3 and 2,
                        // spin 1 gets 2.5 * 3 + 2 * 4 = 15.5 and spin 2 gets 1.5 * 3 + 3 * 4 =
                        // 16.5. Code 12 uses nbar = 2.5 and gives their mean, 16.
                        vdc(a, b) = own + nsum[sbar][sbar] * u;
                    } else if (same_m) {
                        vdc(a, b) = -j * nsum[s][s2];
                    } else {
                        vdc(a, b) = 0.0;
                    }
                    break;
                case 12:
                    vdc(a, b) = delta * (nbar * u + nbar * (u - j) - alpha * (u - j));
                    break;
                case 22:
                    vdc(a, b) = delta * (nbar * u + nbar * (u - j) - nbar * (u - j) / (m / 2.0));
                    break;
                case 40:
                    // Put in full this is old vdc - old sinf + w, since eimp and mu cancel: an old
                    // vdc of 5, an old sinf of 6 and w = 6.5 give 5.5.
                    vdc(a, b) = x - mu * delta - eloc(a, b);
                    break;
                case 50:
                case 60:
                    vdc(a, b) = w(a, b);
                    break;
                default:  // 0 "none", 30 "fixvdc": kept
                    break;
                }
                // A constant self-energy has no pole part, so couplings and positions vanish and
                // the factor is the unit matrix.
                for (int q = 1; q <= npol; ++q) {
                    p1(a, b, q) = p2(a, b, q) = p3(a, b, q) = 0.0;
                    p4(a, b, q) = delta;
                }
            }

        // The results are averaged as the inputs were, so that orbitals of one class go back to
        // the shell with equal values.
        for (ShellMatrix* x : {&sinf, &sig0, &vdc, &eloc}) average(*x, classes);
        average(sigw, classes, nw + 1);
        for (PoleMatrices* x : {&p1, &p2, &p3, &p4}) average(*x, classes, npol);

        sel.scatter(sinf, p.sigma_inf);
        sel.scatter(sig0, p.sigma_zero);
        sel.scatter(vdc, p.double_counting);
        sel.scatter(eloc, p.impurity_levels);
        sel.scatter(sigw, p.sigma);
        detail::scatter_poles(sel, poles, p.sigma_poles, npol);
    }
    return 0;
}

}  // namespace devuzu6
