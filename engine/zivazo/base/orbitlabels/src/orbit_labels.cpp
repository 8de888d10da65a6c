/*
 * Writes and parses the shell and state labels. The SET routines blank the label and lay the parts
 * down from left to right, while the GET routines read the parts in the same order and blank what
 * they have used. GET_STATE passes the shell part to GET_SPDF, and both state routines look
 * components up through component_name, so a written name can be matched again. Invalid parts end
 * the run through the engine's stop routines.
 */
#include "orbitlabels/orbit_labels.h"

#include "engine/run_stop.h"
#include "keyinput/records.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"

#include <algorithm>
#include <span>

namespace zivazo {

namespace {

// The letters GET_SPDF recognises: every letter SET_SPDF may write.
constexpr std::string_view kShellLetters = "spdfgh";

void blank_to(std::string& lab, int len) {
    if (len <= 0) return;
    if (static_cast<int>(lab.size()) < len) lab.resize(static_cast<std::size_t>(len), ' ');
    std::fill(lab.begin(), lab.begin() + len, ' ');
}

// Overwrites in place and extends the label when needed, so a label longer than LEN lengthens LAB
// instead of being cut.
void put(std::string& lab, std::size_t col, std::string_view text) {
    if (lab.size() < col + text.size()) lab.resize(col + text.size(), ' ');
    lab.replace(col, text.size(), text);
}

std::string lowered(std::string text) {
    kernels::LOWER_CASE(text, static_cast<int>(text.size()));
    return text;
}

// The table name of a component, blank when the table has none.
std::string component_name(const ComponentNames& names, int m, int spin, int l, int irepr) {
    // Checked before the index is formed, because a wrong m would land on a neighbour: m = 4 with
    // spin 1 gives the index of m = -3 with spin 2.
    if (m < -3 || m > 3 || l < 0 || l > 3) return {};
    if (irepr == 1 || irepr == 2) {
        const auto k = static_cast<std::size_t>(kernels::cubnames_index(m, l, irepr));
        return k < names.cubic.size() ? names.cubic[k] : std::string();
    }
    if ((irepr == 3 || irepr == 4) && (spin == 1 || spin == 2)) {
        // irepr 3 and 4 become r = 1 and 2. The largest index, for m = 3, spin 2, l = 3 and r = 2,
        // is 15 * 7 + 6 = 111, the last of 112 entries; the size test covers a shorter or empty
        // table.
        const auto k = static_cast<std::size_t>(relativistic_index(m, spin, l, irepr - 2));
        return k < names.relativistic.size() ? names.relativistic[k] : std::string();
    }
    return {};
}

[[noreturn]] void spdf_stop(char which, int value) {
    engine::stop_in("SET_SPDF", {"The subroutine tries to write an INTEGER " + std::string(1, which) +
                                     "=" + std::to_string(value),
                                 "which does not fit to the allowed format.",
                                 "This internal error can be caused by memory",
                                 "allocation or similar."});
}

// The state text as it was given, so that the message says which one.
[[noreturn]] void no_atom(const std::string& state) {
    std::string t = state;
    // On an all-blank text the search returns npos, and npos + 1 wraps to 0, so everything is
    // erased.
    t.erase(t.find_last_not_of(' ') + 1);
    engine::write_line(" The state " + t + " names no atom: write it as Sort@Atom::nl (Ni@1::3d).");
    engine::TERMINATE("<GET_STATE>:: CANNOT FIND DATA <IATOM>");
}
[[noreturn]] void no_spin() { engine::TERMINATE("<GET_STATE> CANNOT FIND DATA <ISPIN>"); }

}  // namespace

ComponentNames make_component_names(std::vector<std::string> relativistic) {
    ComponentNames names;
    // Sized first, since a span cannot grow the vector it refers to.
    names.cubic.resize(kernels::cubnames_count);
    kernels::LIB_CUBNAMES(std::span<std::string>(names.cubic));
    names.relativistic = std::move(relativistic);
    return names;
}

// N is written before L is checked, so a stop over L leaves the digit in LAB. Keeping N to one
// digit is what holds the letter in column 2.
void SET_SPDF(std::string& LAB, int LEN, int N, int L) {
    blank_to(LAB, LEN);
    if (N < 0 || N > 9) spdf_stop('N', N);
    put(LAB, 0, std::to_string(N));
    if (L < 0 || L > 5) spdf_stop('L', L);
    put(LAB, 1, kShellLetters.substr(static_cast<std::size_t>(L), 1));
}

void GET_SPDF(std::string& LAB, int LEN, int& N, int& L) {
    if (LEN <= 0) return;
    if (static_cast<int>(LAB.size()) < LEN) LAB.resize(static_cast<std::size_t>(LEN), ' ');
    kernels::LOWER_CASE(LAB, LEN);
    std::size_t letter_col = std::string::npos;
    // Runs to the end without a break so that the last letter decides: "4 s f" gives L = 3 and
    // leaves "4 s  " for the number.
    for (std::size_t col = 0; col < static_cast<std::size_t>(LEN); ++col) {
        const auto l = kShellLetters.find(LAB[col]);
        if (l != std::string_view::npos) {
            L = static_cast<int>(l);
            letter_col = col;
        }
    }
    if (letter_col != std::string::npos) LAB[letter_col] = ' ';
    // N is assigned only once a number has been found. The extra blank test catches a label that
    // held nothing but its letter, such as "d ".
    int n = N;
    if (!kernels::read_first_int(std::string_view(LAB).substr(0, static_cast<std::size_t>(LEN)), n) ||
        LAB.substr(0, static_cast<std::size_t>(LEN)).find_first_not_of(' ') == std::string::npos) {
        engine::stop_in("GET_SPDF", {"No principal quantum number in the orbital label:",
                                     LAB.substr(0, static_cast<std::size_t>(LEN))});
    }
    N = n;
}

void SET_STATE(std::string& LAB, int LEN, std::string_view SORT, int IATOM, int ISPIN, int N, int L,
               int M, int IREPR, const ComponentNames& names) {
    blank_to(LAB, LEN);
    std::string sort(SORT.substr(0, std::min<std::size_t>(SORT.size(), 10)));
    sort.erase(sort.find_last_not_of(' ') + 1);
    put(LAB, 0, sort);
    // p is the next free column. For "Ni", atom 7, spin 2 it runs 2, 3, 4, 7, so "::" starts at 7,
    // n is at 9, the letter at 10 and a component at 11.
    std::size_t p = sort.size();
    put(LAB, p++, "@");
    if (IATOM > 999) engine::TERMINATE("<SET_STATE> # ATOMS>999 NOT ALLOWED HERE");
    // The exact digit count avoids padding blanks inside the label. A negative atom number gets
    // one column, which format_I fills with an overflow mark.
    const int digits = IATOM <= 9 ? 1 : (IATOM <= 99 ? 2 : 3);
    put(LAB, p, kernels::format_I(IATOM, digits));
    p += static_cast<std::size_t>(digits);
    // For IREPR 3 and 4 the spin selects the component name instead of being written as a suffix.
    if ((ISPIN == 1 || ISPIN == 2) && IREPR != 3 && IREPR != 4) {
        put(LAB, p, ISPIN == 1 ? "-up" : "-dn");
        p += 3;
    }
    put(LAB, p, "::");
    put(LAB, p + 2, kernels::format_I(N, 1));
    if (L >= 0 && L <= 3) put(LAB, p + 3, kShellLetters.substr(static_cast<std::size_t>(L), 1));
    if (M == -100) return;
    // Blanks are dropped because GET_STATE compares names without them; a component with no table
    // entry is written as "{}".
    std::string name = without_blanks(component_name(names, M, ISPIN, L, IREPR)).substr(0, 10);
    put(LAB, p + 4, "{" + name + "}");
}

void GET_STATE(std::string& LAB, int LEN, int& IATOM, int& ISPIN, int& N, int& L, int& M, int IREPR,
               const ComponentNames& names) {
    const auto len = static_cast<std::size_t>(std::max(LEN, 0));
    if (LAB.size() < len) LAB.resize(len, ' ');
    IATOM = -1;
    // Kept because LAB is already blanked up to the separator when the second no_atom call needs
    // the text.
    const std::string given = LAB.substr(0, len);
    const std::size_t at = LAB.substr(0, len).find('@');
    if (at == std::string::npos) no_atom(given);

    // The atom number ends at "-" when a spin follows and at ":" otherwise. In "ni@7-dn::3d" at is
    // 2 and q is 4, so number is "7".
    std::size_t q = LAB.substr(0, len).find_first_of("-:", at + 1);  // 0-based; len when none
    if (q == std::string::npos) q = len;
    int atom = -1;
    const std::string number = LAB.substr(at + 1, q - at - 1);
    if (!kernels::read_first_int(number, atom) || number.find_first_not_of(' ') == std::string::npos)
        atom = -1;
    std::fill(LAB.begin(), LAB.begin() + static_cast<long>(q), ' ');
    IATOM = atom;
    if (IATOM == -1) no_atom(given);

    if (q >= len) {
        ISPIN = -1;
        no_spin();
    }
    std::size_t s = q;  // first ":" of the shell part
    if (LAB[q] == ':') {
        ISPIN = 0;
    } else {
        s = LAB.substr(0, len).find(':', q + 1);
        if (s == std::string::npos) s = len;
        // Compared exactly, so the label must already be in lower case.
        const std::string spin = LAB.substr(q + 1, s - q - 1);
        if (spin == "up")
            ISPIN = 1;
        else if (spin == "dn")
            ISPIN = 2;
        else
            no_spin();
        std::fill(LAB.begin() + static_cast<long>(q), LAB.begin() + static_cast<long>(s), ' ');
    }

    N = -1;
    L = -1;
    std::size_t shell_end = s;  // 0-based column after the shell part
    // The shell part counts only with two adjacent colons; after a single one N and L stay -1.
    const std::size_t from = s > 0 ? s - 1 : 0;
    std::size_t colons = std::string::npos;
    for (std::size_t c = from; c + 1 < len; ++c) {
        if (LAB[c] == ':' && LAB[c + 1] == ':') {
            colons = c;
            break;
        }
    }
    if (colons != std::string::npos) {
        // Takes at most three columns after "::" and stops early at "{", so "3d{xy}" yields "3d".
        // The copy goes to GET_SPDF, whose blanking therefore does not touch LAB.
        std::size_t end = colons + 2;
        while (end < len && end < colons + 5 && LAB[end] != '{') ++end;
        std::string shell = LAB.substr(colons + 2, end - colons - 2);
        if (!shell.empty()) GET_SPDF(shell, static_cast<int>(shell.size()), N, L);
        std::fill(LAB.begin() + static_cast<long>(std::min(s, end)), LAB.begin() + static_cast<long>(end), ' ');
        shell_end = end;
    }

    M = -100;
    const std::size_t open = LAB.substr(0, len).find('{', shell_end);
    if (open == std::string::npos) return;
    std::size_t close = LAB.substr(0, len).find('}', open + 1);
    if (close == std::string::npos) close = len;
    const std::string name = without_blanks(LAB.substr(open + 1, std::min<std::size_t>(close - open - 1, 10)));
    // Only the table names for IREPR 4 are folded here; the others must match the lower-case label
    // as they stand.
    auto matches = [&](int m, int spin) {
        std::string table = without_blanks(component_name(names, m, spin, L, IREPR));
        if (IREPR == 4) table = lowered(table);
        return table == name;
    };
    if (IREPR != 3 && IREPR != 4) {
        // L + 1 lies outside -L..L and so marks an unknown name: an unmatched component of a d
        // shell returns M = 3.
        M = L + 1;
        for (int m = -L; m <= L; ++m) {
            if (matches(m, 0)) {
                M = m;
                break;
            }
        }
    } else {
        M = L + 1;
        ISPIN = 3;
        bool found = false;
        // Spin 1 is searched completely before spin 2, so a name present under both is reported
        // with spin 1.
        for (int spin = 1; spin <= 2 && !found; ++spin) {
            for (int m = -L; m <= L && !found; ++m) {
                if (matches(m, spin)) {
                    M = m;
                    ISPIN = spin;
                    found = true;
                }
            }
        }
    }
    // Without a closing brace close equals len, and the limit len - 1 keeps the blanking inside
    // the label.
    const std::size_t last = std::min(close, len - 1);
    std::fill(LAB.begin() + static_cast<long>(shell_end), LAB.begin() + static_cast<long>(last) + 1, ' ');
}

}  // namespace zivazo
