// The models mode's Hubbard-I loop on a d shell (ten spin-orbitals in the
// crystal-field form), 2049 Matsubara and 4001 real-axis points, 20 passes:
// seconds per pass, the share of the DMFT mixing (timed alone on arrays of
// the same size) and the peak memory.  Run by hand:
//   build/bench/models_d_shell bench/models_d_shell/d_shell.mdl
#include "engine/run_stop.h"
#include "models/mdl_loops.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

long peak_kb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <MDLFILE>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "models_d_shell_bench";
    std::filesystem::create_directories(work);
    std::filesystem::copy_file(argv[1], work / "case.mdl", std::filesystem::copy_options::overwrite_existing);
    std::ostringstream log;
    engine::set_output(&log);
    const models::MdlSettings s = models::read_mdlfile((work / "case.mdl").string());
    const dmftmesh::FrequencyMeshes mesh = models::model_meshes(s);
    const models::MixSettings ms{s.mixfun, s.mixing, s.broy, s.nbroy, s.epsdmf};

    models::ModelArrays a(s.n(), s.mesh.nmsb, s.mesh.nomg, std::max(s.shel.npol, 1));
    models::ModelMixer mix(ms, work / "case.scr56");
    auto t0 = std::chrono::steady_clock::now();
    const models::LoopOutcome r = models::MDL_SCFHUB1(s, mesh, a, mix, work / "case.scr57");
    const double loop = seconds_since(t0);

    // The mixing alone: the same stages on arrays of the same size.
    models::ModelArrays b(s.n(), s.mesh.nmsb, s.mesh.nomg, 1);
    models::ModelMixer alone(ms, work / "alone.scr56");
    int converged = 0;
    t0 = std::chrono::steady_clock::now();
    for (int it = 1; it <= r.passes; ++it) {
        for (std::size_t e = 0; e < b.delta.v.size(); ++e) b.delta.v[e] = {1e-3 * it, -1.0 - 1e-4 * static_cast<double>(e % 97)};
        alone.step(it, converged, 0, b);
        alone.step(it, converged, 2, b);
        alone.step(it, converged, 1, b);
    }
    const double mixing = seconds_since(t0);
    engine::set_output(nullptr);
    std::printf("passes %d, loop %.2f s, %.3f s per pass; mixing alone %.3f s per pass (%.0f %% of the pass); peak %ld MB\n",
                r.passes, loop, loop / r.passes, mixing / r.passes, 100.0 * mixing / loop, peak_kb() / 1024);
    std::filesystem::remove_all(work);
    return 0;
}
