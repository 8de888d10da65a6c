/*
 * Fills the band energies of the k-point mesh for weights from text files. BND_GETENR expands the
 * configured name into a list and hands each file to read_one, which checks the header against the
 * run, matches each stored k-point with a mesh point and files its energies. The data part is read
 * strictly by position, so values that are not kept must still be read or skipped at their exact
 * size. The array kfound, shared by the files, marks the mesh points met and, with the running
 * total, shows at the end whether the mesh is covered. A mismatch stops the run.
 */
#include "bands/enrfile_reader.h"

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

constexpr const char* kRoutine = "BND_GETENR";
constexpr std::size_t kControlWidth = 64;
// Label pairs of a header; far beyond any crystal's, it keeps the lines
// skipped for them within reason for a damaged count.
constexpr int kMaxLabels = 100000;

[[noreturn]] void fail(const std::string& file, const std::string& why, std::string_view message) {
    engine::stop_in(kRoutine, {" ENRFILE " + file + ": " + why}, message);
}

// A control line as the scan sees it: its first 64 characters, comments
// cut, folded to lower case, blanks removed.
std::string control_form(const std::string& line) {
    // Text beyond column 64 does not count in the scans for sections and fatdata. Padding a short
    // line gives CUT_COMMENT the full width it is told to work on.
    std::string r = line.substr(0, std::min(line.size(), kControlWidth));
    r.resize(kControlWidth, ' ');
    for (char& c : r)
        if (c == '\t' || c == '\r') c = ' ';
    zivazo::CUT_COMMENT(r, static_cast<int>(kControlWidth));
    return zivazo::lower_without_blanks(r);
}

// A file that cannot be opened gives no lines, which fat_kind then reports as having no ctrl
// section.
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
int fat_kind(const std::vector<std::string>& lines, const std::string& name) {
    std::size_t i = 0;
    while (i < lines.size() && control_form(lines[i]).find("<section=ctrl") == std::string::npos) ++i;
    if (i == lines.size()) fail(name, "no \"<section=ctrl\" line.", "<BND_GETENR>: SECTION=CTRL NOT FOUND");
    for (++i; i < lines.size(); ++i) {
        const std::string c = control_form(lines[i]);
        const std::size_t at = c.find("fatdata=");
        // The result tells read_one what follows the energies of each k-point: 2 a block of atom
        // weights, 0 nothing, 1 orbital characters. "FatData= Atom" is folded to "fatdata=atom"
        // and gives 2. Any other value gives 1, and so does a control part that reaches the next
        // section without this line.
        if (at != std::string::npos && at < 50) {
            const std::string v = c.substr(at + 8);
            auto starts = [&](std::string_view w) { return v.compare(0, w.size(), w) == 0; };
            if (starts("atom")) return 2;
            if (starts("none") || starts("false")) return 0;
            return 1;
        }
        if (c.find("<section=") != std::string::npos) return 1;
    }
    fail(name, "the control part ends without a fatdata line or a next section.",
         "<BND_GETENR>: ENRFILE NOT RECOGNIZED");
}

// Groups of free-format values, each starting on a new line; the rest of a
// group's last line is skipped.
class DataReader {
public:
    DataReader(const std::vector<std::string>& lines, std::size_t first, std::string name)
        : lines_(lines), pos_(first), name_(std::move(name)) {}

    template <class T>
    void group(std::span<T> values) {
        std::size_t n = 0;
        const std::size_t start = pos_;
        // The body runs at least once, so even an empty group uses up a line. A group of 7 values
        // with 5 on its first line and 4 on the next takes both lines and drops the last two
        // values.
        do {
            if (pos_ >= lines_.size())
                fail(name_, "the data end inside the group that starts at line " + std::to_string(start + 1) + ".",
                     "<BND_GETENR>: ENRFILE DATA INCOMPLETE");
            // pos_ moves on before the values are read, so in the message below it is already the
            // number of this line counted from 1.
            kernels::ListDirectedReader r(lines_[pos_++]);
            while (n < values.size()) {
                kernels::ListStatus st;
                if constexpr (std::is_same_v<T, int>) st = r.next_int(values[n]);
                else if constexpr (std::is_same_v<T, double>) st = r.next_double(values[n]);
                else st = r.next_complex(values[n]);
                // The line is used up but the group is not full: the outer loop goes on with the
                // next line.
                if (st == kernels::ListStatus::end) break;
                if (st != kernels::ListStatus::ok)
                    fail(name_, "unreadable value in line " + std::to_string(pos_) + ".",
                         "<BND_GETENR>: ENRFILE DATA UNREADABLE");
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
        // Comparing n with the lines left, instead of adding it to pos_, cannot wrap around for a
        // huge n.
        if (n > lines_.size() - std::min(pos_, lines_.size()))
            fail(name_, "the data end inside a fixed-format block.", "<BND_GETENR>: ENRFILE DATA INCOMPLETE");
        pos_ += n;
    }
    // Needs at least one line already read, since the unsigned position would wrap at 0.
    void back_one_line() { --pos_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return lines_.size() - std::min(pos_, lines_.size()); }

private:
    const std::vector<std::string>& lines_;
    std::size_t pos_;
    std::string name_;
};

// Rounds up, with one line as the minimum: 12 fields at 5 per line take 3 lines, and an empty
// block still takes 1.
std::size_t lines_for(long long fields, long long per_line) {
    return static_cast<std::size_t>(std::max<long long>(1, (fields + per_line - 1) / per_line));
}

// Reads one file; returns its k-point count.
int read_one(const EnrRun& run, const std::string& name, const EnrTargets& out, std::vector<int>& kfound) {
    const std::filesystem::path path = run.folder / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        fail(name, "the file does not exist.", "<BND_GETENR>:: ENRFILE SHOULD EXIST!");
    const std::vector<std::string> lines = read_lines(path);
    const int kind = fat_kind(lines, name);

    // The scan starts again from the top, independent of where fat_kind stopped.
    std::size_t data = 0;
    while (data < lines.size() && control_form(lines[data]).find("<section=data") == std::string::npos) ++data;
    if (data == lines.size()) fail(name, "no \"<section=data\" line.", "<BND_GETENR>: SECTION=DATA NOT FOUND");

    // The reader keeps a reference to lines, so the vector has to outlive it unchanged.
    DataReader in(lines, data + 1, name);
    const std::size_t header_line = in.position();
    const auto lead = in.group<int>(4);
    // The four counts fix the length of the full header, so they are read and checked first. They
    // must share one line because back_one_line undoes a single line before the header is read
    // again as a whole.
    if (in.position() != header_line + 1)
        fail(name, "natom, nsort, nspin and norbs must stand on the first header line (line " +
                       std::to_string(header_line + 1) + ").",
             "<BND_GETENR>: ATOMIC DATA MISMATCHES");
    if (lead != std::vector<int>{run.natom, run.nsort, run.nspin, run.norbs})
        fail(name,
             "natom, nsort, nspin, norbs are " + std::to_string(lead[0]) + ", " + std::to_string(lead[1]) + ", " +
                 std::to_string(lead[2]) + ", " + std::to_string(lead[3]) + ".",
             "<BND_GETENR>: ATOMIC DATA MISMATCHES");
    in.back_one_line();
    const std::size_t nat = static_cast<std::size_t>(run.natom);
    const std::size_t nso = static_cast<std::size_t>(run.nsort);
    // The four counts, one value per atom, the l cut-offs and atom numbers per sort, and seven
    // closing integers. With 2 atoms and 1 sort, lm = 6, na = 7 and tail = 8, 15 integers in all.
    std::vector<int> ints(4 + nat + 2 * nso + 7);
    {
        // The header is one group of integers closed by one real.
        std::vector<double> all(ints.size() + 1);
        // A group has one value type, so the integers are read as doubles along with the real.
        // Reading the real as a group of its own would start on a new line and miss it if it
        // shares a line with the integers.
        in.group<double>(std::span<double>(all));
        for (std::size_t i = 0; i < ints.size(); ++i) {
            // The limit keeps the cast below within the range of int and also catches infinities;
            // a NaN fails the first test because it differs from itself.
            if (all[i] != std::trunc(all[i]) || std::abs(all[i]) > 2e9)
                fail(name, "header value " + std::to_string(i + 1) + " is not an integer.",
                     "<BND_GETENR>: ENRFILE DATA UNREADABLE");
            ints[i] = static_cast<int>(all[i]);
        }
    }
    const std::size_t lm = 4 + nat;
    const std::size_t na = lm + nso;
    const std::size_t tail = na + nso;
    // The cut-offs and the band count set the size of the blocks read below, so a difference would
    // shift everything after it. The values per atom and the remaining closing integers are not
    // compared.
    bool same = ints[tail] == run.nkapp1 && ints[tail + 3] == run.nband1;
    for (std::size_t s = 0; s < nso; ++s)
        same = same && ints[lm + s] == run.lmaxb[s] && ints[na + s] == run.natsort[s];
    if (!same)
        fail(name, "l cut-offs, atoms per sort, tail energies or band count differ from the run.",
             "<BND_GETENR>: BAND DATA MISMATCHES");
    const int nkf = ints[tail + 4];
    const int nlab = ints[tail + 5];
    const int nkw = static_cast<int>(run.kptw.size());
    // A file may hold just a part of the mesh, or no point; BND_GETENR checks the total over the
    // files.
    if (nkf < 0 || nkf > nkw)
        fail(name, "it announces " + std::to_string(nkf) + " k-points; the mesh for weights has " +
                       std::to_string(nkw) + ".",
             "<BND_GETENR>: # OF K-POINTS READ MISMATCHES");
    if (nlab < 0 || nlab > kMaxLabels)
        fail(name, "label count " + std::to_string(nlab) + " is outside 0.." + std::to_string(kMaxLabels) + ".",
             "<BND_GETENR>: ENRFILE DATA UNREADABLE");

    in.skip_lines(lines_for(run.nsort, 5));
    in.skip_lines(lines_for(2LL * nlab, 20));
    std::size_t nflags = 0;
    for (int a = 0; a < run.natom; ++a)
        nflags += static_cast<std::size_t>(std::max(run.lmaxb[static_cast<std::size_t>(run.is[static_cast<std::size_t>(a)] - 1)] + 1, 0));
    // One flag for each l of each atom, in the order of the character blocks further down. The
    // second group of the same size is read to get past it.
    const auto flags = in.group<int>(nflags);
    in.group<int>(nflags);

    const int nb = run.nband1;
    const int ns = run.nspin;
    std::vector<double> kband(static_cast<std::size_t>(3 + nb * ns));
    std::vector<std::complex<double>> fat;
    std::vector<double> atom_weights;
    for (int point = 0; point < nkf; ++point) {
        in.group<double>(std::span<double>(kband));
        int ik = 0;
        for (int j = 1; j <= nkw && ik == 0; ++j) {
            const auto& q = run.kptw[static_cast<std::size_t>(j - 1)];
            // Points are matched by their coordinates, each within 1e-7, so their order in the
            // file is free. A point shifted by a reciprocal lattice vector does not match, and of
            // equal mesh points the first is taken.
            if (std::abs(kband[0] - q[0]) <= 1e-7 && std::abs(kband[1] - q[1]) <= 1e-7 &&
                std::abs(kband[2] - q[2]) <= 1e-7)
                ik = j;
        }
        if (ik == 0)
            fail(name,
                 "k-point " + std::to_string(point + 1) + " (" + std::to_string(kband[0]) + ", " +
                     std::to_string(kband[1]) + ", " + std::to_string(kband[2]) + ") is not in the mesh.",
                 "<BND_GETENR>: K-POINT NOT FOUND");
        kfound[static_cast<std::size_t>(ik - 1)] = 1;
        for (int s = 1; s <= ns; ++s)
            for (int b = 1; b <= nb; ++b) {
                // The band runs fastest in the file, the spin in the targets. With 4 bands and 2
                // spins, band 2 of spin 2 is read from kband[8] and goes to offset 3 of the
                // k-point's column. The two targets may differ in leading dimension.
                const double e = kband[static_cast<std::size_t>(3 + (b - 1) + nb * (s - 1))];
                const std::size_t i = static_cast<std::size_t>((b - 1) * ns + s - 1);
                out.ebndw[i + static_cast<std::size_t>(out.ld) * static_cast<std::size_t>(ik - 1)] = e;
                out.ebndjw[i + static_cast<std::size_t>(out.ldj) * static_cast<std::size_t>(ik - 1)] = e;
            }
        if (kind == 1) {
            for (int p = 1; p <= run.norbs * run.norbs; ++p) {
                // The same flags apply to each of the norbs * norbs parts, so their index starts
                // again.
                std::size_t f = 0;
                for (int a = 0; a < run.natom; ++a) {
                    const int lmax = run.lmaxb[static_cast<std::size_t>(run.is[static_cast<std::size_t>(a)] - 1)];
                    for (int l = 0; l <= lmax; ++l, ++f) {
                        // An l that is not flagged has no block; reading one here would swallow
                        // lines that belong to the next.
                        if (flags[f] == 0) continue;
                        // For l = 2, 4 bands and 2 spins this is 25 * 8 = 200 values. They are
                        // dropped, but reading them brings the reader to the next k-point.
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
    return nkf;
}

}  // namespace

std::vector<std::string> enr_file_list(const EnrRun& run) {
    std::string name = run.enrname;
    // The padding keeps the cuts at fixed positions below inside the string: the extension, the
    // furthest of them, ends at 130 at most.
    name.resize(std::max<std::size_t>(name.size(), 130), ' ');
    if (name.compare(0, 4, "auto") == 0)
        return {zivazo::trimmed(run.project) + "." + zivazo::trimmed(run.enr_identifier)};
    const std::vector<std::string> single{zivazo::trimmed(run.enrname)};
    const std::size_t p = name.substr(0, 123).find("thru");  // 'thru' starting at positions 1..120
    if (p == std::string::npos || p >= 120) return single;
    auto read_int = [&](std::size_t from, std::size_t to, int& v) {
        if (!kernels::read_first_int(std::string_view(name).substr(from, to - from), v))
            engine::stop_in(kRoutine, {" No number in the stored-band file list \"" + zivazo::trimmed(run.enrname) + "\"."},
                            "<BND_GETENR>: ENRFILE LIST NOT RECOGNIZED");
    };
    int nlo = -1;
    read_int(0, p, nlo);
    if (nlo == -1 || p + 1 >= 117) return single;
    const std::size_t q = name.substr(0, 124).find("extn:", p + 4);  // positions p+5..120 (1-based)
    if (q == std::string::npos || q >= 120) return single;
    int nhi = -1;
    read_int(p + 4, q, nhi);
    if (nhi == -1 || q + 1 >= 117) return single;
    // The upper limit also keeps the counter of the loop below from overflowing an int.
    if (nlo < 0 || nhi > 999999999)
        engine::stop_in(kRoutine, {" The numbers of the stored-band file list \"" + zivazo::trimmed(run.enrname) +
                                   "\" must lie in 0..999999999."},
                        "<BND_GETENR>: ENRFILE LIST NOT RECOGNIZED");
    const std::string ext = zivazo::trimmed(zivazo::without_blanks(name.substr(q + 5, 10)));
    // Numbers are filled with zeros to the width of the upper one: "8thru12extn:enr" gives 08.enr,
    // 09.enr, 10.enr, 11.enr and 12.enr. An upper number below the lower one gives an empty list,
    // and so no k-points.
    const int digits = static_cast<int>(std::to_string(std::max(nhi, 0)).size());
    std::vector<std::string> list;
    for (int n = nlo; n <= nhi; ++n) {
        std::string num = std::to_string(n);
        if (static_cast<int>(num.size()) < digits) num.insert(0, static_cast<std::size_t>(digits) - num.size(), '0');
        list.push_back(num + "." + ext);
    }
    return list;
}

void BND_GETENR(const EnrRun& run, const EnrTargets& out) {
    // In other modes no file is opened and the targets keep their energies.
    if (run.enrmode != 2) return;
    const int nkw = static_cast<int>(run.kptw.size());
    std::vector<int> kfound(static_cast<std::size_t>(nkw), 0);
    long long nread = 0;
    for (const std::string& name : enr_file_list(run)) nread += read_one(run, name, out, kfound);
    if (nread != nkw)
        engine::stop_in(kRoutine,
                        {" The stored-band files hold " + std::to_string(nread) + " k-points; the mesh for weights has " +
                         std::to_string(nkw) + "."},
                        "<BND_GETENR>: # OF K-POINTS READ MISMATCHES");
    // The total alone does not prove that the mesh is covered. For 4 mesh points, one file with
    // points 1 and 2 and another with 2 and 3 also add up to 4, but leave point 4 unmarked.
    if (std::count(kfound.begin(), kfound.end(), 1) != nkw)
        engine::stop_in(kRoutine, {" Some k-points of the mesh for weights are in no stored-band file."},
                        "<BND_GETENR>: NOT ALL K-POINTS READ");
}

}  // namespace bands
