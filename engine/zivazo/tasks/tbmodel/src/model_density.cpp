/*
 * Gathers the density matrix of the tight-binding states bond by bond and reports the charges
 * found in it. model_density lays out the atom pairs, symmetry tables and an empty matrix,
 * add_point_density folds in one k-point at a time, and FTB_PREPARE then completes the symmetric
 * pairs and prints charges and moments. put_local_occupations copies the on-site blocks into the
 * set for the local orbitals. The k-points therefore have to be added before FTB_PREPARE runs.
 */
#include "tbmodel/model_density.h"

#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "hubfile/hub_state.h"
#include "kernels/fortran_format.h"
#include "lattice/clusters.h"
#include "numkernels/space_group.h"
#include "numtext/numtext.h"

#include <algorithm>
#include <ostream>

namespace tbmodel {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// The result keeps a pointer to bonds and its callbacks refer to rot and group, so these three
// must live as long as the returned object.
std::unique_ptr<ModelDensity> model_density(const ModelBasis& b, const TightBindingModel& bonds, int nspin, int norbs,
                                            double fill, const lattice::ClusterTables& env,
                                            const numkernels::SpaceGroup& group, const harmonics::RotationData& rot,
                                            std::vector<std::string> labels) {
    auto d = std::make_unique<ModelDensity>();
    scfsetup::DensityMatrixPairs& q = d->pairs;
    q.natom = b.natom;
    q.nspin = nspin;
    q.norbs = norbs;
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
        // Slot 0 is included and the bound is inclusive, so an atom with NENV = 12 gets 13
        // entries. Atom numbers become 0-based here, while the types in nbtype and the slots in
        // sympair are stored as they come.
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
    // The argument r goes to rot.u unchanged, as fits the irgrp numbers stored in q.rotation. The
    // spin callback below takes 0-based arguments instead and adds one to each.
    q.u = [&rot](int r, int l, int m, int mp) { return rot.u(r)[at(harmonics::lblock_index(l, m, mp))]; };
    // Without this callback q.spin stays as constructed. It is set just for two spin passes with
    // spin rotations present in the group.
    if (q.norbs == 2 && !group.USPINGRP.empty())
        q.spin = [&group](int g, int s, int sp) { return group.uspingrp(s + 1, sp + 1, g + 1); };
    q.label = std::move(labels);
    q.fill = fill;

    d->bonds = &bonds;
    // All atoms share one block size, taken from the largest lmax: with lmax = 2 that is 9 by 9,
    // even for an atom that stops at l = 1. The added one in NENVMAX + 1 makes room for slot 0.
    d->dm = scfsetup::DensityMatrix((lmax + 1) * (lmax + 1), q.natom, env.NENVMAX + 1, q.nspin, q.norbs, lmax);
    return d;
}

void add_point_density(ModelDensity& d, const Vec3& k, std::span<const cplx> rho) {
    // The reverse Bloch sum: e^{-i k.T} rho(row, col) into every bond.
    d.bonds->fold(k, 1.0, rho, d.dm.dmat, false);
}

void FTB_PREPARE(ModelDensity& d, std::ostream& out, const std::function<void()>& poll) {
    if (poll) poll();
    // The order matters: the pairs are regenerated by symmetry first, then the on-site blocks are
    // copied, and the charges are taken from the matrix that results.
    scfsetup::regenerate_symmetric_pairs(d.pairs, d.dm);
    scfsetup::copy_onsite_blocks(d.pairs, d.dm);
    std::vector<cplx> charge, moment;
    const double found = scfsetup::atom_charges(d.pairs, d.dm, charge, moment);
    out << " Total valence charge true/found=" << kernels::format_E(d.pairs.fill, 12, 5) << "  " << kernels::format_E(found, 12, 5)
        << '\n';
    out << "    Charge:              Moment:\n";
    for (int a = 0; a < d.pairs.natom; ++a)
        out << ' ' << zivazo::CMPS_TO_CHAR(charge[at(a)], 1e-7) << "  " << zivazo::CMPS_TO_CHAR(moment[at(a)], 1e-7) << "  "
            << d.pairs.label[at(a)] << '\n';
    out.flush();
}

void put_local_occupations(const scfsetup::DensityMatrix& dm, zivazo::hub::LocalSet& dhub) {
    if (dhub.empty()) return;
    for (int o = 0; o < dm.norbs; ++o)
        for (int s = 0; s < dm.nspin; ++s)
            for (int a = 0; a < dm.natom; ++a)
                for (int l = 0; l <= dm.lmax && harmonics::lblock_offset(l + 1) <= dhub.nlm(); ++l)
                    for (int m2 = -l; m2 <= l; ++m2)
                        for (int m1 = -l; m1 <= l; ++m1)
                            dhub(harmonics::lblock_index(l, m1, m2), a + 1, s + 1, o + 1) = std::conj(dm.hub(l, m1, m2, a, s, o));
}

}  // namespace tbmodel
