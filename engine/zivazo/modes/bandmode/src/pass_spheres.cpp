/*
 * Prepares the sphere data of a band pass for the response sums: the basis shape, the meshes, the
 * tail factors, and radial functions that are built on demand. The constructor translates the
 * run's setup into these tables and checks that they agree with each other. The input structure
 * points back into this object and calls function through a captured this pointer, so the object
 * must stay at its address while the sums use it, and the run must outlive it.
 */
#include "bandmode/pass_spheres.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/zivazo_mode.h"
#include "engine/run_stop.h"
#include "radial/radial_solutions.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

PassSpheres::PassSpheres(const BandModeRun& d, const BandPassWork& pass) {
    const potpar::OrbitalSetup& o = pass.orbitals();
    const int nsort = o.nsort(), nspin = o.nspin;
    shape.natom = o.natom();
    shape.nspin = nspin;
    shape.norbs = d.ini.norbs;
    shape.nkap = o.nkap.at(0);
    // The setup counts sorts from 0, the shape from 1.
    for (int s : o.atom_sort) shape.atom_sort.push_back(s + 1);
    for (const auto& s : o.sorts) {
        shape.lmaxb.push_back(s.lmaxb);
        shape.lmaxt.push_back(s.lmaxt);
    }
    // The limits above must be in place first, and the basis table is written by index right after
    // this call. The loop then replaces its flags by the heads that panel 0 really has.
    shape.set_all_heads();
    for (int k = 1; k <= shape.nkap; ++k)
        for (int a = 1; a <= shape.natom; ++a)
            for (int l = 0; l <= shape.lbmax; ++l)
                shape.basis[at(((k - 1) * shape.natom + a - 1) * (shape.lbmax + 1) + l)] =
                    o.is_atom_basis(l, a - 1, k - 1, 0) ? 1 : 0;

    in.shape = &shape;
    in.alat = d.ini.par;
    for (const auto& r : d.str.atpos) in.pos.push_back({r[0], r[1], r[2]});
    in.gaunt = &d.gaunt.GAUNT;
    int nradmax = 0, lvmax = 0;
    for (int s = 0; s < nsort; ++s) {
        const int lv = d.ini.sorts.at(at(s)).lmaxv;
        in.lmaxv.push_back(lv);
        lvmax = std::max(lvmax, lv);
        for (int sp = 0; sp < nspin; ++sp)
            channels_.push_back(response_channels(o, pass.potential(), pass.parameters(), s, 0, sp));
        // The reference is taken after the spins of this sort have been appended, since a later
        // push_back may move the elements. The mesh is read from the first spin.
        const ResponseChannels& c = channels_[at(s * nspin)];
        const radial::MeshView& m = c.sphere.mesh;
        responsesums::SortMesh sm;
        sm.nrad = m.nrad;
        sm.h = m.h;
        sm.smt = m.s();
        // Both copies hold nrad + 1 values, points 0 to nrad.
        sm.r.assign(m.r.begin(), m.r.begin() + m.nrad + 1);
        sm.w.assign(m.dr.begin(), m.dr.begin() + m.nrad + 1);
        in.mesh.push_back(sm);
        nradmax = std::max(nradmax, m.nrad);
        // The tail factors belong to the sort's sphere, the same for both
        // spins.
        for (int sp = 1; sp < nspin; ++sp)
            for (std::size_t l = 0; l < c.tailfac.size(); ++l)
                if (std::abs(channels_[at(s * nspin + sp)].tailfac.at(l) - c.tailfac[l]) > 1e-12 * std::abs(c.tailfac[l]))
                    engine::TERMINATE("The tail factors of sort " + std::to_string(s + 1) + " differ between the spins.");
        in.tnorm.push_back(c.tailfac);
    }
    // A negative LGNT skips this test. Otherwise the table must reach the largest potential l of
    // the sorts.
    if (d.gaunt.LGNT >= 0 && d.gaunt.LGNT < lvmax)
        engine::TERMINATE("The Gaunt table of the run reaches l = " + std::to_string(d.gaunt.LGNT) +
                          "; the plane wave of a perturbation is expanded up to l = " + std::to_string(lvmax) + ".");
    responsesums::SphereRecordShape& p = in.potential;
    p.natom = shape.natom;
    p.nspin = nspin;
    p.norbs = shape.norbs;
    p.nradmax = nradmax;
    // One component per (l, m) pair: lvmax = 4 gives 25.
    p.nlmv = (lvmax + 1) * (lvmax + 1);
    p.atom_sort = shape.atom_sort;
    p.lmaxv = in.lmaxv;
    for (const auto& m : in.mesh) p.nrad.push_back(m.nrad);
    // The response sums count atom, spin and tail energy from 1; the cache uses 0. The returned
    // span points into the cached vector, not a copy.
    in.radial = [this](int a, int l, int k, int spin, bool tail) -> std::span<const std::complex<double>> {
        return function(shape.sort(a) - 1, spin - 1, k - 1, l, tail);
    };
}

const std::vector<std::complex<double>>& PassSpheres::function(int sort, int spin, int k, int l, bool tail) {
    auto& f = functions_[{sort, spin, k, l, tail ? 1 : 0}];
    // An empty vector marks an entry that has not been computed, since a finished one holds nrad +
    // 1 values. Repeated requests therefore skip the radial solution.
    if (!f.empty()) return f;
    const ResponseChannels& c = channels_.at(at(sort * shape.nspin + spin));
    const radial::MeshView& m = c.sphere.mesh;
    std::vector<double> phi(at(m.nrad + 1)), phid(at(m.nrad + 1));
    radial::partial_wave(c.kaps.at(at(k)).enu.at(at(l)), l, c.sphere.rv, m, c.sphere.mode, phi, phid);
    const lrt_setup::ChannelCoefficients& co = c.coefficients.at(at(k));
    // Heads and tails are combinations of the same partial wave and its energy derivative; only
    // the two coefficients differ.
    const std::complex<double> a = tail ? co.aj.at(at(l)) : co.ah.at(at(l)), b = tail ? co.bj.at(at(l)) : co.bh.at(at(l));
    f.resize(at(m.nrad + 1));
    for (int i = 0; i <= m.nrad; ++i) f[at(i)] = a * phi[at(i)] + b * phid[at(i)];
    return f;
}

std::array<std::complex<double>, 4> PassSpheres::overlaps(int k, int l, int kp, int sort, int spin) const {
    const lrt_setup::RadialOverlaps& o = channels_.at(at((sort - 1) * shape.nspin + spin - 1)).projections;
    // Here k, kp, sort and spin count from 1 and l from 0. With nkap = 2, the triple k = 1, kp =
    // 2, l = 1 gives index 0 + 2 * (1 + 2) = 6.
    const std::size_t i = at((k - 1) + shape.nkap * ((kp - 1) + shape.nkap * l));
    if (i >= o.bb.size() || i >= o.bt.size() || i >= o.tb.size() || i >= o.tt.size())
        engine::TERMINATE("internal error: PassSpheres: the radial overlaps of sort " + std::to_string(sort) +
                          " hold no channel l = " + std::to_string(l) + ".");
    return {o.bb[i], o.bt[i], o.tb[i], o.tt[i]};
}

// The largest square record over the atoms, heads and tails together: 9 head and 16 tail functions
// need 25 * 25 = 625 values. The result is at least 1, even without atoms.
std::int64_t PassSpheres::record_values() const {
    std::int64_t v = 1;
    for (int a = 1; a <= shape.natom; ++a)
        v = std::max<std::int64_t>(v, (shape.nlb(a) + shape.nlt(a)) * (shape.nlb(a) + shape.nlt(a)));
    return v;
}

}  // namespace bandmode
