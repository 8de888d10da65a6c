#include "lrt_setup/band_pair_weights.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lrt_setup {

std::vector<SpinPair> spin_pairs(int nspin, int norbs) {
    std::vector<SpinPair> out;
    for (int o = 1; o <= norbs; ++o)
        for (int s = 1; s <= nspin; ++s) {
            SpinPair p{s, o, s, s, 1.0};
            if (o == 2) {
                p.spin_kq = nspin - s + 1;
                p.factor = p.spin_k == p.spin_kq ? 1.0 : (p.spin_k == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2);
            }
            out.push_back(p);
        }
    return out;
}

BandPairWeights::BandPairWeights(std::vector<double> record, const lrt_chi::WeightRecordLayout& layout,
                                 const PairWeightSettings& settings, std::string routine)
    : rec_(std::move(record)), layout_(layout), s_(settings), routine_(std::move(routine)) {
    if (rec_.size() < static_cast<std::size_t>(layout_.reals))
        engine::stop_in(routine_, {"The weight record holds " + std::to_string(rec_.size()) + " values; " +
                                       std::to_string(layout_.reals) + " are needed."});
}

void BandPairWeights::report() const {
    ++reported_;
    engine::write_line(" <" + routine_ + "> :: ERROR IN WEIGHTS");
}

namespace {

// Window states 1..n (spin label inner) grouped by equal energy and spin
// label (stride nspin; stride 1 groups states of any labels): the group
// number of each state, from 0.
std::vector<int> degenerate_groups(std::span<const double> e, int nspin, double tol) {
    std::vector<int> group(e.size(), -1);
    int next = 0;
    for (std::size_t j = 0; j < e.size(); ++j) {
        if (group[j] >= 0) continue;
        group[j] = next;
        for (std::size_t i = j + 1; i < e.size(); ++i)
            if (group[i] < 0 && (i - j) % static_cast<std::size_t>(nspin) == 0 && std::fabs(e[i] - e[j]) <= tol)
                group[i] = next;
        ++next;
    }
    return group;
}

}  // namespace

void BandPairWeights::average_over_degenerate_states(std::span<const double> at_k, std::span<const double> at_kq,
                                                     bool same_states) {
    const int n = layout_.n;
    if (at_k.size() != static_cast<std::size_t>(n) || at_kq.size() != static_cast<std::size_t>(n))
        engine::stop_in(routine_, {"The band energies of " + std::to_string(at_k.size()) + " and " +
                                       std::to_string(at_kq.size()) + " window states do not fit the weight record's " +
                                       std::to_string(n) + "."});
    // Energies of one group differ by rounding only; distinct levels of a
    // band pass lie far further apart.
    constexpr double tol = 1e-8;
    // Plain orbitals keep each spin's states apart; a spinor state of either
    // label may be degenerate with one of the other.
    const int stride = s_.norbs == 2 ? 1 : s_.nspin;
    const std::vector<int> gk = degenerate_groups(at_k, stride, tol), gq = degenerate_groups(at_kq, stride, tol);
    const auto count = [](const std::vector<int>& g) { return g.empty() ? 0 : *std::max_element(g.begin(), g.end()) + 1; };
    const int nk = count(gk), nq = count(gq);
    if (nk == n && nq == n) return;
    const auto u = [](int i) { return static_cast<std::size_t>(i); };
    std::vector<int> size_k(u(nk)), size_q(u(nq));
    for (int g : gk) ++size_k[u(g)];
    for (int g : gq) ++size_q[u(g)];
    // Every block of pair planes (j at k, jq at k + q), plane by plane.
    const std::int64_t nn = layout_.nn();
    // With the same states at k and k + q one mixing acts on both sides: a
    // group's pairs with itself keep a diagonal and an off-diagonal weight.
    // Otherwise the two sides mix independently and a block has one weight.
    const auto part = [&](int j, int jq) {
        return same_states && gk[u(j)] == gq[u(jq)] && j != jq ? 1 : 0;
    };
    std::vector<double> mean(u(2 * nk * nq));
    std::vector<int> members(mean.size());
    const auto slot = [&](int j, int jq) { return u(gk[u(j)] + nk * (gq[u(jq)] + nq * part(j, jq))); };
    for (int jq = 0; jq < n; ++jq)
        for (int j = 0; j < n; ++j) ++members[slot(j, jq)];
    for (std::int64_t start = layout_.P; start < layout_.reals; start += nn) {
        if (start == layout_.B) start = layout_.I;
        if (start >= layout_.reals) break;
        std::fill(mean.begin(), mean.end(), 0.0);
        const auto value = [&](int j, int jq) -> double& {
            return rec_[static_cast<std::size_t>(start + j + static_cast<std::int64_t>(n) * jq)];
        };
        for (int jq = 0; jq < n; ++jq)
            for (int j = 0; j < n; ++j) mean[slot(j, jq)] += value(j, jq);
        for (int jq = 0; jq < n; ++jq)
            for (int j = 0; j < n; ++j) value(j, jq) = mean[slot(j, jq)] / members[slot(j, jq)];
    }
    // Occupation columns: 1 and 3 at k, 2 and 4 at k + q.
    for (int col = 1; col <= 4; ++col) {
        const std::vector<int>& g = col % 2 == 1 ? gk : gq;
        const std::vector<int>& size = col % 2 == 1 ? size_k : size_q;
        std::vector<double> sum(size.size());
        for (int j = 1; j <= n; ++j) sum[u(g[u(j - 1)])] += wocc(j, col);
        for (int j = 1; j <= n; ++j) wocc(j, col) = sum[u(g[u(j - 1)])] / size[u(g[u(j - 1)])];
    }
}

BandPairWeights::Weights BandPairWeights::complex_weights(double h, double g, double p, double f) const {
    if (s_.scheme == 3 && s_.task == 4) return {cplx(f * p, 0.0), cplx(0.0, 0.0)};
    if (s_.scheme == 3) return {f * cplx(h, p), cplx(f * g, 0.0)};
    return {cplx(f * h, 0.0), cplx(f * g, 0.0)};
}

BandPairWeights::Weights BandPairWeights::pair(int m, int s, int n, int sn, double dh, double dg, double f) {
    if (s_.panel > 1)
        engine::TERMINATE("<" + routine_ + ">: Error in empty bands for ipan>1");
    const bool m_in = m >= s_.nbfi, n_in = n <= s_.nbfs;
    const double W = wkpt();
    double h = 0.0, g = 0.0, p = 0.0;
    if (m_in && n_in) {
        const int a = window(m, s), b = window(n, sn);
        h = wpair(a, b, 1) + wpair(a, b, 3) + wocc(a, 1) * dh / (dh * dh + s_.broad * s_.broad) - wpair(a, b, 5);
        g = wpair(b, a, 2) + wpair(b, a, 4) + wocc(a, 2) * dg / (dg * dg + s_.broad * s_.broad) - wpair(b, a, 6);
        p = -std::numbers::pi * wdel(a, b);
    } else if (m_in) {
        const int a = window(m, s);
        if (std::fabs(dh) <= 1e-10) {
            if (std::fabs(wocc(a, 1)) >= 1e-10) report();
            wocc(a, 1) = 0.0;
            ++changed_;
            dh = 1.0;
        }
        if (std::fabs(dg) <= 1e-10) {
            if (std::fabs(wocc(a, 2)) >= 1e-10) report();
            wocc(a, 2) = 0.0;
            ++changed_;
            dg = 1.0;
        }
        h = wocc(a, 1) / dh;
        g = wocc(a, 2) / dg;
    } else if (!n_in) {
        // A filled band and an empty one: a frequency equal to their
        // transition energy has no finite weight; the pair gives none.
        if (std::fabs(dh) <= 1e-10 || std::fabs(dg) <= 1e-10) report();
        h = std::fabs(dh) <= 1e-10 ? 0.0 : W / dh;
        g = std::fabs(dg) <= 1e-10 ? 0.0 : W / dg;
    } else {
        const int b = window(n, sn);
        if (std::fabs(dh) <= 1e-10) {
            if (std::fabs(W - wocc(b, 2)) >= 1e-10) report();
            wocc(b, 2) = W;
            ++changed_;
            dh = 1.0;
        }
        if (std::fabs(dg) <= 1e-10) {
            if (std::fabs(W - wocc(b, 1)) >= 1e-10) report();
            wocc(b, 1) = W;
            ++changed_;
            dg = 1.0;
        }
        h = (W - wocc(b, 2)) / dh;
        g = (W - wocc(b, 1)) / dg;
    }
    return complex_weights(h, g, p, f);
}

BandPairWeights::Weights BandPairWeights::diagonal(int m, int s, double f) const {
    double oh = wkpt(), og = wkpt();
    if (m >= s_.nbfi) {
        oh = wocc(window(m, s), 1);
        og = wocc(window(m, s), 2);
    }
    if (s_.scheme == 3 && s_.task == 4) return {cplx(0.0, 0.0), cplx(0.0, 0.0)};
    return {cplx(f * oh, 0.0), cplx(f * og, 0.0)};
}

}  // namespace lrt_setup
