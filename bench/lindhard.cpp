// CHITET on the free-electron gas at full size: one band eps = k^2 on the
// fcc lattice, band mesh 24^3, weight mesh 48^3, Fermi sphere inside the
// zone (k_F = 1/(2 sqrt 3) bohr^-1 with A = 2 pi bohr), q = (n/48) b1 for
// x = q / 2k_F = 0, 0.25, 0.5, 0.75: the bare susceptibility from the
// weights against the Lindhard function (engine/zivazo/response/lrt_chi/tests/
// reference/lindhard.py), and the seconds of each call.  Also q = 0 on the
// 16^3 mesh of the Cu example (weight mesh 32^3) for the time of the pair
// weights alone.
#include "free_bands.h"

#include "lrt_chi/chitet.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

using lrt_chi::testing::FreeBands;

namespace {

struct Result {
    double chi, seconds;
};

Result run(int ndiv, int ndiw, int shift, const std::filesystem::path& file) {
    FreeBands f;
    f.ndiv = ndiv;
    f.ndiw = ndiw;
    f.shift = shift;
    f.build();
    f.settings.scratch = file;
    const auto t0 = std::chrono::steady_clock::now();
    lrt_chi::CHITET(f.q, 0.0, f.meshes, f.bands, f.settings);
    const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    lrt_chi::WgtFileReader in(file);
    const lrt_chi::WeightRecordLayout L(1, 0);
    std::vector<double> r(static_cast<std::size_t>(L.reals));
    double chi = 0.0;
    for (int n = 2; n <= f.meshes.npts + 1; ++n) {
        in.read(n, r);
        auto at = [&](std::int64_t i) { return r[static_cast<std::size_t>(i)]; };
        chi -= at(L.p(1, 1, 1)) - at(L.p(1, 1, 2)) + at(L.p(1, 1, 3)) - at(L.p(1, 1, 4));
    }
    return {chi, dt};
}

}  // namespace

int main() {
    // One file per process: two runs at once would otherwise read each
    // other's records.
    const auto file = std::filesystem::temp_directory_path() /
                      ("sorvane-bench-lindhard-" + std::to_string(static_cast<long>(getpid())) + ".wgt");
    const double ref[] = {0.9068996821, 0.8877632121, 0.8270740168, 0.7108085300};
    const double x[] = {0.0, 0.25, 0.5, 0.75};
    std::printf("ndiv 24, ndiw 48\n");
    for (int m = 0; m < 4; ++m) {
        const Result r = run(24, 48, 4 * m, file);
        std::printf("x = %.2f  chi0 = %.6f  Lindhard = %.6f  error = %+.3f%%  %.2f s\n", x[m], r.chi, ref[m],
                    100.0 * (r.chi / ref[m] - 1.0), r.seconds);
    }
    const Result q0 = run(16, 32, 0, file);
    std::printf("ndiv 16, ndiw 32, q = 0: chi0 = %.6f  %.2f s\n", q0.chi, q0.seconds);
    std::filesystem::remove(file);
    return 0;
}
