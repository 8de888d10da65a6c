/*
 * Builds the dated lines that mark the start and the stop of a run, and writes the opening banner.
 * start_line and stop_line share one formatter and differ only in the tail they hand it. The time
 * is passed in as a std::tm, so a fixed time gives a repeatable text; START_BANNER called without
 * one takes local_now.
 */
#include "runcontrol/run_clock.h"

#include "kernels/charconv.h"
#include "kernels/fortran_format.h"

#include <array>
#include <ostream>
#include <string_view>

namespace zivazo {

namespace {

// With tm_mday 5, tm_year 124, tm_hour 9 and tm_min 7 the line shows day 05, year 2024 and time
// 09:07, then the tail.
std::string dated(const std::tm& when, std::string_view tail) {
    std::array<std::string, 12> months;
    std::array<std::string, 7> days;
    kernels::SET_DATE_NAMES(months, days);
    // tm_mon counts from 0, as the array does; the remainder keeps a value of 12 or more inside
    // the twelve names.
    std::string month = months[static_cast<std::size_t>(when.tm_mon % 12)];
    // Trailing blanks of a padded month name would otherwise widen the gap before the year.
    month.erase(month.find_last_not_of(' ') + 1);
    std::string line = " " + kernels::format_I(when.tm_mday, 2, 2) + " " + month + " " +
                       kernels::format_I(when.tm_year + 1900, 4) + " , time " +
                       kernels::format_I(when.tm_hour, 2, 2) + ":" +
                       kernels::format_I(when.tm_min, 2, 2);
    line += tail;
    return line;
}

constexpr std::array<std::string_view, 20> kBanner = {
    " ****************************************************************",
    " *                                                              *",
    " *                          Z I V A Z O                         *",
    " *                                                              *",
    " *        Electronic structure of crystals with linear          *",
    " *        muffin-tin orbitals: bands, self-consistency,         *",
    " *        LDA+U and LDA+DMFT, linear response and the           *",
    " *        tasks that follow self-consistency.                   *",
    " *                                                              *",
    " *        Part of the Sorvane suite, version 0.1                *",
    " *                                                              *",
    " *        Energies are in Rydberg unless a file says            *",
    " *        otherwise.  The run stops at once when its            *",
    " *        abort file appears.                                   *",
    " *                                                              *",
    " *        Input: the control file named on the command          *",
    " *        line, or the terminal.                                *",
    " *                                                              *",
    " ****************************************************************",
    " ",
};

}  // namespace

std::string stop_line(const std::tm& when) { return dated(when, " , ZIVAZO stopped."); }

std::string start_line(const std::tm& when) { return dated(when, " , starting ZIVAZO"); }

std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm out{};
    // localtime_r fills our own structure, whereas localtime returns a shared one that another
    // thread could overwrite.
    localtime_r(&now, &out);
    return out;
}

void START_BANNER(std::ostream& out) { START_BANNER(out, local_now()); }

void START_BANNER(std::ostream& out, const std::tm& when) {
    // The 20 banner lines and the start line make 21, the number the control file tests skip to
    // reach the text after the banner.
    for (auto line : kBanner) out << line << '\n' << std::flush;
    out << start_line(when) << '\n' << std::flush;
}

}  // namespace zivazo
