#include "phononmode/rational_self_energy.h"

#include "engine/run_stop.h"
#include "hubfile/hub_state.h"
#include "phonons/hubpar.h"
#include "potpar/panel_stage.h"

#include <string>

namespace phononmode {

namespace {

// HUBPAR's view of the panel: the orbital set of the stage, the sphere
// meshes, and the stored sphere overlaps of the head and tail functions
// (SPHH ... SPJJ: the radial overlaps with the tail norm QALP in them).
phonons::HubparInput hubpar_input(const potpar::StageContext& ctx, const zivazo::hub::HubState& hub, int ipan) {
    const potpar::OrbitalSetup& s = ctx.setup;
    const potpar::ParameterArrays& A = ctx.arrays;
    phonons::HubparInput in;
    in.scheme = hub.ctrl.scheme;
    in.natom = s.natom();
    in.nspin = s.nspin;
    in.norbs = s.norbs;
    in.nkap = s.nkap.at(static_cast<std::size_t>(ipan));
    for (int t : s.atom_sort) in.atom_sort.push_back(t + 1);
    for (int t = 0; t < s.nsort(); ++t) {
        const potpar::SortOrbitals& so = ctx.sort(t);
        in.lmaxb.push_back(so.lmaxb);
        in.lmaxt.push_back(so.lmaxt);
        const radial::RadialMesh& m = ctx.sphere(t).mesh;
        in.mesh.push_back({m.nrad, m.h, m.radius(), m.r, m.dr});
        std::vector<double> tn;
        for (int l = 0; l <= so.lmaxt; ++l) tn.push_back(A.QALP(l, t));
        in.tnorm.push_back(std::move(tn));
    }
    in.basis = [&s, ipan](int l, int atom, int kappa) { return s.is_atom_basis(l, atom - 1, kappa - 1, ipan); };
    in.same_spin = [&A, ipan](int k1, int k2, int l, int sort, int spin) {
        const int a = k1 - 1, b = k2 - 1, t = sort - 1, sp = spin - 1;
        return std::array<phonons::cplx, 4>{A.SPHH(a, b, l, t, ipan, sp, 0), A.SPJH(a, b, l, t, ipan, sp, 0),
                                   A.SPHJ(a, b, l, t, ipan, sp, 0), A.SPJJ(a, b, l, t, ipan, sp, 0)};
    };
    // Only the spin-flip records of spin-orbit orbitals integrate the
    // functions themselves; the binding refuses those orbitals.
    in.radial = [](int, int, int, int, bool) -> std::span<const phonons::cplx> {
        engine::TERMINATE("internal error: <HUBPAR>: spin-flip records reached under rat-dmft without spin-orbit radial functions.");
    };
    in.sigstat = &hub.mats.sigma_0;
    in.vdc = &hub.mats.local[zivazo::hub::VDBC];
    return in;
}

}  // namespace

void bind_rational_self_energy(bandmode::BandModeRun& d) {
    if (d.hub.ctrl.scheme != zivazo::hub::SCHEME_RAT) return;
    if (d.ini.norbs == 2)
        engine::TERMINATE("internal error: <PHN_SETUP>: the storage check let rat-dmft through with norbs = 2.");
    // The band loop runs as a static pass: every band sum of its own, its
    // Fermi search on the bands of the static self-energy, and no DMFT
    // step, which would add the self-energy to those bands a second time.
    d.ini.later.hub_scheme = zivazo::hub::SCHEME_LDA;
    engine::message_from("PHN_SETUP", {"HUBFILE scheme = rat-dmft: the phonon response takes the correlated shells through",
                                       "their static self-energy Sigma(0) - Vdc; the band loop runs without its DMFT step,",
                                       "its Fermi level that of the bands of that self-energy.  The DMFT loop adds the",
                                       "self-energy to its window bands only: a ground state it made is near these bands',",
                                       "not theirs."});
    const zivazo::hub::HubState* hub = &d.hub;
    d.panel_self_energy = [hub](const potpar::StageContext& ctx, potpar::OneCentreRecords& records, int ipan) {
        phonons::HUBPAR(hubpar_input(ctx, *hub, ipan), records, ipan + 1, [&ctx] { ctx.poll_abort(); });
    };
}

}  // namespace phononmode
