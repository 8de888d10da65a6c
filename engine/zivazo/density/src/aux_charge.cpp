#include "density/multipoles.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <cmath>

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
    if (std::fabs(qaux) > 1e-300)
        renorm = surplus / qaux;
    else if (std::fabs(surplus) > 1e-12)
        engine::stop_in("MULTFTR", {"The auxiliary charge is zero, it cannot neutralise the charge " +
                                    kernels::list_directed_real(surplus) + " of the plane-wave density."});

    MomentTables& tab = *in.tables;
    tab.prepare(in);
    MomentTables::Scratch scratch;
    for (int g = 0; g <= lay.NPLW; ++g) {
        const MomentTables::Wave w = tab.wave(g, scratch);
        const double gl = w.gl;
        for (int s = 0; s < lay.NSPIN; ++s) {
            d.AUX_PW(g, s, 0) = 0.0;
            for (int a = 0; a < lay.NATOM; ++a) {
                const int L = lay.lmaxv_of_atom(a);
                for (int l = 0; l <= L; ++l) {
                    const cplx wl = w.weight(l, a);
                    for (int mm = -l; mm <= l; ++mm) {
                        const int lm = l * (l + 1) + mm + 1;
                        const int c = comps.component(lm, a);
                        if (c < 0) continue;
                        d.AUX_PW(g, s, 0) += m.caux(c, a, s) * renorm * wl * w.y[tab.slot(lm)];
                    }
                }
            }
        }
        if (gl < 1e-10) continue;
        for (int a = 0; a < lay.NATOM; ++a) {
            const int t = lay.sort_of(a), L = lay.LMAXV[static_cast<std::size_t>(t)];
            if (L < 0) continue;
            const double S = in.SMT[static_cast<std::size_t>(t)];
            const cplx p = w.phase_out[a];
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int l = 0; l <= L; ++l) {
                    const double jlm1 = w.jdown(l, a);
                    const double f = FOUR_PI * FOUR_PI * S / (2 * l + 1);
                    for (int mm = -l; mm <= l; ++mm) {
                        const int lm = l * (l + 1) + mm + 1;
                        const int c = comps.component(lm, a);
                        if (c < 0) continue;
                        const cplx tt = std::conj(w.y[tab.slot(lm)] * p);
                        m.qlm(0, c, a, s) += jlm1 * f * d.RHO_PW(g, s, 0) * tt / gl;
                        m.qlm(1, c, a, s) += jlm1 * f * d.AUX_PW(g, s, 0) * tt / gl;
                    }
                }
        }
    }

    const double A = lay.NSPIN * in.VCELL * (d.RHO_PW(0, 0, 0) + d.RHO_PW(0, ns, 0)).real() / 2.0 - (in.FILL - in.ZVTOT);
    const double B = lay.NSPIN * in.VCELL * (d.AUX_PW(0, 0, 0) + d.AUX_PW(0, ns, 0)).real() / 2.0;
    if (!(std::fabs(A + B) <= 1e-8)) {
        engine::write_line(" Warning from <MULTFTR>:");
        engine::write_line(" Renormalization error in auxilary charge:");
        engine::write_line(" " + kernels::list_directed_real(A) + " " + kernels::list_directed_real(B));
        engine::stop_in("MULTFTR", {"The cell is not neutral after the auxiliary charge."});
    }
}

}  // namespace density
