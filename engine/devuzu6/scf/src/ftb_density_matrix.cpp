/*
 * Builds the density matrix on the model's bonds from k-point contributions and turns it into
 * charges and local occupations. ftb_density lays out the pairs and the storage; FTB_DMATK or
 * put_dmft_density then sums over the main mesh into dm.dmat and symmetrises once, after the last
 * point; FTB_PREPARE completes the result and prints it. The sum accumulates in place, so it has
 * to be cleared before each new pass over the mesh.
 */
#include "scf/ftb_density_matrix.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "hubfile/hub_state.h"
#include "kernels/fortran_format.h"
#include "lattice/clusters.h"
#include "numkernels/space_group.h"
#include "numtext/numtext.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

std::unique_ptr<FtbDensity> ftb_density(const TbModel& model, const lattice::ClusterTables& env,
                                        const numkernels::SpaceGroup& group, const harmonics::RotationData& rot,
                                        std::vector<std::string> labels) {
    const tbmodel::ModelBasis& b = model.basis;
    const hopping::HoppingArrays& t = model.tables;
    auto d = std::make_unique<FtbDensity>();
    DensityMatrixPairs& q = d->pairs;
    q.natom = t.natom;
    q.nspin = t.nspin;
    q.norbs = t.norbs;
    int lmax = 0;
    for (int a = 1; a <= q.natom; ++a) {
        const int la = b.lmax[at(a - 1)];
        lmax = std::max(lmax, la);
        q.lmaxb.push_back(la);
        q.orbmask.emplace_back();
        for (int l = 0; l <= la; ++l) q.orbmask.back().push_back(b.in_basis(l, a) ? 1 : 0);
        q.nbatom.emplace_back();
        q.nbtype.emplace_back();
        q.sympair.emplace_back();
        // Pair 0 is the atom's own site, hence the inclusive bound. Atom numbers drop by one
        // because the pair tables count atoms from 0, while the IRRENV and IGENV entries keep
        // their values.
        for (int p = 0; p <= env.NENV[at(a - 1)]; ++p) {
            q.nbatom.back().push_back(env.IATENV[at(a - 1)][at(p)] - 1);
            q.nbtype.back().push_back(env.IRRENV[at(a - 1)][at(p)]);
            q.sympair.back().emplace_back();
            for (int g = 1; g <= group.NGRP; ++g) q.sympair.back().back().push_back(env.IGENV[at(g - 1)][at(a - 1)][at(p)]);
        }
        q.ipatom.emplace_back();
        for (int g = 1; g <= group.NGRP; ++g) q.ipatom.back().push_back(group.ipatom(a, g) - 1);
    }
    for (int g = 1; g <= group.NGRP; ++g) q.rotation.push_back(group.irgrp(g));
    // Here r is passed on unshifted, whereas the spin function below takes g, s and sp from 0 and
    // adds one to each.
    q.u = [&rot](int r, int l, int m, int mp) { return rot.u(r)[at(harmonics::lblock_index(l, m, mp))]; };
    // q.spin stays empty unless there are two spinor components and the group has spin matrices.
    if (q.norbs == 2 && !group.USPINGRP.empty())
        q.spin = [&group](int g, int s, int sp) { return group.uspingrp(s + 1, sp + 1, g + 1); };
    q.label = std::move(labels);
    q.fill = model.fill;

    d->model = &model;
    // The largest lmax of all atoms sets the orbital dimension, 9 for lmax = 2, and the extra pair
    // makes room for the on-site block.
    d->dm = DensityMatrix((lmax + 1) * (lmax + 1), q.natom, env.NENVMAX + 1, q.nspin, q.norbs, lmax);
    return d;
}

void add_point_density(FtbDensity& d, const Vec3& k, std::span<const cplx> rho) {
    // The reverse Bloch sum: e^{-i k.T} rho(row, col) into every bond.
    d.model->bonds.fold(k, 1.0, rho, d.dm.dmat, false);
}

void FTB_DMATK(FtbDensity& d, const TbBandPass& pass, const StateWeight& weight, int k, int mode) {
    DensityMatrix& dm = d.dm;
    if (mode == 0) {
        // Clearing happens at the first point alone, so the mode 0 calls must come before the
        // first mode 1 call; otherwise the new states are added to the symmetrised matrix of the
        // pass before.
        if (k == 1) std::fill(dm.dmat.begin(), dm.dmat.end(), cplx{});
        return;
    }
    // The loop below may read any state up to the full order, so a window of bands would not do.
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
        // An empty state adds nothing, and skipping it here saves reading its vectors.
        if (w == 0.0) continue;
        // The spin runs fastest in the state number: with nspin = 2, state 5 is band 3 of spin 1
        // and state 6 is band 3 of spin 2.
        const int band = (e - 1) / nspin + 1, j = (e - 1) % nspin + 1;
        std::fill(c.begin(), c.end(), cplx{});
        for (int i = 1; i <= norbs; ++i) {
            // With one spinor component the vector fills the half of its own spin j and the other
            // half stays zero, so rho gets no elements between spins. With two, parts 1 and 2 fill
            // both halves; for n = 9 the second starts at index 9.
            const int half = norbs == 1 ? j : i;
            const std::vector<cplx> r = pass.read_vector(k, i, j, band);
            for (int x = 0; x < n; ++x) c[at(n * (half - 1) + x)] = r[at(x)];
        }
        for (int col = 0; col < N; ++col) {
            const cplx cc = w * std::conj(c[at(col)]);
            // Rows run fastest in rho, the layout that add_point_density passes on to the fold.
            for (int row = 0; row < N; ++row) rho[at(row) + at(N) * at(col)] += c[at(row)] * cc;
        }
    }
    add_point_density(d, pass.kpoint(k, MESH_MAIN), rho);
    // The group average works on the complete zone sum, so the last mesh point has to be the last
    // one added.
    if (k == pass.points(MESH_MAIN)) symmetrise_pairs(d.pairs, dm);
}

// Takes a ready rho per k-point in place of eigenvectors and weights, then follows the same route:
// clear, fold, symmetrise, prepare. The weights must already be inside rho, since none is applied
// here.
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

void FTB_PREPARE(FtbDensity& d, std::ostream& out, const std::function<void()>& poll) {
    if (poll) poll();
    // The generated pairs are filled from the summed ones first; the on-site copy and the charges
    // then work on the completed matrix.
    regenerate_symmetric_pairs(d.pairs, d.dm);
    copy_onsite_blocks(d.pairs, d.dm);
    std::vector<cplx> charge, moment;
    const double found = atom_charges(d.pairs, d.dm, charge, moment);
    // The two charges are printed side by side and nothing is rescaled: a filling of 1.0 with
    // 0.912 found leaves the matrix as it is.
    out << " Total valence charge true/found=" << kernels::format_E(d.pairs.fill, 12, 5) << "  " << kernels::format_E(found, 12, 5)
        << '\n';
    out << "    Charge:              Moment:\n";
    for (int a = 0; a < d.pairs.natom; ++a)
        out << ' ' << zivazo::CMPS_TO_CHAR(charge[at(a)], 1e-7) << "  " << zivazo::CMPS_TO_CHAR(moment[at(a)], 1e-7) << "  "
            << d.pairs.label[at(a)] << '\n';
    out.flush();
}

void put_local_occupations(const DensityMatrix& dm, zivazo::hub::LocalSet& dhub) {
    if (dhub.empty()) return;
    for (int o = 0; o < dm.norbs; ++o)
        for (int s = 0; s < dm.nspin; ++s)
            for (int a = 0; a < dm.natom; ++a)
                for (int l = 0; l <= dm.lmax && harmonics::lblock_offset(l + 1) <= dhub.nlm(); ++l)
                    for (int m2 = -l; m2 <= l; ++m2)
                        for (int m1 = -l; m1 <= l; ++m1)
                            dhub(harmonics::lblock_index(l, m1, m2), a + 1, s + 1, o + 1) = std::conj(dm.hub(l, m1, m2, a, s, o));
}

}  // namespace devuzu6
