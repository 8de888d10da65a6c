/*
 * Compares the density just made with the one read back from file, mixes the two in place and
 * reports whether the change is within the tolerances. The admixing factors are chosen first, from
 * the sphere charges and moments and the history kept in the caller's state. Each part of the
 * density is then measured before it is mixed, since mixing overwrites the new values. The
 * measures drive the convergence test and the printed lines. With a negative lbroy they also
 * update the history that the next iteration's factors are chosen from.
 */
#include "bandmode/density_readback.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "radial/quadrature.h"

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

namespace bandmode {

namespace {

using cplx = std::complex<double>;

void print(std::ostream& log, bool log_is_stdout, const std::string& line) {
    log << line << "\n";
    log.flush();
    // The line goes out a second time only when the log is a separate stream, so it is not doubled
    // on standard output.
    if (!log_is_stdout) engine::write_line(line);
}

std::string pair_line(const char* head, double a, double b) {
    return std::string(" ") + head + kernels::format_G(a, 14, 7) + "  " + kernels::format_G(b, 14, 7);
}

// sqrt |integral of |f|^2 r^2 dr| over the sphere of `sort`.
double sphere_norm(const scfsetup::RadialMeshes& m, int sort, const std::vector<cplx>& diff) {
    // n is the index of the last radial point, so the arrays hold n + 1 values.
    const int n = m.NRAD[static_cast<std::size_t>(sort)];
    std::vector<cplx> f(static_cast<std::size_t>(n) + 1), fi(f.size());
    for (int k = 0; k <= n; ++k) {
        const double r = m.r(k, sort);
        const double w = 4.0 * std::numbers::pi * r * r * m.drdx(k, sort);
        // The 4 pi in w cancels here, leaving |diff|^2 r^2 dr/dx, the integrand on the mesh
        // variable x.
        f[static_cast<std::size_t>(k)] = std::norm(diff[static_cast<std::size_t>(k)]) * w / (4.0 * std::numbers::pi);
    }
    radial::LIB_CSIMPSON(m.HRAD[static_cast<std::size_t>(sort)], f, fi);
    return std::sqrt(std::abs(fi.back()));
}

// Overwrites the new entry x with its mixture with the old entry y. The two diagonal spin parts go
// together through mix_spin_pair with both factors, while the parts of block 1 use beta alone:
// beta = 0.3 keeps 0.3 of the new value and 0.7 of the old. For nspin = 1 both diagonal arguments
// are the same element.
void mix_entry(density::SphereField& x, const density::SphereField& y, int i, int c, int a, int nspin, int norbs,
               double alpha, double beta) {
    mix_spin_pair(x(i, c, a, 0, 0), x(i, c, a, nspin - 1, 0), y(i, c, a, 0, 0), y(i, c, a, nspin - 1, 0), nspin, alpha,
                  beta);
    if (norbs == 2)
        for (int s = 0; s < 2; ++s) x(i, c, a, s, 1) = beta * x(i, c, a, s, 1) + (1.0 - beta) * y(i, c, a, s, 1);
}

}  // namespace

bool RHO_READMIX(int it, density::DensityArrays& d, const ReadMixInputs& in, ReadMixState& st, std::ostream& log,
                 bool log_is_stdout, ReadMixMeasures* out) {
    const density::Layout& lay = *in.file->layout;
    const density::SiteComponents& comps = *in.file->comps;
    const scfsetup::RadialMeshes& mesh = *in.meshes;
    const int ns = lay.NSPIN, no = lay.NORBS;
    // The first call saves the histories as they came in, so that the resets at the end can return
    // to them. This happens before the early return of iteration 0, which leaves the density
    // untouched.
    if (!st.started) {
        st.charge_start = st.charge;
        st.magnetisation_start = st.magnetisation;
        st.started = true;
    }
    if (it == 0) return false;

    // Admixing from the sphere charges and moments.
    double q_sum = 0.0, m_sum = 0.0;
    for (int a = 0; a < lay.NATOM; ++a) {
        const cplx q1 = in.monopole(a, 1, 1), qn = in.monopole(a, ns, 1);
        // The factor ns / 2 makes one formula serve both cases: with one spin, q1 and qn are the
        // same number, and 8 gives 0.5 * 16 = 8; with two, 5 and 3 give 1 * 8 = 8.
        q_sum += ns / 2.0 * std::abs(q1 + qn);
        if (no == 2) {
            // With two orbital spin blocks the moment is the length of a vector, built from the
            // spin difference and the two parts of block 2.
            m_sum += std::sqrt(std::norm(q1 - in.monopole(a, 2, 1)) + std::norm(in.monopole(a, 1, 2)) +
                               std::norm(in.monopole(a, 2, 2)));
        } else {
            m_sum += std::abs(q1 - qn);
        }
    }
    // Both sums are checked before they can reach the admixing history.
    require_finite(q_sum, "Mixing", "sphere charge");
    require_finite(m_sum, "Mixing", "sphere moment");
    // A negative lbroy selects factors that adapt to the history; otherwise charge and moment
    // share the fixed admixh.
    if (in.lbroy < 0) {
        st.alpha = RHO_ADMIXCHG(q_sum, it, st.first_switch_charge, in.settings.admix1, st.charge, st.secant_charge);
        st.beta = RHO_ADMIXMAG(m_sum, it, st.first_switch_magnetisation, in.settings.adspin, st.magnetisation,
                               st.secant_magnetisation);
    } else {
        st.alpha = st.beta = in.settings.admixh;
    }

    // The density the iteration started from, checked against the run.
    density::DensityArrays old;
    density::RHOFILES(*in.file, 'R', 'A', old);

    ReadMixMeasures M;
    for (int a = 0; a < lay.NATOM; ++a) {
        const int sort = lay.sort_of(a);
        const int n = lay.nrad_of_atom(a);
        if (n < 0) continue;
        for (int l = 0; l <= lay.lmaxv_of_atom(a); ++l)
            for (int m = -l; m <= l; ++m) {
                const int c = comps.component(l * (l + 1) + m + 1, a);
                // A negative index marks a component that is not stored for this atom, so it is
                // neither measured nor mixed.
                if (c < 0) continue;
                std::vector<cplx> dtot(static_cast<std::size_t>(n) + 1), dz(dtot.size()), dm(dtot.size()), dp(dtot.size());
                for (int k = 0; k <= n; ++k) {
                    const auto K = static_cast<std::size_t>(k);
                    auto diff = [&](int s, int b) { return d.RHO_MT(k, c, a, s, b) - old.RHO_MT(k, c, a, s, b); };
                    // Same spin factor as for the sphere charge, so that one spin channel counts
                    // twice. The difference dz is zero in that case.
                    dtot[K] = static_cast<double>(ns) * (diff(0, 0) + diff(ns - 1, 0)) / 2.0;
                    dz[K] = diff(0, 0) - diff(ns - 1, 0);
                    if (no == 2) {
                        dm[K] = diff(0, 1);
                        dp[K] = diff(1, 1);
                    }
                }
                M.mt_charge += sphere_norm(mesh, sort, dtot);
                M.mt_z += sphere_norm(mesh, sort, dz);
                if (no == 2) {
                    M.mt_m += sphere_norm(mesh, sort, dm);
                    M.mt_p += sphere_norm(mesh, sort, dp);
                }
                // Only components above lbroy are mixed here; those up to lbroy are measured but
                // keep their new values. With lbroy = -1 every l is mixed.
                if (l > in.lbroy)
                    for (int k = 0; k <= n; ++k) mix_entry(d.RHO_MT, old.RHO_MT, k, c, a, ns, no, st.alpha, st.beta);
            }
    }

    if (lay.NPLW != -1 && in.to_grid) {
        auto X = [&](int s, int b) { return in.to_grid(d.RHO_PW, s, b); };
        auto Y = [&](int s, int b) { return in.to_grid(old.RHO_PW, s, b); };
        const auto x11 = X(0, 0), xn1 = X(ns - 1, 0), y11 = Y(0, 0), yn1 = Y(ns - 1, 0);
        std::vector<cplx> x12, x22, y12, y22;
        if (no == 2) {
            x12 = X(0, 1);
            x22 = X(1, 1);
            y12 = Y(0, 1);
            y22 = Y(1, 1);
        }
        int count = 0;
        // Points outside the interstitial mask are skipped, and the loop ends at the shorter of
        // mask and grid.
        for (std::size_t g = 0; g < in.interstitial.size() && g < x11.size(); ++g) {
            if (!in.interstitial[g]) continue;
            ++count;
            M.int_charge += ns / 2.0 * std::abs((x11[g] + xn1[g]) - (y11[g] + yn1[g]));
            M.int_z += std::abs((x11[g] - xn1[g]) - (y11[g] - yn1[g]));
            if (no == 2) {
                M.int_m += std::abs(x12[g] - y12[g]);
                M.int_p += std::abs(x22[g] - y22[g]);
            }
        }
        if (count > 0) {
            // Turns each sum into the mean over the counted points times the volume: 4 points
            // summing to 0.8 in a volume of 100 give 0.8 * 25 = 20.
            const double scale = in.interstitial_volume / count;
            M.int_charge *= scale;
            M.int_z *= scale;
            M.int_m *= scale;
            M.int_p *= scale;
        }
        // The coefficients are mixed, not the grid values, and only when lbroy is negative. The
        // grids above were taken from the unmixed coefficients.
        if (in.lbroy < 0)
            for (int p = 0; p <= lay.NPLW; ++p) {
                mix_spin_pair(d.RHO_PW(p, 0, 0), d.RHO_PW(p, ns - 1, 0), old.RHO_PW(p, 0, 0), old.RHO_PW(p, ns - 1, 0),
                              ns, st.alpha, st.beta);
                if (no == 2)
                    for (int s = 0; s < 2; ++s)
                        d.RHO_PW(p, s, 1) = st.beta * d.RHO_PW(p, s, 1) + (1.0 - st.beta) * old.RHO_PW(p, s, 1);
            }
    }
    density::release_density(old, in.file->book);

    const double ec = std::abs(M.mt_charge + M.int_charge);
    const double em = M.mt_m + M.mt_z + M.mt_p + M.int_m + M.int_z + M.int_p;
    // Judged on the differences before mixing, so small admixing factors cannot feign convergence
    // in this step.
    const bool converged = density_converged(ec, em, in.settings.epsrho, in.settings.epsmag, "Mixing");
    // Set on every pass beyond iteration 0, converged or not.
    d.RHO_SCFDONE = true;

    print(log, log_is_stdout,
          pair_line("Charge Density Self-Consistency=", M.mt_charge, M.int_charge) + "   " + kernels::format_I(it, 4));
    if (ns == 2 && no == 1) print(log, log_is_stdout, pair_line("Magnetization  Self-Consistency=", M.mt_z, M.int_z));
    if (ns == 2 && no == 2) {
        print(log, log_is_stdout, pair_line("ZMagnetization Self-Consistency=", M.mt_z, M.int_z));
        print(log, log_is_stdout, pair_line("MMagnetization Self-Consistency=", M.mt_m, M.int_m));
        print(log, log_is_stdout, pair_line("PMagnetization Self-Consistency=", M.mt_p, M.int_p));
    }
    if (in.lbroy < 0) {
        log << " Charge Density Optimal Admixing=" << kernels::format_G(st.alpha, 14, 7) << "\n";
        if (ns == 2) log << " Magnetization  Optimal Admixing=" << kernels::format_G(st.beta, 14, 7) << "\n";
        update_measure_history(M.mt_charge, M.int_charge, it, st.history_charge, st.charge);
        update_measure_history(M.mt_m + M.mt_z + M.mt_p, M.int_m + M.int_z + M.int_p, it, st.history_magnetisation,
                               st.magnetisation);
        // Once the updated high is down to the threshold, the history returns to its saved start,
        // and the next call chooses its factor from there.
        if (st.charge.high <= in.settings.adrest) st.charge = st.charge_start;
        if (st.magnetisation.high <= in.settings.asrest) st.magnetisation = st.magnetisation_start;
    }
    log.flush();
    if (out) *out = M;
    return converged;
}

}  // namespace bandmode
