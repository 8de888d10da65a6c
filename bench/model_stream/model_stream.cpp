// The older engine's model stream, timed: the Hubbard-I loop (SU(N), the
// half-filled Bethe lattice of the examples) with 2001 real-axis points, and
// the eigenproblem of the crystal-field slave-boson step for a d shell of
// two spin blocks (1024 configuration pairs) beside numpy's linalg.eig on
// the same matrix (eig_reference.py).  Run by hand:
//   build/bench/model_stream [folder for the matrix file]
//   python3 bench/model_stream/eig_reference.py <folder>/boson_matrix.bin
#include "engine/run_stop.h"
#include "model_stream/stream.h"
#include "numlib/eigen_general.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path work =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "model_stream_bench";
    std::filesystem::create_directories(work);
    std::ostringstream log;
    engine::set_output(&log);

    devuzu6::OlderMdlSettings m;
    m.solver = devuzu6::kSolverHub1;
    m.symmet = devuzu6::kSymmetSun;
    m.ndeg = 2;
    m.upar = 2.0;
    m.nmsb = 16;
    m.nmse = 2000;
    m.wmin = -3.0;
    m.wmax = 3.0;
    m.nitimw = 60;
    m.nitrew = 60;
    m.epsmdl = 1e-10;
    m.lrep = {2};
    m.edop = {0.0};
    m.eps = {-1.0};
    m.econ = {0.0};
    m.tpar = {0.5};
    m.vpar = {0.0};
    m.ncnf = 3;
    devuzu6::ModelStream st(m);
    st.rewfile = (work / "case.rew").string();
    st.imwfile = (work / "case.imw").string();
    st.scratch = (work / "case.scr").string();
    st.rew = true;
    auto t0 = std::chrono::steady_clock::now();
    std::string status;
    try {
        devuzu6::MDL_HUB1LOOP(st);
    } catch (const engine::RunStop& stop) {
        status = stop.message();
    }
    std::printf("hub1 SUN, %d real-axis points: %.3f s (%s)\n", m.nmse + 1, seconds_since(t0), status.c_str());

    // A Hermitian matrix of the boson step's size with unit overlap.
    const int n = 1024;
    std::mt19937_64 rng(7);
    std::normal_distribution<double> g;
    std::vector<devuzu6::cplx> h(static_cast<std::size_t>(n) * n), o(h.size()), e(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            const devuzu6::cplx v = i == j ? devuzu6::cplx(g(rng), 0.0) : devuzu6::cplx(g(rng), g(rng));
            h[static_cast<std::size_t>(i + n * j)] = v;
            h[static_cast<std::size_t>(j + n * i)] = std::conj(v);
        }
    {
        std::ofstream out(work / "boson_matrix.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(h.data()), static_cast<std::streamsize>(h.size() * sizeof(devuzu6::cplx)));
    }
    for (int j = 0; j < n; ++j) o[static_cast<std::size_t>(j + n * j)] = 1.0;
    int ierr = 0;
    t0 = std::chrono::steady_clock::now();
    numlib::CMPEIG1A(n, h, o, e, 1, 1, 1, ierr, 0, 1e-5);
    std::printf("boson step eigenproblem, %d pairs: %.3f s (ierr %d, lowest %.6f)\n", n, seconds_since(t0), ierr,
                e[0].real());
    std::printf("matrix written to %s\n", (work / "boson_matrix.bin").c_str());
    return 0;
}
