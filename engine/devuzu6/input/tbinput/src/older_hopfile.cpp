// HOPFILE of the older engine: the sections ctrl, tbas and hopp, the
// hoppings in spherical harmonics and the global frame, their completion
// over the symmetry-equivalent pairs, and the file written back.

#include "tbinput/older_hopfile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "calc/engine_calc.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/local_rotation.h"
#include "hopping/findirr.h"
#include "harmonics/rotation_blocks.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "numtext/numtext.h"
#include "orbitlabels/orbit_labels.h"
#include "settings/hop_output.h"
#include "platform/atomic_file.h"
#include "keyinput/settings_rewrites.h"

namespace devuzu6 {

namespace {

using cplx = std::complex<double>;
using zivazo::ItemMode;
using zivazo::label40;
using zivazo::Record;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Atoms count from 1 in this code, while sort_of takes them from 0; the shift is made here and at
// the other uses of sort_of.
int lmaxb_of(const zivazo::IniSettings& ini, int atom) { return ini.sorts[at(ini.sort_of(atom - 1))].lmaxb; }

// The word must match a table entry exactly, so the table holds lower-case words without blanks,
// the form word() returns. No value follows TERMINATE: the function relies on that call not
// returning.
int code_of(const std::string& word, std::initializer_list<std::pair<const char*, int>> table, std::string_view error) {
    for (const auto& [w, c] : table)
        if (word == w) return c;
    engine::TERMINATE(error);
}

std::string word(zivazo::Section& s, std::string_view key, std::string_view preset, std::string_view label) {
    // The buffer is brought to the item's width of 10 and holds the preset when READ_CHAR is
    // called. Folding afterwards lets "Bnd1" in the file, or as the preset, be compared as "bnd1".
    std::string buffer(preset);
    buffer.resize(10, ' ');
    zivazo::READ_CHAR(s, key, buffer, 10, label40(label), ItemMode::update);
    return zivazo::lower_without_blanks(buffer);
}

std::string text_item(zivazo::Section& s, std::string_view key, int width, std::string_view label) {
    // There is no preset: a buffer that stays blank returns as an empty string, which read_tbas
    // takes as no local system and WRIHOP leaves out of the file.
    std::string t(at(width), ' ');
    zivazo::READ_CHAR(s, key, t, width, label40(label), ItemMode::update);
    return zivazo::lower_without_blanks(t);
}

template <std::size_t N>
std::array<double, N> expressions(const std::string& folded) {
    // CALC gets the text at a fixed length of 80, padded or cut, and N tells it how many
    // expressions to expect: 3 for an axis or a vector, 1 for an angle. The values start from
    // zero.
    std::array<double, N> v{};
    std::string t = folded;
    t.resize(80, ' ');
    zivazo::CALC(t, std::span<double>(v));
    return v;
}

// The block of l (m = -l..l) of an l-blocked rotation: element (r, c), r and c from 0.
struct LBlock {
    int l = 0;
    std::vector<cplx> v;
    // The elements of the smaller l come first, so the block of l starts at lblock_length(l - 1)
    // and runs by columns. For l = 1, element (2, 1) lies 2 + 1 * 3 = 5 places after that start.
    cplx operator()(int r, int c) const { return v[at(harmonics::lblock_length(l - 1) + r + c * (2 * l + 1))]; }
};
LBlock frame_block(const OlderShellFrame& f, int l) {
    // The buffer has room for the blocks up to l, although callers use the last one alone through
    // operator().
    LBlock b{l, std::vector<cplx>(at(harmonics::lblock_length(l)))};
    harmonics::LIB_LROTMAT(l, f.axis, f.angle, static_cast<double>(f.inv), 1.0, b.v, static_cast<int>(b.v.size()));
    return b;
}
LBlock group_block(const harmonics::RotationData& rot, int g, int l) {
    const auto u = rot.u(g);
    // The blocks are stored by rising l, so the first lblock_length(l) elements of the operation's
    // matrix are all that LBlock needs.
    LBlock b{l, std::vector<cplx>(u.begin(), u.begin() + harmonics::lblock_length(l))};
    return b;
}
// The axis is left out on purpose: a rotation by angle zero is the same about every axis.
bool identity(const OlderShellFrame& f) { return f.angle == 0.0 && f.inv == 0; }

// The (2l1+1) x (2l2+1) block of an array at (atom, ienv, spin, block), by columns.
using Block = std::vector<cplx>;
Block gather(const hopping::HoppingArrays& h, const std::vector<cplx>& a, int l1, int l2, int atom, int ienv, int s, int k) {
    // With i = m + l the array index l(l+1) + m + 1 becomes l*l + i + 1. For l = 2, i = 0 means m
    // = -2 and index 5, which is 2 * 3 - 2 + 1.
    const int n1 = 2 * l1 + 1, n2 = 2 * l2 + 1;
    Block b(at(n1 * n2));
    for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j) b[at(i + n1 * j)] = a[h.at(l1 * l1 + i + 1, l2 * l2 + j + 1, atom, ienv, s, k)];
    return b;
}
void scatter(const hopping::HoppingArrays& h, std::vector<cplx>& a, const Block& b, int l1, int l2, int atom, int ienv, int s, int k) {
    // The same layout as in gather, written the other way, so a block taken by gather and returned
    // here with the same arguments lands on its own elements.
    const int n1 = 2 * l1 + 1, n2 = 2 * l2 + 1;
    for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j) a[h.at(l1 * l1 + i + 1, l2 * l2 + j + 1, atom, ienv, s, k)] = b[at(i + n1 * j)];
}
// L X R with L (n1 x n1) and R (n2 x n2) given as element functions.
template <class Left, class Right>
Block sandwich(const Block& x, int l1, int l2, Left left, Right right) {
    const int n1 = 2 * l1 + 1, n2 = 2 * l2 + 1;
    // The result goes into a block of its own because every element needs the whole of x; this
    // also lets callers write x = sandwich(x, ...). The work grows as n1^2 n2^2, 625 terms for two
    // d shells. Callers put transposes and conjugates into the element functions.
    Block y(x.size(), cplx{});
    for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j) {
            cplx s{};
            for (int a = 0; a < n1; ++a)
                for (int b = 0; b < n2; ++b) s += left(i, a) * x[at(a + n1 * b)] * right(b, j);
            y[at(i + n1 * j)] = s;
        }
    return y;
}

const std::vector<kernels::Complex>& table(bool to_cubic) {
    // Each table is filled once, at the first call of this function, and lives until the program
    // ends, so the returned reference stays valid. The two directions have different index
    // functions, used in U and T.
    static const std::vector<kernels::Complex> s2c = [] {
        std::vector<kernels::Complex> v(kernels::trans_table_size);
        kernels::LIB_SPH2CUB(v);
        return v;
    }();
    static const std::vector<kernels::Complex> c2s = [] {
        std::vector<kernels::Complex> v(kernels::trans_table_size);
        kernels::LIB_CUB2SPH(v);
        return v;
    }();
    return to_cubic ? s2c : c2s;
}
// U(p, m): Y(l, m) in the p-th cubic harmonic; T(m, p) = conj U(p, m).  r, c from 0.
cplx U(int l, int p, int m) { return table(true)[at(kernels::trans_index(p + 1, m - l, l))]; }
// Here p and m count from 0 and are shifted for the table: l = 1, m = 0, p = 0 asks for m = -1 and
// the first cubic harmonic.
cplx T(int l, int m, int p) { return table(false)[at(kernels::inv_trans_index(m - l, p + 1, l))]; }

// Finds the neighbour of to_atom that lies at -v, the way back along a hop with vector v. tol
// bounds the squared distance, so 1e-10 allows 1e-5 in length. Site 0 and site NENV both belong to
// the search; -1 tells the caller that there is no such site, and the callers stop on it.
int reverse_site(const lattice::ClusterTables& env, int to_atom, const lattice::Vec3& v, double tol) {
    const auto& sites = env.RENV[at(to_atom - 1)];
    for (int e = 0; e <= env.NENV[at(to_atom - 1)]; ++e) {
        const auto& q = sites[at(e)];
        if (std::pow(q[0] + v[0], 2) + std::pow(q[1] + v[1], 2) + std::pow(q[2] + v[2], 2) <= tol) return e;
    }
    return -1;
}

void read_ctrl(std::vector<Record>& records, OlderHopModel& m) {
    zivazo::Section s = zivazo::open_section(records, "ctrl");
    if (s.present()) zivazo::put_header_label(s, "! CONTROL PARAMETERS:");
    // The scheme decides whether complete_by_symmetry compares rotated elements with the lines of
    // the file; the symmetry analysis itself runs with a fixed scheme.
    m.scheme = code_of(word(s, "scheme", "Bnd1", "! Bands currenly avaiable"), {{"bnd0", 0}, {"bnd1", 1}},
                       "Syntax error: SET SCHEME in HOPFILE");
    const std::string y = word(s, "yharm", "Spherical", "! Cubic/Spherical harmonics (output)");
    m.yharm = code_of(y, {{"cubic", 1}, {"spherical", 2}}, "Syntax error: SET CUBIC OR SPHERICAL in HOPFILE");
    // The output word is the preset of the input word, so a file that names one kind of harmonics
    // in yharm and has no iharm is read in that same kind.
    m.iharm = code_of(word(s, "iharm", y, "! Cubic/Spherical harmonics (input)"), {{"cubic", 1}, {"spherical", 2}},
                      "Syntax error: SET CUBIC OR SPHERICAL in HOPFILE");
    m.format = code_of(word(s, "format", "Complex", "! Real/Complex input/output"), {{"real", 1}, {"complex", 2}},
                       "Syntax error: SET REAL OR COMPLEX in HOPFILE");
    m.fill = 0.0;
    zivazo::READ_CHAR(s, "fill", m.fill, label40("! filling"), ItemMode::update);
    // Written as a negated comparison so that a NaN, for which every comparison is false, stops
    // here together with the negative values.
    if (!(m.fill >= 0.0))
        engine::stop_in("READHOP", {"HOPFILE " + zivazo::current_input_file() + ", <SECTION=CTRL>, fill = " +
                                        zivazo::trimmed(zivazo::real_item_text(m.fill)) +
                                        ": the filling is the number of electrons per cell, 0 or more."});
    // ntbs is the number of TBAS sections read_tbas goes through; at the preset of 0 it opens none
    // and the basis stays empty.
    m.ntbs = 0;
    zivazo::READ_CHAR(s, "ntbs", m.ntbs, label40("! # of states to read"), ItemMode::update);
    zivazo::READ_ERRR(s, "CTRL");
}

void read_tbas(std::vector<Record>& records, OlderHopModel& m, const zivazo::IniSettings& ini) {
    const int lmx = ini.sizes.lmaxb_max;
    m.inbasis.reset(lmx, ini.natom, 0);
    m.nqn.reset(lmx, ini.natom, 0);
    m.inp.reset(lmx, ini.natom, OlderShellFrame{});
    m.out.reset(lmx, ini.natom, OlderShellFrame{});
    for (auto* t : {&m.systext, &m.axistext, &m.angletext, &m.invtext}) t->reset(lmx, ini.natom, std::string());
    // A second view of the basis, by sort and l: a shell is marked as soon as one atom of the sort
    // has it.
    m.inbasis_sort.assign(at(ini.nsort), std::vector<bool>(at(lmx + 1), false));
    const zivazo::ComponentNames names = zivazo::make_component_names();
    std::size_t from = 0;
    for (int k = 1; k <= m.ntbs; ++k) {
        // Each pass searches the records after the header found last. istart counts from 1 within
        // this span, so with the header as its 7th record the next search begins at the 8th;
        // without the advance each pass would open the first TBAS section again.
        std::span<Record> rest = from < records.size() ? std::span<Record>(records).subspan(from) : std::span<Record>();
        zivazo::Section s = zivazo::open_section(rest, "<section=tbas", "<section=", "ok");
        if (s.present()) {
            zivazo::put_header_label(s, "! TIGHT-BINDING BASIS:");
            from += at(s.istart);
        }
        std::string state = text_item(s, "hstate", 20, "! tb-state");
        const std::array<std::string, 4> inp{text_item(s, "inpsys", 10, "! global/local coordinate system"),
                                             text_item(s, "inpaxis", 80, "! rotational axe"),
                                             text_item(s, "inpangle", 80, "! rotational angle"),
                                             text_item(s, "inpinv", 10, "! apply inversion after rotation")};
        const std::array<std::string, 4> out{text_item(s, "outsys", 10, "! global/local coordinate system"),
                                             text_item(s, "outaxis", 80, "! rotational axe"),
                                             text_item(s, "outangle", 80, "! rotational angle"),
                                             text_item(s, "outinv", 10, "! apply inversion after rotation")};
        zivazo::READ_ERRR(s, "TBAS");
        state.resize(20, ' ');
        // These values mean "not given". An atom still at -1 after GET_STATE fails the range check
        // below, and a negative l stands for all shells of the atom.
        int atom = -1, spin = 0, n = -1, l = -1, mm = -100;
        zivazo::GET_STATE(state, 20, atom, spin, n, l, mm, m.iharm, names);
        if (atom < 1 || atom > ini.natom || l > lmx) engine::TERMINATE("<READHOP>: WRONG POINTER TO HSTATE");
        const int lmaxb = lmaxb_of(ini, atom);
        const int sort = ini.sort_of(atom - 1);
        // A label with an l selects that one shell; a label without one selects l = 0 up to the
        // atom's own lmaxb. In the second case nqn is not touched and stays 0 unless another
        // section names the shell.
        const int lo = l < 0 ? 0 : l, hi = l < 0 ? lmaxb : l;
        for (int ll = lo; ll <= hi; ++ll) {
            m.inbasis(ll, atom) = 1;
            m.inbasis_sort[at(sort)][at(ll)] = true;
            if (l >= 0) m.nqn(ll, atom) = n;
        }
        // A local system given for one state of an atom holds for all its shells.
        auto frames = [&](const std::array<std::string, 4>& t, bool input) {
            // Any other system word leaves the shells with the frame they have, at first the
            // global one: angle 0 and no inversion.
            if (t[0].substr(0, 5) != "local") return;
            const auto axis = expressions<3>(t[1]);
            const double angle = expressions<1>(t[2])[0];
            // The frame goes to every shell of the atom, named in this section or not, so of
            // several sections with a local system for one atom the last one read decides.
            for (int ll = 0; ll <= lmaxb; ++ll) {
                OlderShellFrame& f = input ? m.inp(ll, atom) : m.out(ll, atom);
                f.axis = axis;
                f.angle = angle;
                // The input side takes words that begin with n or y, while the output side needs
                // "no" or "yes" at the start. With another word inv keeps its value.
                if (t[3].rfind(input ? "n" : "no", 0) == 0) f.inv = 0;
                if (t[3].rfind(input ? "y" : "yes", 0) == 0) f.inv = 1;
            }
        };
        frames(inp, true);
        frames(out, false);
        // Unlike the frames, the texts are kept for just the shells this section names. They are
        // the output texts: WRIHOP writes them back for both the output and the input system.
        for (int ll = lo; ll <= hi; ++ll) {
            m.systext(ll, atom) = out[0];
            m.axistext(ll, atom) = out[1];
            m.angletext(ll, atom) = out[2];
            m.invtext(ll, atom) = out[3];
        }
    }
}

// The symmetry analysis of the hopping blocks in the input or the output
// systems of the shells.
hopping::FindIrrModel findirr_model(const OlderHopModel& m, const zivazo::IniSettings& ini, const OlderHopContext& ctx, bool input) {
    hopping::FindIrrModel f;
    f.older_headers = true;
    f.natom = ini.natom;
    f.sort_of_atom = ini.is;
    for (const auto& so : ini.sorts) {
        f.lmax_of_sort.push_back(so.lmaxb);
        f.sort_names.push_back(so.name);
    }
    // The two functions hold m by reference, so the model must outlive the returned object;
    // callers use it within a single FindIRR call.
    f.inbasis = [&m](int l, int atom) { return m.inbasis(l, atom) != 0; };
    f.frame = [&m, input](int l, int atom) {
        hopping::LocalFrame fr;
        const OlderShellFrame& sf = input ? m.inp(l, atom) : m.out(l, atom);
        fr.axis = sf.axis;
        fr.angle = sf.angle;
        fr.inversion = sf.inv;
        // kind is 0 for a shell in the global system and 1 for one with a rotation or an
        // inversion.
        fr.kind = identity(sf) ? 0.0 : 1.0;
        return fr;
    };
    f.scheme = 1;
    f.clusters = ctx.clusters;
    f.igatom = ctx.igatom;
    f.rotation = ctx.rotation;
    f.rotations = ctx.rotations;
    return f;
}

// The hopping list of every independent element of the representative
// blocks (the records name the shells' principal quantum numbers).
void generate_list(OlderHopModel& m, const zivazo::IniSettings& ini, const OlderHopContext& ctx, bool input) {
    // The last argument separates the two uses of FindIRR: 2 here, to make the list, and 1 in
    // read_hopp, to analyse the blocks of given lines. Harmonics and frames must come from the
    // same side, input or output.
    hopping::FindIRR(input ? m.iharm : m.yharm, findirr_model(m, ini, ctx, input), m.tb, true, 2);
    // Entries 1 and 5 are the principal quantum numbers of the FROM and TO shells, looked up by
    // the l and atom in entries 2, 0 and 6, 4.
    for (auto& r : m.tb.hopkey) {
        r[1] = m.nqn(r[2], r[0]);
        r[5] = m.nqn(r[6], r[4]);
    }
}

// REDORB and the storing of one hopping line.
void read_line(const std::string& record, int k, OlderHopModel& m, const zivazo::IniSettings& ini, const OlderHopContext& ctx,
               const zivazo::ComponentNames& names, std::vector<std::string>& outside) {
    const lattice::ClusterTables& env = *ctx.clusters;
    std::string line = record;
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t bar1 = line.find('|');
    // Each of the two labels may take up to 30 characters. With the first bar at position 21,
    // counted from 0, the second may stand at 52 at the latest.
    if (bar1 == std::string::npos || bar1 > 30) engine::TERMINATE("<READHOP>: WRONG Syntax");
    const std::size_t bar2 = line.find('|', bar1 + 1);
    if (bar2 == std::string::npos || bar2 > 30 + bar1 + 1) engine::TERMINATE("<READHOP>: WRONG Syntax");
    auto label = [&](std::size_t from, std::size_t to, int& atom, int& spin, int& n, int& l, int& mm) {
        // Blanks go before the text is padded to 30, so labels may be aligned freely in the file.
        // The start values are set anew for each label; otherwise the second would inherit what
        // the first had named.
        std::string t = zivazo::without_blanks(line.substr(from, to - from));
        t.resize(30, ' ');
        atom = -1, spin = 0, n = -1, l = -1, mm = -100;
        zivazo::GET_STATE(t, 30, atom, spin, n, l, mm, m.iharm, names);
    };
    int a1, s1, n1, l1, m1, a2, s2, n2, l2, m2;
    label(0, bar1, a1, s1, n1, l1, m1);
    label(bar1 + 1, bar2, a2, s2, n2, l2, m2);
    // A missing third bar is taken as the end of the line: the vector then runs to the end and the
    // text for the values is empty.
    const std::size_t bar3 = std::min(line.find('|', bar2 + 1), line.size());
    std::array<double, 3> v = expressions<3>(zivazo::without_blanks(line.substr(bar2 + 1, bar3 - bar2 - 1)));
    // The file gives the second and third components in units of b and c, while RENV holds all
    // three in units of a. With ctoa = 1.6 a component of 0.5 becomes 0.8; WRIORB divides by the
    // same ratios.
    v[1] *= ctx.btoa;
    v[2] *= ctx.ctoa;
    // Ends that name no orbital of the arrays cannot be stored.
    const int lmx = ini.sizes.lmaxb_max;
    if (a1 < 1 || a1 > ini.natom || l1 < 0 || l2 < 0 || l1 > lmx || l2 > lmx || m1 < -l1 || m1 > l1 || m2 < -l2 || m2 > l2)
        engine::TERMINATE("<READHOP>: WRONG Syntax");
    const double rloc = env.RLOC[at(ini.sort_of(a1 - 1))];
    // Checked ahead of the search so that a vector beyond the cluster radius of the FROM atom's
    // sort gets its own message, apart from one that merely hits no site.
    if (std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) > rloc) engine::TERMINATE("<REDORB> RLOC IS TOO SMALL");
    int ienv = -1;
    for (int e = 0; e <= env.NENV[at(a1 - 1)] && ienv < 0; ++e) {
        const auto& q = env.RENV[at(a1 - 1)][at(e)];
        // The bound is on the squared distance, so a vector may miss the site by 0.01 and still
        // match. This leaves room for rounded numbers in the file; the first site within it is
        // taken.
        if (std::pow(q[0] - v[0], 2) + std::pow(q[1] - v[1], 2) + std::pow(q[2] - v[2], 2) <= 1e-4) ienv = e;
    }
    if (ienv < 0) engine::TERMINATE("<REDORB>: CANNOT FIND <TO IENV>");
    // The vector decides which atom the hop ends on: the atom number read from the TO label is
    // replaced by that of the matched site, while its n, l, m and spin stay in use.
    a2 = env.IATENV[at(a1 - 1)][at(ienv)];
    // The reverse hop is looked for at the matched site's own vector, so a
    // vector within the tolerance of ienv finds it as well.
    const int jenv = reverse_site(env, a2, env.RENV[at(a1 - 1)][at(ienv)], 1e-10);
    if (jenv < 0) engine::TERMINATE("<REDORB> WRONG CONJUGATION");
    std::string rest = bar3 < line.size() ? line.substr(bar3 + 1) : std::string();
    // The hopping and the overlap are parted by a bar in the file; as a blank it no longer stands
    // between the two values for the list-directed read.
    std::replace(rest.begin(), rest.end(), '|', ' ');
    std::array<cplx, 2> val{};
    if (m.format == 1) {
        std::array<double, 2> r{};
        if (kernels::read_values(rest, std::span<double>(r)) != kernels::ListStatus::ok)
            engine::TERMINATE("<READHOP>: CANNOT READ THE VALUES OF HOPPING LINE " + std::to_string(k));
        // The first value is the hopping and the second the overlap; the real format gives both a
        // zero imaginary part.
        val = {cplx(r[0]), cplx(r[1])};
    } else if (kernels::read_values(rest, std::span<cplx>(val)) != kernels::ListStatus::ok) {
        engine::TERMINATE("<READHOP>: CANNOT READ THE VALUES OF HOPPING LINE " + std::to_string(k));
    }
    // A NaN hopping reaches the band energies and the Fermi search, which
    // then fails on its iteration bound; it stops here, named.
    for (const cplx& x : val)
        if (!std::isfinite(x.real()) || !std::isfinite(x.imag()))
            engine::stop_in("READHOP", {"HOPFILE " + zivazo::current_input_file() + ", hopping line " + std::to_string(k) +
                                            ": the values \"" + zivazo::trimmed(rest) + "\" hold one that is not a finite number.",
                                        "Correct the value in the file."});
    hopping::HoppingArrays& h = m.tb;
    const int i = l1 * (l1 + 1) + m1 + 1, j = l2 * (l2 + 1) + m2 + 1;
    // Stores one element of both arrays at the hop's own site. The reverse hop at jenv is not
    // filled here but in complete_by_symmetry.
    auto put = [&](int s, int blk, cplx t, cplx o) {
        h.hoppings[h.at(i, j, a1, ienv, s, blk)] = t;
        h.overlaps[h.at(i, j, a1, ienv, s, blk)] = o;
    };
    int spin = 0, block = 1;
    const int nspin = ini.nspin, norbs = ini.norbs;
    if (s1 == s2 && s1 != 0) {
        // Without spin polarisation nspin is 1, so a line marked down is stored in the single spin
        // there is.
        spin = std::min(s1, nspin);
        put(spin, 1, val[0], val[1]);
    } else if (s1 == 0 && s2 == 0) {
        // With nspin = 1 both calls write the same element; with nspin = 2 they fill up and down
        // alike.
        put(1, 1, val[0], val[1]);
        put(nspin, 1, val[0], val[1]);
        // A line for both spins is kept as one record per spin: the file
        // written back names each, and read again it fills both once more.
        if (nspin == 2) h.hopkey.push_back({a1, n1, l1, m1, a2, n2, l2, m2, ienv, jenv, 1, 1, 0});
        spin = nspin;
    } else if (s1 == 2 && s2 == 1) {
        // In the spin-flip block the spin index is that of the TO end: down to up has spin 1, up
        // to down has spin nspin. The opposite flip of the same orbital pair receives the
        // conjugate, while hopkey records the direction that the line names.
        put(1, norbs, val[0], val[1]);
        put(nspin, norbs, std::conj(val[0]), std::conj(val[1]));
        spin = 1, block = norbs;
    } else if (s2 != 0) {  // up to down, or a spin on the TO end alone
        put(nspin, norbs, val[0], val[1]);
        put(1, norbs, std::conj(val[0]), std::conj(val[1]));
        spin = nspin, block = norbs;
    } else {
        // A spin on the FROM end alone names no block.
        engine::TERMINATE("<READHOP>: WRONG Syntax");
    }
    h.hopkey.push_back({a1, n1, l1, m1, a2, n2, l2, m2, ienv, jenv, spin, block, 0});
    // A shell missing from TBAS does not stop the read. Both ends are looked at, and the messages
    // are collected so that read_hopp prints them after the last line has been read.
    for (const auto& [l, a] : {std::pair{l1, a1}, std::pair{l2, a2}})
        if (m.inbasis(l, a) == 0) {
            std::ostringstream o;
            o << " State l,iatom:: " << l << " " << a << " is not described in the section TBAS!";
            outside.push_back(o.str());
        }
}

void read_hopp(std::vector<Record>& records, OlderHopModel& m, const zivazo::IniSettings& ini, const OlderHopContext& ctx) {
    zivazo::Section s = zivazo::open_section(records, "hopp");
    if (s.present()) zivazo::put_header_label(s, "! DESCRIPTION OF HOPPINGS:");
    hopping::HoppingArrays& h = m.tb;
    int nhop = 0;
    zivazo::READ_CHAR(s, "nhop", nhop, label40("! # of hopping integrals"), ItemMode::update);
    h.nhop = nhop;
    // A positive count means lines to read and zero means a list to generate. A negative count
    // leaves source at 0, so nothing is read or generated.
    if (nhop > 0) m.source = 1;
    if (nhop == 0) m.source = 2;
    h.hopkey.clear();
    h.blockkey.clear();
    if (m.source == 2) generate_list(m, ini, ctx, true);
    if (m.source != 1 || nhop < 1) return;
    const zivazo::ComponentNames names = zivazo::make_component_names();
    std::vector<std::string> outside;
    for (int k = 1; k <= nhop; ++k) {
        // The hopping lines have fixed places: after the header come the nhop line and a title
        // line. With the header as record 20, the first hopping is record 23. A line put in
        // between would be taken for a hopping; WRIHOP_HOPP writes this same layout.
        const std::size_t rec = at(s.istart) + 2 + at(k);  // 1-based: header + 2 + k
        if (!s.present() || rec > records.size()) engine::TERMINATE("<<READHOP>:: CANNOT READ HOPPINGS");
        read_line(records[rec - 1], k, m, ini, ctx, names, outside);
    }
    for (const std::string& line : outside) engine::write_line(line);
    // The blocks the lines name, each analysed under the operations that
    // keep its pair: inputs the symmetry forbids are zeroed and the
    // dependent elements of the block completed from the given ones.
    hopping::FindIRR(m.iharm, findirr_model(m, ini, ctx, true), h, true, 1);
}

// The listed blocks from the file's harmonics and input frames to spherical
// harmonics in the global frame.
void to_working_representation(OlderHopModel& m, const lattice::ClusterTables& env) {
    hopping::HoppingArrays& h = m.tb;
    for (const auto& key : h.blockkey) {
        // Each side turns with its own atom's frame: the rows with that of atom a, the columns
        // with that of the neighbour b, which may have a different axis or angle.
        const int l1 = key[0], l2 = key[1], a = key[2], ienv = key[3], b = env.IATENV[at(a - 1)][at(ienv)];
        const LBlock d1 = frame_block(m.inp(l1, a), l1), d2 = frame_block(m.inp(l2, b), l2);
        for (int blk = 1; blk <= h.norbs; ++blk)
            for (int s = 1; s <= h.nspin; ++s)
                for (auto* arr : {&h.hoppings, &h.overlaps}) {
                    Block x = gather(h, *arr, l1, l2, a, ienv, s, blk);
                    // Cubic input is brought to spherical harmonics first, because the frame
                    // rotation that follows is given between the m components of spherical
                    // harmonics. The orders cannot be exchanged.
                    if (m.iharm == 1)
                        x = sandwich(x, l1, l2, [&](int i, int p) { return std::conj(T(l1, i, p)); }, [&](int q, int j) { return T(l2, j, q); });
                    // This is D1 X D2^H, from the local frames to the global one. WRIHOP_HOPP
                    // applies D1^H X D2 and so undoes it when the output frames are the same.
                    x = sandwich(x, l1, l2, [&](int i, int p) { return d1(i, p); }, [&](int q, int j) { return std::conj(d2(j, q)); });
                    scatter(h, *arr, x, l1, l2, a, ienv, s, blk);
                }
    }
}

// Every listed block carried by every operation to its equivalent pair,
// with the reverse hop its conjugate transpose.  With spin-orbit coupling a
// spin-dependent block turns over both spins with the operation's spin
// rotation, W^H X W with W = R (x) U; other blocks spin block by spin block
// with R alone.
void complete_by_symmetry(OlderHopModel& m, const OlderHopContext& ctx) {
    hopping::HoppingArrays& h = m.tb;
    const lattice::ClusterTables& env = *ctx.clusters;
    // Generated lists have no values from the file to compare with, so the check needs hopping
    // lines as well as the scheme "Bnd1".
    const bool check = m.source == 1 && m.scheme == 1;
    // Stores one rotated element at (ap, ep) after the check against the
    // lines, and its conjugate at the reverse hop (bp, jp) with the spins
    // exchanged.
    auto store = [&](int which, cplx value, int i, int j, int l1, int l2, int ap, int ep, int bp, int jp, int s, int blk) {
        std::vector<cplx>& arr = which == 0 ? h.hoppings : h.overlaps;
        // A reference to the stored element, which at the check still holds the line's value or
        // one left by an earlier operation.
        cplx& held = arr[h.at(l1 * l1 + i + 1, l2 * l2 + j + 1, ap, ep, s, blk)];
        if (check)
            for (const auto& r : h.hopkey)
                if (r[0] == ap && r[2] == l1 && r[3] == i - l1 && r[4] == bp && r[6] == l2 && r[7] == j - l2 && r[8] == ep &&
                    std::abs(held - value) >= 1e-4) {
                    std::ostringstream o;
                    o << " <READHOP>: ROTATED " << (which == 0 ? "TMATRIX" : "SMATRIX") << " MISMATCHES WITH INPUT: "
                      << kernels::list_directed_complex(value) << " " << kernels::list_directed_complex(held) << " "
                      << l1 * l1 + i + 1 << " " << l2 * l2 + j + 1 << " " << ap << " " << ep;
                    engine::write_line(o.str());
                    break;
                }
        held = value;
        // Reversing a hop keeps the spin in block 1 and exchanges the two spins in the spin-flip
        // block: with nspin = 2, spin 1 goes to 2 and 2 to 1.
        const int srev = blk == 1 ? s : h.nspin + 1 - s;
        arr[h.at(l2 * l2 + j + 1, l1 * l1 + i + 1, bp, jp, srev, blk)] = std::conj(value);
    };
    for (const auto& key : h.blockkey) {
        const int l1 = key[0], l2 = key[1], a = key[2], ienv = key[3];
        const int n1 = 2 * l1 + 1, n2 = 2 * l2 + 1;
        const bool spinor = h.spin_dependent_block(l1, l2, a, ienv);
        // The block over both spins, row (m1 + l1) + n1 (s1 - 1), column
        // (m2 + l2) + n2 (s2 - 1), by columns.
        auto spin_block = [&](const std::vector<cplx>& arr) {
            // Two spins on each side make four n1 x n2 blocks in one matrix, 60 elements for a p
            // and a d shell. column_spin gives the spin of the column for a row spin and block;
            // the same index unpacks the rotated matrix below.
            std::vector<cplx> x(static_cast<std::size_t>(4 * n1 * n2));
            for (int blk = 1; blk <= 2; ++blk)
                for (int s = 1; s <= 2; ++s)
                    for (int i = 0; i < n1; ++i)
                        for (int j = 0; j < n2; ++j)
                            x[at(i + n1 * (s - 1) + 2 * n1 * (j + n2 * (h.column_spin(s, blk) - 1)))] =
                                arr[h.at(l1 * l1 + i + 1, l2 * l2 + j + 1, a, ienv, s, blk)];
            return x;
        };
        // Copies taken before the loop over operations. store writes into the arrays, and an
        // operation can map the pair onto itself, so rotating from the arrays directly would turn
        // elements that were already turned.
        const std::vector<cplx> t2 = spinor ? spin_block(h.hoppings) : std::vector<cplx>{};
        const std::vector<cplx> o2 = spinor ? spin_block(h.overlaps) : std::vector<cplx>{};
        for (int blk = 1; blk <= h.norbs; ++blk)
            for (int s = 1; s <= h.nspin; ++s) {
                // The spinor branch stores all spins and blocks in its first pass; further passes
                // would repeat the same work.
                if (spinor && (blk != 1 || s != 1)) continue;  // all spins at once
                const Block t0 = gather(h, h.hoppings, l1, l2, a, ienv, s, blk);
                const Block o0 = gather(h, h.overlaps, l1, l2, a, ienv, s, blk);
                for (std::size_t g = 0; g < ctx.rotation.size(); ++g) {
                    // The operation carries atom a to ap and its neighbour ienv to the neighbour
                    // ep of ap. bp is the atom at that site and jp the way back from it, both
                    // needed to store the reverse hop.
                    const int ap = ctx.igatom[g][at(a - 1)];
                    const int ep = env.IGENV[g][at(a - 1)][at(ienv)];
                    const int bp = env.IATENV[at(ap - 1)][at(ep)];
                    const int jp = reverse_site(env, bp, env.RENV[at(ap - 1)][at(ep)], 1e-10);
                    if (jp < 0) engine::TERMINATE("<READHOP> WRONG CONJUGATION");
                    if (spinor) {
                        const auto d = ctx.rotations->u(ctx.rotation[g]);
                        const auto u = ctx.rotations->uspin(ctx.rotation[g]);
                        for (int which = 0; which < 2; ++which) {
                            std::vector<cplx> x(t2.size());
                            harmonics::LIB_LLBLKROT1(x, which == 0 ? t2 : o2, l1, l2, d, d, u, u, 2, 2);
                            for (int b2 = 1; b2 <= 2; ++b2)
                                for (int s2 = 1; s2 <= 2; ++s2)
                                    for (int i = 0; i < n1; ++i)
                                        for (int j = 0; j < n2; ++j)
                                            store(which, x[at(i + n1 * (s2 - 1) + 2 * n1 * (j + n2 * (h.column_spin(s2, b2) - 1)))], i, j, l1, l2,
                                                  ap, ep, bp, jp, s2, b2);
                        }
                        // The spinor block is complete for this operation, so the rotation without
                        // spin below must not run on it.
                        continue;
                    }
                    const LBlock r1 = group_block(*ctx.rotations, ctx.rotation[g], l1);
                    const LBlock r2 = group_block(*ctx.rotations, ctx.rotation[g], l2);
                    for (int which = 0; which < 2; ++which) {
                        // This is R1^H X R2 from the copied block, so every operation starts from
                        // the same values. When several reach the same pair, the last one stored
                        // remains.
                        const Block x = sandwich(which == 0 ? t0 : o0, l1, l2, [&](int i, int p) { return std::conj(r1(p, i)); },
                                                 [&](int q, int j) { return r2(q, j); });
                        for (int i = 0; i < n1; ++i)
                            for (int j = 0; j < n2; ++j) store(which, x[at(i + n1 * j)], i, j, l1, l2, ap, ep, bp, jp, s, blk);
                    }
                }
            }
    }
}

void number_basis(OlderHopModel& m, const zivazo::IniSettings& ini, const OlderHopContext& ctx) {
    const int nlm = (ini.sizes.lmaxb_max + 1) * (ini.sizes.lmaxb_max + 1);
    m.orbindex.assign(at(ini.natom), std::vector<int>(at(nlm), 0));
    // Numbers run from 1 over atoms, then l, then m; 0 marks an orbital outside the basis. For a
    // first atom with s and d but no p, s gets 1, the three p places stay 0 and d gets 2 to 6.
    m.norb = 0;
    for (int a = 1; a <= ini.natom; ++a)
        for (int l = 0; l <= lmaxb_of(ini, a); ++l)
            if (m.inbasis(l, a) != 0)
                for (int k = 0; k < 2 * l + 1; ++k) m.orbindex[at(a - 1)][at(l * l + k)] = ++m.norb;
    // The numbering above is needed by the model whether or not a listing is wanted, so the return
    // comes after it.
    if (!ctx.print) return;
    std::size_t width = 4;
    for (const auto& s : ini.sorts) width = std::max(width, zivazo::trimmed(s.name).size());
    ctx.print(" Tight-binding basis set::   ,total # =" + kernels::format_I(m.norb, 3));
    for (int a = 1; a <= ini.natom; ++a)
        for (int l = 0; l <= lmaxb_of(ini, a); ++l)
            if (m.inbasis(l, a) != 0)
                ctx.print(" " + std::string(1, "spdf"[std::min(l, 3)]) + "-electrons " +
                          zivazo::padded(zivazo::trimmed(ini.sorts[at(ini.sort_of(a - 1))].name), width) + "#" + kernels::format_I(a, 2));
}

void place(std::string& rec, int column, std::string_view text) {
    // Columns count from 1. The record grows when the text passes its end, and what stood in those
    // columns is overwritten, not shifted.
    if (rec.size() < at(column - 1) + text.size()) rec.resize(at(column - 1) + text.size(), ' ');
    rec.replace(at(column - 1), text.size(), text);
}

std::string frame_line(std::string_view head, const std::string& text, std::string_view label) {
    // Trailing blanks are cut; for a text of blanks the search returns npos, npos + 1 is 0, and
    // the result is empty.
    std::string t = text.substr(0, text.find_last_not_of(' ') + 1 == 0 ? 0 : text.find_last_not_of(' ') + 1);
    // A text of up to 18 characters leaves room for the label on the line. A longer one takes the
    // full 80 columns the item is read with, and the label is dropped.
    if (t.size() <= 18) return " " + std::string(head) + zivazo::padded(t, 18) + " " + std::string(label);
    return " " + std::string(head) + zivazo::padded(t, 80);
}

}  // namespace

std::string WRIORB(const zivazo::IniSettings& ini, const lattice::ClusterTables& env, double btoa, double ctoa, int harmonics, int format,
                   std::span<const cplx> values, int atom1, int spin1, int n1, int l1, int m1, int atom2, int spin2, int n2, int l2,
                   int m2, int ienv, bool exact) {
    if (atom1 > 999 || atom2 > 999) engine::TERMINATE("<WRIORB> # ATOMS>999 NOT ALLOWED HERE");
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v(kernels::cubnames_count);
        kernels::LIB_CUBNAMES(v);
        return v;
    }();
    const std::size_t atom_digits = std::to_string(ini.natom).size();
    auto label = [&](int atom, int spin, int n, int l, int m, int& colon) {
        std::string t = zivazo::trimmed(ini.sorts[at(ini.sort_of(atom - 1))].name) + "@" +
                        zivazo::padded(std::to_string(atom), std::max(atom_digits, std::to_string(atom).size()));
        if (spin == 1) t += "-up";
        if (spin == 2) t += "-dn";
        // The column of the "::" within the label. The bars are placed relative to it, so they
        // keep their distance from the quantum numbers whatever the length of the sort name, atom
        // number and spin.
        colon = static_cast<int>(t.size()) + 1;
        std::string name = zivazo::trimmed(names[at(kernels::cubnames_index(m, l, harmonics))]);
        name = name.substr(0, name.find(' '));
        return t + "::" + std::to_string(n) + std::string(1, "spdf"[std::min(l, 3)]) + "{" + name + "}";
    };
    auto build = [&](int digits) {
        std::string rec(150, ' ');
        int c1 = 0, c2 = 0;
        place(rec, 1, label(atom1, spin1, n1, l1, m1, c1));
        // For "Fe@1" the "::" is at column 5, so the first bar goes to 19 and the second label
        // starts at 22. Its own "::" is then at 26, the second bar at 40 and the vector at 43.
        place(rec, c1 + 14, "|");
        int colon2 = 0;
        const std::string to = label(atom2, spin2, n2, l2, m2, colon2);
        place(rec, c1 + 17, to);
        c2 = c1 + 17 + colon2 - 1;
        place(rec, c2 + 14, "|");
        const auto& v = env.RENV[at(atom1 - 1)][at(ienv)];
        // HOPFILE is read again by the next run: its numbers go at full
        // precision; the listings keep the 8-character texts.
        const auto number = [exact, digits](double x) { return exact ? zivazo::exact_real_text(x, digits) : zivazo::RELS_TO_CHAR(x, 1e-5); };
        const std::string vector = number(v[0]) + "," + number(v[1] / btoa) + "," + number(v[2] / ctoa) + "|";
        place(rec, c2 + 17, vector);
        const int bar = c2 + 17 + static_cast<int>(vector.size()) - 1;
        // Values begin two columns after the bar that closes the vector, and each further one is
        // preceded by " | ". end follows the last character written, so the record is cut there;
        // without values it ends just after the bar.
        int col = bar + 3, end = bar + 1;
        for (std::size_t k = 0; k < values.size(); ++k) {
            const std::string t = format == 1 ? number(values[k].real())
                                  : exact     ? "(" + number(values[k].real()) + "," + number(values[k].imag()) + ")"
                                              : zivazo::CMPS_TO_CHAR(values[k], 1e-5);
            if (k > 0) place(rec, col - 3, " | ");
            place(rec, col, t);
            end = col + static_cast<int>(t.size()) - 1;
            col += static_cast<int>(t.size()) + 3;
        }
        rec.resize(at(end));
        return rec;
    };
    // The exact record is handed over as a function of the number of digits, which leaves the
    // choice to fit_hopping_record; a listing record is built once.
    return exact ? zivazo::fit_hopping_record(build) : build(15);
}

std::vector<std::string> WRIHOP_HOPP(const OlderHopModel& m, const zivazo::IniSettings& ini, const OlderHopContext& ctx) {
    const hopping::HoppingArrays& h = m.tb;
    std::vector<std::string> out;
    // Needs both a count and records: without either, the file gets no HOPP section at all.
    if (h.nhop == 0 || h.hopkey.empty()) return out;
    const lattice::ClusterTables& env = *ctx.clusters;
    out.push_back(" <SECTION=HOPP>" + std::string(14, ' ') + "! HOPPINGS INTEGRALS:");
    out.push_back(" nHop = " + kernels::format_I(static_cast<long long>(h.hopkey.size()), 5) + std::string(16, ' ') + "! # of hoppings");
    out.push_back("!    <From>" + std::string(7, ' ') + "<To> the orbital via connection:" + std::string(14, ' ') + "<Energy>" +
                  std::string(3, ' ') + "<Overlap>");
    for (const auto& r : h.hopkey) {
        const int a = r[0], n1 = r[1], l1 = r[2], m1 = r[3], b = r[4], n2 = r[5], l2 = r[6], m2 = r[7], ienv = r[8], spin = r[10], blk = r[11];
        if (m.inbasis(l1, a) == 0 || m.inbasis(l2, b) == 0) continue;
        int sf = 0, st = 0;
        if (ini.nspin == 2) {
            // The spin index belongs to the TO end. In the spin-flip block the FROM end has the
            // other one: spin 1 is written as down to up, spin 2 as up to down, as read_line
            // stores them. Without spin polarisation both stay 0 and the labels name no spin.
            sf = blk == 1 ? spin : 3 - spin;
            st = spin;
        }
        const LBlock d1 = frame_block(m.out(l1, a), l1), d2 = frame_block(m.out(l2, b), l2);
        std::array<cplx, 2> values{};
        for (int which = 0; which < 2; ++which) {
            // The whole block is fetched for a single element because the frame and the harmonics
            // mix all m of both shells.
            Block x = gather(h, which == 0 ? h.hoppings : h.overlaps, l1, l2, a, ienv, spin, blk);
            if (which == 0) {
                // The correction belongs to the hoppings; the overlaps are written without one.
                const Block p = gather(h, h.hopaux1, l1, l2, a, ienv, spin, blk);
                for (std::size_t e = 0; e < x.size(); ++e) x[e] += p[e];
            }
            // Global to output frame first, then to cubic harmonics if wanted: the reverse order
            // of to_working_representation, again because the rotation is given in spherical
            // harmonics.
            x = sandwich(x, l1, l2, [&](int i, int p) { return std::conj(d1(p, i)); }, [&](int q, int j) { return d2(q, j); });
            if (m.yharm == 1)
                x = sandwich(x, l1, l2, [&](int i, int p) { return std::conj(U(l1, i, p)); }, [&](int q, int j) { return U(l2, j, q); });
            // Rows run over m1 and columns over m2, each from -l. For l1 = 1, m1 = 0, l2 = 2, m2 =
            // -1 the position is 1 + 3 * 1 = 4.
            values[at(which)] = x[at((m1 + l1) + (2 * l1 + 1) * (m2 + l2))];
        }
        out.push_back(" " + WRIORB(ini, env, ctx.btoa, ctx.ctoa, m.yharm, m.format, values, a, sf, n1, l1, m1, b, st, n2, l2, m2, ienv,
                                   true));
    }
    return out;
}

void WRIHOP(const OlderHopModel& m, const zivazo::IniSettings& ini, const OlderHopContext& ctx, const std::string& target) {
    // The first record must keep INPUT=MODERN without blanks around the sign: older_READHOP
    // searches for exactly that text and refuses the file without it.
    std::vector<std::string> out{" <FILE=HOPFILE,INPUT=MODERN>", std::string(52, '*'),
                                 " <SECTION=CTRL>" + std::string(14, ' ') + "! CONTROL PARAMETERS:"};
    auto word_line = [&](std::string_view head, std::string_view value, std::string_view label) {
        out.push_back(" " + std::string(head) + zivazo::padded(value, 10) + std::string(11, ' ') + std::string(label));
    };
    // Input and output get the same word because the hoppings below are written in the output
    // harmonics, and that is how the next read must take them.
    const std::string harm = m.yharm == 1 ? "cubic" : "spherical";
    word_line("Scheme=", m.scheme == 0 ? "Bnd0" : "Bnd1", "! Bnd0/Bnd1 -performing symmetry checks");
    word_line("Yharm =", harm, "! Cubic/Spherical harmonics (output)");
    word_line("Iharm =", harm, "! Cubic/Spherical harmonics (input)");
    word_line("Format=", m.format == 1 ? "real" : "complex", "! Real/Complex input/output");
    std::string fill = zivazo::exact_real_text(m.fill);
    if (fill.size() < 12) fill.insert(0, 12 - fill.size(), ' ');
    out.push_back(" Fill  =" + fill + std::string(9, ' ') + "! filling");
    // One TBAS section is written per shell, so the count is taken anew: a single section read for
    // all shells of an atom becomes several.
    int shells = 0;
    for (int a = 1; a <= ini.natom; ++a)
        for (int l = 0; l <= lmaxb_of(ini, a); ++l) shells += m.inbasis(l, a) != 0 ? 1 : 0;
    out.push_back(" Ntbs  =" + kernels::format_I(shells, 3) + std::string(18, ' ') + "! # of tight-binding states");
    const zivazo::ComponentNames names = zivazo::make_component_names();
    for (int a = 1; a <= ini.natom; ++a)
        for (int l = 0; l <= lmaxb_of(ini, a); ++l) {
            if (m.inbasis(l, a) == 0) continue;
            out.push_back(" <SECTION=TBAS>" + std::string(14, ' ') + "! TIGHT-BINDING STATES:");
            std::string label(10, ' ');
            // Spin 0 and m = -100 are the "not given" values that read_tbas starts from, so the
            // label names atom, n and l alone.
            zivazo::SET_STATE(label, 10, ini.sorts[at(ini.sort_of(a - 1))].name, a, 0, m.nqn(l, a), l, -100, m.yharm, names);
            out.push_back(" hState  =" + zivazo::padded(label, 10) + std::string(9, ' ') + "! TB state pointer");
            // The output texts go out under both names, since the hoppings written are now in the
            // output frame and that frame is the input frame of the next read. Empty texts are
            // left out.
            for (const char* p : {"Out", "Inp"}) {
                const std::string g(p);
                if (!zivazo::trimmed(m.systext(l, a)).empty())
                    out.push_back(" " + g + "Sys  =" + zivazo::padded(m.systext(l, a), 10) + std::string(9, ' ') + "! global/local coordinate system");
                if (!zivazo::trimmed(m.axistext(l, a)).empty()) out.push_back(frame_line(g + "Axis =", m.axistext(l, a), "! rotational axis"));
                if (!zivazo::trimmed(m.angletext(l, a)).empty()) out.push_back(frame_line(g + "Angle=", m.angletext(l, a), "! rotational angle"));
                if (!zivazo::trimmed(m.invtext(l, a)).empty())
                    out.push_back(" " + g + "Inv  =" + zivazo::padded(m.invtext(l, a), 10) + std::string(9, ' ') + "! apply inversion after rotation");
            }
        }
    const auto hopp = WRIHOP_HOPP(m, ini, ctx);
    out.insert(out.end(), hopp.begin(), hopp.end());
    std::string text;
    for (const auto& line : out) text += line + "\n";
    try {
        // The text is complete before the file is touched, and the replacement is atomic, so a
        // failed write leaves the former file in place.
        platform::replace_file_atomically(target, text);
    } catch (const platform::FileError& e) {
        engine::stop_in("WRIHOP", {"Cannot write the hopping file:", target, e.what(), "The file keeps its previous contents."});
    }
}

void older_READHOP(OlderHopModel& m, const zivazo::IniSettings& ini, const OlderHopContext& ctx) {
    if (!ctx.in_use) return;
    if (!std::filesystem::exists(ctx.path))
        engine::stop_in("READHOP", {"Input HOPFILE " + ctx.path, "cannot be found. Check path and", "its existence."});
    const lattice::ClusterTables& env = *ctx.clusters;
    // The hops are stored by neighbour index, so without a cluster table there is nowhere to put
    // them; this has to stop before the arrays are sized by NENVMAX.
    if (env.NENVMAX == -1)
        engine::stop_in("READHOP", {"Non-zero cluster size must be specified", "in order to deal with hopping integrals.",
                                    "Specify input keyword Rcls in INIFILE."});
    // Starts from an empty model, so nothing of an earlier read remains.
    m = OlderHopModel{};
    hopping::HoppingArrays& h = m.tb;
    h.allocate(ini.sizes.lmaxb_max, ini.natom, env.NENVMAX, ini.nspin, ini.norbs);
    // Site 0 is the atom itself: each orbital overlaps with itself by 1 in every spin. This is set
    // ahead of the lines, which may put other values over it.
    for (int a = 1; a <= ini.natom; ++a)
        for (int k = 1; k <= (lmaxb_of(ini, a) + 1) * (lmaxb_of(ini, a) + 1); ++k)
            for (int s = 1; s <= ini.nspin; ++s) h.overlaps[h.at(k, k, a, 0, s, 1)] = 1.0;
    const zivazo::InputFileScope scope(ctx.path);
    std::vector<Record> records = zivazo::read_records(ctx.path);
    bool modern = false;
    if (!records.empty()) {
        std::string first = records[0];
        for (char& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Looks at starting positions in the first 80 characters, and whichever of the two words
        // comes first decides. Blanks are not removed, so "input = modern" does not count.
        for (std::size_t j = 0; j < 80 && j < first.size(); ++j) {
            if (first.compare(j, 13, "input=classic") == 0) break;
            if (first.compare(j, 12, "input=modern") == 0) {
                modern = true;
                break;
            }
        }
    }
    if (!modern) engine::TERMINATE("<READHOP>: CLASSIC INPUT NOT SUPPORTED");
    // The order is fixed: ctrl gives ntbs and the input harmonics that the state labels need, and
    // tbas gives the shells and frames that the hopping analysis needs.
    read_ctrl(records, m);
    read_tbas(records, m, ini);
    read_hopp(records, m, ini, ctx);
    // The hopping, overlap and correction tables and the keys of the lines
    // stay for the run: their size enters the memory book once.
    if (ctx.memory) {
        // Counts 16 bytes for a complex element and 4 for an integer; a hopping line has 13
        // integers, 52 bytes, and a block key 4.
        const double bytes = 16.0 * static_cast<double>(h.hoppings.size() + h.overlaps.size() + h.hopaux1.size() + h.hopaux2.size()) +
                             4.0 * static_cast<double>(13 * h.hopkey.size() + 4 * h.blockkey.size());
        ctx.memory->add(engine::MemoryBook::megabytes(bytes), "READHOP");
    }
    zivazo::REWRITE_SETTINGS(ctx.path, records);
    // The completion multiplies by the group's rotation matrices, which act in spherical harmonics
    // and the global frame, so the blocks have to be converted first.
    to_working_representation(m, env);
    complete_by_symmetry(m, ctx);
    number_basis(m, ini, ctx);
    // Writing in another harmonics or frame takes the hopping list of the
    // output systems.
    bool changes = m.iharm != m.yharm;
    for (int a = 1; a <= ini.natom; ++a)
        for (int l = 0; l <= lmaxb_of(ini, a); ++l) {
            if (m.inbasis(l, a) == 0) continue;
            const auto& i = m.inp(l, a);
            const auto& o = m.out(l, a);
            // Axes are compared when the input frame is not the identity; for a shell without
            // rotation and inversion, a different axis text alone changes nothing.
            if (std::abs(i.angle - o.angle) > 1e-10 || i.inv != o.inv ||
                (!identity(i) && (std::abs(i.axis[0] - o.axis[0]) > 1e-10 || std::abs(i.axis[1] - o.axis[1]) > 1e-10 ||
                                  std::abs(i.axis[2] - o.axis[2]) > 1e-10)))
                changes = true;
        }
    // Symmetry-independent elements depend on the harmonics and frames, so the old list would name
    // the wrong ones. Without a change the lines of the file, or the list generated on input, are
    // kept.
    if (changes) generate_list(m, ini, ctx, false);
    m.read = true;
    // Writes over the file that was read, after the model is complete, since the hoppings are
    // taken from the arrays and not from the records.
    WRIHOP(m, ini, ctx, ctx.path);
}

}  // namespace devuzu6
