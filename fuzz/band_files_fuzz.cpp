// Stored-band files of the fat-band layout: the input is read as an ENRFILE
// (one record group per k-point) and as a POLFILE (one block of k-point
// records per frequency) of two atoms of one sort with s and p orbitals,
// two spins, three bands and three points of the mesh for weights; then as
// the control part of the older engine's GRFFILE and of its ODFFILE, and as
// its DOSFILE, FRSFILE and FATFILE.
#include "bands/band_file_reader.h"
#include "control/band_files.h"
#include "fuzz_support.h"

#include <cmath>

namespace {

bands::BandFileRun small_run(const std::string& label, const std::string& name) {
    bands::BandFileRun r;
    r.routine = "FUZZ_" + label;
    r.label = label;
    r.value = name;
    r.project = "case";
    r.folder = fuzzing::work_dir();
    r.natom = 2;
    r.nsort = 1;
    r.nspin = 2;
    r.norbs = 1;
    r.is = {1, 1};
    r.lmaxb = {1};
    r.natsort = {2};
    r.nkapp1 = 2;
    r.nband = 3;
    r.kptw = {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}};
    return r;
}

// Every value a record hands over is read, as the k-sum's tables would.
void touch(const bands::BandRecord& r) {
    static volatile double sink = 0.0;
    for (double v : r.values) sink = sink + (std::isfinite(v) ? v : 0.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::write_input("case.enr", data, size);
    fuzzing::run_reader([] { bands::read_band_files(small_run("ENRFILE", "case.enr"), {}, touch); });
    fuzzing::write_input("case.pol", data, size);
    fuzzing::run_reader([] {
        bands::BandFileLayout layout;
        layout.poles = true;
        // A grid of four Matsubara-like frequencies.
        layout.frequency = [](std::complex<double> w) {
            for (int i = 0; i < 4; ++i)
                if (std::abs(w - std::complex<double>(0.0, 0.01 * (2 * i + 1))) <= 1e-6) return i;
            return -1;
        };
        bands::read_band_files(small_run("POLFILE", "case.pol"), layout, touch);
    });
    const std::string grf = fuzzing::write_input("case.grf", data, size);
    fuzzing::run_reader([&] {
        taskfiles::TaskShared shared;
        taskfiles::GreenTaskSettings green;
        devuzu6::READGRF_CTRL(grf, shared, green);
    });
    const std::string odf = fuzzing::write_input("case.odf", data, size);
    fuzzing::run_reader([&] {
        static volatile int sink = 0;
        sink = sink + devuzu6::READODF_NENR(odf);
    });
    taskfiles::TaskReadContext ctx;
    ctx.ndiv = {4, 4, 4};
    const std::array<int, 3> ndic{2, 2, 2};
    const std::string dos = fuzzing::write_input("case.dos", data, size);
    fuzzing::run_reader([&] {
        bandmode::BandTaskSettings task;
        devuzu6::READDOS_CTRL(dos, ctx, ndic, task);
    });
    const std::string frs = fuzzing::write_input("case.frs", data, size);
    fuzzing::run_reader([&] {
        bandmode::BandTaskSettings task;
        devuzu6::READFRS_CTRL(frs, ctx, ndic, task);
    });
    const std::string fat = fuzzing::write_input("case.fat", data, size);
    fuzzing::run_reader([&] {
        bandmode::BandTaskSettings task;
        devuzu6::READFAT_CTRL(fat, ctx, task);
    });
    return 0;
}
