// Clean-up of fixed-length input texts: case folding, blank removal, comment
// cutting, trimmed length, first non-blank, word removal, date names.
#include <algorithm>

#include "kernels/charconv.h"
#include "fixed_text.h"

namespace kernels {

namespace {

using detail::pad_to;

// Character at 1-based position p of a read-only text, blank beyond its end.
char at(std::string_view TEXT, int p) {
    // The p >= 1 test must come first: a zero or negative p would turn into a huge index in the
    // unsigned casts.
    return p >= 1 && static_cast<std::size_t>(p) <= TEXT.size() ? TEXT[static_cast<std::size_t>(p - 1)] : ' ';
}

std::string pad9(std::string_view name) {
    std::string text(name);
    text.resize(9, ' ');
    return text;
}

}  // namespace

void LOWER_CASE(std::string& TEXT, int N) {
    // With nothing to process the text keeps its length too, since the return comes before the
    // padding.
    if (N <= 0) return;
    pad_to(TEXT, N);
    for (int i = 0; i < N; ++i) {
        char& c = TEXT[static_cast<std::size_t>(i)];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

void SQUEEZE_BLANKS(std::string& TEXT, int N) {
    if (N <= 0) return;
    pad_to(TEXT, N);
    // Iterators are taken only after pad_to, because a string that grows may reallocate and
    // invalidate earlier ones.
    const auto first = TEXT.begin();
    const auto last = first + N;
    // std::remove keeps the order of the non-blanks but leaves unspecified characters behind
    // kept_end, hence the fill that follows.
    const auto kept_end = std::remove(first, last, ' ');
    std::fill(kept_end, last, ' ');
}

void CUT_COMMENT(std::string& TEXT, int N) {
    if (N <= 0) return;
    pad_to(TEXT, N);
    const char c = TEXT[0];
    if (c == 'c' || c == 'C' || c == '*' || c == '!') {
        std::fill(TEXT.begin(), TEXT.begin() + N, ' ');
        return;
    }
    // Without a "!" the search returns the end of the range and the fill does nothing. In "key=1 !
    // note " the mark is at index 6, so "key=1 " survives.
    const auto mark = std::find(TEXT.begin(), TEXT.begin() + N, '!');
    std::fill(mark, TEXT.begin() + N, ' ');
}

// Scans backward from N, so blanks inside the text don't end the search; N <= 0 skips the loop and
// gives 0.
int TRIM_LENGTH(std::string_view TEXT, int N) {
    for (int p = N; p >= 1; --p)
        if (at(TEXT, p) != ' ') return p;
    return 0;
}

void TRIM_LENGTH(std::string_view TEXT, int N, int& L) { L = TRIM_LENGTH(TEXT, N); }

int FIRST_NONBLANK(std::string_view TEXT, int N) {
    for (int p = 1; p <= N; ++p)
        if (at(TEXT, p) != ' ') return p;
    // Blank or empty input gives 1, which is still a valid 1-based start column.
    return 1;
}

void FIRST_NONBLANK(std::string_view TEXT, int N, int& P) { P = FIRST_NONBLANK(TEXT, N); }

void CUT_CHAR(int& FOUND, std::string& TEXT, int LT, std::string_view WORD, int LW) {
    FOUND = 0;
    // FOUND is already 0 here, so an empty word or one longer than LT counts as not found and TEXT
    // is left unpadded.
    if (LW <= 0 || LT < LW) return;
    pad_to(TEXT, LT);
    for (int S = 1; S <= LT - LW + 1; ++S) {
        // TEXT(S:S+LW-1) against WORD, the shorter one padded with blanks.
        const std::size_t span = std::max(static_cast<std::size_t>(LW), WORD.size());
        bool equal = true;
        for (std::size_t k = 0; k < span && equal; ++k) {
            // Past LW the text side reads as blank instead of the next TEXT character, so surplus
            // WORD characters must be blank. A WORD shorter than LW is padded likewise: "ab" with
            // LW = 3 matches only "ab ".
            const char t = k < static_cast<std::size_t>(LW) ? TEXT[static_cast<std::size_t>(S - 1) + k] : ' ';
            const char w = k < WORD.size() ? WORD[k] : ' ';
            equal = t == w;
        }
        if (equal) {
            // Exactly LW characters are blanked in place; the rest of the text keeps its columns,
            // and later occurrences stay because of the return.
            std::fill_n(TEXT.begin() + (S - 1), LW, ' ');
            FOUND = -1;
            return;
        }
    }
}

void SET_DATE_NAMES(std::array<std::string, 12>& MONTHS, std::array<std::string, 7>& DAYS) {
    static constexpr const char* kMonths[12] = {"January", "February", "March",     "April",
                                                "May",     "June",     "July",      "August",
                                                "September", "October", "November", "December"};
    static constexpr const char* kDays[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};
    for (std::size_t i = 0; i < MONTHS.size(); ++i) MONTHS[i] = pad9(kMonths[i]);
    for (std::size_t i = 0; i < DAYS.size(); ++i) DAYS[i] = pad9(kDays[i]);
}

}  // namespace kernels
