// The settings files of the linear-response and supra runs of a two-atom
// cell: the input is read as LRTFILE (for run task 1 and for run task 4,
// which take the dynamical-matrix code and the iteration count different
// ways) and as SUPFILE on a 4 x 4 x 2 q-mesh.  A file read whole is
// rewritten with its labels, so each read starts from the input again.
#include "fuzz_support.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "supercond/linear_response_settings.h"
#include "supercond/supra_settings.h"

namespace {

zivazo::IniSettings two_atom_cell() {
    zivazo::IniSettings ini;
    ini.natom = 2;
    ini.is = {1, 1};
    ini.sorts.resize(1);
    ini.niter1 = 15;
    ini.admix1 = 0.25;
    ini.lift = 3;
    ini.frcpul = 7;
    ini.ndiv = {8, 8, 8};
    ini.weight_mesh = {16, 16, 16};
    return ini;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static zivazo::RunState run = [] {
        zivazo::RunState r;
        zivazo::SET_DEFAULTS(r.files);
        zivazo::INIT_FILE_GROUPS(r.files);
        r.project = (fuzzing::work_dir() / "case").string();
        r.INPINFO = "ini+str+lrt+sup";
        r.INPINFO.resize(130, ' ');
        return r;
    }();
    for (const int task : {1, 4}) {
        fuzzing::write_input("case.lrt", data, size);
        fuzzing::run_reader([&] {
            zivazo::IniSettings ini = two_atom_cell();
            int run_task = task;
            supercond::LinearResponseSettings lrt;
            supercond::READLRT(run, ini, run_task, lrt);
        });
    }
    fuzzing::write_input("case.sup", data, size);
    fuzzing::run_reader([&] {
        zivazo::IniSettings ini = two_atom_cell();
        int kind = 3;
        supercond::SuperconductivitySettings sup;
        supercond::SUP_READSUP(run, {4, 4, 2}, ini, kind, sup);
    });
    return 0;
}
