// HOPFILE output: the orbital-pair record, the hopp section in the output
// representation, and the writer of HOPFILE and the hpp file.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/local_rotation.h"
#include "harmonics/relharm.h"
#include "harmonics/rotation_blocks.h"
#include "harmonics/transform.h"
#include "kernels/fortran_format.h"
#include "kernels/specfun.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "numtext/numtext.h"
#include "settings/hop_output.h"

namespace zivazo {

namespace {

// Strips trailing blanks and leaves leading and inner ones. A text of nothing but blanks becomes
// empty, which HOP_WRITEHOP uses to recognise an item that has no value.
std::string trimmed_right(const std::string& s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Three digits are enough because orbital stops the run for atom numbers from 1000 up.
int digits(int n) { return n >= 100 ? 3 : (n >= 10 ? 2 : 1); }

// Places `text` at 1-based column `col` of the record.
void place(std::string& rec, int col, const std::string& text) {
    // The column must be at least 1, since col - 1 becomes an unsigned index. The record grows
    // with blanks when the text reaches past its end, and whatever stood in those columns is
    // overwritten.
    const auto at = static_cast<std::size_t>(col - 1);
    if (rec.size() < at + text.size()) rec.resize(at + text.size(), ' ');
    rec.replace(at, text.size(), text);
}

// Codes 1 and 2 take the name from LIB_CUBNAMES, other codes from LIB_RELLABELS under code - 2, so
// 3 becomes 1 and 4 becomes 2. With l above 3 or m outside -3 to 3 the label is empty and the
// record shows "{}".
std::string harmonic_label(int code, int l, int s, int m) {
    if (l > 3 || m < -3 || m > 3) return "";
    std::string lab;
    if (code == 1 || code == 2) {
        std::vector<std::string> names(kernels::cubnames_count);
        kernels::LIB_CUBNAMES(names);
        lab = names[static_cast<std::size_t>(kernels::cubnames_index(m, l, code))];
    } else {
        const std::vector<std::string> rel = harmonics::LIB_RELLABELS();
        // Spinless orbitals arrive with s = 0 and are looked up as spin 1.
        const auto idx = static_cast<std::size_t>(harmonics::rellab_index(m, std::max(s, 1), l, code - 2));
        if (idx < rel.size()) lab = rel[idx];
    }
    // The cut to ten characters keeps the label inside the 18 columns that WRIORB allows between
    // "::" and the following bar.
    return without_blanks(lab).substr(0, 10);
}

// One orbital label from column `col`; returns the column of its "::".
int orbital(std::string& rec, int col, const WriorbContext& c, int code, int atom, int spin, int n, int l, int m) {
    if (atom >= 1000) engine::TERMINATE("<WRIORB> # ATOMS>999 NOT ALLOWED HERE");
    const std::string name = trimmed_right(c.sort_names[static_cast<std::size_t>(c.sort_of_atom[static_cast<std::size_t>(atom - 1)] - 1)]);
    std::string text = name + "@";
    std::string number = std::to_string(atom);
    // The number is padded to the width of the largest atom number so that the "::" columns line
    // up: with natom = 12, atom 3 is written as "3" and a blank.
    number.resize(static_cast<std::size_t>(std::max(digits(c.natom), static_cast<int>(number.size()))), ' ');
    text += number;
    // Under the other codes the spin shows through the harmonic label instead, which is looked up
    // by spin.
    if ((code == 1 || code == 2) && (spin == 1 || spin == 2)) text += spin == 1 ? "-up" : "-dn";
    // Taken before "::" is appended, so it is the column of the first colon: "Ni@1" placed from
    // column 1 gives 5.
    const int colons = col + static_cast<int>(text.size());
    const std::string letters = "spdf";
    // An n outside 0 to 9 becomes "*" and an l outside 0 to 3 a blank, so the part before the
    // brace stays four characters wide.
    text += "::" + (n >= 0 && n <= 9 ? std::to_string(n) : std::string("*")) + std::string(1, l >= 0 && l <= 3 ? letters[static_cast<std::size_t>(l)] : ' ') +
            "{" + harmonic_label(code, l, spin, m) + "}";
    place(rec, col, text);
    return colons;
}

// Keeps the sign of a value and drops its size: 0.3 gives "+0.00000". Magnitudes up to 1e-5 count
// as zero and carry no sign.
std::string sign_only(double x) { return std::abs(x) <= 1e-5 ? " 0.00000" : (x > 0 ? "+0.00000" : "-0.00000"); }

// Reduces a run of blanks to one, a leading run included. This gives up the column alignment, so
// fit_hopping_record turns to it when the aligned record is too long.
std::string squeezed(const std::string& rec) {
    std::string out;
    for (char ch : rec)
        if (ch != ' ' || out.empty() || out.back() != ' ') out += ch;
    return out;
}

}  // namespace

// The 8-character texts (five decimals) are the file format of the listings;
// a HOPFILE written with them lost its digits: a bond vector
// 0.2886751345948129 came back as 0.28868 (no longer a lattice vector, and
// the Bloch phases moved), a hopping 0.022335851 as 0.02234, and a second
// run in the same folder solved another model.  Fifteen significant digits
// are the decimal precision of a double; the last bits beyond them are the
// rounding of the symmetry completion and the representation changes
// (0.5 comes back 0.5000000000000001), which all seventeen would carry into
// the file and let drift from run to run.
std::string exact_real_text(double x, int digits) {
    if (!std::isfinite(x)) return std::to_string(x);
    // Magnitudes below 1e-14 are written as plain zero, so that remainders of cancelled terms do
    // not turn into long exponent texts.
    if (!(std::abs(x) >= 1e-14)) return " 0.00000";
    char buf[64];
    // The precision of %e counts the decimals after the first digit, hence the minus one: 15
    // digits ask for 14 decimals. The value parsed back is the target that the fixed texts below
    // must reproduce.
    std::snprintf(buf, sizeof buf, "%.*e", std::clamp(digits, 1, 17) - 1, x);
    const double rounded = std::strtod(buf, nullptr);
    std::string text = buf;
    // Searches for the shortest fixed text, with at least five decimals, that reads back as the
    // rounded value. 0.022335851 matches at nine decimals, and 0.5000000000000001 rounds to 0.5
    // and matches at five. A number such as 1.23456789012345e-12 would need more than twenty
    // decimals and keeps its exponent form.
    for (int decimals = 5; decimals <= 20; ++decimals) {
        char fixed[64];
        std::snprintf(fixed, sizeof fixed, "%.*f", decimals, x);
        if (std::strtod(fixed, nullptr) == rounded) {
            text = fixed;
            break;
        }
    }
    // The blank stands where a negative number has its minus, so both signs take the same width.
    return x < 0.0 ? text : " " + text;
}

std::string WRIORB(const WriorbContext& c, int code, int format, std::span<const cplx> values, int sign_switch, int atom1, int spin1,
                   int mq1, int l1, int m1, int atom2, int spin2, int mq2, int l2, int m2, int ienv) {
    // The whole record is a function of the digit count, so that fit_hopping_record can build it
    // again with fewer digits when it does not fit.
    auto build = [&](int digits) {
        std::string rec;
        const int c1 = orbital(rec, 1, c, code, atom1, spin1, mq1, l1, m1);
        // From "::" on, a label takes at most 16 characters: two colons, n, l, two braces and ten
        // for the name. The bar 18 columns on therefore leaves it intact. With c1 = 5 the bar
        // stands in column 23 and the second label starts in column 26.
        place(rec, c1 + 18, "|");
        const int c2 = orbital(rec, c1 + 21, c, code, atom2, spin2, mq2, l2, m2);
        place(rec, c2 + 18, "|");
        // Atom numbers count from 1 and are shifted here, while ienv is used as a 0-based index as
        // it stands.
        const lattice::Vec3& v = c.clusters->RENV[static_cast<std::size_t>(atom1 - 1)][static_cast<std::size_t>(ienv)];
        const auto real_text = [&c, digits](double x) { return c.exact ? exact_real_text(x, digits) : RELS_TO_CHAR(x, 1e-5); };
        // The first component is written as stored, the second and third are divided by btoa and
        // ctoa.
        place(rec, c2 + 21, real_text(v[0]) + "," + real_text(v[1] / c.btoa) + "," + real_text(v[2] / c.ctoa) + "|");
        // Exact vectors may be longer than the 8 characters a component: the
        // values then start two columns after the vector's "|".
        const int bar = static_cast<int>(rec.size());
        int length = bar - 1;
        // Any other format ends the record after the vector and its bar, without values.
        if (format != 1 && format != 2) return rec.substr(0, static_cast<std::size_t>(bar + 2));
        // With 8-character components the vector, two commas and the bar take 27 columns, c2 + 21
        // to c2 + 47, so bar + 3 equals c2 + 50 and both choices agree. Longer components push the
        // values to the right instead of being overwritten by them.
        int col = std::max(c2 + 50, bar + 3);
        // With sign_switch 1 the first value, the hopping, is reduced to its sign, while the
        // values after it are still written in full. Format 1 writes real parts and drops the
        // imaginary ones; format 2 writes complex pairs.
        for (std::size_t k = 0; k < values.size(); ++k) {
            std::string text;
            if (format == 1)
                text = (k == 0 && sign_switch == 1) ? sign_only(values[k].real()) : real_text(values[k].real());
            else if (k == 0 && sign_switch == 1)
                text = "(" + sign_only(values[k].real()) + "," + sign_only(values[k].imag()) + ")";
            else
                text = c.exact ? "(" + real_text(values[k].real()) + "," + real_text(values[k].imag()) + ")"
                               : CMPS_TO_CHAR(values[k], 1e-5);
            place(rec, col, text);
            length = col + static_cast<int>(text.size()) - 1;
            col += static_cast<int>(text.size()) + 3;
            // The separator fills the three columns that col has just skipped, so the next value
            // starts right behind it. No separator follows the last value.
            if (k + 1 < values.size()) place(rec, length + 1, " | ");
        }
        rec.resize(static_cast<std::size_t>(length));
        return rec;
    };
    // Without exact the digit count has no influence, because RELS_TO_CHAR writes the numbers, and
    // the record length is not checked.
    return c.exact ? fit_hopping_record(build) : build(15);
}

std::string fit_hopping_record(const std::function<std::string(int digits)>& build) {
    // The extra character is the blank that HOP_TRANSHOP and HOP_DUMPHOP put in front of the
    // record.
    const auto fits = [](const std::string& rec) { return rec.size() + 1 <= static_cast<std::size_t>(RECORD_WIDTH); };
    std::string rec = build(15);
    if (fits(rec)) return rec;
    // Squeezing out blanks is tried first at the full 15 digits, and precision is given up one
    // digit at a time after that, down to nine. If even that is too long the run stops, so a
    // record is not cut silently.
    for (int digits = 15; digits >= 9; --digits) {
        rec = squeezed(build(digits));
        if (fits(rec)) return rec;
    }
    engine::stop_in("WRIORB", {"The hopping line \"" + rec + "\"",
                               "needs " + std::to_string(rec.size() + 1) + " characters with nine digits a number, more than the " +
                                   std::to_string(RECORD_WIDTH) + " of a HOPFILE record."});
}

// Collects the full spin and m block of one atom pair and shell pair from the flat arrays. The
// orbital index is l(l+1) + m + 1, so a d shell covers 5 to 9. Block 1 joins equal spins and block
// 2 opposite ones: with nspin = 2, s = 1 pairs with s2 = 2. The with_aux switch adds hopaux1,
// which the callers request for hoppings and not for overlaps.
SpinBlock gather_block(const hopping::HoppingArrays& h, const std::vector<cplx>& arr, int l1, int l2, int atom, int ienv, bool with_aux) {
    SpinBlock b(l1, l2);
    for (int blk = 1; blk <= h.norbs; ++blk)
        for (int s = 1; s <= h.nspin; ++s) {
            const int s2 = blk == 1 ? s : h.nspin - s + 1;
            for (int m1 = -l1; m1 <= l1; ++m1)
                for (int m2 = -l2; m2 <= l2; ++m2) {
                    const std::size_t at = h.at(l1 * (l1 + 1) + m1 + 1, l2 * (l2 + 1) + m2 + 1, atom, ienv, s, blk);
                    b(s, m1, s2, m2) = arr[at] + (with_aux ? h.hopaux1[at] : cplx(0.0));
                }
        }
    return b;
}

// Builds the two rotations LIB_LLBLKROT1 needs for one shell, rotl for the orbital part and usp
// for the spin part, from the same axis, angle and inversion. The output switch selects the output
// or the input frame; both callers here ask for the output frame.
void shell_frames(const HopModel& m, int l, int atom, bool output, std::vector<cplx>& rotl, std::array<cplx, 4>& usp) {
    const auto axis = output ? m.outaxisv(l, atom) : m.inpaxisv(l, atom);
    const double angle = output ? m.outanglev(l, atom) : m.inpanglev(l, atom);
    const double inv = output ? m.outinvv(l, atom) : m.inpinvv(l, atom);
    const double sys = output ? m.outsysv(l, atom) : m.inpsysv(l, atom);
    const double spn = output ? m.outspnv(l, atom) : m.inpspnv(l, atom);
    rotl.assign(static_cast<std::size_t>(harmonics::lblock_length(l)), 0.0);
    harmonics::LIB_LROTMAT(l, axis, angle, inv, sys, rotl, static_cast<int>(rotl.size()));
    harmonics::LIB_YROTMAT(axis, angle, inv, spn, std::span<cplx, 4>(usp));
}

// Writes one line for each entry of hopkey whose two shells are in the basis. In a key, 0 to 3
// hold atom, n, l and m of the first orbital, 4 to 7 those of the second, 8 the connection, 10 the
// spin, 11 the spin block and 12 the spin-resolved flag.
std::vector<std::string> HOP_TRANSHOP(const HopModel& m, const WriorbContext& c) {
    const hopping::HoppingArrays& h = m.hop;
    std::vector<std::string> out;
    if (h.nhop == 0) return out;
    out.push_back(" <SECTION=HOPP>" + std::string(14, ' ') + "! TIGHT-BINDING PARAMETERS:");
    out.push_back(" nHop = " + kernels::format_I(h.nhop, 5) + std::string(16, ' ') + "! # of parameters");
    out.push_back("!    <From>" + std::string(7, ' ') + "<To> the orbital via connection:" + std::string(14, ' ') + "<Energy>" + std::string(3, ' ') + "<Overlap>");
    for (const hopping::HopKey& k : h.hopkey) {
        const int a1 = k[0], l1 = k[2], a2 = k[4], l2 = k[6], ienv = k[8];
        if (!m.inbasis(l1, a1) || !m.inbasis(l2, a2)) continue;
        // The whole block is gathered even though one element is printed, because the rotation and
        // the change of harmonics mix the m and spin components.
        SpinBlock e = gather_block(h, h.hoppings, l1, l2, a1, ienv, true), o = gather_block(h, h.overlaps, l1, l2, a1, ienv, false);
        std::vector<cplx> r1, r2;
        std::array<cplx, 4> u1{}, u2{};
        shell_frames(m, l1, a1, true, r1, u1);
        shell_frames(m, l2, a2, true, r2, u2);
        // Hopping and overlap go through the same two steps, first the rotation into a separate
        // buffer, then the change to the yharm representation in place. The dimensions count both
        // spins, 10 for a d shell.
        for (SpinBlock* b : {&e, &o}) {
            std::vector<cplx> rotated(b->v.size());
            harmonics::LIB_LLBLKROT1(rotated, b->v, l1, l2, r1, r2, u1, u2, h.nspin, h.norbs);
            b->v = rotated;
            harmonics::LIB_TRANSCUB(2 * (2 * l1 + 1), m.yharm, 2 * (2 * l2 + 1), m.yharm, b->v);
        }
        const int s1 = k[10], s2 = k[11] == 1 ? k[10] : h.nspin - k[10] + 1;
        const cplx vals[2] = {e(s1, k[3], s2, k[7]), o(s1, k[3], s2, k[7])};
        // A flag of 0 in a spin-polarised run marks a hopping common to both spins; spin 0 is then
        // passed on and the label gets no "-up" or "-dn".
        const bool spinless = h.nspin == 1 || (h.nspin == 2 && k[12] == 0);
        out.push_back(" " + WRIORB(c, m.yharm, m.format, vals, m.hopmod, a1, spinless ? 0 : s1, k[1], l1, k[3], a2, spinless ? 0 : s2, k[5], l2,
                                   k[7], ienv));
    }
    return out;
}

std::vector<std::string> HOP_DUMPHOP(const HopModel& m, const IniSettings& ini, const WriorbContext& c) {
    const hopping::HoppingArrays& h = m.hop;
    const lattice::ClusterTables& env = *c.clusters;
    // The flag of the first key stands for the whole list. With no hoppings it is 1, which writes
    // the spin components separately.
    const int flag = h.nhop <= 0 || h.hopkey.empty() ? 1 : h.hopkey[0][12];
    auto lmaxb = [&](int a) { return ini.sorts[static_cast<std::size_t>(ini.is[static_cast<std::size_t>(a - 1)] - 1)].lmaxb; };
    // Turns the stored number into the principal quantum number by adding l + 1: a stored 0 for l
    // = 2 gives 3. Schemes 2 and 3 and shells outside the table give 0.
    auto principal = [&](int l, int a) {
        if (m.scheme == 2 || m.scheme == 3) return 0;
        const auto& q = ini.valence.mqn;
        const int s = ini.is[static_cast<std::size_t>(a - 1)] - 1;
        if (l >= q.extent(0) || s >= q.extent(1) || q.extent(2) < 1 || q.extent(3) < 1) return 0;
        return q(l, s, 0, 0) + l + 1;
    };
    // This count goes into the header before the lines are made, so its loops and basis test must
    // stay in step with the writing loops below.
    long count = 0;
    for (int a = 1; a <= ini.natom; ++a)
        for (int j = 0; j <= env.NENV[static_cast<std::size_t>(a - 1)]; ++j) {
            const int b = env.IATENV[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(j)];
            for (int l1 = 0; l1 <= lmaxb(a); ++l1)
                for (int l2 = 0; l2 <= lmaxb(b); ++l2)
                    if (m.inbasis(l1, a) && m.inbasis(l2, b)) count += (2 * l1 + 1) * (2 * l2 + 1);
        }
    // With flag 0 a pair of orbitals gives one line, otherwise one for each spin combination. A
    // d-p shell pair has 15 orbital pairs, which become 60 lines with nspin = 2 and norbs = 2.
    if (flag == 1) count *= h.nspin * h.norbs;
    std::vector<std::string> out;
    out.push_back(" <SECTION=HOPP>" + std::string(14, ' ') + "! TIGHT-BINDING PARAMETERS:");
    out.push_back(" nHop = " + kernels::format_I(count, 5) + std::string(16, ' ') + "! # of parameters");
    out.push_back("!    <From>" + std::string(7, ' ') + "<To> the orbital via connection:" + std::string(14, ' ') + "<Energy>" + std::string(3, ' ') + "<Overlap>");
    for (int a = 1; a <= ini.natom; ++a)
        for (int j = 0; j <= env.NENV[static_cast<std::size_t>(a - 1)]; ++j) {
            const int b = env.IATENV[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(j)];
            for (int l1 = 0; l1 <= lmaxb(a); ++l1)
                for (int l2 = 0; l2 <= lmaxb(b); ++l2) {
                    if (!m.inbasis(l1, a) || !m.inbasis(l2, b)) continue;
                    SpinBlock e = gather_block(h, h.hoppings, l1, l2, a, j, true), o = gather_block(h, h.overlaps, l1, l2, a, j, false);
                    std::vector<cplx> r1, r2;
                    std::array<cplx, 4> u1{}, u2{};
                    shell_frames(m, l1, a, true, r1, u1);
                    shell_frames(m, l2, b, true, r2, u2);
                    for (SpinBlock* blk : {&e, &o}) {
                        std::vector<cplx> rotated(blk->v.size());
                        harmonics::LIB_LLBLKROT1(rotated, blk->v, l1, l2, r1, r2, u1, u2, h.nspin, h.norbs);
                        blk->v = rotated;
                        harmonics::LIB_TRANSCUB(2 * (2 * l1 + 1), m.yharm, 2 * (2 * l2 + 1), m.yharm, blk->v);
                    }
                    for (int bb = 1; bb <= h.norbs; ++bb)
                        for (int s = 1; s <= h.nspin; ++s) {
                            const int s1 = s, s2 = bb == 1 ? s : h.nspin - s + 1;
                            // Spin-independent hoppings are written from the up-up element alone,
                            // which keeps the lines equal to the count above.
                            if (flag == 0 && !(s1 == 1 && s2 == 1)) continue;
                            const bool spinless = h.nspin == 1 || (h.nspin == 2 && flag == 0);
                            for (int m1 = -l1; m1 <= l1; ++m1)
                                for (int m2 = -l2; m2 <= l2; ++m2) {
                                    const cplx vals[2] = {e(s1, m1, s2, m2), o(s1, m1, s2, m2)};
                                    out.push_back(" " + WRIORB(c, m.yharm, m.format, vals, m.hopmod, a, spinless ? 0 : s1, principal(l1, a), l1, m1, b,
                                                               spinless ? 0 : s2, principal(l2, b), l2, m2, j));
                                }
                        }
                }
        }
    return out;
}

// Reads the source whole before anything is written, then assembles the new file in order: header,
// ctrl, the tbas sections, hopp and the remaining sections. Source sections not named here do not
// reach the target.
void HOP_WRITEHOP(const HopModel& m, const IniSettings& ini, const WriorbContext& listing, const std::string& source,
                  const std::string& target, bool dump) {
    // Works on a copy, so the caller's listing context keeps its own number format.
    WriorbContext c = listing;
    c.exact = true;
    std::vector<Record> image = read_records(source);
    std::vector<Record> out;
    out.push_back(make_record(" <FILE=HOPFILE,INPUT=MODERN>"));
    out.push_back(make_record(std::string(52, '*')));
    auto copy = [&](Section& s) {
        for (int k = 0; k < s.nsec && static_cast<std::size_t>(k) < s.sect.size(); ++k) out.push_back(s.sect[static_cast<std::size_t>(k)]);
    };
    static const char* const kHarmonicNames[] = {"Cubic", "Spherical", "Spinor", "RelCub"};
    {
        Section s = open_section(image, "ctrl");
        if (s.present()) {
            std::string value = kHarmonicNames[m.yharm - 1];
            value.resize(10, ' ');
            // The harmonics item must name the representation in which the hoppings below are
            // written. yharm runs from 1 to 4 and is shifted to index the names.
            READ_CHAR(s, "iharm", value, 10, label40("! Cubic/Spherical harmonics (input)"), ItemMode::write);
            copy(s);
        }
    }
    // Position in the image from which the next tbas section is searched. Sections carry over by
    // order alone: the first belongs to the first shell in the basis, counted by atom and then by
    // l.
    std::size_t from = 0;
    for (int a = 1; a <= ini.natom; ++a) {
        const int lmaxb = ini.sorts[static_cast<std::size_t>(ini.is[static_cast<std::size_t>(a - 1)] - 1)].lmaxb;
        for (int l = 0; l <= lmaxb; ++l) {
            if (!m.inbasis(l, a)) continue;
            std::span<Record> rest = from < image.size() ? std::span<Record>(image).subspan(from) : std::span<Record>();
            Section s = open_section(rest, "<section=tbas", "<section=", "ok");
            if (!s.present()) {
                ++from;
                continue;
            }
            // istart counts from 1 within the remaining records, so adding it steps just past the
            // header found. With from = 0 and the header in the seventh record, from becomes 7,
            // the index of the eighth.
            from += static_cast<std::size_t>(s.istart);
            struct Item {
                const char* key;
                const std::string* text;
                int length;
                const char* label;
            };
            const Item items[] = {{"inpsys", &m.systext(l, a), 10, "! global/local coordinate system"},
                                  {"inpaxis", &m.axistext(l, a), 80, "! rotational axis"},
                                  {"inpangle", &m.angletext(l, a), 80, "! rotational angle"},
                                  {"inpinv", &m.invtext(l, a), 10, "! apply inversion after rotation"},
                                  {"inpspn", &m.spntext(l, a), 10, "! spinor rotations to local system"}};
            for (const Item& it : items) {
                std::string t = trimmed_right(*it.text);
                // A blank text is skipped, which leaves the item in the section as the source had
                // it.
                if (t.empty()) continue;
                t.resize(static_cast<std::size_t>(it.length), ' ');
                READ_CHAR(s, it.key, t, it.length, label40(it.label), ItemMode::write);
            }
            copy(s);
        }
    }
    // In mode 5 the hopp section is taken over from the source unchanged. Otherwise it is
    // generated anew, from the complete neighbour tables with dump and from the key list without.
    if (m.hopmod == 5) {
        Section s = open_section(image, "hopp");
        copy(s);
    } else if (dump) {
        for (const std::string& line : HOP_DUMPHOP(m, ini, c)) out.push_back(make_record(line));
    } else {
        for (const std::string& line : HOP_TRANSHOP(m, c)) out.push_back(make_record(line));
    }
    for (const char* name : {"funk", "hmat", "dmat", "jmat"}) {
        Section s = open_section(image, name);
        copy(s);
    }
    ALIGN_COMMENTS(target, out);
}

}  // namespace zivazo
