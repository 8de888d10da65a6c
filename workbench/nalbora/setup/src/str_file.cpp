// STRFILE: title, lattice ratios and angles, translations, atomic positions,
// strain and the band-structure directions.
#include "setup/engine_files.h"
#include "setup/key_lines.h"
#include "setup/number_fields.h"
#include "setup/text_tools.h"

namespace nalbora::setup {
namespace {

// Carries the message for the first value that cannot be written. write_body throws it from any
// depth, and WriteStrFile turns it into a failed FileResult before commit is reached.
struct Stop {
    std::string text;
};

// Appends the sections in a fixed order and stops at the first bad value by throwing Stop. Nothing
// is committed here, so a throw halfway through simply abandons the collected text.
void write_body(FileText& out, const SetupModel& s) {
    const StructurePage& p = s.structure;
    out.line("<FILE=STRFILE,INPUT=MODERN>");
    out.line(std::string(59, '*'));
    // Blanks are taken out, so "Fe O" is written as "FeO". An empty title drops the whole HEDS
    // section, and the reader then sets an empty title.
    const std::string title = blank_free(p.title);
    if (!title.empty()) {
        out.line("<SECTION=HEDS>");
        out.line(" Slabl = " + title);
    }
    out.line("<SECTION=CTRS>");
    out.line(" nAtom = " + int_text(s.atoms.count()));
    // is_real accepts plain numbers only, so a ratio typed as "3/2" stops here as "b/a not set".
    // The rule check after it sees only text that is already a number.
    if (!is_real(blank_free(p.btoa))) throw Stop{"b/a not set"};
    if (std::string problem = NumberProblem(number_rules::b_over_a(), p.btoa); !problem.empty()) throw Stop{problem};
    out.line(" BtoA = " + blank_free(p.btoa));
    if (!is_real(blank_free(p.ctoa))) throw Stop{"c/a not set"};
    if (std::string problem = NumberProblem(number_rules::c_over_a(), p.ctoa); !problem.empty()) throw Stop{problem};
    out.line(" CtoA = " + blank_free(p.ctoa));
    // Only the non-default choice is written: without an iCrd line the reader goes back to
    // Cartesian coordinates.
    if (!s.atoms_bar.cartesian) out.line(" iCrd = 2");
    if (p.use_angles) out.line(" iAng = 1");
    // An angle goes out whenever its text is not blank, even with use_angles off, so values typed
    // earlier survive a store and load.
    for (const auto& [key, text] : {std::pair{"AngleAB", &p.angle_ab}, std::pair{"AngleBC", &p.angle_bc},
                                    std::pair{"AngleCA", &p.angle_ca}})
        if (!blank_free(*text).empty()) out.line(std::string(" ") + key + " = " + blank_free(*text));

    out.line("<SECTION=TRAN>");
    for (int vector = 0; vector < 3; ++vector) {
        const Text3& v = p.translations[static_cast<std::size_t>(vector)];
        Text3 entry;
        for (int k = 0; k < 3; ++k) {
            // Removing inner blanks keeps an entry one word: "1 / 2" becomes "1/2". The reader
            // splits at blanks and commas and insists on three words per line.
            entry[static_cast<std::size_t>(k)] = blank_free(v[static_cast<std::size_t>(k)]);
            if (entry[static_cast<std::size_t>(k)].empty()) throw Stop{"Translations not set."};
            // The message names the entry the calculator refused.
            if (std::string problem = NumberProblem(number_rules::translation(vector, k), entry[static_cast<std::size_t>(k)]);
                !problem.empty())
                throw Stop{problem};
        }
        out.line(" " + entry[0] + ", " + entry[1] + ", " + entry[2]);
    }
    out.line("<SECTION=BASS>");
    for (int i = 0; i < s.atoms.count(); ++i) {
        const std::string& position = s.atoms.editor(i).fields[atom_field::position];
        std::string msg;
        // A blank position fails with an empty message, which is replaced by "Position not set.";
        // otherwise the calculator's own text is used. Atoms are numbered from 1 in the message,
        // although i starts at 0.
        if (!evaluates(position, 3, &msg))
            throw Stop{(msg.empty() ? std::string("Position not set.") : msg) + " (atom " + int_text(i + 1) + ": " + position + ")"};
        out.line(position);
    }
    // The section's presence is itself the flag: the reader switches default_strain off when it
    // finds STRN.
    if (!s.tasks.default_strain) {
        out.line("<SECTION=STRN>");
        for (const Text3& row : s.tasks.strain) {
            Text3 e{blank_free(row[0]), row[1], row[2]};
            // A strain entry that does not evaluate is refused: a unit value
            // put in its place would change the crystal without a word.
            for (const auto& x : e)
                if (!evaluates(x, 1)) throw Stop{"Strain Matrix not properly set."};
            out.line(" " + e[0] + ", " + e[1] + ", " + e[2]);
        }
    }
    const auto points = s.band_points.points();
    // A path of n points is written as n - 1 directions. For G, X and L the count is 2, followed
    // by "G-X", its coordinates, "X-L" and its coordinates, so the inner point X appears twice.
    if (!points.empty()) {
        out.line("<SECTION=DIRS>");
        out.line(" " + int_text(static_cast<int>(points.size()) - 1));
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            out.line(" " + blank_free(points[i].title) + "-" + blank_free(points[i + 1].title));
            if (!evaluates(points[i].coords, 3) || !evaluates(points[i + 1].coords, 3))
                throw Stop{"K-point coordinates not set."};
            // Both ends share one line. The reader splits it at commas and blanks, so "0,0,0  ,
            // 0.5,0,0" gives the six words it expects.
            out.line(" " + points[i].coords + "  ,  " + points[i + 1].coords);
        }
    }
}

}  // namespace

// Builds the complete text first and commits it last, so a refused value returns before the target
// file is touched by commit. A set-up without atoms is refused at once.
FileResult WriteStrFile(const SetupModel& setup, const path& file) {
    if (setup.atoms.count() == 0) return FileResult::failure({writer_error("")});
    FileText out;
    try {
        write_body(out, setup);
    } catch (const Stop& stop) {
        return FileResult::failure({writer_error(stop.text)});
    }
    return out.commit(file);
}

namespace {

// The index is not checked here; callers compare their line count with the section's end first.
const std::string& line_at(const KeyLines& k, int i) { return k.lines()[static_cast<std::size_t>(i)]; }

// The n lines that follow a section's header, each split into words.
bool section_rows(const KeyLines& k, const Section& s, int n, int words, std::vector<std::vector<std::string>>& rows) {
    if (!s.found() || s.end - s.header - 1 < n) return false;
    rows.clear();
    for (int i = 1; i <= n; ++i) {
        rows.push_back(split_words(line_at(k, s.header + i)));
        // The word count must match exactly, so a fourth number on a row is refused as well as a
        // missing one. On this return rows holds only part of the section and must not be used.
        if (static_cast<int>(rows.back().size()) != words) return false;
    }
    return true;
}

FileResult error(const std::string& text) { return FileResult::failure({"Error! " + text}); }

}  // namespace

// Works on a set-up whose atoms already exist, since nAtom is checked against them and positions
// go into their editors. Values are stored as they are read, so an error return leaves the earlier
// ones in place; the band points are gathered separately and set last.
FileResult ReadStrFile(SetupModel& setup, const path& file) {
    KeyLines k;
    if (auto failed = read_kind_file(file, "strfile", {"StrFile is not recognized by the framework."}, k)) return *failed;
    StructurePage& p = setup.structure;

    const Section heds = k.section("<section=heds");
    p.title = blank_free(k.take(heds, "slabl").value_or(""));

    const Section ctrs = k.section("<section=ctrs");
    const auto natom_text = k.take(ctrs, "natom");
    const auto natom = natom_text ? parse_int(*natom_text) : std::nullopt;
    // An absent nAtom and an unreadable one both fail, but only the second has text to quote in
    // the message.
    if (!natom) return error(natom_text ? "# of atoms not set. (nAtom = " + *natom_text + ")" : "# of atoms not set.");
    // Fewer atoms than the set-up holds is accepted: the first nAtom positions are replaced and
    // the remaining atoms keep theirs.
    if (*natom < 1 || *natom > setup.atoms.count())
        return error("# of atoms not set. (nAtom = " + int_text(*natom) + ", atoms in the set-up: " +
                     int_text(setup.atoms.count()) + ")");
    for (auto [key, dest] : {std::pair{"btoa", &p.btoa}, std::pair{"ctoa", &p.ctoa}}) {
        // An absent ratio counts as 1.0, while one that is present but not a number is an error.
        // That is why *v can be read in the message: d is empty only when v has a value.
        const auto v = k.take(ctrs, key);
        const auto d = v ? parse_real(*v) : std::optional<double>(1.0);
        if (!d) return error(std::string(key == std::string("btoa") ? "b/a" : "c/a") + " not set (" + *v + ")");
        *dest = real_text(*d);
    }
    const auto icrd = k.take(ctrs, "icrd");
    if (icrd && !parse_int(*icrd)) return error("Coordinate system not set. (iCrd = " + *icrd + ")");
    // A missing iCrd or the value 1 means Cartesian, and any other integer does not. The second
    // parse can be dereferenced because the line before has already refused text that is not an
    // integer.
    setup.atoms_bar.cartesian = !icrd || *parse_int(*icrd) == 1;
    const auto iang = k.take(ctrs, "iang");
    // Unlike iCrd, an unreadable iAng is not an error: the empty optional compares unequal to 1
    // and angles are off.
    p.use_angles = iang && parse_int(*iang) == 1;
    if (p.use_angles)
        p.translations = {Text3{"1.0", "0.0", "0.0"}, Text3{"0.0", "1.0", "0.0"}, Text3{"0.0", "0.0", "1.0"}};
    p.angle_ab = blank_free(k.take(ctrs, "angleab").value_or(""));
    p.angle_bc = blank_free(k.take(ctrs, "anglebc").value_or(""));
    p.angle_ca = blank_free(k.take(ctrs, "angleca").value_or(""));

    std::vector<std::vector<std::string>> rows;
    if (!section_rows(k, k.section("<section=tran"), 3, 3, rows)) return error("Translations not set.");
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c)
            p.translations[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)] =
                blank_free(rows[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)]);

    const Section bass = k.section("<section=bass");
    // The lines between the header and the section's end must cover nAtom; extra lines are
    // ignored.
    if (!bass.found() || bass.end - bass.header - 1 < *natom)
        return error("Atomic positions not set. (nAtom = " + int_text(*natom) + ")");
    for (int j = 0; j < *natom; ++j) {
        std::string position = trim(line_at(k, bass.header + 1 + j));
        // Plain numbers separated by blanks (a file written with the
        // calculator off) become the comma-separated form the writer evaluates.
        if (const auto words = split_words(position); words.size() == 3 && !evaluates(position, 3))
            position = join(words, ", ");
        setup.atoms.editor(j).fields[atom_field::position] = position;
        setup.atoms.update_row(j);
    }

    const Section strn = k.section("<section=strn");
    if (strn.found()) {
        // All nine entries are read before the flag or the matrix changes, so a malformed section
        // leaves the strain as it was.
        if (!section_rows(k, strn, 3, 3, rows)) return error("Strain Matrix not properly set.");
        setup.tasks.default_strain = false;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                setup.tasks.strain[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                    blank_free(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
    }

    const Section dirs = k.section("<section=dirs");
    // The directions are optional. With no section, nothing after its header, or a count that is
    // not an integer, the read still succeeds and the existing band points stay.
    if (!dirs.found() || dirs.end - dirs.header < 2) return FileResult::success();
    const auto n = parse_int(line_at(k, dirs.header + 1));
    if (!n) return FileResult::success();
    // After the header and the count line, two lines are needed per direction: n = 2 needs four
    // more, so end - header must be at least 6.
    if (*n < 0 || dirs.end - dirs.header - 2 < 2 * *n)
        return error("Cannot set high symmetry points. (" + int_text(*n) + " directions)");
    std::vector<BZonePoint> points;
    for (int j = 0; j < *n; ++j) {
        // Name lines read "A-B"; labels of any length survive.
        const auto names = split_at(blank_free(line_at(k, dirs.header + 2 + 2 * j)), '-');
        // Names and coordinates alternate. For j = 1 the names are at header + 4 and the six
        // numbers at header + 5.
        const auto words = split_words(line_at(k, dirs.header + 3 + 2 * j));
        if (names.size() != 2 || names[0].empty() || names[1].empty() || words.size() != 6)
            return error("Cannot set high symmetry points. (direction " + int_text(j + 1) + ")");
        // Only the start of each direction is kept, and the last one also adds its end. "G-X" and
        // "X-L" therefore give G, X, L, which undoes the writer's doubling of inner points.
        points.push_back({names[0], words[0] + "," + words[1] + "," + words[2]});
        if (j == *n - 1) points.push_back({names[1], words[3] + "," + words[4] + "," + words[5]});
    }
    // Reached only when every direction was well formed, so an error above leaves the old points
    // alone. A count of 0 sets an empty list.
    setup.band_points.set_points(points);
    return FileResult::success();
}

}  // namespace nalbora::setup
