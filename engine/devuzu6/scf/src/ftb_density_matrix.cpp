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

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

std::unique_ptr<FtbDensity> ftb_density(const TbModel& model, const std::vector<Vec3>& tau, const lattice::ClusterTables& env,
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
    // The rotation's element as the k-sum applies it to the orbitals of the
    // image (rows of the stored blocks are its second index), so that the
    // rebuilt pairs are those the full-zone sum would give.
    q.u = [&rot](int r, int l, int m, int mp) { return rot.u(r)[at(harmonics::lblock_index(l, mp, m))]; };
    q.label = std::move(labels);
    q.fill = model.fill;

    dmftmesh::TbPairs& s = d->sums;
    s.natom = q.natom;
    s.nspin = q.nspin;
    s.norbs = q.norbs;
    s.lmax = lmax;
    s.atom_lmax = q.lmaxb;
    s.tau = tau;
    s.env = &env;
    s.row = [&b](int lm, int atom, int spin) {
        int l = 0;
        while ((l + 1) * (l + 1) < lm) ++l;
        return b.index(atom, l, lm - 1 - l * (l + 1), spin) + 1;
    };
    s.rot = &rot;
    s.group = &group;
    d->dm = DensityMatrix((lmax + 1) * (lmax + 1), q.natom, env.NENVMAX + 1, q.nspin, q.norbs, lmax);
    d->added = dmftmesh::TbDensityMatrix(s);
    return d;
}

void FTB_DMATK(FtbDensity& d, const TbBandPass& pass, const StateWeight& weight, int k, int mode) {
    if (mode == 0) {
        if (k == 1) d.added.clear();
        return;
    }
    if (pass.first_band() != 1 || pass.last_band() != pass.n())
        engine::stop_in("FTB_DMATK", {"The density matrix needs the eigenvectors of every band; the band pass kept",
                                      "bands " + std::to_string(pass.first_band()) + " to " + std::to_string(pass.last_band()) + " only."});
    const int N = pass.order(), n = pass.n(), nspin = pass.settings().nspin, norbs = pass.settings().norbs;
    // The eigenvector of every state, whole, from its records.
    std::vector<cplx> c(at(N) * at(N));
    std::vector<cplx> w(at(N));
    for (int e = 1; e <= N; ++e) {
        const int band = (e - 1) / nspin + 1, j = (e - 1) % nspin + 1;
        // The weights count both spins of a state; the k-sum adds each
        // product with its conjugate.
        w[at(e - 1)] = weight(e, k) / 2.0;
        for (int i = 1; i <= norbs; ++i) {
            const int half = norbs == 1 ? j : i;
            const std::vector<cplx> r = pass.read_vector(k, i, j, band);
            for (int x = 0; x < n; ++x) c[at(e - 1) * at(N) + at(n * (half - 1) + x)] = r[at(x)];
        }
    }
    const auto& kp = pass.settings().kmain.at(at(k - 1));
    d.sums.kshift = pass.settings().kshift;
    dmftmesh::VUR_FTBEXP(
        d.added, d.sums, kp, w, [&](int row, int e) { return c[at(e - 1) * at(N) + at(row - 1)]; },
        [&](int row, int e) { return std::conj(c[at(e - 1) * at(N) + at(row - 1)]); });
    if (k < pass.points(MESH_MAIN)) return;
    DensityMatrix& dm = d.dm;
    for (int o = 1; o <= dm.norbs; ++o)
        for (int s = 1; s <= dm.nspin; ++s)
            for (int p = 0; p < dm.npair; ++p)
                for (int a = 1; a <= dm.natom; ++a)
                    for (int l2 = 1; l2 <= dm.nlm; ++l2)
                        for (int l1 = 1; l1 <= dm.nlm; ++l1) dm.at(l1 - 1, l2 - 1, a - 1, p, s - 1, o - 1) = d.added(l1, l2, a, p, s, o);
}

void FTB_PREPARE(FtbDensity& d, std::ostream& out, const std::function<void()>& poll) {
    if (poll) poll();
    regenerate_symmetric_pairs(d.pairs, d.dm);
    copy_onsite_blocks(d.pairs, d.dm);
    std::vector<cplx> charge, moment;
    const double found = atom_charges(d.pairs, d.dm, charge, moment);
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
                            dhub(harmonics::lblock_index(l, m1, m2), a + 1, s + 1, o + 1) = dm.hub(l, m1, m2, a, s, o);
}

}  // namespace devuzu6
