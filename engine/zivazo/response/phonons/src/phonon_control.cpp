/*
 * Turns the phonon control line into a run mode, a q-point label, an upper frequency and a set of
 * atomic displacements. PHN_CTRLINF cuts the line at its plus signs and leaves the task text in
 * the PhononControl; RunTask then reads that text, zeroes the table entries of the displacements
 * not asked for and sets the task label. They must run in this order, and both before PHN_STORAGE,
 * which builds file names from the labels and from the entries still above zero. Bad input ends
 * the run through TERMINATE instead of returning a status.
 */
#include "phonons/phonon_control.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "keyinput/records.h"
#include "supercond/control_codes.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace phonons {

namespace {

constexpr int WIDTH = 130;
constexpr std::string_view INPUT_CODES[] = {"ini", "str", "scs", "hub", "lrt", "pnt"};

using supercond::char_at;
using supercond::columns;
using supercond::next_plus;

bool is_letter(char c) { return c == 'm' || c == 'p' || c == 'z'; }

[[noreturn]] void wrong_string() { engine::TERMINATE("<RunTask>:: wrong control string!"); }

}  // namespace

// RUNMODE is changed in place: it is brought to 130 columns, squeezed and lowered in case, so a
// caller who needs the original text must keep a copy. Column positions here count from 1.
void PHN_CTRLINF(std::string& INPINFO, std::string& RUNMODE, PhononControl& c) {
    supercond::check_control_codes(INPINFO, INPUT_CODES, "INPINFO", " ");

    RUNMODE.resize(WIDTH, ' ');
    kernels::SQUEEZE_BLANKS(RUNMODE, WIDTH);
    kernels::LOWER_CASE(RUNMODE, WIDTH);
    c.MODE = -1;
    c.RMTFLAG = 0;
    if (supercond::cut_word(RUNMODE, "prelim")) engine::TERMINATE("<CTRLINF> : PRELIM MODE NO LONGER SUPPORTED");
    static constexpr std::pair<std::string_view, int> words[] = {
        {"fstart", 1}, {"rstart", 2}, {"update", 3}, {"dynmat", 4}, {"epimat", 5}, {"rmtmat", 5}};
    // The loop does not stop at a match, so with two mode words present the later one in the table
    // wins. The words epimat and rmtmat share mode 5 and differ only in RMTFLAG.
    for (const auto& [word, mode] : words)
        if (supercond::cut_word(RUNMODE, word)) {
            c.MODE = mode;
            if (word == "rmtmat") c.RMTFLAG = 1;
        }
    if (c.MODE == -1) engine::TERMINATE("RUNMODE string not recognized!");

    const int p1 = next_plus(RUNMODE, 0);
    // The field lies strictly between the pluses, so its length is p2 - 1 - p1: pluses at columns
    // 7 and 10 hold 2 characters. A first plus in column 130 gives p2 = 131 and is refused as an
    // empty field.
    const int p2 = p1 <= WIDTH - 1 ? next_plus(RUNMODE, p1) : WIDTH + 1;
    if (p2 - 1 <= p1) engine::TERMINATE("String Qvector not found!");
    if (p2 - 1 - p1 > 10) engine::TERMINATE("Too large string Qvector!");
    c.QVEC = columns(RUNMODE, p1 + 1, p2 - 1);

    c.OMEGAHI = "0.0thz";
    int p = p2;
    // The frequency is optional, and only a task opening with "all" or "<" may follow the q-point
    // directly. A bare term such as a1z in this place is read as a frequency, so it needs a
    // frequency field before it.
    if (columns(RUNMODE, p2 + 1, p2 + 3) != "all" && char_at(RUNMODE, p2 + 1) != '<') {
        const int p3 = p2 <= WIDTH - 1 ? next_plus(RUNMODE, p2) : WIDTH + 1;
        if (p3 - 1 <= p2) engine::TERMINATE("String OmegaHi not found!");
        if (p3 - 1 - p2 > 10) {
            const std::string field = zivazo::trimmed(columns(RUNMODE, p2 + 1, std::min(p3 - 1, WIDTH)));
            engine::write_line(" Phonon control line: after the q-point " + zivazo::trimmed(c.QVEC) + " comes \"" + field +
                               "\", which is no task (all, or <...>) and no upper frequency of at most 10");
            engine::write_line(" characters followed by \"+\" and the task (fstart+" + zivazo::trimmed(c.QVEC) +
                               "+all, fstart+" + zivazo::trimmed(c.QVEC) + "+10thz+all).");
            engine::TERMINATE("Too large string OmegaHi!");
        }
        c.OMEGAHI = columns(RUNMODE, p2 + 1, p3 - 1);
        p = p3;
    }
    if (p >= WIDTH) engine::TERMINATE("String RunTask not found!");
    int end = p + 1;
    while (end <= WIDTH && char_at(RUNMODE, end) != ' ') ++end;
    // RunTask works in a buffer of 60 characters, and a longer task would be cut there silently.
    if (end - (p + 1) > 60) engine::TERMINATE("Too large string RunTask!");
    c.TASKSTR = columns(RUNMODE, p + 1, end - 1);
    supercond::check_name_field("QVEC", zivazo::trimmed(c.QVEC));
    supercond::check_name_field("OMEGAHI", zivazo::trimmed(c.OMEGAHI));
}

// Works on a padded copy of the task and blanks what it has consumed, so TASKSTR stays intact for
// messages. Entries of selected displacements keep the value they came with.
void RunTask(PhononControl& c, PerturbationTable& ptbtask) {
    std::string t = c.TASKSTR;
    t.resize(60, ' ');
    kernels::LOWER_CASE(t, 60);
    std::string label;
    if (t[0] == '<') {
        t[0] = ' ';
        for (std::size_t k = 1; k < 60; ++k) {
            const char ch = t[k];
            t[k] = ' ';
            if (ch == '>') break;
            // An unclosed "<" also ends here, since the padding blanks count as label characters.
            if (label.size() == 10) engine::TERMINATE("<RunTask>:: too many characters!");
            label.push_back(ch);
        }
    } else if (t.compare(0, 3, "all") == 0) {
        // The word must go before the count below, which would take its 'a' for the start of a
        // term.
        t.replace(0, 3, "   ");
    }

    int n_a = 0, n_letters = 0;
    for (char ch : t) {
        n_a += ch == 'a' ? 1 : 0;
        n_letters += is_letter(ch) ? 1 : 0;
    }
    if (n_a != n_letters) wrong_string();
    const int natom = ptbtask.natom;
    // Without terms every displacement starts selected, so "all" and a lone "<label>" both mean
    // the full set.
    std::vector<std::array<bool, 3>> selected(static_cast<std::size_t>(natom), {n_a == 0, n_a == 0, n_a == 0});

    if (zivazo::trimmed(label).empty()) {
        // Several terms give no single name for the run's files, so they need a label in angle
        // brackets.
        if (n_a > 1) engine::TERMINATE("<RunTask>:: task not specified!");
        if (n_a == 1) {
            const std::size_t k = t.find('a');
            const std::size_t l = t.find_first_of("mpz", k + 1);
            if (l != std::string::npos) {
                // a single term is the label; one longer than a label can hold is refused
                if (l - k + 1 > 10) engine::TERMINATE("<RunTask>:: too many characters!");
                label = t.substr(k, l - k + 1);
            }
        }
    }

    bool any = n_a == 0;
    for (std::size_t k = 0; k < 60; ++k) {
        if (t[k] != 'a') continue;
        t[k] = ' ';
        if (k >= 59) continue;
        const std::size_t l = t.find_first_of("mpz", k + 1);
        if (l == std::string::npos) continue;
        // For a2z this gives ipol 0 and atom 2, hence selected[1][1].
        const int ipol = t[l] == 'm' ? -1 : t[l] == 'z' ? 0 : 1;
        t[l] = ' ';
        const std::string number = zivazo::trimmed(std::string_view(t).substr(k + 1, l - k - 1));
        int atom = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), atom);
        // The whole text between 'a' and the letter must be a number: a1a2zz passes the count
        // above but stops here on "1a2".
        if (number.empty() || ec != std::errc() || end != number.data() + number.size())
            engine::TERMINATE("<RunTask>:: the atom number \"" + number + "\" of the task \"" +
                              zivazo::trimmed(c.TASKSTR) + "\" is not an integer!");
        if (atom < 1 || atom > natom) wrong_string();
        selected[static_cast<std::size_t>(atom - 1)][static_cast<std::size_t>(ipol + 1)] = true;
        any = true;
        for (std::size_t j = k + 1; j < l; ++j) t[j] = ' ';
    }
    // A term without a letter behind its 'a' ('ma1') selects nothing: a run
    // that computed no perturbation at all would report success for nothing.
    if (!any) engine::TERMINATE("<RunTask>:: task not specified!");

    for (int atom = 1; atom <= natom; ++atom)
        for (int ipol = -1; ipol <= 1; ++ipol)
            if (!selected[static_cast<std::size_t>(atom - 1)][static_cast<std::size_t>(ipol + 1)]) ptbtask.at(ipol, atom) = 0;
    c.TASKLBL = zivazo::trimmed(label);
    supercond::check_name_field("TASKLBL", c.TASKLBL);
}

}  // namespace phonons
