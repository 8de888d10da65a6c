/*
 * Reads the structure file STRFILE into a StructureRecord and, unless told not to, writes the
 * settings back to it. READSTR loads the file as records, and a chain of section readers works on
 * that one image while a shared Reading carries values from section to section. The chain has a
 * fixed order: the control section supplies the atom count, coordinate system, calculator switch
 * and zone mode that later sections use, and the translations must be known before atom positions
 * can be formed. build_record then applies the axis ratios and the strain and derives the
 * reciprocal lattice, so the section readers themselves store unscaled, unstrained vectors.
 */
#include "structure/read_str.h"

#include "calc/engine_calc.h"
#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "keyinput/read_char.h"
#include "structure/lattice_kind.h"
#include "structure_text.h"
#include "keyinput/input_file.h"
#include "keyinput/settings_rewrites.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace zivazo {

namespace {

using namespace structure_text;

constexpr ItemMode REWRITE = ItemMode::update;  // read the item and rebuild its line

// Unlike folded_squeezed this keeps the case of the letters, which matters for file names and for
// a system letter that counts only as a capital.
std::string squeezed(std::string text) {
    kernels::SQUEEZE_BLANKS(text, static_cast<int>(text.size()));
    return text;
}

Vec3 times(const Mat3& m, const Vec3& v) {
    return {dot(m[0], v), dot(m[1], v), dot(m[2], v)};
}

// Multiplies by the transpose without forming it: component i sums m[j][i] * v[j], so the columns
// of m are dotted with v. Called with the inverse strain, it carries reciprocal vectors into the
// strained cell.
Vec3 transpose_times(const Mat3& m, const Vec3& v) {
    Vec3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[static_cast<std::size_t>(i)] += m[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] * v[static_cast<std::size_t>(j)];
    return r;
}

// Formats a vector for the stop messages, each component 12 characters wide with 5 decimals.
std::string vector_text(const Vec3& v) {
    return "  " + kernels::format_F(v[0], 12, 5) + "," + kernels::format_F(v[1], 12, 5) + "," +
           kernels::format_F(v[2], 12, 5);
}

// Everything the reader keeps between the sections of one file.
struct Reading {
    // The references are stored, not copied, so the arguments f, set, s and d must outlive the
    // Reading. Only the file name is owned.
    Reading(const StructureFiles& f, const StructureSettings& set, StructureRecord& s, std::string file,
            const StructureDialect& d)
        : files(f), settings(set), str(s), name(std::move(file)), dialect(d) {}

    const StructureFiles& files;
    const StructureSettings& settings;
    StructureRecord& str;
    std::string name;               // STRFILE
    const StructureDialect& dialect;
    std::vector<Record> records;    // the file image
    // icrd, iang, ibrz and icalc are overwritten by read_ctrs, so vectors must not be read before
    // it has run, or these defaults would decide how they are interpreted.
    int icrd = 1, iang = 0, ibrz = 1, icalc = 1;
    double angle_ab = 0.0, angle_bc = 0.0, angle_ca = 0.0;
    std::array<Vec3, 3> tran{};
    std::vector<Vec3> positions, displaced;  // unstrained
    std::array<Vec3, 3> zone{};

    // Only icalc = 1 sends vector records to the calculator; with another value they are read as
    // plain numbers.
    bool expressions() const { return icalc == 1; }

    // Record 0 of a section is its header, so k = 1 is the first data record. There is no bounds
    // check here: callers compare s.nsec with the number of records they need first.
    Vec3 vector_at(const Section& s, int k, std::string_view section) const {
        Vec3 v{};
        read_vector_record(s.sect[static_cast<std::size_t>(k)], v, expressions(), name, section, k, dialect.calc_texts);
        return v;
    }

    // A position or displacement record: Cartesian, or coefficients of the
    // translations.
    Vec3 atom_vector(const Section& s, int k, std::string_view section) const {
        // With icrd = 1 the three numbers are used as they stand. Otherwise they are weights of
        // the translations: (0.5, 0.5, 0) gives half of tran[0] plus half of tran[1]. This uses
        // r.tran as read_tran left it, including a cell rebuilt from angles, but before
        // build_record stretches it.
        const Vec3 f = vector_at(s, k, section);
        if (icrd == 1) return f;
        Vec3 r{};
        for (std::size_t j = 0; j < 3; ++j) r[j] = f[0] * tran[0][j] + f[1] * tran[1][j] + f[2] * tran[2][j];
        return r;
    }
};

// Stops the run unless the code that forms the extension of STRFILE also occurs in INPINFO. An
// empty code stops as well, whatever the search reports.
void check_in_inpinfo(const StructureFiles& files) {
    std::string copy = files.INPINFO;
    const std::string code = trimmed(files.str_code);
    int found = 0;
    kernels::CUT_CHAR(found, copy, static_cast<int>(copy.size()), code, static_cast<int>(code.size()));
    if (found == 0 || code.empty())
        engine::stop_in("READSTR", {"STRFILE identificator << " + code + " >>", "is not found in INPINFO string."});
}

// The title starts as "struc" and is held as a 64-character blank-padded text, both before and
// after the key is read.
void read_heds(Reading& r) {
    Section s = open_section(r.records, "heds");
    put_header_label(s, "! STRUCTURE TITLE:");
    r.str.slabl = padded("struc", 64);
    READ_CHAR(s, "slabl", r.str.slabl, 64, label40(" "), REWRITE);
    r.str.slabl = padded(r.str.slabl, 64);
    READ_ERRR(s, "HEDS");
}

// Reads one lattice angle as an expression and returns its value. The text starts as pi/2, a right
// angle, and goes to the calculator whatever icalc says, so "pi/2" works even when the vectors are
// plain numbers.
double read_angle(Section& s, std::string_view key, std::string_view label, const CalcTexts& texts,
                  const std::string& file) {
    std::string text = padded("pi/2", 20);
    READ_CHAR(s, key, text, 20, label40(label), REWRITE);
    text = folded_squeezed(padded(text, 20));
    double value = 0.0;
    // The caller's texts are copied so that the place named in calculator messages applies to this
    // one key only.
    CalcTexts here = texts;
    const std::string place = "Section <CTRS> of " + file + ", key " + std::string(key) + " = " + trimmed(text);
    here.place = place;
    CALC(padded(text, 80), std::span<double>(&value, 1), here);
    // This applies to each of the three angles, even when iang is not 1 and the cell is not built
    // from them.
    if (value == 0.0) engine::stop_in("READSTR", {"One of the angles determining the lattice is zero"});
    return value;
}

// Reads the control values, each variable being given its default just before its READ_CHAR call.
// Range checks wait until READ_ERRR has been called for the section, and they come before anything
// is sized or divided by these values.
void read_ctrs(Reading& r) {
    StructureRecord& str = r.str;
    Section s = open_section(r.records, "ctrs");
    put_header_label(s, "! CONTROL STRUCTURE:");
    str.natom = r.settings.natom;
    READ_CHAR(s, "natom", str.natom, label40("! # of atoms"), REWRITE);
    str.btoa = 1.0;
    READ_CHAR(s, "btoa", str.btoa, label40("! b over a ratio"), REWRITE);
    str.ctoa = 1.0;
    READ_CHAR(s, "ctoa", str.ctoa, label40("! c over a ratio"), REWRITE);
    const CalcTexts& texts = r.dialect.calc_texts;
    r.angle_ab = read_angle(s, "angleab", "! Angle between A and B", texts, r.name);
    r.angle_bc = read_angle(s, "anglebc", "! Angle between B and C", texts, r.name);
    r.angle_ca = read_angle(s, "angleca", "! Angle between C and A", texts, r.name);
    r.icrd = 1;
    READ_CHAR(s, "icrd", r.icrd, label40("! controls coordinate system"), REWRITE);
    r.iang = 0;
    READ_CHAR(s, "iang", r.iang, label40("! controls angles between A,B,C"), REWRITE);
    r.ibrz = 1;
    READ_CHAR(s, "ibrz", r.ibrz, label40("! controls BZ choice"), REWRITE);
    // ibrz = 1 gives zonemode 0, where the zone cell is the reciprocal lattice, and ibrz = 0 gives
    // zonemode 1, where it comes from the zone section. Another value counts as 0 only if the
    // dialect has zone_falls_back; if not, zonemode keeps the value of a fresh StructureRecord.
    if (r.ibrz == 1) str.zonemode = 0;
    if (r.ibrz == 0 || (r.ibrz != 1 && r.dialect.zone_falls_back)) str.zonemode = 1;
    r.icalc = 1;
    READ_CHAR(s, "icalc", r.icalc, label40("! switches on/off calculator"), REWRITE);
    str.istrn = 1;
    READ_CHAR(s, "istrn", str.istrn, label40("! applies strain to PLW sphere"), REWRITE);
    str.nvecs = 500;
    READ_CHAR(s, "nvecs", str.nvecs, label40("! # of structure vectors"), REWRITE);
    str.evald = 1.0;
    READ_CHAR(s, "evald", str.evald, label40("! Evalds splitting parameter"), REWRITE);
    READ_ERRR(s, "CTRS");
    // The Ewald lists take NVECS / sqrt(EVALD) real-space and NVECS x
    // sqrt(EVALD) reciprocal vectors: no vectors, or a split at zero, gives
    // no structure constants at all.
    if (str.nvecs < 1)
        engine::stop_in("READSTR", {"# of structure vectors NVECS = " + std::to_string(str.nvecs) +
                                        " read from STRFILE " + r.name,
                                    "must be at least 1. Correct STRFILE."});
    // Written as a negated comparison so that NaN stops here too, before the square roots and the
    // division below.
    if (!(str.evald > 0.0))
        engine::stop_in("READSTR", {"Ewald splitting parameter EVALD = " + trimmed(kernels::list_directed_real(str.evald)) +
                                        " read from STRFILE " + r.name,
                                    "must be positive. Correct STRFILE."});
    // Both Ewald lists, before they are made: a position and a length a vector.
    engine::require_memory("READSTR", "STRFILE " + r.name, "nvecs", std::to_string(str.nvecs),
                           32.0 * static_cast<double>(str.nvecs) * (1.0 / std::sqrt(str.evald) + std::sqrt(str.evald)));

    // The positions are held for the atoms of the main settings.
    if (str.natom < 0 || str.natom > r.settings.natom)
        section_stop("CTRS", r.name,
                     {"gives natom= " + std::to_string(str.natom) + "; it must lie between 0 and the",
                      std::to_string(r.settings.natom) + " atoms of the main settings."});
    // A zero ratio would collapse the cell and leave the reciprocal lattice undefined.
    auto check_ratio = [&r](double ratio, std::string_view axis, std::string_view key) {
        // Infinite and NaN ratios stop here along with zero, since build_record both multiplies
        // and divides by them. Negative ratios pass.
        if (ratio == 0.0 || !std::isfinite(ratio))
            section_stop("CTRS", r.name,
                         {"gives " + std::string(axis) + " over a (" + std::string(key) + ") equal to zero.",
                          "The ratio " + std::string(axis) + "/a must not be zero."});
    };
    check_ratio(str.btoa, "b", "btoa");
    check_ratio(str.ctoa, "c", "ctoa");
}

// Replaces the translations with a cell built from three lengths and three angles. The lengths are
// the diagonal entries of the records read; the off-diagonal entries are ignored. The first vector
// lies along x and the second in the xy plane.
void build_from_angles(Reading& r) {
    // The lengths are saved first because r.tran is overwritten at the end.
    const double L1 = r.tran[0][0], L2 = r.tran[1][1], L3 = r.tran[2][2];
    const double alpha = r.angle_bc, beta = r.angle_ca, gamma = r.angle_ab;
    const double cx = L3 * std::cos(beta);
    // Follows from requiring the angle between the second and third vectors to be alpha:
    // cos(alpha) = cos(gamma)cos(beta) + sin(gamma) * cy / L3. With all angles pi/3 and L3 = 1, cx
    // is 0.5, cy is 0.25 / 0.866 = 0.289, the radicand is 0.667 and the height is 0.816.
    const double cy = L3 * (std::cos(alpha) - std::cos(gamma) * std::cos(beta)) / std::sin(gamma);
    const double radicand = L3 * L3 - cx * cx - cy * cy;
    // Angles that no cell can have give a negative radicand (or, for a
    // gamma of 0 or pi, an endless c_y): stop instead of carrying NaN on.
    if (!std::isfinite(cy) || !(radicand >= 0.0))
        section_stop("CTRS", r.name,
                     {"gives angles that no cell can have: the third translation",
                      "would need the square root of " + kernels::format_E(radicand, 12, 5) + ".",
                      "Check angleab, anglebc and angleca."});
    r.tran[0] = {L1, 0.0, 0.0};
    r.tran[1] = {L2 * std::cos(gamma), L2 * std::sin(gamma), 0.0};
    r.tran[2] = {cx, cy, std::sqrt(radicand)};
}

void read_tran(Reading& r) {
    Section s = open_section(r.records, "tran");
    put_header_label(s, "! PRIMITIVE TRANSLATIONS:");
    // Exactly four records are required, the header and three vectors, so surplus records stop the
    // run as well as missing ones.
    if (s.nsec != 4)
        engine::stop_in("READSTR", {"Section TRAN in STRFILE " + r.name, "cannot be found. It should be present",
                                    "and describe primitive translations."});
    for (int k = 1; k <= 3; ++k) r.tran[static_cast<std::size_t>(k - 1)] = r.vector_at(s, k, "TRAN");
    if (r.iang == 1) build_from_angles(r);
    // The lattice is classified after any rebuilding from angles. The translations are still
    // without the axis ratios at this point, so the ratios are passed beside them. The line count
    // stored here is the one read_dirs later hands to STR_DEFDIRS.
    const auto kind = STR_LATKIND(r.files.str_prefix, r.tran, r.str.btoa, r.str.ctoa);
    r.str.lattice_kind = kind.kind;
    r.str.ndirs = kind.nlines;
}

void read_bass(Reading& r) {
    const int natom = r.str.natom;
    Section s = open_section(r.records, "bass");
    put_header_label(s, "! BASIS ATOMS :");
    // The count includes the header, so two atoms need at least three records.
    if (s.nsec <= natom)
        engine::stop_in("READSTR", {"Section BASS in STRFILE " + r.name, "cannot be found. It should be present",
                                    "and describe basis atoms in the cell."});
    // The array is sized for the atoms of the main settings, not for str.natom. If the file gives
    // fewer atoms, the remaining entries stay at the origin and still go through to basis and
    // atpos.
    const auto n = static_cast<std::size_t>(r.settings.natom);
    r.positions.assign(n, Vec3{});
    for (int i = 1; i <= natom; ++i) r.positions[static_cast<std::size_t>(i - 1)] = r.atom_vector(s, i, "BASS");
}

void read_dist(Reading& r) {
    const int natom = r.str.natom;
    Section s = open_section(r.records, "dist");
    put_header_label(s, "! DISPLACEMENTS FILED:");
    // Starts from the undisplaced positions, so a section with no data records leaves both lists
    // equal.
    r.displaced = r.positions;
    if (s.nsec < 2) return;
    // Displacements are read only from the section's own records.
    if (s.nsec <= natom)
        section_stop("DIST", r.name, {"holds " + std::to_string(s.nsec - 1) + " records; it should give one",
                                      "displacement for each of the " + std::to_string(natom) + " atoms."});
    for (int i = 1; i <= natom; ++i) {
        // Displacements use the same coordinate convention as positions: with icrd other than 1
        // they too are coefficients of the translations.
        const Vec3 d = r.atom_vector(s, i, "DIST");
        auto& p = r.displaced[static_cast<std::size_t>(i - 1)];
        for (std::size_t j = 0; j < 3; ++j) p[j] += d[j];
    }
}

void read_strn(Reading& r) {
    StructureRecord& str = r.str;
    Section s = open_section(r.records, "strn");
    put_header_label(s, "! STRAIN MATRIX:");
    // The identity stands when the section has no data records, and the inverse below is then the
    // identity as well.
    str.strn = IDENTITY3;
    if (s.nsec >= 2) {
        if (s.nsec < 4)
            section_stop("STRN", r.name, {"holds " + std::to_string(s.nsec - 1) + " records; it should give",
                                          "the three rows of the strain matrix."});
        for (int k = 1; k <= 3; ++k) str.strn[static_cast<std::size_t>(k - 1)] = r.vector_at(s, k, "STRN");
    }
    const Mat3& m = str.strn;
    // s1, s2 and s3 are the columns of the matrix, while str.strn stores its rows. The stop
    // message below therefore lists columns.
    const Vec3 s1{m[0][0], m[1][0], m[2][0]}, s2{m[0][1], m[1][1], m[2][1]}, s3{m[0][2], m[1][2], m[2][2]};
    const double det = dot(s1, cross(s2, s3));
    // The negated test also catches a NaN determinant. Without this stop the inverse below would
    // divide by zero or by almost zero.
    if (!(std::abs(det) > 1e-10))
        engine::stop_in("READSTR", {"Section STRN in STRFILE " + r.name, "contains wrong STRAIN matrix:",
                                    vector_text(s1), vector_text(s2), vector_text(s3),
                                    "Its determinant is equal to zero."});
    // The rows of the inverse are the cross products of the columns divided by the determinant.
    // For diag(2, 1, 1), det is 2, r1 is (1, 0, 0) and r2 is (0, 2, 0), which gives rows (0.5, 0,
    // 0) and (0, 1, 0).
    const Vec3 r1 = cross(s2, s3), r2 = cross(s3, s1), r3 = cross(s1, s2);
    for (std::size_t j = 0; j < 3; ++j) {
        str.strninv[0][j] = r1[j] / det;
        str.strninv[1][j] = r2[j] / det;
        str.strninv[2][j] = r3[j] / det;
    }
}

void read_symm(Reading& r) {
    StructureRecord& str = r.str;
    Section s = open_section(r.records, "symm");
    put_header_label(s, "! SYMMETRY GROUP:");
    std::string rsys(10, ' ');
    READ_CHAR(s, "rsys", rsys, 10, label40("! (C)ubic or (H)exagonal system"), REWRITE);
    // The dialect decides whether case counts. As written, "c" names no system and gives isys = 0;
    // folded, "C" and "c" both give 1.
    rsys = r.dialect.system_letter_as_written ? squeezed(padded(rsys, 10)) : folded_squeezed(padded(rsys, 10));
    if (r.dialect.system_letter_as_written) {
        // Only the capitals name a system; a blank leaves it to the group step.
        const char first = rsys.empty() ? ' ' : rsys[0];
        str.isys = first == 'C' ? 1 : first == 'H' ? 2 : first == 'A' ? 3 : 0;
    } else {
        switch (rsys[0]) {
            case 'c': str.isys = 1; break;
            case 'h': str.isys = 2; break;
            case 'a': str.isys = 3; break;
            default: str.isys = 0; break;
        }
    }
    str.kovfile = trimmed(r.files.project) + "." + trimmed(r.files.kov_code);
    // The name of the symmetry-operations file is read from the section only for system 3.
    // Otherwise it stays the project name with kov_code as its extension.
    if (str.isys == 3) {
        std::string kov = padded(str.kovfile, 130);
        READ_CHAR(s, "kovfile", kov, 130, label40("! Contains symmetry operations."), REWRITE);
        str.kovfile = trimmed(squeezed(kov));
    }
    READ_ERRR(s, "SYMM");
}

void read_zone(Reading& r) {
    Section s = open_section(r.records, "zone");
    put_header_label(s, "! BRILLOUIN ZONE :");
    // Without zone vectors, zonemode 1 either stops the run or, if the dialect falls back, becomes
    // 0. Mode 0 makes build_record use the reciprocal lattice instead of the zeroed zone.
    if (s.nsec < 2) {
        r.zone = {};
        if (r.str.zonemode == 1 && !r.dialect.zone_falls_back)
            engine::TERMINATE("<READSTR> :: ZONE SETTINGS NOT FOUND");
        r.str.zonemode = 0;
        return;
    }
    if (s.nsec < 4)
        section_stop("ZONE", r.name, {"holds " + std::to_string(s.nsec - 1) + " records; it should give",
                                      "the three vectors of the Brillouin-zone cell."});
    // The vectors are read and checked even in zonemode 0, although build_record then replaces the
    // result.
    for (int k = 1; k <= 3; ++k) r.zone[static_cast<std::size_t>(k - 1)] = r.vector_at(s, k, "ZONE");
}

// Takes the high-symmetry lines from the file if the section has data, from the defaults for the
// lattice kind if not, and leaves the list empty when the kind is 0. A count of 0 in the file
// gives no lines and does not bring in the defaults.
void read_dirs(Reading& r) {
    StructureRecord& str = r.str;
    Section s = open_section(r.records, "dirs");
    put_header_label(s, "! HIGH-SYMMETRY LINES:");
    if (s.nsec >= 2) {
        const int n = read_line_count(s.sect[1], r.name);
        // The header, the count and two records a line make 2n + 2. Three lines need 8 records:
        // labels at 2, 4 and 6, points at 3, 5 and 7.
        if (s.nsec < 2 * n + 2)
            section_stop("DIRS", r.name, {"announces " + std::to_string(n) + " lines but holds only " +
                                              std::to_string(s.nsec - 2) + " records after the count;",
                                          "each line needs a label record and a point record."});
        str.dirs.assign(static_cast<std::size_t>(n), SymmetryLine{});
        for (int i = 0; i < n; ++i) {
            auto& line = str.dirs[static_cast<std::size_t>(i)];
            const Record& labels = s.sect[static_cast<std::size_t>(2 + 2 * i)];
            line.labels = r.dialect.labels_in_columns_2_and_4 ? labels_in_columns_2_and_4(labels) : read_line_labels(labels);
            // One point record holds both ends of the line, the start in the first three numbers
            // and the end in the last three.
            std::array<double, 6> v{};
            read_vector_record(s.sect[static_cast<std::size_t>(3 + 2 * i)], v, r.expressions(), r.name, "DIRS",
                               3 + 2 * i, r.dialect.calc_texts);
            line.points[0] = {v[0], v[1], v[2]};
            line.points[1] = {v[3], v[4], v[5]};
        }
        str.ndirs = n;
    } else if (str.lattice_kind != 0) {
        str.dirs = STR_DEFDIRS(r.files.str_prefix, str.lattice_kind, str.ndirs);
    } else {
        str.ndirs = 0;
        str.dirs.clear();
    }
}

// Steps after the reading: b/a and c/a, strain, reciprocal lattice, zone.
void build_record(Reading& r) {
    StructureRecord& str = r.str;
    const double b = str.btoa, c = str.ctoa;
    // Real-space y and z are multiplied by b/a and c/a and reciprocal ones divided by them, so
    // products of the two kinds of vector do not change. With c/a = 1.6, a z of 0.5 becomes 0.8
    // and a reciprocal z of 0.5 becomes 0.3125.
    auto stretch = [b, c](Vec3& v) { v[1] *= b; v[2] *= c; };
    auto shrink = [b, c](Vec3& v) { v[1] /= b; v[2] /= c; };
    for (auto& v : r.tran) stretch(v);
    for (auto& v : r.positions) stretch(v);
    for (auto& v : r.displaced) stretch(v);
    for (auto& v : r.zone) shrink(v);
    for (auto& line : str.dirs)
        for (auto& p : line.points) shrink(p);

    // Strain comes after the ratios, as strn is applied to the already stretched vectors. Real
    // vectors take the strain and reciprocal ones its inverse transpose, which again preserves
    // their dot products.
    for (std::size_t k = 0; k < 3; ++k) str.rbas[k] = times(str.strn, r.tran[k]);
    str.basis.clear();
    str.atpos.clear();
    for (const auto& p : r.positions) str.basis.push_back(times(str.strn, p));
    for (const auto& p : r.displaced) str.atpos.push_back(times(str.strn, p));
    for (std::size_t k = 0; k < 3; ++k) str.kbas[k] = transpose_times(str.strninv, r.zone[k]);
    for (auto& line : str.dirs)
        for (auto& p : line.points) p = transpose_times(str.strninv, p);

    const Vec3 &a1 = str.rbas[0], &a2 = str.rbas[1], &a3 = str.rbas[2];
    Vec3 g1{}, g2{}, g3{};
    STR_VECPRD(g1, a2, a3);
    STR_VECPRD(g2, a3, a1);
    STR_VECPRD(g3, a1, a2);
    // V is a1 · (a2 x a3) and is negative for a left-handed set of translations. The reciprocal
    // vectors are divided by the signed value so that a_i · b_i = 1 holds for either handedness;
    // only the stored volume takes the absolute value. No factor of 2 pi is included.
    const double V = dot(a1, g1);
    // Translations in one plane leave no reciprocal lattice.
    if (!(std::abs(V) > 1e-10))
        section_stop("TRAN", r.name, {"gives primitive translations that lie in one plane:", vector_text(a1),
                                      vector_text(a2), vector_text(a3), "The cell volume is zero."});
    for (std::size_t j = 0; j < 3; ++j) {
        str.rlat[0][j] = g1[j] / V;
        str.rlat[1][j] = g2[j] / V;
        str.rlat[2][j] = g3[j] / V;
    }
    // The translations are in units of par, so the volume scales with its cube.
    str.volume = std::pow(r.settings.par, 3) * std::abs(V);
    // This must follow the calculation of rlat, and it overwrites the kbas formed from the zone
    // vectors above.
    if (str.zonemode == 0) str.kbas = str.rlat;
    str.kshift = {};
}

}  // namespace

// The record is reset first, so nothing from an earlier reading survives. The identifier and the
// existence of the file are checked before it is opened, and its header before a section is read.
void READSTR(const StructureFiles& files, const StructureSettings& settings, StructureRecord& str,
             const StructureDialect& dialect) {
    str = StructureRecord{};
    check_in_inpinfo(files);
    Reading r(files, settings, str, trimmed(files.project) + "." + trimmed(files.str_code), dialect);
    std::error_code ec;
    // The error_code overload makes a file system error end in the stop below instead of an
    // exception.
    if (!std::filesystem::is_regular_file(r.name, ec))
        engine::stop_in("READSTR", {"Input data file STRFILE " + r.name, "cannot be found. Check for its existence",
                                    "and/or correct path."});
    InputFileScope scope(r.name);
    r.records = read_records(r.name);
    scope.set_image(r.records);
    if (r.records.empty() || !header_flag(r.records[0], "input=modern", false)) {
        if (dialect.header_stop_names_file)
            engine::stop_in("READSTR", {"Structure file STRFILE is not recoginized.", "Check its format."});
        engine::TERMINATE("<STRFILE> format not recognized!");
    }
    // Writing back is suppressed only when both hold: the dialect honours the overwrite flag and
    // the header carries overwrite=false. The flag has no effect in other dialects.
    const bool write_back = !(dialect.overwrite_flag && header_flag(r.records[0], "overwrite=false", true));

    read_heds(r);
    read_ctrs(r);
    read_tran(r);
    read_bass(r);
    read_dist(r);
    read_strn(r);
    read_symm(r);
    read_zone(r);
    read_dirs(r);
    str.nklist = 0;
    build_record(r);
    // The file is rewritten only once the whole structure has been accepted.
    if (write_back) REWRITE_SETTINGS(r.name, r.records);
}

}  // namespace zivazo
