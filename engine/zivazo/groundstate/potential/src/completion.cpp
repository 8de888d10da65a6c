/*
 * Completes the potential in the spheres and the interstitial and folds its plane-wave part with
 * the step function. The first of the two entry points adds the nuclear and Zeeman terms to what
 * V_MT and V_PW already hold, moves the energy zero to the mean sphere-boundary potential, and
 * derives the spherical potentials from the shifted result. The second only reads V_PW and writes
 * VTH_PW, so it has to run after the first for VTH_PW to carry the Zeeman term and the shift. The
 * first adds in place, so a second call on the same arrays would count the nuclei twice.
 */
#include "potential/completion.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <memory>

namespace potential {

namespace {

constexpr double PI = 3.141592653589793;

// Sum of the split along the sort's magnetic axis and the external field along its own axis, each
// a strength times an axis vector.
Axis field_of(const SortFields& f, int t) {
    const std::size_t k = static_cast<std::size_t>(t);
    Axis b{};
    for (std::size_t c = 0; c < 3; ++c) b[c] = f.split[k] * f.axmag[k][c] + f.bext[k] * f.axext[k][c];
    return b;
}

bool same_axes(const std::vector<Axis>& axes) {
    // Compares by component with the first axis; the negated test makes a NaN count as different,
    // and an empty list counts as equal.
    for (const Axis& a : axes)
        for (std::size_t c = 0; c < 3; ++c)
            if (!(std::fabs(a[c] - axes[0][c]) < 1e-7)) return false;
    return true;
}

}  // namespace

PotentialZero FULLPOT_AUX3(const CompletionInputs& in, density::PotentialArrays& p, density::DensityArrays& d) {
    if (in.check_abort) in.check_abort();
    const density::Layout& lay = *in.layout;
    scfsetup::RadialMeshes& mesh = *in.meshes;
    SortFields& fields = *in.fields;
    // Last spin index. With one spin it is 0, so the paired += and -= of the z field below hit the
    // same element and cancel.
    const int ns = lay.NSPIN - 1;
    // 1/Y_00 = √(4π): a constant potential c inside a sphere is stored as the coefficient c·f of
    // the l = 0 harmonic, and dividing by f gives it back.
    const double f = 2.0 * std::sqrt(PI);
    std::vector<int> neqat(static_cast<std::size_t>(lay.NSORT), 0);
    for (int a = 0; a < lay.NATOM; ++a) ++neqat[static_cast<std::size_t>(lay.sort_of(a))];
    // The sums over a sort's atoms divide by their count only inside the
    // loops over those atoms: a sort without atoms adds nothing.
    auto nrad = [&](int t) { return lay.NRAD[static_cast<std::size_t>(t)]; };

    // Nuclei.
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int a = 0; a < lay.NATOM; ++a) {
            const int t = lay.sort_of(a);
            const double z = in.ZNUC[static_cast<std::size_t>(t)];
            for (int i = 1; i <= nrad(t); ++i) p.V_MT(i, 0, a, s, 0) -= 2.0 * z / mesh.r(i, t) * f;
            // 2Z/r has no value at the origin, so row 0 repeats row 1 and stays finite.
            p.V_MT(0, 0, a, s, 0) = p.V_MT(1, 0, a, s, 0);
        }
    // Zeeman term in the spheres.
    for (int a = 0; a < lay.NATOM; ++a) {
        const int t = lay.sort_of(a);
        const Axis b = field_of(fields, t);
        for (int i = 0; i <= nrad(t); ++i) {
            p.V_MT(i, 0, a, 0, 0) += f * b[2];
            p.V_MT(i, 0, a, ns, 0) -= f * b[2];
            if (lay.NORBS == 2) {
                // The transverse field goes to the spin-flip block, which is addressed with spins
                // 0 and 1 directly and so needs two spins.
                p.V_MT(i, 0, a, 0, 1) += f * cplx(b[0], b[1]) / std::sqrt(2.0);
                p.V_MT(i, 0, a, 1, 1) += f * cplx(-b[0], b[1]) / std::sqrt(2.0);
            }
        }
    }
    // Zeeman term in the interstitial: only a field common to all sorts.
    double sbar = 0.0, bbar = 0.0;
    for (int t = 0; t < lay.NSORT; ++t) {
        // Weighted by atoms: splits 0.4 and 0 on sorts of 1 and 3 atoms give 0.4·1/4 = 0.1.
        sbar += fields.split[static_cast<std::size_t>(t)] * neqat[static_cast<std::size_t>(t)] / lay.NATOM;
        bbar += fields.bext[static_cast<std::size_t>(t)] * neqat[static_cast<std::size_t>(t)] / lay.NATOM;
    }
    if (!same_axes(fields.axmag)) sbar = 0.0;
    if (!same_axes(fields.axext)) bbar = 0.0;
    double integral = 0.0;
    if (lay.has_plane_waves()) {
        Axis c{};
        for (std::size_t k = 0; k < 3; ++k) c[k] = sbar * fields.axmag[0][k] + bbar * fields.axext[0][k];
        // A constant is the G = 0 coefficient itself, so the factor f of the spheres does not
        // appear here.
        p.V_PW(0, 0, 0) += c[2];
        p.V_PW(0, ns, 0) -= c[2];
        if (lay.NORBS == 2) {
            p.V_PW(0, 0, 1) += cplx(c[0], c[1]) / std::sqrt(2.0);
            p.V_PW(0, 1, 1) += cplx(-c[0], c[1]) / std::sqrt(2.0);
        }
        const scfsetup::PlaneWaves& pw = *in.plane_waves;
        if (pw.NPLW != lay.NPLW) engine::stop_in("FULLPOT_AUX3", {"The plane-wave set does not fit the potential."});
        // The phases depend on the spheres and the waves alone: the run
        // keeps them.
        const std::vector<cplx>* kept = in.step_phases ? &in.step_phases->of(*in.spheres, pw.GPLW, lay.NPLW) : nullptr;
        for (int g = 0; g <= lay.NPLW; ++g) {
            // Spin average of the block 0 potential; the spin-flip block does not enter the
            // interstitial mean.
            const cplx vbar = (p.V_PW(g, 0, 0) + p.V_PW(g, ns, 0)) / 2.0;
            const cplx phase = kept ? (*kept)[static_cast<std::size_t>(g)]
                                    : scfsetup::LIB_PHASES(*in.spheres, pw.GPLW[static_cast<std::size_t>(g)]);
            integral += (vbar * phase).real();
        }
    }
    // Cleared only after both Zeeman terms have used it: this call still applies the split, while
    // later calls with the same fields see 0 unless ispl is 1.
    for (int t = 0; t < lay.NSORT; ++t)
        if (fields.ispl[static_cast<std::size_t>(t)] != 1) fields.split[static_cast<std::size_t>(t)] = 0.0;

    // Boundary averages.
    double omega = 0.0;
    // Total volume of the spheres, every atom counted.
    for (int t = 0; t < lay.NSORT; ++t)
        omega += neqat[static_cast<std::size_t>(t)] * PI * 1.3333333333333333 * std::pow(in.SMT[static_cast<std::size_t>(t)], 3);
    double sum = 0.0;
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int t = 0; t < lay.NSORT; ++t) {
            double vbnd = 0.0;
            for (int a = 0; a < lay.NATOM; ++a)
                if (lay.sort_of(a) == t)
                    vbnd += p.V_MT(nrad(t), 0, a, s, 0).real() / std::sqrt(4.0 * PI) / neqat[static_cast<std::size_t>(t)];
            // vbnd is the mean over the sort's atoms, so it is weighted back by their number. With
            // one spin, sorts of 1 and 3 atoms at −1.0 and −0.6 give −2.8, and VAVSPH = −2.8/4 =
            // −0.7, not the −0.8 of a plain mean over sorts.
            sum += neqat[static_cast<std::size_t>(t)] * vbnd;
        }
    PotentialZero zero;
    zero.VAVSPH = sum / (lay.NSPIN * lay.NATOM);
    // Averaged before the shift below, so VAVINT is still on the old zero. When the spheres fill
    // the cell there is no interstitial volume to divide by and it is 0.
    zero.VAVINT = std::fabs(in.VCELL - omega) > 1e-10 ? integral / (in.VCELL - omega) : 0.0;

    // The zero of the potential.
    if (lay.has_plane_waves())
        for (int s = 0; s < lay.NSPIN; ++s) p.V_PW(0, s, 0) -= zero.VAVSPH;
    // The same shift as for the plane waves, times f because it acts on the l = 0 coefficient.
    // Both regions must move together, or the potential would jump at the sphere boundary.
    for (int a = 0; a < lay.NATOM; ++a)
        for (int s = 0; s < lay.NSPIN; ++s)
            for (int i = 0; i <= nrad(lay.sort_of(a)); ++i) p.V_MT(i, 0, a, s, 0) -= f * zero.VAVSPH;

    // −r V of the atom-averaged spherical potential, 2Z at r = 0.
    for (int t = 0; t < lay.NSORT; ++t)
        for (int s = 0; s < lay.NSPIN; ++s) {
            for (int i = 0; i <= nrad(t); ++i) p.VSPH_POT(i, t, s) = 0.0;
            for (int a = 0; a < lay.NATOM; ++a)
                if (lay.sort_of(a) == t)
                    for (int i = 0; i <= nrad(t); ++i)
                        p.VSPH_POT(i, t, s) -= mesh.r(i, t) * p.V_MT(i, 0, a, s, 0).real() / f / neqat[static_cast<std::size_t>(t)];
            // Set by hand because the product r·V with the finite row 0 above would miss the limit
            // of −r·(−2Z/r).
            p.VSPH_POT(0, t, s) = 2.0 * in.ZNUC[static_cast<std::size_t>(t)];
        }
    for (int t = 0; t < lay.NSORT; ++t)
        for (int s = 0; s < lay.NSPIN; ++s) {
            // Frozen case: the stored potential is taken as it stands, so VSPH_FRZ must have been
            // filled beforehand, and the new potential does not reach mesh.vsph.
            if (in.LRWF == 0) {
                for (int i = 0; i <= nrad(t); ++i) mesh.vsph(i, t, s) = d.VSPH_FRZ(i, t, s);
                continue;
            }
            for (int i = 0; i <= nrad(t); ++i) mesh.vsph(i, t, s) = 0.0;
            for (int a = 0; a < lay.NATOM; ++a) {
                if (lay.sort_of(a) != t) continue;
                for (int i = 0; i <= nrad(t); ++i) {
                    // 1 gives every spin the same spin-averaged potential, 2 gives each spin its
                    // own, and other nonzero values leave zero except for the 2Z at the origin.
                    const double v = in.LRWF == 1 ? 0.5 * (p.V_MT(i, 0, a, 0, 0) + p.V_MT(i, 0, a, ns, 0)).real()
                                   : in.LRWF == 2 ? p.V_MT(i, 0, a, s, 0).real()
                                                  : 0.0;
                    mesh.vsph(i, t, s) -= mesh.r(i, t) * v / f / neqat[static_cast<std::size_t>(t)];
                }
            }
            mesh.vsph(0, t, s) = 2.0 * in.ZNUC[static_cast<std::size_t>(t)];
            // Remembers this potential, so that a later call with LRWF = 0 goes on with the last
            // one made here.
            for (int i = 0; i <= nrad(t); ++i) d.VSPH_FRZ(i, t, s) = mesh.vsph(i, t, s);
        }
    return zero;
}

// Without plane waves it returns at once and leaves VTH_PW untouched.
void FULLPOT_AUX2(const CompletionInputs& in, density::PotentialArrays& p) {
    const density::Layout& lay = *in.layout;
    if (!lay.has_plane_waves()) return;
    const scfsetup::PlaneWaves& pw = *in.plane_waves;
    if (pw.NPLW != lay.NPLW || pw.NG2PLW < 0)
        engine::stop_in("FULLPOT_AUX2", {"The plane-wave set or its difference set does not fit the potential."});
    // Declared outside the conditional so that a table built for this call alone outlives the
    // reference to it.
    std::unique_ptr<StepProduct> local;
    const StepProduct& table = in.step_product ? in.step_product->table_for(pw, *in.spheres)
                                               : *(local = std::make_unique<StepProduct>(pw, *in.spheres));
    // The potential by wave with its channels side by side, in the channel
    // order of the sums.  All spins and blocks are summed in one pass.
    const std::size_t np = static_cast<std::size_t>(lay.NPLW + 1);
    // Channel c = b·NSPIN + s. With two spins and two blocks, spin 1 of block 1 is channel 3, and
    // for wave 5 it sits at 5·4 + 3 = 23. The loop that unpacks the sums must keep this order.
    const std::size_t channels = static_cast<std::size_t>(lay.NORBS * lay.NSPIN);
    std::vector<cplx> v(np * channels), sums(np * channels);
    for (std::size_t h = 0; h < np; ++h) {
        std::size_t ch = 0;
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s) v[h * channels + ch++] = p.V_PW(static_cast<int>(h), s, b);
    }
    const WaveImages* images = in.wave_images ? in.wave_images() : nullptr;
    // Images made for another wave list would point at the wrong waves, so they are dropped and
    // the product is taken without symmetry.
    table.multiply(v, channels, sums, images && images->made_for(pw) ? images : nullptr);
    // Comes after the product because the product may have made stars or a mesh that enlarge the
    // kept table.
    if (in.step_product) in.step_product->account();
    for (std::size_t g = 0; g < np; ++g) {
        std::size_t ch = 0;
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s) p.VTH_PW(static_cast<int>(g), s, b) = sums[g * channels + ch++];
    }
}

}  // namespace potential
