/*
 * Carries stored response files over to the meshes and plane waves of the current run, and does so
 * only for run task 3. Sphere functions are splined from the file's radial mesh onto the run's,
 * and plane-wave coefficients are moved to the wave with the same integer coordinates. Each file
 * is read whole, converted in its own layout and written back to the same unit, so old values are
 * copied out before new ones overwrite them.
 */
#include "lrt_chi/stored_files_update.h"

#include "engine/run_stop.h"
#include "harmonics/spline_mesh.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <span>

namespace lrt_chi {

namespace {

std::size_t uz(int i) { return static_cast<std::size_t>(i); }

constexpr int kUpdate = 3;

// a . g rounded half away from zero.
long nearest(double x) { return x >= 0.0 ? static_cast<long>(x + 0.5) : static_cast<long>(x - 0.5); }

}  // namespace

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
                    for (int i = 0; i <= nrad; ++i)
                        if (r[uz(i)] - r0[uz(n0)] > 1e-9) {
                            cut = i;
                            break;
                        }
                    const int nlm = (s.lmaxv[t] + 1) * (s.lmaxv[t] + 1);
                    for (int lm = 1; lm <= nlm; ++lm)
                        for (char g : {'D', 'T', 'G'}) {
                            // The layout holds both the old and the new function in the same
                            // place, so the old one is copied first.
                            stored.assign(uz(n0 + 1), cplx{});
                            for (int i = 0; i <= n0; ++i) stored[uz(i)] = d.rad(g, i, lm, a, sp, c);
                            carried.assign(uz(cut), cplx{});
                            harmonics::LIB_SPLMESH(r0, stored, std::span<const double>(r.data(), uz(cut)), carried);
                            // The spline is not used beyond the file's mesh; the last value inside
                            // is held instead. If the file ends at 2.0 and the run has points 1.9,
                            // 2.0 and 2.1, the point 2.1 takes the value at 2.0. With no point
                            // inside, the function is zero.
                            for (int i = 0; i <= nrad; ++i)
                                d.rad(g, i, lm, a, sp, c) = cut == 0 ? cplx{} : carried[uz(std::min(i, cut - 1))];
                        }
                }
        f->call(DroLayout::kMainUnit, 'W', 'A');
    }
}

void SPLDPS(int run_task, const PlaneWaveSizes& w, const std::vector<DpsFiles*>& files) {
    if (run_task != kUpdate) return;
    int nplw0 = w.nplw, counter = 0;
    std::vector<cplx> d0, t0;
    for (DpsFiles* f : files) {
        f->call(DpsLayout::kMainUnit, 'R', 'A');
        DpsLayout& d = f->layout();
        const PlaneWaveHeader& h = d.header();
        nplw0 = h.nplw0;
        for (int c = 1; c <= w.norbs; ++c)
            for (int sp = 1; sp <= w.nspin; ++sp) {
                d0.assign(uz(nplw0 + 1), cplx{});
                t0.assign(uz(nplw0 + 1), cplx{});
                for (int j = 0; j <= nplw0; ++j) {
                    d0[uz(j)] = d.at('D', j, sp, c);
                    t0[uz(j)] = d.at('T', j, sp, c);
                }
                // Run waves that the file does not have keep this zero.
                for (int i = 0; i <= w.nplw; ++i) d.at('D', i, sp, c) = d.at('T', i, sp, c) = 0.0;
                // Starts at -1 so that the count, like nplw, leaves out one wave: five matches are
                // reported as 4. It restarts for each spin and block, so the line printed at the
                // end describes the last one handled.
                counter = -1;
                for (int i = 0; i <= w.nplw; ++i) {
                    long n[3];
                    for (std::size_t k = 0; k < 3; ++k) {
                        const double x = w.a[k][0] * w.gplw[uz(i)][0] + w.a[k][1] * w.gplw[uz(i)][1] + w.a[k][2] * w.gplw[uz(i)][2];
                        n[k] = nearest(x);
                        // Written as a negated comparison so that a NaN also stops the run.
                        if (!(std::fabs(static_cast<double>(n[k]) - x) < 1e-5))
                            engine::TERMINATE("<SPLDPS>:  NEW RECIPROCAL VECTOR COORDINATES ARE NOT INTEGER");
                    }
                    for (int j = 0; j <= nplw0; ++j) {
                        bool same = true;
                        // The file's waves are multiplied by the file's own lattice vectors, so a
                        // changed cell still matches: a length of 5.0 with g = 0.4 and a length of
                        // 5.2 with g = 0.384615 both give 2.
                        for (std::size_t k = 0; k < 3 && same; ++k)
                            same = nearest(h.a[k][0] * h.gplw0[uz(j)][0] + h.a[k][1] * h.gplw0[uz(j)][1] +
                                           h.a[k][2] * h.gplw0[uz(j)][2]) == n[k];
                        if (!same) continue;
                        d.at('D', i, sp, c) = d0[uz(j)];
                        d.at('T', i, sp, c) = t0[uz(j)];
                        ++counter;
                    }
                }
            }
        f->call(DpsLayout::kMainUnit, 'W', 'A');
    }
    // With no files, the old count printed equals the new one and the matches are 0.
    engine::write_line("Plane waves: old=" + kernels::format_I(nplw0, 7) + "; new=" + kernels::format_I(w.nplw, 7) +
                       "; coinsiding " + kernels::format_I(counter, 7));
}

}  // namespace lrt_chi
