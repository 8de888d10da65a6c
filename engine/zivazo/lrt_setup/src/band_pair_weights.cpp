/*
 * Turns one weight record into the complex weights of band pairs. pair() picks its formula from
 * where the two bands lie against the window nbfi..nbfs, diagonal() gives a band's occupation
 * weights, and scheme and task decide which parts survive. pair() may overwrite occupation weights
 * in the object's own record, so call order matters: later pair() and diagonal() calls read the
 * corrected values.
 */
#include "lrt_setup/band_pair_weights.h"

#include "engine/run_stop.h"

#include <cmath>
#include <numbers>

namespace lrt_setup {

std::vector<SpinPair> spin_pairs(int nspin, int norbs) {
    std::vector<SpinPair> out;
    for (int o = 1; o <= norbs; ++o)
        for (int s = 1; s <= nspin; ++s) {
            SpinPair p{s, o, s, s, 1.0};
            // With nspin = 2 the second block gives (1, 2) with +sqrt2 and (2, 1) with -sqrt2;
            // with nspin = 1 the partner is 1 - 1 + 1 = 1, so the factor stays 1.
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

BandPairWeights::Weights BandPairWeights::complex_weights(double h, double g, double p, double f) const {
    if (s_.scheme == 3 && s_.task == 4) return {cplx(f * p, 0.0), cplx(0.0, 0.0)};
    // Only scheme 3 keeps p, here as the imaginary part of the first weight; the other schemes
    // drop it.
    if (s_.scheme == 3) return {f * cplx(h, p), cplx(f * g, 0.0)};
    return {cplx(f * h, 0.0), cplx(f * g, 0.0)};
}

BandPairWeights::Weights BandPairWeights::pair(int m, int s, int n, int sn, double dh, double dg, double f) {
    if (s_.panel > 1)
        engine::TERMINATE("<" + routine_ + ">: Error in empty bands for ipan>1");
    // m is tested only against the lower edge and n only against the upper, so m must not lie
    // above the window nor n below it.
    const bool m_in = m >= s_.nbfi, n_in = n <= s_.nbfs;
    const double W = wkpt();
    double h = 0.0, g = 0.0, p = 0.0;
    if (m_in && n_in) {
        const int a = window(m, s), b = window(n, sn);
        // The fraction is 1/dh smoothed by broad, which tends to 0 instead of diverging as dh
        // vanishes. g reads its planes with a and b swapped.
        h = wpair(a, b, 1) + wpair(a, b, 3) + wocc(a, 1) * dh / (dh * dh + s_.broad * s_.broad) - wpair(a, b, 5);
        g = wpair(b, a, 2) + wpair(b, a, 4) + wocc(a, 2) * dg / (dg * dg + s_.broad * s_.broad) - wpair(b, a, 6);
        p = -std::numbers::pi * wdel(a, b);
    } else if (m_in) {
        const int a = window(m, s);
        // A vanishing divisor requires a zero weight: the entry is cleared and dh becomes 1, so h
        // = 0 / 1. A repeat prints nothing, as the stored weight is then already 0.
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
            // The numerator is the unoccupied rest, so storing W makes it vanish. For W = 0.25,
            // wocc = 0.15 and dh = 0.5, h = 0.2.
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
