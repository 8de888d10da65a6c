/*
 * Chooses the weights with which the output density is mixed into the next input, separately for
 * charge and spin and for each pair of my and iptb. For a pair, damp first tightens the bounds
 * when the density change stops falling, and secant then picks a weight within them. couple
 * finally gives pairs that act on each other a common weight, so it belongs after weigh has run
 * for all of them.
 */
#include "lrt_loop/mixing_weights.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lrt_chi {

void MixingWeights::damp(Damping& d, double v, int iter, PartWeights& w) {
    if (iter <= 0) return;
    // The first iteration clears the history and records nothing. Values are stored from iteration
    // 2 on, and iteration 4 is the first to compare two of them, those of iterations 3 and 4.
    if (iter == 1) {
        d = {};
        return;
    }
    d.previous = d.current;
    d.current = v;
    // A change that did not decrease (or is not a number) halves the bounds.
    if (iter >= 4 && !(d.previous > v)) {
        w.lower /= 2.0;
        w.upper /= 2.0;
    }
}

void MixingWeights::secant(Secant& h, double y, int iter, PartWeights& w) {
    // t and u are the last two inputs and v is the previous output. With t = 1, u = 2, v = 3 and y
    // = 3 the quotient is -1 / -1 = 1, so the next input becomes 3.
    const double t = h.xp, u = h.x, v = h.yp;
    h.xp = u;
    h.yp = y;
    // Minus the last change of the input over the last change of the
    // residual y − x; 1e-14 keeps a vanishing denominator finite.
    double raw = iter <= 3 ? w.initial : (t - u) / (((y + 1e-14) - u) - v + t);
    if (w.lower > raw) raw = w.lower;
    // The upper bound is applied last and wins if the two bounds ever cross.
    if (w.upper < raw) raw = w.upper;
    w.weight = raw;
    h.x = raw * y + (1.0 - raw) * u;
}

void MixingWeights::weigh(int my, int iptb, int iter, int startmode, int natom, int nspin, int norbs,
                          const std::array<std::complex<double>, 4>& deviation,
                          const std::function<std::complex<double>(int, int, int)>& screened, MixingSettings& s) {
    // With lbroy set, both weights are the fixed admixh and the histories stay as they are.
    if (s.lbroy >= 0) {
        s.charge.weight = s.spin.weight = s.admixh;
        return;
    }
    const std::pair<int, int> key{my, iptb};
    damp(charge_damp_[key], std::abs(deviation[0]), iter, s.charge);
    const double vs = norbs == 1 ? std::abs(deviation[3]) : std::abs(deviation[1] + deviation[2] + deviation[3]);
    damp(spin_damp_[key], vs, iter, s.spin);

    double yc = 0.0, ys = 0.0;
    // For other start modes yc and ys stay 0. On a history of zeros the secant quotient is 0 /
    // 1e-14 = 0, so from iteration 4 a positive lower bound becomes the weight.
    if (startmode == 2) {
        std::vector<double> X(static_cast<std::size_t>(nspin), 0.0);
        for (int sp = 0; sp < nspin; ++sp)
            for (int a = 0; a < natom; ++a)
                X[static_cast<std::size_t>(sp)] += 10.0 * std::abs(screened(1, a, sp)) + std::abs(screened(2, a, sp)) +
                                                   std::abs(screened(3, a, sp)) + std::abs(screened(4, a, sp));
        for (double x : X) yc += x;
        ys = nspin == 2 ? X[0] - X[1] : 0.0;
    }
    std::array<Secant, 2>& h = secant_[key];
    secant(h[0], yc, iter, s.charge);
    secant(h[1], ys, iter, s.spin);
}

void MixingWeights::couple(int my_lowest, int my_highest, int nptb, const std::function<int(int, int)>& activity,
                           const std::function<double(int, int, int, int)>& coupling,
                           std::map<std::pair<int, int>, MixingSettings>& settings) {
    for (int iptb = 1; iptb <= nptb; ++iptb)
        for (int my = my_lowest; my <= my_highest; ++my) {
            if (activity && activity(my, iptb) <= 0) continue;
            const auto a = settings.find({my, iptb});
            if (a == settings.end()) continue;
            for (int iptb1 = 1; iptb1 <= nptb; ++iptb1)
                for (int my1 = my_lowest; my1 <= my_highest; ++my1) {
                    if (!(coupling(my, iptb, my1, iptb1) > 1e-6)) continue;
                    const auto b = settings.find({my1, iptb1});
                    if (b == settings.end()) continue;
                    // Both pairs take the smaller weight: 0.3 and 0.1 become 0.1 and 0.1. The
                    // lowered value is also what later comparisons in this pass see.
                    const double c = std::min(a->second.charge.weight, b->second.charge.weight);
                    const double sp = std::min(a->second.spin.weight, b->second.spin.weight);
                    a->second.charge.weight = b->second.charge.weight = c;
                    a->second.spin.weight = b->second.spin.weight = sp;
                }
        }
}

}  // namespace lrt_chi
