/*
 * Reads the inputs of a magnon run in the order in which they depend on each other, then ends the
 * run. INIFILE supplies natom and par to the structure reader, and the task list needs spin and
 * orbital settings from INIFILE as well as the LRTFILE settings.
 */
#include "supercond/magnon_mode.h"

#include "engine/run_stop.h"
#include "runcontrol/run_state.h"
#include "supercond/response_frame.h"
#include "settings/readini.h"
#include "structure/read_str.h"

namespace supercond {

void MAG_SETUP(zivazo::RunState& run, MagnonRun& d) {
    MAG_CTRLINF(run.INPINFO, run.RUNMODE, d.control);
    zivazo::READINI(run, d.ini);
    zivazo::StructureFiles sf;
    sf.project = run.project;
    sf.INPINFO = run.INPINFO;
    sf.str_prefix = run.files.STR_PREFIX;
    zivazo::READSTR(sf, {d.ini.natom, d.ini.par}, d.str);
    READLRT(run, d.ini, d.control.MODE, d.lrt);
    check_response_frame(run, d.ini);
    run.lift = d.ini.lift;
    MAG_RUNTASK(d.control, d.ini.nspin, d.ini.norbs, d.lrt);
    MAG_STORAGE(run, d.control, d.ini, d.lrt, d.files);
}

void MAGNON_DRIVER(zivazo::RunState& run) {
    MagnonRun d;
    MAG_SETUP(run, d);
    engine::TERMINATE("The magnon response pass is not available in this build.");
}

}  // namespace supercond
