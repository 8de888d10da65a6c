/*
 * Runs the impurity-model step on a temporary tight-binding basis. EXD_ALLOCATE with code 1 saves
 * the panel and orbital settings and rewrites them from the hopping model. The driver then makes
 * the lattice vectors, runs the DMFT step, updates the hub data and calls EXD_ALLOCATE with code 2
 * to put the settings back.
 */
#include "bandmode/exd_driver.h"

#include "bandmode/dmft_step.h"
#include "bandmode/setup_structure_constants.h"
#include "hubfile/write_hub.h"
#include "runcontrol/print_heading.h"
#include "runcontrol/step_gate.h"

namespace bandmode {

namespace {

constexpr int YES = -1, NO = 0;  // the orbital tables' logicals

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The tbas flag of shell l of atom `atom` (from 1); a run without a HOPFILE
// has none.
bool tight_binding_shell(const zivazo::HopModel& hop, int l, int atom) {
    // A shell above the model's lmax counts as not tight-binding, which keeps the lookup inside
    // the table.
    if (!hop.read || l > hop.inbasis.lmax) return false;
    return hop.inbasis(l, atom) != 0;
}

bool tight_binding_sort(const zivazo::HopModel& hop, int l, int sort) {
    if (!hop.read || at(sort) >= hop.sortbasis.size()) return false;
    const auto& flags = hop.sortbasis[at(sort)];
    return at(l) < flags.size() && flags[at(l)];
}

void to_tight_binding(zivazo::IniSettings& ini, const zivazo::HopModel& hop) {
    zivazo::PanelOrbitals& o = ini.orbitals;
    const int ntb = hop.read ? hop.ntb : 0;
    if (o.nbdim.empty()) {
        // Entry 0 of these lists is written just below, so empty lists must get one entry first.
        for (auto* list : {&o.nbdim, &o.nbmin, &o.nbmax, &o.nbwin}) list->assign(1, 0);
    }
    o.nbdim[0] = o.nbmax[0] = o.nbwin[0] = ntb;
    o.nbmin[0] = 1;
    ini.npanel = 1;
    if (ini.nkap.empty()) ini.nkap.assign(1, 1);
    ini.nkap[0] = 1;
    for (int a = 0; a < ini.natom; ++a) {
        const int lmax = ini.sorts[at(ini.sort_of(a))].lmaxb;
        for (int l = 0; l <= lmax; ++l) o.basatm(l, a, 0, 0) = tight_binding_shell(hop, l, a + 1) ? YES : NO;
    }
    for (int s = 0; s < ini.nsort; ++s)
        for (int l = 0; l <= ini.sorts[at(s)].lmaxb; ++l) o.bassrt(l, s, 0, 0) = tight_binding_sort(hop, l, s) ? YES : NO;
    // The counter runs on across spins. With two spins and one atom whose only flagged shell is l
    // = 2, the first spin gets 1 to 5 and the second 6 to 10, stored at orbital positions 4 to 8
    // (l * l + j).
    int counter = 0;
    for (int spin = 0; spin < ini.nspin; ++spin)
        for (int a = 0; a < ini.natom; ++a)
            for (int l = 0; l <= ini.sorts[at(ini.sort_of(a))].lmaxb; ++l) {
                if (o.basatm(l, a, 0, 0) != YES) continue;
                for (int j = 0; j < 2 * l + 1; ++j) o.basidx(l * l + j, a, 0, spin, 0) = ++counter;
            }
}

}  // namespace

void EXD_ALLOCATE(int code, zivazo::IniSettings& ini, const zivazo::HopModel& hop, ExdSavedBasis& saved) {
    if (code == 1) {
        // The copies must be taken before to_tight_binding, which overwrites these same settings
        // in place.
        saved.saved = true;
        saved.npanel = ini.npanel;
        saved.nkap = ini.nkap;
        saved.orbitals = ini.orbitals;
        to_tight_binding(ini, hop);
    } else if (code == 2 && saved.saved) {
        ini.npanel = saved.npanel;
        ini.nkap = std::move(saved.nkap);
        ini.orbitals = std::move(saved.orbitals);
        // The lists were moved out, so the record is reset; a second restore, or one without a
        // save, then does nothing.
        saved = ExdSavedBasis{};
    }
}

void EXD_DRIVER(zivazo::RunState& run, BandModeRun& d) {
    ExdSavedBasis saved;
    EXD_ALLOCATE(1, d.ini, d.hop, saved);
    run_step(run, "Vecgen", [&] { make_lattice_vectors(run, d); });
    if (run.lift <= 1) zivazo::PRINT_HEADING(run, "No exact diagonalization");
    // The step is not gated: only the routines it calls poll the abort file.
    DmftLoopState dmft;
    zivazo::timed_step(run, "DMFT", [&] { impurity_model_step(run, d, dmft); });
    zivazo::hub::HUB_UPDATEHUB(2, d.hub_in, d.hub);
    EXD_ALLOCATE(2, d.ini, d.hop, saved);
    zivazo::PRINT_HEADING(run, "Exact diagonalization finished");
}

}  // namespace bandmode
