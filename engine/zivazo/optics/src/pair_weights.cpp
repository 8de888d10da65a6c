#include "optics/pair_weights.h"

#include "tetrahedra/tetra_cuts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace optics {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

PairWeightMesh::PairWeightMesh(const tetrahedra::BandPassMeshes& meshes, std::function<double(int, int)> ew)
    : placement_(tetrahedra::fine_in_coarse(meshes, "<OPTTET>:: INTERNAL ERROR: W=0", "OPTTET")),
      ew_(std::move(ew)),
      of_point_(at(meshes.coarse.points + 1)) {
    // The fine tetrahedra of each point, found once from the mesh: a point
    // that occupies two corners of a tetrahedron takes it once, and every
    // matching corner adds to it.
    for (std::size_t x = 0; x < placement_.pairs.size(); ++x) {
        const auto& K = placement_.pairs[x].coarse;
        for (int c = 0; c < 4; ++c)
            if (K[at(c)] > 0 && std::find(K.begin(), K.begin() + c, K[at(c)]) == K.begin() + c) of_point_[at(K[at(c)])].push_back(x);
    }
}

void PairWeightMesh::weights(const OpticsTask& task, int ik, PairWeights& W) const {
    if (task.scheme != SCHEME_OPTICS && task.scheme != SCHEME_HALL) return;
    W.clear();
    const double v = tetrahedra::fine_tetrahedron_volume(placement_.meshes);
    const int nspin = task.nspin;
    const bool spinor = task.norbs == 2;
    const std::vector<double> omg(task.omg.begin(), task.omg.begin() + std::min<std::ptrdiff_t>(task.nomg + 1, static_cast<std::ptrdiff_t>(task.omg.size())));
    const bool ascending = std::is_sorted(omg.begin(), omg.end());
    std::array<double, 4> en{}, em{};
    // One kernel's storage for every band pair, set to a pair at the first
    // of its frequencies that needs it.
    tetrahedra::LindoptPair kernel;
    for (std::size_t x : of_point_[at(ik)]) {
        const tetrahedra::FineInCoarse::Pair& pair = placement_.pairs[x];
        const tetrahedra::CornerInterpolation& l = placement_.interpolation(pair);
        // The share of each coarse corner of the fine-corner weights.
        auto distribute = [&](int n, int m, int i, const std::array<double, 4>& w) {
            for (int j = 0; j < 4; ++j) {
                if (pair.coarse[at(j)] != ik) continue;
                double beta = 0.0;
                for (int c = 0; c < 4; ++c) beta += l[at(j)][at(c)] * w[at(c)];
                W(n, m, i) += beta;
            }
        };
        for (int sn = 1; sn <= nspin; ++sn)
            for (int bn = 1; bn <= task.ittop; ++bn) {
                const int n = nspin * (bn - 1) + sn;
                for (int c = 0; c < 4; ++c) en[at(c)] = ew_(n, pair.fine[at(c)]);
                for (int sm = 1; sm <= nspin; ++sm) {
                    if (!spinor && sm != sn) continue;
                    for (int bm = std::max(task.itbot, 1); bm <= task.nbnd; ++bm) {
                        const int m = nspin * (bm - 1) + sm;
                        double lo = 1e300, hi = -1e300;
                        for (int c = 0; c < 4; ++c) {
                            em[at(c)] = ew_(m, pair.fine[at(c)]);
                            lo = std::min(lo, em[at(c)] - en[at(c)]);
                            hi = std::max(hi, em[at(c)] - en[at(c)]);
                        }
                        if (task.scheme == SCHEME_HALL) {
                            double S = 0.0;
                            for (int c = 0; c < 4; ++c) S += std::abs(en[at(c)] - em[at(c)]);
                            if (S > 1e-5) distribute(n, m, 0, tetrahedra::TTR_LINDOPT2(en, em, task.chempot, 0.0, v)[1]);
                            continue;
                        }
                        // Only the frequencies between the smallest and largest
                        // transition energy of the tetrahedron see a sign change;
                        // one on a corner's energy, within the rounding of the
                        // band energies, is the kernel's to weigh (it takes the
                        // mean of both sides there), not skipped.
                        lo -= tetrahedra::kOpticsLevelTouch;
                        hi += tetrahedra::kOpticsLevelTouch;
                        const int nw = static_cast<int>(omg.size());
                        bool fresh = false;
                        int i = ascending ? static_cast<int>(std::lower_bound(omg.begin(), omg.end(), lo) - omg.begin()) : 0;
                        for (; i < nw; ++i) {
                            const double w = omg[at(i)];
                            if (w > hi) {
                                if (ascending) break;
                                continue;
                            }
                            if (w < lo || std::abs(w) < 1e-10) continue;
                            double S = 0.0;
                            for (int c = 0; c < 4; ++c) S += std::abs(w + en[at(c)] - em[at(c)]);
                            if (S <= 1e-5) continue;
                            if (!fresh) {
                                kernel.reset(en, em, task.chempot, v);
                                fresh = true;
                            }
                            distribute(n, m, i, kernel.delta(w));
                        }
                    }
                }
            }
    }
    W.scale(2.0 / nspin);
}

}  // namespace optics
