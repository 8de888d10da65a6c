// INIFILE sort sections, with defaults from the element's default LMTO data file.

#include "ini_sections.h"

#include "engine/size_check.h"
#include "settings/readini.h"

#include "calc/engine_calc.h"
#include "kernels/list_directed.h"
#include "keyinput/input_file.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zivazo {

namespace {

[[noreturn]] void syntax_error(std::string_view key) {
    readini_stop({"Syntax error in control line " + std::string(key) + " "});
}

// name, amas and lmaxb of the data file; a file without them is not usable.
void file_defaults(std::vector<Record>& image, const std::string& file, SortSettings& sort) {
    // The values land directly in sort, where the INIFILE reads of read_one_sort later find them
    // as defaults.
    Section all = whole_file_section(image);
    ItemFlags f = READ_CHAR(all, "name", sort.name, SORT_NAME_LENGTH, "");
    if (!f.set) readini_stop({"Default LMTO data file " + file, "holds no value of the key NAME."});
    f = READ_CHAR(all, "amas", sort.amas, "");
    if (!f.set) readini_stop({"Default LMTO data file " + file, "holds no value of the key AMAS."});
    f = READ_CHAR(all, "lmaxb", sort.lmaxb, "");
    if (!f.set) readini_stop({"Default LMTO data file " + file, "holds no value of the key LMAXB."});
}

// The one-centre tables of a sort hold an l-blocked matrix of the largest
// orbital moment for every harmonic of the potential; their sizes are int
// counts.  Orbital moments whose tables the memory cannot hold are refused
// before a count overflows.
void require_tables_fit(const SortSettings& sort, const std::string& file) {
    const int lmax = std::max({sort.lmaxv, sort.lmaxt, sort.lmaxb});
    // On a tie the message names LMAXB first, then LMAXV: 6, 6 and a basis of 3 blame LMAXV.
    const std::string key = lmax == sort.lmaxb ? "LMAXB" : lmax == sort.lmaxv ? "LMAXV" : "LMAXT";
    // Computed in double, so that a very large moment cannot overflow before it is tested.
    const double l = lmax;
    // Closed form of the sum of (2l+1)^2 for l = 0 to lmax. For lmax = 1 it is 2 * 3 * 5 / 3 = 10
    // = 1 + 9; for lmax = 6 it is 455.
    const double block = (l + 1.0) * (2.0 * l + 1.0) * (2.0 * l + 3.0) / 3.0;
    const double harmonics = (sort.lmaxv + 1.0) * (sort.lmaxv + 1.0);
    engine::require_memory("READINI", file + " (sort " + trimmed(sort.name) + ")", key, std::to_string(lmax),
                           16.0 * block * harmonics);
    // Separate from the memory test: a machine with enough memory could still be asked for a block
    // whose size an int cannot count.
    if (block > std::numeric_limits<int>::max())
        readini_stop({key + " = " + std::to_string(lmax) + " of sort " + trimmed(sort.name) + " in " + file,
                      "is beyond the largest orbital moment the tables can index. Correct INIFILE."});
}

// A direction given as three comma-separated expressions, normalised.  A
// blank value (as a "?" item rewrites it) keeps the default (0,0,1).
void read_axis(Section& s, std::string_view key, std::string_view label, int norbs, bool either_sign,
               const CalcTexts& texts, std::array<double, 3>& axis) {
    axis = {0.0, 0.0, 1.0};
    std::string text = "0,0,1";
    text.resize(40, ' ');
    const ItemFlags f = READ_CHAR(s, key, text, 40, label40(label), ItemMode::update);
    const std::string squeezed = lower_without_blanks(text);
    if (f.set && !squeezed.empty()) {
        CALC(squeezed, std::span<double>(axis), texts);
        const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        // Written as a negated comparison so that a NaN length is refused too, before the
        // division.
        if (!(length > 1.0e-5))
            readini_stop({"Local magnetization axis array", "not recognized or set to 0."});
        for (double& x : axis) x /= length;
    }
    // Tested after normalising, so 0,0,2 has already become 0,0,1. The default axis goes through
    // the same test.
    if (norbs == 1 && !along_z(axis, either_sign))
        readini_stop({"Local magnetization axis array", "can only be 0,0,1 if NORBS=1. "});
}

// Automatic means 1 for norbs = 2 and 0 otherwise. A number such as 0.5 is accepted only when the
// dialect allows scaling; a blank or unreadable word that counts as set is a syntax error.
double decode_lsco(const std::string& word, const ItemFlags& f, int norbs, bool scaling) {
    const double automatic = norbs == 2 ? 1.0 : 0.0;
    if (!f.set) return automatic;
    if (word.starts_with("none")) return 0.0;
    if (word.starts_with("auto") || word.starts_with("lsco")) return automatic;
    if (!scaling) syntax_error("LSCO");
    double value = 0.0;
    kernels::ListDirectedReader reader(word);
    if (word.empty() || reader.next_double(value) != kernels::ListStatus::ok) syntax_error("LSCO");
    return value;
}

// Reading order matters: znuc selects the data file, that file supplies name, amas and lmaxb, and
// the INIFILE items then override them. The ini fields used as defaults, such as norbs, nspin, lsd
// and rcls, must be set beforehand.
void read_one_sort(Section& s, int number, const RunState& run, IniSettings& ini, SortSettings& sort) {
    put_header_label(s, "! SORT DATA:");

    // -1 stands for "not found", so an explicit -1 is refused as well, while 0 passes this test.
    sort.znuc = -1.0;
    READ_CHAR(s, "znuc", sort.znuc, label40("! nuclear charge"), ItemMode::update);
    if (std::fabs(sort.znuc + 1.0) <= SMALL)
        readini_stop({"Nuclear charge ZNUC cannot be found in",
                      "INIFILE. Specify correct ZNUC for ISORT=" + std::to_string(number)});

    {
        // The inner block ends the data file's scope before reading of the INIFILE resumes.
        const std::string file = default_lmto_file(run.files, sort.znuc);
        InputFileScope scope(file);
        std::vector<Record> image = load_lmto_file(run.files, sort.znuc);
        scope.set_image(image);
        file_defaults(image, file, sort);
    }

    READ_CHAR(s, "name", sort.name, SORT_NAME_LENGTH, label40("! atom label"), ItemMode::update);
    // Blanks inside the label go too, then it is padded back to its fixed length: "F e" becomes
    // "Fe" plus blanks.
    std::erase(sort.name, ' ');
    sort.name.resize(SORT_NAME_LENGTH, ' ');
    sort.tag = "for " + sort.name.substr(0, 6);

    // Zero marks a count as not given; read_semicore relies on this for zsem and skips its
    // comparison then.
    sort.zval = sort.zsem = sort.zcor = 0.0;
    READ_CHAR(s, "zval", sort.zval, label40("! # of valence electrons"));
    READ_CHAR(s, "zsem", sort.zsem, label40("! # of semicore electrons"));
    READ_CHAR(s, "zcor", sort.zcor, label40("! # of deepcore electrons"));

    ItemFlags f;
    // The small margin keeps a charge a rounding error below 21 on the heavy side; 20 defaults to
    // none, 21 to semi.
    const bool heavy = sort.znuc + 1.0e-5 >= 21.0;
    std::string w = read_word(s, "lrtv", heavy ? "semi" : "none", "! controls relativistic: none/semi", &f);
    sort.lrtv = f.set ? match_word(w, {{"none", 0}, {"semi", 1}}, -1) : (heavy ? 1 : 0);
    if (sort.lrtv < 0) syntax_error("LRTV");

    w = read_word(s, "lsco", "auto", "! controls spin-orbit: auto/none", &f);
    sort.lsco = decode_lsco(w, f, ini.norbs, ini.dialect.lsco_scaling);

    w = read_word(s, "icor", "soft", "! soft core key: frozen/soft", &f);
    sort.icor = f.set ? match_word(w, {{"frozen", 0}, {"soft", 1}}, -1) : 1;
    if (sort.icor < 0) syntax_error("ICOR");

    const bool either_sign = ini.dialect.axis_either_sign;
    read_axis(s, "axmag", "! local magnetization axis", ini.norbs, either_sign, ini.dialect.calc_texts, sort.axmag);
    sort.bext = 0.0;
    READ_CHAR(s, "bext", sort.bext, label40("! External magnetic field"), ItemMode::update);
    read_axis(s, "axext", "! external magnetic field direction", ini.norbs, either_sign, ini.dialect.calc_texts,
              sort.axext);
    // Needs bext to be read already. In such a dialect a zero field wipes even a direction written
    // in the INIFILE.
    if (ini.dialect.field_direction_needs_field && sort.bext == 0.0) sort.axext = {0.0, 0.0, 0.0};

    w = read_word(s, "ispl", "none", "! splitting key: none/always/kickup", &f);
    sort.ispl = f.set ? match_word(w, {{"none", 0}, {"always", 1}, {"kickup", 2}}, -1) : 0;
    if (sort.ispl < 0) syntax_error("ISPL");

    // The default splitting is nonzero only with two spins and lsd = 1; an item in the INIFILE
    // replaces it in either case.
    sort.split = (ini.nspin == 2 && ini.lsd == 1) ? -0.4 : 0.0;
    READ_CHAR(s, "split", sort.split, label40("! initial splitting"), ItemMode::update);

    READ_CHAR(s, "amas", sort.amas, label40("! atomic mass as in periodic table"), ItemMode::update);

    sort.smts = sort.srou = sort.sasa = 0.0;
    READ_CHAR(s, "smts", sort.smts, label40("! non-overlapping MT-sphere"));
    READ_CHAR(s, "srou", sort.srou, label40("! circumscribed sphere"));
    READ_CHAR(s, "sasa", sort.sasa, label40("! atomic sphere"));

    sort.rloc = ini.rcls;
    READ_CHAR(s, "rloc", sort.rloc, label40("! nearest neighbors sphere"), ItemMode::update);
    sort.lmaxv = 6;
    READ_CHAR(s, "lmaxv", sort.lmaxv, label40("! lmax for the potential"), ItemMode::update);
    // Depends on lmaxv having been read: lmaxv = 8 makes the default 8, lmaxv = 4 leaves it at 6.
    sort.lmaxt = std::max(sort.lmaxv, 6);
    READ_CHAR(s, "lmaxt", sort.lmaxt, label40("! lmax for the wave functions"), ItemMode::update);
    const int file_lmaxb = sort.lmaxb;
    const bool raised = run.MODE_CODE == MODE_PHONONS || run.MODE_CODE == MODE_SUPRA;
    // Phonon and supra modes raise the data file's default by one, but an INIFILE value wins. A
    // file value of 2 becomes 3 with lmaxb_raised_from = 2; if lmaxb is given, that field is -1.
    if (raised) ++sort.lmaxb;
    const ItemFlags given = READ_CHAR(s, "lmaxb", sort.lmaxb, label40("! lmax for the basis set"), ItemMode::update);
    sort.lmaxb_raised_from = raised && !given.set ? file_lmaxb : -1;
    if (sort.lmaxv < 0 || sort.lmaxt < 0)
        readini_stop({"LMAXV and LMAXT of sort " + sort.name, "cannot be negative. Correct INIFILE."});
    // -1 is a sort without basis orbitals; below it the basis loops would
    // index l = -1.
    if (sort.lmaxb < -1) readini_stop({"LMAXB of sort " + sort.name, "cannot be below -1. Correct INIFILE."});
    // Comes after the sign checks, so the size formulas see no negative lmaxv or lmaxt.
    require_tables_fit(sort, ini.ini_name);

    READ_ERRR(s, "SORT");
}

}  // namespace

// Needs ini.sorts to hold at least nsort entries, and par and par0 to be known with par0 nonzero.
void read_sorts(std::vector<Record>& image, const RunState& run, IniSettings& ini) {
    SortBlock block = locate_sort_block(image);
    for (int s = 0; s < ini.nsort; ++s) {
        Section section = next_sort_section(block);
        read_one_sort(section, s + 1, run, ini, ini.sorts[static_cast<std::size_t>(s)]);
    }
    // The radii in the file refer to the uncompressed lattice.
    const double scale = ini.par / ini.par0;
    // With par0 = 10 and par = 9.5 a radius of 2.0 becomes 1.9, and a radius left at zero stays
    // zero. rloc is not rescaled here.
    for (auto& sort : ini.sorts) {
        sort.smts *= scale;
        sort.srou *= scale;
        sort.sasa *= scale;
    }
}

}  // namespace zivazo
