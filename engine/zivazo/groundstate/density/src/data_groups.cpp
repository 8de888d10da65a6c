/*
 * Turns the text of a density or potential file into a DensityFileContent and, in read_back_form,
 * works out what given content would become after being written and read again. DataGroupParser
 * walks the lines with one shared position, `next_`, and takes values through short-lived
 * Statement objects, one per group. The calls must come as read_counts, read_sorts, read_rest,
 * because each stage sizes its arrays from numbers that an earlier one has read and range-checked.
 * Faults leave as a DataFileFault with a line number and a text, and the caller decides what to do
 * with them.
 */
#include "density/data_groups.h"

#include "kernels/list_directed.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <span>
#include <sstream>
#include <type_traits>

namespace density {
namespace {

// Limits far beyond any real run: a value past them marks a foreign or
// damaged file before it can size an allocation.
constexpr int MAX_ATOMS = 100000;
constexpr int MAX_SORTS = MAX_ATOMS;
constexpr int MAX_RADIAL = 100000;
// Bounds the harmonics of an atom as well: at most 51 * 51 = 2601.
constexpr int MAX_L = 50;
constexpr int MAX_PLANE_WAVES = 10000000;
constexpr int MAX_FFT = 4096;
constexpr int MAX_TAIL_ENERGIES = 64;

// Expects n >= 0, since a negative int would turn into a huge size. That is why the ranges are
// checked before it is used on file values.
std::size_t count_of(int n) { return static_cast<std::size_t>(n); }

// Copies n values from position p and moves p past them. There is no bounds check: the caller's
// vector must hold at least p + n values.
std::vector<double> slice(const std::vector<double>& v, std::size_t& p, std::size_t n) {
    std::vector<double> out(v.begin() + static_cast<long>(p), v.begin() + static_cast<long>(p + n));
    p += n;
    return out;
}

void take9(const std::vector<double>& v, std::size_t& p, std::array<double, 9>& out) {
    std::copy(v.begin() + static_cast<long>(p), v.begin() + static_cast<long>(p + 9), out.begin());
    p += 9;
}

// Reals the written text gives back exactly: finite, and zero or with a
// decimal exponent of at most two digits.
bool plain_real(double v) { return v == 0.0 || (std::isfinite(v) && std::fabs(v) > 1e-90 && std::fabs(v) < 1e90); }

// Tests and normalises in one pass, so it changes its argument, and on false the earlier elements
// have been changed already. Callers give up the whole content in that case.
template <class C>
bool plain_reals(C& v) {
    for (auto& x : v) {
        // Both parts of a complex value have to pass, and each loses its negative zero separately.
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, cplx>) {
            if (!plain_real(x.real()) || !plain_real(x.imag())) return false;
            x = cplx(x.real() + 0.0, x.imag() + 0.0);  // -0 is written as 0
        } else {
            if (!plain_real(x)) return false;
            x += 0.0;
        }
    }
    return true;
}
template <class C>
bool sized(const C& v, std::size_t n) {
    return v.size() == n;
}
// Both bounds belong to the range.
bool in(long long v, long long lo, long long hi) { return v >= lo && v <= hi; }

}  // namespace

// Works on its own copy and returns it in the form a parse would give, or nullopt as soon as one
// size, range or real would not survive the trip. Its limits mirror those of the DataGroupParser
// methods and have to change together with them; otherwise content could be kept that a read of
// the same file would refuse.
std::optional<DensityFileContent> read_back_form(DensityFileContent f, DataFileKind kind) {
    // Before the sizes below, because count_of needs non-negative numbers.
    if (!in(f.natom, 1, MAX_ATOMS) || !in(f.nsort, 1, MAX_SORTS) || !in(f.nspin, 1, 2) || !in(f.norbs, 1, 2)) return std::nullopt;
    const std::size_t na = count_of(f.natom), ns = count_of(f.nsort), nk = count_of(f.nspin);
    // Sort numbers must lie in 1 .. nsort before f.is[j] - 1 is used as an index further down.
    if (!sized(f.is, na) || !std::all_of(f.is.begin(), f.is.end(), [&](int t) { return in(t, 1, f.nsort); })) return std::nullopt;
    if (!sized(f.tau0, 3 * na) || !sized(f.tau, 3 * na) || !sized(f.znuc, ns) || !sized(f.smt, ns) || !sized(f.axmag, 3 * ns))
        return std::nullopt;
    if (!plain_reals(f.a) || !plain_reals(f.b) || !plain_real(f.par0) || !plain_real(f.btoa) || !plain_real(f.ctoa) ||
        !plain_reals(f.strain) || !plain_reals(f.strain_inv) || !plain_reals(f.tau0) || !plain_reals(f.tau) ||
        !plain_reals(f.znuc) || !plain_reals(f.smt) || !plain_reals(f.axmag) || !(f.par0 > 0.0))
        return std::nullopt;
    // plain_real only tests, unlike plain_reals, so single values lose a negative zero here by
    // hand.
    f.par0 += 0.0;
    f.btoa += 0.0;
    f.ctoa += 0.0;
    // The sphere block.
    if (!sized(f.nrad, ns) || !sized(f.nlmat, na) || !sized(f.lmaxv, ns) || !sized(f.r, ns)) return std::nullopt;
    for (std::size_t t = 0; t < ns; ++t) {
        // The order matters: nrad is known to be in range before nrad + 1 becomes a size. lmaxv =
        // -1 is allowed and means that the sort has no harmonics.
        if (!in(f.nrad[t], 3, MAX_RADIAL) || !in(f.lmaxv[t], -1, MAX_L) || !sized(f.r[t], count_of(f.nrad[t] + 1)) ||
            !plain_reals(f.r[t]))
            return std::nullopt;
        // Strictly increasing, as read_sphere demands; two equal radii are refused.
        for (std::size_t i = 1; i < f.r[t].size(); ++i)
            if (!(f.r[t][i] > f.r[t][i - 1])) return std::nullopt;
    }
    if (f.harmonics.size() != na) return std::nullopt;
    // Sums the harmonics over the atoms. Two atoms with 4 and 1 harmonics, one block and two spins
    // need 5 * 1 * 2 = 10 radial functions in rho_mt.
    std::size_t records = 0;
    for (std::size_t j = 0; j < na; ++j) {
        const std::size_t sort = count_of(f.is[j] - 1);
        const int lmax = f.lmaxv[sort];
        // A list shorter than nlmat is refused and a longer one is cut to it, because a parse
        // collects exactly nlmat indices per atom.
        if (!in(f.nlmat[j], 0, (lmax + 1) * (lmax + 1)) || f.harmonics[j].size() < count_of(f.nlmat[j])) return std::nullopt;
        f.harmonics[j].resize(count_of(f.nlmat[j]));
        for (int lm : f.harmonics[j])
            if (!in(lm, 1, (lmax + 1) * (lmax + 1))) return std::nullopt;
        records += count_of(f.nlmat[j]);
    }
    if (!sized(f.rho_mt, records * count_of(f.norbs) * nk)) return std::nullopt;
    {
        // k runs through the flat list while j tells which atom, and so which mesh length, each
        // function belongs to.
        std::size_t k = 0;
        for (std::size_t j = 0; j < na; ++j)
            for (std::size_t r = 0; r < count_of(f.nlmat[j]) * count_of(f.norbs) * nk; ++r, ++k)
                if (!sized(f.rho_mt[k], count_of(f.nrad[count_of(f.is[j] - 1)] + 1)) || !plain_reals(f.rho_mt[k]))
                    return std::nullopt;
    }
    const bool potential = kind == DataFileKind::potential;
    if (!sized(f.core, ns * nk) || !sized(f.vsph, ns * nk)) return std::nullopt;
    for (std::size_t i = 0; i < ns * nk; ++i) {
        // Entries go by sort and then spin, so i / nk is the sort: with two spins, entry 5 belongs
        // to sort index 2.
        const std::size_t n = count_of(f.nrad[i / nk] + 1);
        if (!sized(f.core[i], n) || !plain_reals(f.core[i])) return std::nullopt;
        if (potential)
            f.vsph[i].clear();  // written as an empty line
        else if (!sized(f.vsph[i], n) || !plain_reals(f.vsph[i]))
            return std::nullopt;
    }
    // The interstitial block.
    if (!in(f.nplw, -1, MAX_PLANE_WAVES)) return std::nullopt;
    const std::size_t blocks = count_of(f.norbs) * nk;
    // Without plane waves the parser leaves these three lists empty, whatever the caller had in
    // them. The FFT divisions are not range-checked in this case, there or here.
    if (f.nplw < 0) {
        f.gplw.clear();
        f.c1.clear();
        f.c2.clear();
    } else {
        // Waves are numbered from 0, so nplw = 0 still means one wave with three components in
        // gplw.
        const std::size_t npw = count_of(f.nplw + 1);
        if (!std::all_of(f.nfft.begin(), f.nfft.end(), [](int n) { return in(n, 1, MAX_FFT); }) || !sized(f.gplw, 3 * npw) ||
            !plain_reals(f.gplw) || !sized(f.c1, blocks) || !sized(f.c2, blocks))
            return std::nullopt;
        for (std::size_t i = 0; i < blocks; ++i)
            if (!sized(f.c1[i], npw) || !sized(f.c2[i], npw) || !plain_reals(f.c1[i]) || !plain_reals(f.c2[i])) return std::nullopt;
    }
    // The linearisation block and the last record.
    if (!in(f.nkap, 1, MAX_TAIL_ENERGIES) || !sized(f.lmaxt, ns) || !sized(f.lmaxb, ns)) return std::nullopt;
    for (std::size_t t = 0; t < ns; ++t)
        if (!in(f.lmaxt[t], 0, MAX_L) || !in(f.lmaxb[t], -1, MAX_L)) return std::nullopt;
    // Values per spin: the sum of lmaxt + 1 over the sorts, times nkap. With lmaxt 2 and 1 and
    // nkap 2 that is (3 + 2) * 2 = 10, so two spins need 20 entries in enu and dnu, while mnu and
    // mqn hold 10.
    std::size_t per = 0;
    for (int l : f.lmaxt) per += count_of(l + 1);
    per *= count_of(f.nkap);
    if (!sized(f.enu, per * nk) || !sized(f.dnu, per * nk) || !sized(f.mnu, per) || !sized(f.mqn, per) ||
        !plain_reals(f.enu) || !plain_reals(f.dnu) || !plain_real(f.chem))
        return std::nullopt;
    f.chem += 0.0;
    return f;
}

// Reads from the current position to the end, not from the beginning of the stream. A seekable
// stream is measured first and read in one go.
std::string whole_stream_text(std::istream& in) {
    const std::streampos start = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    // A stream that cannot tell its position is in a failed state by now, so the state is cleared
    // and the characters are taken one by one.
    if (start == std::streampos(-1) || end == std::streampos(-1)) {
        in.clear();
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    in.seekg(start);
    std::string text;
    if (end > start) {
        text.resize(static_cast<std::size_t>(end - start));
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        // Shrinks to what was really delivered, in case the read came up short of the measured
        // size.
        text.resize(static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

// Blank lines are kept, as an empty group takes up one line and dropping it would shift all that
// follows. "a\n\nb\n" gives three lines, and the final newline adds none.
std::vector<std::string> data_file_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// One group: it starts on a fresh line, takes as many values as it needs over
// further lines and ignores the rest of its last line.  A group may mix
// integers, reals and complex values.
class DataGroupParser::Statement {
public:
    // Remembers where the group begins, so a file that ends too early is reported at the group's
    // first line and not past the end.
    Statement(DataGroupParser& p, std::string what) : p_(p), what_(std::move(what)), start_(p.next_) {}
    // A copy would hold its own half-read line while moving the same parser position, so the two
    // would lose step with each other.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Reads one value, opening further lines as needed. If a group wants 5 values and its lines
    // hold 3 and 4, the first line gives three, the second gives two, and the last two numbers are
    // left behind by end(). Blank lines inside a group are passed over.
    template <class T>
    void next(T& value) {
        for (;;) {
            if (!open_) {
                // next_ moves on as soon as a line is opened. From then on it equals the one-based
                // number of the open line, whose text is lines_[next_ - 1]; the error reports and
                // logical() rely on this.
                if (p_.next_ >= p_.lines_.size()) p_.fail(start_ + 1, "the file ends before " + what_);
                reader_ = kernels::ListDirectedReader(p_.lines_[p_.next_++]);
                open_ = true;
            }
            kernels::ListStatus st;
            if constexpr (std::is_same_v<T, int>)
                st = reader_.next_int(value);
            else if constexpr (std::is_same_v<T, double>)
                st = reader_.next_double(value);
            else
                st = reader_.next_complex(value);
            // The line is used up without giving a value: nothing is counted, and the loop opens
            // the next one.
            if (st == kernels::ListStatus::end) {
                open_ = false;
                continue;
            }
            // Counted before the status is looked at, so the message numbers from one: a bad third
            // value is "value 3".
            ++count_;
            if (st != kernels::ListStatus::ok)
                p_.fail(p_.next_, "cannot read " + what_ + " (value " + std::to_string(count_) + ")");
            if constexpr (!std::is_same_v<T, int>) {
                // The absolute value of a complex number is not finite if either part is infinite
                // or NaN, so one test serves reals and complex values.
                if (!std::isfinite(std::abs(value))) p_.fail(p_.next_, what_ + " holds a value that is not finite");
            }
            return;
        }
    }
    template <class T>
    void values(std::span<T> out) {
        // An empty span takes nothing and opens no line; end() then accounts for the line.
        for (auto& v : out) next(v);
    }
    // A group of these values alone.
    template <class T>
    void whole(std::span<T> out) {
        // Closing at once makes the next group start on a new line even if this one has values
        // left over.
        values(out);
        end();
    }
    // The logical that follows the last value read, on the same line or on
    // later ones; "T", "F", ".TRUE." and the like.
    bool logical() {
        // Goes on where the last value stopped on the open line, or on the next line if nothing
        // but separators is left. It does not raise count_, so at least one value has to be read
        // before it; otherwise end() would take the group for an empty one and skip a line.
        for (;;) {
            if (open_) {
                const std::string& line = p_.lines_[p_.next_ - 1];
                // The minimum keeps the search start within the line when the reader stands past
                // its end.
                std::size_t b = line.find_first_not_of(" ,\t", std::min(reader_.position(), line.size()));
                if (b != std::string::npos) {
                    // Steps over the dot of ".TRUE.", so the letter after it decides.
                    if (line[b] == '.' && b + 1 < line.size()) ++b;
                    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(line[b])));
                    if (c != 'T' && c != 'F') p_.fail(p_.next_, "cannot read the logical of " + what_);
                    // Closes the line for values but remembers where the word ends, so that
                    // trailing_logical() can still look at the rest of it. If the word ends the
                    // line, the position is npos and there is no rest.
                    open_ = false;
                    after_logical_ = line.find_first_of(" ,\t", b);
                    return c == 'T';
                }
            }
            if (p_.next_ >= p_.lines_.size()) p_.fail(start_ + 1, "the file ends before the logical of " + what_);
            reader_ = kernels::ListDirectedReader(p_.lines_[p_.next_++]);
            open_ = true;
        }
    }
    // A logical later on the line of the last value read: 1 or 0, and -1
    // when the line holds nothing more (the record is optional).
    int trailing_logical() {
        // The line after "0.5 T F" has a flag left and gives 0, while "0.5 T" gives -1. It must
        // follow logical() directly, because the line is found again through next_.
        if (after_logical_ == std::string::npos) return -1;
        const std::string& line = p_.lines_[p_.next_ - 1];
        std::size_t b = line.find_first_not_of(" ,\t", after_logical_);
        // Used up: a second call returns -1.
        after_logical_ = std::string::npos;
        if (b == std::string::npos) return -1;
        if (line[b] == '.' && b + 1 < line.size()) ++b;
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(line[b])));
        if (c != 'T' && c != 'F') p_.fail(p_.next_, "cannot read the convergence flag after " + what_);
        return c == 'T' ? 1 : 0;
    }
    // Ends the group: an empty group still takes one line.
    void end() {
        // Once a value has been read, its line is already behind next_ and only has to be dropped.
        // With no value read, one line is stepped over without looking at what it holds.
        if (count_ == 0 && !open_) {
            if (p_.next_ >= p_.lines_.size()) p_.fail(start_ + 1, "the file ends before " + what_);
            ++p_.next_;
        }
        open_ = false;
    }

private:
    // Shared with the parser and not owned: only one Statement may be reading at a time, and the
    // parser has to outlive it.
    DataGroupParser& p_;
    std::string what_;
    // Zero-based, so the reports add 1.
    std::size_t start_;
    int count_ = 0;
    bool open_ = false;
    std::size_t after_logical_ = std::string::npos;  // where the line goes on after logical()
    // Starts on empty text as a placeholder; next() and logical() replace it when they open a
    // line.
    kernels::ListDirectedReader reader_{std::string_view{}};
};

// `first` is the zero-based index of the first data line. `naming` changes more than the wording
// of messages: for a stored copy read_sphere also checks the harmonic indices.
DataGroupParser::DataGroupParser(const std::vector<std::string>& lines, std::size_t first, DataFileKind kind,
                                 DataFileNaming naming)
    : lines_(lines), next_(first), kind_(kind), naming_(naming) {}

std::string DataGroupParser::stored(const std::string& noun) const {
    return naming_ == DataFileNaming::stored_copy ? "the stored " + noun : "the " + noun;
}

// Puts the count of a stored copy as, say, "NATOM_OLD", to tell it from the run's own NATOM.
std::string DataGroupParser::count_name(const char* name) const {
    return naming_ == DataFileNaming::stored_copy ? std::string(name) + "_OLD" : std::string(name);
}

// The line number counts from one. Passing next_ names the line taken last, so a check made after
// a group points at the group's final line.
void DataGroupParser::fail(std::size_t line, const std::string& detail) const { throw DataFileFault{line, detail}; }

// Both bounds are allowed. Callers run it before the value sizes an array or serves as an index.
void DataGroupParser::check_range(long long v, long long lo, long long hi, const std::string& what) const {
    if (v < lo || v > hi)
        fail(next_, what + " = " + std::to_string(v) + " is outside " + std::to_string(lo) + " .. " + std::to_string(hi));
}

// Must come first. The later groups have no sizes of their own in the file, so where each of them
// ends follows from these four numbers.
void DataGroupParser::read_counts(DensityFileContent& c) {
    std::array<int, 4> counts{};
    Statement s(*this, "the atom, sort, spin and block counts");
    s.whole(std::span<int>(counts));
    c.natom = counts[0];
    c.nsort = counts[1];
    c.nspin = counts[2];
    c.norbs = counts[3];
    check_range(c.natom, 1, MAX_ATOMS, count_name("NATOM"));
    // A sort may hold no atom: the sorts are bounded on their own.
    check_range(c.nsort, 1, MAX_SORTS, count_name("NSORT"));
    check_range(c.nspin, 1, 2, count_name("NSPIN"));
    check_range(c.norbs, 1, 2, count_name("NORBS"));
}

// Needs the counts. The range check lets later code use is[j] - 1 as an index into the lists kept
// per sort.
void DataGroupParser::read_sorts(DensityFileContent& c) {
    c.is.assign(count_of(c.natom), 0);
    Statement s(*this, "the sorts of " + stored("atoms"));
    s.whole(std::span<int>(c.is));
    const std::string name = naming_ == DataFileNaming::stored_copy ? "a stored sort number" : "a sort number";
    for (int t : c.is) check_range(t, 1, c.nsort, name);
}

void DataGroupParser::read_structure(DensityFileContent& c) {
    const std::size_t na = count_of(c.natom), ns = count_of(c.nsort);
    // 39 fixed reals, then 6 per atom for two sets of positions, and 5 per sort for charge, radius
    // and the three numbers of axmag. Two atoms of one sort make 39 + 12 + 5 = 56.
    std::vector<double> v(9 + 9 + 1 + 2 + 18 + 6 * na + 5 * ns);
    Statement s(*this, stored("structure"));
    s.whole(std::span<double>(v));
    // p runs once through the group, so the statements below must stay in file order and together
    // use up exactly the size above.
    std::size_t p = 0;
    take9(v, p, c.a);
    take9(v, p, c.b);
    c.par0 = v[p++];
    c.btoa = v[p++];
    c.ctoa = v[p++];
    take9(v, p, c.strain);
    take9(v, p, c.strain_inv);
    c.tau0 = slice(v, p, 3 * na);
    c.tau = slice(v, p, 3 * na);
    c.znuc = slice(v, p, ns);
    c.smt = slice(v, p, ns);
    c.axmag = slice(v, p, 3 * ns);
    if (!(c.par0 > 0.0)) fail(next_, stored("lattice parameter") + " is not positive");
}

void DataGroupParser::read_sphere(DensityFileContent& c) {
    const std::size_t na = count_of(c.natom), ns = count_of(c.nsort);
    {
        // One group in the order nrad per sort, nlmat per atom, lmaxv per sort; the assignments
        // below cut it at ns and ns + na.
        std::vector<int> v(2 * ns + na);
        Statement s(*this, "the radial point and harmonic counts");
        s.whole(std::span<int>(v));
        c.nrad.assign(v.begin(), v.begin() + static_cast<long>(ns));
        c.nlmat.assign(v.begin() + static_cast<long>(ns), v.begin() + static_cast<long>(ns + na));
        c.lmaxv.assign(v.begin() + static_cast<long>(ns + na), v.end());
    }
    for (int n : c.nrad) check_range(n, 3, MAX_RADIAL, count_name("NRAD"));
    for (int l : c.lmaxv) check_range(l, -1, MAX_L, count_name("LMAXV"));
    // Has to wait until lmaxv is checked, because the limit depends on the atom's sort: lmax = 3
    // allows up to 16 harmonics, lmax = -1 allows none.
    for (std::size_t j = 0; j < na; ++j) {
        const int lmax = c.lmaxv[count_of(c.is[j] - 1)];
        check_range(c.nlmat[j], 0, (lmax + 1) * (lmax + 1), count_name("NLMAT") + " of atom " + std::to_string(j + 1));
    }
    {
        // The meshes of all sorts form one group and follow each other without a fresh line: nrad
        // 3 and 4 mean 4 + 5 = 9 reals, cut apart again below.
        std::size_t total = 0;
        for (int n : c.nrad) total += count_of(n + 1);
        std::vector<double> v(total);
        Statement s(*this, stored("radial meshes"));
        s.whole(std::span<double>(v));
        std::size_t p = 0;
        c.r.clear();
        for (std::size_t t = 0; t < ns; ++t) {
            c.r.push_back(slice(v, p, count_of(c.nrad[t] + 1)));
            const auto& r = c.r.back();
            // Strict, so a repeated radius is refused as well.
            for (std::size_t i = 1; i < r.size(); ++i)
                if (!(r[i] > r[i - 1]))
                    fail(next_, "the radial mesh of " + std::string(naming_ == DataFileNaming::stored_copy ? "stored " : "") +
                                    "sort " + std::to_string(t + 1) + " does not increase");
        }
    }
    // The lm integers of a stored copy tell which harmonics an atom kept,
    // which its mapping onto the current atoms follows: every block and spin
    // must list the same ones in the same order.  In the run's own density
    // and potential files they play no part: the set-up's symmetry places
    // the components, whatever integers stand there.
    c.harmonics.assign(na, {});
    c.rho_mt.clear();
    // Appends to rho_mt by atom, block, spin and harmonic; whoever walks the flat list later
    // depends on this nesting. Each harmonic takes two groups, its index and then its radial
    // function, so the function starts on a line of its own.
    for (std::size_t j = 0; j < na; ++j) {
        const std::size_t sort = count_of(c.is[j] - 1);
        const int lmax = c.lmaxv[sort];
        const std::size_t npts = count_of(c.nrad[sort] + 1);
        const std::string atom = " of atom " + std::to_string(j + 1);
        for (int o = 0; o < c.norbs; ++o)
            for (int k = 0; k < c.nspin; ++k)
                for (int h = 0; h < c.nlmat[j]; ++h) {
                    int lm = 0;
                    {
                        Statement s(*this, "a harmonic index");
                        s.whole(std::span<int>(&lm, 1));
                    }
                    const bool stored_copy = naming_ == DataFileNaming::stored_copy;
                    if (stored_copy) check_range(lm, 1, (lmax + 1) * (lmax + 1), "harmonic index" + atom);
                    // The first block and spin define the atom's list; later ones add nothing to
                    // it, so it ends up with nlmat entries. Only a stored copy has the later ones
                    // compared with it.
                    if (o == 0 && k == 0)
                        c.harmonics[j].push_back(lm);
                    else if (stored_copy && c.harmonics[j][count_of(h)] != lm)
                        fail(next_, "the harmonics" + atom + " differ between spins or blocks");
                    std::vector<cplx> f(npts);
                    Statement s(*this, "a radial function");
                    s.whole(std::span<cplx>(f));
                    c.rho_mt.push_back(std::move(f));
                }
    }
    // The spherical pair: the core density and the frozen spherical potential
    // of a density file; the spherical potential and an empty line of a
    // potential file.
    c.core.clear();
    c.vsph.clear();
    const bool potential = kind_ == DataFileKind::potential;
    for (std::size_t t = 0; t < ns; ++t)
        for (int k = 0; k < c.nspin; ++k) {
            // For a potential file `second` has no elements, so reading it comes down to end()
            // stepping over one line. For a density file it is as long as `first`, which therefore
            // has to be declared before it.
            std::vector<double> first(count_of(c.nrad[t] + 1)), second(potential ? 0 : first.size());
            {
                Statement s(*this, potential ? "a spherical potential" : "a core density");
                s.whole(std::span<double>(first));
            }
            {
                Statement s(*this, potential ? "the empty line after a spherical potential" : "a spherical potential");
                s.whole(std::span<double>(second));
            }
            // Appended for each sort and spin, so entry t * nspin + k belongs to sort t and spin k
            // in both lists.
            c.core.push_back(std::move(first));
            c.vsph.push_back(std::move(second));
        }
}

void DataGroupParser::read_interstitial(DensityFileContent& c) {
    const std::size_t na = count_of(c.natom);
    // The lattice again (b/a, c/a before the parameter here), the plane-wave
    // count, the FFT divisions and the positions.
    {
        Statement s(*this, "the header of the interstitial block");
        // Holds nine values of a, nine of b, the three ratios at 18 to 20 and the strain pair. The
        // whole header is one group, so reals and integers follow each other here without a new
        // line until end().
        std::array<double, 39> lat{};
        s.values(std::span<double>(lat));
        s.next(c.nplw);
        s.values(std::span<int>(c.nfft));
        std::vector<double> pos(6 * na);
        s.values(std::span<double>(pos));
        s.end();
        const std::array<double, 3> ratios{lat[18], lat[19], lat[20]};
        // Compared without any tolerance: both blocks of one file are expected to give the same
        // numbers digit for digit. The b vectors and the strain are read past but not compared.
        if (!std::equal(c.a.begin(), c.a.end(), lat.begin()) || ratios[0] != c.btoa || ratios[1] != c.ctoa ||
            ratios[2] != c.par0)
            fail(next_, "the interstitial block belongs to another lattice than the structure block");
        if (!std::equal(c.tau0.begin(), c.tau0.end(), pos.begin()) ||
            !std::equal(c.tau.begin(), c.tau.end(), pos.begin() + static_cast<long>(3 * na)))
            fail(next_, "the interstitial block holds other positions than the structure block");
    }
    // Before nplw + 1 sizes anything. The value -1 is the sign for no plane waves.
    check_range(c.nplw, -1, MAX_PLANE_WAVES, count_name("NPLW"));
    const std::size_t blocks = count_of(c.nspin * c.norbs);
    c.gplw.clear();
    c.c1.clear();
    c.c2.clear();
    // Even without plane waves the records take up lines: one for the waves and two for each block
    // and spin. With one block and two spins that is 1 + 4 = 5 lines to pass, or the linearisation
    // block would be read from the wrong place.
    if (c.nplw < 0) {
        {
            Statement s(*this, "the empty plane-wave record");
            s.end();
        }
        for (std::size_t i = 0; i < 2 * blocks; ++i) {
            Statement s(*this, "an empty coefficient record");
            s.end();
        }
        return;
    }
    // Looked at only when there are plane waves; without them whatever stands in the header is
    // accepted.
    for (int n : c.nfft) check_range(n, 1, MAX_FFT, count_name("NFFT"));
    const std::size_t npw = count_of(c.nplw + 1);
    c.gplw.resize(3 * npw);
    {
        Statement s(*this, stored("plane waves"));
        s.whole(std::span<double>(c.gplw));
    }
    // i counts blocks and spins together, with the coefficients and their auxiliary partner as
    // separate groups that alternate in the file.
    for (std::size_t i = 0; i < blocks; ++i) {
        std::vector<cplx> v1(npw), v2(npw);
        {
            Statement s(*this, "interstitial coefficients");
            s.whole(std::span<cplx>(v1));
        }
        {
            Statement s(*this, "auxiliary interstitial coefficients");
            s.whole(std::span<cplx>(v2));
        }
        c.c1.push_back(std::move(v1));
        c.c2.push_back(std::move(v2));
    }
}

void DataGroupParser::read_linearisation(DensityFileContent& c) {
    const std::size_t ns = count_of(c.nsort);
    {
        // One group: nkap, then lmaxt and lmaxb for each sort.
        std::vector<int> v(1 + 2 * ns);
        Statement s(*this, "the linearisation counts");
        s.whole(std::span<int>(v));
        c.nkap = v[0];
        c.lmaxt.assign(v.begin() + 1, v.begin() + 1 + static_cast<long>(ns));
        c.lmaxb.assign(v.begin() + 1 + static_cast<long>(ns), v.end());
    }
    check_range(c.nkap, 1, MAX_TAIL_ENERGIES, count_name("NKAP"));
    for (int l : c.lmaxt) check_range(l, 0, MAX_L, count_name("LMAXT"));
    for (int l : c.lmaxb) check_range(l, -1, MAX_L, count_name("LMAXB"));
    // The same rule as in read_back_form: the sum of lmaxt + 1 over the sorts, times nkap. One
    // sort with lmaxt = 3 and nkap = 2 gives 8.
    std::size_t per = 0;
    for (int l : c.lmaxt) per += count_of(l + 1);
    per *= count_of(c.nkap);
    c.enu.assign(per * count_of(c.nspin), 0.0);
    c.dnu.assign(c.enu.size(), 0.0);
    c.mnu.assign(per, 0);
    c.mqn.assign(per, 0);
    // The four lists share a single group, so each starts right after the last value of the one
    // before, in the middle of a line if need be. Only enu and dnu have a set for each spin.
    Statement s(*this, "the linearisation parameters");
    s.values(std::span<double>(c.enu));
    s.values(std::span<double>(c.dnu));
    s.values(std::span<int>(c.mnu));
    s.values(std::span<int>(c.mqn));
    s.end();
}

// The order is fixed: the logical is looked for behind the energy on the same line, and the
// optional flag behind the logical. `converged` becomes 1 or 0, or -1 if the line ends before it.
void DataGroupParser::read_last_record(DensityFileContent& c) {
    Statement s(*this, "the Fermi energy and the self-consistency flag");
    s.next(c.chem);
    c.rho_is_scf = s.logical();
    c.converged = s.trailing_logical();
    s.end();
}

// Expects read_counts and read_sorts to have run on the same content. The structure precedes the
// interstitial block, which is compared with it, and the order is also that of the groups in the
// file, so no step can be left out or moved.
void DataGroupParser::read_rest(DensityFileContent& c) {
    read_structure(c);
    read_sphere(c);
    read_interstitial(c);
    read_linearisation(c);
    read_last_record(c);
}

}  // namespace density
