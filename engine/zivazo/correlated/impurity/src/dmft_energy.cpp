/*
 * Sums the band energy over mesh slots, k-points, spins and bands, adds the interaction terms and
 * prints the total. The interaction terms are not computed here: they must have been put into the
 * kept values beforehand by VUR_KEEPTERMS, and VUR_ENERGY reads them from there. The total goes
 * back into slot 8, the slot VUR_KEEPVAL reads and writes. The abort callback may be empty and is
 * polled on entry to each of the three functions.
 */
#include "impurity/dmft_energy.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "numlib/helpers.h"

#include <cmath>
#include <string>

namespace impurity {

namespace {

constexpr double kPi = 3.141592653589793;
// Order matches the pointer list in VUR_KEEPTERMS: eint_g goes to slot 9, because slot 8 holds the
// total energy.
constexpr int kTermSlots[5] = {4, 5, 6, 9, 7};

void poll(const std::function<void()>& check_abort) {
    if (check_abort) check_abort();
}

}  // namespace

// Mode 1 saves the terms, mode 0 restores them, and another mode only polls.
void VUR_KEEPTERMS(KeptValues& kept, ImpurityEnergies& t, int mode, const std::function<void()>& check_abort) {
    poll(check_abort);
    double* terms[5] = {&t.eint_w, &t.eint_s, &t.edbc_s, &t.eint_g, &t.edbc_g};
    for (int i = 0; i < 5; ++i) {
        if (mode == 1) kept.slot(kTermSlots[i]) = *terms[i];
        else if (mode == 0) *terms[i] = kept.slot(kTermSlots[i]);
    }
}

void VUR_KEEPVAL(KeptValues& kept, double& value, int mode, const std::function<void()>& check_abort) {
    poll(check_abort);
    if (mode == 1) kept.slot(8) = value;
    else if (mode == 0) value = kept.slot(8);
}

double VUR_ENERGY(const LatticeSums& b, const EnergySettings& s, KeptValues& kept,
                  const std::function<void()>& check_abort) {
    poll(check_abort);
    // Only a dynamic run walks the mesh; the extra slot nw + 1 carries the static remainder.
    // Otherwise slot 0 alone is summed, with half the occupation as weight.
    const bool dynamic = (s.scheme == 3 || s.scheme == 5) && s.kqup == 0;
    const int last_slot = dynamic ? s.nw + 1 : 0;
    const int nb = b.nbnd_total + b.nbnd_extra;
    const double T = s.temp;
    double eband = 0.0, esumk = 0.0;
    for (int i = 0; i <= last_slot; ++i)
        for (int k = 1; k <= b.nkpt; ++k)
            for (int sp = 1; sp <= b.nspin; ++sp)
                for (int R = 1; R <= nb; ++R) {
                    // Spin runs fastest in the compound band index: with nspin = 2, band 3 has e =
                    // 5 and 6.
                    const int e = (R - 1) * b.nspin + sp;
                    const bool window = s.first_correlated <= R && R <= s.last_correlated + b.nbnd_extra;
                    const double half_w = 0.5 * b.wocc(e, k);
                    cplx u{};
                    if ((s.scheme == 3 || s.scheme == 5) && s.kqup == 1) {
                        u = half_w;
                    } else if (s.scheme == 3) {
                        // Bands outside the correlated window have no frequency part, so they
                        // count once, in the last slot.
                        if (i <= s.nw) u = window ? T * s.w[static_cast<std::size_t>(i)] * b.zttr(e, k, i) : cplx{};
                        else u = window ? half_w - T * b.zttrs(e, k) : cplx(half_w);
                    } else if (s.scheme == 5) {
                        // Here the mesh slots are weighted with the Fermi function at the real
                        // part of z, and bands outside the window count once in slot 0 rather than
                        // in the last slot.
                        if (i <= s.nw) {
                            const double wi = s.z[static_cast<std::size_t>(i)].real();
                            if (window)
                                u = -numlib::LIB_FERMI(wi, T) * s.w[static_cast<std::size_t>(i)] * b.zttr(e, k, i).imag() / (2.0 * kPi);
                            else
                                u = i == 0 ? half_w : 0.0;
                        } else {
                            u = window ? b.zttrs(e, k).imag() / (2.0 * kPi) + half_w : 0.0;
                        }
                    } else if (s.scheme == 4 || s.scheme == 6) {
                        u = half_w;
                    }
                    // The factor 2 undoes the half in half_w: a static band with wocc = 1 adds
                    // exactly its energy.
                    eband += 2.0 * (b.eband(e, k, i) * u).real();
                    esumk += 2.0 * (b.zbnd(e, k, i) * u).real();
                }
    // The double counting edbc_g is only printed; the total subtracts edbc_s.
    const double eint_w = kept.slot(4), eint_s = kept.slot(5), edbc_s = kept.slot(6), edbc_g = kept.slot(7);
    const double eint = eint_w + eint_s - edbc_s, etotal = eband + eint;
    // Checked before slot 8 is written, so a NaN or infinite total is never kept.
    if (!std::isfinite(etotal))
        engine::stop_in("VUR_ENERGY", {"The DMFT energy is not a number."}, "<VUR_ENERGY>:: Energy is not a number");
    auto two = [](const char* text, double a, double c) {
        engine::write_line(std::string(" ") + text + kernels::format_G(a, 14, 7) + " " + kernels::format_G(c, 14, 7));
    };
    auto boxed = [](const char* text, double a) {
        engine::write_line(std::string(" ") + text + kernels::format_G(a, 21, 14) + "     *");
    };
    engine::write_line(" DMFT ENERGY CONTRIBUTIONS -------------------->");
    two("Eband,Esumk ==", eband, esumk);
    two("EintW,EintS ==", eint_w, eint_s);
    two("EdbcS,EdbcG ==", edbc_s, edbc_g);
    engine::write_line(" " + std::string(51, '*'));
    boxed("*     DMFT BAND ENERGY  =", eband);
    boxed("*     DMFT INT. ENERGY  =", eint);
    boxed("*     DMFT TOTAL ENERGY =", etotal);
    engine::write_line(" " + std::string(51, '*'));
    poll(check_abort);
    kept.slot(8) = etotal;
    return etotal;
}

}  // namespace impurity
