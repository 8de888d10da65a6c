/*
 * Carries the stored response files over to the meshes of the present run when the run task is
 * kUpdate, and does nothing for other tasks. Each file is read, its arrays are rewritten in place
 * in the layout, and it is written back through the same unit. Radial functions are splined from
 * the file's mesh to the run's, while plane-wave coefficients are moved to the waves with the same
 * integer coordinates. Both routines copy the old values out first, because old and new values
 * share the same storage.
 */
#include "lrt_chi/stored_files_update.h"

#include "engine/run_stop.h"
#include "harmonics/spline_mesh.h"
#include "kernels/fortran_format.h"

#include <array>
#include <cmath>
#include <span>
#include <utility>

namespace lrt_chi {

namespace {

std::size_t uz(int i) { return static_cast<std::size_t>(i); }

constexpr int kUpdate = 3;

}  // namespace

// Handles D, T and G of every channel, spin, orbital and atom separately. Meshes belong to the
// sort of the atom, so atoms of one sort share the same cut.
void LRT_DROINIT(int run_task, const SphereSizes& s, const std::vector<DroFiles*>& files) {
    if (run_task != kUpdate) return;
    std::vector<cplx> stored, carried;
    for (DroFiles* f : files) {
        f->call(DroLayout::kMainUnit, 'R', 'A');
        DroLayout& d = f->layout();
        const std::vector<int>& nrad0 = d.nrad0();
        const std::vector<std::vector<double>>& rmesh0 = d.rmesh0();
        for (int c = 1; c <= s.norbs; ++c)
            for (int sp = 1; sp <= s.nspin; ++sp)
                for (int a = 1; a <= s.natom; ++a) {
                    const std::size_t t = uz(s.sort_of[uz(a - 1)] - 1);
                    const int nrad = s.nrad[t], n0 = nrad0[t];
                    const std::vector<double>& r = s.rmesh[t];
                    const std::span<const double> r0(rmesh0[t].data(), uz(n0 + 1));
                    // The first run point beyond the file's outermost one.
                    int cut = nrad + 1;
                    // The spline is evaluated no further than the file's mesh reaches; the
                    // tolerance keeps an end point that differs by rounding. If the file ends at
                    // 2.0 and the run has points 1.9, 2.0 and 2.1, cut is 2.
                    for (int i = 0; i <= nrad; ++i)
                        if (r[uz(i)] - r0[uz(n0)] > 1e-9) {
                            cut = i;
                            break;
                        }
                    const int nlm = (s.lmaxv[t] + 1) * (s.lmaxv[t] + 1);
                    for (int lm = 1; lm <= nlm; ++lm)
                        for (char g : {'D', 'T', 'G'}) {
                            stored.assign(uz(n0 + 1), cplx{});
                            // The whole channel must be copied before the loop below writes the
                            // run's points over it.
                            for (int i = 0; i <= n0; ++i) stored[uz(i)] = d.rad(g, i, lm, a, sp, c);
                            carried.assign(uz(cut), cplx{});
                            harmonics::LIB_SPLMESH(r0, stored, std::span<const double>(r.data(), uz(cut)), carried);
                            // Points from cut onwards repeat the last splined value, so in the
                            // example above point 2 takes carried[1]. With cut = 0 there is no
                            // such value and the channel becomes zero.
                            for (int i = 0; i <= nrad; ++i)
                                d.rad(g, i, lm, a, sp, c) = cut == 0 ? cplx{} : carried[uz(std::min(i, cut - 1))];
                        }
                }
        f->call(DroLayout::kMainUnit, 'W', 'A');
    }
}

void SPLDPS(int run_task, const PlaneWaveSizes& w, const std::vector<DpsFiles*>& files) {
    if (run_task != kUpdate) return;
    // These starting values are what the closing line prints when there are no files.
    int nplw0 = w.nplw, counter = 0;
    // The coordinates a . g of a reciprocal vector in the lattice's own
    // basis, integers up to rounding (taken half away from zero).
    auto coordinates = [](const std::array<std::array<double, 3>, 3>& a, const std::array<double, 3>& g) {
        std::array<double, 3> x{};
        for (std::size_t k = 0; k < 3; ++k) x[k] = a[k][0] * g[0] + a[k][1] * g[1] + a[k][2] * g[2];
        return x;
    };
    // The run's own coordinates, checked once (with no stored file nothing
    // is carried and nothing checked).
    std::vector<std::array<long, 3>> run_n(files.empty() ? 0 : uz(w.nplw + 1));
    for (int i = 0; i < static_cast<int>(run_n.size()); ++i) {
        const std::array<double, 3> x = coordinates(w.a, w.gplw[uz(i)]);
        for (std::size_t k = 0; k < 3; ++k) {
            run_n[uz(i)][k] = std::lround(x[k]);
            // Written as a negated comparison so that a NaN coordinate stops the run too.
            if (!(std::fabs(static_cast<double>(run_n[uz(i)][k]) - x[k]) < 1e-5))
                engine::TERMINATE("<SPLDPS>:  NEW RECIPROCAL VECTOR COORDINATES ARE NOT INTEGER");
        }
    }
    std::vector<cplx> d0, t0;
    std::vector<std::pair<int, int>> same;  // (run's plane wave, stored one) with equal coordinates
    for (DpsFiles* f : files) {
        f->call(DpsLayout::kMainUnit, 'R', 'A');
        DpsLayout& d = f->layout();
        const PlaneWaveHeader& h = d.header();
        nplw0 = h.nplw0;
        // Which stored plane waves each of the run's takes: the same for
        // every orbital and spin of the file.
        std::vector<std::array<long, 3>> stored_n(uz(nplw0 + 1));
        // Stored vectors are measured with the file's own lattice and the run's with the run's, so
        // waves still match by their integers after the lattice has been scaled.
        for (int j = 0; j <= nplw0; ++j) {
            const std::array<double, 3> x = coordinates(h.a, h.gplw0[uz(j)]);
            for (std::size_t k = 0; k < 3; ++k) stored_n[uz(j)][k] = std::lround(x[k]);
        }
        // The list belongs to one file and must be emptied before the next.
        same.clear();
        for (int i = 0; i <= w.nplw; ++i)
            for (int j = 0; j <= nplw0; ++j)
                if (stored_n[uz(j)] == run_n[uz(i)]) same.emplace_back(i, j);
        for (int c = 1; c <= w.norbs; ++c)
            for (int sp = 1; sp <= w.nspin; ++sp) {
                d0.assign(uz(nplw0 + 1), cplx{});
                t0.assign(uz(nplw0 + 1), cplx{});
                for (int j = 0; j <= nplw0; ++j) {
                    d0[uz(j)] = d.at('D', j, sp, c);
                    t0[uz(j)] = d.at('T', j, sp, c);
                }
                // Clears the run's range first, so a wave with no stored partner starts from zero.
                // This has to come after the copies to d0 and t0.
                for (int i = 0; i <= w.nplw; ++i) d.at('D', i, sp, c) = d.at('T', i, sp, c) = 0.0;
                for (const auto& [i, j] : same) {
                    d.at('D', i, sp, c) = d0[uz(j)];
                    d.at('T', i, sp, c) = t0[uz(j)];
                }
                // One less than the number of pairs, to compare with nplw, which is the last
                // index: 101 waves numbered 0 to 100, all matched, print as 100.
                counter = static_cast<int>(same.size()) - 1;
            }
        f->call(DpsLayout::kMainUnit, 'W', 'A');
    }
    // Printed once after the loop, so with several files the numbers are those of the last.
    engine::write_line("Plane waves: old=" + kernels::format_I(nplw0, 7) + "; new=" + kernels::format_I(w.nplw, 7) +
                       "; coinsiding " + kernels::format_I(counter, 7));
}

}  // namespace lrt_chi
