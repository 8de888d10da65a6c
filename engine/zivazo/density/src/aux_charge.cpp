/*
 * Builds the auxiliary charge on the plane waves and adds up the boundary sums of the multipole
 * moments. MULTFTR first finds the factor that makes the auxiliary coefficients cancel the surplus
 * plane-wave charge, then prepares the moment table and lays out components, slots and scaled
 * coefficients in lists per atom. One pass over the waves fills AUX_PW and feeds it, with RHO_PW,
 * into the boundary sums, which go to qlm at the end. RHO_PW and caux must be made beforehand; of
 * the plane-wave arrays block 0 is used.
 */
#include "density/multipoles.h"

#include "boundary_terms.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace density {

namespace {

constexpr double FOUR_PI = 12.566370614359172;

}  // namespace

void MULTFTR(const MomentInputs& in, DensityArrays& d, Moments& m) {
    if (in.check_abort) in.check_abort();
    const Layout& lay = *in.layout;
    const SiteComponents& comps = *in.comps;
    if (!lay.has_plane_waves()) return;
    if (!m.allocated()) engine::stop_in("MULTFTR", {"The multipole moments were not made before the auxiliary charge."});
    const int ns = lay.NSPIN - 1;

    double qpw0 = 0.0, qaux = 0.0;
    for (int s = 0; s < lay.NSPIN; ++s) qpw0 += in.VCELL * d.RHO_PW(0, s, 0).real();
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int a = 0; a < lay.NATOM; ++a) {
            const int L = lay.lmaxv_of_atom(a);
            if (L < 0) continue;
            // qaux carries a minus sign, so that dividing the surplus by it gives a scaled charge
            // that offsets the surplus; the test at the end checks that the two add up to zero.
            qaux -= m.caux(0, a, s).real() * SQRT4PI * in.SMT[static_cast<std::size_t>(lay.sort_of(a))];
            for (int lm = 1; lm <= (L + 1) * (L + 1); ++lm) {
                const int c = comps.component(lm, a);
                if (c < 0) continue;
                m.qlm(0, c, a, s) = 0.0;
                m.qlm(1, c, a, s) = 0.0;
            }
        }
    const double surplus = qpw0 - in.FILL + in.ZVTOT;
    double renorm = 0.0;
    // With a surplus of 0.3 and qaux = 0.15 the factor is 2 and the coefficients double. With no
    // auxiliary charge the division is left out: a surplus up to 1e-12 keeps the factor 0, a
    // larger one stops the run.
    if (std::fabs(qaux) > 1e-300)
        renorm = surplus / qaux;
    else if (std::fabs(surplus) > 1e-12)
        engine::stop_in("MULTFTR", {"The auxiliary charge is zero, it cannot neutralise the charge " +
                                    kernels::list_directed_real(surplus) + " of the plane-wave density."});

    MomentTables& tab = *in.tables;
    // Must come before slot() and wave(), which read the table made here.
    tab.prepare(in);
    // The allowed components of every atom in (l, m) order with their
    // harmonic slot, the auxiliary coefficients times the renormalisation,
    // and the boundary factor 16π² S / (2l + 1) of each l: made once, the
    // same values the sums below took inside the wave loop.
    struct Used {
        int l, c, slot;
    };
    const std::size_t natom = static_cast<std::size_t>(lay.NATOM), nspin = static_cast<std::size_t>(lay.NSPIN);
    std::vector<std::vector<Used>> used(natom);
    std::vector<std::vector<double>> boundary(natom);
    std::vector<std::vector<cplx>> scaled(natom * nspin);
    for (int a = 0; a < lay.NATOM; ++a) {
        const std::size_t ua = static_cast<std::size_t>(a);
        const int L = lay.lmaxv_of_atom(a);
        for (int l = 0; l <= L; ++l) {
            boundary[ua].push_back(FOUR_PI * FOUR_PI * in.SMT[static_cast<std::size_t>(lay.sort_of(a))] / (2 * l + 1));
            for (int mm = -l; mm <= l; ++mm) {
                // Counts from 1: l = 1, m = −1 gives 2 and l = 2, m = 2 gives 9.
                const int lm = l * (l + 1) + mm + 1;
                const int c = comps.component(lm, a);
                if (c >= 0) used[ua].push_back({l, c, tab.slot(lm)});
            }
        }
        for (int s = 0; s < lay.NSPIN; ++s)
            for (const Used& u : used[ua]) scaled[ua * nspin + static_cast<std::size_t>(s)].push_back(m.caux(u.c, a, s) * renorm);
    }
    // The boundary sums by atom, spin and component, each in the order of
    // the waves; written to QLM at the end.
    std::vector<std::vector<std::array<cplx, 2>>> sums(natom * nspin);
    // k / nspin undoes a * nspin + s: with two spins k = 5 is atom 2, spin 1.
    for (std::size_t k = 0; k < sums.size(); ++k) sums[k].assign(used[k / nspin].size(), {cplx{}, cplx{}});
    std::vector<cplx> tt;
    MomentTables::Scratch scratch;
    for (int g = 0; g <= lay.NPLW; ++g) {
        const MomentTables::Wave w = tab.wave(g, scratch);
        const double gl = w.gl;
        for (int s = 0; s < lay.NSPIN; ++s) {
            // Summed over the atoms before the boundary part below, because the sums of one atom
            // read the auxiliary charge of the whole wave, the other atoms' share included.
            cplx aux = 0.0;
            for (std::size_t a = 0; a < natom; ++a) {
                const std::vector<cplx>& ca = scaled[a * nspin + static_cast<std::size_t>(s)];
                for (std::size_t k = 0; k < used[a].size(); ++k) {
                    const Used& u = used[a][k];
                    aux += ca[k] * w.weight(u.l, static_cast<int>(a)) * w.y[u.slot];
                }
            }
            d.AUX_PW(g, s, 0) = aux;
        }
        // G = 0 has its AUX_PW by now, which the check at the end needs, but adds nothing to the
        // boundary sums.
        if (gl < 1e-10) continue;
        for (std::size_t a = 0; a < natom; ++a) {
            if (used[a].empty()) continue;
            const cplx p = w.phase_out[a];
            tt.resize(used[a].size());
            for (std::size_t k = 0; k < used[a].size(); ++k) tt[k] = std::conj(w.y[used[a][k].slot] * p);
            for (int s = 0; s < lay.NSPIN; ++s) {
                const cplx rho = d.RHO_PW(g, s, 0), aux = d.AUX_PW(g, s, 0);
                std::vector<std::array<cplx, 2>>& q = sums[a * nspin + static_cast<std::size_t>(s)];
                for (std::size_t k = 0; k < used[a].size(); ++k) {
                    const int l = used[a][k].l;
                    const double jf = w.jdown(l, static_cast<int>(a)) * boundary[a][static_cast<std::size_t>(l)];
                    add_boundary_terms(q[k], jf, rho, aux, tt[k], gl);
                }
            }
        }
    }
    for (int a = 0; a < lay.NATOM; ++a)
        for (int s = 0; s < lay.NSPIN; ++s) {
            const std::vector<std::array<cplx, 2>>& q = sums[static_cast<std::size_t>(a) * nspin + static_cast<std::size_t>(s)];
            for (std::size_t k = 0; k < q.size(); ++k) {
                const int c = used[static_cast<std::size_t>(a)][k].c;
                m.qlm(0, c, a, s) = q[k][0];
                m.qlm(1, c, a, s) = q[k][1];
            }
        }

    // ns is the last spin: with one spin the same value is added twice and halved, with two the
    // factor NSPIN / 2 is 1 and both spins are added.
    const double A = lay.NSPIN * in.VCELL * (d.RHO_PW(0, 0, 0) + d.RHO_PW(0, ns, 0)).real() / 2.0 - (in.FILL - in.ZVTOT);
    const double B = lay.NSPIN * in.VCELL * (d.AUX_PW(0, 0, 0) + d.AUX_PW(0, ns, 0)).real() / 2.0;
    // Written as a negated <= so that a NaN also gives the warning; the run goes on.
    if (!(std::fabs(A + B) <= 1e-8)) {
        engine::write_line(" Warning from <MULTFTR>:");
        engine::write_line(" Renormalization error in auxilary charge:");
        engine::write_line(" " + kernels::list_directed_real(A) + " " + kernels::list_directed_real(B));
    }
}

}  // namespace density
