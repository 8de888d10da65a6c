/*
 * Reads the k-point records of one or more band or pole files and hands each to a callback.
 * read_band_files expands the run's file value into names with band_file_list and passes them in
 * turn to read_one, which takes the kind of fat data from the control part, checks the header
 * against the run and walks the data part with a DataReader. The files share one kfound table, so
 * coverage of the mesh is judged after the last of them. A mismatch stops the run through
 * engine::stop_in, by which time earlier records have already reached the callback.
 */
#include "bands/band_file_reader.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "keyinput/records.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <fstream>
#include <string_view>

namespace bands {
namespace {

constexpr std::size_t kControlWidth = 64;
// Label pairs of a header; far beyond any crystal's, it keeps the lines
// skipped for them within reason for a damaged count.
constexpr int kMaxLabels = 100000;
// Frequency blocks of a pole file, as far beyond any mesh's.
constexpr int kMaxFrequencies = 1000000;

// The reader's messages: "<ROUTINE>: TEXT", each naming the file.
struct Messages {
    std::string routine, label;
    std::string text(std::string_view what) const { return "<" + routine + ">: " + std::string(what); }
    // With routine R and label L, "DATA INCOMPLETE" becomes "<R>: L DATA INCOMPLETE".
    std::string file_text(std::string_view what) const { return text(label + " " + std::string(what)); }
    [[noreturn]] void fail(const std::string& file, const std::string& why, const std::string& message) const {
        engine::stop_in(routine, {" " + label + " " + file + ": " + why}, message);
    }
};

// A control line as the scan sees it: its first 64 characters, comments
// cut, folded to lower case, blanks removed.
std::string control_form(const std::string& line) {
    std::string r = line.substr(0, std::min(line.size(), kControlWidth));
    // Short lines are padded back to full width because CUT_COMMENT is told to look at 64
    // characters.
    r.resize(kControlWidth, ' ');
    for (char& c : r)
        if (c == '\t' || c == '\r') c = ' ';
    zivazo::CUT_COMMENT(r, static_cast<int>(kControlWidth));
    return zivazo::lower_without_blanks(r);
}

// Drops one trailing carriage return per line, so CRLF files parse like the others. A path that
// cannot be opened gives an empty list, which fat_kind then reports as a missing ctrl section.
std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(std::move(l));
    }
    return lines;
}

// FATKIND from the control part; stops when the file has no ctrl section or
// ends inside it.
int fat_kind(const std::vector<std::string>& lines, const std::string& name, const Messages& m) {
    // The result tells read_one what follows each k-point's values: 0 nothing, 1 complex blocks
    // per atom and l, 2 one group of reals for the atoms.
    std::size_t i = 0;
    while (i < lines.size() && control_form(lines[i]).find("<section=ctrl") == std::string::npos) ++i;
    if (i == lines.size()) m.fail(name, "no \"<section=ctrl\" line.", m.text("SECTION=CTRL NOT FOUND"));
    for (++i; i < lines.size(); ++i) {
        const std::string c = control_form(lines[i]);
        const std::size_t at = c.find("fatdata=");
        // Positions count in the blank-free form: "FatData = Atom" becomes "fatdata=atom", found
        // at 0, so the value starts at 8 and gives 2. A key found at 50 or beyond is passed over.
        if (at != std::string::npos && at < 50) {
            const std::string v = c.substr(at + 8);
            auto starts = [&](std::string_view w) { return v.compare(0, w.size(), w) == 0; };
            if (starts("atom")) return 2;
            if (starts("none") || starts("false")) return 0;
            // Any other value, an empty one included, counts as kind 1, the same as having no
            // fatdata line before the next section.
            return 1;
        }
        if (c.find("<section=") != std::string::npos) return 1;
    }
    m.fail(name, "the control part ends without a fatdata line or a next section.", m.file_text("NOT RECOGNIZED"));
}

// Groups of free-format values, each starting on a new line; the rest of a
// group's last line is skipped.
class DataReader {
public:
    // Holds references only: the lines and the messages must outlive the reader. `first` is the
    // 0-based index of the first line to read.
    DataReader(const std::vector<std::string>& lines, std::size_t first, std::string name, const Messages& m)
        : lines_(lines), pos_(first), name_(std::move(name)), m_(m) {}

    // Fills `values` from as many lines as it takes and leaves pos_ behind the last line touched.
    // For five values with three on one line and four on the next, two come from the second line
    // and its other two are dropped. The end test comes last, so an empty span still consumes one
    // line.
    template <class T>
    void group(std::span<T> values) {
        std::size_t n = 0;
        const std::size_t start = pos_;
        do {
            if (pos_ >= lines_.size())
                m_.fail(name_, "the data end inside the group that starts at line " + std::to_string(start + 1) + ".",
                        m_.file_text("DATA INCOMPLETE"));
            // pos_ moves on before the values are parsed, so in the message below it is already
            // the 1-based number of this line.
            kernels::ListDirectedReader r(lines_[pos_++]);
            while (n < values.size()) {
                kernels::ListStatus st;
                if constexpr (std::is_same_v<T, int>) st = r.next_int(values[n]);
                else if constexpr (std::is_same_v<T, double>) st = r.next_double(values[n]);
                else st = r.next_complex(values[n]);
                // Running out of values on a line is no error; n is kept and the outer loop goes
                // on with the next line.
                if (st == kernels::ListStatus::end) break;
                if (st != kernels::ListStatus::ok)
                    m_.fail(name_, "unreadable value in line " + std::to_string(pos_) + ".", m_.file_text("DATA UNREADABLE"));
                ++n;
            }
        } while (n < values.size());
    }
    template <class T>
    std::vector<T> group(std::size_t n) {
        std::vector<T> v(n);
        group<T>(std::span<T>(v));
        return v;
    }
    void skip_lines(std::size_t n) {
        // The clamp keeps the unsigned difference from wrapping to a huge number, which would let
        // any n pass.
        if (n > lines_.size() - std::min(pos_, lines_.size()))
            m_.fail(name_, "the data end inside a fixed-format block.", m_.file_text("DATA INCOMPLETE"));
        pos_ += n;
    }
    // Needs at least one line read before it; read_one calls it once it knows that the first group
    // took exactly one line.
    void back_one_line() { --pos_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return lines_.size() - std::min(pos_, lines_.size()); }

private:
    const std::vector<std::string>& lines_;
    std::size_t pos_;
    std::string name_;
    const Messages& m_;
};

// Rounds up, with at least one line: 6 fields at 5 per line give 10 / 5 = 2, and 0 fields still
// give 1, as an empty list occupies a line.
std::size_t lines_for(long long fields, long long per_line) {
    return static_cast<std::size_t>(std::max<long long>(1, (fields + per_line - 1) / per_line));
}

// Reads one file; returns its k-point count (per frequency block).
int read_one(const BandFileRun& run, const BandFileLayout& layout, const Messages& m, const std::string& name,
             const std::function<void(const BandRecord&)>& store, std::vector<int>& kfound) {
    const std::filesystem::path path = run.folder / name;
    std::error_code ec;
    // The error_code form does not throw, so a path that cannot be examined ends in this message
    // as well.
    if (!std::filesystem::is_regular_file(path, ec))
        m.fail(name, "the file does not exist.", "<" + run.routine + ">:: " + run.label + " SHOULD EXIST!");
    const std::vector<std::string> lines = read_lines(path);
    const int kind = fat_kind(lines, name, m);

    std::size_t data = 0;
    while (data < lines.size() && control_form(lines[data]).find("<section=data") == std::string::npos) ++data;
    if (data == lines.size()) m.fail(name, "no \"<section=data\" line.", m.text("SECTION=DATA NOT FOUND"));

    DataReader in(lines, data + 1, name, m);
    const std::size_t header_line = in.position();
    // These four are checked before the whole header is read: its length is computed from the
    // run's counts, so a file with another natom or nsort would shift all the later values.
    const auto lead = in.group<int>(4);
    if (in.position() != header_line + 1)
        m.fail(name, "natom, nsort, nspin and norbs must stand on the first header line (line " +
                         std::to_string(header_line + 1) + ").",
               m.text("ATOMIC DATA MISMATCHES"));
    if (lead != std::vector<int>{run.natom, run.nsort, run.nspin, run.norbs})
        m.fail(name,
               "natom, nsort, nspin, norbs are " + std::to_string(lead[0]) + ", " + std::to_string(lead[1]) + ", " +
                   std::to_string(lead[2]) + ", " + std::to_string(lead[3]) + ".",
               m.text("ATOMIC DATA MISMATCHES"));
    // The group above dropped whatever followed its four integers on the line, so the line is read
    // again as the start of the whole header.
    in.back_one_line();
    const std::size_t nat = static_cast<std::size_t>(run.natom);
    const std::size_t nso = static_cast<std::size_t>(run.nsort);
    // Order: the four counts, nat values that are not compared, the l cut-offs and atom counts per
    // sort, then seven more. With natom 2 and nsort 1 that is 15 integers: cut-off at 6, atom
    // count at 7, tail at 8, so nband is at 11, nkf at 12 and nlab at 13.
    std::vector<int> ints(4 + nat + 2 * nso + 7);
    int nw = 0;
    {
        // The header is one group of integers closed by one real (and, in a
        // pole file, the last frequency index after it).
        std::vector<double> all(ints.size() + (layout.poles ? 2 : 1));
        // Read as doubles in one go because the closing real may share a line with the integers; a
        // separate integer group would drop it.
        in.group<double>(std::span<double>(all));
        auto integer = [&](std::size_t i) {
            // The bound lies below the largest int, 2147483647, so the cast cannot overflow.
            // Infinity is caught by the bound, and NaN by the first test, as it differs from
            // itself.
            if (all[i] != std::trunc(all[i]) || std::abs(all[i]) > 2e9)
                m.fail(name, "header value " + std::to_string(i + 1) + " is not an integer.", m.file_text("DATA UNREADABLE"));
            return static_cast<int>(all[i]);
        };
        for (std::size_t i = 0; i < ints.size(); ++i) ints[i] = integer(i);
        // Otherwise nw stays 0 and the frequency loop below runs once.
        if (layout.poles) nw = integer(all.size() - 1);
    }
    const std::size_t lm = 4 + nat;
    const std::size_t na = lm + nso;
    const std::size_t tail = na + nso;
    bool same = ints[tail] == run.nkapp1 && ints[tail + 3] == run.nband;
    for (std::size_t s = 0; s < nso; ++s)
        same = same && ints[lm + s] == run.lmaxb[s] && ints[na + s] == run.natsort[s];
    if (!same)
        m.fail(name,
               "l cut-offs, atoms per sort, tail energies or band count (" + std::to_string(ints[tail + 3]) +
                   ", the run's " + std::to_string(run.nband) + ") differ from the run.",
               m.text("BAND DATA MISMATCHES"));
    const int nkf = ints[tail + 4];
    const int nlab = ints[tail + 5];
    const int nkw = static_cast<int>(run.kptw.size());
    // Fewer k-points than the mesh holds are accepted here, since the mesh may be spread over
    // several files; read_band_files checks the sum.
    if (nkf < 0 || nkf > nkw)
        m.fail(name, "it announces " + std::to_string(nkf) + " k-points; the mesh for weights has " + std::to_string(nkw) + ".",
               m.text("# OF K-POINTS READ MISMATCHES"));
    if (nlab < 0 || nlab > kMaxLabels)
        m.fail(name, "label count " + std::to_string(nlab) + " is outside 0.." + std::to_string(kMaxLabels) + ".",
               m.file_text("DATA UNREADABLE"));
    if (nw < 0 || nw > kMaxFrequencies)
        m.fail(name, "last frequency index " + std::to_string(nw) + " is outside 0.." + std::to_string(kMaxFrequencies) + ".",
               m.file_text("DATA UNREADABLE"));

    in.skip_lines(lines_for(run.nsort, 5));
    in.skip_lines(lines_for(2LL * nlab, 20));
    std::size_t nflags = 0;
    // `is` gives each atom's sort counted from 1. An atom has one flag per l from 0 to its
    // cut-off; a cut-off of -1 adds none.
    for (int a = 0; a < run.natom; ++a)
        nflags += static_cast<std::size_t>(std::max(run.lmaxb[static_cast<std::size_t>(run.is[static_cast<std::size_t>(a)] - 1)] + 1, 0));
    const auto flags = in.group<int>(nflags);
    // Read only to get past a second group of the same length.
    in.group<int>(nflags);

    const int nb = run.nband;
    const int ns = run.nspin;
    // Three coordinates, then nb * ns values, or twice as many in a pole file.
    std::vector<double> kband(static_cast<std::size_t>(3 + (layout.poles ? 2 : 1) * nb * ns));
    std::vector<std::complex<double>> fat;
    std::vector<double> atom_weights;
    for (int w = 0; w <= nw; ++w) {
        int slot = -1;
        if (layout.poles) {
            std::complex<double> z;
            in.group<std::complex<double>>(std::span<std::complex<double>>(&z, 1));
            // Without a frequency function the slot is -1, so a pole file then stops the run at
            // its first block.
            slot = layout.frequency ? layout.frequency(z) : -1;
            if (slot < 0)
                m.fail(name,
                       "frequency " + std::to_string(w) + " (" + std::to_string(z.real()) + ", " + std::to_string(z.imag()) +
                           ") is not on the run's frequency mesh.",
                       m.text("FREQUENCY NOT FOUND"));
        }
        for (int point = 0; point < nkf; ++point) {
            in.group<double>(std::span<double>(kband));
            int ik = 0;
            // Takes the first mesh point that agrees within 1e-7 in each coordinate; points
            // differing by a lattice vector do not match. ik counts from 1, and 0 means not found.
            for (int j = 1; j <= nkw && ik == 0; ++j) {
                const auto& q = run.kptw[static_cast<std::size_t>(j - 1)];
                if (std::abs(kband[0] - q[0]) <= 1e-7 && std::abs(kband[1] - q[1]) <= 1e-7 && std::abs(kband[2] - q[2]) <= 1e-7)
                    ik = j;
            }
            if (ik == 0)
                m.fail(name,
                       "k-point " + std::to_string(point + 1) + " (" + std::to_string(kband[0]) + ", " +
                           std::to_string(kband[1]) + ", " + std::to_string(kband[2]) + ") is not in the mesh.",
                       m.text("K-POINT NOT FOUND"));
            kfound[static_cast<std::size_t>(ik - 1)] = 1;
            // The span points into kband, which the next k-point overwrites, so the callback must
            // use or copy the values before it returns.
            store(BandRecord{ik, slot, std::span<const double>(kband).subspan(3)});
            if (kind == 1) {
                // The fat data are not passed on, but they must be read at their exact size to
                // reach the next k-point. For l = 2, nb = 10 and ns = 1 a block holds 25 * 10 =
                // 250 complex values.
                for (int p = 1; p <= run.norbs * run.norbs; ++p) {
                    std::size_t f = 0;
                    for (int a = 0; a < run.natom; ++a) {
                        const int lmax = run.lmaxb[static_cast<std::size_t>(run.is[static_cast<std::size_t>(a)] - 1)];
                        for (int l = 0; l <= lmax; ++l, ++f) {
                            // A cleared flag means no block in the file; f still advances, since
                            // the loop header steps it together with l.
                            if (flags[f] == 0) continue;
                            fat.resize(static_cast<std::size_t>((2 * l + 1) * (2 * l + 1) * nb * ns));
                            in.group<std::complex<double>>(std::span<std::complex<double>>(fat));
                        }
                    }
                }
            } else if (kind == 2) {
                atom_weights.resize(static_cast<std::size_t>(run.natom * nb * ns));
                in.group<double>(std::span<double>(atom_weights));
            }
        }
    }
    // Counted once however many frequency blocks repeat the points, so the sum over files compares
    // with the mesh size.
    return nkf;
}

}  // namespace

// Turns the run's value into file names: "auto" gives project.identifier, a range gives numbered
// names, anything else is one name. "1thru12extn:bnd" has p = 1 and q = 7, hence nlo = 1, nhi = 12
// and the names 01.bnd to 12.bnd.
std::vector<std::string> band_file_list(const BandFileRun& run) {
    const Messages m{run.routine, run.label};
    std::string name = run.value;
    // Padding to 130 keeps the fixed positions used below inside the string, up to the ten
    // extension characters behind "extn:".
    name.resize(std::max<std::size_t>(name.size(), 130), ' ');
    if (name.compare(0, 4, "auto") == 0) return {zivazo::trimmed(run.project) + "." + zivazo::trimmed(run.identifier)};
    const std::vector<std::string> single{zivazo::trimmed(run.value)};
    const std::size_t p = name.substr(0, 123).find("thru");  // 'thru' starting at positions 1..120
    if (p == std::string::npos || p >= 120) return single;
    auto read_int = [&](std::size_t from, std::size_t to, int& v) {
        if (!kernels::read_first_int(std::string_view(name).substr(from, to - from), v))
            engine::stop_in(run.routine, {" No number in the " + run.label + " list \"" + zivazo::trimmed(run.value) + "\"."},
                            m.file_text("LIST NOT RECOGNIZED"));
    };
    int nlo = -1;
    read_int(0, p, nlo);
    // A number read as -1 makes the whole value a plain file name, whereas other negative first
    // numbers stop the run below.
    if (nlo == -1 || p + 1 >= 117) return single;
    const std::size_t q = name.substr(0, 124).find("extn:", p + 4);  // positions p+5..120 (1-based)
    if (q == std::string::npos || q >= 120) return single;
    int nhi = -1;
    read_int(p + 4, q, nhi);
    if (nhi == -1 || q + 1 >= 117) return single;
    if (nlo < 0 || nhi > 999999999)
        engine::stop_in(run.routine,
                        {" The numbers of the " + run.label + " list \"" + zivazo::trimmed(run.value) + "\" must lie in 0..999999999."},
                        m.file_text("LIST NOT RECOGNIZED"));
    const std::string ext = zivazo::trimmed(zivazo::without_blanks(name.substr(q + 5, 10)));
    // Lower numbers are zero-padded to the width of the last one. If nlo exceeds nhi the list
    // stays empty, and the count check in read_band_files reports it unless the mesh is empty too.
    const int digits = static_cast<int>(std::to_string(std::max(nhi, 0)).size());
    std::vector<std::string> list;
    for (int n = nlo; n <= nhi; ++n) {
        std::string num = std::to_string(n);
        if (static_cast<int>(num.size()) < digits) num.insert(0, static_cast<std::size_t>(digits) - num.size(), '0');
        list.push_back(num + "." + ext);
    }
    return list;
}

void read_band_files(const BandFileRun& run, const BandFileLayout& layout,
                     const std::function<void(const BandRecord&)>& store) {
    const Messages m{run.routine, run.label};
    const int nkw = static_cast<int>(run.kptw.size());
    std::vector<int> kfound(static_cast<std::size_t>(nkw), 0);
    long long nread = 0;
    for (const std::string& name : band_file_list(run)) nread += read_one(run, layout, m, name, store, kfound);
    // Both checks are needed. With a mesh of 4 and two files of 2 points that share one, the sum
    // is 4 and passes, but only 3 entries of kfound are set and the second check stops the run.
    if (nread != nkw)
        engine::stop_in(run.routine,
                        {" The " + run.label + " files hold " + std::to_string(nread) + " k-points; the mesh for weights has " +
                         std::to_string(nkw) + "."},
                        m.text("# OF K-POINTS READ MISMATCHES"));
    if (std::count(kfound.begin(), kfound.end(), 1) != nkw)
        engine::stop_in(run.routine, {" Some k-points of the mesh for weights are in no " + run.label + " file."},
                        m.text("NOT ALL K-POINTS READ"));
}

}  // namespace bands
