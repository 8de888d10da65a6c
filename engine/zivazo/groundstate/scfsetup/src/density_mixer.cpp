/*
 * Mixes the charge and spin density, in the spheres and in plane waves, with Broyden's method and
 * prints the resulting sphere charges and moments. MIXROB lets advance_cycle choose the step,
 * packs the density into one vector, calls MIX_BROYKERN, unpacks the mixed vector into the same
 * arrays and then calls report. A failed step either stops the run or becomes a linear step
 * followed by a new history. The BroydenCycle carries step, restart flag and coefficients from
 * call to call and may be shared with another holder, so what is changed here is seen there too.
 */
#include "scfsetup/density_mixer.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "radial/quadrature.h"

#include <cmath>

namespace scfsetup {
namespace {

constexpr double PI = 3.141592653589793;

// The sphere components that take part in the Broyden step, in the order of
// the mixing vector: atoms, then l <= min(lmaxv, lbroy) and m, the allowed
// ones only.  f(atom from 1, compact index k, last radial point).  Packing
// and unpacking both walk this order, so it is written once.
template <class F>
void for_each_mixed_component(const MixerGeometry& geo, int natom, int lbroy, F&& f) {
    const auto& comp = *geo.components;
    for (int a = 1; a <= natom; ++a) {
        const int s = geo.is[static_cast<std::size_t>(a - 1)] - 1;
        const int lmax = geo.lmaxv[static_cast<std::size_t>(s)];
        const int nrad = geo.meshes->NRAD[static_cast<std::size_t>(s)];
        // Components with l above lbroy stay out of the vector, and unpack leaves them as they
        // were: lmaxv = 8 with lbroy = 4 mixes l = 0..4 only.
        for (int l = 0; l <= std::min(lmax, lbroy); ++l)
            for (int m = -l; m <= l; ++m) {
                // Counts from 1: l = 2, m = -1 gives 4 + 2 - 1 + 1 = 6.
                const int lm = l * l + l + m + 1;
                if (comp.lmsym(lm, a - 1)) f(a, comp.lmind(lm, a - 1), nrad);
            }
    }
}

}  // namespace

// Without a shared cycle the mixer uses its own. A shared one must outlive the mixer, which keeps
// only the pointer.
DensityMixer::DensityMixer(MixerSettings settings, MixerGeometry geometry, BroydenCycle* shared)
    : set_(std::move(settings)), geo_(std::move(geometry)), cycle_(shared ? shared : &own_) {
    // A history of one step could never take a Broyden step.
    if (set_.nbroy < 2)
        engine::stop_in("MIXROB", {"INIFILE key nbroy = " + std::to_string(set_.nbroy) + ": the Broyden history needs at least 2."});
}

// Turns the two spin channels into sum and difference, so that charge and magnetization are mixed
// as separate entries. In the spheres the entries of one radial point lie side by side; in the
// plane-wave part each quantity fills its own run of nplw + 1 values. unpack depends on exactly
// this order.
std::vector<cplx> DensityMixer::pack(const DensityView& rho, int lbroy) const {
    const int ns = rho.nspin, nb = rho.norbs;
    // Makes one formula serve both cases: with ns = 1 the same value is added twice and halved,
    // with ns = 2 the factor is 1 and the two spins are summed.
    const double half = ns / 2.0;
    std::vector<cplx> v;
    for_each_mixed_component(geo_, rho.natom, lbroy, [&](int a, int k, int nrad) {
        for (int i = 0; i <= nrad; ++i) {
            cplx sum = (rho.mt(i, k, a, 1, 1) + rho.mt(i, k, a, ns, 1)) * half;
            cplx diff = rho.mt(i, k, a, 1, 1) - rho.mt(i, k, a, ns, 1);
            // The first component is kept real here and again in unpack, so no imaginary part of
            // its sum or difference passes through the mixing.
            if (k == 1) {
                sum = sum.real();
                diff = diff.real();
            }
            v.push_back(sum);
            if (ns == 2) v.push_back(diff);
            if (nb == 2) {
                v.push_back(rho.mt(i, k, a, 1, 2));
                v.push_back(rho.mt(i, k, a, ns, 2));
            }
        }
    });
    for (int g = 0; g <= rho.nplw; ++g) v.push_back((rho.pw(g, 1, 1) + rho.pw(g, ns, 1)) * half);
    if (ns == 2)
        for (int g = 0; g <= rho.nplw; ++g) v.push_back(rho.pw(g, 1, 1) - rho.pw(g, 2, 1));
    if (nb == 2) {
        for (int g = 0; g <= rho.nplw; ++g) v.push_back(rho.pw(g, 1, 2));
        for (int g = 0; g <= rho.nplw; ++g) v.push_back(rho.pw(g, ns, 2));
    }
    return v;
}

void DensityMixer::unpack(const std::vector<cplx>& v, const DensityView& rho, int lbroy) const {
    const int ns = rho.nspin, nb = rho.norbs;
    std::size_t p = 0;
    bool negative_reported = false;
    for_each_mixed_component(geo_, rho.natom, lbroy, [&](int a, int k, int nrad) {
        for (int i = 0; i <= nrad; ++i) {
            cplx sum = v[p++];
            // The message appears at most once in a call, and the negative value is still stored.
            if (k == 1 && sum.real() < 0.0 && !negative_reported) {
                engine::write_line(" <MIXROB>::CHARGE DENSITY IS NOT POSITIVE");
                negative_reported = true;
            }
            if (k == 1) sum = sum.real();
            // With ns = 1 both lines write the same element. With ns = 2 each spin gets half the
            // sum and then plus or minus half the difference: sum 1.3 and difference 0.5 give 0.65
            // + 0.25 = 0.9 and 0.65 - 0.25 = 0.4.
            rho.mt(i, k, a, 1, 1) = sum / static_cast<double>(ns);
            rho.mt(i, k, a, ns, 1) = sum / static_cast<double>(ns);
            if (ns == 2) {
                cplx diff = v[p++];
                if (k == 1) diff = diff.real();
                rho.mt(i, k, a, 1, 1) += diff / 2.0;
                rho.mt(i, k, a, 2, 1) -= diff / 2.0;
            }
            if (nb == 2) {
                rho.mt(i, k, a, 1, 2) = v[p++];
                rho.mt(i, k, a, ns, 2) = v[p++];
            }
        }
    });
    for (int g = 0; g <= rho.nplw; ++g) {
        rho.pw(g, 1, 1) = v[p + static_cast<std::size_t>(g)] / static_cast<double>(ns);
        rho.pw(g, ns, 1) = rho.pw(g, 1, 1);
    }
    // p steps over a whole run at a time in this part, and only when pack wrote that run.
    p += static_cast<std::size_t>(rho.nplw + 1);
    if (ns == 2) {
        for (int g = 0; g <= rho.nplw; ++g) {
            rho.pw(g, 1, 1) += v[p + static_cast<std::size_t>(g)] / 2.0;
            rho.pw(g, 2, 1) -= v[p + static_cast<std::size_t>(g)] / 2.0;
        }
        p += static_cast<std::size_t>(rho.nplw + 1);
    }
    if (nb == 2) {
        for (int s : {1, ns}) {
            for (int g = 0; g <= rho.nplw; ++g) rho.pw(g, s, 2) = v[p + static_cast<std::size_t>(g)];
            p += static_cast<std::size_t>(rho.nplw + 1);
        }
    }
}

// A failed Broyden step is replaced by a linear step from its input, and
// the coefficients follow, so the local matrices mix the same way.
void DensityMixer::take_linear_step(std::vector<cplx>& mixed, const std::vector<cplx>& output) {
    const double a = set_.admixb;
    // mixed still holds the input read from record 1, because MIX_BROYKERN changes x only after
    // its last check that can fail.
    for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] += a * (output[i] - mixed[i]);
    // Step 1 cannot return a failure, so m is at least 2 and row m - 1 has been filled by the step
    // before.
    const int m = cycle_->MTER;
    BroydenHistory& hist = cycle_->history;
    // The new vector is (1 - a) times the last input plus a times the new output, so the old
    // coefficients shrink by 1 - a. With a = 0.2 and m = 2, cini goes from 0.8 to 0.64, cout(2, 1)
    // is 0.16 and cout(2, 2) is 0.2, which still add up to 1.
    hist.cini(m) = (1.0 - a) * hist.cini(m - 1);
    for (int k = 1; k < m; ++k) hist.cout(m, k) = (1.0 - a) * hist.cout(m - 1, k);
    hist.cout(m, m) = a;
    engine::write_line(" <MIXROB>:: BROYDEN STEP FAILED, LINEAR MIXING, BROYDEN RESTARTED");
}

void DensityMixer::MIXROB(int iteration, int mode, int& lbroy, const DensityView& rho, const std::function<void()>& poll) {
    if (poll) poll();
    BroydenCycle& c = *cycle_;
    // False means there is nothing to do in this call: still waiting for ibroy, mixing switched
    // off, or a mode 1 call after step 0. On true, lbroy holds the l limit that pack and unpack
    // must both use.
    if (!advance_cycle(c, iteration, mode, lbroy, set_.ibroy, set_.nbroy, set_.history_file,
                       " <MIXROB>:: MTER>NBROY, BROYDEN RESTARTED"))
        return;

    const auto y = pack(rho, lbroy);
    std::vector<cplx> mixed(y.size());
    const std::vector<double> weights(y.size(), 1.0);
    const auto status = MIX_BROYKERN(y, mixed, weights, c.MTER, set_.admixb, c.history);
    // Step 0 has only opened the history with this density, so the arrays stay untouched and
    // nothing is reported.
    if (c.MTER == 0) {
        c.restart = false;
        return;
    }
    const bool failed = status != BroydenStatus::ok;
    if (failed && set_.failed_step_stops)
        engine::stop_in("MIXROB", {"The Broyden step " + std::to_string(c.MTER) + " of iteration " + std::to_string(iteration) +
                                       " failed: " +
                                       (status == BroydenStatus::vanishing_residual
                                            ? "the density residual vanishes."
                                            : "the overlap of the history cannot be inverted."),
                                   "The density is left unmixed."});
    if (failed) take_linear_step(mixed, y);
    unpack(mixed, rho, lbroy);
    report(rho);
    // Has to follow report, which clears the flag whenever the sphere charges come out real.
    if (failed) c.restart = true;  // the next call starts a new history
}

// Does more than print: it also decides the restart flag, from the imaginary parts of the
// integrated charges. It expects a step of at least 1 and a density already unpacked.
void DensityMixer::report(const DensityView& rho) {
    const int ns = rho.nspin, nb = rho.norbs;
    const double inv_sqrt4pi = 1.0 / std::sqrt(4.0 * PI);
    const auto& mesh = *geo_.meshes;
    std::vector<cplx> q(static_cast<std::size_t>(rho.natom * ns * nb));
    // Takes indices from 1, with the atom running fastest.
    auto Q = [&](int a, int s, int b) -> cplx& { return q[static_cast<std::size_t>((a - 1) + rho.natom * ((s - 1) + ns * (b - 1)))]; };
    bool imaginary = false;
    for (int a = 1; a <= rho.natom; ++a) {
        const int sort = geo_.is[static_cast<std::size_t>(a - 1)] - 1;
        const int nrad = mesh.NRAD[static_cast<std::size_t>(sort)];
        std::vector<cplx> f(static_cast<std::size_t>(nrad + 1)), fi(f.size());
        for (int b = 1; b <= nb; ++b)
            for (int s = 1; s <= ns; ++s) {
                for (int i = 0; i <= nrad; ++i) f[static_cast<std::size_t>(i)] = rho.mt(i, 1, a, s, b) * mesh.wrad(i, sort) * inv_sqrt4pi;
                radial::LIB_CSIMPSON(mesh.HRAD[static_cast<std::size_t>(sort)], f, fi);
                // The last element of the running integral is the integral over the whole radial
                // mesh.
                Q(a, s, b) = fi.back();
                // Only the spin-diagonal block has to be real. The second block may be complex,
                // and its imaginary part is used for My below.
                if (b == 1 && std::abs(fi.back().imag()) >= 1e-10) {
                    engine::write_line(" <MIXBRO>: IMAGINARY PART IS NOT ZERO" + kernels::list_directed_real(fi.back().imag()));
                    imaginary = true;
                }
            }
    }
    if (imaginary) {
        cycle_->restart = true;
        engine::write_line(" <MIXBRO>: BROYDEN  MIXING  RESTARTED");
    } else {
        cycle_->restart = false;
    }
    double total = 0.0, moment = 0.0;
    for (int a = 1; a <= rho.natom; ++a) {
        const int sort = geo_.is[static_cast<std::size_t>(a - 1)] - 1;
        for (int s = 1; s <= ns; ++s) {
            // The nuclear charge is split evenly over the spins, so 26 takes 13 from each of two
            // channels. The sum becomes the net charge of the sphere, while the difference, and
            // with it the moment, is unaffected.
            Q(a, s, 1) -= geo_.znuc[static_cast<std::size_t>(sort)] / ns;
            total += Q(a, s, 1).real();
        }
        if (ns == 2) moment += Q(a, 1, 1).real() - Q(a, 2, 1).real();
    }
    auto G = [](double x) { return kernels::format_G(x, 14, 7); };
    engine::write_line(" Broyden Mixing for Rho(r), Iter-Weight=" + G(cycle_->history.w[static_cast<std::size_t>(cycle_->MTER)]));
    std::string header = "    Charge:";
    if (ns == 2 && nb == 1) header += "        Magnetization:";
    if (ns == 2 && nb == 2) header += "          Mx             My             Mz:";
    engine::write_line(header);
    for (int a = 1; a <= rho.natom; ++a) {
        const auto& name = geo_.name[static_cast<std::size_t>(geo_.is[static_cast<std::size_t>(a - 1)] - 1)];
        // The same halving as in pack: the single channel itself for ns = 1, the sum of both for
        // ns = 2.
        const double qa = (Q(a, 1, 1).real() + Q(a, ns, 1).real()) * ns / 2.0;
        if (ns == 1) {
            engine::write_line(" " + G(qa) + "  " + kernels::format_A(name, 10));
        } else if (nb == 1) {
            engine::write_line(" " + G(qa) + "     " + G(Q(a, 1, 1).real() - Q(a, 2, 1).real()) + "  " + kernels::format_A(name, 10));
        } else {
            // Mx and My come from the two entries of the second block. Values 0.3 + 0.1i and -0.3
            // + 0.1i give Mx = 0.6 / sqrt(2) = 0.424 and My = 0.2 / sqrt(2) = 0.141.
            const double mx = (Q(a, 1, 2) - Q(a, 2, 2)).real() / std::sqrt(2.0);
            const double my = (Q(a, 1, 2) + Q(a, 2, 2)).imag() / std::sqrt(2.0);
            const double mz = Q(a, 1, 1).real() - Q(a, 2, 1).real();
            engine::write_line(" " + G(qa) + " " + G(mx) + " " + G(my) + " " + G(mz) + "  " + kernels::format_A(name, 10));
        }
    }
    engine::write_line(" Interst. Charge after Broyden  =" + G(total));
    if (ns == 2 && nb == 1) engine::write_line(" Magnetization over MT-spheres  =" + G(moment));
    engine::write_line(" " + std::string(46, '-'));
}

}  // namespace scfsetup
