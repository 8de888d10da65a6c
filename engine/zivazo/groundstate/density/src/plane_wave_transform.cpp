#include "density/plane_wave_transform.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "numkernels/fft_planner.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace density {

using lattice::operator*;
using lattice::operator+;

namespace {

constexpr double TWO_PI = 6.283185307179586;

// The loops over mesh points and plane waves go to the threads in chunks of
// these sizes, the same on any number of threads; a point or a wave costs
// some ten complex products (a dot product, a rounding, a phase).
constexpr std::size_t kLinesPerChunk = 16;
constexpr std::size_t kWavesPerChunk = 4096;
constexpr double kPointWork = 10.0;

struct PlanDeleter {
    void operator()(fftw_plan_s* p) const { fftw_destroy_plan(p); }
};

// The in-place transform of a mesh in one direction.  An estimated plan
// depends only on the mesh, the direction and the alignment of the array
// (FFTW picks its vector code by it), so one plan per such kind serves every
// array of that alignment and gives what a plan made for the array would;
// making a plan costs more than the transform itself.
void transform(const std::array<int, 3>& n, int sign, fftw_complex* data) {
    struct Kind {
        std::array<int, 3> n;
        int sign, alignment;
        auto operator<=>(const Kind&) const = default;
    };
    static std::mutex guard;
    static std::map<Kind, std::unique_ptr<fftw_plan_s, PlanDeleter>> plans;
    fftw_plan_s* plan = nullptr;
    {
        const std::lock_guard<std::mutex> lock(guard);
        auto& kept = plans[Kind{n, sign, fftw_alignment_of(reinterpret_cast<double*>(data))}];
        if (!kept) {
            const auto planner = numkernels::fft_planner(static_cast<std::size_t>(n[0]) * n[1] * n[2]);
            kept.reset(fftw_plan_dft_3d(n[2], n[1], n[0], data, data, sign, FFTW_ESTIMATE));
        }
        plan = kept.get();
    }
    fftw_execute_dft(plan, data, data);
}

// The sweep of the Miller box onto the mesh: for every box point in sweep
// order, its mesh point and plane wave (−1 for none).  It depends on the
// mesh, its axes and the plane-wave box alone, so the last sweep is kept and
// taken again while those are the same; the first sweep of a geometry
// checks that every plane wave falls on a mesh point.
struct BoxSweep {
    std::array<int, 3> n{}, h{};
    lattice::Mat3 a{}, b{};
    std::vector<int> indg;
    std::vector<std::pair<int, int>> entries;  // (mesh point, plane wave)
    bool made_for(const MeshGeometry& mesh, const scfsetup::PlaneWaves& pw) const {
        return n == mesh.n && a == mesh.a && b == mesh.b && h == pw.h && indg == pw.INDG;
    }
};

std::shared_ptr<const BoxSweep> box_sweep(const MeshGeometry& mesh, const scfsetup::PlaneWaves& pw) {
    static std::mutex guard;
    static std::shared_ptr<const BoxSweep> kept;
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (kept && kept->made_for(mesh, pw)) return kept;
    }
    auto sweep = std::make_shared<BoxSweep>();
    const std::array<int, 3>& n = mesh.n;
    sweep->n = n;
    sweep->h = pw.h;
    sweep->a = mesh.a;
    sweep->b = mesh.b;
    sweep->indg = pw.INDG;
    for (int g3 = -pw.h[2]; g3 <= pw.h[2]; ++g3)
        for (int g2 = -pw.h[1]; g2 <= pw.h[1]; ++g2)
            for (int g1 = -pw.h[0]; g1 <= pw.h[0]; ++g1) {
                const lattice::Vec3 G = static_cast<double>(g1) * mesh.b[0] + static_cast<double>(g2) * mesh.b[1] +
                                        static_cast<double>(g3) * mesh.b[2];
                std::array<int, 3> m{};
                for (std::size_t d = 0; d < 3; ++d) {
                    const double u = lattice::dot(mesh.a[d], G);
                    const double c = u >= 0 ? std::trunc(u + 0.5) : std::trunc(u - 0.5);
                    if (std::fabs(c - u) >= 1e-5) {
                        engine::write_line(" <REDFCEL>:: WRONG POINT !");
                        engine::TERMINATE(" ");
                    }
                    m[d] = ((static_cast<int>(c) % n[d]) + n[d]) % n[d];
                }
                sweep->entries.emplace_back(m[0] + n[0] * (m[1] + n[1] * m[2]), pw.indg({g1, g2, g3}));
            }
    // Where the box is wider than the mesh, two box points fall on one mesh
    // point and the later one's value is the one left there: only that
    // entry is kept, so that no two entries write one point.
    std::vector<char> seen(static_cast<std::size_t>(n[0]) * static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(n[2]), 0);
    std::vector<std::pair<int, int>> last;
    last.reserve(sweep->entries.size());
    for (auto e = sweep->entries.rbegin(); e != sweep->entries.rend(); ++e) {
        char& taken = seen[static_cast<std::size_t>(e->first)];
        if (taken) continue;
        taken = 1;
        last.push_back(*e);
    }
    if (last.size() != sweep->entries.size()) {
        std::reverse(last.begin(), last.end());
        sweep->entries = std::move(last);
    }
    const std::lock_guard<std::mutex> lock(guard);
    kept = sweep;
    return kept;
}

}  // namespace

void REDFCEL_PT(std::span<cplx> out, std::span<cplx> g, std::span<cplx> s, const std::array<int, 3>& n,
                const lattice::Mat3& steps, const lattice::Mat3& a, std::span<const lattice::Vec3> gplw,
                const lattice::Vec3& t) {
    const int total = n[0] * n[1] * n[2];
    // Without a shift every phase angle is a zero (of either sign), and
    // e^(i·±0) is exactly 1 ± 0i: no exponential needed for the same factor.
    const bool unshifted = t[0] == 0.0 && t[1] == 0.0 && t[2] == 0.0;
    // Each mesh line's factors and each wave's value are their own, so the
    // lines and the waves go to the threads in fixed chunks.
    const std::size_t lines = static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(n[2]);
    engine::parallel_index_chunks(lines, kLinesPerChunk, kPointWork * static_cast<double>(total),
                                  [&](std::size_t first, std::size_t end) {
        for (std::size_t line = first; line < end; ++line) {
            const int i2 = static_cast<int>(line % static_cast<std::size_t>(n[1]));
            const int i3 = static_cast<int>(line / static_cast<std::size_t>(n[1]));
            for (int i1 = 0; i1 < n[0]; ++i1) {
                const lattice::Vec3 r = static_cast<double>(i1) * steps[0] + static_cast<double>(i2) * steps[1] +
                                        static_cast<double>(i3) * steps[2];
                const double angle = -TWO_PI * lattice::dot(t, r);
                g[static_cast<std::size_t>(i1 + n[0] * (i2 + n[1] * i3))] *=
                    unshifted ? cplx(1.0, angle) : std::exp(cplx(0.0, angle));
            }
        }
    });
    // The mesh index i1 runs fastest, so FFTW's row-major dimensions are
    // (N3, N2, N1); its forward sign is the -2 pi i of the sum above.
    std::memcpy(s.data(), g.data(), sizeof(cplx) * static_cast<std::size_t>(total));
    transform(n, FFTW_FORWARD, reinterpret_cast<fftw_complex*>(s.data()));
    const double norm = 1.0 / total;
    // A wave between mesh points stops the run at the first such wave in
    // list order, as one pass over the list would: each chunk notes its
    // first, and the lowest is reported once the chunks have ended.
    const std::size_t waves = gplw.size(), none = waves;
    const std::size_t chunks = (waves + kWavesPerChunk - 1) / kWavesPerChunk;
    std::vector<std::size_t> off_mesh(chunks, none);
    engine::parallel_index_chunks(waves, kWavesPerChunk, kPointWork * static_cast<double>(waves),
                                  [&](std::size_t first, std::size_t end) {
        for (std::size_t p = first; p < end; ++p) {
            std::array<int, 3> m{};
            for (std::size_t d = 0; d < 3; ++d) {
                const double x = lattice::dot(gplw[p], a[d]);
                m[d] = static_cast<int>(std::lround(x));
                if (std::abs(x - m[d]) > 1e-5) {
                    off_mesh[first / kWavesPerChunk] = p;
                    return;
                }
                m[d] = ((m[d] % n[d]) + n[d]) % n[d];
            }
            out[p] += s[static_cast<std::size_t>(m[0] + n[0] * (m[1] + n[1] * m[2]))] * norm;
        }
    });
    const auto bad = std::find_if(off_mesh.begin(), off_mesh.end(), [none](std::size_t p) { return p != none; });
    if (bad != off_mesh.end()) {
        const lattice::Vec3& gv = gplw[*bad];
        engine::write_line(" <REDFCEL>:: WRONG POINT !" + kernels::list_directed_real(gv[0]) +
                           kernels::list_directed_real(gv[1]) + kernels::list_directed_real(gv[2]));
        engine::TERMINATE(" ");
    }
}

void REDFCEL(const MeshGeometry& mesh, const scfsetup::PlaneWaves& pw, std::span<const cplx> pwin,
             std::span<cplx> meshout, int ia, int ib, const lattice::Vec3& q) {
    const std::array<int, 3>& n = mesh.n;
    const int total = mesh.points();
    if (static_cast<int>(meshout.size()) < total || static_cast<int>(pwin.size()) < pw.NPLW + 1)
        engine::stop_in("REDFCEL", {"The mesh or plane-wave array is shorter than the mesh and the set."});
    const double k = TWO_PI / mesh.par;
    const std::shared_ptr<const BoxSweep> sweep = box_sweep(mesh, pw);
    // The sweep names each mesh point once, so its entries go to the
    // threads in fixed chunks.
    const std::size_t entries = sweep->entries.size();
    engine::parallel_index_chunks(entries, kWavesPerChunk, kPointWork * static_cast<double>(entries),
                                  [&](std::size_t first, std::size_t end) {
        for (std::size_t e = first; e < end; ++e) {
            const auto& [point, ig] = sweep->entries[e];
            cplx v{};
            if (ig >= 0) {
                const lattice::Vec3& gv = pw.GPLW[static_cast<std::size_t>(ig)];
                v = pwin[static_cast<std::size_t>(ig)];
                auto comp = [&](int c) { return q[static_cast<std::size_t>(c - 1)] + gv[static_cast<std::size_t>(c - 1)]; };
                if (ia != 0 && ib != 0) v *= -k * k * comp(ia) * comp(ib);
                else if (ia != 0 || ib != 0) v *= cplx(0.0, k * comp(ia != 0 ? ia : ib));
            }
            meshout[static_cast<std::size_t>(point)] = v;
        }
    });
    // FFTW's backward sign is the +2 pi i of the synthesis; dimensions (N3, N2, N1).
    transform(n, FFTW_BACKWARD, reinterpret_cast<fftw_complex*>(meshout.data()));
    if (q[0] == 0.0 && q[1] == 0.0 && q[2] == 0.0) return;
    for (int i3 = 0; i3 < n[2]; ++i3)
        for (int i2 = 0; i2 < n[1]; ++i2)
            for (int i1 = 0; i1 < n[0]; ++i1) {
                const lattice::Vec3 r = static_cast<double>(i1) * mesh.steps[0] + static_cast<double>(i2) * mesh.steps[1] +
                                        static_cast<double>(i3) * mesh.steps[2];
                meshout[static_cast<std::size_t>(i1 + n[0] * (i2 + n[1] * i3))] *= std::exp(cplx(0.0, TWO_PI * lattice::dot(q, r)));
            }
}

}  // namespace density
