// Faults of the response and supra inputs, each stopping the run with lines
// that name the file (the control file, LRTFILE, PNTFILE, SUPFILE), the key
// or field and its value, and what to give, before the system's own short
// message.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

// Text replacements for one file of the run folder. The file has to be there already, since its
// text is read, edited and written back under the same name.
struct FileEdit {
    std::string file;
    Edits edits;
};

// One row of a case table, filled by position: name, runmode, edits, said. An empty edits list
// means that the fault lies in the control line alone.
struct NamedFault {
    // Appears only in the failure messages, to tell which row of a table went wrong.
    std::string name;
    std::string runmode;            // the control file's third line
    std::vector<FileEdit> edits;    // text edits of the example's files
    // The order matters: each text is searched for behind the end of the one before it, so a row
    // also fixes that the explanation comes ahead of the system's short message.
    std::vector<std::string> said;  // what the listing holds, in order
};

// Copies only the plain files directly in `from`. Subfolders are skipped, so a variant folder such
// as al-phonons/q4 does not come along with its example and has to be copied by a call of its own.
// Files of the same name are overwritten, which lets a second call lay a variant over the first.
void copy_folder(const fs::path& from, const Folder& run) {
    for (const auto& e : fs::directory_iterator(from))
        if (e.is_regular_file()) fs::copy_file(e.path(), run.dir / e.path().filename(), fs::copy_options::overwrite_existing);
}

// Runs each case on a copy of `example` (with the files of `extra` over it)
// and checks that the stop says each text, in order, with status 1.
void expect_named_stops(const std::string& example, const std::string& project, const std::string& inpinfo,
                        const std::vector<NamedFault>& cases, const std::string& extra = "",
                        const std::string& density = "", const std::string& program = kZivazo) {
    // The checks inside are EXPECTs, so a row that fails does not keep the later rows from
    // running.
    for (const NamedFault& c : cases) {
        // A folder per case, filled again from the example, so that the edits of one row do not
        // reach the next.
        Folder run("named_fault");
        copy_folder(fs::path(SORVANE_EXAMPLES_DIR) / example, run);
        // Has to follow the copy of the example, because the later copy wins where both hold a
        // file of the same name.
        if (!extra.empty()) copy_folder(fs::path(SORVANE_EXAMPLES_DIR) / example / extra, run);
        // The stored density gets the project's name, e.g. al.scf of another folder becomes al.scs
        // here. This copy has no overwrite option: it throws if the example or its variant already
        // brought a .scs file of that name.
        if (!density.empty()) fs::copy_file(density, run.dir / (project + ".scs"));
        // Runs after all copies, so the edits act on the variant's files where there are any.
        // Every entry reads the file afresh, so two entries for one file add up.
        for (const FileEdit& e : c.edits) run.write(e.file, edited(read_file(run.path(e.file)), e.edits));
        // The three lines of the control file: project, input list, run mode. For the first magnon
        // case they are "fe", "ini+str+scs+lrt+pnt" and "magnons: fstart+0+0+all+nv".
        run.write("fault.ctr", project + "\n" + inpinfo + "\n" + c.runmode + "\n");
        EngineRun child(run, project, "fault.ctr", program);
        // Waits for the child to end before its listing is taken below, so the searches see the
        // whole output.
        EXPECT_EQ(child.wait(), 1) << c.name << "\n" << child.out();
        const std::string out = child.out();
        // Position in the listing from which the next text is searched. A text of 20 characters
        // found at 100 moves it to 120, so matches can neither overlap nor run backwards.
        std::size_t at = 0;
        for (const std::string& text : c.said) {
            const auto found = out.find(text, at);
            EXPECT_NE(found, std::string::npos) << c.name << ": " << text << "\n" << out;
            // After a miss the position stays where it was, so the remaining texts are still
            // checked from the last match and one missing line does not fail them all.
            if (found != std::string::npos) at = found + text.size();
        }
        // Searched in the whole listing, not from `at`: a named fault must not also show up as an
        // internal error anywhere in the run.
        EXPECT_EQ(out.find("Internal error"), std::string::npos) << c.name;
    }
}

// The magnon set-up reads its control line, INIFILE, STRFILE and LRTFILE
// before it needs the stored density: each fault stops it there.
TEST(NamedFaults, MagnonControlLineAndLrtfile) {
    const std::string lrt = "fe.lrt";
    // The first rows break the control line and leave the files alone; from "zero polarization"
    // on, the control line is sound and fe.lrt is broken. The vector 1e300,0,0 has finite
    // components, but its squared length overflows a double. The vectors 1,1,0 and 0,1,0 have the
    // scalar product 1, hence not orthogonal. The "empty LRTFILE" row takes the file's whole text
    // as the text to replace, which leaves a file that exists but holds nothing.
    const std::vector<NamedFault> cases = {
        {"q-point label 0", "magnons: fstart+0+0+all+nv", {},
         {"RUNMODE field Qvector = \"0\" of control file fault.ctr:", "numbered from 1",
          "<PHONONS>:: the q-point label \"0\" is not a positive integer!"}},
        {"blank task asks the transverse fields", "magnons: fstart+1+0+all+", {},
         {"RUNMODE RunTask \"\" asks all four fields m, n, p and v;", "INIFILE fe.ini has norbs = 1.",
          "RunTask nv", "<MAG_RUNTASK> :: CANNOT DO CHI_TRAN IF NORBS=1"}},
        {"line ends after OmegaHi", "magnons: fstart+1+0", {},
         {"RUNMODE line of control file fault.ctr: \"fstart+1+0\"", "field OmegaHi: \"0\" is not followed by \"+\"",
          "fstart+1+0+all+nv", "Too large string OmegaHi!"}},
        {"line ends after Qvector", "magnons: fstart+3", {},
         {"RUNMODE line of control file fault.ctr: \"fstart+3\"", "field Qvector: \"3\"", "Too large string Qvector!"}},
        {"frequency not in meV", "magnons: fstart+1+1e9+all+nv", {},
         {"RUNMODE field OmegaHi = \"1e9\" of control file fault.ctr:", "integer number of meV",
          "<MAGNONS>:: OmegaHi \"1e9\" is not an integer in meV!"}},
        {"negative frequency", "magnons: fstart+1+-5+all+nv", {},
         {"OmegaHi = -5 meV is below frequency zero", "in control file fault.ctr.", "<LRT_DTOSPAR>: Omega<0 not ready"}},
        {"zero polarization", "magnons: fstart+1+0+all+nv", {{lrt, {{"pol_a=1,0,0", "pol_a=0,0,0"}}}},
         {"LRTFILE fe.lrt, <SECTION=POLS>, pol_a = 0,0,0:", "<READLRT>: POLARIZATIONS NOT SET IN LRTFILE"}},
        {"huge polarization", "magnons: fstart+1+0+all+nv", {{lrt, {{"pol_a=1,0,0", "pol_a=1e300,0,0"}}}},
         {"LRTFILE fe.lrt, <SECTION=POLS>, pol_a = 1e+300,0,0: the vector's length is not a finite number",
          "<INI_READLRT>: Basis ABC not normalized!"}},
        {"skew polarizations", "magnons: fstart+1+0+all+nv", {{lrt, {{"pol_a=1,0,0", "pol_a=1,1,0"}}}},
         {"pol_a and pol_b = 1,1,0 and 0,1,0: the polarizations a, b and c must be orthogonal",
          "<INI_READLRT>: Basis ABC not orthogonal!"}},
        {"no density accuracy", "magnons: fstart+1+0+all+nv", {{lrt, {{"epsrho=1e-8", "epsrho=0"}}}},
         {"LRTFILE fe.lrt, <SECTION=ITER>, epsrho = 0:", "must be above zero"}},
        {"empty LRTFILE", "magnons: fstart+1+0+all+nv", {{lrt, {{read_file(fs::path(SORVANE_EXAMPLES_DIR) / "fe-magnons" / "fe.lrt"), ""}}}},
         {"LRTFILE fe.lrt is empty;", "LrtFile not recognozed!"}},
        {"LRTFILE without its header", "magnons: fstart+1+0+all+nv", {{lrt, {{"<FILE=LRTFILE,INPUT=MODERN>", "hello"}}}},
         {"Line 1 of LRTFILE fe.lrt: \"hello\"", "LrtFile not recognozed!"}},
        {"LRTFILE cut before its scheme", "magnons: fstart+1+0+all+nv", {{lrt, {{" scheme=magnons", ""}}}},
         {"LRTFILE fe.lrt: scheme = phonons (the preset", "scheme=magnons in <SECTION=CTRL>",
          "The magnon run needs LRTFILE (in INPINFO) with scheme=magnons."}},
    };
    expect_named_stops("fe-magnons", "fe", "ini+str+scs+lrt+pnt", cases);
}

// Stands apart from the table because a row can only change the text of a file, not remove it.
TEST(NamedFaults, MissingLrtfile) {
    Folder run("named_fault_lrt");
    copy_folder(fs::path(SORVANE_EXAMPLES_DIR) / "fe-magnons", run);
    // The input list written next still names lrt, so the run asks for a file that is gone.
    fs::remove(run.path("fe.lrt"));
    run.write("fault.ctr", "fe\nini+str+scs+lrt+pnt\nmagnons: fstart+1+0+all+nv\n");
    EngineRun child(run, "fe", "fault.ctr");
    EXPECT_EQ(child.wait(), 1);
    // One search over three lines, line breaks included: unlike the table's texts, these must
    // follow each other with nothing in between.
    EXPECT_NE(child.out().find("LRTFILE fe.lrt is not in the working folder (INPINFO names lrt).\n"
                               "Give the file, or take lrt out of INPINFO.\n LrtFile does not exist!"),
              std::string::npos)
        << child.out();
}

TEST(NamedFaults, SupraSettings) {
    const std::string supra = "supra: fat+omg+pds+fre+lwd+lam+eli+tra+spe+res";
    // With mustar = -1 the factor is 1 + 3.8 * (-1) = -2.8. It turns positive only for mustar
    // above about -0.263, so the row lies well outside the limit.
    const std::vector<NamedFault> cases = {
        {"a q-mesh without a division", supra, {{"al.pnt", {{"nqdiv(:)= 4 4 4", "nqdiv(:)= 0 4 4"}}}},
         {"PNTFILE al.pnt: nqdiv(:) = 0 4 4;", "needs at least 1 division along every axis."}},
        {"mu* that cannot form f1", supra, {{"al.sup", {{"mustar=0.1", "mustar=-1"}}}},
         {"SUPFILE al.sup, <SECTION=CTRL>, mustar = -1", "1 + 3.8 mu* above zero"}},
    };
    expect_named_stops("supra-spring", "al", "ini+str+lrt+sup+pnt", cases);
}

// The phonon runs on a stored ground state of aluminium: a q-mesh that does
// not divide the k-mesh, and a coarse mesh with a zero division.
TEST(NamedFaults, PhononQMeshes) {
    // Has to live until the cases have run, since each of them copies al.scf out of this folder.
    Folder ground("named_fault_ground");
    copy_folder(fs::path(SORVANE_EXAMPLES_DIR) / "al-phonons", ground);
    EngineRun scf(ground, "al", "al.ctr");
    // An ASSERT, because without a converged density the cases below would stop for another reason
    // than the one they test.
    ASSERT_EQ(scf.wait(), 0) << scf.out();
    // The first row needs both of its edits: 6 divides 24 and 4 divides 16, so either change alone
    // leaves meshes that fit, while 16/6 is no integer. The second row keeps the valid nqdiv(:)
    // and adds an ncdiv(:) line, so that only the coarse mesh is at fault.
    const std::vector<NamedFault> mesh = {
        {"q-mesh that does not divide the k-mesh", "phonons: fstart+2+all",
         {{"al.ini", {{"ndiv(:) = 24 24 24", "ndiv(:) = 16 16 16"}}}, {"al.pnt", {{"nqdiv(:)= 4 4 4", "nqdiv(:)= 6 6 6"}}}},
         {"k-point and q-point grids incommensurate\n PNTFILE al.pnt: the q-mesh nqdiv(:) = 6 6 6 does not divide the "
          "k-mesh ndiv(:) = 16 16 16",
          "is no point of the k-mesh ndiv(:) = 16 16 16 of the INIFILE.",
          "The q-mesh nqdiv(:) of the PNTFILE must divide the k-mesh", "<DELMSH>: Q-COORDINATES ARE NOT INTEGER"}},
        {"coarse mesh with a zero division", "phonons: epimat+1+all",
         {{"al.pnt", {{"nqdiv(:)= 4 4 4", "nqdiv(:)= 4 4 4\n ncdiv(:)= 0 2 2"}}}},
         {"PNTFILE al.pnt: the coarse q-mesh ncdiv(:) = 0 2 2 has a zero division;", "at least 1"}},
    };
    // The q4 files are laid over the example before the edits, so the texts to replace must match
    // those files. The density computed above enters each case as al.scs.
    expect_named_stops("al-phonons", "al", "ini+str+scs+lrt+pnt", mesh, "q4", ground.path("al.scf"));
}

// The settings shared by the atoms, models and QMC modes (RATFILE, QMCFILE):
// values that leave the solver no state, or that the read would pass over.
TEST(NamedFaults, ShellAndClusterSettings) {
    // A copy broken off leaves a key without its sign or value on the last line.
    const std::string rat = read_file(fs::path(SORVANE_EXAMPLES_DIR) / "atoms-dimer" / "dimer.rat");
    // Multiplies before dividing, as percent / 100 alone would be 0 in integers. A text of 1234
    // characters cut at 30 gives 1234 * 30 / 100 = 370 characters.
    const auto cut = [&rat](std::size_t percent) { return rat.substr(0, rat.size() * percent / 100); };
    // The cut rows replace the whole text by its beginning. The blanks in the search texts count:
    // "fill   = 2" has three before the sign and "nfill  = 1" two, so the edit of fill cannot hit
    // the nfill line. The fillings -1 and 3 lie on either side of the allowed range 0 to 2.
    const std::vector<NamedFault> dimer = {
        {"the file cut at 30 %", "out", {{"dimer.rat", {{rat, cut(30)}}}},
         {"<SECTION=MESH>", "Line 6 of dimer.rat.",
          "dimer.rat ends at line 6, before its section <mesh> is complete (a file cut short?): restore the file's end "
          "from a copy or complete the section, and rerun."}},
        {"the file cut at 70 %", "out", {{"dimer.rat", {{rat, cut(70)}}}},
         {"No sign =!", "Line 19 of dimer.rat.", "dimer.rat ends at line 19, before its section <shel> is complete"}},
        {"a negative cluster window", "out", {{"dimer.rat", {{"nbat   = 1", "nbat   = 1\nwcutbas = -1"}}}},
         {"<RATFILE> dimer.rat, <SECTION=CLUS>, wcutbas = -1", "give 0 or more"}},
        {"a bath block of 1000 levels", "out", {{"dimer.rat", {{"ndeg   = 2", "ndeg   = 1000"}}}},
         {"RATFILE dimer.rat, <SECTION=BLEV> of bath block 1, ndeg = 1000: a bath block holds at most 14 levels.",
          "<READRAT>:: Ndeg > 14 not assumed"}},
        {"a mean filling below zero", "out", {{"dimer.rat", {{"nfill  = 1", "nfill  = -1"}}}},
         {"<RATFILE> dimer.rat, <SECTION=SHEL>, nfill = -1: the mean filling of El@0::1s runs from 0 to 2 electrons"}},
        {"a mean filling beyond the shell", "out", {{"dimer.rat", {{"nfill  = 1", "nfill  = 3"}}}},
         {"nfill = 3: the mean filling of El@0::1s runs from 0 to 2 electrons"}},
        {"one filling admitted", "out",
         {{"dimer.rat", {{"nfill  = 1", "nfill  = 0"}, {"nfluc  = 1", "nfluc  = 0"}, {"fill   = 2", "fill   = 1"}}}},
         {"no two neighbouring fillings are admitted (RATFILE dimer.rat: nfill = 0, nfluc = 0 and fill)",
          "give nfluc = 1 or more"}},
        {"an unknown sigrat", "out", {{"dimer.rat", {{"damp   = 0.05", "damp   = 0.05\nsigrat = bogus"}}}},
         {"RATFILE dimer.rat, <SECTION=SHEL>, sigrat = bogus: give SigmaW or RatInt.",
          "<RAT_READRAT>:Wrong <<krat>> keyword in RATFILE"}},
    };
    expect_named_stops("atoms-dimer", "dimer", "rat", dimer);
    // Cut within its first section, the shell file keeps the presets of every
    // key after it.
    const std::string ni = read_file(fs::path(SORVANE_EXAMPLES_DIR) / "atoms-ni-d8" / "ni.rat");
    // Expects the same message as the dimer's "one filling admitted" row, here with the hint about
    // a file cut short, as nfill and nfluc are reported as 0 without any edit that sets them so.
    expect_named_stops("atoms-ni-d8", "ni", "rat",
                       {{"the file cut at 30 %", "out", {{"ni.rat", {{ni, ni.substr(0, ni.size() * 30 / 100)}}}},
                         {"no two neighbouring fillings are admitted (RATFILE ni.rat: nfill = 0, nfluc = 0 and fill)",
                          "give nfluc = 1 or more (a file cut short keeps the presets of the keys it lost)"}}});
    const std::vector<NamedFault> qmc = {
        {"three levels for two spin orbitals", "grf", {{"semicircle.qmc", {{"eloc(:) = 0.0 0.0", "eloc(:) = 0.0 0.0 0.0"}}}},
         {"<QMCFILE> semicircle.qmc, <SECTION=SHEL>, eloc(:) = 3 values: one local level per spin orbital of El@0::1s, "
          "2 in all"}},
    };
    expect_named_stops("qmc-semicircle", "semicircle", "qmc", qmc);
    // In the first row the new text ends in "!", which puts the rest of the old ratfile line
    // behind that sign; the expected message shows the name read as nobath alone. The last row
    // takes out the section header together with its tpar(:) line.
    const std::vector<NamedFault> models = {
        {"the bath's RATFILE is missing", "+", {{"bath.rat", {{read_file(fs::path(SORVANE_EXAMPLES_DIR) / "models-bethe" / "bath.rat"), ""}}}, {"ratf.mdl", {{"ratfile", "ratfile = nobath !"}}}},
         {"MDLFILE ratf.mdl, <SECTION=RATF>, ratfile = nobath: the file nobath.rat is not there;", "<RATFILE> not found!"}},
        {"a reversed real axis", "+", {{"ratf.mdl", {{"wmin = -4.01", "wmin = 5"}}}},
         {"<MDLFILE> ratf.mdl, <SECTION=MESH>, wmin = 5", "give wmin below wmax"}},
        {"no band section", "+", {{"ratf.mdl", {{"<section=band>\ntpar(:) = 0.5, 0.5", ""}}}},
         {"<MDLFILE> ratf.mdl, <SECTION=BAND> (the file has no such section), tpar(:) of spin-orbital 1 is 0"}},
    };
    // The project is ratf, not the name of the example folder, so the run reads ratf.mdl.
    expect_named_stops("models-bethe", "ratf", "mdl", models);
}

// The older engine's tight-binding run and the calculator both engines
// share: a filling the bands cannot hold, a drawing cube without volume, an
// expression that cannot be evaluated.
TEST(NamedFaults, OlderTightBindingAndExpressions) {
    const std::string devuzu6 = std::string(SORVANE_STAGE_DIR) + "/bin/devuzu6";
    // The cube section comes last, so the four lines that a row appends become its records.
    const std::string frs = "<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\n<section=cube>\n";
    // Filling 3 exceeds the 2 electrons the bands hold and is found only in the Fermi level
    // search, while -1 is refused as a setting. In the flat cube the second edge, 2,0,0, is twice
    // the first, so the volume is zero.
    const std::vector<NamedFault> tb = {
        {"a negative filling", "dos+frs+opt+chi", {{"sc.hop", {{"fill   = 1.0", "fill   = -1"}}}},
         {"HOPFILE sc.hop, <SECTION=CTRL>, fill = -1", "the number of electrons per cell, 0 or more."}},
        {"a filling beyond the bands", "dos+frs+opt+chi", {{"sc.hop", {{"fill   = 1.0", "fill   = 3"}}}},
         {"No Fermi level gives the filling fill = 3.000000 electrons", "the bands hold from 0.000000 to 2.000000",
          "THE EXCEEDING OF ITMAX IN EFERMI_SEARCH"}},
        {"a flat drawing cube", "dos+frs+opt+chi", {{"sc.frs", {{"", frs + " 1,0,0\n 2,0,0\n 0,0,1\n 0.5,0.5,0.5\n"}}}},
         {"FRSFILE sc.frs, <SECTION=CUBE>: the edges (1.00000,0.00000,0.00000), (2.00000,0.00000,0.00000), "
          "(0.00000,0.00000,1.00000) span no volume;"}},
        {"cube records without commas", "dos+frs+opt+chi", {{"sc.frs", {{"", frs + " 1 0 0\n 0 1 0\n 0 0 1\n 0 0 0\n"}}}},
         {"The expression \"1 0 0\" in sc.frs cannot be evaluated: 3 values separated by commas are expected, 1 found.",
          "<CALC>:: # of \",\" mismatch in the expression"}},
    };
    // The two empty strings stand for no variant and no density; they are there to reach the last
    // parameter, the program.
    expect_named_stops("devuzu6-tb-sc", "sc", "ini+str+hop+pnt", tb, "", "", devuzu6);
    // The run mode is left blank here and filled in below from the example's control file.
    // Renaming the section header leaves ncrl = 1 standing with no CORR section to match it.
    const std::vector<NamedFault> hub = {
        {"a correlated state without its CORR section", "", {{"sc.hub", {{"<section=corr>", "<section=none>"}}}},
         {"HUBFILE sc.hub: <SECTION=CTRL> gives ncrl = 1 correlated states, but <SECTION=CORR> number 1 is missing;"}},
    };
    {
        // The control file of the example names its own RUNMODE.
        const std::string ctr = read_file(fs::path(SORVANE_EXAMPLES_DIR) / "devuzu6-tb-hubbard1" / "sc.ctr");
        std::vector<NamedFault> cases = hub;
        const auto second = ctr.find('\n'), third = ctr.find('\n', second + 1);
        for (auto& c : cases) c.runmode = ctr.substr(third + 1, ctr.find('\n', third + 1) - third - 1);
        expect_named_stops("devuzu6-tb-hubbard1", "sc", ctr.substr(second + 1, third - second - 1), cases, "", "",
                           devuzu6);
    }
    // The first two rows check the expression and the short message; the last two also require the
    // section and the record or key to be named between them.
    const std::vector<NamedFault> str = {
        {"a division by zero in STRFILE", "con+scf", {{"cu.str", {{"  0, 1/2, 1/2", "  0, 1/0, 1/2"}}}},
         {"The expression \"1/0\" in cu.str cannot be evaluated", "<CALCEXP>:: Division to zero"}},
        {"a syntax error in STRFILE", "con+scf", {{"cu.str", {{"  0, 1/2, 1/2", "  0, 1/+, 1/2"}}}},
         {"The expression \"1/+\" in cu.str cannot be evaluated", "<CALC>:: Syntax error"}},
        // The section and the record or key the expression stands at.
        {"a division by zero in a STRFILE record", "con+scf", {{"cu.str", {{"  1/2, 1/2, 0", "  1/2, 1/2, 1/0"}}}},
         {"The expression \"1/0\" in cu.str cannot be evaluated",
          "Section <TRAN> of cu.str, record 3 after the header: 1/2, 1/2, 1/0", "<CALCEXP>:: Division to zero"}},
        {"a syntax error in a STRFILE key", "con+scf", {{"cu.str", {{"angleab=pi/2", "angleab=pi/+"}}}},
         {"The expression \"pi/+\" in cu.str cannot be evaluated", "Section <CTRS> of cu.str, key angleab = pi/+",
          "<CALC>:: Syntax error"}},
    };
    // No program is given, so these rows run on the default one, kZivazo, and not on devuzu6 as
    // the tables above.
    expect_named_stops("cu", "cu", "ini+str+scs", str);
}

// The older DOS task weighs on ndiv(:): an ndiw(:) of its DOSFILE that
// differs is not read, and the run says so and goes on.
TEST(NamedFaults, OlderDosfileWeightsMeshIsNamed) {
    // Written out by hand because expect_named_stops demands status 1, and this run has to end
    // with status 0.
    Folder run("named_fault_dos");
    copy_folder(fs::path(SORVANE_EXAMPLES_DIR) / "devuzu6-tb-sc", run);
    // Gives both meshes with different values, 8 8 8 and 16 16 16, since the warning is about an
    // ndiw(:) that differs from ndiv(:).
    run.write("sc.dos", "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\n nenrdos=20\n emindos=-1\n emaxdos=1\n"
                        " ndiv(:)=8 8 8\n ndiw(:)=16 16 16\n");
    // Uses the example's own control file, as the fault lies in sc.dos alone.
    EngineRun child(run, "sc", "sc.ctr", std::string(SORVANE_STAGE_DIR) + "/bin/devuzu6");
    EXPECT_EQ(child.wait(), 0) << child.out();
    EXPECT_NE(child.out().find("Warning from <READDOS_CTRL>:\nDOSFILE sc.dos, <SECTION=CTRL>, ndiw(:) = 16 16 16 is not "
                               "read here:\nthe density of states takes its weights on the tetrahedron mesh ndiv(:) = 8 "
                               "8 8; give the mesh as ndiv(:)."),
              std::string::npos)
        << child.out();
}

}  // namespace
