/*
 * Computes the multipole moments of the density inside the spheres, those of the plane-wave
 * density continued into them, and from their difference the coefficients of an auxiliary charge.
 * RHO_BESEXP integrates the radial densities, takes off the nuclear charge, sums over the plane
 * waves with the factors of MomentTables, and divides the remaining difference by a smoothed
 * envelope at the sphere radius. The last step reads both sets of moments, so the order is fixed.
 * Without plane waves it ends after the sphere moments.
 */
#include "density/multipoles.h"

#include "wave_sums.h"

#include "engine/run_stop.h"
#include "lattice/envelopes.h"
#include "radial/quadrature.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace density {

// Also zeroes the arrays, so calling it again drops earlier moments. QMOM_MT and QMOM_PW have a
// block of nlmc·natom·nspin values for each of the norbs, CAUX has one such block and QLM two.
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
    for (const std::vector<cplx>* v : {&m.QMOM_MT, &m.QMOM_PW, &m.CAUX})
        for (const cplx& x : *v)
            if (!std::isfinite(x.real()) || !std::isfinite(x.imag()))
                engine::stop_in("RHO_BESEXP", {"A multipole moment of the density is not a number."});
}

}  // namespace

void RHO_BESEXP(const MomentInputs& in, const DensityArrays& d, Moments& m) {
    if (in.check_abort) in.check_abort();
    const Layout& lay = *in.layout;
    const SiteComponents& comps = *in.comps;
    const scfsetup::RadialMeshes& mesh = *in.meshes;
    // Arrays from an earlier call are kept and written over. If they were made for other counts
    // the indices would point at wrong entries, hence the stop that follows.
    if (!m.allocated()) m.allocate(comps.NLMC, lay.NATOM, lay.NSPIN, lay.NORBS);
    if (m.nlmc != comps.NLMC || m.natom != lay.NATOM || m.nspin != lay.NSPIN || m.norbs != lay.NORBS)
        engine::stop_in("RHO_BESEXP", {"The moment arrays were made for other counts."});

    // Sized for the longest radial mesh and reused for all sorts; a sort uses its first n + 1
    // entries only.
    std::vector<cplx> f(static_cast<std::size_t>(lay.NRADMAX + 1)), fi(f.size());
    // Sphere moments.
    for (int b = 0; b < lay.NORBS; ++b)
        for (int s = 0; s < lay.NSPIN; ++s)
            for (int a = 0; a < lay.NATOM; ++a) {
                const int t = lay.sort_of(a), L = lay.LMAXV[static_cast<std::size_t>(t)];
                const int n = lay.NRAD[static_cast<std::size_t>(t)];
                const double S = in.SMT[static_cast<std::size_t>(t)];
                for (int l = 0; l <= L; ++l) {
                    // Dividing by S^l measures the moment in units of the sphere radius. The
                    // plane-wave factors below are scaled the same way, so the two can be
                    // subtracted directly.
                    const double sl = std::pow(S, l);
                    for (int mm = -l; mm <= l; ++mm) {
                        // The combined index counts from 1: l = 1, m = −1 gives 2 and l = 2, m = 0
                        // gives 7. A negative component means that the atom does not carry this
                        // (l, m).
                        const int c = comps.component(l * (l + 1) + mm + 1, a);
                        if (c < 0) continue;
                        for (int i = 0; i <= n; ++i)
                            f[static_cast<std::size_t>(i)] = d.RHO_MT(i, c, a, s, b) * mesh.rpow(i, l, t) / sl *
                                                             mesh.wrad(i, t) / SQRT4PI;
                        radial::LIB_CSIMPSON(mesh.HRAD[static_cast<std::size_t>(t)],
                                             std::span<const cplx>(f.data(), static_cast<std::size_t>(n + 1)),
                                             std::span<cplx>(fi.data(), static_cast<std::size_t>(n + 1)));
                        // The integral up to the last mesh point is the moment of the whole
                        // sphere.
                        m.qmom_mt(c, a, s, b) = fi[static_cast<std::size_t>(n)];
                    }
                }
            }
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int a = 0; a < lay.NATOM; ++a) {
            if (lay.lmaxv_of_atom(a) < 0) continue;
            // The nuclear charge enters component 0 of the first orbital block, split evenly over
            // the spins: a charge of 26 with two spins takes 13 from each. It must follow the loop
            // above, whose assignment would overwrite it.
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
                    // These zeros are the result when there are no plane waves; otherwise the
                    // steps below replace them.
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
    // Must come before component_list and the shell loops, which read the tables. It returns early
    // while the inputs are unchanged.
    tab.prepare(in);
    // The allowed components of every atom in (l, m) order with their
    // harmonic slot, all atoms in one list; the factor of each shell, l and
    // sort, and the zero wave's factor of each sort: made once, the same
    // values the sums took inside the wave loop.
    const std::size_t natom = static_cast<std::size_t>(lay.NATOM);
    const std::size_t blocks = static_cast<std::size_t>(lay.NSPIN * lay.NORBS);
    const ComponentList list = component_list(lay, comps, tab);
    const std::vector<UsedComponent>& used = list.used;
    const std::vector<std::size_t>& first = list.first;
    const int L1 = tab.lmax() + 1;
    const std::size_t per_l = static_cast<std::size_t>(L1 * tab.sorts());
    std::vector<double> shell_factor(static_cast<std::size_t>(tab.shells()) * per_l, 0.0);
    std::vector<double> zero_factor(static_cast<std::size_t>(tab.sorts()), 0.0);
    for (int t = 0; t < tab.sorts() && t < lay.NSORT; ++t) {
        const double S = in.SMT[static_cast<std::size_t>(t)];
        // The integral of r^(l+2) j_l(Gr) up to S is S^(l+2) j_(l+1)(SG)/G. Divided by S^l this
        // leaves S² for every l, so one factor per sort is enough and j_up supplies the order l +
        // 1.
        const double wave_factor = SQRT4PI * FOUR_PI * S * S;
        // At G = 0 the density is constant over the sphere and the factor is the sphere's volume,
        // 33.51 for S = 2.
        zero_factor[static_cast<std::size_t>(t)] = FOUR_PI_3 * S * S * S;
        for (int sh = 0; sh < tab.shells(); ++sh) {
            const double gl = tab.shell_gl(sh);
            // The division by gl rules out the zero shell. Its entries stay 0 and the wave loop
            // takes zero_factor instead, with the same limit of 1e-10.
            if (!(gl > 1e-10)) continue;
            const double* jup = tab.shell_j_up(sh);
            for (int l = 0; l <= lay.LMAXV[static_cast<std::size_t>(t)]; ++l)
                shell_factor[static_cast<std::size_t>(sh) * per_l + static_cast<std::size_t>(l + L1 * t)] =
                    wave_factor * jup[l + L1 * t] / gl;
        }
    }
    // The moments by block and component of every atom, each summed in the
    // order of the waves; written to QMOM_PW at the end.  A wave whose −G is
    // in the set, with a density of a real function at both (every block),
    // takes the partner's terms with its own: the partner adds (−1)^l times
    // the conjugate of the wave's term.
    std::vector<double> scale(blocks);
    for (int b = 0; b < lay.NORBS; ++b)
        for (int s = 0; s < lay.NSPIN; ++s) scale[static_cast<std::size_t>(s + lay.NSPIN * b)] = largest_value(d.RHO_PW, lay.NPLW, s, b);
    // One block that fails the test rules the pair out for all blocks, because a visit serves
    // every spin and orbital block at once.
    auto real_pair = [&](int g, int h) {
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                if (!conjugates(d.RHO_PW(g, s, b), d.RHO_PW(h, s, b), scale[static_cast<std::size_t>(s + lay.NSPIN * b)]))
                    return false;
        return true;
    };
    const std::vector<WaveVisit> visits = wave_visits(tab, lay.NPLW, real_pair);
    std::vector<cplx> sums(blocks * used.size(), cplx{});
    const double products = static_cast<double>(visits.size()) * static_cast<double>(blocks + 1) * static_cast<double>(used.size());
    // The threads divide the atoms, not the waves. An atom's components occupy their own range of
    // sums in each block, so no two threads add to the same entry and the order of summation does
    // not depend on the split.
    by_atom_blocks(natom, products, [&](std::size_t atom_first, std::size_t atom_end) {
        std::vector<cplx> cy(used.size());
        MomentTables::Scratch scratch;
        for (const WaveVisit& visit : visits) {
            const int g = visit.g;
            const MomentTables::Wave w = tab.wave(g, scratch, static_cast<int>(atom_first), static_cast<int>(atom_end));
            const bool finite_wave = w.gl > 1e-10;
            const double* factor = shell_factor.data() + static_cast<std::size_t>(w.shell) * per_l;
            for (std::size_t a = atom_first; a < atom_end; ++a) {
                const std::size_t k0 = first[a], k1 = first[a + 1];
                if (k0 == k1) continue;
                const int t = lay.sort_of(static_cast<int>(a));
                for (std::size_t k = k0; k < k1; ++k) {
                    const cplx yc = std::conj(w.y[used[k].slot]);
                    // Computed once per atom and wave and reused for every spin and orbital block.
                    cy[k] = finite_wave ? factor[used[k].l + L1 * t] * yc
                                        : zero_factor[static_cast<std::size_t>(t)] * yc * SQRT4PI;
                }
                const cplx phase = w.phase_in[a];
                for (int b = 0; b < lay.NORBS; ++b)
                    for (int s = 0; s < lay.NSPIN; ++s) {
                        // The phase moves the expansion centre to the atom. It does not depend on
                        // the component, so it is multiplied in before the inner loop.
                        const cplx rp = times(d.RHO_PW(g, s, b), phase);
                        cplx* q = sums.data() + static_cast<std::size_t>(s + lay.NSPIN * b) * used.size();
                        if (visit.pair())
                            for (std::size_t k = k0; k < k1; ++k) q[k] += pair_term(cy[k], rp, used[k].l);
                        else
                            for (std::size_t k = k0; k < k1; ++k) q[k] += times(cy[k], rp);
                    }
            }
        }
    });
    for (int a = 0; a < lay.NATOM; ++a)
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s) {
                const cplx* q = sums.data() + static_cast<std::size_t>(s + lay.NSPIN * b) * used.size();
                for (std::size_t k = first[static_cast<std::size_t>(a)]; k < first[static_cast<std::size_t>(a) + 1]; ++k)
                    m.qmom_pw(used[k].c, a, s, b) = q[k];
            }

    // Auxiliary-charge coefficients from the missing moments.
    std::vector<double> p(static_cast<std::size_t>(lmxa + 2));
    std::vector<cplx> h(p.size());
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int a = 0; a < lay.NATOM; ++a) {
            const int t = lay.sort_of(a), L = lay.LMAXV[static_cast<std::size_t>(t)];
            if (L < 0) continue;
            // Checked before the radii are read, since the loop below goes up to l = L.
            if (in.lmax_rsmh < L)
                engine::stop_in("RHO_BESEXP", {"The envelope smoothing radii do not reach l = " + std::to_string(L) +
                                               " of sort " + std::to_string(t + 1) + "."});
            const double S = in.SMT[static_cast<std::size_t>(t)];
            p[0] = in.rsmh(0, t);
            // The radii are shifted by one place because the value used for l is h[l + 1], which
            // thus gets the radius of l itself. For L = 2 with radii r0, r1, r2 the list is r0,
            // r0, r1, r2.
            for (int k = 1; k <= L + 1; ++k) p[static_cast<std::size_t>(k)] = in.rsmh(k - 1, t);
            lattice::LIB_REGHAN(S, cplx{}, S, p, h, L + 1);
            for (int l = 0; l <= L; ++l) {
                const double div = S * SQRT4PI * (2 * l + 1) * h[static_cast<std::size_t>(l + 1)].real();
                for (int mm = -l; mm <= l; ++mm) {
                    const int c = comps.component(l * (l + 1) + mm + 1, a);
                    if (c < 0) continue;
                    // Stops with the atom and l named, before the division can turn the
                    // coefficient into an infinity or NaN.
                    if (div == 0.0)
                        engine::stop_in("RHO_BESEXP", {"The smoothed envelope vanishes at the sphere of atom " +
                                                       std::to_string(a + 1) + ", l = " + std::to_string(l) + "."});
                    // Only the first orbital block enters. The difference is the moment that the
                    // plane waves lack inside the sphere, nuclear charge included.
                    m.caux(c, a, s) = (m.qmom_mt(c, a, s, 0) - m.qmom_pw(c, a, s, 0)) / div;
                }
            }
        }
    check_finite(m);
}

}  // namespace density
