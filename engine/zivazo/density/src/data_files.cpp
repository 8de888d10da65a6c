/*
 * Reads and writes the density and potential files of a run as text and checks what it reads
 * against the run. RHOFILES and POTFILES are the entry points; both put the text through
 * parse_data_file twice, first for the four counts, then in full, and copy values into the run's
 * arrays once check_against_run has accepted them. Writing goes the other way: content_of_run
 * describes the run, the arrays are added, and data_file_text makes the text. The parser,
 * put_sphere, take_sphere and the copy loops share one order of atoms, blocks, spins and
 * harmonics, so a change to it must reach them together.
 */
#include "density/data_files.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

namespace density {

namespace {

std::string routine_of(DataFileKind kind) { return kind == DataFileKind::density ? "RHOFILES" : "POTFILES"; }
std::string file_word(DataFileKind kind) { return kind == DataFileKind::density ? "Density file " : "Potential file "; }

// Free-format groups: each starts on a new line and takes as many lines as
// its values need; the rest of its last line is passed over.
class GroupReader {
public:
    // Splits the text at line feeds and drops a trailing carriage return, so both kinds of line
    // ending read alike.
    GroupReader(const std::string& text, std::string path, DataFileKind kind) : path_(std::move(path)), kind_(kind) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines_.push_back(line);
        }
    }
    const std::string& line_text(std::size_t i) const { return lines_[i]; }
    std::size_t size() const { return lines_.size(); }
    void seek(std::size_t line) { next_ = line; }
    void skip_lines(int n, const std::string& what) {
        for (int k = 0; k < n; ++k) {
            if (next_ >= lines_.size()) fail(what, "the file ends");
            ++next_;
        }
    }

    // Starts a group; an empty group is one line.
    void begin(const std::string& what) {
        what_ = what;
        count_ = 0;
        if (next_ >= lines_.size()) fail(what, "the file ends");
        // A new reader drops what is left of the line before. next_ then equals the number of the
        // current line counted from 1, which the error messages use.
        reader_ = kernels::ListDirectedReader(lines_[next_++]);
    }
    template <class T>
    T next() {
        T v{};
        // Goes on to further lines until a value turns up, so a group may break its lines anywhere
        // between values. A status other than ok or end stops the run with the place of the value.
        for (;;) {
            const kernels::ListStatus st = take(reader_, v);
            if (st == kernels::ListStatus::ok) break;
            if (st != kernels::ListStatus::end)
                fail(what_, "value " + std::to_string(count_ + 1) + " on line " + std::to_string(next_) + " does not read");
            if (next_ >= lines_.size()) fail(what_, "the file ends after " + std::to_string(count_) + " values");
            reader_ = kernels::ListDirectedReader(lines_[next_++]);
        }
        ++count_;
        return v;
    }
    template <class T>
    std::vector<T> values(std::size_t n, const std::string& what) {
        // With n = 0 begin still uses up one line, which keeps the reader in step with a file that
        // has an empty line for an empty group.
        begin(what);
        std::vector<T> out(n);
        for (T& v : out) v = next<T>();
        return out;
    }
    // Collects characters from scan_ up to a blank, comma or tab and judges by the first letter
    // after an optional dot: .FALSE., F and false all give false. begin must have run, since the
    // current line is lines_[next_ - 1], and mark_scan must have set the place.
    bool logical() {
        // After the Fermi energy on the same line or the next ones.
        for (;;) {
            std::string item;
            const std::string& text = lines_[next_ - 1];
            while (scan_ < text.size()) {
                const char ch = text[scan_];
                if (ch == ' ' || ch == ',' || ch == '\t') {
                    if (!item.empty()) break;
                } else {
                    item += ch;
                }
                ++scan_;
            }
            if (!item.empty()) {
                const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0] == '.' && item.size() > 1 ? item[1] : item[0])));
                if (c != 'T' && c != 'F') fail(what_, "no logical value on line " + std::to_string(next_));
                return c == 'T';
            }
            if (next_ >= lines_.size()) fail(what_, "the file ends before the logical value");
            ++next_;
            scan_ = 0;
        }
    }
    // Characters of the current line already read (for the logical item).
    void mark_scan() { scan_ = reader_.position(); }

    [[noreturn]] void fail(const std::string& what, const std::string& why) const {
        engine::stop_in(routine_of(kind_), {file_word(kind_) + path_, "is damaged: " + what + ": " + why + "."});
    }

private:
    // The type of v picks the overload, so next and values work for int, double and cplx; another
    // type needs its own take.
    static kernels::ListStatus take(kernels::ListDirectedReader& r, int& v) { return r.next_int(v); }
    static kernels::ListStatus take(kernels::ListDirectedReader& r, double& v) { return r.next_double(v); }
    static kernels::ListStatus take(kernels::ListDirectedReader& r, cplx& v) { return r.next_complex(v); }

    std::vector<std::string> lines_;
    // Index of the next unread line, from 0.
    std::size_t next_ = 0;
    std::string path_;
    DataFileKind kind_;
    std::string what_;
    // Values read so far in the current group, and the column at which logical() goes on.
    std::size_t count_ = 0, scan_ = 0;
    kernels::ListDirectedReader reader_{""};
};

// The limit itself is allowed. Called before a count is used as a size, so that a damaged number
// ends in a message and not in a huge allocation.
std::size_t checked_count(long long n, long long limit, const GroupReader& g, const std::string& what) {
    if (n < 0 || n > limit) g.fail(what, "the count " + std::to_string(n) + " is out of range");
    return static_cast<std::size_t>(n);
}

// Header and position of the first data line.
void skip_header(GroupReader& g, DataFileKind kind, const std::string& path) {
    if (g.size() == 0) g.fail("the header", "the file is empty");
    if (kind == DataFileKind::potential) {
        g.seek(1);
        return;
    }
    auto squeeze = [](std::string s) {
        std::string out;
        for (char c : s)
            if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    // Blanks and case do not matter: "Version = 2" becomes version=2. The cut to 64 characters
    // comes before the squeezing, so the blanks count towards it.
    const std::string first = squeeze(g.line_text(0).substr(0, 64));
    const std::size_t at = first.find("version=2");
    // Without the mark the data start on the second line, as in a potential file.
    if (at == std::string::npos || at > 54) {
        g.seek(1);
        return;
    }
    // Looks at no more than the 100 lines after the first; the data begin on the line below the
    // section mark.
    for (std::size_t i = 1; i <= 100 && i < g.size(); ++i)
        if (squeeze(g.line_text(i)).rfind("<section=data", 0) == 0) {
            g.seek(i + 1);
            return;
        }
    (void)path;
    engine::TERMINATE("<RHO_RHOFILES> :: NO DATA SECTION");
}

}  // namespace

// Reads the groups in file order, where the sizes of later groups come from earlier ones, so no
// group can be moved or left out. With counts_only the result holds the four counts and nothing
// else from the file.
DensityFileContent parse_data_file(const std::string& text, const std::string& path, DataFileKind kind,
                                   bool counts_only) {
    GroupReader g(text, path, kind);
    skip_header(g, kind, path);
    DensityFileContent c;
    const auto counts = g.values<int>(4, "the counts");
    c.natom = static_cast<int>(checked_count(counts[0], 100000, g, "the atom count"));
    c.nsort = static_cast<int>(checked_count(counts[1], c.natom, g, "the sort count"));
    c.nspin = counts[2];
    c.norbs = counts[3];
    if (c.nspin < 1 || c.nspin > 2 || c.norbs < 1 || c.norbs > 2) g.fail("the counts", "spins or blocks out of range");
    if (counts_only) return c;
    const auto na = static_cast<std::size_t>(c.natom), nsrt = static_cast<std::size_t>(c.nsort);
    c.is = g.values<int>(na, "the sorts of the atoms");
    // Sorts count from 1 in the file; this check lets the code below use is - 1 as an index.
    for (int t : c.is)
        if (t < 1 || t > c.nsort) g.fail("the sorts of the atoms", "sort " + std::to_string(t) + " does not exist");
    {
        // 18 for a and b, 3 for par0, btoa and ctoa, 18 for the two strain matrices, 6 per atom
        // for tau0 and tau, 5 per sort for znuc, smt and the three of axmag: two atoms of one sort
        // make 39 + 12 + 5 = 56 values. k walks through them in that order.
        const auto v = g.values<double>(18 + 3 + 18 + 6 * na + 5 * nsrt, "the structure");
        std::size_t k = 0;
        auto take = [&](auto& arr) { for (auto& x : arr) x = v[k++]; };
        take(c.a);
        take(c.b);
        c.par0 = v[k++];
        c.btoa = v[k++];
        c.ctoa = v[k++];
        take(c.strain);
        take(c.strain_inv);
        c.tau0.assign(v.begin() + static_cast<long>(k), v.begin() + static_cast<long>(k + 3 * na));
        k += 3 * na;
        c.tau.assign(v.begin() + static_cast<long>(k), v.begin() + static_cast<long>(k + 3 * na));
        k += 3 * na;
        c.znuc.assign(v.begin() + static_cast<long>(k), v.begin() + static_cast<long>(k + nsrt));
        k += nsrt;
        c.smt.assign(v.begin() + static_cast<long>(k), v.begin() + static_cast<long>(k + nsrt));
        k += nsrt;
        c.axmag.assign(v.begin() + static_cast<long>(k), v.begin() + static_cast<long>(k + 3 * nsrt));
    }
    {
        // One group for three lists: nrad by sort, nlmat by atom, lmaxv by sort.
        const auto v = g.values<int>(2 * nsrt + na, "the mesh and harmonic counts");
        c.nrad.assign(v.begin(), v.begin() + static_cast<long>(nsrt));
        c.nlmat.assign(v.begin() + static_cast<long>(nsrt), v.begin() + static_cast<long>(nsrt + na));
        c.lmaxv.assign(v.begin() + static_cast<long>(nsrt + na), v.end());
        for (int n : c.nrad) checked_count(n, 100000, g, "a radial point count");
        for (std::size_t a = 0; a < na; ++a) {
            // The order belongs to the sort, the harmonic count to the atom. The order is checked
            // first, so that (l + 1)² stays small; l = 2 allows up to 9 harmonics.
            const int l = c.lmaxv[static_cast<std::size_t>(c.is[a] - 1)];
            checked_count(l, 40, g, "an expansion order");
            checked_count(c.nlmat[a], (l + 1) * (l + 1), g, "a harmonic count");
        }
    }
    // Meshes run from point 0 to nrad, so two sorts with 300 and 400 give 301 + 401 = 702 values.
    // They form a single group: a new sort need not start a new line.
    std::size_t npts = 0;
    for (int n : c.nrad) npts += static_cast<std::size_t>(n + 1);
    {
        const auto v = g.values<double>(npts, "the radial meshes");
        std::size_t k = 0;
        for (int n : c.nrad) {
            c.r.emplace_back(v.begin() + static_cast<long>(k), v.begin() + static_cast<long>(k + static_cast<std::size_t>(n) + 1));
            k += static_cast<std::size_t>(n) + 1;
        }
    }
    c.harmonics.resize(na);
    for (std::size_t a = 0; a < na; ++a) {
        const int t = c.is[a] - 1;
        const std::size_t n = static_cast<std::size_t>(c.nrad[static_cast<std::size_t>(t)] + 1);
        for (int o = 0; o < c.norbs; ++o)
            for (int k = 0; k < c.nspin; ++k)
                for (int h = 0; h < c.nlmat[a]; ++h) {
                    // The index stands before the data of each harmonic and is repeated for each
                    // spin and block. The first spin of the first block sets the list and the
                    // others must agree, so one list per atom is enough.
                    const int lm = g.values<int>(1, "a harmonic index")[0];
                    if (o == 0 && k == 0) c.harmonics[a].push_back(lm);
                    else if (c.harmonics[a][static_cast<std::size_t>(h)] != lm)
                        g.fail("the harmonics of atom " + std::to_string(a + 1), "they differ between spins or blocks");
                    // Ends up ordered by atom, block, spin and harmonic, the order in which
                    // take_sphere counts through it.
                    c.rho_mt.push_back(g.values<cplx>(n, "the sphere data of atom " + std::to_string(a + 1)));
                }
    }
    for (int t = 0; t < c.nsort; ++t)
        for (int k = 0; k < c.nspin; ++k) {
            const std::size_t n = static_cast<std::size_t>(c.nrad[static_cast<std::size_t>(t)] + 1);
            c.core.push_back(g.values<double>(n, "the spherical data of sort " + std::to_string(t + 1)));
            if (kind == DataFileKind::potential) {
                g.skip_lines(1, "the empty line after the spherical potential");
                // An empty entry keeps vsph as long as core.
                c.vsph.emplace_back();
            } else {
                c.vsph.push_back(g.values<double>(n, "the spherical potential of sort " + std::to_string(t + 1)));
            }
        }
    {
        g.begin("the interstitial lattice");
        // This second copy of the lattice overwrites the first, and here par0 comes after btoa and
        // ctoa. The positions are held against the first copy with exact equality.
        for (double& x : c.a) x = g.next<double>();
        for (double& x : c.b) x = g.next<double>();
        c.btoa = g.next<double>();
        c.ctoa = g.next<double>();
        c.par0 = g.next<double>();
        for (double& x : c.strain) x = g.next<double>();
        for (double& x : c.strain_inv) x = g.next<double>();
        c.nplw = g.next<int>();
        // NPLW is the last index, not the count: -1 means no plane waves, 0 means one.
        if (c.nplw < -1 || c.nplw > 10000000) g.fail("the interstitial lattice", "NPLW " + std::to_string(c.nplw) + " is out of range");
        for (int& n : c.nfft) n = g.next<int>();
        std::vector<double> tau0(3 * na), tau(3 * na);
        for (double& x : tau0) x = g.next<double>();
        for (double& x : tau) x = g.next<double>();
        if (tau0 != c.tau0 || tau != c.tau) g.fail("the interstitial lattice", "the positions differ from the first copy");
    }
    const std::size_t blocks = static_cast<std::size_t>(c.norbs * c.nspin);
    if (c.nplw < 0) {
        // One line for the waves and two for each block and spin: two spins and one block skip 1 +
        // 4 = 5 lines.
        g.skip_lines(1 + 2 * static_cast<int>(blocks), "the empty plane-wave groups");
    } else {
        const std::size_t np = static_cast<std::size_t>(c.nplw + 1);
        c.gplw = g.values<double>(3 * np, "the plane waves");
        for (std::size_t i = 0; i < blocks; ++i) {
            // c1 and c2 alternate in the file; the entry for block b and spin s is b * nspin + s.
            c.c1.push_back(g.values<cplx>(np, "the interstitial data"));
            c.c2.push_back(g.values<cplx>(np, "the interstitial data"));
        }
    }
    {
        g.begin("the linearisation counts");
        c.nkap = g.next<int>();
        checked_count(c.nkap, 10, g, "the tail-energy count");
        c.lmaxt.resize(nsrt);
        c.lmaxb.resize(nsrt);
        for (int& l : c.lmaxt) checked_count(l = g.next<int>(), 40, g, "an orbital cut-off");
        for (int& l : c.lmaxb) checked_count(l = g.next<int>(), 40, g, "an orbital cut-off");
    }
    {
        // One value per tail energy, sort and l up to lmaxt: cut-offs 3 and 2 with two tail
        // energies give (4 + 3) * 2 = 14. enu and dnu have that many for each spin, mnu and mqn
        // have them once for both.
        std::size_t per = 0;
        for (int l : c.lmaxt) per += static_cast<std::size_t>(l + 1);
        per *= static_cast<std::size_t>(c.nkap);
        g.begin("the linearisation data");
        c.enu.resize(per * static_cast<std::size_t>(c.nspin));
        c.dnu.resize(c.enu.size());
        c.mnu.resize(per);
        c.mqn.resize(per);
        for (double& x : c.enu) x = g.next<double>();
        for (double& x : c.dnu) x = g.next<double>();
        for (int& x : c.mnu) x = g.next<int>();
        for (int& x : c.mqn) x = g.next<int>();
    }
    g.begin("the last record");
    c.chem = g.next<double>();
    // The logical value may share the line with chem, so the reader's place must be handed over
    // between the two reads.
    g.mark_scan();
    c.rho_is_scf = g.logical();
    return c;
}

namespace {

[[noreturn]] void refuse(const DataFileRun& run, DataFileKind kind, const std::string& what) {
    engine::stop_in(routine_of(kind), {file_word(kind) + run.path.string(), "does not fit this run: " + what + "."});
}

// The four counts first: a file of another spin or block count would not
// even parse along this run's layout.
void check_counts(const DensityFileContent& f, const DataFileRun& run, DataFileKind kind) {
    const Layout& lay = *run.layout;
    const std::pair<const char*, std::pair<int, int>> counts[] = {{"NATOM", {f.natom, lay.NATOM}},
                                                                   {"NSORT", {f.nsort, lay.NSORT}},
                                                                   {"NSPIN", {f.nspin, lay.NSPIN}},
                                                                   {"NORBS", {f.norbs, lay.NORBS}}};
    for (const auto& [name, v] : counts)
        if (v.first != v.second)
            refuse(run, kind, std::string(name) + " " + std::to_string(v.first) + " in the file, " + std::to_string(v.second) + " here");
}

// The file against the run; a misfit names the file and the value.
void check_against_run(const DensityFileContent& f, const DataFileRun& run, DataFileKind kind) {
    const Layout& lay = *run.layout;
    const SiteComponents& comps = *run.comps;
    const std::string file = file_word(kind) + run.path.string();
    auto refuse = [&](const std::string& what) {
        engine::stop_in(routine_of(kind), {file, "does not fit this run: " + what + "."});
    };
    auto count = [&](const char* name, long long in_file, long long here) {
        if (in_file != here)
            refuse(std::string(name) + " " + std::to_string(in_file) + " in the file, " + std::to_string(here) + " here");
    };
    // Relative above 1 and absolute below: against 250 a difference of about 2.5e-8 passes,
    // against 0.01 one of about 1e-10. A NaN fails.
    auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-10 * std::max(1.0, std::fabs(b)); };
    auto close_all = [&](const auto& x, const auto& y) {
        // Lists of different length count as different, so the loop cannot run past the shorter
        // one.
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!close(x[i], y[i])) return false;
        return true;
    };
    // The counts come first because the loops below index the file's lists by the run's atoms and
    // sorts.
    count("NATOM", f.natom, lay.NATOM);
    count("NSORT", f.nsort, lay.NSORT);
    count("NSPIN", f.nspin, lay.NSPIN);
    count("NORBS", f.norbs, lay.NORBS);
    for (int a = 0; a < lay.NATOM; ++a) {
        const std::string atom = " of atom " + std::to_string(a + 1);
        count(("sort" + atom).c_str(), f.is[static_cast<std::size_t>(a)], lay.sort_of(a) + 1);
        count(("harmonic count" + atom).c_str(), f.nlmat[static_cast<std::size_t>(a)], comps.NLMC_AT[static_cast<std::size_t>(a)]);
        // h counts through the file's list while lm runs upwards over the harmonics the run
        // allows. If the run allows 1, 5, 9 and the file lists 1, 5, 7, the third entry stops the
        // run; the same harmonics in another order are refused too.
        int h = 0;
        for (int lm = 1; lm <= comps.nlm(); ++lm)
            if (comps.allowed(lm, a) && lm <= (lay.lmaxv_of_atom(a) + 1) * (lay.lmaxv_of_atom(a) + 1)) {
                if (h >= f.nlmat[static_cast<std::size_t>(a)] || f.harmonics[static_cast<std::size_t>(a)][static_cast<std::size_t>(h)] != lm)
                    refuse("the harmonics" + atom + " belong to another symmetry");
                ++h;
            }
    }
    for (int t = 0; t < lay.NSORT; ++t) {
        const std::string sort = " of sort " + std::to_string(t + 1);
        count(("NRAD" + sort).c_str(), f.nrad[static_cast<std::size_t>(t)], lay.NRAD[static_cast<std::size_t>(t)]);
        count(("LMAXV" + sort).c_str(), f.lmaxv[static_cast<std::size_t>(t)], lay.LMAXV[static_cast<std::size_t>(t)]);
        const std::span<const double> r = run.meshes->radii(t);
        if (!close_all(f.r[static_cast<std::size_t>(t)], r)) refuse("the radial mesh" + sort + " differs");
    }
    if (!close_all(f.znuc, run.frame.znuc)) refuse("the nuclear charges differ");
    if (!close_all(f.smt, run.frame.smt)) refuse("the sphere radii differ");
    if (!close_all(f.tau, run.frame.tau)) refuse("the atomic positions differ");
    if (!close_all(f.a, run.frame.a) || !close(f.par0, run.frame.par0)) refuse("the lattice differs");
    count("NPLW", f.nplw, lay.NPLW);
    if (lay.NPLW >= 0 && !close_all(f.gplw, run.frame.gplw)) refuse("the plane waves differ");
}

// The run's own description with the arrays of this call.
DensityFileContent content_of_run(const DataFileRun& run) {
    const Layout& lay = *run.layout;
    const SiteComponents& comps = *run.comps;
    // Starts as a copy of run.frame: what is not set below or by the caller, such as the lattice,
    // the positions and the linearisation data, comes from there.
    DensityFileContent c = run.frame;
    c.natom = lay.NATOM;
    c.nsort = lay.NSORT;
    c.nspin = lay.NSPIN;
    c.norbs = lay.NORBS;
    c.is.clear();
    // From 0 in the run to 1 in the file, as the sort check on reading expects.
    for (int t : lay.IS) c.is.push_back(t + 1);
    c.nrad = lay.NRAD;
    c.lmaxv = lay.LMAXV;
    c.nlmat.clear();
    c.harmonics.assign(static_cast<std::size_t>(lay.NATOM), {});
    for (int a = 0; a < lay.NATOM; ++a) {
        const int lmax = lay.lmaxv_of_atom(a);
        // Ascending lm, the order check_against_run relies on. For lmax = -1 the bound is 0 and
        // the list stays empty.
        for (int lm = 1; lm <= std::min(comps.nlm(), (lmax + 1) * (lmax + 1)); ++lm)
            if (comps.allowed(lm, a)) c.harmonics[static_cast<std::size_t>(a)].push_back(lm);
        c.nlmat.push_back(static_cast<int>(c.harmonics[static_cast<std::size_t>(a)].size()));
    }
    c.r.clear();
    for (int t = 0; t < lay.NSORT; ++t) {
        const std::span<const double> r = run.meshes->radii(t);
        c.r.emplace_back(r.begin(), r.end());
    }
    c.nplw = lay.NPLW;
    return c;
}

// Needs c.harmonics, filled by content_of_run. The loops put block outside spin, although the
// field takes spin before block in its arguments.
template <class Sphere>
void put_sphere(DensityFileContent& c, const Layout& lay, const SiteComponents& comps, const Sphere& field) {
    c.rho_mt.clear();
    for (int a = 0; a < lay.NATOM; ++a)
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int lm : c.harmonics[static_cast<std::size_t>(a)]) {
                    const int comp = comps.component(lm, a);
                    std::vector<cplx> v(static_cast<std::size_t>(lay.nrad_of_atom(a) + 1));
                    for (std::size_t i = 0; i < v.size(); ++i) v[i] = field(static_cast<int>(i), comp, a, s, b);
                    c.rho_mt.push_back(std::move(v));
                }
}

// The reverse of put_sphere. comp is used as an index without a test, so check_against_run must
// have matched the harmonics and meshes first, and the field must be allocated.
template <class Sphere>
void take_sphere(const DensityFileContent& c, const Layout& lay, const SiteComponents& comps, Sphere& field) {
    std::size_t k = 0;
    for (int a = 0; a < lay.NATOM; ++a)
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int lm : c.harmonics[static_cast<std::size_t>(a)]) {
                    const int comp = comps.component(lm, a);
                    const std::vector<cplx>& v = c.rho_mt[k++];
                    for (std::size_t i = 0; i < v.size(); ++i) field(static_cast<int>(i), comp, a, s, b) = v[i];
                }
}

std::vector<double> spherical_of(const SphericalField& f, int t, int s, int n) {
    std::vector<double> v(static_cast<std::size_t>(n + 1));
    for (int i = 0; i <= n; ++i) v[static_cast<std::size_t>(i)] = f(i, t, s);
    return v;
}

std::vector<cplx> plane_of(const PlaneWaveField& f, int s, int b, int nplw) {
    std::vector<cplx> v(static_cast<std::size_t>(nplw + 1));
    for (int g = 0; g <= nplw; ++g) v[static_cast<std::size_t>(g)] = f(g, s, b);
    return v;
}

// Filled by position: the order here has to follow the fields of FileExtras.
FileExtras extras_of(const DensityFileContent& c) {
    return {c.nkap, c.lmaxt, c.lmaxb, c.mnu, c.mqn, c.enu, c.dnu, c.chem};
}

// The text is kept whole because the callers parse it twice. Binary mode leaves the line ends as
// they are; GroupReader takes off the carriage returns.
std::string read_whole(const DataFileRun& run, DataFileKind kind) {
    std::ifstream in(run.path, std::ios::binary);
    if (!in)
        engine::stop_in(routine_of(kind), {"Input data file " + run.path.string(), "cannot be found. Check for its existence",
                                           "and/or correct path."});
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// With an error_code remove does not throw, and a file that is not there is no error.
void remove_file(const DataFileRun& run) {
    std::error_code ec;
    std::filesystem::remove(run.path, ec);
}

}  // namespace

// what acts on the file ('R' read, 'W' write, 'D' delete), mem on the arrays ('A' allocate before,
// 'D' release after), so 'W' with 'D' writes the arrays and then frees them. The extras are filled
// by a read; otherwise they come back as constructed.
FileExtras RHOFILES(const DataFileRun& run, char what, char mem, DensityArrays& d) {
    const Layout& lay = *run.layout;
    FileExtras extras;
    if (what == 'D') remove_file(run);
    if (mem == 'A') allocate_density(d, lay, *run.comps, run.meshes->VSPH, run.book);
    if (what == 'R') {
        const std::string text = read_whole(run, DataFileKind::density);
        check_counts(parse_data_file(text, run.path.string(), DataFileKind::density, true), run, DataFileKind::density);
        const DensityFileContent f = parse_data_file(text, run.path.string(), DataFileKind::density);
        // Must pass before the copying starts: the loops below take their sizes from the run and
        // index the file's vectors without a test.
        check_against_run(f, run, DataFileKind::density);
        // A read without 'A' still gets arrays if none exist yet.
        if (!d.RHO_MT.allocated()) allocate_density(d, lay, *run.comps, run.meshes->VSPH, run.book);
        take_sphere(f, lay, *run.comps, d.RHO_MT);
        for (int t = 0; t < lay.NSORT; ++t)
            for (int s = 0; s < lay.NSPIN; ++s) {
                const std::size_t k = static_cast<std::size_t>(t * lay.NSPIN + s);
                for (int i = 0; i <= lay.NRAD[static_cast<std::size_t>(t)]; ++i) {
                    d.RHO_COR(i, t, s) = f.core[k][static_cast<std::size_t>(i)];
                    d.VSPH_FRZ(i, t, s) = f.vsph[k][static_cast<std::size_t>(i)];
                }
            }
        if (lay.has_plane_waves())
            for (int b = 0; b < lay.NORBS; ++b)
                for (int s = 0; s < lay.NSPIN; ++s) {
                    const std::size_t k = static_cast<std::size_t>(b * lay.NSPIN + s);
                    for (int g = 0; g <= lay.NPLW; ++g) {
                        d.RHO_PW(g, s, b) = f.c1[k][static_cast<std::size_t>(g)];
                        d.AUX_PW(g, s, b) = f.c2[k][static_cast<std::size_t>(g)];
                    }
                }
        d.RHO_SCFDONE = f.rho_is_scf;
        extras = extras_of(f);
    } else if (what == 'W') {
        DensityFileContent c = content_of_run(run);
        put_sphere(c, lay, *run.comps, d.RHO_MT);
        // The copy of run.frame may bring spherical data along; the lists must be empty so that
        // push_back puts sort t and spin s at t * NSPIN + s.
        c.core.clear();
        c.vsph.clear();
        for (int t = 0; t < lay.NSORT; ++t)
            for (int s = 0; s < lay.NSPIN; ++s) {
                c.core.push_back(spherical_of(d.RHO_COR, t, s, lay.NRAD[static_cast<std::size_t>(t)]));
                c.vsph.push_back(spherical_of(d.VSPH_FRZ, t, s, lay.NRAD[static_cast<std::size_t>(t)]));
            }
        c.c1.clear();
        c.c2.clear();
        if (lay.has_plane_waves())
            for (int b = 0; b < lay.NORBS; ++b)
                for (int s = 0; s < lay.NSPIN; ++s) {
                    c.c1.push_back(plane_of(d.RHO_PW, s, b, lay.NPLW));
                    c.c2.push_back(plane_of(d.AUX_PW, s, b, lay.NPLW));
                }
        c.rho_is_scf = d.RHO_SCFDONE;
        platform::replace_file_atomically(run.path, data_file_text(c, DataFileKind::density));
    }
    // Comes last, since the write above still reads the arrays.
    if (mem == 'D') release_density(d, run.book);
    return extras;
}

// Works like RHOFILES with other contents: the core lists of the file carry VSPH_POT, c1 and c2
// carry V_PW and VTH_PW. The logical value at the end of the file is parsed but not passed on.
FileExtras POTFILES(const DataFileRun& run, char what, char mem, PotentialArrays& p) {
    const Layout& lay = *run.layout;
    FileExtras extras;
    if (what == 'D') remove_file(run);
    if (mem == 'A') allocate_potential(p, lay, *run.comps, run.book);
    if (what == 'R') {
        const std::string text = read_whole(run, DataFileKind::potential);
        check_counts(parse_data_file(text, run.path.string(), DataFileKind::potential, true), run, DataFileKind::potential);
        const DensityFileContent f = parse_data_file(text, run.path.string(), DataFileKind::potential);
        check_against_run(f, run, DataFileKind::potential);
        if (!p.V_MT.allocated()) allocate_potential(p, lay, *run.comps, run.book);
        take_sphere(f, lay, *run.comps, p.V_MT);
        for (int t = 0; t < lay.NSORT; ++t)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int i = 0; i <= lay.NRAD[static_cast<std::size_t>(t)]; ++i)
                    p.VSPH_POT(i, t, s) = f.core[static_cast<std::size_t>(t * lay.NSPIN + s)][static_cast<std::size_t>(i)];
        if (lay.has_plane_waves())
            for (int b = 0; b < lay.NORBS; ++b)
                for (int s = 0; s < lay.NSPIN; ++s) {
                    const std::size_t k = static_cast<std::size_t>(b * lay.NSPIN + s);
                    for (int g = 0; g <= lay.NPLW; ++g) {
                        p.V_PW(g, s, b) = f.c1[k][static_cast<std::size_t>(g)];
                        p.VTH_PW(g, s, b) = f.c2[k][static_cast<std::size_t>(g)];
                    }
                }
        extras = extras_of(f);
    } else if (what == 'W') {
        DensityFileContent c = content_of_run(run);
        put_sphere(c, lay, *run.comps, p.V_MT);
        c.core.clear();
        c.vsph.clear();
        for (int t = 0; t < lay.NSORT; ++t)
            for (int s = 0; s < lay.NSPIN; ++s) {
                c.core.push_back(spherical_of(p.VSPH_POT, t, s, lay.NRAD[static_cast<std::size_t>(t)]));
                // The potential has no second spherical list; the empty entries match what the
                // parser leaves for such a file.
                c.vsph.emplace_back();
            }
        c.c1.clear();
        c.c2.clear();
        if (lay.has_plane_waves())
            for (int b = 0; b < lay.NORBS; ++b)
                for (int s = 0; s < lay.NSPIN; ++s) {
                    c.c1.push_back(plane_of(p.V_PW, s, b, lay.NPLW));
                    c.c2.push_back(plane_of(p.VTH_PW, s, b, lay.NPLW));
                }
        platform::replace_file_atomically(run.path, data_file_text(c, DataFileKind::potential));
    }
    if (mem == 'D') release_potential(p, run.book);
    return extras;
}

}  // namespace density
