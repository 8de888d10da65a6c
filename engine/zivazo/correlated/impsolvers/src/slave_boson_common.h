#pragma once
// What the two slave-boson solutions share: the mixing protocol, the
// treatment of the boson eigenvectors, the search of the effective level and
// the record of a solution that did not converge.

#include "impsolvers/kernel_arrays.h"
#include "scfsetup/broyden.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace impsolvers::detail {

inline constexpr double kMixing = 0.35;
inline constexpr int kHistory = 15;
inline constexpr int kRestartAfter = 14;
inline constexpr int kPassLimit = 300;

// Broyden mixing of a real amplitude vector held as complex values, with the
// history restarted every kRestartAfter steps.
class AmplitudeMixer {
public:
    AmplitudeMixer(const std::filesystem::path& history, std::size_t n);
    // Starts a history from x (step 0).
    void start(std::span<const double> x);
    // One mixing step: returns the mixed vector's real parts.
    std::vector<double> mix(std::span<const double> x, int step);

private:
    scfsetup::BroydenHistory hist_;
    std::vector<cplx> xin_, xmix_;
    std::vector<double> weights_;
};

// Divides column k of v (order n, by columns) by the phase of its first
// component above 1e-8 ("<name>>:: Wrong Phase" when there is none), warns of
// imaginary parts above +1e-5 (of a component or of the eigenvalue; negative
// ones never count) and normalises it with the state weights g.
void fix_eigenvector(std::span<cplx> v, int n, int k, cplx eigenvalue, std::span<const double> g,
                     std::string_view phase_failure);

// The effective level in [-w, w] at which f vanishes, by the reverse
// communication of LIB_INTROOT (tolerance 1e-5, 50 steps).  A search that
// finds no root stops the run naming `what` (the level and spin) when `stop`
// is set, and otherwise gives the value it ended with.
double level_search(double w, const std::function<double(double)>& f, std::string_view what, bool stop);

// " No convergency after 300 iterations.  Accuracy reached" with d.
void write_no_convergence(double d);

}  // namespace impsolvers::detail
