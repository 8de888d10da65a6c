#include "dmft/character_rows.h"

#include "tetrahedra/fine_in_coarse.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <numeric>

namespace dmft {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The largest share of the other kind a state may hold and still count as
// a pure band or pole state.
constexpr double kImpurity = 0.05;

// The points sharing a tetrahedron with each point.
std::vector<std::vector<int>> neighbours(const tetrahedra::FineInCoarse& g, int nk) {
    std::vector<std::vector<int>> next(at(nk) + 1);
    for (const auto& pair : g.pairs)
        for (int a : pair.coarse)
            for (int b : pair.coarse)
                if (a != 0 && b != 0 && a != b) next[at(a)].push_back(b);
    for (auto& n : next) {
        std::sort(n.begin(), n.end());
        n.erase(std::unique(n.begin(), n.end()), n.end());
    }
    return next;
}

// One channel of window states (one spin, or all of them with spin-orbit
// coupling): the states of each point in energy order and their band
// shares.
struct Channel {
    std::vector<int> members;  // spectrum states of the channel
    const LatticePass* p = nullptr;

    double energy(int m, int k) const { return p->sums.ebndv(members[at(m)], k); }
    double share(int m, int k) const { return p->sums.zbndwt(members[at(m)], k).real(); }
    // Channel members of point k by increasing energy (ties keep the order).
    std::vector<int> by_energy(int k) const {
        std::vector<int> order(members.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return energy(a, k) < energy(b, k); });
        return order;
    }
};

// The rows of point `to` from those of point `from` (row r holds member
// rows_from[r]).
std::vector<int> continue_rows(const Channel& ch, int from, const std::vector<int>& rows_from, int to) {
    const std::size_t n = rows_from.size();
    const std::vector<int> sorted_from = ch.by_energy(from), sorted_to = ch.by_energy(to);
    std::vector<std::size_t> rank(n);
    for (std::size_t i = 0; i < n; ++i) rank[at(sorted_from[i])] = i;
    std::vector<int> rows(n);
    double jump = 0.0;
    for (std::size_t r = 0; r < n; ++r) {
        rows[r] = sorted_to[rank[at(rows_from[r])]];
        jump = std::max(jump, std::fabs(ch.share(rows[r], to) - ch.share(rows_from[r], from)));
    }
    if (jump <= 0.5) return rows;
    // By class: band-like rows take band-like states, each class in energy
    // order.  Only between points where every state is nearly pure, band or
    // pole: a band-like state of share 1 - d lies off the uncoupled band by
    // d / (1 - d) of its distance from the pole, so the band row's energy
    // hardly jumps where it changes state.  Between mixed states, or when a
    // class changes size, there is no consistent hand-out: the energy order
    // stays (and the jump with it).
    auto pure = [](double share) { return share <= kImpurity || share >= 1.0 - kImpurity; };
    for (std::size_t m = 0; m < n; ++m)
        if (!pure(ch.share(static_cast<int>(m), from)) || !pure(ch.share(static_cast<int>(m), to))) return rows;
    auto band_like = [](double share) { return share >= 0.5; };
    std::vector<int> by_class(n);
    for (const bool band : {true, false}) {
        std::vector<std::size_t> class_rows;
        for (std::size_t r = 0; r < n; ++r)
            if (band_like(ch.share(rows_from[r], from)) == band) class_rows.push_back(r);
        std::sort(class_rows.begin(), class_rows.end(),
                  [&](std::size_t a, std::size_t b) { return rank[at(rows_from[a])] < rank[at(rows_from[b])]; });
        std::vector<int> class_states;
        for (int m : sorted_to)
            if (band_like(ch.share(m, to)) == band) class_states.push_back(m);
        if (class_states.size() != class_rows.size()) return rows;
        for (std::size_t i = 0; i < class_rows.size(); ++i) by_class[class_rows[i]] = class_states[i];
    }
    return by_class;
}

}  // namespace

std::optional<CharacterRows> rows_by_band_character(const PassContext& c) {
    const LatticePass& p = c.pass;
    const PassSizes& z = p.z;
    if (z.nkx != z.nkf || c.bands.meshes.coarse != c.bands.meshes.fine) return std::nullopt;
    CharacterRows rows;
    rows.nbd = z.nbd();
    rows.nkx = z.nkx;
    rows.states.resize(at(rows.nbd) * at(rows.nkx));
    for (int k = 1; k <= z.nkx; ++k)
        for (int e = 1; e <= rows.nbd; ++e) rows.states[at(e - 1) + at(rows.nbd) * at(k - 1)] = e;

    const tetrahedra::FineInCoarse* geometry = c.bands.geometry;
    std::optional<tetrahedra::FineInCoarse> own;
    if (!geometry || !geometry->built_for(c.bands.meshes))
        geometry = &own.emplace(tetrahedra::fine_in_coarse(c.bands.meshes, "<TTRINT1>:: INTERNAL ERROR: W=0", "VUR_TTRVEL"));
    const std::vector<std::vector<int>> next = neighbours(*geometry, z.nkx);

    std::vector<Channel> channels;
    const int first = z.nspin * (z.iblow - 1);
    if (z.norbs == 1) {
        for (int sp = 1; sp <= z.nspin; ++sp) {
            Channel ch{{}, &p};
            for (int i = z.iblow; i <= z.ibtop + z.nbxtra; ++i) ch.members.push_back(sp + z.nspin * (i - 1));
            channels.push_back(ch);
        }
    } else {
        Channel ch{{}, &p};
        for (int x = 1; x <= z.order(); ++x) ch.members.push_back(first + x);
        channels.push_back(ch);
    }

    for (const Channel& ch : channels) {
        // Each point's rows, reached breadth first from the first point not
        // yet reached, which starts in energy order.
        std::vector<std::vector<int>> held(at(z.nkx) + 1);
        for (int root = 1; root <= z.nkx; ++root) {
            if (!held[at(root)].empty()) continue;
            held[at(root)] = ch.by_energy(root);
            std::deque<int> queue{root};
            while (!queue.empty()) {
                const int from = queue.front();
                queue.pop_front();
                for (int to : next[at(from)])
                    if (held[at(to)].empty()) {
                        held[at(to)] = continue_rows(ch, from, held[at(from)], to);
                        queue.push_back(to);
                    }
            }
        }
        for (int k = 1; k <= z.nkx; ++k)
            for (std::size_t r = 0; r < ch.members.size(); ++r)
                rows.states[at(ch.members[r] - 1) + at(rows.nbd) * at(k - 1)] = ch.members[at(held[at(k)][r])];
    }
    return rows;
}

}  // namespace dmft
