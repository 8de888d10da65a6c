#include "phonons/phonon_mode.h"

#include "engine/run_stop.h"
#include "runcontrol/run_state.h"
#include "settings/readini.h"
#include "structure/read_str.h"

namespace phonons {

void PHN_SETUP(zivazo::RunState& run, PhononRun& d) {
    PHN_CTRLINF(run.INPINFO, run.RUNMODE, d.control);
    zivazo::READINI(run, d.ini);
    zivazo::StructureFiles sf;
    sf.project = run.project;
    sf.INPINFO = run.INPINFO;
    sf.str_prefix = run.files.STR_PREFIX;
    zivazo::READSTR(sf, {d.ini.natom, d.ini.par}, d.str);
    supercond::READLRT(run, d.ini, d.control.MODE, d.lrt);
    run.lift = d.ini.lift;
    // The task string selects among the perturbations of the phonon scheme:
    // one table entry per polarization and atom.
    const auto& it = d.lrt.iter;
    if (d.lrt.scheme != supercond::LRT_PHONONS || it.ncomp != 3 || it.nptb != d.ini.natom)
        engine::TERMINATE("The phonon run needs LRTFILE (in INPINFO) with scheme=phonons.");
    d.ptbtask = {d.ini.natom, it.niter};
    RunTask(d.control, d.ptbtask);
    d.lrt.iter.niter = d.ptbtask.iterations;
    PHN_STORAGE(run, d.control, d.ini, d.lrt, d.ptbtask, d.files);
    d.lrt.iter.niter = d.ptbtask.iterations;
}

void PHONON_DRIVER(zivazo::RunState& run) {
    PhononRun d;
    PHN_SETUP(run, d);
    // The pass's own pieces, the DynMat step and the band terms that join
    // them are built; the response loop that gives the pass its first-order
    // densities (and runs DelPot and ScrPot) is not.
    engine::TERMINATE(
        "The phonon response pass is not available in this build; missing: the response loop (BND_RESPONSE) that "
        "gives the pass its first-order densities.");
}

}  // namespace phonons
