// SIGFILE for an Fe d shell with two spins on a five-point real-axis mesh:
// the input is taken as the self-energy file of point 1 and carried into
// the scratch records of point 2.  The seed is the file HUB_WRITESIG makes
// of point 1 (written into SORVANE_FUZZ_SEEDS when that is set).
#include "dmftmesh/self_energy_file.h"
#include "fuzz_support.h"
#include "harmonics/lblock.h"

#include <cstdlib>

namespace {

using namespace dmftmesh;

std::vector<cplx> identity_rotation(int lmax) {
    std::vector<cplx> r(static_cast<std::size_t>(harmonics::lblock_length(lmax)));
    for (int l = 0; l <= lmax; ++l)
        for (int m = -l; m <= l; ++m) r[static_cast<std::size_t>(harmonics::lblock_index(l, m, m))] = 1.0;
    return r;
}

SigmaFiles shell_files(const std::string& sigfile) {
    SigmaFiles f;
    f.nspin = 2;
    SigmaShell sh;
    sh.atom = 1;
    sh.l = 2;
    sh.n = 3;
    sh.sort_name = "Fe";
    sh.inp_rot = sh.out_rot = identity_rotation(3);
    f.shells = {sh};
    for (int i = 0; i <= 4; ++i) f.womg.push_back(-1.0 + 0.5 * i);
    f.names = {sigfile};
    f.kpoints = {{0.0, 0.0, 0.0}, {0.25, 0.0, 0.0}};
    const auto dir = fuzzing::work_dir();
    f.records = SigmaRecords({(dir / "k1").string(), (dir / "k2").string()}, 1, correlated_orbitals(f.shells),
                             f.nspin, f.norbs);
    SigmaOperation identity;
    identity.atom_image = {1};
    identity.shift = {Vec3{}};
    identity.rot = identity_rotation(3);
    f.operations = {identity};
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS")) {
        const SigmaFiles f = shell_files((std::filesystem::path(seeds) / "fe_d.sig").string());
        std::vector<cplx> sigk(f.records.matrix_size());
        fuzzing::run_reader([&] {
            for (int i = 0; i < static_cast<int>(f.womg.size()); ++i) {
                for (std::size_t e = 0; e < sigk.size(); ++e)
                    sigk[e] = cplx(0.01 * static_cast<double>(e % 7) - 0.1 * i, -0.05 * static_cast<double>(e % 3));
                f.records.write(1, i, f.kpoints[0], sigk);
            }
            HUB_WRITESIG(f, 1);
        });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const SigmaFiles f = shell_files(fuzzing::write_input("case.sig", data, size));
    const int point = 1, operation = 1;
    const double weight = 1.0;
    fuzzing::run_reader([&] { HUB_READSIG(f, 2, {&point, 1}, {&operation, 1}, {&weight, 1}); });
    return 0;
}
