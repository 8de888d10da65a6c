/*
 * Reads the run line of a magnon calculation and turns its task field into the perturbations that
 * are to be iterated. MAG_CTRLINF normalizes the line, finds the mode and cuts out the fields
 * between the plus signs; MAG_RUNTASK then needs RunTask and PTBtask from it, and a
 * LinearResponseSettings whose bases and iteration counts are already filled. Both share
 * MagnonControl, and input that does not fit stops the run with a message.
 */
#include "supercond/magnon_control.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "keyinput/records.h"
#include "supercond/control_codes.h"

#include <charconv>
#include <string_view>

namespace supercond {

namespace {

// Length to which the run line is padded or cut. Columns count from 1, so a position above WIDTH
// means that nothing was found.
constexpr int WIDTH = 130;
constexpr std::string_view INPUT_CODES[] = {"ini", "str", "scs", "hub", "lrt", "pnt"};

// The component index (-1..2) and basis (1..3, 0 for "v") of a component
// letter; index 9 for any other character.
struct Letter {
    int component = 9, basis = 0;
};
// Knows lower-case letters only, so the text has to be lower-cased first. The letter v has basis 0
// because the scalar field belongs to no polarization basis and must not change the one chosen by
// other letters.
Letter letter_of(char ch) {
    switch (ch) {
        case 'm': return {-1, 1};
        case 'n': return {0, 1};
        case 'p': return {1, 1};
        case 'x': return {-1, 2};
        case 'y': return {0, 2};
        case 'z': return {1, 2};
        case 'a': return {-1, 3};
        case 'b': return {0, 3};
        case 'c': return {1, 3};
        case 'v': return {2, 0};
        default: return {};
    }
}

// The text up to its first blank; its first character when it begins with
// one; all of it when it holds none.
std::string up_to_blank(const std::string& text) {
    if (text.empty()) return text;
    if (text[0] == ' ') return text.substr(0, 1);
    return text.substr(0, text.find(' '));
}

constexpr std::string_view FORM = "magnons: fstart+Qvector+OmegaHi+PTBtask+RunTask, e.g. fstart+1+0+all+nv";

// A field of the RUNMODE line that is missing or too long: the line, the
// field and the form, then the stop with its short message.
[[noreturn]] void field_fault(std::string_view control, const std::string& runmode, std::string_view name,
                              std::string_view what, std::string_view message) {
    engine::stop_in("MAG_CTRLINF",
                    {"RUNMODE line of " + std::string(control) + ": \"" + zivazo::trimmed(runmode) + "\"",
                     "field " + std::string(name) + ": " + std::string(what),
                     "The line takes " + std::string(FORM) + " (OmegaHi in meV; four \"+\")."},
                    message);
}

}  // namespace

// Changes both strings in place: RUNMODE comes back squeezed, in lower case and without its mode
// word. The fields are stored as cut, and their meaning is tested later in MAG_RUNTASK or by other
// users of the control.
void MAG_CTRLINF(std::string& INPINFO, std::string& RUNMODE, MagnonControl& c, std::string_view control) {
    check_control_codes(INPINFO, INPUT_CODES, "INPINFO", " ");
    RUNMODE.resize(WIDTH, ' ');
    kernels::SQUEEZE_BLANKS(RUNMODE, WIDTH);
    kernels::LOWER_CASE(RUNMODE, WIDTH);
    const std::string line = RUNMODE;  // before its mode word is cut, for the messages
    // The value -1 marks that no mode word was found. The words are tried one after another
    // without an else, so the last one that matches sets MODE.
    c.MODE = -1;
    if (cut_word(RUNMODE, "prelim")) engine::TERMINATE("<CTRLINF> : PRELIM MODE NO LONGER SUPPORTED");
    if (cut_word(RUNMODE, "fstart")) c.MODE = 1;
    if (cut_word(RUNMODE, "rstart")) c.MODE = 2;
    if (cut_word(RUNMODE, "eeimat")) c.MODE = 5;
    if (c.MODE == -1) engine::TERMINATE("RUNMODE string not recognized!");

    int p = next_plus(RUNMODE, 0);
    for (auto [field, name] : {std::pair{&c.Qvector, "Qvector"}, std::pair{&c.OmegaHi, "OmegaHi"},
                               std::pair{&c.PTBtask, "PTBtask"}}) {
        // Here p is the column of the plus sign before the field. A second plus right behind it
        // means an empty field, which is refused and not given a default.
        field->clear();
        if (p >= WIDTH || char_at(RUNMODE, p + 1) == '+')
            field_fault(control, line, name, "it is empty or the line ends before it",
                        "String " + std::string(name) + " not found!");
        const int next = next_plus(RUNMODE, p);
        const int last = std::min(next - 1, WIDTH);
        // The field fills the columns p + 1 to last, so last - p is its length: plus signs in
        // columns 3 and 5 give the single column 4. If no plus follows, last becomes WIDTH and the
        // length is normally over 10; where p is too close to the end for that, the next field's
        // test p >= WIDTH stops the run.
        if (last - p > 10) {
            const std::string value = zivazo::trimmed(columns(RUNMODE, p + 1, last));
            field_fault(control, line, name,
                        next > WIDTH ? "\"" + value + "\" is not followed by \"+\": the fields after it are missing"
                                     : "\"" + value + "\" is longer than 10 characters",
                        "Too large string " + std::string(name) + "!");
        }
        *field = columns(RUNMODE, p + 1, last);
        p = next;
    }
    c.RunTask.clear();
    if (p >= WIDTH) field_fault(control, line, "RunTask", "the line ends before it", "String RunTask not found!");
    // The last field ends at a blank and not at a plus sign. A length of zero passes here, and
    // MAG_RUNTASK takes it as a request for all four fields.
    int end = p + 1;
    while (end <= WIDTH && char_at(RUNMODE, end) != ' ') ++end;
    if (end - (p + 1) > 60)
        field_fault(control, line, "RunTask", "longer than 60 characters", "Too large string RunTask!");
    c.RunTask = columns(RUNMODE, p + 1, end - 1);
    check_name_field("Qvector", zivazo::trimmed(c.Qvector));
    check_name_field("OmegaHi", zivazo::trimmed(c.OmegaHi));
}

void MAG_RUNTASK(MagnonControl& c, int nspin, int norbs, LinearResponseSettings& lrt, std::string_view ini) {
    // Works on a copy, so c.RunTask keeps the user's text for the messages. The padding to 60
    // makes the fixed indices and comparisons below valid for a short or empty task.
    std::string work = c.RunTask;
    work.resize(60, ' ');
    kernels::LOWER_CASE(work, 60);
    std::string letters;
    auto take = [&letters](char ch) {
        if (letters.size() == 10) engine::TERMINATE("<MAG_RUNTASK>:: TOO MANY CHARACTERS");
        letters.push_back(ch);
    };
    // Between angle brackets all characters are taken, also those that name no field; they stay in
    // the task letters but select nothing. Without the closing bracket the padding blanks are
    // taken too and run into the limit of ten. In the plain form other characters are dropped.
    if (work[0] == '<') {
        for (std::size_t k = 1; k < 60 && work[k] != '>'; ++k) take(work[k]);
    } else if (work.compare(0, 3, "all") != 0) {
        for (char ch : work)
            if (letter_of(ch).component != 9) take(ch);
    }

    int count = 0;
    // Repeated letters count again, so "mmnnv" stops with five although it names three fields.
    for (char ch : letters) count += letter_of(ch).component != 9 ? 1 : 0;
    if (count > 4) engine::TERMINATE("<MAG_RUNTASK> :: # OF TASKS>4");
    c.pol_basis = 0;
    if (count == 0) {
        c.flags = {true, true, true, true};
    } else {
        c.flags = {false, false, false, false};
        // Component -1..2 becomes flag 0..3. The task "nv" sets flags 1 and 3 with basis 1, and
        // "xz" sets flags 0 and 2 with basis 2. If letters of several bases are mixed, the last of
        // them decides pol_basis.
        for (char ch : letters) {
            const Letter l = letter_of(ch);
            if (l.component == 9) continue;
            c.flags[static_cast<std::size_t>(l.component + 1)] = true;
            if (l.basis != 0) c.pol_basis = l.basis;
        }
    }
    // Indexed by pol_basis. Basis 0, left by "all", an empty task or v alone, uses the same labels
    // as basis 1.
    static constexpr std::string_view labels[] = {"mnpv", "mnpv", "xyzv", "abcv"};
    const std::string_view label = labels[c.pol_basis];
    for (std::size_t i = 0; i < 4; ++i) lrt.mylabel[i] = label[i];

    // The spin components need spin polarization; the transverse ones
    // (m and p, x and y, and a, b, c in a general basis) spinor orbitals.
    const bool any3 = c.flags[0] || c.flags[1] || c.flags[2];
    // The letters as the user gave them; a blank task and "all" ask all four fields.
    const std::string given = zivazo::trimmed(c.RunTask);
    const std::string asked = count == 0 ? "RunTask \"" + given + "\" asks all four fields m, n, p and v"
                                         : "RunTask \"" + given + "\" asks the fields " + letters;
    if (any3 && nspin == 1)
        engine::stop_in("MAG_RUNTASK",
                        {"RUNMODE " + asked + ";", "the spin fields need spin polarization, but " + std::string(ini) +
                                                   " has nspin = 1.",
                         "Ask the scalar field v alone (RunTask v), or give nspin = 2."},
                        "<MAG_RUNTASK> :: CANNOT DO CHI_SPIN IF NSPIN=1");
    // The flags to test depend on the basis, since the longitudinal field is flag 1 in m, n, p but
    // flag 2 in x, y, z. So "n" and "z" pass with norbs = 1, while "a" does not.
    const bool transverse = label[0] == 'm' ? c.flags[0] || c.flags[2]
                            : label[0] == 'x' ? c.flags[0] || c.flags[1]
                                              : any3;
    if (transverse && norbs == 1)
        engine::stop_in("MAG_RUNTASK",
                        {"RUNMODE " + asked + ";",
                         std::string(label[0] == 'm'   ? "the transverse fields m and p"
                                     : label[0] == 'x' ? "the transverse fields x and y"
                                                       : "the fields a, b and c") +
                             " turn the spin and need spinor orbitals, but " + std::string(ini) + " has norbs = 1.",
                         "Give the letters of the longitudinal fields (e.g. RunTask nv), or norbs = 2."},
                        "<MAG_RUNTASK> :: CANNOT DO CHI_TRAN IF NORBS=1");

    // Copies the chosen basis into the working slots 0 and 4: for pol_basis = 2 these are entries
    // 2 and 6. With pol_basis = 0 the slots stay as they were set.
    if (c.pol_basis > 0) {
        lrt.basis[0] = lrt.basis[static_cast<std::size_t>(c.pol_basis)];
        lrt.basis[4] = lrt.basis[static_cast<std::size_t>(c.pol_basis + 4)];
    }

    int selected = 0;  // 0: all perturbations
    std::string ptb = c.PTBtask;
    ptb.resize(10, ' ');
    if (ptb.compare(0, 3, "all") != 0) {
        const std::string number = zivazo::trimmed(ptb);
        // The whole field must be a number, which the test on end enforces: "2x" would otherwise
        // be read as 2.
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), selected);
        if (number.empty() || ec != std::errc() || end != number.data() + number.size() || selected < 1 ||
            selected > lrt.nptb)
            engine::TERMINATE("<MAG_RUNTASK>:: PTBtask " + number + " names no perturbation of the run (\"all\" or 1.." +
                              std::to_string(lrt.nptb) + ")");
        std::string padded_letters = letters;
        padded_letters.resize(10, ' ');
        // Adds the perturbation to the letters so that the two are told apart in the task's name:
        // "nv" with perturbation 3 gives "nvp3". Empty letters contribute a single blank, and the
        // result is cut to 10 characters.
        letters = (up_to_blank(padded_letters) + "p" + up_to_blank(ptb)).substr(0, 10);
    }
    c.task_letters = letters;
    check_name_field("task letters", zivazo::trimmed(c.task_letters));

    auto& niter = lrt.iter.niter;
    for (int k = 1; k <= lrt.iter.nptb; ++k)
        for (int i = lrt.iter.mymin; i < lrt.iter.mymin + lrt.iter.ncomp; ++i) {
            // A count of zero takes a perturbation out of the run, and the kept ones retain the
            // count they had. With "nv" and PTBtask 3 only components 0 and 2 of perturbation 3
            // remain. The index i + 1 relies on components lying in -1..2.
            const bool keep = c.flags[static_cast<std::size_t>(i + 1)] && (selected == 0 || selected == k);
            if (!keep) niter[lrt.iter.at(i, k)] = 0;
        }
}

}  // namespace supercond
