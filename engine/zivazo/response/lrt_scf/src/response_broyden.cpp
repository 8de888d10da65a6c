/*
 * Runs Broyden mixing separately for each pair (my, iptb), each with its own history and file. A
 * pair must begin at step 0 and then keep its file; step() hands the work to the mixing kernel
 * until the residual vanishes, after which it passes y straight through. The accessors read the
 * recorded coefficients and stop the run for a pair that was never stepped.
 */
#include "lrt_scf/response_broyden.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <string>

namespace lrt_scf {

namespace {

std::string pair_name(int my, int iptb) { return "(" + std::to_string(my) + ", " + std::to_string(iptb) + ")"; }

}  // namespace

void ResponseBroyden::step(std::span<const cplx> y, std::span<cplx> x, std::span<const double> c, int it, double alpha,
                           int my, int iptb, const std::filesystem::path& file) {
    if (it < 0 || it > depth_ - 1)
        engine::stop_in("BROYDEN", {"Broyden step " + std::to_string(it) + " of pair " + pair_name(my, iptb) +
                                    " is outside 0 .. " + std::to_string(depth_ - 1) + "."});
    auto [pos, made] = pairs_.try_emplace({my, iptb});
    Pair& p = pos->second;
    // Step 0 always starts afresh and lifts the settled state. A new pair or a changed file at a
    // later step stops the run, because earlier steps would be missing.
    if (made || it == 0 || p.history.file != file) {
        if (it != 0 && (made || p.history.file != file))
            engine::stop_in("BROYDEN", {"Pair " + pair_name(my, iptb) + " has no Broyden history at step " +
                                        std::to_string(it) + ".", "History file " + file.string()});
        p.history = scfsetup::BroydenHistory(file, depth_);
        p.settled_at = -1;
    }
    // A settled pair no longer calls the kernel, so its file may be absent.
    if (it >= 1 && p.settled_at < 0 && !std::filesystem::exists(file))
        engine::stop_in("BROYDEN", {"The Broyden history file of pair " + pair_name(my, iptb) + " is missing at step " +
                                    std::to_string(it) + ":",
                                    file.string()});

    scfsetup::BroydenHistory& h = p.history;
    const auto settle = [&] {
        std::copy(y.begin(), y.end(), x.begin());
        h.cini(it) = 0.0;
        // Records the output as vector number it alone: at step 3 with depth 5 the row reads 0, 0,
        // 1, 0, 0. At step 0 the row is all zero.
        for (int j = 1; j <= depth_; ++j) h.cout(it, j) = j == it ? 1.0 : 0.0;
    };
    if (it >= 1 && p.settled_at >= 0) {
        settle();
        return;
    }
    switch (scfsetup::MIX_BROYKERN(y, x, c, it, alpha, h)) {
        case scfsetup::BroydenStatus::ok: return;
        case scfsetup::BroydenStatus::singular_overlap: engine::TERMINATE("<BROYDEN>:: ERROR IN INVERSION");
        case scfsetup::BroydenStatus::vanishing_residual:
            // Remembering the step makes later calls bypass the kernel, which has no residual left
            // to work with.
            p.settled_at = it;
            settle();
            return;
    }
}

const ResponseBroyden::Pair& ResponseBroyden::find(int my, int iptb) const {
    const auto it = pairs_.find({my, iptb});
    if (it == pairs_.end()) engine::stop_in("BROYDEN", {"Pair " + pair_name(my, iptb) + " has no Broyden history."});
    return it->second;
}

// Needs it >= 1, since step 1 reads element 0.
cplx ResponseBroyden::start_coefficient(int my, int iptb, int it) const {
    return find(my, iptb).history.CINI[static_cast<std::size_t>(it - 1)];
}

cplx ResponseBroyden::output_coefficient(int my, int iptb, int it, int j) const {
    return find(my, iptb).history.cout(it, j);
}

const scfsetup::BroydenHistory& ResponseBroyden::history(int my, int iptb) const { return find(my, iptb).history; }

}  // namespace lrt_scf
