// The inputs of the flex mode a user hands over or keeps between runs: the
// input is taken as IHIFILE (read for a susceptibility, a sigmaq and a
// sigmai run, then rewritten), as the chi0 and spfl text files of a cell
// with an s and a p shell, one spin, l-wave 1 and three chi frequencies, and
// as the PAIFILE of two spins and l-wave 1 on those frequencies.
#include "fuzz_support.h"
#include "flex/chi_text_files.h"
#include "flex/ihi_file.h"
#include "flex/pairing_file.h"
#include "susceptibility/exchange_files.h"

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using susceptibility::ChiArrays;
using susceptibility::ChiChannels;
using susceptibility::RecordKind;

const ChiChannels& channels() {
    static const ChiChannels ch = [] {
        susceptibility::CorrelatedShells s;
        s.nspin = 1;
        s.lmaxb = {0, 1};
        s.corrat = {true, true};
        s.corrl = {{true}, {false, true}};
        return ChiChannels(s);
    }();
    return ch;
}

const flex::ChiTextSetup& setup() {
    static const flex::ChiTextSetup s = [] {
        flex::ChiTextSetup t;
        t.channels = &channels();
        t.rotation = flex::pair_shells(channels(), 1, [](int, int) { return std::pair{chiq::ShellFrame{}, chiq::ShellFrame{}}; });
        t.inpharm = t.outharm = 1;
        t.inpsys = t.outsys = 1;
        t.lwave = 1;
        t.wchi = {-0.25, 0.0, 0.5};
        t.state = [](int atom, int l) { return susceptibility::exchange_label("Fe", atom, 3, l); };
        return t;
    }();
    return s;
}

susceptibility::ChiRecordFiles records() {
    return susceptibility::ChiRecordFiles{[](RecordKind k, int iq) {
        return fuzzing::work_dir() / ("rec" + std::to_string(static_cast<int>(k)) + "_" + std::to_string(iq));
    }};
}

void allocate(ChiArrays& a) {
    susceptibility::ChiDims d;
    d.natom = 2;
    d.nchi = channels().nchi();
    d.lwave = 1;
    d.nomgchi = 2;
    a.CHI_ALLOCATE('A', d, susceptibility::ChiFlags{2, 2, 0, 0, 0}, nullptr);
}

flex::FlexTask task(const char* keyword, int code, int sigmai) {
    flex::FlexTask t;
    t.keyword = keyword;
    t.TASK_CODE = code;
    t.ISIGMAI = sigmai;
    t.IQMIN = t.IQMAX = t.NQTOT = 1;
    return t;
}

}  // namespace

// With SORVANE_FUZZ_SEEDS set, a chi0 and an spfl file of the cell above
// and a PAIFILE become seeds there.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS");
    if (!seeds) return 0;
    std::ostringstream sink;
    engine::set_output(&sink);
    try {
        ChiArrays a;
        allocate(a);
        const auto files = records();
        for (int j = 0; j <= 2; ++j) {
            for (std::size_t i = 0; i < a.chi0q.size(); ++i) a.chi0q[i] = {0.01 * static_cast<double>(i), -0.5 + j};
            for (std::size_t i = 0; i < a.spflq.size(); ++i) a.spflq[i] = {0.001 * static_cast<double>(i), 0.25 * j};
            files.transfer(RecordKind::chi0, 1, j, 'W', a);
            files.transfer(RecordKind::spfl, 1, j, 'W', a);
        }
        flex::CHI_WRITECHI(RecordKind::chi0, 1, {0.5, 0.0, 0.0}, fs::path(seeds) / "case.chi1", setup(), a, files);
        flex::CHI_WRITECHI(RecordKind::spfl, 1, {0.5, 0.0, 0.0}, fs::path(seeds) / "case.spf1", setup(), a, files,
                           {1.0, 0.5, 0.25, 0.25, 0.25});
        flex::PairingData p;
        p.allocate(1, 2, 2);
        for (std::size_t i = 0; i < p.etanorm.size(); ++i) p.etanorm[i] = 1.0 + 0.1 * static_cast<double>(i);
        p.vsqavr = {0.5, 0.5, 0.25};
        for (std::size_t i = 0; i < p.paimat.size(); ++i) p.paimat[i] = {0.001 * static_cast<double>(i), -0.25};
        flex::FLX_WRITEPAI(fs::path(seeds) / "case.pai1", 1, {0.5, 0.0, 0.0}, setup().wchi, p);
    } catch (const engine::RunStop&) {
    }
    engine::set_output(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const flex::FlexTask& t : {task("getchi", flex::TASK_CHI, 0), task("sigmaq", flex::TASK_FLEX, 0),
                                    task("sigmai", flex::TASK_FLEX, 1)}) {
        const std::string path = fuzzing::write_input("case.ihi", data, size);
        fuzzing::run_reader([&] {
            flex::IhiSettings s = flex::read_ihifile(path, t);
            s.OUTHARM = s.INPHARM == 1 ? 2 : 1;
            flex::CHI_WRITEIHI(path, s);
            flex::read_ihifile(path, t);
        });
    }
    const std::string chi = fuzzing::write_input("case.chi1", data, size);
    ChiArrays a;
    allocate(a);
    const auto files = records();
    std::vector<double> eta;
    for (RecordKind k : {RecordKind::chi0, RecordKind::spfl})
        fuzzing::run_reader([&] { flex::CHI_READCHI(k, 2, chi, setup(), a, files, &eta); });
    flex::PairingData p;
    p.lwave = 1;
    p.nspin = 2;
    p.nomgchi = 2;
    fuzzing::run_reader([&] { flex::FLX_READPAI(chi, setup().wchi, p); });
    return 0;
}
