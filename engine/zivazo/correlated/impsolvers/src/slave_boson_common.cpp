/*
 * Supplies the steps that a self-consistent boson iteration calls on each pass: mixing of
 * amplitude vectors, a fixed phase and norm for eigenvectors, and a root search for a level. The
 * mixer alone keeps state between calls: start opens a history at step 0, and the mix calls that
 * follow carry on from it with the same buffers. The other functions work on their arguments only,
 * and end the run where going on would spoil the solution.
 */
#include "slave_boson_common.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "numlib/roots.h"

#include <cmath>
#include <string>

namespace impsolvers::detail {

AmplitudeMixer::AmplitudeMixer(const std::filesystem::path& history, std::size_t n)
    : hist_(history, kHistory), xin_(n), xmix_(n), weights_(n, 1.0) {}

void AmplitudeMixer::start(std::span<const double> x) {
    for (std::size_t i = 0; i < xin_.size(); ++i) xin_[i] = x[i];
    // A new history object on the same path takes the place of the old one, so a restart does not
    // carry over what that object held.
    hist_ = scfsetup::BroydenHistory(hist_.file, kHistory);
    (void)scfsetup::MIX_BROYKERN(xin_, xmix_, weights_, 0, kMixing, hist_);
}

std::vector<double> AmplitudeMixer::mix(std::span<const double> x, int step) {
    for (std::size_t i = 0; i < xin_.size(); ++i) xin_[i] = x[i];
    // A failed step leaves the step's own input; the iteration goes on and
    // convergence alone decides the solution's status.
    (void)scfsetup::MIX_BROYKERN(xin_, xmix_, weights_, step, kMixing, hist_);
    std::vector<double> out(xmix_.size());
    // A mixed value can be negative even if all inputs were positive; the sign is left for the
    // caller to deal with.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = xmix_[i].real();
    return out;
}

void fix_eigenvector(std::span<cplx> v, int n, int k, cplx eigenvalue, std::span<const double> g,
                     std::string_view phase_failure) {
    // With n = 4, component 1 of column 2 is element 1 + 4 * 2 = 9.
    auto at = [&](int i) -> cplx& { return v[static_cast<std::size_t>(i + n * k)]; };
    cplx ph{};
    for (int i = 0; i < n; ++i)
        if (std::abs(at(i)) > 1e-8) {
            ph = at(i) / std::abs(at(i));
            break;
        }
    // ph is either still zero or of modulus one, so this only asks whether a component was found,
    // before the division below.
    if (std::abs(ph) <= 1e-10) engine::TERMINATE(phase_failure);
    for (int i = 0; i < n; ++i) at(i) /= ph;
    // The solutions come in conjugate pairs: only the member with positive
    // imaginary parts is reported, one line per component.
    for (int i = 0; i < n; ++i)
        if (at(i).imag() > 1e-5 || eigenvalue.imag() > 1e-5)
            engine::write_line(" Complex Solutions, imaginary parts = " + kernels::list_directed_real(at(i).imag()) + " " +
                               kernels::list_directed_real(eigenvalue.imag()));
    // The weighted sum of squares becomes one: g = (1, 2) and v = (1, 1) give a norm of sqrt(3).
    double norm = 0.0;
    for (int i = 0; i < n; ++i) norm += g[static_cast<std::size_t>(i)] * std::norm(at(i));
    norm = std::sqrt(norm);
    if (norm > 0.0)
        for (int i = 0; i < n; ++i) at(i) /= norm;
}

double level_search(double w, const std::function<double(double)>& f, std::string_view what, bool stop) {
    numlib::IntRootState state;
    double x = 0.0, fx = 0.0;
    int mode = 0, conv = numlib::kIntRootSearching;
    numlib::LIB_INTROOT(state, x, fx, -w, w, mode, conv, engine::output(), 1e-5, 50);
    // Each turn hands back f at the x that the previous call proposed, so x must not change in
    // between.
    while (conv == numlib::kIntRootSearching) {
        fx = f(x);
        ++mode;
        numlib::LIB_INTROOT(state, x, fx, -w, w, mode, conv, engine::output(), 1e-5, 50);
    }
    // The end of a failed search is no root: the quasiparticles would carry
    // the wrong charge.
    if (stop && conv != numlib::kIntRootConverged)
        engine::TERMINATE("<IMPMAS_ELAM>:: no effective level of " + std::string(what) + " in [" +
                          kernels::list_directed_real(-w) + "," + kernels::list_directed_real(w) + "] gives its charge");
    // f need not have been evaluated last at this x. A caller whose f leaves results behind has to
    // call it once more with the returned value.
    return x;
}

void write_no_convergence(double d) {
    engine::write_line(" No convergency after " + kernels::format_I(kPassLimit, 3) + " iterations.  Accuracy reached" +
                       kernels::format_G(d, 12, 5));
}

}  // namespace impsolvers::detail
