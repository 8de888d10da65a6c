/*
 * Turns a table of band energies into the range of bands that reaches an energy interval around
 * ef, and looks for a gap that can supply ef itself. Both window entry points share window_of and
 * differ just in the label of the last printed line. The gap search overwrites its ef argument
 * when it succeeds, so it has to run before a window that is meant to sit around the mid-gap
 * value.
 */
#include "bands/band_window.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace bands {
namespace {

using kernels::format_F;
using kernels::format_I;

// True when band j lies strictly on one side of `e` at every k-point.
bool below_everywhere(const BandTable& t, int j, double e) {
    // The negated test also fails for a NaN energy, so such a band counts as being on neither
    // side.
    for (int ik = 1; ik <= t.nk; ++ik)
        if (!(t(j, ik) < e)) return false;
    return true;
}
bool above_everywhere(const BandTable& t, int j, double e) {
    for (int ik = 1; ik <= t.nk; ++ik)
        if (!(t(j, ik) > e)) return false;
    return true;
}

BandWindow window_of(const BandTable& t, double ef, double emin, double emax, const char* third_line) {
    const double elow = ef + emin;
    const double ehigh = ef + emax;
    const int nb = t.nband;
    int nlo = 0;
    int nhi = nb + 1;
    if (t.spinor_sequence()) {
        const int nu = t.nspin * nb;
        int ulo = 0;
        for (int u = 1; u <= nu; ++u)
            if (below_everywhere(t, u, elow)) ulo = u;
        int uhi = nu + 1;
        for (int u = nu; u >= 1; --u)
            if (above_everywhere(t, u, ehigh)) uhi = u;
        // Two consecutive spinor states share one band number. Rounding down keeps a split pair
        // inside: ulo = 5 gives nlo = 2, so band 3 with states 5 and 6 stays in the window.
        nlo = ulo / 2;
        nhi = (uhi + 1) / 2;
    } else {
        int lo[2] = {0, 0};
        int hi[2] = {nb + 1, nb + 1};
        // The spins alternate along the table: with nspin = 2, band 3 of spin 2 is row 6.
        for (int s = 1; s <= t.nspin; ++s) {
            for (int b = 1; b <= nb; ++b)
                if (below_everywhere(t, (b - 1) * t.nspin + s, elow)) lo[s - 1] = b;
            for (int b = nb; b >= 1; --b)
                if (above_everywhere(t, (b - 1) * t.nspin + s, ehigh)) hi[s - 1] = b;
        }
        // A band is dropped just when it lies outside for both spins. With one spin both arguments
        // are element 0, so the unused second slot has no effect.
        nlo = std::min(lo[0], lo[t.nspin - 1]);
        nhi = std::max(hi[0], hi[t.nspin - 1]);
    }
    // The default window (-1e7, 1e7) does not fit the usual fields.
    engine::write_line(" Bands window:" + kernels::format_F_wide(emax - emin, 14, 7) + "; from " +
                       kernels::format_F_wide(emin, 14, 7) + " to " + kernels::format_F_wide(emax, 14, 7));
    engine::write_line(" Bands window: # of fully filled bands (nff) =" + format_I(nlo, 4));
    engine::write_line(std::string(" ") + third_line + format_I(nhi - nlo - 1, 4));
    // Last band, first band, count: nlo = 3 and nhi = 9 give bands 4 to 8, five in all.
    return BandWindow{nhi - 1, nlo + 1, nhi - nlo - 1};
}

}  // namespace

bool GET_BAND_LIMITS(const BandTable& ebnd, double& ef, double zel) {
    // An odd or fractional zel leaves a remainder, as 7 leaves 1, and returns with ef untouched.
    if (std::abs(zel - 2.0 * std::trunc(zel / 2.0)) >= 1e-10) return false;
    const int nfill = static_cast<int>(std::trunc(zel / 2.0));
    const int filled = nfill * ebnd.nspin;
    const int states = ebnd.nband * ebnd.nspin;
    if (nfill < 1 || filled >= states) return false;
    double evb = -std::numeric_limits<double>::infinity();
    double ecb = std::numeric_limits<double>::infinity();
    for (int ik = 1; ik <= ebnd.nk; ++ik) {
        for (int j = 1; j <= filled; ++j) evb = std::max(evb, ebnd(j, ik));
        for (int j = filled + 1; j <= states; ++j) ecb = std::min(ecb, ebnd(j, ik));
    }
    const double gap = ecb - evb;
    // Without k-points the infinite start values would give an infinite, positive gap, hence the
    // test on nk. The negated comparison also turns away a NaN gap.
    if (!(gap > 0.0) || ebnd.nk < 1) return false;
    ef = 0.5 * (ecb + evb);
    engine::write_line(" Semiconducting band structure discovered --------->");
    engine::write_line(" dielectric gap value is " + format_F(gap, 14, 7) + " Ry ; " + format_F(gap * 13.6058, 14, 7) +
                       " eV");
    return true;
}

BandWindow GET_BAND_WINDOW(const BandTable& ebnd, double ef, double emin, double emax) {
    return window_of(ebnd, ef, emin, emax, "Bands window: # of bands for DMFT run (nef) =");
}

BandWindow GET_BAND_WINDOW2(const BandTable& ebndj, double ef, double emin, double emax) {
    return window_of(ebndj, ef, emin, emax, "Bands window: # of bands crossing  EF (nef) =");
}

}  // namespace bands
