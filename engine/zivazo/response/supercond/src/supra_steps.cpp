/*
 * Runs the output steps in a fixed order and ends the run as soon as the requested level is
 * reached. Each stage hands its result on through local variables: the spectrum from OmegaQ feeds
 * all later steps, the coupling width feeds EliFun, and the transport result feeds SpeFun and
 * ElrRes. Control does not come back to the caller, because every path finishes in end_run.
 */
#include "supercond/supra_steps.h"

#include "engine/run_stop.h"
#include "runcontrol/print_heading.h"
#include "runcontrol/run_state.h"
#include "runcontrol/step_gate.h"

namespace supercond {

namespace {

// The end of the run.  Files whose q-vector is not the mesh point they stand
// for were read on (as their warnings said) and entered the sums: the
// results do not belong to the mesh, and the run ends with status 3.
[[noreturn]] void end_run(zivazo::RunState& run, const SupraState& st, const std::string& heading) {
    // With no mismatched file the run ends inside this call; the warning below is reached only
    // with at least one name to list.
    if (st.mismatched_files.empty()) zivazo::PRINT_HEADING(run, heading);
    std::string names;
    for (const std::string& n : st.mismatched_files) names += (names.empty() ? "" : ", ") + n;
    engine::warning_from("SUPRA", {std::to_string(st.mismatched_files.size()) +
                                       " PHNFILE/EPIFILE read with a q-vector that is not their mesh point (Q-POINTS "
                                       "MISMATCH above): " + names + ";",
                                   "they entered the sums, which therefore do not belong to the q-mesh."});
    zivazo::PRINT_HEADING(run, heading, engine::StopKind::not_converged);
}

}  // namespace

void SUPRA_STEPS(zivazo::RunState& run, const SupraState& st, SupraWriterUnits& wu) {
    const auto& table = run.files.output_units;
    auto print = [&run](const std::string& line) { zivazo::print_line(run, line); };
    // The work runs only if STEP_GATE lets the name through. Results are declared outside the
    // steps because later lambdas read them; after a closed gate they keep their
    // default-constructed state.
    auto step = [&run](std::string_view name, auto&& work) {
        if (zivazo::STEP_GATE(run, name)) zivazo::timed_step(run, name, work);
    };
    if (st.level == 0) end_run(run, st, "Lift=0");
    step("SetFat", [&] {
        SUP_FATFILE(st.fat, st.natom, st.qpoint, st.D, st.coupling, st.sup, table, st.files[FAT], print);
    });
    if (st.level == 1) end_run(run, st, "Lift=1");

    PhononSpectrum spectrum;
    step("OmegaQ", [&] {
        spectrum = SUP_WRIOMG(st.natom, st.qpoint, st.D, st.coupling.mass, st.files[OMG], table, wu.omg, print);
    });
    step("PhnDos", [&] { SUP_WRIPDS(spectrum, st.mesh, st.group, st.sorts, st.files[PDS], table, wu.pds); });
    step("FreEnr", [&] {
        std::vector<PhononMode> modes;
        // Flattens the table to one entry per mode, each carrying its q-point's weight: 2 atoms
        // and 10 q-points give 60 entries. q counts from 0 here but omega_at counts from 1.
        for (std::size_t q = 0; q < st.weight.size(); ++q)
            for (int l = 1; l <= 3 * st.natom; ++l) modes.push_back({st.weight[q], spectrum.omega_at(l, static_cast<int>(q) + 1)});
        SUP_WRIFRE(modes, 3 * st.natom, st.files[FRE], table, wu.fre, print);
    });
    if (st.level == 2) end_run(run, st, "Lift=2");

    CouplingResult width;
    // SUP_WIDTH has to come first, since both files are written from its result.
    step("PhnLwd", [&] {
        width = SUP_WIDTH(spectrum, st.coupling, st.sup, table, wu.lwd, print);
        write_linewidth_file(spectrum, st.coupling, width, st.files[LWD], table, wu.lwd);
        write_coupling_cell_file(st.coupling, width, st.cell, st.files[LAM]);
    });
    step("EliFun", [&] { SUP_WRIELI(spectrum, st.mesh, width, st.coupling, st.sup.dos, st.files[ELI], table, wu.eli); });
    TransportResult transport;
    step("TraLwd", [&] { transport = SUP_WRITRA(spectrum, st.transport, st.sup, st.files[TRA], table, wu.tra, print); });
    step("SpeFun", [&] { SUP_WRISPE(spectrum, st.mesh, transport, st.sup, st.files[SPE], table, wu.spe); });
    step("ElrRes", [&] {
        const double V = st.sup.vel[0] + st.sup.vel[1] + st.sup.vel[2];
        SUP_WRIRES(spectrum, st.transport, transport, V, st.volume, st.files[RES], table, wu.res, print);
    });
    end_run(run, st, "Finished");
}

}  // namespace supercond
