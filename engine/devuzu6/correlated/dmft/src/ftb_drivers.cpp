/*
 * Runs the lattice part of a pass, one energy index at a time. VUR_SIGMATS (Matsubara) or
 * VUR_SIGINTP (real axis) assembles the self-energy of each atom; ftb_kpoint_steps builds the
 * k-point matrices from it, decomposes them into poles and stores these in the shared PoleTables.
 * A callback then sees the poles of the pass's own k list: the final passes accumulate densities
 * there, FTB_GRFRUN collects projections to be weighted and written. Index nmsb + 1 is the slot
 * after the Matsubara points. Matsubara indices have to run upwards, because reaching that slot
 * clears some of the shell splits held in MatsubaraSigma.
 */
#include "dmft_pass/ftb_drivers.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "tetrahedra/fermi_search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace devuzu6 {
namespace {

std::size_t sz(int i) { return static_cast<std::size_t>(i); }

// The Green function of the real-energy pass is the retarded one,
// G(E + i0+): with no broadening the poles lie on the real axis up to the
// eigen solver's rounding, whose sign would otherwise choose the side of
// the branch cut point by point (and turn the density of states negative).
// A width far below any broadening and far above the rounding fixes it.
constexpr double kZeroPlus = 1e-10;

// Atoms and sorts both count from 1, hence the two subtractions: the atom gives its sort, and the
// sort gives the highest l of its basis.
int atom_lmaxb(const PassSettings& s, int atom) { return s.sort_lmaxb[sz(s.atom_sort[sz(atom - 1)] - 1)]; }

KMatrixShape shape_of(const PassSettings& s, const PassLayout& layout) {
    return {s.nspin, s.norbs, s.nbas, layout.nextra()};
}

}  // namespace

// Lists one channel per atom, l and t that is both correlated and in the basis, with t running
// fastest, then l, then the atom. The rows are numbers from layout.idxbas, in the order m = -l..l.
std::vector<CorrelatedChannel> correlated_channels(const PassSettings& s, const PassLayout& layout) {
    std::vector<CorrelatedChannel> out;
    for (int a = 1; a <= s.natom; ++a) {
        if (s.correlated_atom[sz(a - 1)] == 0) continue;
        for (int l = 0; l <= atom_lmaxb(s, a); ++l) {
            if (!s.correlated_shell(l, a)) continue;
            for (int t = 1; t <= s.nkap; ++t) {
                if (!s.basis_channel(l, a, t)) continue;
                CorrelatedChannel c;
                c.atom = a;
                c.l = l;
                // Both row lists are filled even for nspin = 1; the second then repeats the rows
                // of spin 1, so a reader of the channel can index two spins in either case.
                for (int sp = 1; sp <= 2; ++sp)
                    for (int m = -l; m <= l; ++m) c.rows[sp - 1].push_back(layout.idxbas(l, m, a, t, std::min(sp, s.nspin)));
                out.push_back(std::move(c));
            }
        }
    }
    return out;
}

// Interpolates the tabulated self-energy linearly to the energy e, which must be on the same scale
// as sigma.x. The result has a slice for every atom, so it can be indexed by atom; uncorrelated
// atoms, and all atoms when the mesh is empty, keep the slice as constructed.
std::vector<impurity::AtomSlice> VUR_SIGINTP(const PassSettings& s, const RealAxisSigma& sigma, double e) {
    std::vector<impurity::AtomSlice> out;
    const int nr = static_cast<int>(sigma.x.size()) - 1;
    for (int a = 1; a <= s.natom; ++a) out.emplace_back(harmonics::lblock_length(std::max(atom_lmaxb(s, a), 0)));
    if (nr < 0) return out;
    // u: the first point above e; f below it (clamped to the mesh), g after f.
    const int u = static_cast<int>(std::upper_bound(sigma.x.begin(), sigma.x.end(), e) - sigma.x.begin());
    // The mesh has to ascend for the search above to hold. With x = {0, 1, 2} and e = 1.25 the
    // search gives u = 2, so f = 1, g = 2 and w = 0.25. At e = 2 it gives u = 3 and f = g = 2.
    const int f = std::clamp(u - 1, 0, nr), g = f == nr ? f : f + 1;
    const double span = sigma.x[sz(g)] - sigma.x[sz(f)];
    // A zero span occurs when f is the last point or two points coincide; w = 0 then takes the
    // value at f and avoids the division.
    const double w = std::abs(span) > 1e-10 ? (e - sigma.x[sz(f)]) / span : 0.0;
    for (int a = 1; a <= s.natom; ++a) {
        if (s.correlated_atom[sz(a - 1)] == 0) continue;
        const impurity::AtomSlice lo = sigma.point(f, a), hi = sigma.point(g, a);
        impurity::AtomSlice& x = out[sz(a - 1)];
        // The slices may have been made for different highest l; elements beyond the shortest of
        // the three are left alone.
        const int n = std::min({x.nlm(), lo.nlm(), hi.nlm()});
        for (int iso = 1; iso <= s.norbs; ++iso)
            for (int sp = 1; sp <= s.nspin; ++sp)
                for (int i = 0; i < n; ++i) x(i, sp, iso) = lo(i, sp, iso) + (hi(i, sp, iso) - lo(i, sp, iso)) * w;
    }
    return out;
}

// The returned function holds references to in and sigma, not copies, so both must outlive it. A
// supplier set in in.k_matrices takes over completely; otherwise the band matrices are read and
// the self-energy is added to them for each call.
std::function<KPointMatrices(int k, bool own_list)> pass_kpoint_matrices(const FtbPassInput& in,
                                                                        const std::vector<impurity::AtomSlice>& sigma) {
    if (in.k_matrices) return in.k_matrices(sigma, in.vdc);
    const KMatrixShape shape = shape_of(*in.settings, *in.layout);
    return [&in, &sigma, shape](int k, bool own_list) {
        const AtomTable sig = [&sigma](int atom) -> const impurity::AtomSlice& { return sigma.at(sz(atom - 1)); };
        std::vector<cplx> hb, sb;
        in.bands->get(k, own_list, hb, sb);
        return build_kpoint_matrices(shape, hb, sb, in.brd, *in.channels, sig, in.vdc);
    };
}

// Decomposes all k-points for one energy index and files the poles under ie. The weight-mesh loop
// only stores poles, while the own-list loop also produces projections through VUR_GRFEIG and
// calls each, so callbacks never see a weight-mesh point of the first loop.
void ftb_kpoint_steps(const FtbPassInput& in, const std::vector<impurity::AtomSlice>& sigma, int ie, PoleTables& tables,
                      ProjectionRecords& slot53, const std::function<void(int k, const PencilPoles&)>& each) {
    const PassSettings& s = *in.settings;
    const KMatrixShape shape = shape_of(s, *in.layout);
    const auto matrices = pass_kpoint_matrices(in, sigma);
    // The k-sum reads the poles at every weight-mesh point: a list of its own
    // is decomposed point by point too.
    if (s.nkp < s.nkp2)
        for (int k = 1; k <= s.nkp2; ++k) {
            if (in.check_abort) in.check_abort();
            KPointMatrices km = matrices(k, false);
            // The hook may still change the matrices here; it has to come before the
            // decomposition, which takes them over by move and leaves km unusable.
            if (in.pole_blocks) in.pole_blocks(k, false, km);
            const PencilPoles poles = decompose_pencil(shape, std::move(km), k, ie);
            store_weight_mesh_poles(s, poles, k, ie, in.nmsb, tables);
        }
    for (int k = 1; k <= s.nkp; ++k) {
        if (in.check_abort) in.check_abort();
        KPointMatrices km = matrices(k, true);
        if (in.pole_blocks) in.pole_blocks(k, true, km);
        const PencilPoles poles = decompose_pencil(shape, std::move(km), k, ie);
        // Comes before the callback, so the tables and slot 53 have been handed this k-point by
        // the time each runs. Without a tail supplier a default-constructed expansion is passed.
        VUR_GRFEIG(s, *in.layout, poles, k, ie, in.nmsb, in.method, *in.bands, tables, slot53,
                   in.tails ? in.tails(k) : TailExpansion{});
        if (each) each(k, poles);
    }
}

// Sets the working self-energy for index ie: the static part for all atoms, replaced by record 0
// on correlated atoms while ie <= nmsb, with the shell splits added on top. Since work.sigma is
// copied afresh on each call, the splits do not pile up from one index to the next.
void VUR_SIGMATS(const PassSettings& s, MatsubaraSigma& sigma, int ie, int nmsb, WorkingSigma& work) {
    constexpr double kSqrt2 = 1.4142135623730951;
    if (sigma.static_sigma.size() != sz(s.natom))
        engine::stop_in("VUR_SIGMATS", {"The static self-energy does not hold every atom of the pass."});
    work.sigma = sigma.static_sigma;
    // delta is given its size on first use and is otherwise overwritten just for correlated atoms
    // at ie <= nmsb, so at the static index it still holds what the previous call left.
    if (work.delta.size() != sz(s.natom)) work.delta = sigma.static_sigma;
    if (ie <= nmsb)
        for (int a = 1; a <= s.natom; ++a) {
            if (s.correlated_atom[sz(a - 1)] == 0) continue;
            if (sigma.records == nullptr)
                engine::stop_in("VUR_SIGMATS", {"No self-energy records for energy index " + std::to_string(ie) + "."});
            work.sigma[sz(a - 1)] = sigma.records->get(ie, a, 0);
            work.delta[sz(a - 1)] = sigma.records->get(ie, a, 1);
        }
    for (ShellSplit& sh : sigma.splits) {
        impurity::AtomSlice& x = work.sigma.at(sz(sh.atom - 1));
        // The split acts along the axis axmag: its third component shifts the two spins apart, the
        // other two couple them. For split = 0.2 and axis (1, 0, 0), o = 0, p = 0.1414 and q =
        // -0.1414; in general q is minus the conjugate of p.
        const double o = sh.split * sh.axmag[2];
        const cplx p = sh.split * cplx(sh.axmag[0], sh.axmag[1]) / kSqrt2;
        const cplx q = -sh.split * cplx(sh.axmag[0], -sh.axmag[1]) / kSqrt2;
        for (int m = -sh.l; m <= sh.l; ++m) {
            const int e = harmonics::lblock_index(sh.l, m, m);
            x(e, 1, 1) += o;
            // For nspin = 1 this is the element just raised, so the two shifts cancel and a split
            // leaves the diagonal as it was, up to rounding.
            x(e, s.nspin, 1) -= o;
            if (s.norbs == 2) {
                x(e, 1, 2) += p;
                x(e, s.nspin, 2) += q;
            }
        }
        // "auto" and "kickup" shells are split until the first pass has
        // reached the static index.
        if (ie == nmsb + 1 && sh.ispl != 1) sh.split = 0.0;
    }
}

// Writes the poles of a rational self-energy into the k-point matrices as extra orbitals. Read as
// a pencil k - E * o, the auxiliary block is r1 - (E - ef) * r2 and couples to the band orbitals
// through r3 and r4; eliminating it leaves a term rational in E. One decomposition can therefore
// carry the energy dependence.
void FTB_RATBLK(const PassSettings& s, const PassLayout& layout, const RationalSigma& sigma, double ef,
                KPointMatrices& km) {
    const int nb = s.nbas, f = layout.nextra(), order = layout.order();
    if (km.k.size() != sz(order) * sz(order) || km.o.size() != km.k.size())
        engine::stop_in("FTB_RATBLK", {"The k-point matrices have no room for the auxiliary orbitals of the poles."});
    // Row and column count from 1 and the storage is column by column. Entries are assigned, not
    // added, so filling the same block again gives the same matrices.
    auto put = [&](std::vector<cplx>& a, int r, int c, cplx v) { a[sz(r - 1) + sz(order) * sz(c - 1)] = v; };
    for (int i = 1; i <= s.norbs; ++i)
        for (int j = 1; j <= s.nspin; ++j) {
            // Component i = 1 couples a spin with itself, i = 2 with the opposite one: for nspin =
            // 2, j = 1 gives the block (1, 2) and j = 2 the block (2, 1).
            const int an = j, ao = i == 1 ? j : s.nspin - j + 1;
            double q = 1.0;
            if (i == 2 && j == 1 && ao == 2) q = std::numbers::sqrt2;
            // The opposite signs turn a pair whose second member is minus the conjugate of the
            // first into conjugates of each other: 0.1414 and -0.1414 both become 0.1, which keeps
            // the two off-diagonal spin blocks Hermitian partners.
            if (i == 2 && j == 2 && s.nspin == 2) q = -std::numbers::sqrt2;
            int o = 0;
            for (int a = 1; a <= s.natom; ++a) {
                if (s.correlated_atom[sz(a - 1)] == 0) continue;
                for (int l = 0; l <= atom_lmaxb(s, a); ++l) {
                    if (!s.basis_channel(l, a, 1) || !s.correlated_shell(l, a)) continue;
                    const int npol = s.npol(l, a);
                    for (int p = 1; p <= npol; ++p) {
                        const impurity::AtomSlice &r1 = sigma.level(p, a), &r2 = sigma.scale(p, a), &r3 = sigma.left(p, a),
                                                  &r4 = sigma.right(p, a);
                        // Each spin block has nb band rows followed by f auxiliary ones. With nb =
                        // 10, f = 3, l = 1 and a single pole at o = 0, m = -1..1 gives rows 11 to
                        // 13 for spin 1 and 24 to 26 for spin 2.
                        auto aux = [&](int m, int sp) { return (sp - 1) * (nb + f) + nb + o + (2 * l + 1) * (p - 1) + (m + l) + 1; };
                        for (int m2 = -l; m2 <= l; ++m2)
                            for (int m1 = -l; m1 <= l; ++m1) {
                                const int e = harmonics::lblock_index(l, m1, m2);
                                const int u = aux(m1, an), v = aux(m2, ao);
                                const int g = layout.idxbas(l, m2, a, 1, ao), h = layout.idxbas(l, m1, a, 1, an);
                                // Adding ef * r2 moves the levels from energies relative to ef to
                                // the absolute scale of the band matrices.
                                put(km.k, u, v, (r1(e, j, i) + ef * r2(e, j, i)) / q);
                                put(km.o, u, v, r2(e, j, i) / q);
                                put(km.k, u, g, r3(e, j, i) / q);
                                // The auxiliary orbitals are orthogonal to the band orbitals;
                                // writing the zero clears whatever the matrix held there.
                                put(km.o, u, g, 0.0);
                                put(km.k, h, v, r4(e, j, i) / q);
                                put(km.o, h, v, 0.0);
                            }
                    }
                    // Moves past all poles of this shell. Skipped shells take no room, so the
                    // offsets depend on visiting atoms and l in this order and must add up to at
                    // most layout.nextra() per spin.
                    o += (2 * l + 1) * npol;
                }
            }
        }
}

// Goes through the Matsubara indices 0..nmsb and then the static one. The static index comes last
// because VUR_SIGMATS clears shell splits there, and an earlier visit would take them from the
// remaining frequencies.
void ftb_lattice_pass(const FtbPassInput& in, MatsubaraSigma& sigma, WorkingSigma& work, PoleTables& tables,
                      ProjectionRecords& slot53, const std::function<void(int ie, int k, const PencilPoles&)>& each) {
    for (int ie = 0; ie <= in.nmsb + 1; ++ie) {
        VUR_SIGMATS(*in.settings, sigma, ie, in.nmsb, work);
        ftb_kpoint_steps(in, work.sigma, ie, tables, slot53, [&](int k, const PencilPoles& poles) {
            if (each) each(ie, k, poles);
        });
    }
}

// Finds the level at which the count reaches target, starting from mu0 with at most 100 trials.
// Every trial is a full k-sum with derivatives, which supply the slope. mode must be 0 (count
// weighted with bnorm) or 1 (plain band count), since the others leave tos and dos at zero.
// Afterwards weights belong to the last trial level.
double EFERMI_SEARCH(const GreenKSumInput& ksum, const LatticePoles& poles, GreenWeights& weights, double mu0,
                     double target, int iw0, int mode, double tol) {
    const auto count = [&](double mu) {
        double tos = 0.0, dos = 0.0;
        VUR_TTRINT(ksum, poles, weights, mu, iw0, cplx(0.0), tos, dos, 0, 1, mode);
        return tetrahedra::TrialCount{tos, dos};
    };
    const tetrahedra::FermiSearchResult r = tetrahedra::TTR_NEWTMU(mu0, target, 100, tol, 0.8, count, engine::output());
    if (r.status == tetrahedra::FermiSearchStatus::limit_reached) engine::TERMINATE("THE EXCEEDING OF ITMAX IN EFERMI_SEARCH");
    return r.ef;
}

void ftb_final_pass(const FtbPassInput& in, MatsubaraSigma& sigma, WorkingSigma& work, PoleTables& tables,
                    ProjectionRecords& slot53, const PairDensityPass& density, const std::vector<Vec3>& kpoints,
                    PairDensity& dmat) {
    // Checked before the pass starts, as the callback indexes kpoints by k and a mismatch should
    // not surface after the decompositions.
    if (kpoints.size() != sz(in.settings->nkp))
        engine::stop_in("FTB_DMFRUN1", {"The final pass has " + std::to_string(kpoints.size()) + " k-point coordinates for " +
                                        std::to_string(in.settings->nkp) + " k-points."});
    ftb_lattice_pass(in, sigma, work, tables, slot53, [&](int ie, int k, const PencilPoles& poles) {
        VUR_DMATSUM(density, poles, k, kpoints[sz(k - 1)], ie, 0, dmat);
    });
}

// Returns one matrix per k-point of the own list, of order nspin * nbas and stored by columns.
// They start from zero because add_pole_density accumulates over energy indices and poles.
std::vector<std::vector<cplx>> ftb_final_density(const FtbPassInput& in, MatsubaraSigma& sigma, WorkingSigma& work,
                                                 PoleTables& tables, ProjectionRecords& slot53,
                                                 const PairDensityPass& density) {
    const PassSettings& s = *in.settings;
    const std::size_t order = sz(s.nspin * s.nbas);
    std::vector<std::vector<cplx>> rho(sz(s.nkp), std::vector<cplx>(order * order));
    ftb_final_poles(in, sigma, work, tables, slot53, [&](int ie, int k, const PencilPoles& poles) {
        add_pole_density(density, poles, k, ie, s.nspin, s.nbas, rho[sz(k - 1)]);
    });
    return rho;
}

void ftb_final_poles(const FtbPassInput& in, MatsubaraSigma& sigma, WorkingSigma& work, PoleTables& tables,
                     ProjectionRecords& slot53, const std::function<void(int ie, int k, const PencilPoles&)>& each) {
    // With pole blocks the matrices already carry the energy dependence, so one decomposition with
    // the static self-energy is enough and its poles are filed and reported as index 0. Otherwise
    // each index needs its own. The callback is called untested in this branch, so it must not be
    // empty.
    if (in.pole_blocks) {
        VUR_SIGMATS(*in.settings, sigma, in.nmsb + 1, in.nmsb, work);
        ftb_kpoint_steps(in, work.sigma, 0, tables, slot53, [&](int k, const PencilPoles& poles) { each(0, k, poles); });
    } else {
        ftb_lattice_pass(in, sigma, work, tables, slot53, each);
    }
}

// Adds f * x * l^T and its conjugate transpose for each pole, so every contribution is Hermitian.
// The vectors in l enter unconjugated in the first term.
void add_pole_density(const PairDensityPass& in, const PencilPoles& poles, int kp, int ie, int nspin, int nbas,
                      std::span<cplx> rho) {
    const int m = poles.m, mb = m / nspin, nb = nspin * nbas;
    if (rho.size() != sz(nb) * sz(nb))
        engine::stop_in("add_pole_density", {"The density matrix is not of the band basis's order."});
    // The band-basis rows of the k-matrix, in the band basis's order.
    std::vector<std::size_t> row;
    // Skips the auxiliary rows that follow the band rows in each spin block. For nspin = 2, nbas =
    // 2 and m = 6, mb is 3 and the rows kept are 0, 1, 3 and 4.
    for (int s = 1; s <= nspin; ++s)
        for (int b = 1; b <= nbas; ++b) row.push_back(sz((s - 1) * mb + b - 1));
    for (int n = 1; n <= m; ++n) {
        const cplx f = dmatsum_weight(in, n, kp, ie);
        if (f == cplx{}) continue;
        const cplx* x = poles.x.data() + sz(m) * sz(n - 1);
        const cplx* l = poles.l.data() + sz(m) * sz(n - 1);
        for (int c = 0; c < nb; ++c)
            for (int r = 0; r < nb; ++r)
                rho[sz(r) + sz(nb) * sz(c)] += f * x[row[sz(r)]] * l[row[sz(c)]] + std::conj(f * l[row[sz(r)]] * x[row[sz(c)]]);
    }
}

// Computes the Green function on the real-energy mesh point by point: interpolated self-energy,
// poles, projections, weights, then one record in the file. The tables are reused, each energy
// overwriting the slot nmsb + 1.
void FTB_GRFRUN(const FtbGrfInput& in) {
    const PassSettings& s = *in.pass.settings;
    const PassLayout& layout = *in.pass.layout;
    const int nmsb = in.pass.nmsb;
    GrfFile file(in.grffile, s, in.grf);
    PoleTables tables(s, layout, nmsb, in.memory);
    for (int i = 0; i <= in.grf.nenrgrf; ++i) {
        // From here e is relative to the Fermi level; the k-sum subtracts the same level from the
        // poles, so its z has to be on that scale.
        const double e = grf_mesh(in.grf, i) + 1e-9 - in.grf.efermi;
        const std::vector<impurity::AtomSlice> sigma = VUR_SIGINTP(s, in.sigma, e);
        GrfProjections proj;
        proj.spin_flips = s.norbs == 2;
        {
            // Slot 53 lives for one energy point.
            ProjectionRecords slot53(layout, in.slot53);
            ftb_kpoint_steps(in.pass, sigma, nmsb + 1, tables, slot53, [&](int k, const PencilPoles& poles) {
                if (in.point_weights)
                    in.point_weights(k, poles, proj);
                else
                    VUR_GRFOUT(layout, s, poles.l, poles.x, proj, in.memory, in.pass.check_abort);
            });
        }
        std::error_code gone;
        // The records were destroyed at the end of the block above, before their file is removed.
        // The error_code form keeps a file that is already gone from raising an exception.
        std::filesystem::remove(in.slot53, gone);
        GreenWeights w(tables.lattice);
        double tos = 0.0, dos = 0.0;
        // Mode 2 with quiet = 1 asks for the weights alone: nothing is printed and tos and dos
        // stay zero.
        VUR_TTRINT(in.ksum, tables.lattice, w, in.grf.efermi, nmsb + 1, cplx(e, kZeroPlus), tos, dos, 1, 0, 2);
        GrfPointInput point;
        point.nkp = s.nkp;
        point.wgrf = [&w, nmsb](int n, int k) { return w.wgrf(n, k, nmsb + 1); };
        point.bnorm = [&tables](int n, int k) { return tables.lattice.bnorm(n, k); };
        point.rot = in.rot;
        point.group = in.group;
        VUR_GRFPOINT(i, layout, s, in.grf, point, proj, file, in.memory);
    }
    file.finish();
}

}  // namespace devuzu6
