/*
 * Carries a density stored by an earlier run over to the current structure, meshes and plane
 * waves, and prepares it for writing in the current layout. READSCF drives the work: it reads the
 * file, has READSCF_MATCH build the weights between stored and current atoms, sorts and spins,
 * allocates the arrays, and then calls the INI_READSCF routines, which add weighted stored
 * contributions into them. Allocation therefore has to come before the fills, and the maps before
 * both. density_content then flattens the result in the same index order that the fills use for
 * reading. The linearisation table is changed on a copy and handed back only after the mapping has
 * finished.
 */
#include "scfsetup/stored_density.h"

#include "density/plane_wave_transform.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "radial/quadrature.h"
#include "engine/setup_writes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace scfsetup {
namespace {

using lattice::operator*;
using lattice::operator+;
using V3 = lattice::Vec3;
constexpr double TWO_PI = 6.283185307179586;

// The nine numbers are stored column by column, so column 1 is elements 3, 4 and 5.
V3 column(const std::array<double, 9>& m, int k) {
    return {m[static_cast<std::size_t>(3 * k)], m[static_cast<std::size_t>(3 * k + 1)], m[static_cast<std::size_t>(3 * k + 2)]};
}

// A stored radial function on the mesh of the current sort: values at the
// points within the stored sphere (n_in of them); the caller continues the
// last one outwards.  An identical mesh is copied, not interpolated.
class RadialTransfer {
public:
    // Only the two spans are kept, so both meshes must outlive the object. The stored mesh must
    // not be empty, since its last radius decides which points lie inside.
    RadialTransfer(std::span<const double> from, std::span<const double> to) : from_(from), to_(to) {
        // The comparison is exact. Meshes that differ only by rounding go through the spline.
        same_ = from.size() == to.size() && std::equal(from.begin(), from.end(), to.begin());
        n_in_ = to.size();
        // The slack of 1e-9 keeps a point that coincides with the stored sphere radius inside
        // despite rounding. With a stored mesh ending at 2.0 and current points 1.9, 2.0 and 2.1,
        // the loop stops at index 2 and two points count as inside.
        for (std::size_t i = 0; i < to.size(); ++i)
            if (to[i] - from.back() > 1e-9) {
                n_in_ = i;
                break;
            }
        // The constant continuation needs one point inside the stored sphere.
        n_in_ = std::max<std::size_t>(n_in_, 1);
    }
    // A count, not an index: the last inside point is inside() - 1, and the callers start the
    // constant continuation at inside().
    std::size_t inside() const { return n_in_; }
    // g holds one value per stored mesh point. On the spline path the result has inside() entries,
    // so callers must not read beyond that count.
    std::vector<double> operator()(std::span<const double> g) {
        if (same_) return {g.begin(), g.end()};
        std::vector<double> coef(2 * from_.size()), y(n_in_), d1(n_in_), d2(n_in_);
        // Only the inside points are passed as targets, which keeps the spline from being asked
        // for radii beyond the stored sphere, apart from the one point that is kept in any case.
        // The derivatives d1 and d2 are filled but not used.
        spline_(from_, g, coef, static_cast<int>(from_.size()), static_cast<int>(from_.size()), to_.first(n_in_), y, d1, d2, -1);
        return y;
    }

private:
    std::span<const double> from_, to_;
    bool same_ = false;
    std::size_t n_in_ = 0;
    radial::Splin3 spline_;
};

// Field width 7 keeps the plane-wave counts aligned in the listing.
std::string I7(int v) { return kernels::format_I(v, 7); }

}  // namespace

// nplw is the highest plane-wave index, not the count, so 0 still means one wave. A negative value
// leaves RHO_PW and AUX_PW unallocated, and INI_READSCF and density_content both test for that.
void allocate_starting_density(StartingDensity& d, int nradmax, int nlmc, int natom, int nsort, int nspin, int norbs,
                               int nplw) {
    // The fills add to these arrays with +=, so they rely on every element starting at zero.
    d.rho.RHO_MT.allocate(nradmax, nlmc, natom, nspin, norbs);
    if (nplw >= 0) {
        d.rho.RHO_PW.allocate(nplw, nspin, norbs);
        d.rho.AUX_PW.allocate(nplw, nspin, norbs);
    }
    d.rho.RHO_COR.allocate(nradmax, nsort, nspin);
    d.rho.VSPH_FRZ.allocate(nradmax, nsort, nspin);
    d.RHO_CORFRZ.allocate(nradmax, nsort, nspin);
}

// Fills the sphere part of the density, then the spherical core density and potential. Each stored
// record is scattered to every current atom with a non-zero weight: the atom map gives the real
// weight w, the spin rotation the complex weight u, and the result is the sum of w * u * f over
// the stored records.
void INI_READSCF_MTS(const StoredScf& file, const MappingTables& maps, const CurrentStructure& cur,
                     const CurrentGrids& grids, StartingDensity& out) {
    auto& rho = out.rho;
    const auto& old = file.stored;
    const auto& mesh = *grids.meshes;
    const auto& comp = *grids.components;
    for (int j = 0; j < old.natom; ++j) {
        // Sort numbers are stored from 1, hence the shift before they index an array.
        const int so = old.is[static_cast<std::size_t>(j)] - 1;
        const auto& rold = old.r[static_cast<std::size_t>(so)];
        for (int oo = 0; oo < old.norbs; ++oo)
            for (int kk = 0; kk < old.nspin; ++kk)
                for (int h = 0; h < old.nlmat[static_cast<std::size_t>(j)]; ++h) {
                    const int L = old.harmonics[static_cast<std::size_t>(j)][static_cast<std::size_t>(h)];
                    const auto& f = old.rho_mt[old.mt_record(j, oo, kk, h)];
                    std::vector<double> re(f.size()), im(f.size());
                    // The spline works on real values, so the real and imaginary parts are
                    // transferred separately and joined again when they are added.
                    for (std::size_t i = 0; i < f.size(); ++i) {
                        re[i] = f[i].real();
                        im[i] = f[i].imag();
                    }
                    for (int a = 1; a <= cur.natom; ++a) {
                        const int s = cur.is[static_cast<std::size_t>(a - 1)];
                        const int lmax = grids.lmaxv[static_cast<std::size_t>(s - 1)];
                        // L counts harmonics from 1, so a sort with lmax = 2 accepts L up to 9 and
                        // stored harmonics above that are dropped. The symmetry test comes before
                        // lmind is used, because only a harmonic present on this atom has a slot
                        // to write to.
                        if (L > (lmax + 1) * (lmax + 1) || !comp.lmsym(L, a - 1)) continue;
                        const int slot = comp.lmind(L, a - 1);
                        const double w = maps.atom_map(a - 1, j);
                        for (int o = 0; o < cur.norbs; ++o)
                            for (int k = 0; k < cur.nspin; ++k) {
                                // The last argument selects the rotation block: the sort number
                                // from 1 inside a sphere, while block 0 belongs to the
                                // interstitial region.
                                const cplx u = maps.spin_rot(k, o, kk, oo, s);
                                // The negated comparisons also skip a weight that is NaN. Testing
                                // before the transfer is built avoids a spline for pairs that
                                // contribute nothing.
                                if (!(std::abs(w) > 1e-10) || !(std::abs(u) > 1e-10)) continue;
                                RadialTransfer transfer(rold, mesh.radii(s - 1));
                                const auto fr = transfer(re), fi = transfer(im);
                                const int nrad = mesh.NRAD[static_cast<std::size_t>(s - 1)];
                                for (std::size_t i = 0; i < transfer.inside(); ++i)
                                    rho.RHO_MT(static_cast<int>(i), slot - 1, a - 1, k, o) += w * u * cplx(fr[i], fi[i]);
                                // Read after the additions, so it already holds the earlier
                                // contributions as well as this one. The tail is therefore
                                // assigned, not added. With 300 points inside and nrad = 349, the
                                // value at index 299 is copied to 300 through 349.
                                const cplx last = rho.RHO_MT(static_cast<int>(transfer.inside()) - 1, slot - 1, a - 1, k, o);
                                for (int i = static_cast<int>(transfer.inside()); i <= nrad; ++i) rho.RHO_MT(i, slot - 1, a - 1, k, o) = last;
                            }
                    }
                }
    }
    // Core density and spherical potential belong to sorts, not atoms, so they use the sort map
    // and the plain spin maps instead of the atom map and rotations.
    for (int so = 0; so < old.nsort; ++so)
        for (int kk = 0; kk < old.nspin; ++kk) {
            // Spin runs fastest in the stored order, which is the order density_content writes.
            const auto idx = static_cast<std::size_t>(so * old.nspin + kk);
            for (int k = 0; k < cur.nspin; ++k)
                for (int s = 1; s <= cur.nsort; ++s) {
                    const double sm = maps.sort_map(s - 1, so), rm = maps.spin_map_rho(k, kk);
                    // The density weight decides for both quantities: a pair that passes no core
                    // density passes no potential either.
                    if (!(std::abs(sm) > 1e-10) || !(std::abs(rm) > 1e-10)) continue;
                    RadialTransfer transfer(old.r[static_cast<std::size_t>(so)], mesh.radii(s - 1));
                    const auto c = transfer(old.core[idx]), v = transfer(old.vsph[idx]);
                    // Densities add up over spin while potentials do not, so they carry different
                    // weights. Going from one stored spin to two, READSCF_MATCH gives each spin
                    // 0.5 of the density but 1.0 of the potential; going from two to one, it sums
                    // the densities and averages the potentials.
                    const double fm = maps.spin_map_fld(k, kk);
                    for (std::size_t i = 0; i < transfer.inside(); ++i) {
                        rho.RHO_COR(static_cast<int>(i), s - 1, k) += rm * sm * c[i];
                        rho.VSPH_FRZ(static_cast<int>(i), s - 1, k) += fm * sm * v[i];
                    }
                    const int last = static_cast<int>(transfer.inside()) - 1;
                    // As in the spheres above, the tail takes the accumulated value of the last
                    // inside point. The mesh has NRAD + 1 points, so the upper bound is inclusive.
                    for (int i = last + 1; i <= mesh.NRAD[static_cast<std::size_t>(s - 1)]; ++i) {
                        rho.RHO_COR(i, s - 1, k) = rho.RHO_COR(last, s - 1, k);
                        rho.VSPH_FRZ(i, s - 1, k) = rho.VSPH_FRZ(last, s - 1, k);
                    }
                }
        }
    // Has to follow the whole sum, since it takes the core density as it stands here. Both arrays
    // were allocated with the same shape, so the storage can be assigned as one piece.
    out.RHO_CORFRZ.data() = rho.RHO_COR.data();
}

// Transfers the interstitial density and returns the scheme that was used. SCHEME_PLWS copies
// coefficients between matching plane waves; the other schemes evaluate the stored density on the
// current FFT mesh and transform it back. Without plane waves on either side it returns the scheme
// unchanged and writes nothing.
int INI_READSCF(const StoredScf& file, const MappingTables& maps, const CurrentStructure& cur, const CurrentGrids& grids,
                int scheme, StartingDensity& out) {
    const auto& old = file.stored;
    auto& rho = out.rho;
    if (old.nplw < 0 || !rho.RHO_PW.allocated()) return scheme;
    // Commensurability of the unstrained cells.
    auto integral = [](const double q[3][3]) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (std::abs(std::round(q[i][j]) - q[i][j]) > 1e-4) return false;
        return true;
    };
    double q1[3][3], q2[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            q1[i][j] = q2[i][j] = 0.0;
            for (int k = 0; k < 3; ++k) {
                // Element (i, j) is a reciprocal vector of one cell times a lattice vector of the
                // other, each taken through its own strain matrix first. If all of q1 is integral,
                // the stored waves are periodic in the current cell; q2 tests the reverse.
                q1[i][j] += lattice::dot(column(old.strain, k), column(old.b, i)) * lattice::dot(column(cur.strain_inv, k), column(cur.a, j));
                q2[i][j] += lattice::dot(column(grids.strain, k), column(grids.b, i)) * lattice::dot(column(old.strain_inv, k), column(old.a, j));
            }
        }
    // One cell being a multiple of the other is enough. With a current cell twice as long, q1 has
    // a 2 on its diagonal and q2 has 0.5, so waves are matched. With a ratio of 1.5 the values are
    // 1.5 and 0.667, neither is integral, and the density is rebuilt on the mesh. The proposal
    // counts only under SCHEME_AUTO.
    const int proposed = (integral(q1) || integral(q2)) ? SCHEME_PLWS : SCHEME_CELL;

    // nplw() and nplw are highest indices, so the number of waves is one more.
    const auto npw = static_cast<std::size_t>(rho.RHO_PW.nplw() + 1), npw_old = static_cast<std::size_t>(old.nplw + 1);
    auto gold = [&](std::size_t m) { return V3{old.gplw[3 * m], old.gplw[3 * m + 1], old.gplw[3 * m + 2]}; };
    const int total = grids.nfft[0] * grids.nfft[1] * grids.nfft[2];
    lattice::Mat3 a{}, steps{};
    for (int d = 0; d < 3; ++d) {
        a[static_cast<std::size_t>(d)] = column(cur.a, d);
        // One mesh step along each lattice vector, so that integer multiples of the steps reach
        // every FFT point of the current cell.
        steps[static_cast<std::size_t>(d)] = (1.0 / grids.nfft[static_cast<std::size_t>(d)]) * a[static_cast<std::size_t>(d)];
    }
    // Direct Fourier sum over all stored waves at one point. It accepts any r, including points
    // outside the stored cell, where it gives the periodic continuation. The cost is one
    // exponential per stored wave and point.
    auto stored_value = [&](const std::vector<cplx>& c1, const V3& r) {
        cplx v{};
        for (std::size_t m = 0; m < npw_old; ++m) v += c1[m] * std::exp(cplx(0.0, TWO_PI * lattice::dot(gold(m), r)));
        return v;
    };
    // Starts at -1 so that the printed number follows the convention of nplw: 100 matches give 99,
    // and a complete match prints the same number as the list itself.
    int matched = -1;
    for (int oo = 0; oo < old.norbs; ++oo)
        for (int kk = 0; kk < old.nspin; ++kk) {
            const auto& c1 = old.c1[static_cast<std::size_t>(oo * old.nspin + kk)];
            for (int o = 0; o < cur.norbs; ++o)
                for (int k = 0; k < cur.nspin; ++k) {
                    // Block 0 of the rotations is the interstitial one.
                    const cplx u = maps.spin_rot(k, o, kk, oo, 0);
                    if (!(std::abs(u) > 1e-10)) continue;
                    // Settled at the first contributing pair and kept for the rest. If no pair
                    // contributes, the scheme stays SCHEME_AUTO and no summary line is written.
                    if (scheme == SCHEME_AUTO) scheme = proposed;
                    if (scheme == SCHEME_PLWS) {
                        // Restarted for each pair, so the summary reports the matches of the last
                        // one instead of a total over spins.
                        matched = -1;
                        auto unstrained = [](const std::array<double, 9>& s, const V3& g) {
                            return V3{lattice::dot(column(s, 0), g), lattice::dot(column(s, 1), g), lattice::dot(column(s, 2), g)};
                        };
                        for (std::size_t n = 0; n < npw; ++n) {
                            // Both lists are compared with their strain removed, so a wave still
                            // finds its partner when only the strain differs between the runs.
                            const V3 g = unstrained(grids.strain, grids.gplw[n]);
                            auto try_match = [&](std::size_t mm) {
                                const V3 d = g + (-1.0) * unstrained(old.strain, gold(mm));
                                // The limit applies to the squared distance, so vectors up to
                                // about 0.0032 apart count as equal.
                                return lattice::dot(d, d) <= 1e-5;
                            };
                            // npw_old is one past the last stored wave and stands for no match.
                            // The same index is tried first, so two lists in the same order need
                            // one comparison per wave; otherwise the whole stored list is
                            // searched.
                            std::size_t hit = npw_old;
                            if (n < npw_old && try_match(n)) hit = n;
                            for (std::size_t mm = 0; mm < npw_old && hit == npw_old; ++mm)
                                if (mm != n && try_match(mm)) hit = mm;
                            // A current wave without a partner gets nothing from this pair. A
                            // stored wave that no current wave matches is dropped.
                            if (hit == npw_old) continue;
                            rho.RHO_PW(static_cast<int>(n), k, o) += u * c1[hit];
                            ++matched;
                        }
                        continue;
                    }
                    // w1 starts at zero, so mesh points that no branch below fills add nothing to
                    // the density.
                    std::vector<cplx> w1(static_cast<std::size_t>(total)), w2(w1.size()), t(npw);
                    if (scheme == SCHEME_CUST) {
                        const int d = file.custom.int_direction;
                        const auto& nf = grids.nfft;
                        const auto& no = old.nfft;
                        if (d >= 1 && d <= 3) {
                            // The two directions other than d, in ascending order: d = 1 gives 1
                            // and 2, d = 2 gives 0 and 2, and d = 3 gives 0 and 1, counted from 0.
                            const int p = d == 1 ? 1 : 0, q = d == 3 ? 1 : 2;
                            // Across the chosen direction points are copied one to one, so both
                            // meshes must have the same number of points there. Along d they may
                            // differ.
                            if (nf[static_cast<std::size_t>(p)] != no[static_cast<std::size_t>(p)] ||
                                nf[static_cast<std::size_t>(q)] != no[static_cast<std::size_t>(q)])
                                engine::TERMINATE(d == 1 ? "<INI_READSCF> :: FFT GRIDS DO NOT MATCH"
                                                         : "<INI_READSCF> :: FFT GRIDS FO NOT MATCH");
                            std::vector<cplx> w0(static_cast<std::size_t>(no[0] * no[1] * no[2]));
                            for (int j3 = 0; j3 < no[2]; ++j3)
                                for (int j2 = 0; j2 < no[1]; ++j2)
                                    for (int j1 = 0; j1 < no[0]; ++j1) {
                                        // Tabulates the stored density once on its own mesh; the
                                        // rows below then only copy values from w0.
                                        const V3 r = (double(j1) / no[0]) * column(old.a, 0) + (double(j2) / no[1]) * column(old.a, 1) +
                                                     (double(j3) / no[2]) * column(old.a, 2);
                                        w0[static_cast<std::size_t>(j1 + no[0] * (j2 + no[1] * j3))] = stored_value(c1, r);
                                    }
                            auto idx = [](const std::array<int, 3>& n, const std::array<int, 3>& x) {
                                return static_cast<std::size_t>(x[0] + n[0] * (x[1] + n[1] * x[2]));
                            };
                            const auto pu = static_cast<std::size_t>(p), qu = static_cast<std::size_t>(q), du = static_cast<std::size_t>(d - 1);
                            for (int xq = 0; xq < nf[qu]; ++xq)
                                for (int xp = 0; xp < nf[pu]; ++xp)
                                    for (const auto& row : file.custom.int_rows) {
                                        auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
                                        // The in-plane shift may be negative or exceed the mesh,
                                        // and % keeps the sign of its left operand. With n = 24, a
                                        // shifted index of -1 becomes (-1 + 24) % 24 = 23.
                                        const int xp_old = wrap(xp + row[4], nf[pu]), xq_old = wrap(xq + row[5], nf[qu]);
                                        // row[3] gives only the direction; the number of planes
                                        // comes from row[0] and row[1]. A row 0, 3, 7, 4 fills new
                                        // planes 0 to 3 from stored planes 7, 6, 5 and 4. If
                                        // row[2] equals row[3], that one stored plane is repeated.
                                        const int sigma = row[3] > row[2] ? 1 : row[3] < row[2] ? -1 : 0;
                                        for (int us = 0; us <= row[1] - row[0]; ++us) {
                                            std::array<int, 3> xn{}, xo{};
                                            xn[du] = row[0] + us;
                                            xn[pu] = xp;
                                            xn[qu] = xq;
                                            xo[du] = row[2] + sigma * us;
                                            xo[pu] = xp_old;
                                            xo[qu] = xq_old;
                                            // Plain assignment, so where the plane ranges of two
                                            // rows overlap, the later row wins. Planes along d are
                                            // used without wrapping, so the rows have to stay
                                            // within both meshes.
                                            w1[idx(nf, xn)] = w0[idx(no, xo)];
                                        }
                                    }
                        }
                    } else {
                        const bool slab = scheme == SCHEME_SLAB;
                        for (int i3 = 0; i3 < grids.nfft[2]; ++i3)
                            for (int i2 = 0; i2 < grids.nfft[1]; ++i2)
                                for (int i1 = 0; i1 < grids.nfft[0]; ++i1) {
                                    const V3 r = double(i1) * steps[0] + double(i2) * steps[1] + double(i3) * steps[2];
                                    bool inside = true;
                                    for (int c = 0; c < 3; ++c) {
                                        // The coordinate of r along stored cell vector c, in units
                                        // of that vector. The small margins keep points on the
                                        // cell faces inside despite rounding.
                                        const double x = lattice::dot(column(old.b, c), r);
                                        inside = inside && x >= -1e-7 && x <= 1.0000001;
                                    }
                                    const auto p = static_cast<std::size_t>(i1 + grids.nfft[0] * (i2 + grids.nfft[1] * i3));
                                    // Under SCHEME_SLAB the density is zero outside the stored
                                    // cell; otherwise it repeats periodically. With a current cell
                                    // twice as long and 48 points along it, point 24 has x = 1.0
                                    // and keeps its value, while point 25 has x of about 1.04 and
                                    // becomes zero.
                                    w1[p] = (slab && !inside) ? cplx{} : stored_value(c1, r);
                                }
                    }
                    // Turns the mesh values in w1 into coefficients t for the current plane waves,
                    // which are then added with the spin weight.
                    density::REDFCEL_PT(t, w1, w2, grids.nfft, steps, a, grids.gplw, V3{0, 0, 0});
                    for (std::size_t n = 0; n < npw; ++n) rho.RHO_PW(static_cast<int>(n), k, o) += u * t[n];
                }
        }
    if (scheme == SCHEME_PLWS)
        engine::write_line(" Plane waves: old=" + I7(old.nplw) + "; new=" + I7(rho.RHO_PW.nplw()) + "; coinciding " + I7(matched));
    else if (scheme != SCHEME_AUTO)
        engine::write_line(" Plane waves: old=" + I7(old.nplw) + "; new=" + I7(rho.RHO_PW.nplw()) + "; Interstititial Density Rebuilt");
    return scheme;
}

// Replaces enu and dnu in lin by weighted stored values where a stored entry fits, and leaves the
// other entries as they were. Sums go to separate arrays first, because several stored sorts and
// spins can feed one entry.
void INI_READSCF_ENU(const StoredScf& file, const MappingTables& maps, LinearisationTable& lin, int lrwf) {
    const auto& old = file.stored;
    // Offsets of the stored (l, sort) blocks in the file order.
    std::vector<std::size_t> sort_offset(static_cast<std::size_t>(old.nsort) + 1, 0);
    for (int s = 0; s < old.nsort; ++s)
        sort_offset[static_cast<std::size_t>(s + 1)] = sort_offset[static_cast<std::size_t>(s)] + static_cast<std::size_t>(old.lmaxt[static_cast<std::size_t>(s)] + 1);
    const std::size_t per_k = sort_offset.back();
    // With two sorts of lmaxt 3 and 2, the offsets are 0, 4 and 7, so per_k is 7. Then l = 1, s =
    // 1, k = 1 lies at 1 + 4 + 7 = 12, and with nkap = 2 the second spin adds another 14.
    auto at_old = [&](int l, int s, int k) { return static_cast<std::size_t>(l) + sort_offset[static_cast<std::size_t>(s)] + per_k * static_cast<std::size_t>(k); };
    auto at_old_spin = [&](int l, int s, int k, int sp) { return at_old(l, s, k) + per_k * static_cast<std::size_t>(old.nkap * sp); };

    // The carried value replaces the settings' wherever a stored value
    // contributes, also when the average comes out as zero.
    std::vector<double> acc_e(lin.enu.size(), 0.0), acc_d(lin.dnu.size(), 0.0);
    std::vector<int> contributions(lin.enu.size(), 0);
    for (int spo = 0; spo < old.nspin; ++spo)
        for (int sp = 0; sp < lin.nspin; ++sp)
            for (int so = 0; so < old.nsort; ++so)
                for (int s = 0; s < lin.nsort; ++s) {
                    if (!(std::abs(maps.spin_map_rho(sp, spo)) > 1e-10) || !(std::abs(maps.sort_map(s, so)) > 1e-10)) continue;
                    // Uses the field weights, since these parameters must be averaged over spin
                    // and not summed. The density weights above only decide whether the pair takes
                    // part.
                    const double w = maps.spin_map_fld(sp, spo) * maps.sort_map(s, so);
                    for (int k = 0; k < lin.nkap; ++k)
                        for (int l = 0; l <= std::min(lin.lmaxt[static_cast<std::size_t>(s)], old.lmaxt[static_cast<std::size_t>(so)]); ++l) {
                            // Only entries with mnu equal to 3 take stored values.
                            if (lin.mnu[lin.at(l, s, k)] != 3) continue;
                            int d = 0;
                            // Counts the stored k entries with the same mqn. Dividing by d below
                            // turns their sum into an average: -0.4 and -0.2 give -0.3. With no
                            // such entry the current value stays.
                            for (int ko = 0; ko < old.nkap; ++ko) d += old.mqn[at_old(l, so, ko)] == lin.mqn[lin.at(l, s, k)];
                            if (d == 0) continue;
                            for (int ko = 0; ko < old.nkap; ++ko)
                                if (old.mqn[at_old(l, so, ko)] == lin.mqn[lin.at(l, s, k)]) {
                                    ++contributions[lin.at(l, s, k, sp)];
                                    acc_e[lin.at(l, s, k, sp)] += w * old.enu[at_old_spin(l, so, ko, spo)] / d;
                                    acc_d[lin.at(l, s, k, sp)] += w * old.dnu[at_old_spin(l, so, ko, spo)] / d;
                                }
                        }
                }
    for (std::size_t i = 0; i < acc_e.size(); ++i)
        if (contributions[i] > 0) {
            lin.enu[i] = acc_e[i];
            lin.dnu[i] = acc_d[i];
        }
    // Gives both spins the same parameters. It runs after the stored values are in place and
    // covers every entry, including those that kept their settings.
    if (lrwf == 1 && lin.nspin == 2)
        for (int s = 0; s < lin.nsort; ++s)
            for (int k = 0; k < lin.nkap; ++k)
                for (int l = 0; l <= lin.lmaxt[static_cast<std::size_t>(s)]; ++l)
                    for (auto* v : {&lin.enu, &lin.dnu}) {
                        const double mean = ((*v)[lin.at(l, s, k, 0)] + (*v)[lin.at(l, s, k, 1)]) / 2.0;
                        (*v)[lin.at(l, s, k, 0)] = (*v)[lin.at(l, s, k, 1)] = mean;
                    }
}

// Collects everything the density file holds. The loop orders are part of the format: they must
// agree with the index formulas in INI_READSCF_MTS, INI_READSCF and INI_READSCF_ENU, or a later
// run would read values into the wrong place.
density::DensityFileContent density_content(const CurrentStructure& cur, const CurrentGrids& grids,
                                            const LinearisationTable& lin, const StartingDensity& start) {
    const auto& rho = start.rho;
    density::DensityFileContent c;
    c.natom = cur.natom;
    c.nsort = cur.nsort;
    c.nspin = cur.nspin;
    c.norbs = cur.norbs;
    c.is = cur.is;
    c.a = cur.a;
    c.b = grids.b;
    c.par0 = cur.par;
    c.btoa = grids.btoa;
    c.ctoa = grids.ctoa;
    c.strain = grids.strain;
    c.strain_inv = cur.strain_inv;
    c.tau0 = cur.tau0;
    c.tau = grids.tau;
    c.znuc = cur.znuc;
    c.smt = cur.smt;
    c.axmag = cur.axmag;
    const auto& mesh = *grids.meshes;
    const auto& comp = *grids.components;
    c.nrad = mesh.NRAD;
    c.lmaxv = grids.lmaxv;
    for (int s = 0; s < cur.nsort; ++s) {
        const auto r = mesh.radii(s);
        c.r.emplace_back(r.begin(), r.end());
    }
    c.harmonics.resize(static_cast<std::size_t>(cur.natom));
    for (int a = 0; a < cur.natom; ++a) {
        const int lmax = grids.lmaxv[static_cast<std::size_t>(cur.is[static_cast<std::size_t>(a)] - 1)];
        // Lists only the harmonics that symmetry allows on this atom, so a record's position in
        // the file is its place in this list and not L itself.
        for (int L = 1; L <= (lmax + 1) * (lmax + 1); ++L)
            if (comp.lmsym(L, a)) c.harmonics[static_cast<std::size_t>(a)].push_back(L);
        c.nlmat.push_back(static_cast<int>(c.harmonics[static_cast<std::size_t>(a)].size()));
    }
    for (int a = 1; a <= cur.natom; ++a) {
        const int nrad = mesh.NRAD[static_cast<std::size_t>(cur.is[static_cast<std::size_t>(a - 1)] - 1)];
        for (int o = 1; o <= cur.norbs; ++o)
            for (int k = 1; k <= cur.nspin; ++k)
                for (int L : c.harmonics[static_cast<std::size_t>(a - 1)]) {
                    std::vector<cplx> f;
                    // Takes nrad + 1 values, matching the radii stored for the sort. lmind gives
                    // the slot counted from 1.
                    for (int i = 0; i <= nrad; ++i) f.push_back(rho.RHO_MT(i, comp.lmind(L, a - 1) - 1, a - 1, k - 1, o - 1));
                    c.rho_mt.push_back(std::move(f));
                }
    }
    for (int s = 1; s <= cur.nsort; ++s)
        for (int k = 1; k <= cur.nspin; ++k) {
            std::vector<double> core, v;
            for (int i = 0; i <= mesh.NRAD[static_cast<std::size_t>(s - 1)]; ++i) {
                core.push_back(rho.RHO_COR(i, s - 1, k - 1));
                v.push_back(rho.VSPH_FRZ(i, s - 1, k - 1));
            }
            c.core.push_back(std::move(core));
            c.vsph.push_back(std::move(v));
        }
    // -1 marks a density without plane waves, which makes INI_READSCF return early when the file
    // is read back.
    c.nplw = rho.RHO_PW.allocated() ? rho.RHO_PW.nplw() : -1;
    c.nfft = grids.nfft;
    for (const auto& g : grids.gplw) c.gplw.insert(c.gplw.end(), g.begin(), g.end());
    if (c.nplw >= 0)
        for (int o = 0; o < cur.norbs; ++o)
            for (int k = 0; k < cur.nspin; ++k) {
                std::vector<cplx> v1, v2;
                for (int g = 0; g <= c.nplw; ++g) {
                    v1.push_back(rho.RHO_PW(g, k, o));
                    // The second set of coefficients is written as zeros when it is not allocated,
                    // so that c2 has the same number of records as c1.
                    v2.push_back(rho.AUX_PW.allocated() ? rho.AUX_PW(g, k, o) : cplx{});
                }
                c.c1.push_back(std::move(v1));
                c.c2.push_back(std::move(v2));
            }
    c.nkap = lin.nkap;
    c.lmaxt = lin.lmaxt;
    c.lmaxb = lin.lmaxb;
    // Spin is outermost, then k, sort and l, which is the order at_old_spin assumes.
    for (int sp = 0; sp < lin.nspin; ++sp)
        for (int k = 0; k < lin.nkap; ++k)
            for (int s = 0; s < lin.nsort; ++s)
                for (int l = 0; l <= lin.lmaxt[static_cast<std::size_t>(s)]; ++l) {
                    c.enu.push_back(lin.enu[lin.at(l, s, k, sp)]);
                    c.dnu.push_back(lin.dnu[lin.at(l, s, k, sp)]);
                }
    // mnu and mqn do not depend on spin, so they are stored once and read back through at_old.
    for (int k = 0; k < lin.nkap; ++k)
        for (int s = 0; s < lin.nsort; ++s)
            for (int l = 0; l <= lin.lmaxt[static_cast<std::size_t>(s)]; ++l) {
                c.mnu.push_back(lin.mnu[lin.at(l, s, k)]);
                c.mqn.push_back(lin.mqn[lin.at(l, s, k)]);
            }
    c.chem = start.chem;
    c.rho_is_scf = rho.RHO_SCFDONE;
    c.converged = start.converged;
    return c;
}

// Returns the starting density and updates the settings and lin to fit it. Methods 3 and 4 do not
// use the file and get an empty, unallocated density back.
StartingDensity READSCF(ReadScfSettings& settings, const CurrentStructure& cur, const CurrentGrids& grids,
                        LinearisationTable& lin) {
    StartingDensity rho;
    if (settings.method == 3 || settings.method == 4) return rho;
    if (!std::filesystem::exists(settings.scffile))
        engine::stop_in("READSCF", {"Input data file SCFFILE " + settings.scffile, "cannot be found. Check for its existence",
                                    "and/or correct path."});
    // The older engine's listing keeps three blanks after the heading.
    engine::write_line(settings.layout == density::DensityLayout::older ? " Start reading SCFFILE:   "
                                                                        : " Start reading SCFFILE:");
    engine::write_line("");
    const auto file = read_scffile(settings.scffile, CurrentCounts{cur.natom, cur.nsort, cur.nspin, cur.norbs, grids.nfft});
    if (settings.response_start) check_response_start(file, cur, grids);
    const auto maps = READSCF_MATCH(file, cur, settings.same_layout_by_identity);
    // An empty plane-wave list gives -1 here, which leaves the plane-wave arrays unallocated. At
    // least one harmonic slot is requested even if NLMC is zero.
    allocate_starting_density(rho, grids.meshes->NRADMAX, std::max(grids.components->NLMC, 1), cur.natom, cur.nsort,
                              cur.nspin, cur.norbs, static_cast<int>(grids.gplw.size()) - 1);
    INI_READSCF_MTS(file, maps, cur, grids, rho);
    INI_READSCF(file, maps, cur, grids, file.scheme[1], rho);
    auto mapped_lin = lin;
    INI_READSCF_ENU(file, maps, mapped_lin, settings.lrwf);

    // Only now, with the whole file read and mapped, does the run change.
    lin = std::move(mapped_lin);
    rho.rho.RHO_SCFDONE = file.stored.rho_is_scf;
    rho.converged = file.stored.converged;
    // With kfrm equal to 2 the value from the settings stays in force; otherwise the stored one
    // replaces it. Either way the settings and the density end up with the same value.
    if (settings.kfrm != 2) settings.chem = file.stored.chem;
    rho.chem = settings.chem;
    // The splitting is left alone when the stored density is not self-consistent or has been
    // mapped between different spin counts.
    if (rho.rho.RHO_SCFDONE && file.stored.nspin == cur.nspin)
        for (std::size_t s = 0; s < settings.split.size(); ++s)
            if (settings.ispl[s] == 0) settings.split[s] = 0.0;
    if (!rho.rho.RHO_SCFDONE && settings.lrwf == 0) {
        engine::warning_from("READSCF", {"Since density read from SCFFILE is NOT", "self-consistent, no frozing",
                                         "potential key LRWF=0 avaiable. LRWF is set to 2,", "i.e. to fully adjusted potential."});
        // INI_READSCF_ENU has already run with the old value, but it only distinguishes 1 from the
        // rest, so going from 0 to 2 does not change its result.
        settings.lrwf = 2;
    }
    // The density goes to the run's files in the run's layout once the
    // set-up has checked every setting; a run that stops before keeps the
    // files a previous run left.
    auto content = std::make_shared<const density::DensityFileContent>(density_content(cur, grids, lin, rho));
    std::vector<std::string> paths;
    // With scs_use equal to 1 the file just read is itself rewritten from the mapped density.
    if (settings.scs_use == 1) paths.push_back(settings.scffile);
    if (!settings.density_file.empty()) paths.push_back(settings.density_file);
    // The writes run after this function has returned, so each one captures its path and layout by
    // value and shares ownership of the single content object.
    for (const std::string& path : paths)
        engine::write_after_setup(path, [path, content, layout = settings.layout] {
            density::write_density_file(path, *content, layout);
        });
    return rho;
}

}  // namespace scfsetup
