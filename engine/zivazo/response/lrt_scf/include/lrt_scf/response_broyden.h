#pragma once
// BROYDEN: one step of weighted modified Broyden mixing on the packed
// response vector of one perturbation pair, on the engine's Broyden kernel,
// with one history (file, weights, difference norms, coefficient rows) per
// pair.  Besides the new input vector every step from 1 on leaves the
// coefficients that compose it from the history's first input and the
// outputs of its steps, for the quantities mixed outside the vector.

#include "scfsetup/broyden.h"

#include <complex>
#include <filesystem>
#include <map>
#include <span>
#include <utility>

namespace lrt_scf {

using cplx = std::complex<double>;

class ResponseBroyden {
public:
    // depth: the history length K ("nbroy"); a step needs 0 <= IT <= K − 1.
    explicit ResponseBroyden(int depth) : depth_(depth) {}

    // IT = 0 starts the pair's history in `file` (an old one is deleted)
    // and returns x = y.  IT >= 1 mixes; a missing history file stops the
    // run naming the pair and the file, a failed inversion with
    // "<BROYDEN>:: ERROR IN INVERSION".  A residual at rounding level means
    // the pair has reached its fixed point: x = y, its coefficients take
    // that step's output, and so until the next IT = 0.
    void step(std::span<const cplx> y, std::span<cplx> x, std::span<const double> c, int it, double alpha, int my,
              int iptb, const std::filesystem::path& file);

    // Start coefficient of step IT and output coefficient (IT, j) of a pair.
    cplx start_coefficient(int my, int iptb, int it) const;
    cplx output_coefficient(int my, int iptb, int it, int j) const;
    const scfsetup::BroydenHistory& history(int my, int iptb) const;

private:
    struct Pair {
        scfsetup::BroydenHistory history;
        int settled_at = -1;  // step at which the residual vanished, −1 while mixing
    };
    const Pair& find(int my, int iptb) const;

    int depth_;
    std::map<std::pair<int, int>, Pair> pairs_;
};

}  // namespace lrt_scf
