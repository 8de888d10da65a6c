#include "magnonmode/magnon_setup.h"

#include "engine/run_stop.h"
#include "hubfile/hub_state.h"
#include "hubfile/read_hub.h"
#include "phononmode/phonon_response.h"
#include "phononmode/rational_self_energy.h"
#include "runcontrol/control_file.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "supercond/linear_response_settings.h"
#include "supercond/response_frame.h"

#include <charconv>
#include <string>
#include <system_error>

namespace magnonmode {

namespace {

bool names(const std::string& inpinfo, const char* code) { return inpinfo.find(code) != std::string::npos; }

// The band mode's file table as the set-up steps and the ground state read
// it: INIFILE and STRFILE, the input files INPINFO names, HUBFILE and
// CONFILE as the magnon file plan settled them, the stored ground-state
// density (read, never written), the band pass's PSIFILE and PSKFILE
// switches and the run's scratch names.
void band_file_table(const zivazo::RunState& run, MagnonModeRun& m) {
    const std::string project = zivazo::trimmed(run.project);
    bandmode::BandRunFiles& t = m.d.files;
    t = {};
    for (const char* code : {"ini", "str", "scs", "pnt"})
        t.kinds[code] = {project + "." + code, names(run.INPINFO, code) ? 2 : 0};
    t.kinds["hub"] = {m.files.hub, m.files.HUBFLAG};
    t.kinds["con"] = {m.files.con, m.files.CONFLAG};
    // The run's copy of the starting density is scratch: the ground state's
    // density file (project.scf) stays as that run left it.
    t.kinds["scf"] = {zivazo::scratch_file_name(run.files.SCRATCH_DIR, project, ".lrscf"), 0};
    t.kinds["psi"] = {project + ".psi", m.files.psi_switch};
    t.kinds["psk"] = {project + ".psk", m.files.psk_switch};
    t.scratch = m.files.scratch;
}

// Whether the task letters ask for a field that flips the spin: m or p of
// the basis mnpv, x or y of xyzv, any of a, b, c.
bool transverse_fields(const supercond::MagnonControl& c) {
    switch (c.pol_basis) {
        case 2: return c.flags[0] || c.flags[1];
        case 3: return c.flags[0] || c.flags[1] || c.flags[2];
        default: return c.flags[0] || c.flags[2];
    }
}

// The q-point number and the frequency of the RUNMODE line, checked where
// the line's source is known; the response steps read them again later.
void check_control_values(const zivazo::RunState& run, const supercond::MagnonControl& c) {
    const std::string source = zivazo::control_source(run);
    const std::string q = zivazo::trimmed(c.Qvector);
    int iq = 0;
    const auto [qend, qec] = std::from_chars(q.data(), q.data() + q.size(), iq);
    if (q.empty() || qec != std::errc() || qend != q.data() + q.size() || iq < 1)
        engine::stop_in("MAG_SETUP",
                        {"RUNMODE field Qvector = \"" + q + "\" of " + source + ":",
                         "the q-points of PNTFILE are numbered from 1; give the number of the q-point."},
                        "<PHONONS>:: the q-point label \"" + q + "\" is not a positive integer!");
    const std::string w = zivazo::trimmed(c.OmegaHi);
    int mev = 0;
    const auto [wend, wec] = std::from_chars(w.data(), w.data() + w.size(), mev);
    if (c.OmegaHi.empty() || c.OmegaHi[0] == ' ' || w.empty() || wec != std::errc() || wend != w.data() + w.size())
        engine::stop_in("MAG_SETUP",
                        {"RUNMODE field OmegaHi = \"" + w + "\" of " + source + ":",
                         "the frequency of the response is an integer number of meV (0 for the static response)."},
                        "<MAGNONS>:: OmegaHi \"" + c.OmegaHi + "\" is not an integer in meV!");
}

}  // namespace

void MAG_SETUP(zivazo::RunState& run, MagnonModeRun& m) {
    bandmode::SetupSteps steps = bandmode::band_setup_steps();
    steps[0].work = {};  // MakeATM: no ATMFILE in this mode
    for (std::size_t k : {9u, 12u, 14u}) steps[k].name = {};  // MakeENV, ReadHOP, MakeUPG are not steps here
    bandmode::SetupInputPhase phase;
    phase.gated = false;
    phase.control_strings = [&m](zivazo::RunState& r) {
        supercond::MAG_CTRLINF(r.INPINFO, r.RUNMODE, m.control, zivazo::control_source(r));
        check_control_values(r, m.control);
    };
    phase.mode_file = [&m](zivazo::RunState& r, bandmode::BandModeRun& d) {
        supercond::READLRT(r, d.ini, m.control.MODE, d.lrt);
        supercond::check_response_frame(r, d.ini);
        if (d.lrt.scheme != supercond::LRT_MAGNONS) {
            const std::string lrtfile = zivazo::file_name(r.project, "lrt");
            const char* found = d.lrt.scheme == supercond::LRT_PHONONS  ? "scheme = phonons"
                                : d.lrt.scheme == supercond::LRT_LRTSCF ? "scheme = lrtscf"
                                : names(r.INPINFO, "lrt")               ? "no LRTFILE read"
                                                                        : "no lrt in INPINFO";
            engine::stop_in("MAG_SETUP",
                            {std::string("LRTFILE ") + lrtfile + ": " + found +
                                 (d.lrt.scheme == supercond::LRT_PHONONS
                                      ? " (the preset when <SECTION=CTRL> gives no scheme: a file cut short?)"
                                      : "") +
                                 ".",
                             "Give scheme=magnons in <SECTION=CTRL> of the LRTFILE, and lrt in INPINFO."},
                            "The magnon run needs LRTFILE (in INPINFO) with scheme=magnons.");
        }
        supercond::MAG_RUNTASK(m.control, d.ini.nspin, d.ini.norbs, d.lrt, "INIFILE " + zivazo::trimmed(d.ini.ini_name));
        // The density runs' band sums take no frequency below zero and stop
        // on one in their first k-point; the run stops with their message
        // here, before any band pass.  The interaction-matrix task forms no
        // band sums and takes any.
        if (m.control.MODE != 5 && phononmode::magnon_omega_hi(m.control.OmegaHi) < 0.0)
            engine::stop_in("MAG_SETUP", {"RUNMODE field OmegaHi = " + zivazo::trimmed(m.control.OmegaHi) +
                                              " meV is below frequency zero, which the band sums of the response",
                                          "(LRT_DTOSPAR) do not take; give 0 or more in " + zivazo::control_source(r) +
                                              "."},
                            "<LRT_DTOSPAR>: Omega<0 not ready");
        // The transverse fields turn the spin.  A turned spin is in the
        // basis only when both spins have the same radial functions, the
        // spin-averaged spherical potential's (radpot = RelaxP); each spin's
        // own (Relax, or a stored potential, Froze) cannot carry it, and
        // the rotation of the moment at q = 0 (chi = M/B in a field B along
        // it) comes out about 10 % short on iron, with a gap at B = 0.
        if (d.ini.norbs == 2) {
            if (transverse_fields(m.control) && d.ini.radpot != 1)
                engine::TERMINATE("<MAG_SETUP>:: the transverse fields (RUNMODE task letters m and p, x and y, a, b "
                                  "and c) with INIFILE " +
                                  zivazo::trimmed(d.ini.ini_name) + " key radpot = " +
                                  (d.ini.radpot == 0 ? "Froze" : "Relax") +
                                  ": each spin's own radial functions cannot carry a turned spin (the moment's "
                                  "rotation in a field comes out short, with a gap at zero field); give radpot = "
                                  "RelaxP, the radial functions of the spin-averaged potential for both spins.");
        }
    };
    phase.storage = [&m](zivazo::RunState& r, bandmode::BandModeRun& d, const bandmode::BandStorageInputs&, int& lift) {
        r.lift = lift;
        supercond::MAG_STORAGE(r, m.control, d.ini, d.lrt, m.files);
        supercond::require_stored_density(r);
        band_file_table(r, m);
        r.scratch.add(1, d.files.path("scf"));
        d.response_start = true;
        // All bands of panel 1 take part unless the run only gathers the
        // interaction matrices.
        if (m.files.open_band_window) d.window = {1, d.window.nband, d.window.nband, d.window.nband};
        lift = r.lift;
    };
    bandmode::SCF_SETUP(run, m.d, steps, phase);
    // Under rat-dmft the fields act on the band states of the correlated
    // shells' static self-energy, as the phonon run's displacements do.
    phononmode::bind_rational_self_energy(m.d, "MAG_SETUP", "magnon");
}

}  // namespace magnonmode
