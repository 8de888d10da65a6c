/*
 * Takes the density in one atom's sphere to gradients and second derivatives at points, and on to
 * the up and down quantities that a gradient-corrected functional reads.
 * sphere_density_derivatives makes harmonic coefficients on the radial mesh; synthesize sums them
 * for one point and direction, while DerivativeValues sums whole runs of points by matrix products
 * and hands out the results through its accessors. The products run over the sets that
 * occurring_harmonics finds, so those sets must match the coefficients in use. Gradient components
 * 0, 1, 2 stand for μ = −1, 0, +1, and second derivative (a, j) sits at a + 3 j.
 * reduce_to_local_spins then splits a point's derivatives along the local magnetisation.
 */
#include "potential/sphere_gradients.h"

#include "radial/quadrature.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>

namespace potential {

// Builds a new result on each call; a caller looping over atoms can pass its own object to the
// overload below, whose vectors then keep their capacity.
DensityDerivatives sphere_density_derivatives(const density::Layout& lay, const density::SiteComponents& comps,
                                              const scfsetup::RadialMeshes& meshes, double smt,
                                              const density::SphereField& rho, int atom,
                                              const harmonics::GauntTable& gaunt, bool gradients_only) {
    DensityDerivatives d;
    sphere_density_derivatives(lay, comps, meshes, smt, rho, atom, gaunt, gradients_only, d);
    return d;
}

// Differentiates twice by applying the same step to its own output: radial derivatives of the
// columns, then LIB_CDERIV2 for each spherical component. The previous contents of d are
// discarded.
void sphere_density_derivatives(const density::Layout& lay, const density::SiteComponents& comps,
                                const scfsetup::RadialMeshes& meshes, double smt, const density::SphereField& rho,
                                int atom, const harmonics::GauntTable& gaunt, bool gradients_only,
                                DensityDerivatives& d) {
    const int t = lay.sort_of(atom), L = lay.LMAXV[static_cast<std::size_t>(t)], n = lay.NRAD[static_cast<std::size_t>(t)];
    // NRADMAX and NRAD are last indices, not counts, hence the + 1 here and in the length of r.
    // The rows follow the largest mesh, so a sort with a shorter mesh has the same column stride.
    d.rows = lay.NRADMAX + 1;
    d.nlm = (L + 1) * (L + 1);
    d.nspin = lay.NSPIN;
    d.norbs = lay.NORBS;
    const std::size_t col = static_cast<std::size_t>(d.rows) * static_cast<std::size_t>(d.nlm);
    // Zeroing comes before the early return and before gradients_only is looked at, so d has its
    // full size in either case and whatever is not computed reads as zero.
    d.d1.assign(col * static_cast<std::size_t>(d.nspin * d.norbs * 3), cplx{});
    d.d2.assign(d.d1.size() * 3, cplx{});
    if (L < 0 || n < 0) return;
    const std::span<const double> r(meshes.R.data() + meshes.at(0, t), static_cast<std::size_t>(n + 1));
    const double h = meshes.HRAD[static_cast<std::size_t>(t)];
    // The radial derivatives of the density's columns serve its three
    // gradient components, those of each gradient component its three
    // second derivatives.
    std::vector<cplx> den(col, cplx{}), dden(col, cplx{}), dg1(col, cplx{});
    for (int b = 0; b < d.norbs; ++b)
        for (int s = 0; s < d.nspin; ++s) {
            for (int lm = 1; lm <= d.nlm; ++lm) {
                // A negative component number means the site has no such harmonic in the density;
                // its column is set to zero, because the derivative routines take all the lm
                // columns up to L.
                const int c = comps.component(lm, atom);
                for (int i = 0; i <= n; ++i)
                    den[static_cast<std::size_t>(i + d.rows * (lm - 1))] = c >= 0 ? rho(i, c, atom, s, b) : cplx{};
            }
            radial::column_derivatives(den, dden, L, lay.NRADMAX, n, h, r, smt);
            for (int a = 0; a < 3; ++a) {
                // The span covers the rows of all the lm columns of one (s, b, a), which relies on
                // i1 placing these columns one after another.
                std::span<cplx> g1(d.d1.data() + d.i1(0, 0, s, b, a), col);
                // The loop index a = 0, 1, 2 becomes μ = −1, 0, +1 through a − 1; the second
                // derivatives below use j − 1 in the same way.
                radial::LIB_CDERIV2(den, dden, g1, a - 1, L, lay.NRADMAX, n, r, gaunt);
                // Leaves d2 at the zeros assigned above, which makes occurring_harmonics return
                // empty sets for the second derivatives.
                if (gradients_only) continue;
                radial::column_derivatives(g1, dg1, L, lay.NRADMAX, n, h, r, smt);
                for (int j = 0; j < 3; ++j) {
                    // g1 is the gradient component a just made, so element (a, j) is component j
                    // of the gradient of component a.
                    std::span<cplx> g2(d.d2.data() + d.i2(0, 0, s, b, a, j), col);
                    radial::LIB_CDERIV2(g1, dg1, g2, j - 1, L, lay.NRADMAX, n, r, gaunt);
                }
            }
        }
}

// The direct sum over all harmonics for radial row i and one direction; yl needs at least nlm
// values in the order of the lm columns. DerivativeValues gives the same sums for many points, up
// to rounding.
PointDerivatives synthesize(const DensityDerivatives& d, int i, std::span<const cplx> yl) {
    PointDerivatives p;
    for (int b = 0; b < d.norbs; ++b)
        for (int s = 0; s < d.nspin; ++s)
            for (int a = 0; a < 3; ++a) {
                cplx g{};
                for (int lm = 0; lm < d.nlm; ++lm) g += d.d1[d.i1(i, lm, s, b, a)] * yl[static_cast<std::size_t>(lm)];
                p.g[static_cast<std::size_t>(b)][static_cast<std::size_t>(s)][static_cast<std::size_t>(a)] = g;
                for (int j = 0; j < 3; ++j) {
                    cplx hv{};
                    for (int lm = 0; lm < d.nlm; ++lm)
                        hv += d.d2[d.i2(i, lm, s, b, a, j)] * yl[static_cast<std::size_t>(lm)];
                    p.h[static_cast<std::size_t>(b)][static_cast<std::size_t>(s)][static_cast<std::size_t>(a + 3 * j)] = hv;
                }
            }
    return p;
}

// Finds, for each component of each channel, the harmonics with a nonzero coefficient at some
// radial row. There are 12 sets a channel even when the second derivatives were not made, and fill
// indexes them on that basis.
OccurringHarmonics occurring_harmonics(const DensityDerivatives& d) {
    OccurringHarmonics kept(static_cast<std::size_t>(12 * d.nspin * d.norbs));
    const std::size_t rows = static_cast<std::size_t>(d.rows);
    for (int b = 0; b < d.norbs; ++b)
        for (int s = 0; s < d.nspin; ++s)
            for (int c = 0; c < 12; ++c) {
                std::vector<int>& set = kept[static_cast<std::size_t>(c + 12 * (s + d.nspin * b))];
                for (int lm = 0; lm < d.nlm; ++lm) {
                    // Components 0 to 2 are the gradient, 3 to 11 the second derivatives in a + 3
                    // j order: c = 8 gives a = 5 % 3 = 2 and j = 5 / 3 = 1, element 2 + 3 = 5.
                    const cplx* col = c < 3 ? d.d1.data() + d.i1(0, lm, s, b, c)
                                            : d.d2.data() + d.i2(0, lm, s, b, (c - 3) % 3, (c - 3) / 3);
                    // The test is for exact zero, without a threshold, so leaving out the other
                    // harmonics drops no contribution. A NaN compares unequal to zero and is kept,
                    // so it still reaches the values.
                    if (std::any_of(col, col + rows, [](const cplx& x) { return x != cplx{}; })) set.push_back(lm);
                }
            }
    return kept;
}

// Packs the rows of ytab that each component needs into a dense matrix for the product, and keeps
// it for later runs over the same directions.
const DerivativeValues::Gathered& DerivativeValues::gathered(const DensityDerivatives& d, std::span<const cplx> ytab,
                                                            int directions, const OccurringHarmonics& kept) {
    // A match goes by the addresses of ytab and kept and by the sizes, not by contents: both must
    // stay in place and unchanged for as long as this object is used with them.
    for (const Gathered& g : gathered_)
        if (g.table == ytab.data() && g.size == ytab.size() && g.directions == directions && g.kept == &kept) return g;
    Gathered g{ytab.data(), ytab.size(), directions, &kept, {}};
    g.y.resize(kept.size());
    for (std::size_t c = 0; c < kept.size(); ++c) {
        const std::vector<int>& set = kept[c];
        const std::size_t nk = set.size();
        // Column pt holds the kept harmonics of direction pt. With nlm = 9 and the set {0, 4}, y[1
        // + 2·2] for direction 2 is ytab[4 + 9·2] = ytab[22].
        std::vector<cplx>& y = g.y[c];
        y.resize(nk * static_cast<std::size_t>(directions));
        for (int pt = 0; pt < directions; ++pt)
            for (std::size_t q = 0; q < nk; ++q)
                y[q + nk * static_cast<std::size_t>(pt)] =
                    ytab[static_cast<std::size_t>(set[q]) + static_cast<std::size_t>(d.nlm) * static_cast<std::size_t>(pt)];
    }
    gathered_.push_back(std::move(g));
    return gathered_.back();
}

// Evaluates rows first to first + count − 1 in all the directions. These rows must lie within d,
// and a coefficient whose harmonic is missing from kept does not enter the sums.
void DerivativeValues::fill(const DensityDerivatives& d, int first, int count, std::span<const cplx> ytab,
                            int directions, const OccurringHarmonics& kept, bool gradients_only) {
    first_ = first;
    count_ = count;
    directions_ = directions;
    nspin_ = d.nspin;
    norbs_ = d.norbs;
    per_channel_ = gradients_only ? 3 : 12;
    const int ncomp = per_channel_ * d.nspin * d.norbs;
    const std::size_t block = static_cast<std::size_t>(std::max(count, 0)) * static_cast<std::size_t>(std::max(directions, 0));
    // Every entry is written below: a component's product, or zero where
    // its set is empty.
    v_.resize(static_cast<std::size_t>(ncomp) * block);
    // With no points or directions v_ is empty, and the matrix product is not called with a zero
    // dimension.
    if (count <= 0 || directions <= 0) return;
    const Gathered& g = gathered(d, ytab, directions, kept);
    // One product per component, over the harmonics in which that
    // component has a coefficient: the expansions of the run's points
    // (lm, point) times the harmonics of the mesh (lm, direction).  A
    // component's set is a small part of all the harmonics that occur.
    // The products of a few components are kept side by side and then
    // copied together: the components of a point and direction lie side by
    // side, as the functional reads them, and the directions of a point one
    // after the other, as the shell's loop walks them, so each pass of the
    // copy fills whole lines of the values.
    const std::size_t chunk = per_channel_ == 12 ? 4 : 3;
    out_.resize(chunk * block);
    const cplx one = 1.0, zero = 0.0;
    const std::size_t nc = static_cast<std::size_t>(ncomp), cnt = static_cast<std::size_t>(count);
    const std::size_t nd = static_cast<std::size_t>(directions);
    // The chunk of 4 or 3 divides the 12 or 3 components of a channel, so k stays below ncomp and
    // a chunk does not straddle two channels.
    for (std::size_t k0 = 0; k0 < nc; k0 += chunk) {
        for (std::size_t j = 0; j < chunk; ++j) {
            const std::size_t k = k0 + j;
            const int c = static_cast<int>(k % static_cast<std::size_t>(per_channel_));
            const int sb = static_cast<int>(k / static_cast<std::size_t>(per_channel_));
            const int s = sb % d.nspin, b = sb / d.nspin;
            // The stride here is 12 and not per_channel_, since kept has 12 sets a channel either
            // way. With gradients alone and two spins, k = 4 gives c = 1, sb = 1 and entry 13.
            const std::size_t entry = static_cast<std::size_t>(c + 12 * sb);
            const std::vector<int>& set = kept[entry];
            const std::size_t nk = set.size();
            cplx* plane = out_.data() + j * block;
            if (nk == 0) {
                // out_ still holds the previous chunk or an earlier run, and no product overwrites
                // this plane, so it has to be cleared by hand.
                std::fill(plane, plane + block, cplx{});
                continue;
            }
            e_.resize(nk * cnt);
            for (int ii = 0; ii < count; ++ii)
                for (std::size_t q = 0; q < nk; ++q)
                    e_[q + nk * static_cast<std::size_t>(ii)] =
                        c < 3 ? d.d1[d.i1(first + ii, set[q], s, b, c)]
                              : d.d2[d.i2(first + ii, set[q], s, b, (c - 3) % 3, (c - 3) / 3)];
            // Forms plane(ii, pt) as the sum over q of e(q, ii) y(q, pt). The transpose is the
            // plain one: conjugating would change the expansion. As beta is zero, the old contents
            // of plane do not enter.
            cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, count, directions, static_cast<int>(nk), &one, e_.data(),
                        static_cast<int>(nk), g.y[entry].data(), static_cast<int>(nk), &zero, plane, count);
        }
        for (std::size_t pt = 0; pt < nd; ++pt)
            for (std::size_t ii = 0; ii < cnt; ++ii) {
                // The component runs fastest, then the direction, then the point. With nc = 12 and
                // nd = 50, component 5 of direction 2 at the second point is at 5 + 12·(2 + 50·1)
                // = 629.
                cplx* to = v_.data() + k0 + nc * (pt + nd * ii);
                const cplx* from = out_.data() + ii + cnt * pt;
                for (std::size_t j = 0; j < chunk; ++j) to[j] = from[j * block];
            }
    }
}

// Fills the values of several atoms with one larger product per component. There must be a d for
// each entry of values, and all must share the nspin, norbs and nlm of d[0], from which the shapes
// are taken; kept must cover the harmonics of all these atoms, not just the first.
void DerivativeValues::fill_together(std::span<DerivativeValues* const> values,
                                     std::span<const DensityDerivatives* const> d, int first, int count,
                                     std::span<const cplx> ytab, int directions, const OccurringHarmonics& kept,
                                     bool gradients_only) {
    const std::size_t na = values.size();
    if (na == 0) return;
    // The first object lends its scratch arrays and its gathered harmonics to the whole group; the
    // others receive only their own values.
    DerivativeValues& lead = *values[0];
    const int per_channel = gradients_only ? 3 : 12;
    const int ncomp = per_channel * d[0]->nspin * d[0]->norbs;
    const std::size_t block = static_cast<std::size_t>(std::max(count, 0)) * static_cast<std::size_t>(std::max(directions, 0));
    for (std::size_t a = 0; a < na; ++a) {
        DerivativeValues& v = *values[a];
        v.first_ = first;
        v.count_ = count;
        v.directions_ = directions;
        v.nspin_ = d[a]->nspin;
        v.norbs_ = d[a]->norbs;
        v.per_channel_ = per_channel;
        v.v_.resize(static_cast<std::size_t>(ncomp) * block);
    }
    if (count <= 0 || directions <= 0) return;
    const Gathered& g = lead.gathered(*d[0], ytab, directions, kept);
    // As in fill, with the points of all the atoms as the rows of one
    // product: atom a's point ii is row ii + count a.
    const std::size_t chunk = per_channel == 12 ? 4 : 3;
    // With 3 atoms and 4 points each there are 12 rows, and point 1 of atom 2 is row 1 + 4·2 = 9.
    const std::size_t cnt = static_cast<std::size_t>(count), rows = na * cnt;
    const std::size_t nd = static_cast<std::size_t>(directions), all = rows * nd;
    const std::size_t nc = static_cast<std::size_t>(ncomp);
    lead.out_.resize(chunk * all);
    const cplx one = 1.0, zero = 0.0;
    for (std::size_t k0 = 0; k0 < nc; k0 += chunk) {
        for (std::size_t j = 0; j < chunk; ++j) {
            const std::size_t k = k0 + j;
            const int c = static_cast<int>(k % static_cast<std::size_t>(per_channel));
            const int sb = static_cast<int>(k / static_cast<std::size_t>(per_channel));
            const int s = sb % d[0]->nspin, b = sb / d[0]->nspin;
            const std::size_t entry = static_cast<std::size_t>(c + 12 * sb);
            const std::vector<int>& set = kept[entry];
            const std::size_t nk = set.size();
            cplx* plane = lead.out_.data() + j * all;
            if (nk == 0) {
                std::fill(plane, plane + all, cplx{});
                continue;
            }
            lead.e_.resize(nk * rows);
            for (std::size_t a = 0; a < na; ++a)
                for (int ii = 0; ii < count; ++ii)
                    for (std::size_t q = 0; q < nk; ++q)
                        lead.e_[q + nk * (static_cast<std::size_t>(ii) + cnt * a)] =
                            c < 3 ? d[a]->d1[d[a]->i1(first + ii, set[q], s, b, c)]
                                  : d[a]->d2[d[a]->i2(first + ii, set[q], s, b, (c - 3) % 3, (c - 3) / 3)];
            cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, static_cast<int>(rows), directions, static_cast<int>(nk),
                        &one, lead.e_.data(), static_cast<int>(nk), g.y[entry].data(), static_cast<int>(nk), &zero, plane,
                        static_cast<int>(rows));
        }
        for (std::size_t a = 0; a < na; ++a)
            for (std::size_t pt = 0; pt < nd; ++pt)
                for (std::size_t ii = 0; ii < cnt; ++ii) {
                    cplx* to = values[a]->v_.data() + k0 + nc * (pt + nd * ii);
                    // Picks the atom's own rows out of the shared plane, whose columns are rows
                    // long rather than count. The destination has the same layout as after fill,
                    // so the accessors need not know which of the two ran.
                    const cplx* from = lead.out_.data() + ii + cnt * a + rows * pt;
                    for (std::size_t j = 0; j < chunk; ++j) to[j] = from[j * all];
                }
    }
}

// Here i is the radial row itself, not an offset into the run: it must lie in the range last
// filled, as direction must in its own, and neither is checked.
PointDerivatives DerivativeValues::at(int i, int direction) const {
    PointDerivatives p;
    const std::size_t ncomp = static_cast<std::size_t>(per_channel_ * nspin_ * norbs_);
    const cplx* v = v_.data() + ncomp * (static_cast<std::size_t>(direction) +
                                         static_cast<std::size_t>(directions_) * static_cast<std::size_t>(i - first_));
    for (int b = 0; b < norbs_; ++b)
        for (int s = 0; s < nspin_; ++s) {
            auto& g = p.g[static_cast<std::size_t>(b)][static_cast<std::size_t>(s)];
            auto& h = p.h[static_cast<std::size_t>(b)][static_cast<std::size_t>(s)];
            // The pointer simply advances, so the loops must keep the order in which fill numbers
            // its components: c within s within b.
            for (std::size_t c = 0; c < 3; ++c) g[c] = *v++;
            if (per_channel_ == 12)
                for (std::size_t c = 0; c < 9; ++c) h[c] = *v++;
        }
    return p;
}

namespace {

// One channel: no magnetisation, each local spin has half of it all.  g and
// h: the channel's 3 gradient and 9 second-derivative components.
void halves_of_one_channel(const cplx* g, const cplx* h, xc::SpinDensities& out) {
    for (std::size_t a = 0; a < 3; ++a) out.grad_up[a] = out.grad_dn[a] = g[a] / 2.0;
    for (std::size_t k = 0; k < 9; ++k) out.hess_up[k] = out.hess_dn[k] = h[k] / 2.0;
    // The trace in spherical components: 4 is element (1, 1), while 6 and 2 are (0, 2) and (2, 0),
    // the mixed ±1 pairs, which enter with a minus sign.
    out.lap_up = out.lap_dn = out.hess_up[4].real() - out.hess_up[6].real() - out.hess_up[2].real();
}

}  // namespace

// The stride leaves out nspin_ and norbs_, so this holds for values filled with a single channel.
// The pointer is into v_ and may dangle after the next fill.
const cplx* DerivativeValues::channel_at(int i, int direction) const {
    const std::size_t ncomp = static_cast<std::size_t>(per_channel_);
    return v_.data() +
           ncomp * (static_cast<std::size_t>(direction) + static_cast<std::size_t>(directions_) * static_cast<std::size_t>(i - first_));
}

void DerivativeValues::one_channel_at(int i, int direction, xc::SpinDensities& out) const {
    const cplx* v = channel_at(i, direction);
    // After a fill with gradients alone, v + 3 would be the gradient of the next direction; zeros
    // stand in, and the second derivatives and Laplacians come out zero.
    static constexpr cplx none[9] = {};
    halves_of_one_channel(v, per_channel_ == 12 ? v + 3 : none, out);
}

// Forms the derivatives of the total density n and of the length |m| of the magnetisation, then
// takes (n ± |m|) / 2. p supplies the densities at the same point, needed because the derivatives
// of |m| depend on m itself.
void reduce_to_local_spins(const std::array<std::array<cplx, 2>, 2>& p, const PointDerivatives& pd, int nspin,
                           int norbs, int lsd, xc::SpinDensities& out) {
    if (nspin == 1) {
        halves_of_one_channel(pd.g[0][0].data(), pd.h[0][0].data(), out);
        return;
    }
    const std::size_t N = static_cast<std::size_t>(nspin - 1);
    const double half_n = nspin / 2.0;
    std::array<cplx, 3> gn{};
    std::array<cplx, 9> hn{};
    for (std::size_t a = 0; a < 3; ++a) gn[a] = (pd.g[0][0][a] + pd.g[0][N][a]) * half_n;
    for (std::size_t k = 0; k < 9; ++k) hn[k] = (pd.h[0][0][k] + pd.h[0][N][k]) * half_n;

    // Magnetisation components and their derivatives.
    const int nk = norbs == 2 ? 3 : 1;
    std::array<cplx, 3> mk{};
    std::array<std::array<cplx, 3>, 3> dm{};
    std::array<std::array<cplx, 9>, 3> hm_k{};
    mk[0] = p[0][0] - p[0][N];
    for (std::size_t a = 0; a < 3; ++a) dm[0][a] = pd.g[0][0][a] - pd.g[0][N][a];
    for (std::size_t k = 0; k < 9; ++k) hm_k[0][k] = pd.h[0][0][k] - pd.h[0][N][k];
    // With two orbital blocks the second one adds two more components of m, which may be complex;
    // the formulas below therefore pair each with its conjugate.
    if (norbs == 2)
        for (std::size_t s = 0; s < 2; ++s) {
            mk[1 + s] = p[1][s];
            dm[1 + s] = pd.g[1][s];
            hm_k[1 + s] = pd.h[1][s];
        }
    double mag2 = 0.0;
    for (int k = 0; k < nk; ++k) mag2 += std::norm(mk[static_cast<std::size_t>(k)]);
    const double mag = norbs == 2 ? std::sqrt(mag2) : std::fabs(mk[0].real());
    // Where m vanishes its direction is undefined and 1 / |m| would blow up; t = 0 removes the
    // derivatives of |m| there, leaving both spins with half the total.
    const double t = mag > 1e-14 ? 1.0 / mag : 0.0;

    // Spherical components: the gradient of conj(y) has the components
    // (−1)^μ conj(∂_−μ y), so the derivatives of |m| are complex components
    // of a real vector, not the real parts of the components of y.
    auto partner = [](std::size_t a) { return 2 - a; };
    // This is (−1)^μ for μ = a − 1, and partner swaps indices 0 and 2, that is −μ for μ.
    auto sign = [](std::size_t a) { return a == 1 ? 1.0 : -1.0; };
    std::array<cplx, 3> gm{};
    for (std::size_t a = 0; a < 3; ++a) {
        cplx sum{};
        for (std::size_t k = 0; k < static_cast<std::size_t>(nk); ++k)
            sum += std::conj(mk[k]) * dm[k][a] + mk[k] * sign(a) * std::conj(dm[k][partner(a)]);
        // The chain rule on |m|²: ∂|m| = ∂(m* m) / (2|m|). For one real m = −2 with ∂m = 3 at a =
        // 1, sum = −12 and t = 0.5, giving −3: the length shrinks as m rises towards zero.
        gm[a] = t * 0.5 * sum;
    }
    std::array<cplx, 9> hmag{};
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t j = 0; j < 3; ++j) {
            cplx sum{};
            for (std::size_t k = 0; k < static_cast<std::size_t>(nk); ++k)
                sum += sign(j) * std::conj(dm[k][partner(j)]) * dm[k][a] + dm[k][j] * sign(a) * std::conj(dm[k][partner(a)]) +
                       std::conj(mk[k]) * hm_k[k][a + 3 * j] +
                       mk[k] * sign(a) * sign(j) * std::conj(hm_k[k][partner(a) + 3 * partner(j)]);
            // Half of ∂∂|m|² over |m|, less the product of the two first derivatives over |m|, so
            // gm must be complete before this loop. In the example above with no second derivative
            // of m, 0.5·0.5·18 − 0.5·9 = 0, as it should be for a linear m.
            hmag[a + 3 * j] = t * 0.5 * sum - t * gm[a] * gm[j];
        }

    for (std::size_t a = 0; a < 3; ++a) {
        // Unless lsd is 1 the magnetisation part is dropped, and up and down are equal; in both
        // cases they add up to the derivative of the total density.
        const cplx g = lsd == 1 ? gm[a] : cplx{};
        out.grad_up[a] = (gn[a] + g) / 2.0;
        out.grad_dn[a] = (gn[a] - g) / 2.0;
    }
    for (std::size_t k = 0; k < 9; ++k) {
        const cplx h = lsd == 1 ? hmag[k] : cplx{};
        out.hess_up[k] = (hn[k] + h) / 2.0;
        out.hess_dn[k] = (hn[k] - h) / 2.0;
    }
    // d0 d0 − d+1 d−1 − d−1 d+1, element (a, j) at a + 3 j.
    out.lap_up = out.hess_up[4].real() - out.hess_up[6].real() - out.hess_up[2].real();
    out.lap_dn = out.hess_dn[4].real() - out.hess_dn[6].real() - out.hess_dn[2].real();
}

}  // namespace potential
