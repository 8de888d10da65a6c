#include "density/multipoles.h"
#include "plane_wave_harmonics.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "lattice/envelopes.h"

#include <algorithm>
#include <cmath>

namespace density {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double FOUR_PI = 12.566370614359172;

double odd_double_factorial(int k) {  // k!! for odd k >= −1
    double f = 1.0;
    for (int j = 3; j <= k; j += 2) f *= j;
    return f;
}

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
    int lmxa = 0;
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int a = 0; a < lay.NATOM; ++a) {
            const int L = lay.lmaxv_of_atom(a);
            if (L < 0) continue;
            lmxa = std::max(lmxa, L);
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

    std::vector<cplx> y(static_cast<std::size_t>((lmxa + 1) * (lmxa + 1)));
    std::vector<double> jj(static_cast<std::size_t>(lmxa + 1)), dj(jj.size());
    for (int g = 0; g <= lay.NPLW; ++g) {
        const lattice::Vec3& gv = in.GPLW[static_cast<std::size_t>(g)];
        const double gl = plane_wave_harmonics(gv, in.PAR, lmxa, y);
        for (int s = 0; s < lay.NSPIN; ++s) {
            d.AUX_PW(g, s, 0) = 0.0;
            for (int a = 0; a < lay.NATOM; ++a) {
                const int t = lay.sort_of(a), L = lay.LMAXV[static_cast<std::size_t>(t)];
                const double S = in.SMT[static_cast<std::size_t>(t)];
                const lattice::Vec3& tau = in.TAU[static_cast<std::size_t>(a)];
                const cplx p = std::polar(1.0, -TWO_PI * (gv[0] * tau[0] + gv[1] * tau[1] + gv[2] * tau[2]));
                for (int l = 0; l <= L; ++l) {
                    const double rs = in.rsmh(l, t);
                    const double fac = FOUR_PI * std::pow(S, l + 1) / (in.VCELL * odd_double_factorial(2 * l - 1));
                    const cplx w = (l == 0 ? 1.0 : std::pow(gl, l)) * std::exp(-gl * gl / (4.0 * rs * rs)) * fac * p;
                    for (int mm = -l; mm <= l; ++mm) {
                        const int lm = l * (l + 1) + mm + 1;
                        const int c = comps.component(lm, a);
                        if (c < 0) continue;
                        d.AUX_PW(g, s, 0) += m.caux(c, a, s) * renorm * w * y[static_cast<std::size_t>(lm - 1)];
                    }
                }
            }
        }
        if (gl < 1e-10) continue;
        for (int a = 0; a < lay.NATOM; ++a) {
            const int t = lay.sort_of(a), L = lay.LMAXV[static_cast<std::size_t>(t)];
            if (L < 0) continue;
            const double S = in.SMT[static_cast<std::size_t>(t)];
            const double x = S * gl;
            lattice::LIB_BESSR(x, jj, dj, L);
            const lattice::Vec3& tau = in.TAU[static_cast<std::size_t>(a)];
            const cplx p = std::polar(1.0, -TWO_PI * (gv[0] * tau[0] + gv[1] * tau[1] + gv[2] * tau[2]));
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int l = 0; l <= L; ++l) {
                    const double jlm1 = l == 0 ? std::cos(x) / x : jj[static_cast<std::size_t>(l - 1)];
                    const double f = FOUR_PI * FOUR_PI * S / (2 * l + 1);
                    for (int mm = -l; mm <= l; ++mm) {
                        const int lm = l * (l + 1) + mm + 1;
                        const int c = comps.component(lm, a);
                        if (c < 0) continue;
                        const cplx tt = std::conj(y[static_cast<std::size_t>(lm - 1)] * p);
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
