// The linear-response files: the WGTFILE (its header, checked against a
// run's, and its data records) and the sphere scratch files of the
// perturbation handlers, DROFILES (the DROFILE proper, its iteration work
// file and its symmetrisation file), DSVFILES, the polarizability files of
// one vector (PLZFILE in the spheres, PLSFILE of the plane waves) and the
// plane-wave DPSFILE, all read whole through the handlers' template.  Each
// input is read as every one of them.
#include "fuzz_support.h"
#include "lrt_chi/drofile.h"
#include "lrt_chi/dsvfile.h"
#include "lrt_chi/interstitial_files.h"
#include "lrt_chi/wgtfile.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Two atoms of two sorts, two spins; sort 2 has smaller cut-offs and a
// shorter mesh.
lrt_chi::SphereSizes sizes() {
    lrt_chi::SphereSizes s;
    s.natom = 2;
    s.nsort = 2;
    s.nspin = 2;
    s.sort_of = {1, 2};
    s.lmaxv = {2, 1};
    s.lmaxb = {2, 1};
    s.nrad = {6, 4};
    s.rmesh = {{0, .1, .2, .3, .4, .5, .6}, {0, .1, .2, .3, .4}};
    s.nradmax = 8;
    s.lmaxvmem = 3;
    s.axmag = {{0, 0, 1}, {0, 0, 1}};
    s.plzmax = 3;
    return s;
}

// Four plane waves, two spins.
lrt_chi::PlaneWaveSizes waves() {
    lrt_chi::PlaneWaveSizes w;
    w.nplw = 3;
    w.nplwmem = 3;
    w.gplw = {{0, 0, 0}, {1, 1, 1}, {-1, 1, 1}, {1, -1, 1}};
    w.nspin = 2;
    w.b = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    w.a = w.b;
    return w;
}

constexpr std::array<double, 3> kQ{0.25, 0.0, 0.0};
constexpr int kStates = 2, kLwave = 1;

lrt_chi::WgtHeader run_header() {
    lrt_chi::WgtHeader h;
    h.record_units = static_cast<std::int32_t>(lrt_chi::wgt_record_bytes(kStates, kLwave) / 4);
    h.ndiv = {2, 2, 2};
    h.npts = 2;
    h.filled = 4;
    h.empty = 3;
    h.bands = 6;
    h.h_bands = 6;
    h.broad = 1e-3;
    h.q = kQ;
    h.lattice_constant = 6.8;
    h.reciprocal = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    h.ndiw = {2, 2, 2};
    h.ef = 0.5;
    h.energy_digest = 12345;
    return h;
}

std::map<int, fs::path> dro_names(const fs::path& dir) {
    return {{32, dir / "case.dro"}, {33, dir / "case.dro"}, {31, dir / "case.dro"}};
}

void read_wgtfile(const fs::path& path) {
    bool complete = false;
    if (const auto h = lrt_chi::read_wgt_header(path, &complete)) (void)lrt_chi::first_difference(*h, run_header());
    const lrt_chi::WgtFileReader in(path);
    (void)lrt_chi::first_difference(in.header(), run_header());
    // Records of the length the header gives, capped so one input stays small.
    const std::int64_t reals = std::min<std::int64_t>(static_cast<std::int64_t>(in.header().record_units) / 2, 4096);
    std::vector<double> values(static_cast<std::size_t>(std::max<std::int64_t>(reals, 1)));
    for (std::int64_t record = 2; record <= 5; ++record) in.read(record, values);
}

void read_drofiles(const fs::path& dir) {
    lrt_chi::DroFiles dro(lrt_chi::DroLayout(sizes(), dro_names(dir)));
    dro.layout().q() = kQ;
    for (int unit : {32, 33, 31}) dro.call(unit, 'R', 'A', unit == 32 ? 'A' : ' ');
    dro.call(32, ' ', 'A', 'D');
}

void read_dsvfiles(const fs::path& dir) {
    lrt_chi::DsvFiles dsv(lrt_chi::DsvLayout(sizes(), 2, dir / "case.dro"));
    dsv.layout().q() = kQ;
    dsv.call(36, 'R', 'A', 'A');
    dsv.call(36, ' ', 'A', 'D');
}

void read_plzfiles(const fs::path& dir) {
    lrt_chi::PlzFiles plz(lrt_chi::DroLayout::polarizability(sizes(), {{lrt_chi::DroLayout::kPlzUnit, dir / "case.dro"}}, kQ));
    plz.call(lrt_chi::DroLayout::kPlzUnit, 'R', 'D', 'A');
    plz.call(lrt_chi::DroLayout::kPlzUnit, ' ', 'D', 'D');
}

void read_interstitial_files(const fs::path& dir) {
    lrt_chi::PlsFiles pls(lrt_chi::DpsLayout::polarizability(waves(), {{lrt_chi::DpsLayout::kPlsUnit, dir / "case.dro"}}));
    pls.call(lrt_chi::DpsLayout::kPlsUnit, 'R', 'D', 'A');
    pls.call(lrt_chi::DpsLayout::kPlsUnit, ' ', 'D', 'D');
}

}  // namespace

// With SORVANE_FUZZ_SEEDS set, a WGTFILE and the handlers' files of the
// run above become seeds there.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS");
    if (!seeds) return 0;
    const fs::path dir = fuzzing::work_dir() / "seeds";
    fs::create_directories(dir);
    std::ostringstream sink;
    engine::set_output(&sink);
    try {
        const lrt_chi::WeightRecordLayout layout(kStates, kLwave);
        std::vector<double> records(static_cast<std::size_t>(layout.reals * 2));
        for (std::size_t i = 0; i < records.size(); ++i) records[i] = 0.01 * static_cast<double>(i);
        lrt_chi::write_wgtfile(dir / "case.wgt", run_header(), layout, records);
        lrt_chi::DroFiles dro(lrt_chi::DroLayout(sizes(), {{32, dir / "case.dro"}, {33, dir / "case.dro2"}}));
        dro.layout().q() = kQ;
        dro.call(32, 'I', 'A', 'A');
        dro.call(33, 'I', 'A', ' ');
        lrt_chi::DsvFiles dsv(lrt_chi::DsvLayout(sizes(), 2, dir / "case.dsv"));
        dsv.layout().q() = kQ;
        dsv.call(36, 'I', 'A', 'A');
        lrt_chi::PlzFiles plz(lrt_chi::DroLayout::polarizability(sizes(), {{lrt_chi::DroLayout::kPlzUnit, dir / "case.plz"}}, kQ));
        plz.call(lrt_chi::DroLayout::kPlzUnit, 'I', 'D', 'A');
        plz.call(lrt_chi::DroLayout::kPlzUnit, 'W', 'D');
        lrt_chi::PlsFiles pls(lrt_chi::DpsLayout::polarizability(waves(), {{lrt_chi::DpsLayout::kPlsUnit, dir / "case.pls"}}));
        pls.call(lrt_chi::DpsLayout::kPlsUnit, 'I', 'D', 'A');
        pls.call(lrt_chi::DpsLayout::kPlsUnit, 'W', 'D');
    } catch (const engine::RunStop&) {
    }
    engine::set_output(nullptr);
    std::error_code ec;
    for (const char* name : {"case.wgt", "case.dro", "case.dro2", "case.dsv", "case.plz", "case.pls"})
        fs::copy_file(dir / name, fs::path(seeds) / name, fs::copy_options::overwrite_existing, ec);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path wgt = fuzzing::write_input("case.wgt", data, size);
    fuzzing::run_reader([&] { read_wgtfile(wgt); });
    fuzzing::write_input("case.dro", data, size);
    fuzzing::run_reader([] { read_drofiles(fuzzing::work_dir()); });
    fuzzing::run_reader([] { read_dsvfiles(fuzzing::work_dir()); });
    fuzzing::run_reader([] { read_plzfiles(fuzzing::work_dir()); });
    fuzzing::run_reader([] { read_interstitial_files(fuzzing::work_dir()); });
    return 0;
}
