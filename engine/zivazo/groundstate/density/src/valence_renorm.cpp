/*
 * Measures the valence charge held by the density arrays, compares it with the electron count the
 * cell should have, and scales the arrays in place by the ratio. RENROV adds a sphere part and,
 * depending on METHOD, an interstitial part from plane waves or from shells around the spheres.
 * The run stops before anything is scaled when the ratio is too far from one. StepPhases keeps the
 * per-wave integrals between calls, so an unchanged geometry and wave list costs only a
 * comparison.
 */
#include "density/valence_renorm.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "radial/quadrature.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace density {

namespace {

constexpr std::size_t kWaveChunk = 1024;

}  // namespace

// Reuses the stored integrals only when geometry and waves compare exactly equal. The reference
// points at the member array, so a later call with other inputs overwrites what it shows. g must
// hold at least n + 1 vectors.
const std::vector<cplx>& StepPhases::of(const scfsetup::SphereSet& s, const std::vector<lattice::Vec3>& g, int n) {
    const auto count = static_cast<std::size_t>(n + 1);
    const bool same = ready_ && s.par == spheres_.par && s.vcell == spheres_.vcell && s.tau == spheres_.tau &&
                      s.smt == spheres_.smt && waves_.size() == count && std::equal(waves_.begin(), waves_.end(), g.begin());
    if (same) return theta_;
    spheres_ = s;
    waves_.assign(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(count));
    theta_.resize(count);
    // Each wave's integral is its own sum over the atoms.
    const double products = static_cast<double>(count) * static_cast<double>(s.tau.size());
    engine::parallel_index_chunks(count, kWaveChunk, products, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) theta_[i] = scfsetup::LIB_PHASES(s, waves_[i]);
    });
    ready_ = true;
    return theta_;
}

double RENROV(const RenormInputs& in, DensityArrays& d) {
    if (in.check_abort) in.check_abort();
    const Layout& lay = *in.layout;
    const scfsetup::RadialMeshes& mesh = *in.meshes;
    std::vector<double> f(static_cast<std::size_t>(lay.NRADMAX + 1)), fi(f.size());
    double qsph = 0.0, zneutral = 0.0;
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int a = 0; a < lay.NATOM; ++a) {
            const int t = lay.sort_of(a), n = lay.NRAD[static_cast<std::size_t>(t)];
            // Only component 0 carries net charge, since the other harmonics integrate to zero
            // over the angles; dividing by SQRT4PI turns its coefficient into a density.
            for (int i = 0; i <= n; ++i)
                f[static_cast<std::size_t>(i)] = mesh.wrad(i, t) * d.RHO_MT(i, 0, a, s, 0).real() / SQRT4PI;
            radial::LIB_SIMPSON(mesh.HRAD[static_cast<std::size_t>(t)], std::span<const double>(f.data(), static_cast<std::size_t>(n + 1)),
                                std::span<double>(fi.data(), static_cast<std::size_t>(n + 1)));
            qsph += fi[static_cast<std::size_t>(n)];
            // The loop passes each atom once per spin, so each pass adds a 1/NSPIN share: with two
            // spins, 28 − 18 enters as 5 + 5.
            zneutral += (in.ZNUC[static_cast<std::size_t>(t)] - in.ZCOR[static_cast<std::size_t>(t)]) / lay.NSPIN;
        }
    // The neutral count is the target when FILL matches ZVTOT to 1e-5; otherwise FILL plus ZSEMPAN
    // is.
    const double zt = std::fabs(in.FILL - in.ZVTOT) <= 1e-5 ? zneutral : in.FILL + in.ZSEMPAN;

    double qint = 0.0;
    if (in.METHOD == 2 && lay.has_plane_waves()) {
        const std::vector<cplx>* kept = in.phases ? &in.phases->of(*in.spheres, in.GPLW, lay.NPLW) : nullptr;
        for (int g = 0; g <= lay.NPLW; ++g) {
            const cplx theta = kept ? (*kept)[static_cast<std::size_t>(g)]
                                    : scfsetup::LIB_PHASES(*in.spheres, in.GPLW[static_cast<std::size_t>(g)]);
            for (int s = 0; s < lay.NSPIN; ++s) qint += (theta * d.RHO_PW(g, s, 0)).real();
        }
    } else if (in.METHOD == 1) {
        for (int s = 0; s < lay.NSPIN; ++s)
            for (int a = 0; a < lay.NATOM; ++a) {
                const int t = lay.sort_of(a), n = lay.NRAD[static_cast<std::size_t>(t)];
                const double R = in.SASA[static_cast<std::size_t>(t)], S = in.SMT[static_cast<std::size_t>(t)];
                // Shell volume times the density at the last mesh point: R = 2.5 and S = 2 give
                // 7.625 · 4π/3 ≈ 31.94. Equal radii add nothing.
                qint += (R * R * R - S * S * S) * (4.0 * PI / 3.0) * d.RHO_MT(n, 0, a, s, 0).real() / SQRT4PI;
            }
    }
    const double q = qsph + qint;
    // Written as a negated comparison so that a NaN charge counts as empty too; the second test
    // catches infinities.
    const bool empty = !(std::fabs(q) > 1e-10) || !std::isfinite(q);
    // A kept Fermi level below the bands leaves no valence charge: that is
    // the pair kfrm = keep / chem, named below, not an internal fault.
    if (empty && !in.fermi_kept) engine::TERMINATE("<RENROV>: INTERNAL ERROR, VALENCE CHARGE IS ZERO");
    const double factor = empty ? 0.0 : zt / q;
    // With zt = 10, q = 9.8 gives 1.0204 and passes, while q = 8 gives 1.25 and stops. The
    // negation also rejects a NaN factor.
    if (empty || !(factor >= 0.9 && factor <= 1.1)) {
        auto G = [](double x) { return kernels::format_G(x, 14, 7); };
        engine::write_line("Terminated in <RENROV>:");
        engine::write_line("The new valence density holds " + G(q) + " electrons");
        if (empty)
            engine::write_line("where the cell holds " + G(zt) + ".");
        else {
            engine::write_line("where the cell holds " + G(zt) + "; scaling it by " + G(factor));
            engine::write_line("would hide electrons lost or gained by the band sums.");
        }
        if (in.fermi_kept) {
            // Strips the padding blanks so the number can stand inside a sentence.
            auto T = [&G](double x) {
                std::string t = G(x);
                t.erase(0, t.find_first_not_of(' '));
                t.erase(t.find_last_not_of(' ') + 1);
                return t;
            };
            engine::write_line(in.kept_in + " kfrm = keep holds the Fermi level at chem = " + T(in.chem) +
                               " Ry, where the bands hold " + T(q) + " electrons:");
            engine::write_line("give chem near the Fermi level of this density, or kfrm = find.");
        }
        for (std::size_t p = 0; p < in.panel_charges.size(); ++p)
            engine::write_line("Panel " + std::to_string(p + 1) + (p == 0 ? " (valence)" : " (semicore)") +
                               ": the bands hold " + G(in.panel_charges[p]) + " electrons.");
        engine::TERMINATE(" ");
    }

    // The charge was measured on index b = 0 alone, but all b take the same factor, which keeps
    // their proportions.
    for (int b = 0; b < lay.NORBS; ++b)
        for (int s = 0; s < lay.NSPIN; ++s) {
            if (lay.has_plane_waves())
                for (int g = 0; g <= lay.NPLW; ++g) d.RHO_PW(g, s, b) *= factor;
            for (int a = 0; a < lay.NATOM; ++a) {
                const int L = lay.lmaxv_of_atom(a), n = lay.nrad_of_atom(a);
                for (int lm = 1; lm <= (L + 1) * (L + 1); ++lm) {
                    const int c = in.comps->component(lm, a);
                    // A negative index means the atom has no such component, so there is no array
                    // column to scale.
                    if (c < 0) continue;
                    for (int i = 0; i <= n; ++i) d.RHO_MT(i, c, a, s, b) *= factor;
                }
            }
        }
    auto G = [](double x) { return kernels::format_G(x, 14, 7); };
    engine::write_line(" Valence charge in whole  elementary cell  must be " + G(zt));
    engine::write_line(" Valence charge  found  via fourier  transform  is " + G(q));
    engine::write_line(" Renormalization coefficient of the val.density is " + G(factor));
    return factor;
}

}  // namespace density
