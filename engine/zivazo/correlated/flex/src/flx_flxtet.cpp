/*
 * Computes the tetrahedron weights of all window bands for one class of k-points, ik, and adds
 * them up in the FlexArrays. Weights are found at the corners of fine tetrahedra and carried to
 * the corners of the enclosing coarse ones by interpolation factors. After the sum over
 * tetrahedra, states close in energy get their common mean and a spin factor is applied. The
 * arrays must be allocated beforehand with dimensions that match the band window and meshes.
 */
#include "flex/flx_flxtet.h"

#include "bands/tetra_velocity.h"
#include "engine/run_stop.h"
#include "harmonics/fs_harmonics.h"
#include "tetrahedra/fine_tetrahedron_weights.h"
#include "tetrahedra/flex_kernels.h"
#include "tetrahedra/mesh_geometry.h"
#include "tetrahedra/shared_weights.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace flex {
namespace {

using std::size_t;

// Index helpers over the layouts of FlexArrays (first index fastest).
struct Layout {
    size_t nbs, nkpt, nf, nw, nfsh, nlw;
    // With nf = 5 and nbs = 2, the entry iw = 3, ibs = 2, kk = 3 is 3 + 5 * (1 + 2 * 2) = 28.
    size_t flx(int iw, int ibs, int kk) const { return size_t(iw) + nf * (size_t(ibs - 1) + nbs * size_t(kk - 1)); }
    size_t chi(int iw, int ibs, int kk) const { return size_t(iw) + nw * (size_t(ibs - 1) + nbs * size_t(kk - 1)); }
    // Here nfsh is the highest index, not the length, hence the + 1 in the stride.
    size_t fsh(int m, int iw, int kind, int ibs, int kk) const {
        return size_t(m) + 2 * (size_t(iw) + (nfsh + 1) * (size_t(kind) + 2 * (size_t(ibs - 1) + nbs * size_t(kk - 1))));
    }
    size_t mom(int ibs, int kk, int col) const { return size_t(ibs - 1) + nbs * (size_t(kk - 1) + nkpt * size_t(col)); }
    size_t lw(int ibs, int kk, int e) const { return size_t(ibs - 1) + nbs * (size_t(kk - 1) + nkpt * size_t(e)); }
};

// Sign of the FLEX-mesh weights below and above the Fermi level.
std::array<double, 2> retadv_signs(int retadv) {
    // The first value serves energies at or below the Fermi level, the second those above. An
    // unlisted retadv gives zeros, which makes the whole of ttrwflx zero.
    switch (retadv) {
    case 0: return {-1.0, 1.0};
    case 1: return {-1.0, -1.0};
    case 2: return {1.0, 1.0};
    default: return {0.0, 0.0};
    }
}

// Every entry of the rows of one k-point that belong to the weight arrays,
// visited as (array, index) so that the averaging and the spin factor treat
// all five alike.
template <class F>
void for_each_entry(FlexArrays& a, const Layout& L, bool with_fsh, int ibs, int kk, F&& f) {
    // The averaging matches entries by their position in this visit, so the order must be the same
    // for every state. The last mesh row, iw = nfsh, is not visited; the accumulation leaves it at
    // zero too.
    if (with_fsh)
        for (int kind = 0; kind < 2; ++kind)
            for (size_t iw = 0; iw < L.nfsh; ++iw)
                for (int m = 0; m < 2; ++m) f(a.ttrwfsh[L.fsh(m, int(iw), kind, ibs, kk)]);
    for (size_t iw = 0; iw < L.nf; ++iw) f(a.ttrwflx[L.flx(int(iw), ibs, kk)]);
    for (size_t iw = 0; iw < L.nw; ++iw) f(a.ttrwchi[L.chi(int(iw), ibs, kk)]);
    for (int c = 0; c <= 12; ++c) f(a.ttrwmom[L.mom(ibs, kk, c)]);
    for (size_t e = 0; e < L.nlw; ++e) f(a.ttrwlw[L.lw(ibs, kk, int(e))]);
}

void require(bool ok, const char* what) {
    if (!ok) engine::stop_in("FLX_FLXTET", {what});
}

}  // namespace

// Replaces the weights of any earlier call, so the caller has to use the results for one ik before
// asking for the next.
void FLX_FLXTET(int ik, const FlexTetMesh& mesh, const FlexTetSettings& s, FlexArrays& arrays) {
    const FlexDims& d = arrays.dims();
    const auto& meshes = mesh.meshes;
    const int nkpt = meshes.coarse.points;
    const int nspin = s.nspin;
    const int nband = s.band_high - s.band_low + 1;
    const bool with_fsh = d.tsigi == 0;
    // These checks come before any write because the loops below trust the sizes completely.
    require(arrays.allocated(), "The FLEX weight arrays do not exist.");
    require(nband >= 1 && s.band_low >= 1 && s.band_high <= s.nbas, "The band window lies outside the bands.");
    require(d.nbs == nband * nspin && d.nkpt == nkpt, "The FLEX weight arrays do not fit the band window and mesh.");
    require(int(s.wflx.size()) == d.nomgflx + 1 && int(s.wchi.size()) == d.nomgchi + 1,
            "The FLEX and chi meshes do not fit the weight arrays.");
    require(!with_fsh || int(s.wfsh.size()) == d.nfsh + 1, "The joined mesh does not fit the weight arrays.");
    require(mesh.classes.size() == meshes.coarse.map.size(), "The k-point class table does not fit the band mesh.");
    require(mesh.geometry.built_for(meshes), "The fine-tetrahedron placement belongs to other meshes.");

    const Layout L{size_t(d.nbs), size_t(nkpt), size_t(d.nomgflx + 1), size_t(d.nomgchi + 1), size_t(d.nfsh),
                   size_t(d.nlbkw() + 1)};
    // Each call starts from zero weights.
    for (auto* v : {&arrays.ttrwfsh, &arrays.ttrwflx, &arrays.ttrwchi, &arrays.ttrwmom, &arrays.ttrwlw})
        std::fill(v->begin(), v->end(), 0.0);

    const auto sign = retadv_signs(s.retadv);
    const double vol = tetrahedra::fine_tetrahedron_volume(meshes);
    // Corner positions for the velocities carry the lattice constant; those for the harmonics
    // further down use 2 pi alone.
    const double scale = 2.0 * std::numbers::pi / meshes.lattice_constant;
    // For other values of bzint the columns of ttrwmom and ttrwlw stay zero.
    const bool fs_weights = s.bzint >= 0 && s.bzint <= 2;
    tetrahedra::BandPassSettings bp;
    bp.bzint = s.bzint;
    bp.temp = s.temp;
    bp.gausbr = s.gausbr;
    bp.nspin = nspin;
    bp.norbs = s.norbs;
    const tetrahedra::FineTetrahedronWeights fermi_surface(bp, s.efermi, vol, mesh.fine_energies, nspin * s.nbas,
                                                           meshes.fine.points);

    // Harmonic m of degree l sits at l * l + m with m from 1, and slot 0 is extra. For lwave = 2
    // the last index is 4 + 5 = 9, so 10 slots are needed.
    const int nharm = (s.lwave + 1) * (s.lwave + 1) + 1;
    std::vector<double> harmq(size_t(nharm), 0.0);
    std::array<std::vector<double>, 4> harmk;
    for (auto& h : harmk) h.assign(size_t(nharm), 0.0);
    if (s.tbharm != 4)
        harmonics::LIB_TBHARM(2.0 * std::numbers::pi * s.q[0], 2.0 * std::numbers::pi * s.q[1],
                              2.0 * std::numbers::pi * s.q[2], harmq, s.harmpar, s.lwave, s.tbharm);

    const auto& cg = meshes.coarse;
    auto class_at = [&](const std::array<int, 3>& p) {
        // The class table includes both end planes of the mesh, so each axis has div + 1 points:
        // with 4 divisions, p = (1, 2, 0) is entry 1 + 5 * 2 = 11.
        return mesh.classes[size_t(p[0] + (cg.div[0] + 1) * (p[1] + (cg.div[1] + 1) * p[2]))];
    };

    for (const auto& pair : mesh.geometry.pairs) {
        const auto& ctet = meshes.corners[size_t(pair.coarse_shape)];
        std::array<bool, 4> ours{};
        bool any = false;
        for (int c = 0; c < 4; ++c) {
            const std::array<int, 3> p{pair.coarse_cell[0] + ctet[c][0], pair.coarse_cell[1] + ctet[c][1],
                                       pair.coarse_cell[2] + ctet[c][2]};
            // A corner takes part only if it belongs to class ik and has a valid coarse point
            // number, as that number indexes the arrays from 1.
            ours[size_t(c)] = class_at(p) == ik && pair.coarse[size_t(c)] >= 1;
            any = any || ours[size_t(c)];
        }
        // Skips the costly weight work for tetrahedra that would add nothing to this class.
        if (!any) continue;
        const auto& lam = mesh.geometry.interpolation(pair);  // lam[coarse corner][fine corner]
        const auto& ftet = meshes.corners[size_t(pair.shape)];
        bands::Corners pf{};
        for (int f = 0; f < 4; ++f) {
            const std::array<int, 3> g{pair.cell[0] + ftet[f][0], pair.cell[1] + ftet[f][1], pair.cell[2] + ftet[f][2]};
            pf[size_t(f)] = tetrahedra::position(meshes.fine, scale, g[0], g[1], g[2]);
            if (s.tbharm != 4) {
                const auto k = tetrahedra::position(meshes.fine, 2.0 * std::numbers::pi, g[0], g[1], g[2]);
                harmonics::LIB_TBHARM(k[0], k[1], k[2], harmk[size_t(f)], s.harmpar, s.lwave, s.tbharm);
            }
        }
        // What one corner weight per fine corner gives each coarse corner of the class.
        auto spread = [&](const std::array<double, 4>& w, auto&& add) {
            for (int c = 0; c < 4; ++c) {
                if (!ours[size_t(c)]) continue;
                double sum = 0.0;
                for (int f = 0; f < 4; ++f) sum += lam[size_t(c)][size_t(f)] * w[size_t(f)];
                add(pair.coarse[size_t(c)], sum);
            }
        };
        for (int sp = 1; sp <= nspin; ++sp)
            for (int b = s.band_low; b <= s.band_high; ++b) {
                // Two counts of the same state: row starts at band 1 and addresses the energies,
                // ibs starts at band_low and addresses the weights. With nspin = 2, band_low = 3,
                // b = 4 and sp = 1 they are 7 and 3.
                const int row = (b - 1) * nspin + sp;
                const int ibs = (b - s.band_low) * nspin + sp;
                std::array<double, 4> e{};
                for (int f = 0; f < 4; ++f) e[size_t(f)] = mesh.fine_energies(row, pair.fine[size_t(f)]);
                // One velocity serves the whole tetrahedron, built from its four corner energies
                // and positions.
                bands::Vec3 v{};
                bands::GETVEL(e, pf, v);
                if (s.tbharm == 4) engine::TERMINATE("<FLX_FLXTET> :: FERMI SURFACE HARMONICS NOT READY");

                double off = 0.0;
                // A tetrahedron that lies flat at the Fermi level is left out of the joined-mesh
                // weights: four corners each 2e-6 away sum to 8e-6, below the limit.
                for (double x : e) off += std::fabs(s.efermi - x);
                if (with_fsh && off > 1e-5) {
                    const auto wk = tetrahedra::TTR_FLX1(e, s.efermi, s.efermi, s.wfsh, d.nfsh, vol, 1);
                    for (int c = 0; c < 4; ++c) {
                        if (!ours[size_t(c)]) continue;
                        const int kk = pair.coarse[size_t(c)];
                        for (int iw = 0; iw < d.nfsh; ++iw)
                            for (int kind = 0; kind < 2; ++kind)
                                for (int m = 0; m < 2; ++m) {
                                    double sum = 0.0;
                                    // The weight table takes kind before m, the reverse of the
                                    // order in Layout::fsh.
                                    for (int f = 0; f < 4; ++f) sum += lam[size_t(c)][size_t(f)] * wk.at(f, kind, m, iw);
                                    arrays.ttrwfsh[L.fsh(m, iw, kind, ibs, kk)] += sum;
                                }
                    }
                }
                for (int iw = 0; iw <= d.nomgflx; ++iw) {
                    const double eps = s.efermi + s.wflx[size_t(iw)];
                    // A mesh energy of exactly zero counts as below the Fermi level.
                    const double sg = eps <= s.efermi ? sign[0] : sign[1];
                    const auto w3 = tetrahedra::TTR_FLX3(e, s.efermi, eps, vol);
                    spread(w3, [&](int kk, double x) { arrays.ttrwflx[L.flx(iw, ibs, kk)] += sg * x; });
                }
                for (int iw = 0; iw <= d.nomgchi; ++iw) {
                    const auto w2 = tetrahedra::TTR_FLX2(e, s.efermi, s.wchi[size_t(iw)], vol);
                    spread(w2, [&](int kk, double x) { arrays.ttrwchi[L.chi(iw, ibs, kk)] += x; });
                }
                // Nothing but Fermi-surface weights follows in this loop body, so the next band
                // can start at once.
                if (!fs_weights) continue;
                const auto w = fermi_surface(row, e, pair.fine).dw;
                for (int c = 0; c < 4; ++c) {
                    if (!ours[size_t(c)]) continue;
                    const int kk = pair.coarse[size_t(c)];
                    for (int f = 0; f < 4; ++f) {
                        const double a = lam[size_t(c)][size_t(f)] * w[size_t(f)];
                        const auto& hk = harmk[size_t(f)];
                        arrays.ttrwlw[L.lw(ibs, kk, 0)] += hk[0] * a * harmq[0];
                        for (int l = 0; l <= s.lwave; ++l) {
                            // The offset is the number of entries of all lower degrees, the sum of
                            // (2j + 1)^2 for j < l: 0, 1 and 10 for l = 0, 1 and 2. Degree 1 thus
                            // fills entries 2 to 10, and entry 0 is kept for the slot-0 harmonics.
                            const int base = l * (2 * l - 1) * (2 * l + 1) / 3;
                            for (int mp = 1; mp <= 2 * l + 1; ++mp)
                                for (int m = 1; m <= 2 * l + 1; ++m)
                                    arrays.ttrwlw[L.lw(ibs, kk, base + (mp - 1) * (2 * l + 1) + m)] +=
                                        hk[size_t(l * l + m)] * a * harmq[size_t(l * l + mp)];
                        }
                        // Column 0 holds the plain weight, columns 1 to 3 the weight times a
                        // velocity component, and columns 4 to 12 the products of two components,
                        // with the second component running fastest.
                        arrays.ttrwmom[L.mom(ibs, kk, 0)] += a;
                        for (int al = 0; al < 3; ++al) {
                            arrays.ttrwmom[L.mom(ibs, kk, 1 + al)] += a * v[size_t(al)];
                            for (int be = 0; be < 3; ++be)
                                arrays.ttrwmom[L.mom(ibs, kk, 4 + 3 * al + be)] += a * v[size_t(al)] * v[size_t(be)];
                        }
                    }
                }
            }
    }

    // States close in energy share their weights, as in the band pass; the
    // states are those of the window, band_low..band_high.
    // A model's run has its structure's symmetry.
    if (const double range = tetrahedra::shared_weight_range(s.bzint, false); range >= 0.0) {
        std::vector<double> mean;
        // The runs count rows from the window's first band while point_energies counts from band
        // 1; for band_low = 3 and nspin = 2 the shift is 4.
        const int offset = (s.band_low - 1) * nspin;
        for (int kk = 1; kk <= nkpt; ++kk)
            tetrahedra::shared_weight_runs(
                range, nspin, s.band_high - s.band_low + 1, s.norbs,
                [&](int row) { return mesh.point_energies(row + offset, kk); },
                [&](int first, int stride, int count) {
                    // The buffer is reused between runs, so it must be emptied before the first
                    // state's entries fill it.
                    mean.clear();
                    for_each_entry(arrays, L, with_fsh, first, kk, [&](double& x) { mean.push_back(x); });
                    for (int q = 1; q < count; ++q) {
                        size_t i = 0;
                        for_each_entry(arrays, L, with_fsh, first + stride * q, kk, [&](double& x) { mean[i++] += x; });
                    }
                    // Two states with weights 0.2 and 0.4 both end at 0.3, which keeps their sum
                    // unchanged.
                    for (double& x : mean) x /= double(count);
                    for (int q = 0; q < count; ++q) {
                        size_t i = 0;
                        for_each_entry(arrays, L, with_fsh, first + stride * q, kk, [&](double& x) { x = mean[i++]; });
                    }
                });
    }

    // Gives 2 for one spin and 1 for two, so a run without spin resolution counts both spins.
    const double factor = 2.0 / nspin;
    for (int kk = 1; kk <= nkpt; ++kk)
        for (int ibs = 1; ibs <= d.nbs; ++ibs) for_each_entry(arrays, L, with_fsh, ibs, kk, [&](double& x) { x *= factor; });
}

}  // namespace flex
