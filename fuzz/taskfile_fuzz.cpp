// The control part of every post-SCF task file (frame, ctrl, k-point and
// weight-file sections): the input is handed to each task's reader in turn,
// the band mode's FATFILE, FRSFILE, DOSFILE, GRFFILE, HYBFILE, IMGFILE,
// OPTFILE, TRAFILE, CHIFILE and TOPFILE, the superconductivity mode's
// FATFILE, the Green-function output of the qmc, atoms and models modes and
// the atoms mode's ADSFILE.
#include "bandmode/task_files.h"
#include "fuzz_support.h"
#include "taskfiles/task_readers.h"

namespace tf = taskfiles;

namespace {

tf::TaskReadContext context() {
    tf::TaskReadContext ctx;
    ctx.ndiv = {8, 8, 8};
    ctx.ndiw = {8, 8, 8};
    return ctx;
}

template <class Read>
void each(Read&& read) {
    fuzzing::run_reader(read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.task", data, size);
    const tf::TaskReadContext ctx = context();
    each([&] {
        tf::TaskShared shared;
        tf::GET_GETFAT(path, ctx, shared);
    });
    each([&] {
        tf::TaskShared shared;
        tf::SUP_GETFAT(path, ctx, shared);
    });
    each([&] {
        bandmode::BandTaskSettings task;
        bandmode::GET_FRSFILE(path, ctx, task);
    });
    each([&] {
        bandmode::BandTaskSettings task;
        bandmode::GET_GETDOS(path, ctx, task);
    });
    each([&] {
        tf::TaskShared shared;
        tf::GreenTaskSettings green;
        tf::GET_GETGRF(path, ctx, shared, green);
    });
    each([&] {
        tf::TaskShared shared;
        tf::GreenTaskSettings green;
        tf::GET_GETHYB(path, ctx, shared, green);
    });
    each([&] {
        tf::TaskShared shared;
        tf::ImageTaskSettings image;
        tf::GET_GETIMG(path, ctx, shared, image);
    });
    each([&] {
        tf::TaskShared shared;
        tf::OpticsTaskSettings optics;
        tf::GET_GETOPT(path, ctx, shared, optics);
    });
    each([&] {
        tf::TaskShared shared;
        tf::TransportTaskSettings transport;
        tf::GET_GETTRA(path, ctx, shared, transport);
    });
    each([&] {
        tf::TaskShared shared;
        tf::ChiTaskSettings chi;
        tf::GETHIQ(path, ctx, shared, chi);
    });
    each([&] {
        tf::TaskShared shared;
        tf::TopologyTaskSettings topology;
        tf::GET_GETTOP(path, ctx, shared, topology);
    });
    each([&] {
        tf::GreenTaskSettings green;
        tf::GreenOutputSettings out;
        tf::RealAxisMesh mesh;
        tf::QMC_READGRF(path, green, out, mesh);
    });
    each([&] {
        tf::GreenTaskSettings green;
        tf::GreenOutputSettings out;
        tf::RealAxisMesh mesh;
        tf::RAT_READGRF(path, tf::GreenOutputInputs{}, green, out, mesh);
    });
    each([&] {
        tf::GreenTaskSettings green;
        tf::GreenOutputSettings out;
        tf::RealAxisMesh mesh;
        tf::MDL_READGRF(path, tf::GreenOutputInputs{0.0, 1}, green, out, mesh);
    });
    each([&] {
        tf::AdsSettings ads;
        tf::INI_GETADS(path, ads);
    });
    return 0;
}
