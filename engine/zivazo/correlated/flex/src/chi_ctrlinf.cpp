/*
 * Turns the run string, a six-letter keyword followed by +IQMINtoIQMAXfromNQTOT, into the task
 * code, the file flags and the q range that steer a flex run. CHI_CTRLINF brings the string to a
 * fixed width in lower case, matches the keyword against a table and then cuts the three integers
 * out by column. A string that does not parse stops the run. check_q_range is a second step: it
 * needs the mesh sizes and the task that CHI_CTRLINF returned.
 */
#include "flex/flex_task.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "numtext/numtext.h"
#include "structure/floquet_run_strings.h"

#include <array>
#include <charconv>
#include <string_view>

namespace flex {

namespace {

// The column limits in read_q_range follow from this width: "to" can begin no later than column
// 129 and "from" no later than 127, so a new width needs new limits there.
constexpr int WIDTH = 130;

struct Keyword {
    std::string_view word;
    int task;
    // flags[i] receives values[i]. Unused slots are null member pointers and the first null ends
    // the list, so entries are filled from the left without gaps. For setint, ICHI becomes 2
    // (files read) and IINT becomes 1 (files made).
    int FlexTask::*flags[4];
    int values[4];
};

using F = FlexTask;
// Flags not named stay 0; the first keyword equal to the first six
// characters applies.
const std::array<Keyword, 22> kKeywords{{
    {"getchi", TASK_CHI, {&F::ICHI}, {1}},
    {"getspf", TASK_CHI, {&F::ICHI, &F::ISPF}, {1, 1}},
    {"getjey", TASK_CHI, {&F::IJEY}, {1}},
    {"chijey", TASK_CHI, {&F::ICHI, &F::IJEY, &F::IJHI}, {1, 1, 1}},
    {"setint", TASK_FILES, {&F::ICHI, &F::IINT}, {2, 1}},
    {"sethii", TASK_FILES, {&F::ICHI, &F::IHII}, {2, 1}},
    {"setjhi", TASK_FILES, {&F::ICHI, &F::IJHI}, {2, 1}},
    {"spflam", TASK_FILES, {&F::ICHI, &F::ISPF, &F::IINT, &F::ILAM}, {2, 2, 2, 1}},
    {"rotchi", TASK_FILES, {&F::ICHI}, {2}},
    {"rotspf", TASK_FILES, {&F::ICHI, &F::ISPF}, {2, 2}},
    {"rotint", TASK_FILES, {&F::IINT}, {2}},
    {"rothii", TASK_FILES, {&F::IHII}, {2}},
    {"rotjey", TASK_FILES, {&F::IJEY}, {2}},
    {"rotjhi", TASK_FILES, {&F::IJHI}, {2}},
    {"chiloc", TASK_LOCAL, {&F::ICHI}, {2}},
    {"spfloc", TASK_LOCAL, {&F::ICHI, &F::ISPF}, {2, 2}},
    {"intloc", TASK_LOCAL, {&F::IINT}, {2}},
    {"hiiloc", TASK_LOCAL, {&F::IHII}, {2}},
    {"sigloc", TASK_LOCAL, {&F::ISIG}, {2}},
    {"pailoc", TASK_LOCAL, {&F::IPAI}, {2}},
    {"sigmaq", TASK_FLEX, {&F::IINT, &F::ISIG, &F::IPAI}, {2, 1, 1}},
    {"sigmai", TASK_FLEX, {&F::IINT, &F::ISIG, &F::IPAI, &F::ISIGMAI}, {2, 1, 1, 1}},
}};

std::string trimmed_runmode(const std::string& runmode) {
    return runmode.substr(0, runmode.find_last_not_of(' ') + 1);
}

// A list-directed integer of the field, or a stop naming the field and RUNMODE.
int read_bound(const std::string& runmode, int from, int to, std::string_view name) {
    std::string_view field(runmode);
    // Columns count from 1 and both ends belong to the field. With to = from - 1, as in "+to8",
    // the field is empty and is refused below.
    field = field.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(std::max(0, to - from + 1)));
    int value = 0;
    const char* end = field.data() + field.size();
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over. Comparing
    // r.ptr with end then refuses trailing characters, as in "8x".
    const auto r = std::from_chars(field.data() + (field.starts_with('+') ? 1 : 0), end, value);
    if (field.empty() || r.ec != std::errc() || r.ptr != end)
        engine::stop_in("CHI_CTRLINF", {"The q range of RUNMODE " + trimmed_runmode(runmode) + ":",
                                        std::string(name) + " \"" + std::string(field) + "\" is not an integer."});
    return value;
}

// The first 1-based position in from..to at which `word` begins, or 0.
int find_from(const std::string& text, std::string_view word, int from, int to) {
    for (int p = from; p <= to; ++p)
        if (std::string_view(text).substr(static_cast<std::size_t>(p - 1), word.size()) == word) return p;
    return 0;
}

// Works in 1-based columns. For "getchi+1to8from8" the plus is at P = 7, "to" at T = 9 and "from"
// at F = 12, so IQMIN is column 8, IQMAX column 11 and NQTOT column 16, ended by the blank at E =
// 17.
void read_q_range(const std::string& runmode, FlexTask& t) {
    const std::size_t plus = runmode.find('+');
    // Without a plus P is 131, which fails the next test, so no bound is read and the IQMIN stop
    // applies.
    const int P = plus == std::string::npos ? WIDTH + 1 : static_cast<int>(plus) + 1;
    if (P <= 128) {
        const int T = find_from(runmode, "to", P + 1, 129);
        if (T > 0) {
            t.IQMIN = read_bound(runmode, P + 1, T - 1, "IQMIN");
            const int F = T <= 125 ? find_from(runmode, "from", T + 2, 127) : 0;
            if (F > 0) {
                t.IQMAX = read_bound(runmode, T + 2, F - 1, "IQMAX");
                int E = 0;
                // The search starts on the m of "from", so a missing number gives E = F + 4 and an
                // empty field. A second plus ends the number as a blank does; if neither follows
                // up to the last column, E stays 0 and NQTOT counts as not read.
                for (int p = F + 3; p <= WIDTH && E == 0; ++p)
                    if (runmode[static_cast<std::size_t>(p - 1)] == ' ' || runmode[static_cast<std::size_t>(p - 1)] == '+')
                        E = p;
                if (E > 0) t.NQTOT = read_bound(runmode, F + 4, E - 1, "NQTOT");
            }
        }
    }
    // -1 marks a bound that was not read, so the first piece missing from the string decides which
    // stop appears.
    if (t.IQMIN == -1) engine::TERMINATE("<CHI_CTRLINF> :: IQMIN not read!");
    if (t.IQMAX == -1) engine::TERMINATE("<CHI_CTRLINF> :: IQMAX not read!");
    if (t.NQTOT == -1) engine::TERMINATE("<CHI_CTRLINF> :: NQTOT not read!");
    // The per-q names carry each bound in the digit count of NQTOT: a wider
    // bound would be cut and could name another q-point's files.
    const std::string run = "RUNMODE " + trimmed_runmode(runmode);
    if (t.NQTOT < 0)
        engine::stop_in("CHI_CTRLINF", {"The q range of " + run + ":", "NQTOT = " + std::to_string(t.NQTOT) +
                                                                         " cannot be negative."});
    // With NQTOT = 64 a bound of 100 stops here, while 70 passes because it also has two digits;
    // check_q_range later compares it with the mesh. The sign is tested first, so digit_count gets
    // no negative value.
    for (const auto& [name, v] : {std::pair{"IQMIN", t.IQMIN}, std::pair{"IQMAX", t.IQMAX}})
        if (v < 0 || digit_count(v) > digit_count(t.NQTOT))
            engine::stop_in("CHI_CTRLINF",
                            {"The q range of " + run + ":",
                             std::string(name) + " = " + std::to_string(v) + " is negative or has more digits than NQTOT = " +
                                 std::to_string(t.NQTOT) + "."});
}

}  // namespace

std::string zero_padded(int value, int maxv) {
    std::string text(10, ' ');
    int len = 0;
    zivazo::INT_TO_CHARZ(text, 10, value, maxv, len);
    return text.substr(0, static_cast<std::size_t>(len));
}

// Pads 0 to the width of value and counts the characters, which ties the digit test to the same
// width rule as the names.
int digit_count(int value) { return static_cast<int>(zero_padded(0, value).size()); }

FlexTask CHI_CTRLINF(std::string& INPINFO, std::string& RUNMODE) {
    static constexpr std::array<std::string_view, 8> codes{"ini", "str", "scs", "hop", "hub", "ihi", "pnt", "grp"};
    zivazo::check_control_string(INPINFO, "INPINFO", codes);

    // Must precede the parsing, since read_q_range indexes all 130 columns. Longer strings are
    // cut, and the caller's own string is changed.
    RUNMODE.resize(WIDTH, ' ');
    kernels::SQUEEZE_BLANKS(RUNMODE, WIDTH);
    kernels::LOWER_CASE(RUNMODE, WIDTH);
    FlexTask t;
    const std::string_view head = std::string_view(RUNMODE).substr(0, 6);
    for (const Keyword& k : kKeywords) {
        if (k.word != head) continue;
        t.keyword = std::string(k.word);
        t.TASK_CODE = k.task;
        for (int i = 0; i < 4 && k.flags[i] != nullptr; ++i) t.*(k.flags[i]) = k.values[i];
        break;
    }
    if (t.TASK_CODE == -1) engine::TERMINATE("RUNMODE string not recognized!");
    read_q_range(RUNMODE, t);
    // IQMIN = 1 and IQMAX = 8 with NQTOT = 64 give "01to08".
    t.QRANGE_LABEL = zero_padded(t.IQMIN, t.NQTOT) + "to" + zero_padded(t.IQMAX, t.NQTOT);
    return t;
}

void check_q_range(const FlexTask& t, int NQPNT, int NKIRR) {
    const bool irreducible = t.TASK_CODE == TASK_FLEX;
    // The upper limit depends on what the task's q index counts; index 0 is accepted in both
    // cases.
    const int top = irreducible ? NKIRR : NQPNT;
    for (const auto& [name, v] : {std::pair{"IQMIN", t.IQMIN}, std::pair{"IQMAX", t.IQMAX}})
        if (v < 0 || v > top)
            engine::stop_in("CHI_CTRLINF",
                            {"The q range of RUNMODE " + t.keyword + "+" + std::to_string(t.IQMIN) + "to" +
                                 std::to_string(t.IQMAX) + "from" + std::to_string(t.NQTOT) + ":",
                             std::string(name) + " = " + std::to_string(v) + " lies outside 0.." + std::to_string(top) +
                                 (irreducible ? " (the irreducible k-points, NKIRR)." : " (the q-points, NQPNT).")});
}

}  // namespace flex
