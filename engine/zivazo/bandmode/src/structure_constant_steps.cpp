/*
 * Prepares the structure constants and the screening constants from the run's settings.
 * strmsh_step fills the geometry, generates the lattice vectors from it and then runs the mesh
 * step on both, leaving the results in a StructureConstants that scrcon_step later adds to. Both
 * steps take their tail energies from the same function and poll for an abort request.
 */
#include "bandmode/structure_constant_steps.h"

#include "engine/run_stop.h"
#include "runcontrol/step_gate.h"

namespace bandmode {

std::vector<std::vector<lattice::cplx>> tail_energies(const zivazo::IniSettings& ini) {
    std::vector<std::vector<lattice::cplx>> ek(static_cast<std::size_t>(ini.npanel));
    for (int p = 0; p < ini.npanel; ++p) {
        // A panel beyond the end of the nkap list gets no tail energies, but it still has its
        // empty entry, so the outer size is always npanel.
        const int nkap = p < static_cast<int>(ini.nkap.size()) ? ini.nkap[static_cast<std::size_t>(p)] : 0;
        for (int k = 0; k < nkap; ++k) ek[static_cast<std::size_t>(p)].push_back(ini.ek(k, p));
    }
    return ek;
}

void strmsh_step(zivazo::RunState& run, const zivazo::IniSettings& ini, const zivazo::StructureRecord& str,
                 const std::vector<std::vector<lattice::Vec3>>& xkp, const StructureConstantFiles& files,
                 StructureConstants& out) {
    if (static_cast<int>(xkp.size()) != ini.npanel)
        engine::TERMINATE("The step Strmsh needs the k-points of every panel: " + std::to_string(xkp.size()) +
                          " lists for " + std::to_string(ini.npanel) + " panels.");
    auto abort_poll = [&run] { zivazo::CHECK_ABORT(run); };
    lattice::LatticeInput& g = out.geometry;
    // Starting from a fresh object matters because the per-sort lists below are appended to; a
    // second call would otherwise double them.
    g = lattice::LatticeInput{};
    g.PAR = ini.par;
    g.A = str.rbas;
    g.B = str.rlat;
    g.TAU = str.atpos;
    g.IS = ini.is;
    for (const auto& s : ini.sorts) {
        g.LMAXB.push_back(s.lmaxb);
        g.LMAXT.push_back(s.lmaxt);
        g.LMAXV.push_back(s.lmaxv);
    }
    g.NVECS = str.nvecs;
    g.EVALD = str.evald;
    g.NKAP = ini.nkap;
    g.XKP = xkp;
    g.check_abort = abort_poll;
    out.lists = lattice::VECGEN_ACCURATE(g);

    lattice::StrmshSetup& s = out.setup;
    s = lattice::StrmshSetup{};
    // The setup points at its sibling members of out, so copying or moving out would leave the
    // pointers aimed at the old object.
    s.geometry = &out.geometry;
    s.lists = &out.lists;
    s.lmto = ini.lmto;
    s.NDIV = ini.ndiv;
    s.NDIC = ini.semicore_mesh;
    s.EK = tail_energies(ini);
    s.XKP = xkp;
    // The same shift is used for each panel.
    s.KSHIFT.assign(static_cast<std::size_t>(ini.npanel), str.kshift);
    s.confile_mode = files.confile_mode;
    s.confile = files.confile;
    s.madelung = files.madelung;
    s.check_abort = abort_poll;
    // The tail check runs on the completed setup before STRMSH, whose return value then replaces
    // the requested file mode.
    lattice::STRMSH_TAILCHK(s);
    s.confile_mode = lattice::STRMSH(s);
}

void scrcon_step(zivazo::RunState& run, const zivazo::IniSettings& ini, const StructureConstantFiles& files,
                 StructureConstants& sc) {
    std::vector<lattice::ScreeningSort> sorts;
    for (const auto& s : ini.sorts) sorts.push_back({s.sasa, s.smts, s.lmaxb, s.lmaxt, s.lmaxv});
    sc.screening = lattice::ALPCON(sorts, tail_energies(ini), ini.par, ini.lmto, [&run] { zivazo::CHECK_ABORT(run); });
    // The stop comes after the screening constants are computed and concerns only the real-space
    // representation with a nonzero ftr_mode.
    if (ini.lmto == lattice::kRspace && files.ftr_mode != 0)
        engine::TERMINATE("The screened-constant step SCRCON of the real-space representation is not available in this build.");
}

}  // namespace bandmode
