// READINI: the file frame and the head, ctrl and exch sections.

#include "ini_sections.h"
#include "settings/readini.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "keyinput/input_file.h"
#include "keyinput/settings_rewrites.h"

#include <filesystem>

namespace zivazo {

namespace {

// The same code is looked for in the INPINFO string and used to build the file name.
constexpr std::string_view INI_CODE = "ini";

// Being noreturn, it lets the readers use a code right after its check, knowing that it is not
// negative.
[[noreturn]] void syntax_error(std::string_view key) {
    readini_stop({"Syntax error in control line " + std::string(key)});
}

}  // namespace

void read_head(Section& s, IniSettings& ini) {
    put_header_label(s, "! PROJECT HEAD:");
    std::string title = "Compound";
    // The buffer is brought to the fixed width passed to READ_CHAR.
    title.resize(TITLE_LENGTH, ' ');
    READ_CHAR(s, "title", title, TITLE_LENGTH, label40("! Compound title"), ItemMode::update);
    // Text from the first exclamation mark on is dropped, then the blanks inside the title go too:
    // "La2 Cu O4 ! test" becomes "La2CuO4". Without a mark, find returns npos and the whole title
    // is kept.
    title = title.substr(0, title.find('!'));
    std::erase(title, ' ');
    ini.title = title;
    READ_ERRR(s, "HEAD");
}

// Keywords are turned into integer codes, with -1 standing for an unknown word. Where f.set is
// tested, an unset item takes the default code directly and its preset word is not matched.
void read_ctrl(Section& s, IniSettings& ini) {
    put_header_label(s, "! CONTROL PARAMETERS:");
    ItemFlags f;

    std::string w = read_word(s, "lift", "SCF", "! set: Struc  / Bands / SCF", &f);
    ini.lift = f.set ? match_word(w, {{"struc", 1}, {"bands", 2}, {"scf", 3}}, -1) : 3;
    if (ini.lift < 0) syntax_error("LIFT");

    w = read_word(s, "lmto", "Bare", "! set: Bare / Screened / Rspace", &f);
    ini.lmto = f.set ? match_word(w, {{"bare", 1}, {"screened", 2}, {"rspace", 3}}, -1) : 1;
    if (ini.lmto < 0) syntax_error("LMTO");

    if (ini.dialect.fulpot_alone) {
        // FTB 0, ASA 1, PLW 2 in the file; this engine's codes in `method`.
        w = read_word(s, "fulpot", "PLW", "! set: FTB/ ASA / PLW", &f);
        const int fulpot = f.set ? match_word(w, {{"ftb", 0}, {"asa", 1}, {"plw", 2}}, -1) : 2;
        if (fulpot < 0) syntax_error("FULPOT");
        // Only ftb needs translating, from 0 to 4; asa and plw have the same numbers in both
        // numberings. The word imp is not accepted in this dialect.
        ini.method = fulpot == 0 ? 4 : fulpot;
    } else {
        w = read_word(s, "fulpot", "PLW", "! set: ASA / PLW / IMP / FTB");
        const int fulpot = match_word(w, {{"asa", 1}, {"plw", 2}, {"imp", 3}, {"ftb", 4}}, -1);
        ini.method = fulpot;
        // `method` starts from the word `fulpot` left in the buffer and overrides it.
        w = read_word(s, "method", w, "! set: ASA / PLW / IMP / FTB");
        const int method = match_word(w, {{"asa", 1}, {"plw", 2}, {"imp", 3}, {"ftb", 4}}, -1);
        // A recognised method wins, so fulpot = ASA with method = PLW gives 2. An unknown method
        // falls back on a valid fulpot, and the run stops only when neither word is known.
        if (method > 0)
            ini.method = method;
        else if (fulpot < 0)
            syntax_error("METHOD");
    }

    ini.later.hub_scheme = 0;
    ini.later.hub_sigmak = 0;
    ini.later.lrt_scheme = 0;

    w = read_word(s, "radpot", "RelaxP", "! set: Relax / RelaxP / Froze");
    ini.radpot = match_word(w, {{"relax", 2}, {"relaxp", 1}, {"froze", 0}}, -1);
    if (ini.radpot < 0) syntax_error("RADPOT");

    if (ini.dialect.fulpot_alone) {
        w = read_word(s, "lgroup", "Find", "! set: Find / Unit");
        ini.lgroup = match_word(w, {{"find", 1}, {"unit", 0}}, -1);
    } else {
        w = read_word(s, "locpro", "auto", "! controls local projection operators");
        // The words auto and phid both give 0; phis alone selects 1.
        ini.locpro = match_word(w, {{"auto", 0}, {"phid", 0}, {"phis", 1}}, -1);
        if (ini.locpro < 0) syntax_error("LOCPRO");

        w = read_word(s, "lgroup", "Find", "! set: Find/Unit/Para");
        ini.lgroup = match_word(w, {{"unit", 0}, {"find", 1}, {"para", 2}}, -1);
    }
    // One check serves both dialects; para is known only to the branch that also reads locpro.
    if (ini.lgroup < 0) syntax_error("LGROUP");

    w = read_word(s, "frcpul", "none", "! set: none / fast / full", &f);
    // The codes do not follow the order of the label: full is 1 and fast is 2.
    ini.frcpul = f.set ? match_word(w, {{"none", 0}, {"full", 1}, {"fast", 2}}, -1) : 0;
    if (ini.frcpul < 0) syntax_error("FRCPUL");

    w = read_word(s, "ovrmat", "auto", "! controls calculating overlap matrix");
    ini.ovrmat = match_word(w, {{"auto", 0}, {"asas", 1}}, -1);
    if (ini.ovrmat < 0) syntax_error("OVRMAT");

    READ_ERRR(s, "CTRL");
}

void read_exch(Section& s, IniSettings& ini) {
    put_header_label(s, "! EXCHANGE-CORRELATION:");
    ItemFlags f;
    std::string w = read_word(s, "lda", "Vosko", "! set: none/Barth/Gunn/etc.", &f);
    ini.lda = f.set ? match_word(w,
                                 {{"none", 0}, {"barth", 1}, {"gunn", 2}, {"moruzzi", 3}, {"vosko", 4},
                                  {"perdew", 5}, {"gaspar", 6}},
                                 -1)
                    : 4;
    if (ini.lda < 0) syntax_error("LDA");

    w = read_word(s, "gga", "none", "! set: none/91/96", &f);
    ini.gga = f.set ? match_word(w, {{"none", 0}, {"91", 1}, {"96", 2}}, -1) : 0;
    if (ini.gga < 0) syntax_error("GGA");

    w = read_word(s, "lsd", "auto", "! set: auto/none", &f);
    ini.lsd = f.set ? match_word(w, {{"auto", 1}, {"none", 0}}, -1) : 1;
    if (ini.lsd < 0) syntax_error("LSD");

    READ_ERRR(s, "EXCH");
    // Without a gradient correction the level is 1 whatever lda is, even none. With one, an lda
    // other than none is required and the level is 3, so gga = 96 with lda = none ends the run.
    if (ini.gga == 0) {
        ini.xclevel = 1;
    } else if (ini.lda != 0) {
        ini.xclevel = 3;
    } else {
        engine::TERMINATE("<READINI>: Set correct LDA key in INIFILE");
    }
}

// The image is read once, the sections are taken from it in turn, and the file is rewritten at the
// end. The ffts section comes last because read_ffts uses the valence charge, the panel dimensions
// and the panel count, none of which it sets itself.
void READINI(RunState& run, IniSettings& ini, const IniDialect& dialect) {
    // Starting from a fresh object keeps values of an earlier call from showing up as settings of
    // this one.
    ini = IniSettings{};
    ini.dialect = dialect;

    // The search works on a padded copy, so run.INPINFO itself stays as it was.
    std::string inpinfo = run.INPINFO;
    inpinfo.resize(NAME_LENGTH, ' ');
    int found = 0;
    kernels::CUT_CHAR(found, inpinfo, NAME_LENGTH, INI_CODE, 3);
    if (found == 0)
        readini_stop({"INIFILE identificator << " + std::string(INI_CODE) + " >>",
                      "is not found in INPINFO string."});

    ini.ini_name = file_name(run.project, INI_CODE);
    if (ini.ini_name.size() > static_cast<std::size_t>(NAME_LIMIT))
        readini_stop({"Input data file INIFILE " + ini.ini_name,
                      "has a name longer than " + std::to_string(NAME_LIMIT) + " characters.",
                      "Use a shorter project name or path."});
    // The error_code overload does not throw; a path that cannot be examined returns false and
    // ends in the same message as an absent file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ini.ini_name, ec))
        readini_stop({"Input data file INIFILE " + ini.ini_name, "cannot be found. Check for its existence",
                      "and/or correct path."});

    InputFileScope scope(ini.ini_name);
    std::vector<Record> image = read_records(ini.ini_name);
    scope.set_image(image);
    // The test for an empty image comes first because image[0] is read right after it, here and
    // for the flags below.
    if (image.empty() || !header_flag(image[0], "input=modern")) {
        if (dialect.header_stop_names_file)
            readini_stop({"Input data file INIFILE " + ini.ini_name, "is not recoginized. Check its format."});
        engine::TERMINATE("<INIFILE> format not recognized!");
    }
    // Rewriting is the default. It is switched off only if the dialect knows the flag and the
    // header carries overwrite=false.
    ini.write_back = !(dialect.overwrite_flag && header_flag(image[0], "overwrite=false"));
    ini.trace = header_flag(image[0], "trace=true");
    run.trace = ini.trace;

    {
        Section s = open_section(image, "head");
        read_head(s, ini);
    }
    {
        Section s = open_section(image, "ctrl");
        read_ctrl(s, ini);
    }
    {
        Section s = open_section(image, "exch");
        read_exch(s, ini);
    }
    {
        Section s = open_section(image, "iter");
        read_iter(s, ini);
    }
    {
        Section s = open_section(image, "main");
        read_main(s, ini);
    }
    read_sorts(image, run, ini);
    INI_READCONF(run, ini);
    INI_READPANELS(image, run, ini);
    {
        Section s = open_section(image, "ffts");
        read_ffts(s, ini);
    }
    run.lift = ini.lift;

    // Placed after the last section, so an error that ends the run in one of them leaves the file
    // without this rewrite.
    if (ini.write_back) REWRITE_SETTINGS(ini.ini_name, image);
}

}  // namespace zivazo
