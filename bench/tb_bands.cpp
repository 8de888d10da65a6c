// Time of the tight-binding bands for the basis of the fcc Cu example: one
// atom with s, p and d orbitals (9 per spin), hoppings of the multipole model
// to the 12 nearest and 6 next-nearest neighbours, and 10^4 k-points of the
// band mesh.  The whole FTBands step runs (model matrices, eigenproblem,
// band arrays) with no task output; the goal is under a second.
#include "model_fixture.h"

#include "tbmodel/ftbands.h"
#include "tbmodel/model_input.h"

#include <chrono>
#include <cstdio>
#include <random>

int main() {
    using namespace tbmodel;
    testing::ModelFixture f;
    std::vector<testing::Site> sites;
    for (int i = 0; i < 3; ++i)
        for (double a : {-0.5, 0.5})
            for (double b : {-0.5, 0.5}) {
                Vec3 R{};
                R[static_cast<std::size_t>(i)] = a;
                R[static_cast<std::size_t>((i + 1) % 3)] = b;
                sites.push_back({1, R});
            }
    for (int i = 0; i < 3; ++i)
        for (double a : {-1.0, 1.0}) {
            Vec3 R{};
            R[static_cast<std::size_t>(i)] = a;
            sites.push_back({1, R});
        }
    f.build(1, 1, {2}, {{0, 1, 2}}, {{0, 0, 0}}, {sites});
    // The multipole hoppings, and on-site levels of the three shells.
    f.hop.hscale = -0.5;
    f.run.s.hppflag = 2;
    f.run.s.hopmod = HOPMOD_MULT;
    FTB_MLTHOP(f.run);
    f.run.s.hppflag = 0;
    for (int l = 0; l <= 2; ++l)
        for (int m = -l; m <= l; ++m) f.set(1, 0, l, m, l, m, 0.1 * l - 0.3);

    const int nk = 10000;
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    for (int i = 0; i < nk; ++i) f.run.s.kband.push_back({u(gen), u(gen), u(gen)});
    f.run.s.lift = 2;

    const FtbSteps steps;
    const auto start = std::chrono::steady_clock::now();
    FTB_FTBANDS(f.run, steps);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("tight-binding bands, fcc Cu basis: %d orbitals, %d neighbours, %d k-points\n", f.run.nroot(),
                static_cast<int>(sites.size()), nk);
    std::printf("  FTBands step: %.3f s (%.1f us per k-point); goal under 1 s\n", seconds, 1e6 * seconds / nk);
    std::printf("  lowest band at the first point: %.6f Ry\n", f.run.energy(1, 1, LIST_BAND));
    return seconds < 1.0 ? 0 : 1;
}
