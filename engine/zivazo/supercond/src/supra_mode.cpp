#include "supercond/supra_mode.h"

#include "engine/run_stop.h"
#include "runcontrol/run_state.h"
#include "settings/readini.h"
#include "structure/read_str.h"

namespace supercond {

void SUP_SETUP(zivazo::RunState& run, SupraRun& d) {
    SUP_CTRLINF(run.INPINFO, run.RUNMODE);
    zivazo::READINI(run, d.ini);
    zivazo::StructureFiles sf;
    sf.project = run.project;
    sf.INPINFO = run.INPINFO;
    sf.str_prefix = run.files.STR_PREFIX;
    zivazo::READSTR(sf, {d.ini.natom, d.ini.par}, d.str);
    READLRT(run, d.ini, d.run_task, d.lrt);
    // The fat-band task file is read with the k-mesh step, which this build
    // does not hold yet; asking for FATFILE stops there.
    d.level = SUP_STORAGE(run, d.files, {});
    d.ini.lift = run.lift = d.level;
}

void SUPRA_DRIVER(zivazo::RunState& run) {
    SupraRun d;
    SUP_SETUP(run, d);
    engine::TERMINATE(
        "The supra set-up after the storage step (space group, PNTFILE, SUPFILE, k-mesh, PHNFILE, EPIFILE) "
        "is not available in this build.");
}

}  // namespace supercond
