/*
 * Builds the density matrix of the tight-binding model, either from the band eigenvectors of one
 * k-point at a time or from DMFT matrices given for the whole main mesh. Both routes clear the
 * matrix, add one N by N matrix per k-point and symmetrise after the last point. For the band
 * route the caller keeps that order: mode 0 at k = 1 first, then another mode for k = 1 up to the
 * number of points.
 */
#include "scf/ftb_density_matrix.h"

#include "engine/run_stop.h"
#include "lattice/clusters.h"
#include "numkernels/space_group.h"

#include <algorithm>
#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

std::unique_ptr<FtbDensity> ftb_density(const TbModel& model, const lattice::ClusterTables& env,
                                        const numkernels::SpaceGroup& group, const harmonics::RotationData& rot,
                                        std::vector<std::string> labels) {
    return tbmodel::model_density(model.basis, model.bonds, model.tables.nspin, model.tables.norbs, model.fill, env, group,
                                  rot, std::move(labels));
}

void FTB_DMATK(FtbDensity& d, const TbBandPass& pass, const StateWeight& weight, int k, int mode) {
    DensityMatrix& dm = d.dm;
    if (mode == 0) {
        if (k == 1) std::fill(dm.dmat.begin(), dm.dmat.end(), cplx{});
        return;
    }
    // A band left out of the pass would drop out of the sum without a trace, so a partial pass
    // stops the run.
    if (pass.first_band() != 1 || pass.last_band() != pass.n())
        engine::stop_in("FTB_DMATK", {"The density matrix needs the eigenvectors of every band; the band pass kept",
                                      "bands " + std::to_string(pass.first_band()) + " to " + std::to_string(pass.last_band()) + " only."});
    const int N = pass.order(), n = pass.n(), nspin = pass.settings().nspin, norbs = pass.settings().norbs;
    // rho(r, c) = sum of w c(r) conj c(c) over the states of the point, the
    // eigenvectors whole from their records.
    std::vector<cplx> rho(at(N) * at(N));
    std::vector<cplx> c(at(N));
    for (int e = 1; e <= N; ++e) {
        const double w = weight(e, k);
        if (w == 0.0) continue;
        // States count spin fastest: with nspin = 2, e = 5 is band 3, j = 1 and e = 6 is band 3, j
        // = 2.
        const int band = (e - 1) / nspin + 1, j = (e - 1) % nspin + 1;
        std::fill(c.begin(), c.end(), cplx{});
        for (int i = 1; i <= norbs; ++i) {
            // With norbs = 1 the state fills the half of its spin j and the other half stays zero;
            // otherwise its components fill a half each.
            const int half = norbs == 1 ? j : i;
            const std::vector<cplx> r = pass.read_vector(k, i, j, band);
            for (int x = 0; x < n; ++x) c[at(n * (half - 1) + x)] = r[at(x)];
        }
        for (int col = 0; col < N; ++col) {
            const cplx cc = w * std::conj(c[at(col)]);
            for (int row = 0; row < N; ++row) rho[at(row) + at(N) * at(col)] += c[at(row)] * cc;
        }
    }
    add_point_density(d, pass.kpoint(k, MESH_MAIN), rho);
    // Symmetrising belongs after the full sum, so the point with the highest number must come
    // last.
    if (k == pass.points(MESH_MAIN)) symmetrise_pairs(d.pairs, dm);
}

void put_dmft_density(FtbDensity& d, const TbBandPass& pass, const std::vector<std::vector<cplx>>& rho, std::ostream& out,
                      const std::function<void()>& poll) {
    const int nkp = pass.points(MESH_MAIN);
    const std::size_t order = at(pass.order());
    if (rho.size() != at(nkp))
        engine::stop_in("FTB_DMFRUN1", {"The DMFT density matrix has " + std::to_string(rho.size()) + " k-points; the band pass has " +
                                        std::to_string(nkp) + "."});
    std::fill(d.dm.dmat.begin(), d.dm.dmat.end(), cplx{});
    for (int k = 1; k <= nkp; ++k) {
        if (rho[at(k - 1)].size() != order * order)
            engine::stop_in("FTB_DMFRUN1", {"The DMFT density matrix of k-point " + std::to_string(k) +
                                            " is not of the model's order."});
        add_point_density(d, pass.kpoint(k, MESH_MAIN), rho[at(k - 1)]);
    }
    symmetrise_pairs(d.pairs, d.dm);
    FTB_PREPARE(d, out, poll);
}

}  // namespace devuzu6
