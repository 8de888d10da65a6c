/*
 * Turns the spin blocks of a local matrix into text tables and back, in one of four
 * representations. On output convert_for_output brings the caller's spherical elements into a Work
 * array, which write_block prints as one table per spin group and part. On input read_block checks
 * and parses the same tables into a Work array, and store transforms them back. A Layout hides how
 * the caller's elements are stored, so both directions serve a packed spin set as well as a dense
 * block.
 */
#include "harmonics/text_blocks.h"

#include "harmonics/relharm.h"
#include "harmonics/transform.h"
#include "harmonics/side_matrices.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"
#include "numtext/numtext.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cctype>
#include <charconv>
#include <functional>
#include <stdexcept>
#include <vector>

namespace harmonics {

namespace {

bool relativistic(int irep) { return irep == REP_SPINOR || irep == REP_RELCUB; }
bool known(int irep) { return irep >= 1 && irep <= 4; }

// Where the blocks live: spin block (s, t) element (m, m') of the caller's
// array, for rows la and columns lb.
struct Layout {
    int la, lb;
    // s and t count from 1, m and mp run from -l to l. t = 1 is the spin-diagonal block of s, t =
    // 2 the one coupling s to the other spin.
    std::function<std::size_t(int s, int t, int m, int mp)> at;
};

// Work blocks W(a, b; s, t), a over the rows, b over the columns, s, t = 1..2.
struct Work {
    int na, nb;
    std::vector<cplx> w;
    // Four spin blocks are allocated whatever the spin counts, and they start at zero, so a block
    // that no conversion fills reads as zero.
    Work(int la, int lb) : na(2 * la + 1), nb(2 * lb + 1), w(static_cast<std::size_t>(na * nb * 4), cplx(0.0)) {}
    cplx& operator()(int a, int b, int s, int t) {  // a, b 0-based
        // Rows run fastest, then columns, s and t. With na = nb = 3, element (2, 1) of s = 2, t =
        // 1 lies at 2 + 3 * (1 + 3 * 1) = 14.
        return w[static_cast<std::size_t>(a + na * (b + nb * ((s - 1) + 2 * (t - 1))))];
    }
};

const std::array<std::string, 4> kSpinPair = {"Up-Up", "Dn-Dn", "Up-Dn", "Dn-Up"};

// Labels of rows or columns: cubic or spherical function i (1-based) of l,
// or relativistic state k of half h.
std::string label(int irep, int l, int i, int half) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n(kernels::cubnames_count);
        kernels::LIB_CUBNAMES(n);
        return n;
    }();
    // i becomes m = i - l - 1: for l = 2, i = 1 gives -2 and i = 5 gives 2. half plays no part for
    // these two codes.
    if (irep == REP_CUBIC || irep == REP_SPHERICAL)
        return names[static_cast<std::size_t>(kernels::cubnames_index(i - l - 1, l, irep))];
    // States are numbered through both halves: for l = 1, i = 1 of half 2 is state 3 + 1 = 4.
    return relativistic_label(l, (half - 1) * (2 * l + 1) + i, irep == REP_SPINOR ? 1 : 2);
}

// The column half of group (t, s) for codes 3 and 4, and the spin pair of
// codes 1 and 2.
int column_of(int t, int s) { return t == 1 ? s : 3 - s; }

// read_block compares the file with this same text, so a change of wording makes headers already
// on file fail there.
std::string header(int irep, int lb, int t, int s, int p) {
    std::string h = "!";
    for (int b = 1; b <= 2 * lb + 1; ++b) h += label(irep, lb, b, column_of(t, s)) + "  ";
    h += "  ";
    h += p == 1 ? "REAL" : "IMAG";
    if (!relativistic(irep)) h += "," + kSpinPair[static_cast<std::size_t>(2 * (t - 1) + (s - 1))];
    return h;
}

// The relativistic codes have two row halves even for one spin, so their group count ignores nsp.
int spin_groups(int nsp, int irep) { return relativistic(irep) ? 2 : nsp; }

// S(c, m) of moment l, the cubic table.
cplx S(int c, int m, int l) { return detail::cubic_coefficient(c, m, l); }

// Spin-doubled spherical matrix <- blocks of the caller's array.
std::vector<cplx> assemble(const Layout& lay, std::span<const cplx> a, int nspc, int nscc) {
    const int na = 2 * lay.la + 1, nb = 2 * lay.lb + 1, ra = 2 * na;
    std::vector<cplx> m(static_cast<std::size_t>(ra * 2 * nb), cplx(0.0));
    for (int s = 1; s <= 2; ++s) {
        // With one spin stored, both diagonal halves of the doubled matrix are filled from it.
        const int src = nspc == 2 ? s : 1;
        for (int t = 1; t <= nscc; ++t) {
            // t = 2 goes to an off-diagonal quadrant: s = 1 lands in column half 2, s = 2 in
            // column half 1. With nscc = 1 those quadrants stay zero.
            const int s2 = t == 1 ? s : 3 - s;
            for (int i = 0; i < na; ++i)
                for (int j = 0; j < nb; ++j)
                    m[static_cast<std::size_t>(i + na * (s - 1) + ra * (j + nb * (s2 - 1)))] = a[lay.at(src, t, i - lay.la, j - lay.lb)];
        }
    }
    return m;
}

// Spherical elements are copied and cubic ones summed block by block, but the relativistic codes
// go through the spin-doubled matrix, because their transformation acts on both halves at once.
Work convert_for_output(const Layout& lay, std::span<const cplx> a, int nspc, int nscc, int irep) {
    Work w(lay.la, lay.lb);
    const int na = w.na, nb = w.nb;
    if (irep == REP_CUBIC || irep == REP_SPHERICAL) {
        for (int s = 1; s <= nspc; ++s)
            for (int t = 1; t <= nscc; ++t)
                for (int i = 0; i < na; ++i)
                    for (int j = 0; j < nb; ++j) {
                        if (irep == REP_SPHERICAL) {
                            w(i, j, s, t) = a[lay.at(s, t, i - lay.la, j - lay.lb)];
                            continue;
                        }
                        // The table is indexed by the 1-based cubic function and the signed m. The
                        // reverse sum in store gives B back because the cubic table is unitary.
                        cplx sum = 0.0;  // conj(S_row) B S_col^T
                        for (int m = -lay.la; m <= lay.la; ++m)
                            for (int mp = -lay.lb; mp <= lay.lb; ++mp)
                                sum += std::conj(S(i + 1, m, lay.la)) * a[lay.at(s, t, m, mp)] * S(j + 1, mp, lay.lb);
                        w(i, j, s, t) = sum;
                    }
    } else if (relativistic(irep)) {
        auto m = assemble(lay, a, nspc, nscc);
        // A positive code leads from the spherical basis to irep, in place and on both sides;
        // store passes -irep for the way back.
        LIB_TRANSCUB(2 * na, irep, 2 * nb, irep, m);
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 2; ++c) {
                // Sorts the quadrants into (s, t) blocks, matching column_of: r = 2, c = 1 becomes
                // s = 2, t = 2.
                const int t = c == r ? 1 : 2;
                if (t > nscc) continue;
                for (int i = 0; i < na; ++i)
                    for (int j = 0; j < nb; ++j)
                        w(i, j, r, t) = m[static_cast<std::size_t>(i + na * (r - 1) + 2 * na * (j + nb * (c - 1)))];
            }
    }
    return w;
}

// The order is t, then s, then part, each table being a header and 2 la + 1 rows.
// text_block_records and read_block depend on this shape, so the three must change together.
void write_block(Work& w, const Layout& lay, int nsp, int nsc, int irep, int npart, std::ostream& out) {
    if (!known(irep)) return;
    for (int t = 1; t <= nsc; ++t)
        for (int s = 1; s <= spin_groups(nsp, irep); ++s)
            for (int p = 1; p <= npart; ++p) {
                out << header(irep, lay.lb, t, s, p) << '\n';
                for (int i = 0; i < w.na; ++i) {
                    std::string row = " ";
                    for (int j = 0; j < w.nb; ++j) {
                        const cplx v = w(i, j, s, t);
                        row += zivazo::RELL_TO_CHAR(p == 1 ? v.real() : v.imag(), 1e-7) + "  ";
                    }
                    row += "! " + label(irep, lay.la, i + 1, s);
                    out << row << '\n';
                }
            }
}

// Makes the header comparison indifferent to spacing, case and CRLF line ends: "! Up-Up" becomes
// "!up-up". The cast is needed because tolower is undefined for negative characters.
std::string squeezed_lower(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trimmed(std::string_view s) {
    const auto e = s.find_last_not_of(" \r");
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

[[noreturn]] void bad_record(const TextSource& src, std::size_t index, const std::string& why, std::string_view found) {
    std::string where = src.file.empty() ? "record " + std::to_string(src.first_line + static_cast<int>(index))
                                         : src.file + ", line " + std::to_string(src.first_line + static_cast<int>(index));
    engine::stop_in("HUB_READREP", {where + ": " + why, "found: \"" + trimmed(found) + "\""});
}

// A value as the messages show it: the shortest text that reads back.
std::string value_text(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

// Parses into a fresh Work array and never touches the caller's matrix. The magnitude test is a
// negated <= because that comparison is false for NaN, which is thus rejected along with values
// that are too large.
Work read_block(const Layout& lay, int nsp, int nsc, int irep, int npart, std::span<const std::string> text,
                const TextSource& src) {
    Work w(lay.la, lay.lb);
    // Checked before the loops so that text[k] stays in range. Records beyond the needed number
    // are ignored.
    const std::size_t need = static_cast<std::size_t>(text_block_records(nsp, nsc, lay.la, irep, npart));
    if (text.size() < need)
        bad_record(src, text.size(), "the block ends early (" + std::to_string(need) + " records expected)", "");
    std::size_t k = 0;
    std::vector<double> values(static_cast<std::size_t>(w.nb));
    for (int t = 1; t <= nsc; ++t)
        for (int s = 1; s <= spin_groups(nsp, irep); ++s)
            for (int p = 1; p <= npart; ++p) {
                if (known(irep)) {
                    // A header may arrive blanked when the caller has already cut
                    // the file's comments; anything else must be the header the
                    // writer gives this group.
                    const std::string want = header(irep, lay.lb, t, s, p);
                    const std::string got = squeezed_lower(text[k]);
                    // A blank record passes, but a header with another part or spin pair stops the
                    // run, which catches tables out of order.
                    if (!got.empty() && got != squeezed_lower(want))
                        bad_record(src, k, "expected the header \"" + trimmed(want) + "\"", text[k]);
                }
                ++k;
                for (int i = 0; i < w.na; ++i, ++k) {
                    if (!known(irep)) continue;
                    // A null item leaves its value as a fresh work block holds
                    // it (0), not as the row read before left it.
                    std::fill(values.begin(), values.end(), 0.0);
                    if (kernels::read_values(text[k], values) != kernels::ListStatus::ok)
                        bad_record(src, k, "expected " + std::to_string(w.nb) + " numbers", text[k]);
                    // A stored matrix with a NaN, an infinity or a value no local
                    // matrix can take would spread through every sum it enters
                    // and come back into the rewritten file.
                    for (const double v : values)
                        if (!(std::abs(v) <= MAX_STORED_VALUE))
                            bad_record(src, k,
                                       "the value " + value_text(v) + " is not a finite number below 1e10 in magnitude",
                                       text[k]);
                    for (int j = 0; j < w.nb; ++j) {
                        cplx& e = w(i, j, s, t);
                        // The real table must come first: it sets the imaginary part to 0, and the
                        // imaginary table then keeps the real part.
                        e = p == 1 ? cplx(values[static_cast<std::size_t>(j)], 0.0) : cplx(e.real(), values[static_cast<std::size_t>(j)]);
                    }
                }
            }
    return w;
}

// Inverse of convert_for_output. It writes the elements lay addresses for s up to nsp and t up to
// nsc; the rest of the array keeps its values, as does the whole array for an unknown code.
void store(const Layout& lay, std::span<cplx> a, Work& w, int nsp, int nsc, int irep) {
    const int na = w.na, nb = w.nb;
    if (irep == REP_CUBIC || irep == REP_SPHERICAL) {
        for (int s = 1; s <= nsp; ++s)
            for (int t = 1; t <= nsc; ++t)
                for (int m = -lay.la; m <= lay.la; ++m)
                    for (int mp = -lay.lb; mp <= lay.lb; ++mp) {
                        if (irep == REP_SPHERICAL) {
                            a[lay.at(s, t, m, mp)] = w(m + lay.la, mp + lay.lb, s, t);
                            continue;
                        }
                        cplx sum = 0.0;  // S_row^T W conj(S_col)
                        for (int i = 0; i < na; ++i)
                            for (int j = 0; j < nb; ++j)
                                sum += S(i + 1, m, lay.la) * w(i, j, s, t) * std::conj(S(j + 1, mp, lay.lb));
                        a[lay.at(s, t, m, mp)] = sum;
                    }
    } else if (relativistic(irep)) {
        const int ra = 2 * na;
        // Both row halves are filled even for nsp = 1, as read_block delivers two groups for these
        // codes. With nsc = 1 the off-diagonal quadrants remain zero.
        std::vector<cplx> m(static_cast<std::size_t>(ra * 2 * nb), cplx(0.0));
        for (int r = 1; r <= 2; ++r)
            for (int t = 1; t <= nsc; ++t) {
                const int c = t == 1 ? r : 3 - r;
                for (int i = 0; i < na; ++i)
                    for (int j = 0; j < nb; ++j) m[static_cast<std::size_t>(i + na * (r - 1) + ra * (j + nb * (c - 1)))] = w(i, j, r, t);
            }
        LIB_TRANSCUB(ra, -irep, 2 * nb, -irep, m);
        for (int s = 1; s <= nsp; ++s)
            for (int t = 1; t <= nsc; ++t) {
                const int s2 = t == 1 ? s : 3 - s;
                for (int i = 0; i < na; ++i)
                    for (int j = 0; j < nb; ++j)
                        a[lay.at(s, t, i - lay.la, j - lay.lb)] = m[static_cast<std::size_t>(i + na * (s - 1) + ra * (j + nb * (s2 - 1)))];
            }
    }
}

// The lambda captures nlm and l by value, so the Layout stays valid after this function returns.
Layout rep_layout(int nlm, int l) {
    return {l, l, [nlm, l](int s, int t, int m, int mp) { return spin_set_index(nlm, lblock_index(l, m, mp), s, t); }};
}

// Dense storage with rows fastest and two s slots per t, even for one spin. For la = 1, lb = 2,
// element m = 0, mp = -2 of s = 2, t = 1 lies at 1 + 3 * (0 + 5 * 1) = 16.
Layout mat_layout(int la, int lb) {
    return {la, lb, [la, lb](int s, int t, int m, int mp) {
                const std::size_t na = static_cast<std::size_t>(2 * la + 1), nb = static_cast<std::size_t>(2 * lb + 1);
                return static_cast<std::size_t>(m + la) + na * (static_cast<std::size_t>(mp + lb) + nb * static_cast<std::size_t>((s - 1) + 2 * (t - 1)));
            }};
}

void check_counts(int nsp, int nsc, int npart) {
    if (nsp < 1 || nsp > 2 || nsc < 1 || nsc > 2 || npart < 1 || npart > 2)
        throw std::invalid_argument("local-matrix text block: spin, kind and part counts are 1 or 2");
}

}  // namespace

// A d shell in code 1 with nsp = 2, nsc = 1 and npart = 1 needs 1 * 2 * 1 * 6 = 12 records; with
// npart = 2 it needs 24.
int text_block_records(int nsp, int nsc, int lrows, int irep, int npart) {
    return nsc * spin_groups(nsp, irep) * npart * (2 * lrows + 2);
}

// nspc and nscc describe the caller's array, nsp and nsc the tables to print. A negative l or an
// unknown code prints nothing and returns before the counts and the array size are checked.
void HUB_WRITEREP(std::span<const cplx> a, int nlm, int nspc, int nscc, int nsp, int nsc, int l, int irep, int npart,
                  std::ostream& out) {
    if (l > 3) engine::TERMINATE("<HUB_WRITEREP>: L > 3 not allowed!");
    if (l < 0 || !known(irep)) return;
    check_counts(nspc, nscc, npart);
    check_counts(nsp, nsc, npart);
    if (nlm < lblock_length(l) || a.size() < spin_set_length(nlm, nscc)) throw std::invalid_argument("HUB_WRITEREP: set too short");
    const Layout lay = rep_layout(nlm, l);
    Work w = convert_for_output(lay, a, nspc, nscc, irep);
    write_block(w, lay, nsp, nsc, irep, npart, out);
}

void HUB_WRITEMAT(std::span<const cplx> a, int nspc, int nscc, int nsp, int nsc, int la, int lb, int irep, int npart,
                  std::ostream& out) {
    if (lb > 3 || la > 3) engine::TERMINATE("<HUB_WRITEMAT>: L > 3 not ready!");
    if (la < 0 || lb < 0 || !known(irep)) return;
    check_counts(nspc, nscc, npart);
    check_counts(nsp, nsc, npart);
    if (a.size() < static_cast<std::size_t>((2 * la + 1) * (2 * lb + 1) * 2 * nscc)) throw std::invalid_argument("HUB_WRITEMAT: block too short");
    const Layout lay = mat_layout(la, lb);
    Work w = convert_for_output(lay, a, nspc, nscc, irep);
    write_block(w, lay, nsp, nsc, irep, npart, out);
}

// An unknown code does not return early: the record count is still checked, and the array is left
// as it was. Parsing ends before store begins, so a bad record cannot leave the set half
// overwritten.
void HUB_READREP(std::span<cplx> a, int nlm, int nsp, int nsc, int l, int irep, int npart,
                 std::span<const std::string> text, const TextSource& source) {
    if (l > 3) engine::TERMINATE("<HUB_WRITEREP>: L > 3 not allowed!");
    if (l < 0) return;
    check_counts(nsp, nsc, npart);
    if (nlm < lblock_length(l) || a.size() < spin_set_length(nlm, nsc)) throw std::invalid_argument("HUB_READREP: set too short");
    const Layout lay = rep_layout(nlm, l);
    Work w = read_block(lay, nsp, nsc, irep, npart, text, source);
    store(lay, a, w, nsp, nsc, irep);
}

// The number of records follows from la alone, while lb sets how many values each row must hold.
void HUB_READMAT(std::span<cplx> a, int nsp, int nsc, int la, int lb, int irep, int npart,
                 std::span<const std::string> text, const TextSource& source) {
    if (lb > 3 || la > 3) engine::TERMINATE("<HUB_WRITEREP>: L > 3 not allowed!");
    if (la < 0 || lb < 0) return;
    check_counts(nsp, nsc, npart);
    if (a.size() < static_cast<std::size_t>((2 * la + 1) * (2 * lb + 1) * 2 * nsc)) throw std::invalid_argument("HUB_READMAT: block too short");
    const Layout lay = mat_layout(la, lb);
    Work w = read_block(lay, nsp, nsc, irep, npart, text, source);
    store(lay, a, w, nsp, nsc, irep);
}

}  // namespace harmonics
