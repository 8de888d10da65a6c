#include "optics/pair_weights.h"

#include "tetrahedra/tetra_cuts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>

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
    const std::vector<std::size_t>& tetrahedra_of_point = of_point_[at(ik)];
    // Tetrahedra with the same fine corners in the same order (the images
    // of one another under the group) have the same band energies at their
    // corners, hence the same fine-corner weights to the last bit: each such
    // set is weighed once, into its own slot, and every tetrahedron of it
    // hands the slot's weights to its coarse corners.
    std::vector<int> slot_of(tetrahedra_of_point.size());
    std::vector<std::size_t> first_of_slot;
    {
        std::unordered_map<int, int> slot_of_set;
        for (std::size_t t = 0; t < tetrahedra_of_point.size(); ++t) {
            const tetrahedra::FineInCoarse::Pair& pair = placement_.pairs[tetrahedra_of_point[t]];
            const auto [it, added] = slot_of_set.try_emplace(pair.fine_set, static_cast<int>(first_of_slot.size()));
            if (added) first_of_slot.push_back(tetrahedra_of_point[t]);
            slot_of[t] = it->second;
        }
    }
    // What each tetrahedron hands on, in the mesh's order and corner by
    // corner: the weights of its slot with one row of its interpolation,
    // that of a coarse corner at the point.  Tetrahedra of one slot that
    // sit alike in their coarse tetrahedra hand on the same shares, made
    // once per band pair.
    struct Share {
        int slot = 0;
        const std::array<double, 4>* row = nullptr;
    };
    std::vector<Share> shares;
    std::vector<int> handed;  // the share of each hand-on, in order
    {
        std::map<std::array<int, 3>, int> share_of;
        for (std::size_t t = 0; t < tetrahedra_of_point.size(); ++t) {
            const tetrahedra::FineInCoarse::Pair& pair = placement_.pairs[tetrahedra_of_point[t]];
            for (int j = 0; j < 4; ++j) {
                if (pair.coarse[at(j)] != ik) continue;
                const auto [it, added] = share_of.try_emplace({slot_of[t], pair.placement, j}, static_cast<int>(shares.size()));
                if (added) shares.push_back({slot_of[t], &placement_.interpolation(pair)[at(j)]});
                handed.push_back(it->second);
            }
        }
    }
    std::vector<std::vector<double>> beta_of(shares.size());
    // The band energies of every state at the corners of each slot.
    const int nstate = nspin * task.nbnd;
    std::vector<std::array<double, 4>> energies(first_of_slot.size() * at(nstate));
    for (std::size_t s = 0; s < first_of_slot.size(); ++s) {
        const tetrahedra::FineInCoarse::Pair& pair = placement_.pairs[first_of_slot[s]];
        for (int n = 1; n <= nstate; ++n)
            for (int c = 0; c < 4; ++c) energies[s * at(nstate) + at(n - 1)][at(c)] = ew_(n, pair.fine[at(c)]);
    }
    // The weights of one band pair in each slot: frequency and the four
    // fine-corner weights, in the order of the frequencies.
    struct AtFrequency {
        int i = 0;
        std::array<double, 4> w{};
    };
    std::vector<std::vector<AtFrequency>> of_slot(first_of_slot.size());
    // One kernel's storage for every band pair, set to a pair at the first
    // of its frequencies that needs it.
    tetrahedra::LindoptPair kernel;
    auto weigh = [&](const std::array<double, 4>& en, const std::array<double, 4>& em, std::vector<AtFrequency>& out) {
        out.clear();
        double lo = 1e300, hi = -1e300;
        for (int c = 0; c < 4; ++c) {
            lo = std::min(lo, em[at(c)] - en[at(c)]);
            hi = std::max(hi, em[at(c)] - en[at(c)]);
        }
        if (task.scheme == SCHEME_HALL) {
            double S = 0.0;
            for (int c = 0; c < 4; ++c) S += std::abs(en[at(c)] - em[at(c)]);
            if (S > 1e-5) out.push_back({0, tetrahedra::TTR_LINDOPT2(en, em, task.chempot, 0.0, v)[1]});
            return;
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
            // An empty part adds nothing, at this frequency or (mostly)
            // any other.
            if (kernel.vanishes(w)) continue;
            out.push_back({i, kernel.delta(w)});
        }
    };
    for (int sn = 1; sn <= nspin; ++sn)
        for (int bn = 1; bn <= task.ittop; ++bn) {
            const int n = nspin * (bn - 1) + sn;
            for (int sm = 1; sm <= nspin; ++sm) {
                if (!spinor && sm != sn) continue;
                for (int bm = std::max(task.itbot, 1); bm <= task.nbnd; ++bm) {
                    const int m = nspin * (bm - 1) + sm;
                    for (std::size_t s = 0; s < first_of_slot.size(); ++s)
                        weigh(energies[s * at(nstate) + at(n - 1)], energies[s * at(nstate) + at(m - 1)], of_slot[s]);
                    // The share of a coarse corner of the fine-corner weights.
                    for (std::size_t k = 0; k < shares.size(); ++k) {
                        const std::vector<AtFrequency>& slot = of_slot[at(shares[k].slot)];
                        const std::array<double, 4>& row = *shares[k].row;
                        std::vector<double>& beta = beta_of[k];
                        beta.resize(slot.size());
                        for (std::size_t f = 0; f < slot.size(); ++f) {
                            double b = 0.0;
                            for (int c = 0; c < 4; ++c) b += row[at(c)] * slot[f].w[at(c)];
                            beta[f] = b;
                        }
                    }
                    // Added tetrahedron by tetrahedron in the mesh's order.
                    for (int k : handed) {
                        const std::vector<AtFrequency>& slot = of_slot[at(shares[at(k)].slot)];
                        const std::vector<double>& beta = beta_of[at(k)];
                        for (std::size_t f = 0; f < slot.size(); ++f) W(n, m, slot[f].i) += beta[f];
                    }
                }
            }
        }
    W.scale(2.0 / nspin);
}

}  // namespace optics
