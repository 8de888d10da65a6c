// The control file and the control lines: VEKINP reads the three lines
// (project, INPINFO, RUNMODE), then every parser a run hands them to reads
// its own copy: the choice of the run mode, the band mode's code lists of
// both engines, the phonon mode's fields (q-point label, upper frequency,
// task string and its perturbations, e.g. "fstart+1+0.5thz+all") and the
// magnon mode's (Qvector, OmegaHi, PTBtask and RunTask, e.g.
// "fstart+1+0+all+").  A stop naming the string is the sound end.
#include "fuzz_support.h"

#include "bandmode/control_strings.h"
#include "control/streams.h"
#include "phononmode/phonon_response.h"
#include "phonons/phonon_control.h"
#include "runcontrol/control_file.h"
#include "runcontrol/mode_choice.h"
#include "runcontrol/run_state.h"
#include "supercond/linear_response_settings.h"
#include "supercond/magnon_control.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A write that would make the seeds (SORVANE_FUZZ_SEEDS): one control file
// per line pair a run of each mode takes.
void write_seeds() {
    const char* dir = std::getenv("SORVANE_FUZZ_SEEDS");
    if (dir == nullptr) return;
    const char* lines[][2] = {
        {"ini+str+scs", "scf"},
        {"ini+str+scs", "con+dos+fat"},
        {"ini+str+scs+lrt+pnt", "phonons fstart+1+0.5thz+all"},
        {"ini+str+scs+lrt+pnt", "phonons rstart+2+12mev+1,2"},
        {"ini+str+scs+lrt+pnt", "magnons fstart+1+0+all+nv"},
        {"ini+str+scs+hub+lrt+pnt", "magnons fstart+1+5mev+2+mnpzz"},
        {"ini+str+scs+lrt", "magnons eeimat+1+0+all+"},
        {"ini+mdl", "imw"},
        {"ini+str+hop+hub", "scf"},
    };
    int n = 0;
    for (const auto& l : lines)
        std::ofstream(std::string(dir) + "/control_" + std::to_string(++n) + ".ctr") << "case\n" << l[0] << "\n" << l[1] << "\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    write_seeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.ctr", data, size);
    zivazo::RunState run;
    run.files.CONTROL_NAME = path;
    run.files.INPUT_UNIT = zivazo::CONTROL_UNIT;
    bool read = false;
    fuzzing::run_reader([&] {
        zivazo::VEKINP(run);
        read = true;
    });
    if (run.control.is_open()) run.control.close();
    if (!read) return 0;

    fuzzing::run_reader([&] {
        std::string runmode = run.RUNMODE;
        zivazo::choose_run_mode(runmode, run.INPINFO, 3);
    });
    fuzzing::run_reader([&] {
        std::string inpinfo = run.INPINFO, runmode = run.RUNMODE;
        bandmode::BND_CTRLINF(inpinfo, runmode);
    });
    fuzzing::run_reader([&] {
        std::string inpinfo = run.INPINFO, runmode = run.RUNMODE;
        bandmode::BND_CTRLINF(inpinfo, runmode, devuzu6::older_control_codes());
    });
    fuzzing::run_reader([&] {
        std::string inpinfo = run.INPINFO, runmode = run.RUNMODE;
        zivazo::choose_run_mode(runmode, inpinfo, 3);
        phonons::PhononControl c;
        phonons::PHN_CTRLINF(inpinfo, runmode, c);
        phononmode::phonon_qpoint_number(c.QVEC);
        phononmode::phonon_omega_hi(c.OMEGAHI);
        phonons::PerturbationTable table{2, std::vector<int>(6, 5)};
        phonons::RunTask(c, table);
    });
    fuzzing::run_reader([&] {
        std::string inpinfo = run.INPINFO, runmode = run.RUNMODE;
        zivazo::choose_run_mode(runmode, inpinfo, 3);
        supercond::MagnonControl c;
        supercond::MAG_CTRLINF(inpinfo, runmode, c, path);
        phononmode::phonon_qpoint_number(c.Qvector);
        if (c.MODE != 5) phononmode::magnon_omega_hi(c.OmegaHi);
        // What the magnon settings file leaves for the run task: the four
        // components -1 ... 2 of three perturbations.
        supercond::LinearResponseSettings lrt;
        lrt.nptb = 3;
        lrt.mymin = -1;
        lrt.mymax = 2;
        lrt.iter.mymin = -1;
        lrt.iter.ncomp = 4;
        lrt.iter.nptb = 3;
        lrt.iter.niter.assign(12, 5);
        supercond::MAG_RUNTASK(c, 2, 2, lrt);
    });
    return 0;
}
