/*
 * Moves the density and the potential of a run between its arrays and two kinds of data file.
 * RHOFILES and POTFILES take two letters: `what` deletes, reads or writes the file, and `mem`
 * allocates the arrays before that or releases them after it. A read goes through read_checked,
 * which takes content already known or parses the text, compares it with the run's layout, meshes
 * and frame, and hands it over to be copied out. A write fills a DensityFileContent from the run
 * and the arrays, turns it into text, replaces the file and keeps the result. Damaged or
 * misfitting files end in a stop under the name of the routine concerned.
 */
#include "density/data_files.h"

#include "density/data_groups.h"
#include "known_texts.h"
#include "engine/run_stop.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

namespace density {

namespace {

// The routine name under which a stop is reported, so helpers shared by both kinds still blame the
// right entry point.
std::string routine_of(DataFileKind kind) { return kind == DataFileKind::density ? "RHOFILES" : "POTFILES"; }
std::string file_word(DataFileKind kind) { return kind == DataFileKind::density ? "Density file " : "Potential file "; }

// Does not return, so callers go on as if their condition held, as first_data_line does when it
// uses lines[0] after the empty check.
[[noreturn]] void damaged(const std::string& path, DataFileKind kind, const std::string& why) {
    engine::stop_in(routine_of(kind), {file_word(kind) + path, "is damaged: " + why + "."});
}

// The first data line.  Of a density file only line 1 counts: with
// "version=2" on it the data follow the "<section=data" line, which must come
// within the next 100 lines, else they start on line 2; everything between
// is the business of the stored-density reader.  A potential file has one
// header line, never examined.
std::size_t first_data_line(const std::vector<std::string>& lines, DataFileKind kind, const std::string& path) {
    // Checked for both kinds before anything else, because lines[0] is read below. The results are
    // zero-based indices: 1 means the second line of the file.
    if (lines.empty()) damaged(path, kind, "the header: the file is empty");
    if (kind == DataFileKind::potential) return 1;
    // Drops blanks and tabs and lowers the case, so "Version = 2" is found as "version=2".
    auto squeeze = [](const std::string& s) {
        std::string out;
        for (char c : s)
            if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::size_t at = squeeze(lines[0].substr(0, 64)).find("version=2");
    if (at == std::string::npos || at > 54) return 1;
    // The marker has to open its line, blanks aside. With it at index 4 the result is 5, the line
    // just after it. Index 100 is the last one tried.
    for (std::size_t i = 1; i <= 100 && i < lines.size(); ++i)
        if (squeeze(lines[i]).rfind("<section=data", 0) == 0) return i + 1;
    engine::TERMINATE("<RHO_RHOFILES> :: NO DATA SECTION");
}

// Runs `read` over the data groups of a file, stopping the run in the
// caller's name when the file is damaged.
template <class Read>
void read_groups(const std::vector<std::string>& lines, const std::string& path, DataFileKind kind, Read read) {
    // The header is settled before the parser exists, so its faults are reported without a line
    // number, while those thrown inside `read` carry one.
    DataGroupParser g(lines, first_data_line(lines, kind, path), kind, DataFileNaming::run_file);
    try {
        read(g);
    } catch (const DataFileFault& f) {
        damaged(path, kind, "line " + std::to_string(f.line) + ": " + f.detail);
    }
}

}  // namespace

// Parses without comparing anything with a run; damage still stops the run. With `counts_only`
// just the four counts are set and the other fields stay as default construction left them.
DensityFileContent parse_data_file(const std::string& text, const std::string& path, DataFileKind kind,
                                   bool counts_only) {
    const std::vector<std::string> lines = data_file_lines(text);
    DensityFileContent c;
    read_groups(lines, path, kind, [&](DataGroupParser& g) {
        g.read_counts(c);
        // Leaves the lambda, not the function: the content with its four counts is still returned
        // below.
        if (counts_only) return;
        g.read_sorts(c);
        g.read_rest(c);
    });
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
    // Each entry pairs the file's value with the run's, and the first difference ends the run
    // with, for example, "NSPIN 1 in the file, 2 here".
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
    // Parsed text and known content both pass through here, so nothing may be assumed compared
    // before. Counts come first because the loops below index the file's vectors by the run's
    // sizes.
    const Layout& lay = *run.layout;
    const SiteComponents& comps = *run.comps;
    const std::string file = file_word(kind) + run.path.string();
    // Hides the function of the same name within this scope and carries the file name and kind
    // along, so the checks below pass just their text.
    auto refuse = [&](const std::string& what) {
        engine::stop_in(routine_of(kind), {file, "does not fit this run: " + what + "."});
    };
    auto count = [&](const char* name, long long in_file, long long here) {
        if (in_file != here)
            refuse(std::string(name) + " " + std::to_string(in_file) + " in the file, " + std::to_string(here) + " here");
    };
    // The tolerance is relative to the run's value b above 1 and absolute below it: b = 200 allows
    // a difference of 2e-8, b = 0.001 still allows 1e-10. A NaN on either side fails the
    // comparison and counts as a difference.
    auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-10 * std::max(1.0, std::fabs(b)); };
    auto close_all = [&](const auto& x, const auto& y) {
        // Unequal lengths count as a difference, which also keeps y[i] within bounds.
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!close(x[i], y[i])) return false;
        return true;
    };
    count("NATOM", f.natom, lay.NATOM);
    count("NSORT", f.nsort, lay.NSORT);
    count("NSPIN", f.nspin, lay.NSPIN);
    count("NORBS", f.norbs, lay.NORBS);
    for (int a = 0; a < lay.NATOM; ++a) {
        const std::string atom = " of atom " + std::to_string(a + 1);
        // The file numbers sorts from 1 and the layout from 0, hence the + 1 on the run's side.
        count(("sort" + atom).c_str(), f.is[static_cast<std::size_t>(a)], lay.sort_of(a) + 1);
        // take_sphere steps through the radial functions with a running index and does not look at
        // the file's harmonic lists, so an unequal count for one atom would shift everything after
        // it.
        count(("harmonic count" + atom).c_str(), f.nlmat[static_cast<std::size_t>(a)], comps.NLMC_AT[static_cast<std::size_t>(a)]);
    }
    for (int t = 0; t < lay.NSORT; ++t) {
        const std::string sort = " of sort " + std::to_string(t + 1);
        // Equal NRAD values are also what lets the copy loops use the run's radial limits on the
        // file's vectors.
        count(("NRAD" + sort).c_str(), f.nrad[static_cast<std::size_t>(t)], lay.NRAD[static_cast<std::size_t>(t)]);
        count(("LMAXV" + sort).c_str(), f.lmaxv[static_cast<std::size_t>(t)], lay.LMAXV[static_cast<std::size_t>(t)]);
        const std::span<const double> r = run.meshes->radii(t);
        if (!close_all(f.r[static_cast<std::size_t>(t)], r)) refuse("the radial mesh" + sort + " differs");
    }
    if (!close_all(f.znuc, run.frame.znuc)) refuse("the nuclear charges differ");
    if (!close_all(f.smt, run.frame.smt)) refuse("the sphere radii differ");
    if (!close_all(f.tau, run.frame.tau)) refuse("the atomic positions differ");
    if (!close_all(f.a, run.frame.a) || !close(f.par0, run.frame.par0)) refuse("the lattice differs");
    // Without plane waves NPLW is -1 on both sides and there is no list to compare.
    count("NPLW", f.nplw, lay.NPLW);
    if (lay.NPLW >= 0 && !close_all(f.gplw, run.frame.gplw)) refuse("the plane waves differ");
}

// The harmonics of every atom that the set-up's symmetry keeps, in lm order.
std::vector<std::vector<int>> allowed_harmonics(const Layout& lay, const SiteComponents& comps) {
    std::vector<std::vector<int>> h(static_cast<std::size_t>(lay.NATOM));
    for (int a = 0; a < lay.NATOM; ++a) {
        const int lmax = lay.lmaxv_of_atom(a);
        // lm counts from 1 up to (lmax + 1) squared, so lmax = 2 offers 1 to 9 and lmax = -1
        // leaves the atom's list empty.
        for (int lm = 1; lm <= std::min(comps.nlm(), (lmax + 1) * (lmax + 1)); ++lm)
            if (comps.allowed(lm, a)) h[static_cast<std::size_t>(a)].push_back(lm);
    }
    return h;
}

// The run's own description with the arrays of this call.
DensityFileContent content_of_run(const DataFileRun& run) {
    const Layout& lay = *run.layout;
    const SiteComponents& comps = *run.comps;
    // Starts from a copy of the frame, so whatever is not replaced below, such as the lattice, the
    // positions and the linearisation data, goes into the file as the frame holds it.
    DensityFileContent c = run.frame;
    c.natom = lay.NATOM;
    c.nsort = lay.NSORT;
    c.nspin = lay.NSPIN;
    c.norbs = lay.NORBS;
    c.is.clear();
    // Back to the file's numbering from 1, the reverse of the comparison in check_against_run.
    for (int t : lay.IS) c.is.push_back(t + 1);
    c.nrad = lay.NRAD;
    c.lmaxv = lay.LMAXV;
    c.harmonics = allowed_harmonics(lay, comps);
    c.nlmat.clear();
    // Taken from the lists just built, so the count and the list of an atom cannot disagree.
    for (const auto& h : c.harmonics) c.nlmat.push_back(static_cast<int>(h.size()));
    c.r.clear();
    for (int t = 0; t < lay.NSORT; ++t) {
        const std::span<const double> r = run.meshes->radii(t);
        c.r.emplace_back(r.begin(), r.end());
    }
    c.nplw = lay.NPLW;
    return c;
}

template <class Sphere>
void put_sphere(DensityFileContent& c, const Layout& lay, const SiteComponents& comps, const Sphere& field) {
    c.rho_mt.clear();
    for (int a = 0; a < lay.NATOM; ++a)
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int lm : c.harmonics[static_cast<std::size_t>(a)]) {
                    const int comp = comps.component(lm, a);
                    // Radial points run from 0 to NRAD inclusive, hence one more value than NRAD.
                    std::vector<cplx> v(static_cast<std::size_t>(lay.nrad_of_atom(a) + 1));
                    for (std::size_t i = 0; i < v.size(); ++i) v[i] = field(static_cast<int>(i), comp, a, s, b);
                    c.rho_mt.push_back(std::move(v));
                }
}

// The components in the order the set-up's symmetry gives them (the lm
// integers of the file are not read back).
template <class Sphere>
void take_sphere(const DensityFileContent& c, const Layout& lay, const SiteComponents& comps, Sphere& field) {
    const std::vector<std::vector<int>> own = allowed_harmonics(lay, comps);
    // One index over the flat list: these loops must nest exactly as in put_sphere, or functions
    // land on the wrong atom, block or spin.
    std::size_t k = 0;
    for (int a = 0; a < lay.NATOM; ++a)
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int lm : own[static_cast<std::size_t>(a)]) {
                    const int comp = comps.component(lm, a);
                    const std::vector<cplx>& v = c.rho_mt[k++];
                    // The length comes from the stored vector; it fits the field because NRAD of
                    // each sort was compared with the run before.
                    for (std::size_t i = 0; i < v.size(); ++i) field(static_cast<int>(i), comp, a, s, b) = v[i];
                }
}

// The bound n is included, so n + 1 values are returned.
std::vector<double> spherical_of(const SphericalField& f, int t, int s, int n) {
    std::vector<double> v(static_cast<std::size_t>(n + 1));
    for (int i = 0; i <= n; ++i) v[static_cast<std::size_t>(i)] = f(i, t, s);
    return v;
}

// Index 0 is a wave as well: nplw = 0 gives one coefficient.
std::vector<cplx> plane_of(const PlaneWaveField& f, int s, int b, int nplw) {
    std::vector<cplx> v(static_cast<std::size_t>(nplw + 1));
    for (int g = 0; g <= nplw; ++g) v[static_cast<std::size_t>(g)] = f(g, s, b);
    return v;
}

FileExtras extras_of(const DensityFileContent& c) {
    // Filled by position. Neighbours such as lmaxt and lmaxb or enu and dnu have the same type, so
    // a swapped pair would compile and go unnoticed.
    return {c.nkap, c.lmaxt, c.lmaxb, c.mnu, c.mqn, c.enu, c.dnu, c.chem};
}

std::ifstream open_input(const DataFileRun& run, DataFileKind kind) {
    // Binary mode leaves line ends as they are in the file; data_file_lines drops a trailing
    // carriage return later.
    std::ifstream in(run.path, std::ios::binary);
    if (!in)
        engine::stop_in(routine_of(kind), {"Input data file " + run.path.string(), "cannot be found. Check for its existence",
                                           "and/or correct path."});
    return in;
}

// The file read and checked against the run: the counts before anything is
// sized by them, the rest once it is read.  Text already parsed is still
// checked against this run.
std::shared_ptr<const DensityFileContent> read_checked(const DataFileRun& run, DataFileKind kind) {
    std::string text;
    std::shared_ptr<const DensityFileContent> known;
    {
        // The stream lives in this block alone, so the file is closed before the parsing starts.
        // If known_content returns null, `text` is what gets parsed below.
        std::ifstream in = open_input(run, kind);
        known = known_content(kind, in, text);
    }
    if (known) {
        check_against_run(*known, run, kind);
        return known;
    }
    auto f = std::make_shared<DensityFileContent>();
    {
        // The split lines are a second copy of the whole text, and the block frees them before the
        // content is compared and kept.
        const std::vector<std::string> lines = data_file_lines(text);
        read_groups(lines, run.path.string(), kind, [&](DataGroupParser& g) {
            g.read_counts(*f);
            // Has to stand between the two reads: read_sorts already sizes its array by the
            // counts, and the later groups follow from them.
            check_counts(*f, run, kind);
            g.read_sorts(*f);
            g.read_rest(*f);
        });
    }
    check_against_run(*f, run, kind);
    // Reached only when the content fits the run, since a misfit stops above. The text is moved
    // out here, its last use.
    keep_parsed(kind, std::move(text), f);
    return f;
}

// Writes the file and keeps its text with what it reads back as.
void write_file(const DataFileRun& run, DensityFileContent c, DataFileKind kind) {
    // The text is made while `c` is still whole; both are moved away two lines further down. They
    // are kept only after the replacement has returned.
    std::string text = data_file_text(c, kind, run.density_layout);
    platform::replace_file_atomically(run.path, text, platform::Flush::deferred);
    keep_written(kind, std::move(text), std::move(c));
}

void remove_file(const DataFileRun& run) {
    std::error_code ec;
    // The error_code overload reports through `ec` instead of throwing filesystem_error, and
    // removing an absent file is no error, so deleting before the first write is harmless.
    std::filesystem::remove(run.path, ec);
}

}  // namespace

std::size_t kept_file_bytes() { return kept_bytes(); }

// The steps run in a fixed order: delete, allocate, transfer, release. One call can therefore
// combine them: 'W' with mem 'D' writes the arrays and then frees them. The returned extras are
// filled by 'R' alone and otherwise stay default.
FileExtras RHOFILES(const DataFileRun& run, char what, char mem, DensityArrays& d) {
    const Layout& lay = *run.layout;
    FileExtras extras;
    if (what == 'D') remove_file(run);
    if (mem == 'A') allocate_density(d, lay, *run.comps, run.meshes->VSPH, run.book);
    if (what == 'R') {
        const std::shared_ptr<const DensityFileContent> file = read_checked(run, DataFileKind::density);
        const DensityFileContent& f = *file;
        // Comes after the file has been accepted, and lets 'R' work without mem 'A' while arrays
        // already there are reused.
        if (!d.RHO_MT.allocated()) allocate_density(d, lay, *run.comps, run.meshes->VSPH, run.book);
        take_sphere(f, lay, *run.comps, d.RHO_MT);
        for (int t = 0; t < lay.NSORT; ++t)
            for (int s = 0; s < lay.NSPIN; ++s) {
                // Sort outside, spin inside, as the parser appends them: with 2 spins, t = 2 and s
                // = 1 give entry 5.
                const std::size_t k = static_cast<std::size_t>(t * lay.NSPIN + s);
                for (int i = 0; i <= lay.NRAD[static_cast<std::size_t>(t)]; ++i) {
                    d.RHO_COR(i, t, s) = f.core[k][static_cast<std::size_t>(i)];
                    d.VSPH_FRZ(i, t, s) = f.vsph[k][static_cast<std::size_t>(i)];
                }
            }
        if (lay.has_plane_waves())
            for (int b = 0; b < lay.NORBS; ++b)
                for (int s = 0; s < lay.NSPIN; ++s) {
                    // The flat list has the block outside and the spin inside, although the arrays
                    // take the spin index before the block: with 2 spins, b = 1 and s = 0 give
                    // entry 2.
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
        // The content began as a copy of the frame, so lists that are appended to are emptied
        // first; otherwise old entries would stay in front.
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
        // `converged` is not set here and keeps the frame's value.
        c.rho_is_scf = d.RHO_SCFDONE;
        write_file(run, std::move(c), DataFileKind::density);
    }
    // Last, because 'W' still reads the arrays above. After 'R' with 'D' the caller is left with
    // the extras alone.
    if (mem == 'D') release_density(d, run.book);
    return extras;
}

// Same letters and order of steps as RHOFILES, but the content fields carry other data: `core`
// holds the spherical potential, `c1` and `c2` hold V_PW and VTH_PW, and no self-consistency flag
// is passed on.
FileExtras POTFILES(const DataFileRun& run, char what, char mem, PotentialArrays& p) {
    const Layout& lay = *run.layout;
    FileExtras extras;
    if (what == 'D') remove_file(run);
    if (mem == 'A') allocate_potential(p, lay, *run.comps, run.book);
    if (what == 'R') {
        const std::shared_ptr<const DensityFileContent> file = read_checked(run, DataFileKind::potential);
        const DensityFileContent& f = *file;
        if (!p.V_MT.allocated()) allocate_potential(p, lay, *run.comps, run.book);
        take_sphere(f, lay, *run.comps, p.V_MT);
        // Entries are found by t * NSPIN + s as for the density. `vsph` is not read, since a
        // potential file has an empty record there.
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
                // An empty vector for each sort and spin keeps `vsph` as long as `core`, matching
                // what the parser produces for the empty line.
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
        write_file(run, std::move(c), DataFileKind::potential);
    }
    if (mem == 'D') release_potential(p, run.book);
    return extras;
}

}  // namespace density
