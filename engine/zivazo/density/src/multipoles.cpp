/*
 * Computes the multipole moments of the density in each atom's sphere twice, from the sphere
 * density with the nucleus and from the plane-wave density continued inside, and turns their
 * difference into auxiliary-charge coefficients. RHO_BESEXP does this in order: sphere integrals,
 * nuclear charge, a sum over waves using the factors from MomentTables, then the division by the
 * smoothed envelope. Without plane waves it stops after the nuclear charge and leaves the
 * coefficients at zero. Both ways out pass through check_finite.
 */
#include "density/multipoles.h"

#include "engine/run_stop.h"
#include "lattice/envelopes.h"
#include "radial/quadrature.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace density {

// Sets the counts and zeroes all the arrays. QMOM_MT and QMOM_PW have one value per component,
// atom, spin and block; CAUX has no block index, and QLM has two values where CAUX has one.
void Moments::allocate(int nlmc_, int natom_, int nspin_, int norbs_) {
    nlmc = nlmc_;
    natom = natom_;
    nspin = nspin_;
    norbs = norbs_;
    const std::size_t n = static_cast<std::size_t>(nlmc * natom * nspin);
    QMOM_MT.assign(n * static_cast<std::size_t>(norbs), cplx{});
    QMOM_PW.assign(n * static_cast<std::size_t>(norbs), cplx{});
    CAUX.assign(n, cplx{});
    QLM.assign(2 * n, cplx{});
}

namespace {

constexpr double FOUR_PI = 12.566370614359172;
constexpr double FOUR_PI_3 = 4.1887902047863905;

// A density that is not a number must not reach the potential.
void check_finite(const Moments& m) {
    // Infinities stop the run as well as NaN. QLM is not tested; RHO_BESEXP does not fill it.
    for (const std::vector<cplx>* v : {&m.QMOM_MT, &m.QMOM_PW, &m.CAUX})
        for (const cplx& x : *v)
            if (!std::isfinite(x.real()) || !std::isfinite(x.imag()))
                engine::stop_in("RHO_BESEXP", {"A multipole moment of the density is not a number."});
}

}  // namespace

// An empty m is allocated here; one that is already allocated is reused and must match the current
// counts. in.tables is used only when the layout has plane waves.
void RHO_BESEXP(const MomentInputs& in, const DensityArrays& d, Moments& m) {
    if (in.check_abort) in.check_abort();
    const Layout& lay = *in.layout;
    const SiteComponents& comps = *in.comps;
    const scfsetup::RadialMeshes& mesh = *in.meshes;
    if (!m.allocated()) m.allocate(comps.NLMC, lay.NATOM, lay.NSPIN, lay.NORBS);
    if (m.nlmc != comps.NLMC || m.natom != lay.NATOM || m.nspin != lay.NSPIN || m.norbs != lay.NORBS)
        engine::stop_in("RHO_BESEXP", {"The moment arrays were made for other counts."});

    // Sized for the longest radial mesh and shared by all atoms; each integral uses only the first
    // n + 1 points.
    std::vector<cplx> f(static_cast<std::size_t>(lay.NRADMAX + 1)), fi(f.size());
    // Sphere moments.
    for (int b = 0; b < lay.NORBS; ++b)
        for (int s = 0; s < lay.NSPIN; ++s)
            for (int a = 0; a < lay.NATOM; ++a) {
                const int t = lay.sort_of(a), L = lay.LMAXV[static_cast<std::size_t>(t)];
                const int n = lay.NRAD[static_cast<std::size_t>(t)];
                const double S = in.SMT[static_cast<std::size_t>(t)];
                for (int l = 0; l <= L; ++l) {
                    const double sl = std::pow(S, l);
                    for (int mm = -l; mm <= l; ++mm) {
                        const int c = comps.component(l * (l + 1) + mm + 1, a);
                        if (c < 0) continue;
                        // The weight (r/S)^l replaces r^l, so the moments are scaled by the sphere
                        // radius; the plane-wave moments below carry the same scaling.
                        for (int i = 0; i <= n; ++i)
                            f[static_cast<std::size_t>(i)] = d.RHO_MT(i, c, a, s, b) * mesh.rpow(i, l, t) / sl *
                                                             mesh.wrad(i, t) / SQRT4PI;
                        radial::LIB_CSIMPSON(mesh.HRAD[static_cast<std::size_t>(t)],
                                             std::span<const cplx>(f.data(), static_cast<std::size_t>(n + 1)),
                                             std::span<cplx>(fi.data(), static_cast<std::size_t>(n + 1)));
                        // The last entry of the integrated array is the integral up to mesh point
                        // n.
                        m.qmom_mt(c, a, s, b) = fi[static_cast<std::size_t>(n)];
                    }
                }
            }
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int a = 0; a < lay.NATOM; ++a) {
            if (lay.lmaxv_of_atom(a) < 0) continue;
            // The nucleus enters only the first component of block 0, shared equally by the spins:
            // a charge of 26 with two spins takes 13 from each. This relies on component 0 being l
            // = 0 for every atom with a sphere.
            m.qmom_mt(0, a, s, 0) -= in.ZNUC[static_cast<std::size_t>(lay.sort_of(a))] / lay.NSPIN;
        }

    int lmxa = 0;
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int a = 0; a < lay.NATOM; ++a) {
            const int L = lay.lmaxv_of_atom(a);
            lmxa = std::max(lmxa, L);
            for (int l = 0; l <= L; ++l)
                for (int mm = -l; mm <= l; ++mm) {
                    const int c = comps.component(l * (l + 1) + mm + 1, a);
                    if (c < 0) continue;
                    // A reused m still holds the previous call's values, and without plane waves
                    // the function returns before anything below could replace them. With NORBS =
                    // 1 both lines clear the same block.
                    m.qmom_pw(c, a, s, 0) = 0.0;
                    m.qmom_pw(c, a, s, lay.NORBS - 1) = 0.0;
                    m.caux(c, a, s) = 0.0;
                }
        }
    if (!lay.has_plane_waves()) {
        check_finite(m);
        return;
    }
    if (static_cast<int>(in.GPLW.size()) < lay.NPLW + 1 || static_cast<int>(in.TAU.size()) < lay.NATOM)
        engine::stop_in("RHO_BESEXP", {"The plane-wave set or the positions do not fit the density."});

    // Plane-wave density continued into the spheres (Rayleigh expansion; no
    // i^l here, the harmonics enter conjugated).
    MomentTables& tab = *in.tables;
    // Has to come before tab.slot and tab.wave, which answer for the inputs prepared last.
    tab.prepare(in);
    // The allowed components of every atom in (l, m) order with their
    // harmonic slot, and the atom's constant factors of the two forms below:
    // made once, the same values the sums took inside the wave loop.
    struct Used {
        // Here l selects the Bessel value, c is the index in the density and moment arrays, and
        // slot is the place in a wave's harmonics. The slot is never −1, because prepare assigns
        // one to any harmonic that some atom keeps.
        int l, c, slot;
    };
    const std::size_t natom = static_cast<std::size_t>(lay.NATOM);
    const std::size_t blocks = static_cast<std::size_t>(lay.NSPIN * lay.NORBS);
    std::vector<std::vector<Used>> used(natom);
    std::vector<double> wave_factor(natom), zero_factor(natom);
    for (int a = 0; a < lay.NATOM; ++a) {
        const std::size_t ua = static_cast<std::size_t>(a);
        const int t = lay.sort_of(a), L = lay.LMAXV[static_cast<std::size_t>(t)];
        const double S = in.SMT[static_cast<std::size_t>(t)];
        wave_factor[ua] = SQRT4PI * FOUR_PI * S * S;
        // Limit of the other form for l = 0 as |G| goes to 0: j_1(S|G|) / |G| tends to S/3, so 4π
        // S² becomes 4π/3 S³. For S = 2 both give about 33.51. The remaining SQRT4PI is applied in
        // the wave loop.
        zero_factor[ua] = FOUR_PI_3 * S * S * S;
        for (int l = 0; l <= L; ++l)
            for (int mm = -l; mm <= l; ++mm) {
                const int lm = l * (l + 1) + mm + 1;
                const int c = comps.component(lm, a);
                if (c >= 0) used[ua].push_back({l, c, tab.slot(lm)});
            }
    }
    // The moments by atom, block and spin, each summed in the order of the
    // waves; written to QMOM_PW at the end.
    std::vector<std::vector<cplx>> sums(natom * blocks);
    // The index is atom · blocks + spin + NSPIN · block, so k / blocks recovers the atom. With 2
    // spins and 3 blocks, k = 15 is atom 2, spin 1, block 1.
    for (std::size_t k = 0; k < sums.size(); ++k) sums[k].assign(used[k / blocks].size(), cplx{});
    std::vector<cplx> yc;
    std::vector<double> coef;
    MomentTables::Scratch scratch;
    for (int g = 0; g <= lay.NPLW; ++g) {
        const MomentTables::Wave w = tab.wave(g, scratch);
        const double gl = w.gl;
        const bool finite_wave = gl > 1e-10;
        for (std::size_t a = 0; a < natom; ++a) {
            const std::vector<Used>& u = used[a];
            if (u.empty()) continue;
            const cplx phase = w.phase_in[a];
            yc.resize(u.size());
            coef.resize(u.size());
            for (std::size_t k = 0; k < u.size(); ++k) {
                yc[k] = std::conj(w.y[u[k].slot]);
                // Left unset for the zero wave, where the division by gl would fail; the sum below
                // then uses zero_factor and does not read coef.
                if (finite_wave) coef[k] = wave_factor[a] * w.jup(u[k].l, static_cast<int>(a)) / gl;
            }
            for (int b = 0; b < lay.NORBS; ++b)
                for (int s = 0; s < lay.NSPIN; ++s) {
                    const cplx rp = d.RHO_PW(g, s, b) * phase;
                    std::vector<cplx>& q = sums[a * blocks + static_cast<std::size_t>(s + lay.NSPIN * b)];
                    if (finite_wave)
                        for (std::size_t k = 0; k < u.size(); ++k) q[k] += coef[k] * yc[k] * rp;
                    else
                        for (std::size_t k = 0; k < u.size(); ++k) q[k] += zero_factor[a] * yc[k] * SQRT4PI * rp;
                }
        }
    }
    for (int a = 0; a < lay.NATOM; ++a)
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s) {
                const std::vector<cplx>& q = sums[static_cast<std::size_t>(a) * blocks + static_cast<std::size_t>(s + lay.NSPIN * b)];
                // q follows the order of used[a], so entry k goes back to the component stored
                // there.
                for (std::size_t k = 0; k < q.size(); ++k) m.qmom_pw(used[static_cast<std::size_t>(a)][k].c, a, s, b) = q[k];
            }

    // Auxiliary-charge coefficients from the missing moments.
    std::vector<double> p(static_cast<std::size_t>(lmxa + 2));
    std::vector<cplx> h(p.size());
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int a = 0; a < lay.NATOM; ++a) {
            const int t = lay.sort_of(a), L = lay.LMAXV[static_cast<std::size_t>(t)];
            if (L < 0) continue;
            // The loop below reads radii up to l = L, so a shorter table has to stop the run
            // first.
            if (in.lmax_rsmh < L)
                engine::stop_in("RHO_BESEXP", {"The envelope smoothing radii do not reach l = " + std::to_string(L) +
                                               " of sort " + std::to_string(t + 1) + "."});
            const double S = in.SMT[static_cast<std::size_t>(t)];
            // Order −1 borrows the radius of l = 0: for L = 2, p holds the radii of l = 0, 0, 1,
            // 2.
            p[0] = in.rsmh(0, t);
            for (int k = 1; k <= L + 1; ++k) p[static_cast<std::size_t>(k)] = in.rsmh(k - 1, t);
            lattice::LIB_REGHAN(S, cplx{}, S, p, h, L + 1);
            for (int l = 0; l <= L; ++l) {
                // The envelope of order l sits at h[l + 1], because h is shifted by one like p.
                const double div = S * SQRT4PI * (2 * l + 1) * h[static_cast<std::size_t>(l + 1)].real();
                for (int mm = -l; mm <= l; ++mm) {
                    const int c = comps.component(l * (l + 1) + mm + 1, a);
                    if (c < 0) continue;
                    // Tested inside the component loop, so a vanishing envelope stops the run only
                    // if the atom keeps a component of that l.
                    if (div == 0.0)
                        engine::stop_in("RHO_BESEXP", {"The smoothed envelope vanishes at the sphere of atom " +
                                                       std::to_string(a + 1) + ", l = " + std::to_string(l) + "."});
                    // Only block 0 determines the coefficients. The nuclear charge is already in
                    // qmom_mt, so it must have been subtracted before this step.
                    m.caux(c, a, s) = (m.qmom_mt(c, a, s, 0) - m.qmom_pw(c, a, s, 0)) / div;
                }
            }
        }
    check_finite(m);
}

}  // namespace density
