/*
 * Prepares the shell and band matrices once, at construction, and then serves the loops with a
 * solver passed in: they transform and average single n x n slices, build the new hybridisation
 * from the lattice, and finally turn the results back to cubic harmonics. The sign of the
 * harmonics code gives the direction, so the steps before and after the solver must use opposite
 * signs.
 */
#include "loop_frame.h"

#include "engine/run_stop.h"
#include "harmonics/transform.h"
#include "keyinput/input_file.h"
#include "models/class_averages.h"
#include "models/semicircle.h"

#include <string>

namespace models {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

LoopFrame::LoopFrame(const MdlSettings& s, const qmc_fits::ShellSettings& sh)
    : n(sh.Ndim()), block(at(sh.Ndim() * sh.Ndim())), eloc(sh.ImpLev), tpar(s.tpar), vpar(s.vpar), econ(s.econ),
      t(at(sh.Ndim())), crd_(sh.kcrd), runs_(sh.NrunSHL), classes_(at(sh.Ndim() * sh.NrunSHL)) {
    // Spin-orbital fastest, one row of n per run, which is how VUR_DEGAVR cuts out its sets.
    for (int r = 0; r < runs_; ++r)
        for (int i = 0; i < n; ++i) classes_[at(i + n * r)] = sh.kst(i, r);
    transform(eloc, crd_);
    // Undoes the transform with -kcrd that read_band applied, so the band values stand on the
    // diagonal again and t can be read from it.
    for (auto* m : {&tpar, &vpar, &econ}) transform(*m, s.shel.kcrd);
    for (int u = 0; u < n; ++u) {
        t[at(u)] = tpar[at(u + n * u)].real();
        if (t[at(u)] == 0.0)
            engine::TERMINATE(s.band_place() + "tpar(:) of spin-orbital " +
                              std::to_string(u + 1) + " is 0: the semicircular band needs a non-zero width");
    }
}

void LoopFrame::transform(std::span<cplx> m, int code) const { harmonics::LIB_TRANSCUB(n, code, n, code, m); }

void LoopFrame::average(std::span<cplx> m) const { VUR_DEGAVR(m, classes_, n, 1, runs_); }

// Writes the diagonal of delta only. The hub model needs an up-to-date G, the pam model an
// up-to-date Sigma and the mesh points z.
void LoopFrame::lattice_hybridisation(int model, ModelArrays& a, std::span<const cplx> z, double chem, int last) const {
    for (int k = 0; k <= last; ++k)
        for (int u = 0; u < n; ++u) {
            if (model == kModelHub) {
                a.delta(u, u, k) = LIB_SEMIDELT(t[at(u)], a.green(u, u, k));
            } else if (model == kModelPam) {
                cplx gc;
                // Band centre and level are both taken relative to chem, so z counts from the
                // chemical potential; the conduction electrons' gc is not kept.
                LIB_PAMGLOC(z[at(k)], econ[at(u + n * u)].real() - chem, vpar[at(u + n * u)].real(), t[at(u)],
                            eloc[at(u + n * u)].real() - chem, a.sigma(u, u, k), a.delta(u, u, k), gc);
            }
        }
}

void LoopFrame::back_to_cubic(ModelArrays& a, int last) const {
    for (int k = 0; k <= last; ++k)
        for (auto* v : {&a.green.v, &a.sigma.v, &a.delta.v}) transform(slice(*v, k), -crd_);
}

}  // namespace models
