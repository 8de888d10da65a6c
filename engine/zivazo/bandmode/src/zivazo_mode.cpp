/*
 * Drives one band-mode run: the set-up reads control, settings and structure data into a
 * BandModeRun, settles storage and window, echoes the input and then works through a table of
 * named steps. The driver next picks a loop by the method number read from the settings. The steps
 * and loop callbacks built here are stubs that stop the run with a message when called, so
 * building a table costs nothing and a stop comes only when control reaches a stub. RunState and
 * BandModeRun carry all results between the stages, which makes the call order in the set-up
 * binding.
 */
#include "bandmode/zivazo_mode.h"

#include "bandmode/control_strings.h"
#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "keyinput/records.h"
#include "runcontrol/step_gate.h"
#include "settings/readini.h"
#include "structure/echo_str.h"
#include "structure/read_str.h"

#include <string>
#include <vector>

namespace bandmode {

namespace {

[[noreturn]] void not_available(std::string_view what) {
    // The argument must read as the subject of the sentence, as in "The band pass BND_BANDS is not
    // available in this build."
    engine::TERMINATE(std::string(what) + " is not available in this build.");
}

std::function<void(zivazo::RunState&, BandModeRun&)> missing_step(std::string_view name) {
    return [name](zivazo::RunState&, BandModeRun&) { not_available("The set-up step " + zivazo::trimmed(name)); };
}

// The callback keeps a view and not a copy, so the text must outlive it; the callers here pass
// string literals.
std::function<void()> missing(std::string_view what) {
    return [what] { not_available(what); };
}

bool in_inpinfo(const zivazo::RunState& run, std::string_view code) {
    // The search works on a copy, so it cannot alter run.INPINFO.
    std::string copy = run.INPINFO;
    int found = 0;
    kernels::CUT_CHAR(found, copy, static_cast<int>(copy.size()), code, static_cast<int>(code.size()));
    return found != 0;
}

// READLRT: the linear-response settings, read only when INPINFO names them.
void READLRT(const zivazo::RunState& run) {
    if (in_inpinfo(run, "lrt")) not_available("The linear-response input (LRTFILE)");
}

BandStorageInputs storage_inputs(const BandModeRun& d) {
    BandStorageInputs in;
    in.lmto = d.ini.lmto;
    // Only the first mesh component goes in here, while the task context below takes ndiv whole.
    in.ndiv1 = d.ini.ndiv[0];
    in.ndiw1 = d.ini.weight_mesh[0];
    TaskReadContext& c = in.task_context;
    c.method = d.ini.method;
    c.window = d.ini.window;
    c.ndiv = d.ini.ndiv;
    c.ndivdir = d.ini.ndivdir;
    c.norbs = d.ini.norbs;
    c.btoa = d.str.btoa;
    c.ctoa = d.str.ctoa;
    c.strninv = d.str.strninv;
    // The stop is deferred until the scheme is asked for. The lambda has no return statement, so
    // without the explicit int its type would be deduced as void.
    in.hub_scheme = [] () -> int { not_available("Correlated-electron input (HUBFILE) in the band mode"); };
    return in;
}

std::vector<SymmetryLine> structure_lines(const zivazo::StructureRecord& str) {
    std::vector<SymmetryLine> lines;
    for (const auto& d : str.dirs) lines.push_back({d.points[0], d.points[1], d.labels[0], d.labels[1]});
    return lines;
}

void fill_heading(zivazo::RunState& run, const BandModeRun& d) {
    auto& h = run.heading;
    h.lattice_parameter = d.ini.par;
    h.b_over_a = d.str.btoa;
    h.c_over_a = d.str.ctoa;
    // Clearing first keeps a repeated call from listing the sorts twice.
    h.sorts.clear();
    for (const auto& s : d.ini.sorts) h.sorts.push_back({s.smts, {s.lmaxv, s.lmaxt, s.lmaxb}, s.lrtv != 0, s.name});
    h.xc_code = d.ini.lda;
    h.gradient_code = d.ini.gga;
    h.relativity_code = d.ini.norbs;
    h.spin_code = d.ini.nspin;
}

}  // namespace

SetupSteps band_setup_steps() {
    SetupSteps steps{{{"MakeATM", {}}, {"MakeGRP", {}}, {"MakeSYM", {}}, {"MakeSMT", {}}, {"MakeFFT", {}},
                      {"MakePLW", {}}, {"MakeSCF", {}}, {"MakeHAN", {}}, {"MakeTEI", {}}, {"MakeENV", {}},
                      {"MakeTTR", {}}, {"ReadHUB", {}}, {"ReadHOP", {}}, {"ReadPNT", {}}, {"MakeUPG", {}}}};
    // Each stub names its own step, so the first step that the gate lets through ends the run with
    // that name in the message.
    for (auto& s : steps) s.work = missing_step(s.name);
    return steps;
}

// READINI must come before READSTR, which takes the atom count and lattice parameter from d.ini.
// The steps run last, in table order, on the completed data.
void SCF_SETUP(zivazo::RunState& run, BandModeRun& d, const SetupSteps& steps) {
    // Comes first so that the structure reader and READLRT see INPINFO as this call leaves it.
    BND_CTRLINF(run.INPINFO, run.RUNMODE);
    zivazo::READINI(run, d.ini);
    zivazo::StructureFiles sf;
    sf.project = run.project;
    sf.INPINFO = run.INPINFO;
    sf.str_prefix = run.files.STR_PREFIX;
    zivazo::READSTR(sf, {d.ini.natom, d.ini.par}, d.str);
    READLRT(run);

    const auto& orb = d.ini.orbitals;
    // Only entry 0 of the orbital lists supplies the window; with no entries, d.window goes to
    // BND_STORAGE as it stands.
    if (!orb.nbdim.empty())
        d.window = FermiWindow{orb.nbmin[0], orb.nbmax[0], orb.nbwin[0], orb.nbdim[0]};
    // Has to be filled before BND_STORAGE, which receives d.task.
    d.task.dirs = structure_lines(d.str);
    int lift = d.ini.lift;
    BND_STORAGE(run, storage_inputs(d), d.window, d.task, lift, d.files);
    // The settings keep their own copies of the run level and the window,
    // which the cross-checks and the echo read.
    d.ini.lift = run.lift = lift;
    // The same guard as above keeps index 0 valid. The window's dimension is not copied back to
    // nbdim.
    if (!orb.nbdim.empty()) {
        d.ini.orbitals.nbmin[0] = d.window.nbfirst;
        d.ini.orbitals.nbmax[0] = d.window.nblast;
        d.ini.orbitals.nbwin[0] = d.window.nbcross;
    }
    zivazo::TESTINP(d.ini);
    zivazo::ECHO_INIFILE(run, d.ini);
    std::vector<std::string> atom_sorts;
    // One name per atom, not per sort: two atoms of sort 0 give its name twice. sort_of must yield
    // a zero-based index into d.ini.sorts.
    for (int a = 0; a < d.ini.natom; ++a) atom_sorts.push_back(d.ini.sorts[static_cast<std::size_t>(d.ini.sort_of(a))].name);
    zivazo::ECHO_STRFILE(d.str, atom_sorts, run.print_unit());
    fill_heading(run, d);

    for (const auto& step : steps) {
        if (!zivazo::STEP_GATE(run, step.name)) continue;
        zivazo::timed_step(run, step.name, [&] {
            // Calling an empty std::function would throw, so a step without work passes through
            // the timing and does nothing.
            if (step.work) step.work(run, d);
        });
    }
}

LmtLoopSteps band_loop_steps(zivazo::RunState&, BandModeRun&) {
    LmtLoopSteps s;
    s.strmsh = missing("The structure-constant step Strmsh");
    s.scrcon = missing("The screened-constant step Scrcon");
    s.ldiagavg_setup = missing("The local-matrix averaging SCF_LDIAGAVG");
    // Callbacks that take arguments or return a value are written out, since missing() yields only
    // the void() form.
    s.read_density = [](int) { not_available("The density read-back RHOFILES of the loop"); };
    s.full_pot = missing("The potential step FullPOT");
    s.bands = missing("The band pass BND_BANDS");
    // The task and correlated steps have nothing to do here: their task
    // files and HUBFILE are refused at set-up in this build.
    s.full_rho = missing("The density step FullRHO");
    s.ren_cor = missing("The core renormalisation RenCOR");
    s.response = [](int) { not_available("The response step BND_RESPONSE"); };
    s.write_potential = missing("The potential write-back POTFILES");
    s.energy = [] () -> bool { not_available("The Energy step BND_ENERGY"); };
    s.mix = [](int, bool) -> bool { not_available("The density mixing MIXROB"); };
    s.write_density = missing("The density write-back RHOFILES");
    return s;
}

void ZIVAZO_DRIVER(zivazo::RunState& run) {
    BandModeRun data;
    SCF_SETUP(run, data, band_setup_steps());
    // The method is known only after SCF_SETUP has filled data.ini.
    switch (data.ini.method) {
        case 1:
        case 2:
            BND_LMTSCF(run, data.ini.niter1, band_loop_steps(run, data));
        case 3:
            not_available("The exact-diagonalisation step EXD_DRIVER");
        case 4:
            not_available("The tight-binding SCF loop BND_FTBSCF");
        default:
            return;  // no loop for this method: the run ends without the stop line
    }
}

}  // namespace bandmode
