/*
 * Formats energy terms as a starred block and decides from successive total energies whether the
 * run has converged. TotalEnergyTest::check prints the block, then rejects non-finite terms, then
 * compares the total with the one kept from the previous call, so its calls must follow the
 * iterations in order.
 */
#include "bandmode/energy_terms.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <array>
#include <cmath>
#include <ostream>
#include <string_view>
#include <utility>

namespace bandmode {

namespace {

const std::string FRAME = " " + std::string(51, '*');

// The labels passed here are all 25 characters long, which keeps the numbers and the closing stars
// in one column; a new label needs the same length.
std::string value_line(std::string_view label, double value) {
    return " " + std::string(label) + kernels::format_G(value, 21, 14) + "     *";
}

}  // namespace

std::vector<std::string> energy_block(const EnergyTerms& e) {
    return {FRAME,
            value_line("*       BAND ENERGY     =", e.band),
            value_line("*       CORE ENERGY     =", e.core),
            value_line("*       POTENTIAL ENERGY=", e.potential),
            value_line("*       KINETIC ENERGY  =", e.kinetic()),
            value_line("*       COULOMB ENERGY  =", e.coulomb),
            value_line("*       EXCH-CORR ENERGY=", e.xc),
            value_line("*       LDA+U CORRECTION=", e.hubbard),
            value_line("*       DMFT CORRECTION =", e.dmft),
            value_line("*       TOTAL ENERGY    =", e.total()),
            FRAME};
}

std::vector<std::string> tight_binding_energy_block(double band, double hubbard, double dmft) {
    return {FRAME,
            value_line("*       BAND    ENERGY  =", band),
            value_line("*       LDA+U CORRECTION=", hubbard),
            value_line("*       DMFT CORRECTION =", dmft),
            value_line("*       TOTAL   ENERGY  =", band + hubbard + dmft),
            FRAME};
}

bool TotalEnergyTest::check(const EnergyTerms& e, std::ostream& log, bool log_is_standard_output) {
    const auto lines = energy_block(e);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) log << lines[i] << '\n';
    // The next-to-last line is the total energy. The loop has already put it in the log, so it is
    // written again only when the log is not standard output.
    if (!log_is_standard_output) engine::write_line(lines[lines.size() - 2]);
    log << lines.back() << '\n';
    log.flush();

    const std::array<std::pair<std::string_view, double>, 8> terms{{{"band energy", e.band},
                                                                     {"core energy", e.core},
                                                                     {"potential energy", e.potential},
                                                                     {"Coulomb energy", e.coulomb},
                                                                     {"exchange-correlation energy", e.xc},
                                                                     {"LDA+U correction", e.hubbard},
                                                                     {"DMFT correction", e.dmft},
                                                                     {"total energy", e.total()}}};
    // Tested after the flush, so the log already shows the values behind a stop, and before
    // previous_ is updated, since a NaN kept there would fail the next comparison too.
    for (const auto& [name, value] : terms)
        if (!std::isfinite(value))
            engine::stop_in("BND_ENERGY", {"Step Energy: the " + std::string(name) + " is not a finite number."});

    // With a previous total of -10.48 and a new one of -10.50 the difference is 0.02, which passes
    // for epstot_ = 0.05 and fails for 0.01.
    const bool converged = std::abs(e.total() - previous_) <= epstot_;
    // The first call has no earlier total to differ from, so change_ is set from the second call
    // on.
    if (++checks_ >= 2) change_ = e.total() - previous_;
    previous_ = e.total();
    return converged;
}

}  // namespace bandmode
