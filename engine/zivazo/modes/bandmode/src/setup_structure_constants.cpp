/*
 * Turns the run's settings, structure and k-mesh into the inputs of the lattice-sum and screening
 * routines and keeps their results in the BandModeRun. make_structure_constants first rebuilds the
 * lattice geometry and its vector lists, because the STRMSH input only points at them.
 * make_screened_constants works apart from those two: it needs the sphere radii, the cluster data
 * and the Gaunt table already in d, and runs ALPCON before SCRCON, which reads the screening
 * through a pointer.
 */
#include "bandmode/setup_structure_constants.h"

#include "engine/run_stop.h"
#include "keyinput/records.h"
#include "runcontrol/step_gate.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

lattice::Mat3 vectors(const zivazo::Mat3& m) {
    lattice::Mat3 out{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) out[at(i)][at(k)] = m[at(i)][at(k)];
    return out;
}

// The tail energies of every panel (Rydberg).
std::vector<std::vector<lattice::cplx>> tail_energies(const zivazo::IniSettings& ini) {
    std::vector<std::vector<lattice::cplx>> ek;
    for (int p = 0; p < ini.npanel; ++p) {
        // A panel beyond the end of nkap counts as having one tail: with nkap = {3} and two panels
        // the lists hold 3 and 1 energies.
        const int nkap = at(p) < ini.nkap.size() ? ini.nkap[at(p)] : 1;
        std::vector<lattice::cplx> panel;
        for (int k = 0; k < nkap; ++k) panel.push_back(ini.ek(k, p));
        ek.push_back(std::move(panel));
    }
    return ek;
}

}  // namespace

void make_lattice_vectors(zivazo::RunState& run, BandModeRun& d) {
    const auto& ini = d.ini;
    auto abort_poll = [&run] { zivazo::CHECK_ABORT(run); };
    auto& g = d.lattice_geometry;
    // The lists below are filled by push_back, so a second call must start from an empty input or
    // the atoms and sorts would be there twice.
    g = lattice::LatticeInput{};
    g.PAR = ini.par;
    g.A = vectors(d.str.rbas);
    g.B = vectors(d.str.rlat);
    for (const auto& p : d.str.atpos) g.TAU.push_back({p[0], p[1], p[2]});
    g.IS = ini.is;
    for (const auto& s : ini.sorts) {
        g.LMAXB.push_back(s.lmaxb);
        g.LMAXT.push_back(s.lmaxt);
        g.LMAXV.push_back(s.lmaxv);
    }
    g.NVECS = d.str.nvecs;
    g.EVALD = d.str.evald;
    for (int p = 0; p < ini.npanel; ++p) g.NKAP.push_back(at(p) < ini.nkap.size() ? ini.nkap[at(p)] : 1);
    g.XKP = d.kmesh.XKP;
    g.check_abort = abort_poll;
    d.lattice_lists = lattice::VECGEN_ACCURATE(g);
}

void make_structure_constants(zivazo::RunState& run, BandModeRun& d) {
    const auto& ini = d.ini;
    if (static_cast<int>(d.kmesh.XKP.size()) < ini.npanel)
        engine::TERMINATE("The step Strmsh needs the k-points of every panel: " + std::to_string(d.kmesh.XKP.size()) +
                          " lists for " + std::to_string(ini.npanel) + " panels.");
    auto abort_poll = [&run] { zivazo::CHECK_ABORT(run); };
    make_lattice_vectors(run, d);

    lattice::StrmshSetup s;
    // The set-up borrows the geometry and lists owned by d, so neither may be rebuilt until STRMSH
    // has returned.
    s.geometry = &d.lattice_geometry;
    s.lists = &d.lattice_lists;
    s.lmto = ini.lmto;
    s.NDIV = d.kmesh.NDIV;
    s.NDIC = d.kmesh.NDIC;
    s.EK = tail_energies(ini);
    s.XKP = d.kmesh.XKP;
    s.confile_mode = d.files.status("con");
    s.confile = d.files.path("con");
    s.madelung = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".mad");
    d.madelung_file = s.madelung.string();
    s.check_abort = abort_poll;
    s.memory = &run.files.memory;
    s.owner = d.cache_owner;
    lattice::STRMSH_TAILCHK(s);
    d.confile_mode = lattice::STRMSH(s);
}

void make_screened_constants(zivazo::RunState& run, BandModeRun& d) {
    const auto& ini = d.ini;
    std::vector<lattice::ScreeningSort> sorts;
    for (int s = 0; s < ini.nsort; ++s) {
        const auto& so = ini.sorts[at(s)];
        sorts.push_back({d.radii.SASA[at(s)], d.radii.SMT[at(s)], so.lmaxb, so.lmaxt, so.lmaxv});
    }
    const auto ek = tail_energies(ini);
    d.screening = lattice::ALPCON(sorts, ek, ini.par, ini.lmto, [&run] { zivazo::CHECK_ABORT(run); });

    lattice::ScrconSetup s;
    s.PAR = ini.par;
    // Radius of the sphere with the volume of the whole cell, not of one atom: a volume of 4 pi /
    // 3 gives 1.
    s.WSR = std::cbrt(3.0 * d.str.volume / (4.0 * std::numbers::pi));
    for (const auto& p : d.str.atpos) s.TAU.push_back({p[0], p[1], p[2]});
    s.IS = ini.is;
    for (int i = 0; i < ini.nsort; ++i) {
        const auto& so = ini.sorts[at(i)];
        std::string label = so.name;
        // Makes the label exactly ten characters, padding a short name with blanks and cutting a
        // long one.
        label.resize(10, ' ');
        const double rloc = at(i) < d.env.RLOC.size() ? d.env.RLOC[at(i)] : so.rloc;
        s.sorts.push_back({so.lmaxb, so.lmaxt, d.radii.SMT[at(i)], rloc, label});
    }
    s.clusters = &d.env;
    s.screening = &d.screening;
    // Only the first panel's tail energies are screened here, although ALPCON above took those of
    // every panel.
    s.EK = ek.empty() ? std::vector<lattice::cplx>{} : ek[0];
    s.lmto = ini.lmto;
    s.mode = d.files.status("ftr");
    s.ftrfile = d.files.path("ftr");
    s.gaunt = &d.gaunt.GAUNT;
    s.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
    s.memory = &run.files.memory;
    s.owner = d.cache_owner;
    d.screened = lattice::SCRCON(s);
    // The kept copy still points into d and run, and its abort poll refers to run, so both must
    // stay in place while it is used.
    d.screening_step = s;
}

}  // namespace bandmode
