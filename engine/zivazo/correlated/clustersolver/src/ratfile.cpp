/*
 * Reads the settings file of the atom, shell and cluster solvers into a RatFile and writes a new
 * one from a solved atom. RAT_READRAT loads the records once and passes them through one reader
 * per section; later readers use what earlier ones stored, so their order is fixed. Most items are
 * read in update mode, which works on the records in memory, and these go back to the file only
 * after the checks have passed. RAT_WRITERAT copies the settings sections from the file on disk
 * and writes configuration, Slater integrals and density from its arguments. A value that cannot
 * be used stops the run with a message.
 */
#include "clustersolver/ratfile.h"

#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "harmonics/transform.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/section.h"
#include "runcontrol/file_table.h"
#include "keyinput/settings_rewrites.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace clustersolver {

using zivazo::ItemMode;
using zivazo::label40;
using zivazo::lower_without_blanks;
using zivazo::padded;
using zivazo::READ_CHAR;
using zivazo::Record;
using zivazo::Section;

namespace {

constexpr ItemMode REWRITE = ItemMode::update;

std::size_t z(int i) { return static_cast<std::size_t>(i); }

Section open(std::vector<Record>& records, std::string_view name, std::string_view title) {
    Section s = zivazo::open_section(records, name);
    zivazo::put_header_label(s, label40(title));
    return s;
}

struct Word {
    std::string text;
    zivazo::ItemFlags flags;
};

// The preset goes in as the content of a ten-column buffer and the word comes back in lower case
// without blanks. Callers therefore compare with lower-case words: the preset "Find" is tested as
// "find". The flags tell them whether the word was really given.
Word read_word(Section& s, std::string_view key, std::string_view preset, std::string_view label) {
    std::string buffer = padded(preset, 10);
    const zivazo::ItemFlags fl = READ_CHAR(s, key, buffer, 10, label40(label), REWRITE);
    return {lower_without_blanks(buffer), fl};
}

// A value the solver cannot use: the stop names the file, the section and the
// key (or the line) and why.
[[noreturn]] void refuse(std::string_view section, std::string_view what, std::string_view why) {
    engine::TERMINATE("<RATFILE> " + zivazo::current_input_file() + ", <SECTION=" + std::string(section) + ">, " +
                      std::string(what) + ": " + std::string(why));
}

std::string line_name(const Record& r, int fallback) {
    const int line = zivazo::current_input_line(&r);
    return "line " + std::to_string(line > 0 ? line : fallback);
}

// A prefix test: "vosko1" starts with "vosko", while a word shorter than p, the empty one
// included, does not match.
bool starts(const std::string& w, std::string_view p) { return w.compare(0, p.size(), p) == 0; }

// A conf or slat line as the free-format read sees it.
std::string numbers_of(const Record& r) {
    std::string t = r;
    // The first nine columns are the name field. A name such as 3d5/2 holds digits that would
    // otherwise be read as the first numbers of the line.
    for (std::size_t i = 0; i < 9 && i < t.size(); ++i) t[i] = ' ';
    // A slash ends a list-directed read, so "5/2" becomes "5 2" and the 2 is read as a number of
    // its own.
    std::replace(t.begin(), t.end(), '/', ' ');
    return t;
}

long nearest(double x) { return std::lround(x); }

// Text on a record apart from blanks and a trailing "!" comment.
bool holds_text(const Record& r) {
    const std::string t = r.substr(0, r.find('!'));
    return t.find_first_not_of(" \t\r") != std::string::npos;
}

std::string real_text(double x) { return zivazo::trimmed(zivazo::real_item_text(x)); }

// The shells and cluster methods: a mesh and a temperature they can use.
void check_mesh_settings(const RatFile& f) {
    const qmc_fits::FrequencyMeshSettings& m = f.mesh;
    // Written as a negated comparison so that a NaN is refused too; the other range tests of this
    // form do the same.
    if (!(m.temp >= 0.0))
        refuse("MESH", "temp = " + real_text(m.temp), "the temperature of the thermal weights is 0 or more");
    // The window matters only when real-axis points are asked for; with nomg = 0 any wmin and wmax
    // pass.
    if (m.nomg > 0 && !(m.wmin < m.wmax))
        refuse("MESH", "wmin = " + real_text(m.wmin) + ", wmax = " + real_text(m.wmax),
               "the real-axis mesh runs from wmin up to a larger wmax");
    if (!(f.shel.damp >= 0.0))
        refuse("SHEL", "damp = " + real_text(f.shel.damp), "the Lorentzian width is 0 or more");
}

// Method ratscf: values that give no atom, and conf lines that would be
// dropped or overfill a level, stop here, before anything is solved or
// written back.
void check_ratscf_settings(const RatFile& f) {
    // Runs after all sections are read, because it needs relkey and charge from ctrl together with
    // the finished orbital list.
    const RatControl& c = f.ctrl;
    if (c.charge < 1.0)
        refuse("CTRL", "charge = " + real_text(c.charge), "the method ratscf solves a nucleus of charge 1 to 104");
    if (f.conf.empty()) refuse("CONF", "no orbital line", "the method ratscf needs the atom's configuration");
    // Set by the conf reader when it met a line it could not read with text still to come. The
    // message gives the orbitals and electrons kept so far, so that the user sees what would have
    // been lost.
    if (f.confStopLine > 0)
        refuse("CONF", "line " + std::to_string(f.confStopLine),
               "not an orbital line (name, n, l, j, electrons, level); the " + std::to_string(f.conf.size()) +
                   " orbitals above it hold " + real_text(f.Nel) + " electrons for charge " + real_text(c.charge));
    // Electrons per level: one level per j with the Dirac equation, one per
    // (n, l) else.
    for (std::size_t i = 0; i < f.conf.size(); ++i) {
        const ConfOrbital& o = f.conf[i];
        const std::string orbital = "orbital " + std::to_string(i + 1) + " (n " + std::to_string(o.n) + ", l " +
                                    std::to_string(o.l) + ", 2j " + std::to_string(o.twoJ) + ")";
        if (o.n < 1 || o.n <= o.l) refuse("CONF", orbital, "n must exceed l");
        double held = o.occupation;
        int room = 4 * o.l + 2;
        if (c.relkey == 2) {
            // For l = 0 only 2j = 1 passes, since 2l - 1 would be negative. For l = 2 both 5 and 3
            // pass, with room for 6 and 4 electrons.
            if (o.twoJ != 2 * o.l + 1 && (o.l == 0 || o.twoJ != 2 * o.l - 1))
                refuse("CONF", orbital, "j must be l + 1/2 or l - 1/2");
            room = o.twoJ + 1;
        } else {
            // Without the Dirac equation the lines of one (n, l) share a level, so their electrons
            // are summed before the test. Two 3d lines with 4 and 6 electrons give 10, which just
            // fills 4 * 2 + 2.
            held = 0.0;
            for (const ConfOrbital& p : f.conf)
                if (p.n == o.n && p.l == o.l) held += p.occupation;
        }
        // The line's own occupation is tested apart from the sum, as a negative entry could hide
        // behind a positive one of the same level.
        if (!(o.occupation >= 0.0) || held > room)
            refuse("CONF", orbital + ", " + real_text(held) + " electrons",
                   "between 0 and " + std::to_string(room) + " electrons in the level");
    }
}

}  // namespace

// Must run before the other readers: the method code chosen here decides which checks the shel,
// clus and blev readers make, and the charge gives the default atom label.
void RAT_READRAT_CTRL(std::vector<Record>& records, RatFile& f) {
    RatControl& c = f.ctrl;
    c = RatControl{};
    Section s = open(records, "ctrl", "! CONTROL PARAMETERS:");
    {
        // Only the first six characters count, the length of every name in the table below.
        const std::string m = read_word(s, "method", "", "! set: RatSCF/Shells/ClsDR#/ClsBN#").text.substr(0, 6);
        // The tens digit is the family and the units digit the variant. Later tests divide by ten:
        // clsdr1 and clsdr2 give 31 and 32, and both pass as family 3.
        static const std::pair<const char*, int> kMethods[] = {{"ratscf", 10}, {"shells", 20}, {"clsdr1", 31},
                                                               {"clsdr2", 32}, {"clsbn1", 41}, {"clsbn2", 42},
                                                               {"clskt1", 51}, {"clskt2", 52}};
        c.method = 0;
        for (const auto& [w, code] : kMethods)
            if (m == w) c.method = code;
        if (c.method == 0) engine::stop_in("READRAT", {"Syntax error in control line METHOD"});
    }
    // Returns 1 for the key's own word or "auto" and 0 for "none"; any other word, an empty one
    // included, stops the run with the given text.
    auto onoff = [&](std::string_view key, std::string_view preset, std::string_view label, std::string_view on,
                     const char* error) {
        const std::string w = read_word(s, key, preset, label).text;
        if (w == "none") return 0;
        if (w == on || w == "auto") return 1;
        engine::stop_in("READRAT", {error});
    };
    c.orbmom = onoff("orbmom", "Find", "! set: Find/None", "find", "Syntax error in control line ORBMOM");
    c.verboc = onoff("verboc", "Full", "! set: Full/None", "full", "Syntax error in control line VERBOC");
    c.charge = 0.0;
    READ_CHAR(s, "charge", c.charge, label40("! Atomic charge"), REWRITE);
    // The element tables, the density database and the nuclear potential
    // all stop at Z = 104.
    if (!(c.charge >= 0.0 && c.charge <= 104.0))
        refuse("CTRL", "charge = " + zivazo::trimmed(zivazo::real_item_text(c.charge)), "a nuclear charge between 0 and 104");
    {
        // The label defaults to the symbol of the nearest whole charge, so 25.6 takes that of 26.
        // The file may replace it, and it is kept ten columns wide.
        std::string t = padded(zivazo::trimmed(zivazo::element_symbol(static_cast<int>(nearest(c.charge)))), 10);
        READ_CHAR(s, "rtitle", t, 10, label40("! Atom label"), REWRITE);
        c.rtitle = padded(t, 10);
    }
    c.sphere = 60.0;
    READ_CHAR(s, "sphere", c.sphere, label40("! Max.radius"), REWRITE);
    {
        const Word w = read_word(s, "ldafun", "Vosko", "! set: none/Barth/Gunn/etc.");
        static const char* kLda[] = {"none", "barth", "gunn", "moruzzi", "vosko", "perdew", "gaspar"};
        c.ilda = -1;
        // When the word is absent or carries the hash or ask flag, its text is not looked at and
        // the code is 4, the position of "vosko" in the list, in line with the preset.
        if (w.flags.absent || w.flags.hash || w.flags.ask) c.ilda = 4;
        else
            for (int i = 0; i < 7; ++i)
                if (c.ilda < 0 && starts(w.text, kLda[i])) c.ilda = i;
        if (c.ilda < 0) engine::stop_in("READRAT", {"Syntax error in control line LDA"});
    }
    {
        const Word w = read_word(s, "ggafun", "none", "! set: none/91/96");
        // Codes are 0 for none, 1 for 91 and 2 for 96, by prefix as for ldafun; -1 marks an
        // unknown word and stops the run below.
        c.igga = (w.flags.absent || w.flags.hash || w.flags.ask) ? 0
                 : starts(w.text, "none")                         ? 0
                 : starts(w.text, "91")                           ? 1
                 : starts(w.text, "96")                           ? 2
                                                                  : -1;
        if (c.igga < 0) engine::stop_in("READRAT", {"Syntax error in control line GGAFUN"});
    }
    {
        const Word w = read_word(s, "sicfun", "none", "! set: none/SIC");
        c.sicfun = (w.flags.absent || w.flags.hash || w.flags.ask) ? 0
                   : starts(w.text, "none")                         ? 0
                   : starts(w.text, "sic")                          ? 1
                                                                    : -1;
        if (c.sicfun < 0) engine::stop_in("READRAT", {"Syntax error in control line SICFUN"});
    }
    {
        const std::string w = read_word(s, "relkey", "Diraq", "! None/Scalar/Diraq").text;
        // Here the whole word must match. The value 2 makes check_ratscf_settings count electrons
        // per j instead of per (n, l).
        c.relkey = w == "none" ? 0 : w == "scalar" ? 1 : w == "diraq" ? 2 : -1;
        if (c.relkey < 0) engine::TERMINATE("Wrong <<relkey>> keyword in RATFILE");
    }
    zivazo::READ_ERRR(s, "CTRL");
}

void RAT_READRAT_RSCF(std::vector<Record>& records, RatFile& f) {
    RatScf& r = f.rscf;
    // The reset puts the defaults in place, and each read below starts from the member's current
    // value.
    r = RatScf{};
    Section s = open(records, "rscf", "! SELF-CONSISTENCY");
    READ_CHAR(s, "epstot", r.epstot, label40("! Energy convergence"), REWRITE);
    READ_CHAR(s, "epsrat", r.epsrat, label40("! Density convergence"), REWRITE);
    READ_CHAR(s, "niter1", r.niter1, label40("! # of iterations"), REWRITE);
    READ_CHAR(s, "mixing", r.mixing, label40("! Broyden Mixing"), REWRITE);
    READ_CHAR(s, "admixl", r.admixl, label40("! Linear Mixing"), REWRITE);
    // Only "off" switches the Broyden mixing off; any other word leaves it on.
    r.broyden = read_word(s, "broyden", "On", "! On/Off").text != "off";
    zivazo::READ_ERRR(s, "RSCF");
}

// Reads one orbital per line until the first line that does not give six numbers. Blank lines at
// the end finish the table quietly; if text remains from there on, confStopLine records where
// reading stopped, and the method ratscf refuses the file later.
void RAT_READRAT_CONF(std::vector<Record>& records, RatFile& f) {
    f.conf.clear();
    f.Nel = 0.0;
    f.confStopLine = 0;
    Section s = open(records, "conf", "! CONFIGURATION");
    // The first two records are the section header and the column titles, as RAT_WRITERAT writes
    // them.
    for (int r = 2; r < s.nsec; ++r) {
        const Record& rec = s.sect[z(r)];
        const std::string text = numbers_of(rec);
        kernels::ListDirectedReader in(text);
        ConfOrbital o;
        int jden = 0;
        // j stands in the file as a fraction: "3 2 5/2 6.0 -0.5" is read as n = 3, l = 2, twoJ =
        // 5, jden = 2, 6 electrons and level -0.5. The denominator is read only to step over it.
        if (in.next_int(o.n) != kernels::ListStatus::ok || in.next_int(o.l) != kernels::ListStatus::ok ||
            in.next_int(o.twoJ) != kernels::ListStatus::ok || in.next_int(jden) != kernels::ListStatus::ok ||
            in.next_double(o.occupation) != kernels::ListStatus::ok || in.next_double(o.level) != kernels::ListStatus::ok) {
            for (int rest = r; rest < s.nsec && f.confStopLine == 0; ++rest)
                if (holds_text(s.sect[z(rest)])) f.confStopLine = zivazo::current_input_line(&rec) > 0
                                                                      ? zivazo::current_input_line(&rec)
                                                                      : s.istart + r;
            break;
        }
        if (static_cast<int>(f.conf.size()) == kMaxConfOrbitals)
            refuse("CONF", line_name(rec, s.istart + r), "at most 36 orbitals");
        // Up to l = 3 the l + 1 Slater integrals of an orbital fit the four places F0 to F6.
        if (o.l < 0 || o.l > 3) refuse("CONF", line_name(rec, s.istart + r), "orbital moment l between 0 and 3");
        f.conf.push_back(o);
        f.Nel += o.occupation;
    }
}

void RAT_READRAT_SLAT(std::vector<Record>& records, RatFile& f) {
    // The table has a row for each possible orbital from the start, so a short or absent section
    // leaves zeros.
    f.slater.assign(z(kMaxConfOrbitals), std::array<double, 4>{});
    Section s = open(records, "slat", "! SLATER INTEGRALS");
    for (int r = 2; r < s.nsec; ++r) {
        const Record& rec = s.sect[z(r)];
        const int i = r - 2;
        // Lines belong to the orbitals by position, not by name, so conf must have been read
        // before. The l of the orbital sets how many values are needed: a d orbital reads F0, F2
        // and F4. A line beyond the configuration is read with l = 0, for F0 alone.
        const int l = i < static_cast<int>(f.conf.size()) ? f.conf[z(i)].l : 0;
        std::array<double, 4> v{};
        if (kernels::read_values(numbers_of(rec), std::span<double>(v.data(), z(l + 1))) != kernels::ListStatus::ok)
            break;
        if (i >= kMaxConfOrbitals) refuse("SLAT", line_name(rec, s.istart + r), "at most 36 orbitals");
        f.slater[z(i)] = v;
    }
}

void RAT_READRAT_MESH(std::vector<Record>& records, RatFile& f) {
    qmc_fits::read_mesh_section(records, qmc_fits::SettingsFile::ratfile, f.mesh, f.shel);
}

void RAT_READRAT_SHEL(std::vector<Record>& records, RatFile& f) {
    qmc_fits::read_shel_section(records, qmc_fits::SettingsFile::ratfile, f.shel);
    // Family 5 is clskt1 and clskt2, which accept only kint = 4.
    if (f.ctrl.method / 10 == 5 && f.shel.kint != 4) engine::TERMINATE("<RAT_READRAT>Set kint=MomN for KPM solvers");
}

void RAT_READRAT_CLUS(std::vector<Record>& records, RatFile& f) {
    RatCluster& c = f.clus;
    c = RatCluster{};
    Section s = open(records, "clus", "! CLUSTER DATA");
    READ_CHAR(s, "bmag", c.bmag, label40("! Magnetic Field for the bath electrons"), REWRITE);
    READ_CHAR(s, "nbat", c.nbat, label40("! # of bath levels"), REWRITE);
    // Tested before the memory estimate, which would make no sense for a negative count. The
    // estimate itself is formed in double, so a huge nbat cannot overflow it.
    if (c.nbat < 0) refuse("CLUS", "nbat = " + std::to_string(c.nbat), "the number of bath blocks is 0 or more");
    // Every block is kept, a section of the file or not: checked before any is.
    engine::require_memory("RAT_READRAT", "RATFILE " + zivazo::current_input_file() + ", <SECTION=CLUS>", "nbat",
                           std::to_string(c.nbat), static_cast<double>(sizeof(BathBlock)) * c.nbat);
    READ_CHAR(s, "wcutbas", c.wcutbas, label40("! Cutoff Frequency for the basis set"), REWRITE);
    // The cluster window holds the states up to wcutbas above each block's
    // lowest energy: below zero it holds none, not even the lowest.
    if (!(c.wcutbas >= 0.0))
        refuse("CLUS", "wcutbas = " + real_text(c.wcutbas),
               "the cluster basis keeps the states up to wcutbas above each block's lowest energy; give 0 or more");
    // The default of wextbas is the wcutbas just read, so the two items must stay in this order.
    // Equal values mean no extended space.
    c.wextbas = c.wcutbas;
    READ_CHAR(s, "wextbas", c.wextbas, label40("! Max.   Frequency for the basis set"), REWRITE);
    READ_CHAR(s, "nexcpar", c.nexcpar, label40("! # of particles to excite in the bath"), REWRITE);
    READ_CHAR(s, "exctemp", c.exctemp, label40("! Fictitious temperature for the bath"), REWRITE);
    // These limits hold for clsdr1 and clsdr2 only; the other methods accept the values as read.
    if (f.ctrl.method / 10 == 3) {
        // Below -1 the bath selection would re-order a list that no caller of
        // the cluster methods has: nothing to select from.
        if (c.nexcpar < -1)
            refuse("CLUS", "nexcpar = " + std::to_string(c.nexcpar),
                   "nexcpar is -1 (every bath configuration of a filling) or 0 and more (the ground filling, or the "
                   "thermal set of exctemp, with that many generations of one-electron excitations)");
        if (!(c.exctemp >= 0.0))
            refuse("CLUS", "exctemp = " + real_text(c.exctemp),
                   "the fictitious temperature of the bath is 0 or more (0: the ground filling)");
        // The extended space holds the product states between the two
        // windows: a wextbas below wcutbas asks for one that cannot exist.
        if (!(c.wextbas >= c.wcutbas))
            refuse("CLUS", "wextbas = " + real_text(c.wextbas) + ", wcutbas = " + real_text(c.wcutbas),
                   "the extended space reaches from wcutbas up to wextbas: wextbas at wcutbas (the default) for none, "
                   "above it for one");
    }
    READ_CHAR(s, "nmomham", c.nmomham, label40("! # of moments for hamiltonian"), REWRITE);
    READ_CHAR(s, "nlancos", c.nlancos, label40("! # of exact states to find with Lancosz"), REWRITE);
    {
        const std::string w = read_word(s, "bathlev", "fixrat", "! bath levels: fixrat/fixhop/scfhyb").text;
        // The codes 1 to 3 follow the order of the words in the label, and 0 marks an unknown
        // word.
        c.bathlev = w == "fixrat" ? 1 : w == "fixhop" ? 2 : w == "scfhyb" ? 3 : 0;
        if (c.bathlev == 0) engine::TERMINATE("<RAT_READRAT>:Wrong <<BathLev>> keyword in RATFILE");
    }
    READ_CHAR(s, "epsdeg", c.epsdeg, label40("! Degeneracy threshold"), REWRITE);
    READ_CHAR(s, "epshub", c.epshub, label40("! Statistical Weights Threshold"), REWRITE);
    READ_CHAR(s, "epsmat", c.epsmat, label40("! Matrix Elements Threshold"), REWRITE);
    READ_CHAR(s, "epszip", c.epszip, label40("! Storage Threshold"), REWRITE);
    zivazo::READ_ERRR(s, "CLUS");
}

// Reads nbat bath blocks, then joins them into one list of levels with one hybridization matrix
// and works out the allowed fillings. Needs the clus section for nbat and the shel section for the
// shell size, the filling and its window.
void RAT_READRAT_BLEV(std::vector<Record>& records, RatFile& f) {
    RatBath& b = f.bath;
    b = RatBath{};
    const int norb2 = f.shel.Ndim();
    std::size_t start = 0;
    for (int blk = 0; blk < std::max(0, f.clus.nbat); ++blk) {
        BathBlock block;
        Section s;
        if (start < records.size()) {
            s = zivazo::open_section(std::span<Record>(records).subspan(start), "<section=blev", "<section=", "ok");
            // istart counts from 1 at the first record of the span, so adding it puts start just
            // behind this header and the next block finds the next section. With the header in the
            // fifth record, start becomes 5. Once no section is found, start goes to the end and
            // the remaining blocks keep their defaults.
            if (s.present()) start += z(s.istart);
            else start = records.size();
        }
        zivazo::put_header_label(s, label40("! BATH STATES"));
        std::string bs = padded("", 20);
        READ_CHAR(s, "bstate", bs, 20, label40("! Bath state pointer"), REWRITE);
        block.bstate = padded(zivazo::trimmed(bs), 10).substr(0, 10);
        READ_CHAR(s, "ndeg", block.ndeg, label40("! Degeneracy"), REWRITE);
        if (block.ndeg >= 15)
            engine::stop_in("READRAT", {"RATFILE " + zivazo::current_input_file() + ", <SECTION=BLEV> of bath block " +
                                            std::to_string(blk + 1) + ", ndeg = " + std::to_string(block.ndeg) +
                                            ": a bath block holds at most 14 levels."},
                            "<READRAT>:: Ndeg > 14 not assumed");
        if (block.ndeg < 0) refuse("BLEV", "ndeg = " + std::to_string(block.ndeg), "a block holds 0 or more levels");
        // Nhyb still counts only the blocks before this one, so the total is tested before
        // anything is sized for the new block.
        if (b.Nhyb + block.ndeg > 31)
            refuse("BLEV", "ndeg = " + std::to_string(block.ndeg),
                   "more than 31 bath orbitals in all (" + std::to_string(b.Nhyb + block.ndeg) + ")");
        // Sized before the read, since the span's length tells how many values the item has.
        block.ebat.assign(z(block.ndeg), 0.0);
        READ_CHAR(s, "ebat(:)", std::span<double>(block.ebat), label40("! Bath levels"), REWRITE);
        READ_CHAR(s, "vscl", block.vscl, label40("! Scale hybridizations"), REWRITE);
        block.vhyb.assign(z(norb2 * block.ndeg), 0.0);
        // norb2 * ndeg values: rebuilt on one line they would overrun the
        // record, so the item is read and left as written.
        READ_CHAR(s, "vhyb(:)", std::span<double>(block.vhyb), label40(""), ItemMode::read);
        // The scaling is done in memory only. The file keeps the unscaled vhyb and its vscl, so
        // reading it again does not scale twice.
        for (double& v : block.vhyb) v *= block.vscl;
        zivazo::READ_ERRR(s, "BLEV");
        b.Nhyb += block.ndeg;
        b.blocks.push_back(std::move(block));
    }
    // A block without its section would silently have no levels, a section
    // beyond nbat would be ignored: the cluster methods take the bath from
    // exactly one blev section per block.
    if (f.ctrl.method / 10 == 3) {
        int sections = 0;
        // A fresh count over the whole file, independent of the loop above, which stops looking
        // after nbat blocks. The break skips the increment, so only headers found are counted.
        for (std::size_t from = 0; from < records.size(); ++sections) {
            const Section h = zivazo::open_section(std::span<Record>(records).subspan(from), "<section=blev", "<section=", "ok");
            if (!h.present()) break;
            from += z(h.istart);
        }
        if (sections != f.clus.nbat)
            refuse("CLUS", "nbat = " + std::to_string(f.clus.nbat),
                   "the file holds " + std::to_string(sections) +
                       " <section=blev>; give one blev section per bath block and nbat their number");
    }
    const int nx = norb2 + b.Nhyb;
    b.clusterFillingAllowed.assign(z(nx + 1), 0);
    const long n0 = nearest(f.shel.fill);
    // Marks the cluster fillings within nfluc of the rounded mean. A filling of 5 with nfluc = 1
    // allows 4, 5 and 6; the loop bounds cut the window at 0 and nx.
    for (int n = 0; n <= nx; ++n)
        if (n >= n0 - f.shel.nfluc && n <= n0 + f.shel.nfluc) b.clusterFillingAllowed[z(n)] = 1;
    b.bathFillingAllowed.assign(z(b.Nhyb + 1), 0);
    for (int n = 0; n <= nx; ++n) {
        if (!b.clusterFillingAllowed[z(n)]) continue;
        // A bath filling is allowed when some allowed cluster filling is reached with an allowed
        // shell filling. For n = 5 and shell fillings 3 and 4 these are 2 and 1. Shell fillings
        // beyond the end of FillWindow count as not allowed.
        for (int sfill = 0; sfill <= norb2; ++sfill)
            if (z(sfill) < f.shel.FillWindow.size() && f.shel.FillWindow[z(sfill)] && n - sfill >= 0 && n - sfill <= b.Nhyb)
                b.bathFillingAllowed[z(n - sfill)] = 1;
    }
    b.hybridization.assign(z(norb2) * z(b.Nhyb), 0.0);
    int k = 0;
    // k numbers the bath levels through all blocks, so that energy[k] and column k of the
    // hybridization belong to the same level. Within a block the norb2 values of level j stand
    // together.
    for (const BathBlock& blk : b.blocks)
        for (int j = 0; j < blk.ndeg; ++j, ++k) {
            b.energy.push_back(blk.ebat[z(j)]);
            for (int i = 0; i < norb2; ++i) b.hybridization[z(i) + z(norb2) * z(k)] = blk.vhyb[z(j * norb2 + i)];
        }
    // Acts on the joined matrix, so it has to come after every block has been copied in.
    if (b.Nhyb > 0) harmonics::LIB_TRANSCUB(norb2, -f.shel.kcrd, b.Nhyb, 0, b.hybridization);
}

// The section is optional: without it densityGiven stays false and both lists stay empty. Once it
// is present, a bad count or point stops the run.
void RAT_READRAT_RDEN(std::vector<Record>& records, RatFile& f) {
    f.densityGiven = false;
    f.rdenX.clear();
    f.rdenY.clear();
    Section s = open(records, "rden", "! DENSITY");
    if (!s.present()) return;
    int n = -1;
    // The length test comes first, so that the second record is touched only when it exists.
    if (s.nsec < 2 || !kernels::read_first_int(s.sect[1], n))
        refuse("RDEN", line_name(s.sect[0], s.istart), "the second line must give the number of points");
    // The spline onto the atom's mesh needs four points.
    if (n + 1 < 4) refuse("RDEN", line_name(s.sect[1], s.istart + 1), "at least 4 density points (count " + std::to_string(n) + ")");
    if (s.nsec - 2 < n + 1)
        refuse("RDEN", line_name(s.sect[1], s.istart + 1),
               "the count promises " + std::to_string(n + 1) + " points, the section holds " + std::to_string(s.nsec - 2) +
                   " lines");
    for (int i = 0; i <= n; ++i) {
        const Record& rec = s.sect[z(i + 2)];
        std::array<double, 2> xy{};
        if (kernels::read_values(rec, std::span<double>(xy)) != kernels::ListStatus::ok)
            refuse("RDEN", line_name(rec, s.istart + i + 2), "a radius and a density");
        f.rdenX.push_back(xy[0]);
        f.rdenY.push_back(xy[1]);
    }
    // Set only after every point has been read.
    f.densityGiven = true;
}

namespace {

// "3d5/2" in columns 2 to 6 of a nine-column name field.
std::string orbital_name(const ConfOrbital& o) {
    static const char kL[] = "spdfghik";
    // An l without a letter in the table gives a question mark. The result is nine columns wide
    // because numbers_of blanks just these columns when the file is read again.
    std::string name = std::to_string(o.n) + (o.l >= 0 && o.l < 8 ? std::string(1, kL[o.l]) : std::string("?")) +
                       std::to_string(o.twoJ) + "/2";
    return padded(" " + name, 9);
}

void copy_section(const std::vector<Record>& records, std::size_t start, std::string_view head,
                  std::vector<std::string>& out, std::size_t* next = nullptr) {
    // Opening a section needs records it may change, so the search works on a copy and the
    // caller's list stays as it is.
    std::vector<Record> tail(records.begin() + static_cast<std::ptrdiff_t>(std::min(start, records.size())), records.end());
    const Section s = zivazo::open_section(std::span<Record>(tail), head, "<section=", "ok");
    // Hands back the place just behind the header found, from which the caller looks for the next
    // section of the same name. When there is none, it is the end of the records, which ends the
    // caller's loop.
    if (next) *next = s.present() ? start + z(s.istart) : records.size();
    // Trailing blanks are cut. For a wholly blank record the search gives npos, npos + 1 wraps to
    // 0, and an empty line is kept.
    for (int k = 0; k < s.nsec; ++k) out.push_back(s.sect[z(k)].substr(0, s.sect[z(k)].find_last_not_of(' ') + 1));
}

}  // namespace

// Reads ratPath afresh, so it copies the settings as they stand on disk, not as f holds them.
// f.slater needs a row for each orbital of f.conf, and rho at least as many values as r.
void RAT_WRITERAT(const std::string& ratPath, const std::string& outPath, const RatFile& f, std::span<const double> r,
                  std::span<const double> rho) {
    const std::vector<Record> records = zivazo::read_records(ratPath);
    std::vector<std::string> out;
    out.push_back(records.empty() ? std::string(" <FILE=RATFILE,INPUT=MODERN>")
                                  : records[0].substr(0, records[0].find_last_not_of(' ') + 1));
    out.push_back(std::string(52, '*'));
    copy_section(records, 0, "<section=ctrl", out);
    {
        std::vector<Record> copy = records;
        // The mesh settings may stand under either section name; the one present is copied. The
        // test runs on a copy for the reason given in copy_section.
        const Section mesh = zivazo::open_section(copy, "mesh");
        copy_section(records, 0, mesh.present() ? "<section=mesh" : "<section=dmft", out);
    }
    copy_section(records, 0, "<section=rscf", out);
    copy_section(records, 0, "<section=shel", out);
    copy_section(records, 0, "<section=clus", out);
    std::size_t start = 0;
    for (int b = 0; b < f.clus.nbat && start < records.size(); ++b) copy_section(records, start, "<section=blev", out, &start);
    out.push_back(" <Section=CONF>              ! CONFIGURATION:");
    // This title line is the second record, which the conf reader skips; without it the first
    // orbital would be lost on the next read.
    out.push_back("! Orbital   n  l  j    # el.      Levels(Ry)   " + f.ctrl.rtitle);
    for (const ConfOrbital& o : f.conf)
        out.push_back(orbital_name(o) + " " + std::to_string(o.n) + "  " + std::to_string(o.l) + "  " +
                      std::to_string(o.twoJ) + "/2 " + zivazo::real_item_text(o.occupation) + " " +
                      zivazo::real_item_text(o.level));
    out.push_back(" <Section=SLAT>              ! SLATER INTEGRALS:");
    out.push_back("! Orbital   F0(Ry)       F2(Ry)       F4(Ry)       F6(Ry)");
    for (std::size_t i = 0; i < f.conf.size(); ++i) {
        std::string line = orbital_name(f.conf[i]);
        // Writes l + 1 integrals, the number the slat reader expects for this orbital.
        for (int k = 0; k <= f.conf[i].l; ++k) line += " " + zivazo::real_item_text(f.slater[i][z(k)]);
        out.push_back(line);
    }
    // With an empty r the density section is left out, and a later read then reports no density
    // given.
    if (!r.empty()) {
        out.push_back(" <Section=RDEN>              ! DENSITY:");
        // The index of the last point is written, not the number of points, to fit the reader's
        // count.
        out.push_back(" " + kernels::format_I(static_cast<long long>(r.size()) - 1, 5) + " ! # of grid points");
        for (std::size_t i = 0; i < r.size(); ++i)
            out.push_back(" " + zivazo::real_item_text(r[i]) + " " + zivazo::real_item_text(rho[i]));
    }
    std::vector<Record> written;
    for (const std::string& line : out) written.push_back(zivazo::make_record(line));
    zivazo::ALIGN_COMMENTS(outPath, written);
}

RatFile RAT_READRAT(const std::string& path) {
    if (!std::filesystem::exists(path)) engine::TERMINATE("<RATFILE> not found!");
    // Opened before the readers run, since their messages ask for the current file and line.
    zivazo::InputFileScope scope(path);
    std::vector<Record> records = zivazo::read_records(path);
    scope.set_image(records);
    if (records.empty() || !zivazo::header_flag(records[0], "input=modern"))
        engine::TERMINATE("<RATFILE> format not recognized!");
    RatFile f;
    f.path = path;
    // Writing back is the default; only overwrite=false in the header line prevents it.
    f.overwrite = !zivazo::header_flag(records[0], "overwrite=false");
    // Each reader depends on earlier ones: conf gives slat its l values, ctrl gives shel and clus
    // the method, and blev needs shel and clus. Changing the order would make a reader work with
    // defaults.
    RAT_READRAT_CTRL(records, f);
    RAT_READRAT_RSCF(records, f);
    RAT_READRAT_CONF(records, f);
    RAT_READRAT_SLAT(records, f);
    RAT_READRAT_MESH(records, f);
    RAT_READRAT_SHEL(records, f);
    RAT_READRAT_CLUS(records, f);
    RAT_READRAT_BLEV(records, f);
    RAT_READRAT_RDEN(records, f);
    if (f.ctrl.method == 10) check_ratscf_settings(f);
    if (f.ctrl.method / 10 == 2 || f.ctrl.method / 10 == 3) check_mesh_settings(f);
    // Comes last, so a file refused by any reader or check is left as it was.
    if (f.overwrite) zivazo::REWRITE_SETTINGS(path, records);
    return f;
}

}  // namespace clustersolver
