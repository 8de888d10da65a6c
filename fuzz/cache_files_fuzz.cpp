// CONFILE and the Madelung file of a small fcc cell: the input is taken as
// the stored file.  The seeds are the two files as the cell's Strmsh step
// writes them (made by the driver itself when the corpus folder is empty).
#include "fuzz_support.h"
#include "lattice/strmsh.h"
#include "lattice/vecgen.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace lattice;

struct Cell {
    LatticeInput geometry;
    LatticeLists lists;
    StrmshSetup setup;
    Cell() {
        geometry.A = {Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}};
        geometry.B = reciprocal(geometry.A);
        geometry.TAU = {Vec3{0, 0, 0}, Vec3{0.25, 0.25, 0.25}};
        geometry.IS = {1, 1};
        geometry.LMAXB = {1};
        geometry.LMAXT = {1};
        geometry.LMAXV = {1};
        geometry.NKAP = {1};
        geometry.XKP = {{Vec3{0, 0, 0}}};
        geometry.PAR = 2.0;
        fuzzing::run_reader([&] { lists = VECGEN(geometry); });
        setup.geometry = &geometry;
        setup.lists = &lists;
        setup.NDIV = {2, 2, 2};
        setup.NDIC = {2, 2, 2};
        setup.EK = {{{-0.3, 0.0}}};
        setup.XKP = {{{0, 0, 0}, {0.25, 0.25, 0.25}}};
        setup.confile_mode = kConfileCreate;
        setup.confile = fuzzing::work_dir() / "seed.con";
        setup.madelung = fuzzing::work_dir() / "seed.mad";
        fuzzing::run_reader([&] { STRMSH(setup); });
    }
};

}  // namespace

// With SORVANE_FUZZ_SEEDS set, the cell's own files become seeds there.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const Cell cell;
    if (const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS")) {
        std::error_code ec;
        std::filesystem::copy_file(cell.setup.confile, std::filesystem::path(seeds) / "cell.con",
                                   std::filesystem::copy_options::overwrite_existing, ec);
        std::filesystem::copy_file(cell.setup.madelung, std::filesystem::path(seeds) / "cell.mad",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Cell cell;
    const std::string path = fuzzing::write_input("case.con", data, size);
    std::vector<cplx> s(64), sd(64);
    try {
        ConfileReader con(path, cell.setup);
        con.verify();
        con.read(0, 1, 0, 1, s, sd);
    } catch (const CacheFileError&) {
    }
    try {
        MadelungReader mad(path, cell.geometry, cell.lists);
        for (int d = 0; d < cell.lists.NDVEC; ++d) mad.read(d);
    } catch (const CacheFileError&) {
    }
    return 0;
}
