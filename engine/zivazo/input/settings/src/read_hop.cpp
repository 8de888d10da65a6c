// HOPFILE reader: frame, ctrl section, tbas sections and their coordinate
// systems, basis numbering and listing.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "calc/engine_calc.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "orbitlabels/orbit_labels.h"
#include "hopping/findirr.h"
#include "kernels/list_directed.h"
#include "harmonics/local_rotation.h"
#include "harmonics/transform.h"
#include "settings/hop_model.h"
#include "settings/hop_output.h"
#include "keyinput/input_file.h"
#include "keyinput/settings_rewrites.h"

namespace zivazo {

namespace {

// Holds what GET_STATE takes from a label. The readers below treat spin 0 as a label without spin,
// and a negative l as one that names no shell.
struct StateLabel {
    int atom = 0, spin = 0, n = 0, l = 0, m = 0;
};

// The next state label of a pair line, the text from pos up to its "|" (at
// most 30 characters); pos moves past the bar.  A missing bar or a longer
// label ends the run with the reader's syntax message.
StateLabel next_state_label(const std::string& line, std::size_t& pos, int iharm, const ComponentNames& names,
                            std::string_view syntax_error) {
    const std::size_t bar = line.find('|', pos);
    // The length is tested before the text is padded, because the resize to 30 would otherwise cut
    // a longer label silently and a different state could be read.
    if (bar == std::string::npos || bar - pos > 30) engine::TERMINATE(syntax_error);
    std::string lab = line.substr(pos, bar - pos);
    lab.resize(30, ' ');
    pos = bar + 1;
    StateLabel s;
    GET_STATE(lab, 30, s.atom, s.spin, s.n, s.l, s.m, iharm, names);
    return s;
}

// A text value as the HOPFILE readers compare it: 10 characters, lower
// case, blanks removed, then the word up to the first blank (empty when the
// ten characters hold none).
std::string hop_word(Section& s, std::string_view key, std::string_view preset, std::string_view label) {
    std::string buffer(preset);
    buffer.resize(10, ' ');
    READ_CHAR(s, key, buffer, 10, label40(label), ItemMode::update);
    std::string w = lower_without_blanks(buffer);
    w.resize(10, ' ');
    const auto blank = w.find(' ');
    return blank == std::string::npos ? std::string() : w.substr(0, blank);
}

// The word must match a table entry exactly, so an empty word from hop_word ends the run with the
// caller's message. No return follows the loop because TERMINATE does not come back.
int code_of(const std::string& word, std::initializer_list<std::pair<const char*, int>> table, const char* error) {
    for (const auto& [w, c] : table)
        if (word == w) return c;
    engine::TERMINATE(error);
}

// One table serves both input and output harmonics, which is what allows same_representation to
// compare iharm and yharm as plain numbers.
const std::initializer_list<std::pair<const char*, int>> kHarmonics = {{"cubic", 1}, {"spherical", 2}, {"spinor", 3}, {"relcub", 4}};

// Runs before the other sections: ntbs sets how many tbas sections are read, iharm how labels are
// decoded, and format how the values of a pair line are split.
void read_ctrl(std::vector<Record>& image, HopModel& m, IniSettings& ini) {
    Section s = open_section(image, "ctrl");
    put_header_label(s, "! CONTROL PARAMETERS:");
    m.scheme = code_of(hop_word(s, "scheme", "Electrons", "! Electrons/Phonons/Magnons"),
                       {{"electrons", 1}, {"phonons", 2}, {"magnons", 3}}, "<HOP_READHOP> :: Syntax error in Scheme");
    m.hopmod = code_of(hop_word(s, "hopmod", "hopp", "! Hoppings Hopp/Sign/Mult/Kint/Funk"),
                       {{"hopp", 0}, {"sign", 1}, {"mult", 2}, {"kint", 3}, {"dump", 4}, {"funk", 5}},
                       "Syntax error: SET HOPMOD in HOPFILE");
    m.hopsym = hop_word(s, "hopsym", "check", "! Symmetry checking: check/none");
    if (m.hopsym != "none" && m.hopsym != "check") engine::TERMINATE("Syntax error: SET HOPSYM in HOPFILE");
    READ_CHAR(s, "hscale", m.hscale, label40("! Hoppings Scale for Multipole Model"), ItemMode::update);
    const std::string y = hop_word(s, "yharm", "Spherical", "! Cubic/Spherical/Spinor/RelCub (output)");
    m.yharm = code_of(y, kHarmonics, "Syntax error: SET CUBIC OR SPHERICAL in HOPFILE");
    // The word read for yharm is the preset here, so yharm has to be read first. A file that
    // leaves iharm at its preset has equal input and output harmonics.
    m.iharm = code_of(hop_word(s, "iharm", y, "! Cubic/Spherical/Spinor/RelCub (input) "), kHarmonics,
                      "Syntax error: SET CUBIC OR SPHERICAL in HOPFILE");
    m.format = code_of(hop_word(s, "format", "Complex", "! Real/Complex input/output"), {{"real", 1}, {"complex", 2}},
                       "Syntax error: SET REAL OR COMPLEX in HOPFILE");
    // This goes into the shared settings, not the model, so the filling of the HOPFILE replaces
    // the one worked out from the INIFILE.
    READ_CHAR(s, "fill", ini.fill, label40("! filling"), ItemMode::update);
    READ_CHAR(s, "ntbs", m.ntbs, label40("! # of states to read"), ItemMode::update);
    READ_ERRR(s, "CTRL");
}

// Components start at 0.0 before CALC evaluates the text. The buffer has a fixed 80 characters, so
// anything beyond that is cut.
std::array<double, 3> three_expressions(const std::string& text) {
    std::string buffer = lower_without_blanks(text);
    buffer.resize(80, ' ');
    std::array<double, 3> v{};
    CALC(buffer, std::span<double>(v));
    return v;
}

double one_expression(const std::string& text) {
    std::string buffer = lower_without_blanks(text);
    buffer.resize(80, ' ');
    double v = 0.0;
    CALC(buffer, std::span<double>(&v, 1));
    return v;
}

// Reads the input frame, then the output frame, of one basis state. Both passes use the same text
// slots, so afterwards these hold the output texts; the numeric arrays are separate and keep both
// frames. A negative orb, a whole-atom state, uses the slots of shell 0.
void read_frames(Section& s, HopModel& m, const IniSettings& ini, int orb, int atom) {
    // Atom and sort numbers count from 1 while the vectors count from 0, hence the two
    // subtractions.
    const int lmaxb = ini.sorts[static_cast<std::size_t>(ini.is[static_cast<std::size_t>(atom - 1)] - 1)].lmaxb;
    const int l0 = std::max(orb, 0);
    for (const bool input : {true, false}) {
        const char* p = input ? "inp" : "out";
        // The key is the prefix plus the short name, so "sys" is read as "inpsys" in the first
        // pass and "outsys" in the second.
        auto text = [&](const char* key, int length, const char* label) {
            std::string t(static_cast<std::size_t>(length), ' ');
            READ_CHAR(s, std::string(p) + key, t, length, label40(label), ItemMode::update);
            return lower_without_blanks(t);
        };
        m.systext(l0, atom) = text("sys", 10, "! global/local coordinate system");
        m.axistext(l0, atom) = text("axis", 80, "! rotational axe");
        m.angletext(l0, atom) = text("angle", 80, "! rotational angle");
        m.invtext(l0, atom) = text("inv", 10, "! apply inversion after rotation");
        m.spntext(l0, atom) = text("spn", 10, input ? "! spinor rotations to local axis" : "! spinor rotations to local system");
        const std::string& sys = m.systext(l0, atom);
        const std::string& spn = m.spntext(l0, atom);
        // With a single spin channel a local spin frame is refused in either pass.
        if (ini.nspin == 1 && spn.substr(0, 5) == "local")
            engine::TERMINATE(input ? "<READHOP> :: Set InpSpn to global for NSPIN=1" : "<READHOP> :: Set OutSpn to global for NSPIN=1");
        // If neither the orbital nor the spin system is local, axis and angle are not evaluated
        // and the arrays keep what they held: axis (0, 0, 1), angle 0 and flags 0 from the reset
        // in read_tbas, unless an earlier section of this atom changed them.
        if (sys.substr(0, 5) != "local" && spn.substr(0, 5) != "local") continue;
        const auto axis = three_expressions(m.axistext(l0, atom));
        const double angle = one_expression(m.angletext(l0, atom));
        // Only the first letter counts, and a text starting with neither letter leaves the value
        // alone. The inversion maps n to 0 and y to 1, the two systems map g to 0 and l to 1.
        auto flag = [](const std::string& t, char zero, char one, double& v) {
            if (!t.empty() && t[0] == zero) v = 0.0;
            if (!t.empty() && t[0] == one) v = 1.0;
        };
        // The frame goes to every shell of the atom up to its lmaxb, also when the state names one
        // shell. Among several sections of one atom, the last one with a local frame therefore
        // sets the axis and angle of them all.
        for (int l = 0; l <= lmaxb; ++l) {
            (input ? m.inpaxisv : m.outaxisv)(l, atom) = axis;
            (input ? m.inpanglev : m.outanglev)(l, atom) = angle;
            flag(m.invtext(l0, atom), 'n', 'y', (input ? m.inpinvv : m.outinvv)(l, atom));
            flag(sys, 'g', 'l', (input ? m.inpsysv : m.outsysv)(l, atom));
            flag(spn, 'g', 'l', (input ? m.inpspnv : m.outspnv)(l, atom));
        }
    }
}

// Arrays are reset first, then one tbas section per state fills them, and the orbitals are
// numbered at the end. Since numbering waits for the last section, it does not depend on the order
// in which the file lists the states.
void read_tbas(std::vector<Record>& image, HopModel& m, const IniSettings& ini) {
    const int lmx = ini.sizes.lmaxb_max;
    const int natom = ini.natom;
    // In inbasis 0 means outside the basis and -1 inside; later code tests only for nonzero.
    m.inbasis.reset(lmx, natom, 0);
    m.sortbasis.assign(static_cast<std::size_t>(ini.nsort), std::vector<bool>(static_cast<std::size_t>(lmx + 1), false));
    m.mq.reset(lmx, natom, 0);
    for (auto* a : {&m.alsc, &m.bmag, &m.borb, &m.prls, &m.inpanglev, &m.outanglev, &m.inpinvv, &m.outinvv, &m.inpsysv, &m.outsysv,
                    &m.inpspnv, &m.outspnv})
        a->reset(lmx, natom, 0.0);
    m.axext.reset(lmx, natom, {0.0, 0.0, 0.0});
    m.inpaxisv.reset(lmx, natom, {0.0, 0.0, 1.0});
    m.outaxisv.reset(lmx, natom, {0.0, 0.0, 1.0});
    for (auto* t : {&m.systext, &m.invtext, &m.spntext, &m.axistext, &m.angletext}) t->reset(lmx, natom, std::string());
    m.aspin.assign(static_cast<std::size_t>(std::max(natom, 0)), {0.0, 0.0, 0.0});
    const ComponentNames names = make_component_names();

    std::size_t from = 0;
    for (int k = 1; k <= m.ntbs; ++k) {
        // Each search covers the records after the previous tbas header. Without this the same
        // first section would be found for each state.
        std::span<Record> rest = from < image.size() ? std::span<Record>(image).subspan(from) : std::span<Record>();
        Section s = open_section(rest, "<section=tbas", "<section=", "ok");
        // istart counts from 1 within the remaining records, so adding it moves past the header: a
        // header in the 12th remaining record advances from by 12, and the next search begins at
        // the record below it.
        if (s.present()) from += static_cast<std::size_t>(s.istart);
        put_header_label(s, "! TIGHT-BINDING BASIS:");
        std::string label(20, ' ');
        READ_CHAR(s, "hstate", label, 20, label40("! tb-state"), ItemMode::update);
        std::string lab = lower_without_blanks(label);
        lab.resize(20, ' ');
        // These start values stand for parts the label does not give. The l = -1 is used below as
        // the sign of a whole-atom state.
        int atom = 0, spin = 0, n = -1, l = -1, mm = -100;
        GET_STATE(lab, 20, atom, spin, n, l, mm, m.iharm, names);
        // Both atom checks must precede the lookup in ini.is, which subtracts 1 and would
        // otherwise leave the vector.
        if (atom < 1) engine::TERMINATE("<READHOP>:WRONG POINTER TO HSTATE:IHATOM");
        if (atom > natom) engine::TERMINATE("<READHOP>:WRONG POINTER TO HSTATE:IHATOM.GT.NATOM");
        if (l > lmx) engine::TERMINATE("<READHOP>:WRONG POINTER TO HSTATE:IHORB.GT.LMAXB");
        const int sort = ini.is[static_cast<std::size_t>(atom - 1)];
        const int lmaxb = ini.sorts[static_cast<std::size_t>(sort - 1)].lmaxb;
        // A whole-atom state keeps its per-shell values on the s shell.
        const int l0 = std::max(l, 0);
        // The assignment yields a reference to the element, so one expression zeroes the slot and
        // hands the same slot to READ_CHAR. The next three lines work alike.
        READ_CHAR(s, "alsc", m.alsc(l0, atom) = 0.0, label40("! On-site spin-orbit coupling"), ItemMode::update);
        READ_CHAR(s, "bmag", m.bmag(l0, atom) = 0.0, label40("! External magnetic field"), ItemMode::update);
        READ_CHAR(s, "borb", m.borb(l0, atom) = 0.0, label40("! External orbital  field"), ItemMode::update);
        READ_CHAR(s, "prls", m.prls(l0, atom) = 0.0, label40("! External field via Peierls substitute"), ItemMode::update);
        auto vector_key = [&](const char* key, const char* lab40) {
            std::string t(40, ' ');
            const ItemFlags f = READ_CHAR(s, key, t, 40, label40(lab40), ItemMode::update);
            // A vector comes back only when the item was set and carries neither the hash nor the
            // ask flag; in other cases the caller keeps its default direction.
            return f.set && !f.hash && !f.ask ? std::optional<std::array<double, 3>>(three_expressions(t)) : std::nullopt;
        };
        m.axext(l0, atom) = {0.0, 0.0, 1.0};
        if (auto v = vector_key("axext", "! external magnetic field direction")) {
            const double len = std::sqrt((*v)[0] * (*v)[0] + (*v)[1] * (*v)[1] + (*v)[2] * (*v)[2]);
            // The direction is scaled to unit length, so (3, 0, 4) becomes (0.6, 0, 0.8). A vector
            // of almost zero length is stored as it is, since dividing by its length would give
            // NaN or huge numbers.
            if (len > 1e-10)
                for (double& x : *v) x /= len;
            m.axext(l0, atom) = *v;
        }
        // With norbs equal to 1 the direction goes back to z whatever was read. The override
        // follows the read, so the item is still processed.
        if (ini.norbs == 1) m.axext(l0, atom) = {0.0, 0.0, 1.0};
        // Spins are held per atom, not per shell, so a further section for the same atom starts
        // again from z. Unlike the field direction, a spin that is read is not normalised.
        m.aspin[static_cast<std::size_t>(atom - 1)] = {0.0, 0.0, 1.0};
        if (auto v = vector_key("aspin", "! Spins for computing magnons")) m.aspin[static_cast<std::size_t>(atom - 1)] = *v;
        const auto& sp = m.aspin[static_cast<std::size_t>(atom - 1)];
        // A vanishing spin is refused only under scheme 3, the magnons; the other schemes let it
        // pass.
        if (std::sqrt(sp[0] * sp[0] + sp[1] * sp[1] + sp[2] * sp[2]) <= 1e-10 && m.scheme == 3)
            engine::TERMINATE("<READHOP>: SPINS NOT SET IN HOPFILE");
        // Phonons and magnons accept only states with l = 1 and n = 0, in a run with one spin
        // channel and norbs equal to 1.
        if (m.scheme == 2 || m.scheme == 3) {
            if (l != 1) engine::TERMINATE("<READHOP>:WRONG POINTER TO HSTATE:IHORB.NE.1");
            if (n != 0) engine::TERMINATE("<READHOP>:WRONG POINTER TO HSTATE:MQ.NE.0");
            if (ini.nspin >= 2) engine::TERMINATE("<READHOP>:NSPIN SHOULD BE SET TO 1 IN INIFILE");
            if (ini.norbs >= 2) engine::TERMINATE("<READHOP>:NORBS SHOULD BE SET TO 1 IN INIFILE");
        }
        // A label without a shell puts every shell of the atom up to its sort's lmaxb into the
        // basis. mq is set only in the other branch, where a definite shell is named.
        if (l < 0) {
            for (int ll = 0; ll <= lmaxb; ++ll) {
                m.inbasis(ll, atom) = -1;
                m.sortbasis[static_cast<std::size_t>(sort - 1)][static_cast<std::size_t>(ll)] = true;
            }
        } else {
            m.inbasis(l, atom) = -1;
            m.sortbasis[static_cast<std::size_t>(sort - 1)][static_cast<std::size_t>(l)] = true;
            m.mq(l, atom) = n;
        }
        read_frames(s, m, ini, l, atom);
        READ_ERRR(s, "TBAS");
    }

    m.ntb = 0;
    // Shells outside the basis, and those above a sort's own lmaxb, keep index 0. Orbital numbers
    // start at 1, so 0 cannot be mistaken for one.
    m.tbindex.assign(static_cast<std::size_t>(std::max(natom, 0)), std::vector<int>(static_cast<std::size_t>((lmx + 1) * (lmx + 1)), 0));
    for (int a = 1; a <= natom; ++a) {
        const int lmaxb = ini.sorts[static_cast<std::size_t>(ini.is[static_cast<std::size_t>(a - 1)] - 1)].lmaxb;
        for (int l = 0; l <= lmaxb; ++l)
            for (int k = 1; k <= 2 * l + 1; ++k)
                m.tbindex[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(l * l + k - 1)] = m.inbasis(l, a) ? ++m.ntb : 0;
    }
}


int sort_lmaxb(const IniSettings& ini, int atom) {
    return ini.sorts[static_cast<std::size_t>(ini.is[static_cast<std::size_t>(atom - 1)] - 1)].lmaxb;
}

// Gathers what the symmetry analysis needs; input_frames chooses between the frames the blocks are
// stored in and those of the output.
hopping::FindIrrModel findirr_model(const HopModel& m, const IniSettings& ini, const HopContext& ctx, bool input_frames) {
    hopping::FindIrrModel f;
    f.natom = ini.natom;
    f.sort_of_atom = ini.is;
    for (const auto& so : ini.sorts) {
        f.lmax_of_sort.push_back(so.lmaxb);
        f.sort_names.push_back(so.name);
    }
    // This lambda and the next hold a reference to m, so the returned model must not be used after
    // m is gone. They also see later changes of m.
    f.inbasis = [&m](int l, int atom) { return m.inbasis(l, atom) != 0; };
    f.frame = [&m, input_frames](int l, int atom) {
        hopping::LocalFrame fr;
        fr.axis = input_frames ? m.inpaxisv(l, atom) : m.outaxisv(l, atom);
        fr.angle = input_frames ? m.inpanglev(l, atom) : m.outanglev(l, atom);
        fr.inversion = input_frames ? m.inpinvv(l, atom) : m.outinvv(l, atom);
        fr.kind = input_frames ? m.inpsysv(l, atom) : m.outsysv(l, atom);
        fr.spin = input_frames ? m.inpspnv(l, atom) : m.outspnv(l, atom);
        return fr;
    };
    f.scheme = m.scheme;
    f.clusters = ctx.clusters;
    f.igatom = ctx.igatom;
    f.rotation = ctx.rotation;
    f.rotations = ctx.rotations;
    return f;
}

void block_passes(HopModel& m, const HopContext& ctx);

// Reads the listed hoppings, collects the shell pairs they belong to, has FindIRR analyse them and
// lets block_passes fill in the symmetry images. ctx.clusters must be set, and read_tbas must have
// run because inbasis decides which labels are accepted.
void read_hopp(std::vector<Record>& image, HopModel& m, const IniSettings& ini, const HopContext& ctx) {
    const lattice::ClusterTables& env = *ctx.clusters;
    hopping::HoppingArrays& h = m.hop;
    h.allocate(ini.sizes.lmaxb_max, ini.natom, env.NENVMAX, ini.nspin, ini.norbs);
    // The on-site overlap is 1 in every spin channel unless a line says
    // otherwise (a second channel left at 0 would be normalised by 1/sqrt(0)).
    for (int a = 1; a <= ini.natom; ++a)
        for (int l = 0; l <= sort_lmaxb(ini, a); ++l)
            for (int k = l * l + 1; k <= (l + 1) * (l + 1); ++k)
                for (int sp = 1; sp <= ini.nspin; ++sp) h.overlaps[h.at(k, k, a, 0, sp, 1)] = 1.0;

    Section s = open_section(image, "hopp");
    put_header_label(s, "! TIGHT-BINDING PARAMETERS:");
    h.nhop = 0;
    READ_CHAR(s, "nhop", h.nhop, label40("! # of parameters"), ItemMode::update);
    // A positive count takes the hoppings from the lines below (1), zero leaves the lists to
    // FindIRR (2), and a negative count gives 0, which skips both the analysis and the block
    // passes.
    h.hopsource = h.nhop >= 1 ? 1 : (h.nhop == 0 ? 2 : 0);
    h.hopkey.clear();
    h.blockkey.clear();
    const ComponentNames names = make_component_names();
    if (h.hopsource == 1) {
        const std::size_t t = static_cast<std::size_t>(s.istart);  // 1-based header record
        for (int k = 1; k <= h.nhop; ++k) {
            // Two records separate the section header from the first parameter line: with the
            // header in record 40, line k = 1 is record 43. The sum counts from 1, hence the
            // comparison with image.size() and the index rec - 1.
            const std::size_t rec = t + 2 + static_cast<std::size_t>(k);  // 1-based
            if (!s.present() || rec > image.size()) engine::TERMINATE("<<READHOP>:: CANNOT READ TB-PARAMETERS");
            std::string line = lower_without_blanks(image[rec - 1]);
            line.resize(RECORD_WIDTH, ' ');
            std::size_t pos = 0;
            auto [a1, s1, n1, l1, m1] = next_state_label(line, pos, m.iharm, names, "<READHOP>: WRONG Syntax");
            auto [a2, s2, n2, l2, m2] = next_state_label(line, pos, m.iharm, names, "<READHOP>: WRONG Syntax");
            // The vector may be the last field of the line; without a closing bar it runs to the
            // end and the text for the values stays empty.
            std::size_t bar = line.find('|', pos);
            if (bar == std::string::npos) bar = line.size();
            std::string vtext = line.substr(pos, bar - pos);
            vtext.resize(80, ' ');
            std::array<double, 3> v{};
            CALC(vtext, std::span<double>(v));
            // The second and third components are scaled before any comparison with RLOC or RENV.
            // With btoa = 1.5 a written vector (0, 1, 0) becomes (0, 1.5, 0), and its reach is
            // 1.5.
            v[1] *= ctx.btoa;
            v[2] *= ctx.ctoa;
            // Only the from-atom is checked here, as it indexes the tables next. The to-atom is
            // taken from the neighbour table further down.
            if (a1 < 1 || a1 > ini.natom) engine::TERMINATE("<READHOP>:WRONG POINTER TO HSTATE:IHATOM");
            const int sort = ini.is[static_cast<std::size_t>(a1 - 1)];
            const double rloc = env.RLOC[static_cast<std::size_t>(sort - 1)];
            const double reach = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (reach > rloc) {
                // The bond and the radius that takes it in: the hopping's
                // vector is looked up among the atom's neighbours within rloc.
                std::string name = static_cast<std::size_t>(sort - 1) < ini.sorts.size()
                                       ? ini.sorts[static_cast<std::size_t>(sort - 1)].name
                                       : std::string();
                // For a name made only of blanks find_last_not_of returns npos, and adding 1 wraps
                // to 0, so the whole name is erased.
                name.erase(name.find_last_not_of(' ') + 1);
                const auto f = [](double x) {
                    std::string t = kernels::format_F(x, 14, 6);
                    return t.erase(0, t.find_first_not_of(' '));
                };
                engine::TERMINATE("<REDORB> RLOC IS TOO SMALL: hopping " + std::to_string(k) + " of the HOPFILE, from atom " +
                                  std::to_string(a1) + " to (" + f(v[0]) + "," + f(v[1]) + "," + f(v[2]) +
                                  "), reaches " + f(reach) + " beyond rloc = " + f(rloc) + " of sort " + name +
                                  " (INIFILE): rloc must be at least " + f(reach));
            }
            // With sign -1 this is the squared distance between p and q; with +1 it is the squared
            // distance between p and -q, used to find the opposite bond.
            auto dist2 = [](const std::array<double, 3>& p, const std::array<double, 3>& q, double sign) {
                return std::pow(p[0] + sign * q[0], 2) + std::pow(p[1] + sign * q[1], 2) + std::pow(p[2] + sign * q[2], 2);
            };
            int ienv = -1;
            // The search includes entry 0, the place of the on-site terms. The limit of 1e-4
            // applies to a squared distance, so a written vector may miss the neighbour by up to
            // 0.01.
            for (int e = 0; e <= env.NENV[static_cast<std::size_t>(a1 - 1)] && ienv < 0; ++e)
                if (dist2(v, env.RENV[static_cast<std::size_t>(a1 - 1)][static_cast<std::size_t>(e)], -1.0) <= 1e-4) ienv = e;
            if (ienv < 0) engine::TERMINATE("<REDORB>: CANNOT FIND <TO IENV>");
            // The to-atom follows from the bond vector, not from the label: the atom number
            // decoded for the second state is replaced by the one in the neighbour table.
            a2 = env.IATENV[static_cast<std::size_t>(a1 - 1)][static_cast<std::size_t>(ienv)];
            int iconj = -1;
            // Looks in the neighbour list of the second atom for the bond leading back, at -v. The
            // match is tighter than above, 1e-5 squared or about 0.003.
            for (int e = 0; e <= env.NENV[static_cast<std::size_t>(a2 - 1)] && iconj < 0; ++e)
                if (dist2(env.RENV[static_cast<std::size_t>(a2 - 1)][static_cast<std::size_t>(e)], v, 1.0) <= 1e-5) iconj = e;
            if (iconj < 0) engine::TERMINATE("<REDORB> WRONG CONJUGATION");
            std::string rest = bar < line.size() ? line.substr(bar + 1) : std::string();
            // The remaining bars become blanks, so the value and its overlap can be read as one
            // list of two items.
            for (char& c : rest)
                if (c == '|') c = ' ';
            std::array<cplx, 2> val{};
            // In the real format two plain numbers are read and get zero imaginary parts;
            // otherwise the same two places hold complex values.
            if (m.format == 1) {
                std::array<double, 2> r{};
                if (kernels::read_values(rest, std::span<double>(r)) != kernels::ListStatus::ok)
                    engine::TERMINATE("<READHOP>: CANNOT READ THE VALUES OF TB-PARAMETER LINE " + std::to_string(k));
                val = {cplx(r[0]), cplx(r[1])};
            } else if (kernels::read_values(rest, std::span<cplx>(val)) != kernels::ListStatus::ok) {
                engine::TERMINATE("<READHOP>: CANNOT READ THE VALUES OF TB-PARAMETER LINE " + std::to_string(k));
            }
            // A NaN went on into the band problem (an eigensolver failure
            // naming no file) and back into the rewritten file.
            for (const cplx& x : val)
                if (!std::isfinite(x.real()) || !std::isfinite(x.imag()))
                    engine::TERMINATE("HOPFILE " + current_input_file() + ", tb-parameter line " + std::to_string(k) +
                                      ": \"" + trimmed(rest) + "\" holds a value that is not a finite number.");
            // Both orbitals must be single components of basis shells before
            // anything is stored: a label without a component (or of a shell
            // outside the arrays) would address the hopping arrays out of range.
            const int lmx = ini.sizes.lmaxb_max;
            if (l1 < 0 || l2 < 0 || l1 > lmx || l2 > lmx || !m.inbasis(l1, a1) || !m.inbasis(l2, a2))
                engine::TERMINATE("<HOP_READHOP> :: HSTATE NOT IN THE BASIS!");
            if (m1 < -l1 || m1 > l1 || m2 < -l2 || m2 > l2) engine::TERMINATE("<READHOP>: WRONG Syntax");
            // Components count from 1 across the shells: l = 1, m = -1 gives 2 and l = 2, m = 2
            // gives 9. The range check on m above keeps the index inside its own shell.
            const int lm1 = l1 * (l1 + 1) + m1 + 1, lm2 = l2 * (l2 + 1) + m2 + 1;
            const int atom1 = a1;  // a lambda cannot take a structured binding in every compiler
            auto put = [&](int lma, int lmb, int e, int sp, int blk, cplx en, cplx ov) {
                h.hoppings[h.at(lma, lmb, atom1, e, sp, blk)] = en;
                h.overlaps[h.at(lma, lmb, atom1, e, sp, blk)] = ov;
            };
            int spin = 0, block = 0, flag = 0;
            // A line without spins applies to both channels, so it is stored for spin 1 and for
            // spin nspin. With nspin = 1 these are the same slot, written twice with equal values.
            if (s1 == 0 && s2 == 0) {
                put(lm1, lm2, ienv, 1, 1, val[0], val[1]);
                put(lm1, lm2, ienv, ini.nspin, 1, val[0], val[1]);
                spin = ini.nspin, block = 1, flag = 0;
            } else if (s1 == s2) {
                // With one spin channel a line for spin 2 is folded onto channel 1.
                spin = std::min(s1, ini.nspin), block = 1, flag = 1;
                put(lm1, lm2, ienv, spin, 1, val[0], val[1]);
            } else if (s1 < s2) {
                spin = 1, block = ini.norbs, flag = 1;
                put(lm1, lm2, ienv, 1, ini.norbs, val[0], val[1]);
                // An on-site element between two spins also needs its Hermitian partner: orbitals
                // swapped, value conjugated and stored under the other spin. For spins 1 and 2
                // with nspin = norbs = 2 the line goes to spin 1, block 2 and its partner to spin
                // 2, block 2.
                if (ienv == 0) put(lm2, lm1, 0, ini.nspin, ini.norbs, std::conj(val[0]), std::conj(val[1]));
            } else if (s2 > 0) {
                spin = ini.nspin, block = ini.norbs, flag = 1;
                put(lm1, lm2, ienv, ini.nspin, ini.norbs, val[0], val[1]);
                if (ienv == 0) put(lm2, lm1, 0, 1, ini.norbs, std::conj(val[0]), std::conj(val[1]));
            } else {
                // A spin-resolved from-state with a spin-free to-state has no place.
                engine::TERMINATE("<READHOP>: WRONG Syntax");
            }
            // The field order matters to the loop below, which takes l1, l2, the first atom and
            // the neighbour index from positions 2, 6, 0 and 8.
            h.hopkey.push_back({a1, n1, l1, m1, a2, n2, l2, m2, ienv, iconj, spin, block, flag});
        }
        for (const auto& key : h.hopkey) {
            const hopping::BlockKey b{key[2], key[6], key[0], key[8]};
            // Several lines can belong to one pair of shells on one bond. The block is listed
            // once, in order of first appearance, so block_passes does not transform it
            // repeatedly.
            if (std::find(h.blockkey.begin(), h.blockkey.end(), b) == h.blockkey.end()) h.blockkey.push_back(b);
        }
    }
    // The analysis must precede the block passes, which walk h.blockkey: when no lines were read
    // that list is still empty here, and only FindIRR can fill it.
    if (h.hopsource == 1 || h.hopsource == 2) {
        const hopping::FindIrrModel f = findirr_model(m, ini, ctx, true);
        hopping::FindIRR(m.iharm, f, h, true, h.hopsource == 1 ? 1 : 2);
    }
    if (h.hopsource == 1 || h.hopsource == 2) block_passes(m, ctx);
}

// The block passes: every listed block to the reference harmonics and the
// global frame, then rotated by every operation into its symmetry-equivalent
// places (back in the input harmonics and frames), with the reverse hopping.
void block_passes(HopModel& m, const HopContext& ctx) {
    hopping::HoppingArrays& h = m.hop;
    const lattice::ClusterTables& env = *ctx.clusters;
    auto envatom = [&](int e, int a) { return env.IATENV[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(e)]; };
    // Writes a block back into the large array. Block 1 couples equal spins; the second block
    // couples spin s to nspin - s + 1, that is 1 to 2 and 2 to 1.
    auto put_back = [&](const SpinBlock& b, std::vector<cplx>& arr, int l1, int l2, int atom, int ienv) {
        for (int blk = 1; blk <= h.norbs; ++blk)
            for (int s = 1; s <= h.nspin; ++s) {
                const int s2 = blk == 1 ? s : h.nspin - s + 1;
                for (int m1 = -l1; m1 <= l1; ++m1)
                    for (int m2 = -l2; m2 <= l2; ++m2)
                        arr[h.at(l1 * (l1 + 1) + m1 + 1, l2 * (l2 + 1) + m2 + 1, atom, ienv, s, blk)] = const_cast<SpinBlock&>(b)(s, m1, s2, m2);
            }
    };
    // Passes 1 and 2: reference harmonics, global frame.
    for (const hopping::BlockKey& key : h.blockkey) {
        const int l1 = key[0], l2 = key[1], a1 = key[2], ienv = key[3], a2 = envatom(ienv, a1);
        // The listed pairs are used only if both shells are in the basis, as the second atom is
        // known only after the neighbour lookup.
        if (!m.inbasis(l1, a1) || !m.inbasis(l2, a2)) continue;
        std::vector<cplx> r1, r2;
        std::array<cplx, 4> u1{}, u2{};
        shell_frames(m, l1, a1, false, r1, u1);
        shell_frames(m, l2, a2, false, r2, u2);
        for (auto* arr : {&h.hoppings, &h.overlaps}) {
            SpinBlock b = gather_block(h, *arr, l1, l2, a1, ienv, false);
            // The dimensions cover two spins times 2l + 1 components, 6 for p and 10 for d. The
            // harmonics code is negative on the way to the reference harmonics and positive in
            // pass 3 on the way back.
            harmonics::LIB_TRANSCUB(2 * (2 * l1 + 1), -m.iharm, 2 * (2 * l2 + 1), -m.iharm, b.v);
            // The rotation writes to a separate array because it still reads b.v while producing
            // its result.
            std::vector<cplx> g(b.v.size());
            harmonics::LIB_LLBLKROT2(g, b.v, l1, l2, r1, r2, u1, u2, h.nspin, h.norbs);
            b.v = g;
            // The result overwrites the input-frame values in place, so this loop has to finish
            // for all blocks before pass 3 reads any of them as reference-frame data.
            put_back(b, *arr, l1, l2, a1, ienv);
        }
    }
    // Pass 3: symmetry images and reverse hoppings.
    const auto& rot = *ctx.rotations;
    for (const hopping::BlockKey& key : h.blockkey) {
        const int l1 = key[0], l2 = key[1], a1 = key[2], ienv = key[3];
        // Both blocks are copied before the loop over operations. An operation that maps the bond
        // onto itself writes its image back to this very slot, and reading the slot again would
        // rotate data already back in the input frames.
        const SpinBlock e0 = gather_block(h, h.hoppings, l1, l2, a1, ienv, false), o0 = gather_block(h, h.overlaps, l1, l2, a1, ienv, false);
        for (std::size_t g = 0; g < ctx.rotation.size(); ++g) {
            // The operation takes atom a1 to ap and its neighbour ienv to entry ep of ap; the
            // second atom of the image bond is then read from the table, not rotated separately.
            const int ap = ctx.igatom[g][static_cast<std::size_t>(a1 - 1)];
            const int ep = env.IGENV[g][static_cast<std::size_t>(a1 - 1)][static_cast<std::size_t>(ienv)];
            const int bp = envatom(ep, ap);
            const lattice::Vec3& v = env.RENV[static_cast<std::size_t>(ap - 1)][static_cast<std::size_t>(ep)];
            // The reverse bond is found by position, as the entry of bp whose vector cancels v,
            // because the numbering of neighbours differs from atom to atom.
            int iconj = -1;
            for (int e = 0; e <= env.NENV[static_cast<std::size_t>(bp - 1)] && iconj < 0; ++e) {
                const lattice::Vec3& q = env.RENV[static_cast<std::size_t>(bp - 1)][static_cast<std::size_t>(e)];
                if (std::pow(q[0] + v[0], 2) + std::pow(q[1] + v[1], 2) + std::pow(q[2] + v[2], 2) <= 1e-5) iconj = e;
            }
            if (iconj < 0) engine::TERMINATE("<READHOP> WRONG CONJUGATION");
            const int hrot = ctx.rotation[g];
            const auto d = rot.u(hrot);
            // Without spin-orbit coupling spin and orbital rotate apart and the
            // spin blocks keep their places: a spin rotation entering a
            // spin-diagonal block would only scale it by |U(1,1)|^2.
            static const std::array<cplx, 4> unit{cplx(1.0), cplx(0.0), cplx(0.0), cplx(1.0)};
            // The unit matrix is static since the span only refers to it and does not hold a copy.
            const std::span<const cplx, 4> us = h.norbs == 1 ? std::span<const cplx, 4>(unit) : rot.uspin(hrot);
            std::vector<cplx> r1, r2;
            std::array<cplx, 4> u1{}, u2{};
            shell_frames(m, l1, ap, false, r1, u1);
            shell_frames(m, l2, bp, false, r2, u2);
            for (int which = 0; which < 2; ++which) {
                // Every operation starts from a fresh copy of the reference block, so rotations do
                // not accumulate.
                SpinBlock b = which == 0 ? e0 : o0;
                std::vector<cplx> t(b.v.size()), t2(b.v.size());
                // The first rotation applies the symmetry operation, with the same matrix for both
                // shells. The second goes into the local frames of the image atoms, which can
                // differ between the two, so r1 and r2 belong to ap and bp and not to the original
                // atoms.
                harmonics::LIB_LLBLKROT1(t, b.v, l1, l2, d, d, us, us, h.nspin, h.norbs);
                harmonics::LIB_LLBLKROT1(t2, t, l1, l2, r1, r2, u1, u2, h.nspin, h.norbs);
                b.v = t2;
                harmonics::LIB_TRANSCUB(2 * (2 * l1 + 1), m.iharm, 2 * (2 * l2 + 1), m.iharm, b.v);
                std::vector<cplx>& arr = which == 0 ? h.hoppings : h.overlaps;
                put_back(b, arr, l1, l2, ap, ep);
                for (int blk = 1; blk <= h.norbs; ++blk)
                    for (int s = 1; s <= h.nspin; ++s) {
                        const int s2 = blk == 1 ? s : h.nspin - s + 1;
                        const int srev = blk == 1 ? s : h.nspin + 1 - s;
                        for (int m1 = -l1; m1 <= l1; ++m1)
                            for (int m2 = -l2; m2 <= l2; ++m2)
                                arr[h.at(l2 * (l2 + 1) + m2 + 1, l1 * (l1 + 1) + m1 + 1, bp, iconj, srev, blk)] = std::conj(b(s, m1, s2, m2));
                    }
            }
        }
    }
}

// Reads matrix elements given as formulas of the wave vector. In any other hopping mode it returns
// at once, leaving the section unread and the function arrays unfilled.
void read_funk(std::vector<Record>& image, HopModel& m, const IniSettings& ini) {
    if (m.hopmod != 5) return;
    const int lmx = ini.sizes.lmaxb_max;
    m.funk_nlm = (lmx + 1) * (lmx + 1);
    m.funk_natom = ini.natom;
    m.funk_nspin = ini.nspin;
    m.funk_norbs = ini.norbs;
    // The last factor 2 holds the real and the imaginary part as separate texts. The factors are
    // widened before multiplying, so the product is not formed in int.
    const std::size_t n = static_cast<std::size_t>(m.funk_nlm) * static_cast<std::size_t>(m.funk_nlm) * static_cast<std::size_t>(ini.natom) *
                          static_cast<std::size_t>(ini.natom) * static_cast<std::size_t>(ini.nspin) * static_cast<std::size_t>(ini.norbs) * 2;
    m.funkenergy.assign(n, std::string(50, ' '));
    m.funkoverlap = m.funkenergy;
    Section s = open_section(image, "funk");
    put_header_label(s, "! FUNCTIONS OF WAVE VECTOR K");
    int nfun = 0;
    READ_CHAR(s, "nfun", nfun, label40("! # of matrix elements"), ItemMode::update);
    const ComponentNames names = make_component_names();
    const std::size_t t = static_cast<std::size_t>(s.istart);
    for (int k = 1; k <= nfun; ++k) {
        const std::size_t rec = t + 2 + static_cast<std::size_t>(k);
        if (!s.present() || rec > image.size()) engine::TERMINATE("<<READHOP>:: CANNOT READ FUNCTIONS OF K");
        std::string line = lower_without_blanks(image[rec - 1]);
        std::size_t pos = 0;
        auto [a1, s1, n1, l1, m1] = next_state_label(line, pos, m.iharm, names, "<HOP_READHOP> :: WRONG Syntax");
        auto [a2, s2, n2, l2, m2] = next_state_label(line, pos, m.iharm, names, "<HOP_READHOP> :: WRONG Syntax");
        const std::size_t bar = line.find('|', pos);
        if (bar == std::string::npos) engine::TERMINATE("<HOP_READHOP> :: WRONG Syntax");
        // The energy is the text between the second and third bar, and the overlap is all that
        // follows the third.
        const std::string energy = line.substr(pos, bar - pos), overlap = line.substr(bar + 1);
        if (energy.size() > 50) engine::TERMINATE("<HOP_READHOP> :: Too long string!");
        if (overlap.size() > 50) engine::TERMINATE("<<HOP_READHOP> :: Too long string!");
        if (energy.empty() || overlap.empty()) engine::TERMINATE("<HOP_READHOP> :: Too short string!");
        // In the real format the whole text is the real part and "0.0" is supplied as the
        // imaginary one, so that both formats fill two parts.
        auto split = [&](const std::string& text) -> std::array<std::string, 2> {
            if (m.format != 2) return {text, "0.0"};
            const auto open = text.find('(');
            // A failed search hands npos on to the next step, so the single test on close also
            // covers an absent bracket or comma.
            const auto comma = open == std::string::npos ? open : text.find(',', open);
            const auto close = comma == std::string::npos ? comma : text.find(')', comma);
            if (close == std::string::npos) engine::TERMINATE("<HOP_READHOP> :: WRONG Syntax");
            return {text.substr(open + 1, comma - open - 1), text.substr(comma + 1, close - comma - 1)};
        };
        const auto e = split(energy), o = split(overlap);
        // Here no bond vector is given, so both atoms come from the labels and both need a range
        // check before inbasis is asked.
        if (a1 < 1 || a1 > ini.natom || a2 < 1 || a2 > ini.natom || l1 < 0 || l2 < 0 || l1 > lmx || l2 > lmx || !m.inbasis(l1, a1) ||
            !m.inbasis(l2, a2))
            engine::TERMINATE("<HOP_READHOP> :: HSTATE NOT IN THE BASIS!");
        if (m1 < -l1 || m1 > l1 || m2 < -l2 || m2 > l2) engine::TERMINATE("<HOP_READHOP> :: WRONG Syntax");
        const int lm1 = l1 * (l1 + 1) + m1 + 1, lm2 = l2 * (l2 + 1) + m2 + 1;
        const int atom1 = a1, atom2 = a2;  // a lambda cannot take a structured binding in every compiler
        // Stores both parts of energy and overlap for one spin channel, padded to the 50
        // characters the arrays were filled with.
        auto store = [&](int spin, int block) {
            for (int part = 1; part <= 2; ++part) {
                std::string et = e[static_cast<std::size_t>(part - 1)], ot = o[static_cast<std::size_t>(part - 1)];
                et.resize(50, ' ');
                ot.resize(50, ' ');
                m.funkenergy[m.funk_index(lm1, atom1, lm2, atom2, spin, block, part)] = et;
                m.funkoverlap[m.funk_index(lm1, atom1, lm2, atom2, spin, block, part)] = ot;
            }
        };
        // The channels are chosen as in read_hopp, but no conjugate partner is stored for a
        // spin-mixing element.
        if (s1 == 0 && s2 == 0) {
            store(1, 1);
            store(ini.nspin, 1);
        } else if (s1 == s2) {
            store(std::min(s1, ini.nspin), 1);
        } else if (s1 < s2) {
            store(1, ini.norbs);
        } else if (s2 > 0) {
            store(ini.nspin, ini.norbs);
        } else {
            engine::TERMINATE("<HOP_READHOP> :: WRONG Syntax");
        }
    }
    Section cons = open_subsection(s, "cons");
    int ncon = 0;
    READ_CHAR(cons, "ncon", ncon, label40("! # of constants"), ItemMode::update);
    // Five places are added for the built-in variables, and a negative count is taken as 0, so the
    // arrays have at least five entries.
    m.nfunvar = std::max(ncon, 0) + 5;
    m.funknames.assign(static_cast<std::size_t>(m.nfunvar), std::string(10, ' '));
    m.funklengths.assign(static_cast<std::size_t>(m.nfunvar), 0);
    m.funkvalues.assign(static_cast<std::size_t>(m.nfunvar), 0.0);
    std::string context(60, ' ');
    READ_CHAR(cons, "context(:)", context, 60, label40("! Constants notations"), ItemMode::update);
    context = lower_without_blanks(context);
    if (ncon >= 1) {
        // The number of commas must agree with ncon, so "t,tp,u" needs ncon = 3. This check makes
        // sure that each find in the loop below meets a comma.
        const auto commas = static_cast<int>(std::count(context.begin(), context.end(), ','));
        if (commas != ncon - 1) engine::TERMINATE("<HOP_READHOP>:: # of \",\" mismatch in ConText!");
        std::size_t start = 0;
        for (int i = 0; i < ncon; ++i) {
            // The last name has no comma after it and runs to the end of the text.
            const std::size_t end = i + 1 < ncon ? context.find(',', start) : context.size();
            const std::string name = context.substr(start, end - start);
            if (name.size() > 10) engine::TERMINATE("<HOP_READHOP>:: ConText is too long!");
            if (name.empty()) engine::TERMINATE("<HOP_READHOP>:: Wrong syntax in ConText!");
            m.funknames[static_cast<std::size_t>(i)] = name + std::string(10 - name.size(), ' ');
            m.funklengths[static_cast<std::size_t>(i)] = static_cast<int>(name.size());
            start = end + 1;
        }
        // Only the first ncon values are offered to the reader, which keeps it away from the
        // places of the built-in variables.
        READ_CHAR(cons, "convals(:)", std::span<double>(m.funkvalues).first(static_cast<std::size_t>(ncon)), label40("! Constants values"),
                  ItemMode::update);
    }
    const char* builtin[] = {"kx", "ky", "kz", "ak", "pi"};
    for (int i = 0; i < 5; ++i) {
        // The built-in names follow the user's constants: with ncon = 3, kx has index 3 and pi
        // index 7. Only pi gets its value here; the other four start at 0.
        const auto k = static_cast<std::size_t>(std::max(ncon, 0) + i);
        m.funknames[k] = std::string(builtin[i]) + std::string(8, ' ');
        m.funklengths[k] = 2;
        m.funkvalues[k] = i == 4 ? 3.141592653589793 : 0.0;
    }
    std::string units = "auto";
    units.resize(10, ' ');
    READ_CHAR(s, "units", units, 10, label40("! Units for k-vectors: unit/real(2pi/a)"), ItemMode::update);
    // Four letters are compared, so a longer word beginning with unit or real is accepted too, and
    // auto means the same as unit.
    units = lower_without_blanks(units).substr(0, 4);
    if (units == "auto" || units == "unit")
        m.kunits = 1;
    else if (units == "real")
        m.kunits = 2;
    else {
        m.kunits = -1;
        engine::TERMINATE("<HOP_READHOP> :: Wrong input for Units");
    }
}

void list_basis(const HopModel& m, const IniSettings& ini) {
    std::size_t width = ini.nsort == 0 ? 1 : 4;
    for (const auto& so : ini.sorts) {
        const auto end = so.tag.find_last_not_of(' ');
        // The tag column is as wide as the longest tag without trailing blanks, with a minimum of
        // 4, or 1 when there are no sorts.
        width = std::max(width, end == std::string::npos ? std::size_t(0) : end + 1);
    }
    engine::write_line(" Tight-binding basis set::   ,total # =" + kernels::format_I(m.ntb, 6));
    const std::string letters = "spdf";
    for (int a = 1; a <= ini.natom; ++a) {
        const SortSettings& so = ini.sorts[static_cast<std::size_t>(ini.is[static_cast<std::size_t>(a - 1)] - 1)];
        std::string tag = so.tag;
        tag.resize(width, ' ');
        for (int l = 0; l <= so.lmaxb; ++l)
            if (m.inbasis(l, a))
                engine::write_line(" " + std::string(1, l < 4 ? letters[static_cast<std::size_t>(l)] : '?') + "-electrons " + tag + "#" +
                                   kernels::format_I(a, 4));
    }
}

// Tells whether the output harmonics and frames agree with the input ones. A single difference
// beyond 1e-10 in a basis shell is enough for false; shells outside the basis are skipped, as
// their frames affect no stored block.
bool same_representation(const HopModel& m, const IniSettings& ini) {
    if (m.iharm != m.yharm) return false;
    auto differs = [](double x, double y) { return std::abs(x - y) > 1e-10; };
    for (int a = 1; a <= ini.natom; ++a) {
        const int lmaxb = ini.sorts[static_cast<std::size_t>(ini.is[static_cast<std::size_t>(a - 1)] - 1)].lmaxb;
        for (int l = 0; l <= lmaxb; ++l) {
            if (!m.inbasis(l, a)) continue;
            for (int k = 0; k < 3; ++k)
                if (differs(m.inpaxisv(l, a)[static_cast<std::size_t>(k)], m.outaxisv(l, a)[static_cast<std::size_t>(k)])) return false;
            if (differs(m.inpanglev(l, a), m.outanglev(l, a)) || differs(m.inpinvv(l, a), m.outinvv(l, a)) ||
                differs(m.inpspnv(l, a), m.outspnv(l, a)))
                return false;
        }
    }
    return true;
}

}  // namespace

// The model is built in a local object and moved to the caller near the end, so a return for an
// unused HOPFILE leaves it unchanged. The settings are different: read_ctrl writes the filling
// straight into ini.
void HOP_READHOP(HopModel& model, IniSettings& ini, const HopContext& ctx) {
    if (!ctx.in_use) return;
    if (!std::filesystem::exists(ctx.path)) {
        engine::write_line(" HOPFILE " + ctx.path + " is not there.");
        engine::TERMINATE("<HOP_READHOP> :: HOPFILE MUST EXIST!");
    }
    if (ctx.nenvmax == -1) engine::TERMINATE("<HOP_READHOP> :: CLUSTER SIZE CANNOT BE ZERO!");
    const InputFileScope scope(ctx.path);
    std::vector<Record> image = read_records(ctx.path);
    // The header is compared in a lower-case copy, so its spelling may vary, and the image keeps
    // the original record for the rewrite.
    std::string first = image.empty() ? std::string() : image[0];
    for (char& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int kind = 0;
    // The scan stops at the first format word that starts within the leading 80 characters, so if
    // both words occur the earlier one decides.
    for (std::size_t i = 0; i < 80 && i < first.size() && kind == 0; ++i) {
        if (first.compare(i, 13, "input=classic") == 0) kind = 2;
        else if (first.compare(i, 12, "input=modern") == 0) kind = 1;
    }
    if (kind == 2) engine::TERMINATE("<READHOP>: CLASSIC INPUT NOT SUPPORTED");
    if (kind == 0) engine::TERMINATE("<HOPFILE> format not recognized!");
    const bool overwrite = !header_flag(image[0], "overwrite=false");
    HopModel m;
    // The order is fixed: read_tbas needs ntbs and the harmonics from the ctrl section, and both
    // hopping readers need the basis that read_tbas marks.
    read_ctrl(image, m, ini);
    read_tbas(image, m, ini);
    // Without cluster tables no neighbours can be looked up, so the hopp section is passed over;
    // the functions of k do not need them and are still read.
    if (ctx.clusters) read_hopp(image, m, ini, ctx);
    read_funk(image, m, ini);
    if (overwrite) REWRITE_SETTINGS(ctx.path, image);
    list_basis(m, ini);
    m.representation_changes = !same_representation(m, ini);
    if (m.representation_changes && ctx.clusters) {
        // The list of the output representation.  The analysis runs in the
        // output frames and harmonics on blocks stored in the input ones, so
        // an element it finds forbidden there may be a true one here: it
        // works on a copy and only its lists are taken.
        const hopping::FindIrrModel f = findirr_model(m, ini, ctx, false);
        // FindIRR may change the arrays it is given, so it gets a copy; the values in m.hop stay
        // in the input representation while the three list fields are replaced.
        hopping::HoppingArrays listing = m.hop;
        hopping::FindIRR(m.yharm, f, listing, true, 2);
        m.hop.hopkey = std::move(listing.hopkey);
        m.hop.blockkey = std::move(listing.blockkey);
        m.hop.nhop = listing.nhop;
    }
    m.read = true;
    // After this move m must not be used, and the writer below therefore takes model.
    model = std::move(m);
    // Runs after the settings rewrite above and after the lists were replaced, so the writer gets
    // the output representation's lists when the two differ.
    if (overwrite && ctx.clusters) {
        WriorbContext wc{ini.natom, ini.is, {}, ctx.clusters, ctx.btoa, ctx.ctoa};
        for (const auto& so : ini.sorts) wc.sort_names.push_back(so.name);
        HOP_WRITEHOP(model, ini, wc, ctx.path, ctx.path);
    }
}

}  // namespace zivazo
