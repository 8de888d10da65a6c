#include "gutzwiller/guzfile.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace gutzwiller {

namespace {

constexpr const char* kRoutine = "VUR_IMPGUZ";
// Continuation steps beyond which a solve is announced as long.
constexpr int kAnnouncedSteps = 1000000;

bool is_file(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

[[noreturn]] void refuse(const std::string& path, int line, const std::string& what) {
    engine::stop_in(kRoutine, {"GUZFILE " + path + ", line " + std::to_string(line) + ": " + what});
}

}  // namespace

std::string resolve_guzfile(std::string_view path) {
    const std::string written = zivazo::trimmed(path);
    if (is_file(written)) return written;
    const std::string folded = zivazo::lower_without_blanks(path);
    if (is_file(folded)) return folded;
    return {};
}

void read_guzfile(std::span<const std::string> impinfo, int ndeg, std::string_view shell, GuzSettings& s) {
    if (impinfo.empty()) {
        engine::write_line(" Shell " + std::string(shell) + ":");
        engine::TERMINATE("<IMP_IMPGUZ>:: IMPINFO is empty");
    }
    std::vector<zivazo::Record> first = {zivazo::make_record(impinfo.front())};
    zivazo::Section line = zivazo::whole_file_section(first);
    std::string value(130, ' ');
    zivazo::READ_CHAR(line, "guzfile", value, 130, zivazo::label40("! Path to GuzFile"));
    const std::string path = resolve_guzfile(value);
    if (path.empty()) {
        engine::write_line(" Shell " + std::string(shell) + ", guzfile = " + zivazo::trimmed(value));
        engine::TERMINATE("<GUZFILE> not found!");
    }
    const std::vector<zivazo::Record> records = zivazo::read_records(path);
    if (records.size() < 14) {
        engine::write_line(" " + path + ": " + std::to_string(records.size()) + " lines, 14 needed");
        engine::TERMINATE("<VUR_IMPGUZ> :: GUZFILE IS TOO SHORT");
    }
    const char* names[14] = {"GW_Maximum_ITER", "continuation steps", "spare integer", "GW_NUM_ORB",
                             "lowest particle number", "highest particle number", "tolerance", "mixing",
                             "difference step", "P1", "P2", "P3", "P4", "P5"};
    int* ints[6] = {&s.max_iter, &s.steps, &s.spare, &s.num_orb, &s.n_lo, &s.n_hi};
    double* reals[8] = {&s.tol, &s.mix, &s.dstep, &s.p[0], &s.p[1], &s.p[2], &s.p[3], &s.p[4]};
    for (int i = 0; i < 14; ++i) {
        const std::string& text = records[static_cast<std::size_t>(i)];
        const bool ok = i < 6 ? kernels::read_first_int(text, *ints[i])
                              : kernels::read_first_double(text, *reals[i - 6]);
        if (!ok) refuse(path, i + 1, std::string("the ") + names[i] + " cannot be read.");
    }
    if (s.num_orb != ndeg) {
        engine::write_line(" Shell " + std::string(shell) + ": GUZFILE " + path + ", line 4: GW_NUM_ORB = " +
                           std::to_string(s.num_orb) + ", but kstates(:) in HUBFILE selects " + std::to_string(ndeg) +
                           " spin-orbitals (its non-zero entries).");
        engine::TERMINATE("<VUR_IMPGUZ> :: GW_NUM_ORB.NE.NDEG in GUZFILE");
    }
    // A basis the kernels cannot build would end in a miscount or an
    // unset ground state: refused here, where the file and line are known.
    if (s.steps < 1) refuse(path, 2, "the number of continuation steps must be at least 1.");
    // Every step builds the shell's Hamiltonian and searches its multipliers
    // anew: about a microsecond for the smallest shell, far more for larger
    // ones.  A count that keeps a solve busy for seconds or more, in every
    // DMFT iteration, is said before the steps begin.
    if (s.steps > kAnnouncedSteps) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.0f", 1e-6 * s.steps);
        engine::warning_from(kRoutine, {"GUZFILE " + path + ", line 2: " + std::to_string(s.steps) +
                                            " continuation steps for each solve of shell " + std::string(shell) + ";",
                                        "at a microsecond or more a step, a solve takes at least " +
                                            std::string(seconds) + " s in every DMFT iteration.",
                                        "Lower line 2 unless so many steps are meant."});
    }
    if (s.n_lo < 0 || s.n_lo > s.num_orb)
        refuse(path, 5, "the lowest particle number must lie in 0 ... " + std::to_string(s.num_orb) + ".");
    if (s.n_hi < 0 || s.n_hi > s.num_orb)
        refuse(path, 6, "the highest particle number must lie in 0 ... " + std::to_string(s.num_orb) + ".");
    if (s.n_lo > s.n_hi)
        refuse(path, 6, "the highest particle number is below the lowest: no configuration is admissible.");
    // The multiplier searches stop on the tolerance, step by the fraction of a
    // damped Newton step and difference with the finite step: a tolerance or
    // difference step that is not positive never ends or never moves, and a
    // fraction above 1 or below 0 overshoots or walks away from the Newton
    // step.  A fraction of 0 keeps the start, which the searches report
    // ("Gutzwiller sub fails 2") when it is not the solution.
    auto shown = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    if (!std::isfinite(s.tol) || s.tol <= 0.0)
        refuse(path, 7, "the tolerance " + shown(s.tol) + " must be a positive number.");
    if (!std::isfinite(s.mix) || s.mix < 0.0 || s.mix > 1.0)
        refuse(path, 8, "the step fraction (mixing) " + shown(s.mix) + " must lie in 0 ... 1.");
    if (!std::isfinite(s.dstep) || s.dstep <= 0.0)
        refuse(path, 9, "the difference step " + shown(s.dstep) + " must be a positive number.");
}

void check_labels(std::span<const int> kstates, std::string_view shell) {
    for (const int k : kstates)
        if (k != 0 && (k < 1 || k > 1000))
            engine::stop_in(kRoutine, {"Shell " + std::string(shell) + ": the kstates label " + std::to_string(k) +
                                       " lies outside 1 ... 1000."});
}

}  // namespace gutzwiller
