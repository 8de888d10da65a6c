/*
 * Loads a stored density file into a StoredScf, checking counts and indices before they size or
 * index an array. The whole text is held as lines: an optional header line, then for version 2
 * files a buffered part with the control section and custom maps, then the data. StatementReader
 * walks the data strictly forwards, so the order of the reads in read_scffile is the file format
 * itself. The custom maps are read from the buffered lines only after the first counts of the data
 * are known, because those counts give the row lengths. Input that does not fit ends the run
 * through the engine's stop calls instead of returning an error.
 */
#include "scfsetup/scffile_reader.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <type_traits>

namespace scfsetup {
namespace {

// Limits far beyond any real run: a value past them marks a foreign or
// damaged file before it can size an allocation.
constexpr int MAX_ATOMS = 100000;
constexpr int MAX_RADIAL = 100000;
// With l up to 50 the harmonic count (l + 1) * (l + 1) reaches at most 2601, so the int products
// below cannot overflow.
constexpr int MAX_L = 50;
// At this limit the plane-wave array alone takes about 30 million reals, three for each wave.
constexpr int MAX_PLANE_WAVES = 10000000;
constexpr int MAX_FFT = 4096;
constexpr int MAX_TAIL_ENERGIES = 64;

// The width counts characters of the raw line, before blanks are dropped, so the result may be
// shorter than the width. "< Section = DATA >" becomes "<section=data>", which lets header tests
// ignore spacing and case.
std::string squeezed_lower(const std::string& line, std::size_t width) {
    std::string s;
    for (std::size_t i = 0; i < std::min(width, line.size()); ++i) {
        const char c = line[i];
        if (c != ' ' && c != '\t' && c != '\r') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Blanks stay in place here, unlike in squeezed_lower, so positions found in the result are also
// valid in the original line. control_code relies on that when it cuts the value out of the
// unchanged line.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Statements of the data section: every read starts on a fresh line, takes
// as many values as it needs over further lines and ignores the rest of its
// last line.  A statement may mix integers, reals and complex values.
class StatementReader {
public:
    // The lines are held by reference and must outlive the reader. The start is a zero-based
    // index, while messages count lines from one.
    StatementReader(const std::vector<std::string>& lines, std::size_t first, std::string path)
        : lines_(lines), next_(first), path_(std::move(path)) {}

    // No line is taken yet; closing the current one makes the first value come from a fresh line.
    // The start is kept so that a file that ends too early is reported where the statement began.
    void begin(const std::string& what) {
        what_ = what;
        start_ = next_;
        count_ = 0;
        open_ = false;
    }
    // Takes one value, moving to further lines as needed. With six values at four per line, the
    // fifth call gets the end status on the first line, closes it, opens the second and tries
    // again. Blank lines are passed over in the same way. T must be int or double; every other
    // type is sent to the complex reader.
    template <class T>
    void next(T& value) {
        for (;;) {
            if (!open_) {
                if (next_ >= lines_.size()) fail(start_ + 1, "the file ends before " + what_);
                // After the increment next_ equals the one-based number of the line being read,
                // which is why the messages below pass it unchanged.
                reader_ = kernels::ListDirectedReader(lines_[next_++]);
                open_ = true;
            }
            kernels::ListStatus st;
            if constexpr (std::is_same_v<T, int>)
                st = reader_.next_int(value);
            else if constexpr (std::is_same_v<T, double>)
                st = reader_.next_double(value);
            else
                st = reader_.next_complex(value);
            // Running out of values is no error inside a statement: the loop goes round and opens
            // the next line.
            if (st == kernels::ListStatus::end) {
                open_ = false;
                continue;
            }
            // Counted before the status is tested, so that the message gives the position of the
            // value that failed.
            ++count_;
            if (st != kernels::ListStatus::ok) fail(next_, "cannot read " + what_ + " (value " + std::to_string(count_) + ")");
            if constexpr (!std::is_same_v<T, int>) {
                // For a complex value the modulus is tested, which covers both parts at once. It
                // also turns away finite parts so large that their modulus overflows.
                if (!std::isfinite(std::abs(value))) fail(next_, what_ + " holds a value that is not finite");
            }
            return;
        }
    }
    // Ends the statement: the rest of its last line is ignored; an empty
    // statement still takes one record.
    void end() {
        // Once a value has been read, next_ already stands behind its line and nothing more is
        // taken. Only a statement without values has to step over its record here; the empty
        // plane-wave records depend on this.
        if (count_ == 0 && !open_) {
            if (next_ >= lines_.size()) fail(start_ + 1, "the file ends before " + what_);
            ++next_;
        }
        open_ = false;
    }
    // One complete statement. An empty span is allowed and uses up one line.
    template <class T>
    void read(std::span<T> values, const std::string& what) {
        begin(what);
        for (auto& v : values) next(v);
        end();
    }
    // The value is a statement of its own, so whatever follows it on its line is dropped.
    template <class T>
    T one(const std::string& what) {
        T v{};
        read(std::span<T>(&v, 1), what);
        return v;
    }
    // The last record: a real and a logical.
    std::pair<double, bool> real_and_logical(const std::string& what) {
        if (next_ >= lines_.size()) fail(next_ + 1, "the file ends before " + what);
        const std::string& line = lines_[next_++];
        kernels::ListDirectedReader r(line);
        double x = 0.0;
        if (r.next_double(x) != kernels::ListStatus::ok || !std::isfinite(x)) fail(next_, "cannot read " + what);
        // The logical is picked out by hand from the text behind the real. Blanks, commas and tabs
        // are skipped, then one optional dot, so "T", ".TRUE." and "true" are all decided by their
        // first letter.
        const std::string rest = line.substr(std::min(r.position(), line.size()));
        auto b = rest.find_first_not_of(" ,\t");
        if (b != std::string::npos && rest[b] == '.') ++b;
        // If nothing follows the real, b is npos and the blank chosen here leads to the stop
        // below.
        const char c = b < rest.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(rest[b]))) : ' ';
        if (c != 'T' && c != 'F') fail(next_, "cannot read the logical of " + what);
        return {x, c == 'T'};
    }
    [[noreturn]] void fail(std::size_t line, const std::string& what) const {
        engine::stop_in("READSCF", {"Stored density file SCFFILE " + path_,
                                    "line " + std::to_string(line) + ": " + what + "."},
                        "<READSCF> :: SCFFILE DOES NOT FIT THIS RUN");
    }
    // After a finished statement this is the one-based number of its last line, so a range error
    // found later still points at the line that held the value.
    std::size_t line() const { return next_; }

private:
    const std::vector<std::string>& lines_;
    // Zero-based index of the next unread line, and so also the one-based number of the line taken
    // last.
    std::size_t next_;
    std::string path_;
    std::string what_;
    std::size_t start_ = 0;
    int count_ = 0;
    // True while reader_ holds a line that may still have values for the current statement.
    bool open_ = false;
    kernels::ListDirectedReader reader_{std::string_view{}};
};

// Both limits are allowed values. Call it right after the statement that read the value, because
// the reported line is the one the reader took last.
void check_range(StatementReader& rd, long long v, long long lo, long long hi, const std::string& what) {
    if (v < lo || v > hi)
        rd.fail(rd.line(), what + " = " + std::to_string(v) + " is outside " + std::to_string(lo) + " .. " + std::to_string(hi));
}

// The key must be in lower case since it is compared with lowered text; the name appears only in
// the error message. The position of a word in the list is the code returned for it, so reordering
// words changes the meaning of the scheme numbers.
struct KeyInfo {
    const char* key;
    const char* name;
    std::vector<std::string> words;
};

// The first line with the key decides, and a missing key counts as "auto". "SchemeINT= Plws !
// note" is cut at the exclamation mark, squeezed to "plws" and returns 2. A key with nothing
// behind it gives an empty word, which matches no entry and ends the run.
int control_code(const std::vector<std::string>& section, const KeyInfo& k) {
    std::string value = "auto";
    for (const auto& line : section) {
        const std::string l = lower(line);
        const auto p = l.find(std::string(k.key) + "=");
        if (p == std::string::npos) continue;
        std::string v = line.substr(p + std::string(k.key).size() + 1);
        v = v.substr(0, v.find('!'));
        value = squeezed_lower(v, v.size());
        break;
    }
    for (std::size_t i = 0; i < k.words.size(); ++i)
        if (value == k.words[i]) return static_cast<int>(i);
    engine::TERMINATE(std::string("Wrong <<") + k.name + ">> keyword in SCFFILE");
}

// The rows of a subsection: the lines after its header, one row per line.
std::size_t subsection_start(const std::vector<std::string>& buffered, const std::string& header, const std::string& path) {
    for (std::size_t i = 0; i < buffered.size(); ++i)
        if (lower(buffered[i]).find(header) != std::string::npos) return i + 1;
    engine::stop_in("READSCF", {"Stored density file SCFFILE " + path,
                                "asks for a custom map but has no subsection " + header + ">."},
                    "<READSCF> :: MISSING SUBSECTION IN SCFFILE");
}

// Reads one row and moves the line on, so repeated calls walk down the subsection. The last
// buffered line is the data header and can't be a row: with 12 buffered lines, index 10 is the
// last one accepted. The buffer is not empty here, since subsection_start has found a header in
// it, so the subtraction does not wrap.
template <class T>
void read_row(const std::vector<std::string>& buffered, std::size_t& line, std::span<T> row, const std::string& what,
              const std::string& path) {
    // A row that runs into the data section is a short subsection.
    if (line >= buffered.size() - 1) {
        engine::stop_in("READSCF", {"Stored density file SCFFILE " + path, "subsection " + what + " ends early."},
                        "<READSCF> :: MISSING SUBSECTION IN SCFFILE");
    }
    if (kernels::read_values(buffered[line], row) != kernels::ListStatus::ok)
        engine::stop_in("READSCF", {"Stored density file SCFFILE " + path,
                                    "line " + std::to_string(line + 1) + ": cannot read a row of " + what + "."},
                        "<READSCF> :: MISSING SUBSECTION IN SCFFILE");
    ++line;
}

}  // namespace

// The current counts only shape the custom maps and limit the mesh intervals; the stored arrays
// are sized by the file's own counts, which may differ from those of the run.
StoredScf read_scffile(const std::string& path, const CurrentCounts& cur) {
    StoredScf out;
    out.path = path;
    std::ifstream in(path);
    if (!in)
        engine::stop_in("READSCF", {"Input data file SCFFILE " + path, "cannot be found. Check for its existence",
                                    "and/or correct path."});
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        // getline removes only the newline, so files with CRLF line ends would keep a carriage
        // return.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(std::move(l));
    }

    std::size_t start = 0;
    if (!lines.empty()) {
        const std::string head = squeezed_lower(lines[0], 64);
        // The position is measured in the squeezed text and last is inclusive.
        auto starts_within = [&](const std::string& what, std::size_t last) {
            const auto p = head.find(what);
            return p != std::string::npos && p <= last;
        };
        const bool header = starts_within("input=classic", 51) || starts_within("input=modern", 51);
        out.version2 = starts_within("version=2", 54);
        // Without an input mark the first line is not skipped and belongs to what follows.
        if (header) start = 1;
    }

    std::vector<std::string> buffered;
    if (out.version2) {
        bool found = false;
        // The data header must be among the first 100 lines from start. It is buffered as well, so
        // start + buffered.size() is the first data line; for files that are not version 2 the
        // buffer stays empty and the data begin at start.
        for (std::size_t i = start; i < lines.size() && buffered.size() < 100; ++i) {
            buffered.push_back(lines[i]);
            if (squeezed_lower(lines[i], 64).rfind("<section=data", 0) == 0) {
                found = true;
                break;
            }
        }
        if (!found) engine::TERMINATE("<INI_READSCF> :: NO DATA SECTION");
        // The control section: from its header to the next section header.
        std::vector<std::string> ctrl;
        for (std::size_t i = 0; i < buffered.size(); ++i) {
            if (lower(buffered[i]).find("<section=ctrl") == std::string::npos) continue;
            // A subsection header does not end the control section, because "<subsection=" does
            // not contain "<section=".
            for (std::size_t j = i + 1; j < buffered.size() && lower(buffered[j]).find("<section=") == std::string::npos; ++j)
                ctrl.push_back(buffered[j]);
            break;
        }
        // The order gives the slots of out.scheme used below: 0 for cmts, 1 for cint, 2 for cmag
        // and 3 for mrot. "cust" is second in each list, so one code stands for it in all four.
        const KeyInfo keys[4] = {{"schememts", "SchemeMTS", {"auto", "cust"}},
                                 {"schemeint", "SchemeINT", {"auto", "cust", "plws", "cell", "slab"}},
                                 {"schememag", "SchemeMAG", {"auto", "cust"}},
                                 {"schemerot", "SchemeROT", {"auto", "cust"}}};
        for (std::size_t k = 0; k < 4; ++k) out.scheme[k] = control_code(ctrl, keys[k]);
    }

    auto& c = out.stored;
    StatementReader rd(lines, start + buffered.size(), path);
    std::array<int, 4> counts{};
    rd.read(std::span<int>(counts), "the atom, sort, spin and block counts");
    c.natom = counts[0];
    c.nsort = counts[1];
    c.nspin = counts[2];
    c.norbs = counts[3];
    // These checks come before the casts to size_t, where a negative count would turn into a huge
    // size.
    check_range(rd, c.natom, 1, MAX_ATOMS, "NATOM_OLD");
    check_range(rd, c.nsort, 1, c.natom, "NSORT_OLD");
    check_range(rd, c.nspin, 1, 2, "NSPIN_OLD");
    check_range(rd, c.norbs, 1, 2, "NORBS_OLD");
    const auto na = static_cast<std::size_t>(c.natom), ns = static_cast<std::size_t>(c.nsort);
    c.is.resize(na);
    rd.read(std::span<int>(c.is), "the sorts of the stored atoms");
    // Stored sort numbers count from one and are later used as index s - 1 into the arrays per
    // sort.
    for (int s : c.is) check_range(rd, s, 1, c.nsort, "a stored sort number");

    // Custom maps, sized by the current run and by the counts just read.
    const auto cn = static_cast<std::size_t>(cur.natom), cs = static_cast<std::size_t>(cur.nsort);
    const auto cspin = static_cast<std::size_t>(cur.nspin), corb = static_cast<std::size_t>(cur.norbs);
    auto& m = out.custom;
    if (out.scheme[0] == SCHEME_CUST) {
        std::size_t line = subsection_start(buffered, "<subsection=cmts", path);
        // Rows run over the current atoms and columns over the stored ones, kept column by column.
        // With 2 current and 3 stored atoms, row 1 and column 2 go to 1 + 2 * 2 = 5.
        m.atom_map.assign(cn * na, 0.0);
        m.sort_map.assign(cs * ns, 0.0);
        std::vector<double> row(na);
        for (std::size_t i = 0; i < cn; ++i) {
            read_row(buffered, line, std::span<double>(row), "cmts", path);
            for (std::size_t j = 0; j < na; ++j) m.atom_map[i + cn * j] = row[j];
        }
        // The sort rows follow the atom rows directly: line is carried on, and only the row length
        // changes.
        row.assign(ns, 0.0);
        for (std::size_t s = 0; s < cs; ++s) {
            read_row(buffered, line, std::span<double>(row), "cmts", path);
            for (std::size_t j = 0; j < ns; ++j) m.sort_map[s + cs * j] = row[j];
        }
    }
    const auto nspin_old = static_cast<std::size_t>(c.nspin), norbs_old = static_cast<std::size_t>(c.norbs);
    if (out.scheme[2] == SCHEME_CUST) {
        std::size_t line = subsection_start(buffered, "<subsection=cmag", path);
        m.spin_map_rho.assign(cspin * nspin_old, 0.0);
        m.spin_map_fld.assign(cspin * nspin_old, 0.0);
        std::vector<double> row(nspin_old);
        // The rows for the density come first, then those for the field; with two current spins
        // the subsection has four rows.
        for (auto* target : {&m.spin_map_rho, &m.spin_map_fld})
            for (std::size_t k = 0; k < cspin; ++k) {
                read_row(buffered, line, std::span<double>(row), "cmag", path);
                for (std::size_t j = 0; j < nspin_old; ++j) (*target)[k + cspin * j] = row[j];
            }
    }
    if (out.scheme[3] == SCHEME_CUST) {
        std::size_t line = subsection_start(buffered, "<subsection=mrot", path);
        const std::size_t inner = cspin * corb, old = nspin_old * norbs_old;
        // Holds cs + 1 matrices, one more than there are current sorts. The current spin runs
        // fastest, then the current block, then the stored combination, then s. With inner = 2 and
        // old = 2, the element k = 1, o = 0, p = 0 of matrix s = 1 lands at 1 + 2 * (0 + 2 * 1) =
        // 5.
        m.spin_rot.assign(inner * old * (cs + 1), 0.0);
        std::vector<std::complex<double>> row(old);
        for (std::size_t s = 0; s <= cs; ++s)
            for (std::size_t o = 0; o < corb; ++o)
                for (std::size_t k = 0; k < cspin; ++k) {
                    read_row(buffered, line, std::span<std::complex<double>>(row), "mrot", path);
                    for (std::size_t p = 0; p < old; ++p) m.spin_rot[(k + cspin * o) + inner * (p + old * s)] = row[p];
                }
    }
    if (out.scheme[1] == SCHEME_CUST) {
        std::size_t line = subsection_start(buffered, "<subsection=cint", path);
        int head[2] = {0, 0};
        read_row(buffered, line, std::span<int>(head), "cint", path);
        const int nmax = std::max({cur.nfft[0], cur.nfft[1], cur.nfft[2]});
        // The row count is limited before the loop below; zero or a negative count reads no rows,
        // and the direction then does not matter.
        if (head[0] > nmax)
            engine::stop_in("READSCF", {"Stored density file SCFFILE " + path,
                                        "subsection cint has " + std::to_string(head[0]) + " rows; at most " +
                                            std::to_string(nmax) + " fit the FFT mesh."},
                            "<READSCF> :: MISSING SUBSECTION IN SCFFILE");
        m.int_direction = head[1];
        // Intervals along no mesh direction would rebuild nothing while the
        // run reported the interstitial density rebuilt.
        if (head[0] > 0 && (head[1] < 1 || head[1] > 3))
            engine::stop_in("READSCF", {"Stored density file SCFFILE " + path,
                                        "subsection cint runs its intervals along direction " + std::to_string(head[1]) +
                                            "; only 1, 2 or 3 exist."},
                            "<READSCF> :: MISSING SUBSECTION IN SCFFILE");
        for (int i = 0; i < head[0]; ++i) {
            std::array<int, 6> r{};
            read_row(buffered, line, std::span<int>(r), "cint", path);
            // Both intervals must span the same number of steps, but either may run backwards: 0
            // to 9 pairs with 19 to 10, as both differ by 9.
            if (std::abs(r[3] - r[2]) != std::abs(r[1] - r[0])) engine::TERMINATE("<INI_READSCF> :: FFT INTERVALS DO NOT MATCH");
            m.int_rows.push_back(r);
        }
    }

    // The stored structure.
    {
        // The sum must match the takes below: 39 lattice reals, two positions of three per atom,
        // and five reals per sort. Two atoms of one sort give 39 + 12 + 5 = 56.
        std::vector<double> v(9 + 9 + 1 + 2 + 18 + 6 * na + 5 * ns);
        rd.read(std::span<double>(v), "the stored structure");
        std::size_t p = 0;
        // Cuts the next n values off the flat buffer and moves p, so the order of the calls is the
        // order in the file.
        auto take = [&](auto& target, std::size_t n) {
            target.assign(v.begin() + static_cast<long>(p), v.begin() + static_cast<long>(p + n));
            p += n;
        };
        auto take9 = [&](std::array<double, 9>& t) {
            std::copy(v.begin() + static_cast<long>(p), v.begin() + static_cast<long>(p + 9), t.begin());
            p += 9;
        };
        take9(c.a);
        take9(c.b);
        c.par0 = v[p++];
        c.btoa = v[p++];
        c.ctoa = v[p++];
        take9(c.strain);
        take9(c.strain_inv);
        take(c.tau0, 3 * na);
        take(c.tau, 3 * na);
        take(c.znuc, ns);
        take(c.smt, ns);
        take(c.axmag, 3 * ns);
        if (!(c.par0 > 0.0)) rd.fail(rd.line(), "the stored lattice parameter is not positive");
    }

    // Sphere block.
    c.nrad.resize(ns);
    c.nlmat.resize(na);
    c.lmaxv.resize(ns);
    {
        // One statement in the order radial counts per sort, harmonic counts per atom, largest l
        // per sort.
        std::vector<int> v(2 * ns + na);
        rd.read(std::span<int>(v), "the radial point and harmonic counts");
        std::copy(v.begin(), v.begin() + static_cast<long>(ns), c.nrad.begin());
        std::copy(v.begin() + static_cast<long>(ns), v.begin() + static_cast<long>(ns + na), c.nlmat.begin());
        std::copy(v.begin() + static_cast<long>(ns + na), v.end(), c.lmaxv.begin());
    }
    for (int n : c.nrad) check_range(rd, n, 3, MAX_RADIAL, "NRAD_OLD");
    // A largest l of -1 is allowed and leaves room for no harmonics, as (lmax + 1) squared is then
    // 0.
    for (int l : c.lmaxv) check_range(rd, l, -1, MAX_L, "LMAXV_OLD");
    for (std::size_t j = 0; j < na; ++j) {
        const int lmax = c.lmaxv[static_cast<std::size_t>(c.is[j] - 1)];
        check_range(rd, c.nlmat[j], 0, (lmax + 1) * (lmax + 1), "NLMAT_OLD of atom " + std::to_string(j + 1));
    }
    {
        std::size_t total = 0;
        // A mesh has one point more than its count, indices 0 to n. Counts of 3 and 5 give 4 + 6 =
        // 10 reals, read as one statement for all sorts.
        for (int n : c.nrad) total += static_cast<std::size_t>(n + 1);
        std::vector<double> v(total);
        rd.read(std::span<double>(v), "the stored radial meshes");
        std::size_t p = 0;
        for (std::size_t s = 0; s < ns; ++s) {
            c.r.emplace_back(v.begin() + static_cast<long>(p), v.begin() + static_cast<long>(p + static_cast<std::size_t>(c.nrad[s]) + 1));
            p += static_cast<std::size_t>(c.nrad[s]) + 1;
            // Neighbouring radii must grow strictly; two equal points stop the run as well.
            for (std::size_t i = 1; i < c.r.back().size(); ++i)
                if (!(c.r.back()[i] > c.r.back()[i - 1]))
                    rd.fail(rd.line(), "the radial mesh of stored sort " + std::to_string(s + 1) + " does not increase");
        }
    }
    c.harmonics.resize(na);
    // The functions are appended to rho_mt without an index of their own. Code that looks one up
    // must follow this nesting: atom, block, spin, harmonic.
    for (std::size_t j = 0; j < na; ++j) {
        const int sort = c.is[j] - 1;
        const int lmax = c.lmaxv[static_cast<std::size_t>(sort)];
        const auto npts = static_cast<std::size_t>(c.nrad[static_cast<std::size_t>(sort)]) + 1;
        for (int o = 0; o < c.norbs; ++o)
            for (int k = 0; k < c.nspin; ++k)
                for (int h = 0; h < c.nlmat[j]; ++h) {
                    const int L = rd.one<int>("a harmonic index");
                    check_range(rd, L, 1, (lmax + 1) * (lmax + 1), "harmonic index of atom " + std::to_string(j + 1));
                    // The first pass over an atom sets its list of harmonics, and later spins and
                    // blocks must repeat it entry by entry. One list per atom is therefore enough
                    // to label its functions.
                    if (o == 0 && k == 0)
                        c.harmonics[j].push_back(L);
                    else if (c.harmonics[j][static_cast<std::size_t>(h)] != L)
                        rd.fail(rd.line(), "atom " + std::to_string(j + 1) + " lists its harmonics in another order for another spin");
                    std::vector<std::complex<double>> f(npts);
                    rd.read(std::span<std::complex<double>>(f), "a radial function");
                    c.rho_mt.push_back(std::move(f));
                }
    }
    // Spin runs fastest, so the core density and potential of sort s and spin k are entry k +
    // nspin * s.
    for (std::size_t s = 0; s < ns; ++s)
        for (int k = 0; k < c.nspin; ++k) {
            std::vector<double> core(static_cast<std::size_t>(c.nrad[s]) + 1), v(core.size());
            rd.read(std::span<double>(core), "a core density");
            rd.read(std::span<double>(v), "a spherical potential");
            c.core.push_back(std::move(core));
            c.vsph.push_back(std::move(v));
        }

    // Interstitial block: the lattice again (b/a, c/a before the parameter
    // here), the plane-wave count, the FFT divisions and the positions.
    {
        // Reals and integers share this statement. Splitting it into several reads would start
        // each part on a fresh line and lose values that stand on the same one.
        rd.begin("the header of the interstitial block");
        std::array<double, 39> lat{};
        for (auto& x : lat) rd.next(x);
        rd.next(c.nplw);
        for (auto& n : c.nfft) rd.next(n);
        // The positions are not kept, but they must be read: end() drops only the rest of one
        // line, and unread lines would be taken for the next statement.
        std::vector<double> pos(6 * na);
        for (auto& x : pos) rd.next(x);
        rd.end();
        // The repeated lattice must be the one of the structure block.
        const std::array<double, 3> ratios{lat[18], lat[19], lat[20]};
        // The comparison is exact, without a tolerance, so both blocks must give the same numbers.
        // Only the vectors in c.a, the two ratios and the lattice parameter are compared.
        if (!std::equal(c.a.begin(), c.a.end(), lat.begin()) || ratios[0] != c.btoa || ratios[1] != c.ctoa || ratios[2] != c.par0)
            rd.fail(rd.line(), "the interstitial block belongs to another lattice than the structure block");
    }
    check_range(rd, c.nplw, -1, MAX_PLANE_WAVES, "NPLW_OLD");
    const auto combos = static_cast<std::size_t>(c.nspin * c.norbs);
    // A count of -1 means no plane waves, yet the records are still in the file and must be
    // stepped over. Two spins and one block make 1 + 2 * 2 = 5 empty records; the coefficient
    // arrays stay empty, and the stored mesh divisions go unchecked.
    if (c.nplw < 0) {
        rd.read(std::span<double>(), "the empty plane-wave record");
        for (std::size_t i = 0; i < 2 * combos; ++i) rd.read(std::span<double>(), "an empty coefficient record");
    } else {
        for (int n : c.nfft) check_range(rd, n, 1, MAX_FFT, "NFFT_OLD");
        // The stored number is the index of the last wave, so 0 still means one wave with three
        // entries in gplw.
        const auto npw = static_cast<std::size_t>(c.nplw) + 1;
        c.gplw.resize(3 * npw);
        rd.read(std::span<double>(c.gplw), "the stored plane waves");
        // The two coefficient sets alternate in the file, one pair for each combination of spin
        // and block.
        for (std::size_t i = 0; i < combos; ++i) {
            std::vector<std::complex<double>> v1(npw), v2(npw);
            rd.read(std::span<std::complex<double>>(v1), "interstitial coefficients");
            rd.read(std::span<std::complex<double>>(v2), "auxiliary interstitial coefficients");
            c.c1.push_back(std::move(v1));
            c.c2.push_back(std::move(v2));
        }
    }
    // This check has to wait until here because it needs the stored mesh divisions, which come
    // long after the counts that size the other maps.
    for (const auto& row : m.int_rows) {
        const int d = m.int_direction;
        if (d < 1 || d > 3) break;  // a direction outside 1..3 copies nothing
        const auto du = static_cast<std::size_t>(d - 1);
        // Mesh indices start at zero, so 24 divisions allow 0 to 23. The stored interval may run
        // backwards, hence min and max. Without stored plane waves the stored mesh counts as a
        // single point, and only index 0 fits.
        const bool fits = row[0] >= 0 && row[1] < cur.nfft[du] && std::min(row[2], row[3]) >= 0 &&
                          std::max(row[2], row[3]) < (c.nplw < 0 ? 1 : c.nfft[du]);
        if (!fits)
            engine::stop_in("READSCF", {"Stored density file SCFFILE " + path,
                                        "subsection cint has an interval outside the FFT meshes: " + std::to_string(row[0]) +
                                            " " + std::to_string(row[1]) + " " + std::to_string(row[2]) + " " +
                                            std::to_string(row[3]) + "."},
                            "<READSCF> :: MISSING SUBSECTION IN SCFFILE");
    }

    // Linearisation block.
    {
        // One count of tail energies, then two values of l per sort: first the lmaxt list, then
        // the lmaxb list.
        std::vector<int> v(1 + 2 * ns);
        rd.read(std::span<int>(v), "the linearisation counts");
        c.nkap = v[0];
        c.lmaxt.assign(v.begin() + 1, v.begin() + 1 + static_cast<long>(ns));
        c.lmaxb.assign(v.begin() + 1 + static_cast<long>(ns), v.end());
    }
    check_range(rd, c.nkap, 1, MAX_TAIL_ENERGIES, "NKAP_OLD");
    for (int l : c.lmaxt) check_range(rd, l, 0, MAX_L, "LMAXT_OLD");
    for (int l : c.lmaxb) check_range(rd, l, -1, MAX_L, "LMAXB_OLD");
    {
        // Sums lmaxt + 1 over the sorts. Values of 3 and 2 give 4 + 3 = 7; with two tail energies
        // and two stored spins, enu and dnu hold 28 reals each, while mnu and mqn, which have no
        // spin index, hold 14 integers each.
        std::size_t per = 0;
        for (int l : c.lmaxt) per += static_cast<std::size_t>(l + 1);
        const auto nk = static_cast<std::size_t>(c.nkap);
        c.enu.resize(per * nk * nspin_old);
        c.dnu.resize(c.enu.size());
        c.mnu.resize(per * nk);
        c.mqn.resize(per * nk);
        // The four arrays form one statement, so the integers may begin on the line where the
        // reals end.
        rd.begin("the linearisation parameters");
        for (auto& x : c.enu) rd.next(x);
        for (auto& x : c.dnu) rd.next(x);
        for (auto& x : c.mnu) rd.next(x);
        for (auto& x : c.mqn) rd.next(x);
        rd.end();
    }
    // Reading stops with this record; lines after it are not looked at.
    const auto [chem, scf] = rd.real_and_logical("the Fermi energy and the self-consistency flag");
    c.chem = chem;
    c.rho_is_scf = scf;
    return out;
}

}  // namespace scfsetup
