#include "phononmode/rational_self_energy.h"

#include "engine/run_stop.h"
#include "hubfile/hub_state.h"
#include "phonons/hubpar.h"
#include "potpar/hubbard_terms.h"
#include "potpar/panel_stage.h"

#include <memory>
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

// The shells' fixed potential Sigma(0) - Vdc as the response's sphere
// set-up takes it: vhub - vdbc + vcns with vhub = Sigma(0) and no
// constraining potential.  With the radial functions changing under the
// response's spherical potential, the records' change carries V times the
// overlaps' change, as lda+c's do for its constraining potential.
struct StaticShells {
    potpar::HubbardInput in;
    zivazo::hub::LocalSet sigma, vdc, none;
};

// Null when HUBFILE gives neither matrix: no potential on the shells.
std::shared_ptr<const potpar::HubbardInput> static_shells(const zivazo::hub::HubState& hub, int natom) {
    const zivazo::hub::LocalSet& sigma = hub.mats.sigma_0;
    const zivazo::hub::LocalSet& vdc = hub.mats.local[zivazo::hub::VDBC];
    if (sigma.empty() && vdc.empty()) return nullptr;
    auto held = std::make_shared<StaticShells>();
    held->none = sigma.empty() ? vdc : sigma;
    held->none.zero();
    held->sigma = sigma.empty() ? held->none : sigma;
    held->vdc = vdc.empty() ? held->none : vdc;
    held->in = potpar::hubbard_input_from(hub, natom);
    held->in.scheme = zivazo::hub::SCHEME_LDAC;  // a fixed potential on the shells
    held->in.vhub = &held->sigma;
    held->in.vdbc = &held->vdc;
    held->in.vcns = &held->none;
    return {held, &held->in};
}

}  // namespace

void bind_rational_self_energy(bandmode::BandModeRun& d, std::string_view routine, std::string_view response) {
    if (d.hub.ctrl.scheme != zivazo::hub::SCHEME_RAT) return;
    const std::string name(routine), what(response);
    if (d.ini.norbs == 2)
        engine::TERMINATE("internal error: <" + name + ">: the storage check let rat-dmft through with norbs = 2.");
    // The band loop runs as a static pass: every band sum of its own, its
    // Fermi search on the bands of the static self-energy, and no DMFT
    // step, which would add the self-energy to those bands a second time.
    d.ini.later.hub_scheme = zivazo::hub::SCHEME_LDA;
    engine::message_from(name, {"HUBFILE scheme = rat-dmft: the " + what + " response takes the correlated shells through",
                                       "their static self-energy Sigma(0) - Vdc; the band loop runs without its DMFT step,",
                                       "its Fermi level that of the bands of that self-energy.  The DMFT loop adds the",
                                       "self-energy to its window bands only: a ground state it made is near these bands',",
                                       "not theirs."});
    const zivazo::hub::HubState* hub = &d.hub;
    d.static_shells = static_shells(d.hub, d.ini.natom);
    d.panel_self_energy = [hub](const potpar::StageContext& ctx, potpar::OneCentreRecords& records, int ipan) {
        phonons::HUBPAR(hubpar_input(ctx, *hub, ipan), records, ipan + 1, [&ctx] { ctx.poll_abort(); });
    };
}

}  // namespace phononmode
