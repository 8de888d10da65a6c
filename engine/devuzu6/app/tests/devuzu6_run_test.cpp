// Runs of the staged devuzu6: the command lines it refuses (status 2, a
// message on standard error, nothing on standard output), the control file
// it stops at (status 1, naming the file), the abort file (status 0), and
// each stream up to where this build ends it (status 1).

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

const std::string kDevuzu6 = std::string(SORVANE_STAGE_DIR) + "/bin/devuzu6";
const std::string kAtomicData = std::string(SORVANE_STAGE_DIR) + "/share/sorvane/Nuvrel/";

std::string six_fields(const Folder& run, const std::string& scratch, const std::string& control) {
    return run.dir.string() + "|" + scratch + "|" + kAtomicData + "|" + control + "|case.log|case.abr";
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The last two lines of a listing: the stop's message and the stop line.
void expect_ends_with(const std::string& out, const std::string& message) {
    const auto stop = out.rfind(" , ZIVAZO stopped.\n");
    ASSERT_NE(stop, std::string::npos) << out;
    const auto line_start = out.rfind('\n', out.rfind('\n', stop) - 1);
    EXPECT_EQ(out.substr(line_start + 1, out.rfind('\n', stop) - line_start), " " + message + "\n") << out;
}

TEST(Devuzu6CommandLine, RefusedLinesEndWithStatusTwoBeforeAnyOutput) {
    Folder run("devuzu6_refused");
    run.write("case.ctr", "case\nmdl\nimw\n");
    const std::string scratch101 = run.dir.string() + "/" + std::string(99 - run.dir.string().size(), 's') + "/";
    ASSERT_EQ(scratch101.size(), 101u);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases{
        {{run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|case.ctr|case.log"},
         "Cannot execute Zivazo, wrong command line passed"},
        {{}, "Cannot execute Zivazo, wrong command line passed"},
        {{run.dir.string() + "||" + run.dir.string() + "/|" + kAtomicData + "|case.ctr|case.log"},
         "Cannot execute Zivazo, wrong command line passed"},  // a run of '|' is one separator
        {{six_fields(run, scratch101, "case.ctr")},
         "Path to scratch directory " + scratch101 + "\nhas too many symbols. Limited to 100 characters."},
        {{run.dir.string() + "|" + run.dir.string() + "/|/" + std::string(100, 'n') + "|case.ctr|case.log|case.abr"},
         "Path to Nuvrel directory /" + std::string(100, 'n') + "/\nhas too many symbols."},
        {{six_fields(run, run.dir.string() + "/", "case.abr")}, "The abort file case.abr is the control file case.abr."},
    };
    for (const auto& c : cases) {
        EngineRun r(c.args, run.dir, kDevuzu6);
        EXPECT_EQ(r.wait(), 2) << c.error;
        EXPECT_TRUE(holds(r.err(), c.error)) << r.err();
        EXPECT_EQ(r.out(), "") << c.error;
    }
    EXPECT_EQ(read_file(run.path("case.ctr")), "case\nmdl\nimw\n");
}

// Each stream, and each stop at the control file, as the listing ends and
// with the status the run returns.
// The older iron set-up of the examples as case.ini and case.str.
void write_iron(const Folder& run) {
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-fe/";
    run.write("case.ini", read_file(dir + "fe.ini"));
    run.write("case.str", read_file(dir + "fe.str"));
}

TEST(Devuzu6Streams, EachControlFileEndsAtItsStop) {
    struct Case {
        std::string control;  // nothing: no control file at all
        int status;
        std::string message;  // the line before the stop line
        std::string also;     // a line printed before it, if any
        bool iron = false;    // with the iron INIFILE and STRFILE
    };
    const std::string long_project(131, 'p');
    const std::vector<Case> cases{
        {"case\nmdl\nimw\n", 1, "<MDLFILE> not found!", ""},
        {"case\nmdl+pnt\nrew\n", 1, "<MDLFILE> not found!", ""},
        // Run level struc: the report ends after its message; the stop then
        // deletes the scratch file that held the starting density (RUNMODE
        // asks for no SCFFILE) and ends with a blank line.
        {"case\nini+str+scs+mdl\ncon\n", 0, "", "\n No band structure calculation\n /", true},
        {"case\nStandard\nSelf-consistency\n", 0, "", " K-points generated  for main valence panel:  256\n", true},
        // A tetrahedron task before the fat bands: the file rules refuse it.
        {"case\ninistr\nfat+dos\n", 1, "",
         "Creation of FATFILE is not possible in this mode\nsince it requires k-point sampling along symmetry", true},
        {"case\nini+str\ncon\n", 1, "", "case.ini\ncannot be found. Check for its existence\nand/or correct path."},
        {"case\nstr+scs\ncon\n", 1, "Input stream not recognized", ""},
        {"", 1, "", " Control file case.ctr not found."},
        {"case\nmdl\n", 1, "", " Control file case.ctr ends before its RUNMODE line."},
        {"case\n", 1, "", " Control file case.ctr ends before its INPINFO line."},
        {"   \nmdl\nimw\n", 1, "", " Project string is blank."},
        {long_project + "\nmdl\nimw\n", 1, "", " Project string is longer than 130 characters:"},
        {"case\nini+ini\ncon\n", 1, "", "INPINFO string contains errors."},
        {"case\nlrt\ncon\n", 1, "", "INPINFO string contains errors."},
        {"case\nmdl\nimw+xyz\n", 1, "", "RUNMODE string contains errors."},
    };
    for (const auto& c : cases) {
        Folder run("devuzu6_stream");
        if (!c.control.empty()) run.write("case.ctr", c.control);
        if (c.iron) write_iron(run);
        EngineRun r({six_fields(run, run.dir.string() + "/", "case.ctr")}, run.dir, kDevuzu6);
        EXPECT_EQ(r.wait(), c.status) << c.control << r.out();
        if (!c.message.empty()) {
            expect_ends_with(r.out(), c.message);
        }
        if (!c.also.empty()) {
            EXPECT_TRUE(holds(r.out(), c.also)) << c.control << r.out();
        }
        EXPECT_TRUE(holds(r.out(), " , ZIVAZO stopped.\n")) << r.out();
        if (c.control == "case\nini+str+scs+mdl\ncon\n") {
            EXPECT_TRUE(holds(r.out(), "/case.scr04 DELETED !\n \n")) << r.out();
        }
        EXPECT_FALSE(fs::exists(run.path("case.lock"))) << "the case is free after the stop";
    }
}

// The older INPINFO report names no keyword heading; its lines are those of
// the older engine.
TEST(Devuzu6Streams, TheInpinfoReportIsTheOlderOne) {
    Folder run("devuzu6_report");
    run.write("case.ctr", "case\nini,str\ncon\n");
    EngineRun r({six_fields(run, run.dir.string() + "/", "case.ctr")}, run.dir, kDevuzu6);
    EXPECT_EQ(r.wait(), 1);
    const std::string out = r.out();
    const auto translated = out.find("INPINFO string translated:");
    ASSERT_NE(translated, std::string::npos) << out;
    const auto next = out.find('\n', translated) + 1;
    EXPECT_EQ(out.substr(next, 33), "--------------------------------\n") << out;
    EXPECT_TRUE(holds(out, "INPINFO string read      :ini,str ")) << out;
    EXPECT_TRUE(holds(out, "are allowed, e.g. INPINFO=ini+str+scs+hub+hop.")) << out;
    EXPECT_FALSE(holds(out, "Valid keywords in INPINFO")) << out;
}

// An abort file there at the first poll ends the run normally with
// "Aborted." and is consumed; an abort name that is one of the run's own
// files (here its INIFILE) is refused before any poll could delete it.
TEST(Devuzu6Abort, TheAbortFileEndsTheRunAndOwnFilesAreNeverTaken) {
    Folder run("devuzu6_abort");
    run.write("case.ctr", "case\nmdl\nimw\n");
    run.write("case.abr", "stop");
    EngineRun aborted({six_fields(run, run.dir.string() + "/", "case.ctr")}, run.dir, kDevuzu6);
    EXPECT_EQ(aborted.wait(), 0) << aborted.out();
    expect_ends_with(aborted.out(), "Aborted.");
    EXPECT_FALSE(fs::exists(run.path("case.abr")));
    EXPECT_FALSE(holds(aborted.out(), "not available")) << aborted.out();

    run.write("case.ini", "<FILE=INIFILE,INPUT=MODERN>\n");
    const std::string line = run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|case.ctr|case.log|case.ini";
    EngineRun own({line}, run.dir, kDevuzu6);
    EXPECT_EQ(own.wait(), 1) << own.out();
    EXPECT_TRUE(holds(own.out(), "\nThe abort file case.ini is the run's file case.ini.\n")) << own.out();
    EXPECT_EQ(read_file(run.path("case.ini")), "<FILE=INIFILE,INPUT=MODERN>\n");
}

// A scratch path of exactly 100 characters is accepted.
TEST(Devuzu6CommandLine, AHundredCharacterScratchPathRuns) {
    Folder run("devuzu6_scratch");
    run.write("case.ctr", "case\nmdl\nimw\n");
    const std::string scratch100 = run.dir.string() + "/" + std::string(98 - run.dir.string().size(), 's') + "/";
    ASSERT_EQ(scratch100.size(), 100u);
    fs::create_directories(scratch100);
    EngineRun r({six_fields(run, scratch100, "case.ctr")}, run.dir, kDevuzu6);
    EXPECT_EQ(r.wait(), 1) << r.err();
    expect_ends_with(r.out(), "<MDLFILE> not found!");
}

}  // namespace

namespace {

// With the control name "terminal" the three lines are read from standard
// input after their prompts.
TEST(Devuzu6Streams, TheTerminalGivesTheControlLinesAfterPrompts) {
    Folder run("devuzu6_terminal");
    EngineRun r({six_fields(run, run.dir.string() + "/", "terminal")}, run.dir, kDevuzu6);
    r.send("case\nmdl\nimw\n");
    EXPECT_EQ(r.wait(), 1) << r.out();
    const std::string out = r.out();
    const auto project = out.find("PROJECT? ");
    const auto inpinfo = out.find("INPINFO? ");
    const auto runmode = out.find("RUNMODE? ");
    ASSERT_NE(project, std::string::npos) << out;
    EXPECT_LT(project, inpinfo);
    EXPECT_LT(inpinfo, runmode);
    ASSERT_NE(runmode, std::string::npos) << out;
    // The prompts end no line: on a terminal the user's answers do.
    EXPECT_TRUE(holds(out, "RUNMODE?  <MDLFILE> not found!\n")) << out;
}

}  // namespace

namespace {

// The two older-dialect examples: read, listed, rewritten once into their
// normalised form and then left byte for byte as they are; both runs end
// after the set-up at their run level, struc.
TEST(Devuzu6Examples, ReadListedAndRewrittenIdempotently) {
    for (const std::string name : {"cu", "fe"}) {
        Folder run("devuzu6_example");
        const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-" + name + "/";
        for (const std::string ext : {".ini", ".str", ".ctr"}) run.write(name + ext, read_file(dir + name + ext));
        std::string ini, str;
        for (int pass = 0; pass < 2; ++pass) {
            EngineRun r({run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|" + name + ".ctr|" +
                         name + ".log|" + name + ".abr"},
                        run.dir, kDevuzu6);
            EXPECT_EQ(r.wait(), 0) << name << r.out();
            EXPECT_TRUE(holds(r.out(), "\n No band structure calculation\n \n")) << r.out();
            EXPECT_TRUE(holds(r.out(), " <<<--- INIFILE READ --->>>")) << r.out();
            EXPECT_TRUE(holds(r.out(), " FulPot=")) << r.out();
            if (pass == 0) {
                ini = read_file(run.path(name + ".ini"));
                str = read_file(run.path(name + ".str"));
                EXPECT_NE(ini, read_file(dir + name + ".ini")) << "labels are added on the first read";
            } else {
                EXPECT_EQ(read_file(run.path(name + ".ini")), ini) << name;
                EXPECT_EQ(read_file(run.path(name + ".str")), str) << name;
            }
        }
    }
}

}  // namespace

namespace {

// The model-stream example by the recipe of examples/README.md: its ImW and
// ReW control files in a copy of its folder, each ending with status 0 and
// its result file; a second ImW run deletes the first one's file and writes
// it again, and the MDLFILE keeps its annotated form.
TEST(Devuzu6ModelStream, TheHubbardExampleRunsBothAxes) {
    Folder run("devuzu6_hubbard");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-hubbard/";
    for (const std::string f : {"hubbard.mdl", "hubbard-imw.ctr", "hubbard-rew.ctr"}) run.write(f, read_file(dir + f));
    auto start = [&](const std::string& control) {
        return std::make_unique<EngineRun>(
            std::vector<std::string>{run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|" + control +
                                     "|hubbard.log|hubbard.abr"},
            run.dir, kDevuzu6);
    };
    auto imw = start("hubbard-imw.ctr");
    EXPECT_EQ(imw->wait(), 0) << imw->out();
    expect_ends_with(imw->out(), "Imaginary axis DMFT loop converged.");
    // The solver's report names the last Matsubara point Nmsb.
    EXPECT_TRUE(holds(imw->out(), "\n Nmsb = ")) << imw->out();
    EXPECT_FALSE(holds(imw->out(), "Nmsc")) << imw->out();
    const std::string first = read_file(run.path("hubbard.imw"));
    EXPECT_TRUE(holds(first, " <SECTION=DATA>")) << first;
    EXPECT_FALSE(fs::exists(run.path("hubbard.rew")));
    const std::string annotated = read_file(run.path("hubbard.mdl"));
    EXPECT_TRUE(holds(annotated, "! # of Matsubara frequencies")) << annotated;

    auto again = start("hubbard-imw.ctr");
    EXPECT_EQ(again->wait(), 0) << again->out();
    EXPECT_TRUE(holds(again->out(), "\nhubbard.imw DELETED !\n")) << again->out();
    EXPECT_EQ(read_file(run.path("hubbard.imw")), first);
    EXPECT_EQ(read_file(run.path("hubbard.mdl")), annotated);

    auto rew = start("hubbard-rew.ctr");
    EXPECT_EQ(rew->wait(), 0) << rew->out();
    expect_ends_with(rew->out(), "Real axis DMFT loop converged.");
    EXPECT_TRUE(holds(read_file(run.path("hubbard.rew")), " <FILE=REWFILE,INPUT=MODERN>"));
    // The scratch files of the mixers are gone after the stop.
    EXPECT_FALSE(fs::exists(run.path("hubbard.scr56")));
}

// The ends of the stream that run no loop, and the runs that stop on their
// MDLFILE, with their statuses.
TEST(Devuzu6ModelStream, SolversWithoutALoopAndRefusedFilesEndInOrder) {
    const std::string base = read_file(std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-hubbard/hubbard.mdl");
    struct Case {
        std::string from, to;
        int status;
        std::string message;
    };
    const std::vector<Case> cases{
        {"solver = HUB1", "solver = NONE", 0, "Solver none: the model is set up, no DMFT loop runs."},
        {"solver = HUB1", "solver = fock", 0, "Solver fock: the model is set up, no DMFT loop runs."},
        {"solver = HUB1", "solver = QMCM", 1,
         "Impurity solver QMCM of MDLFILE (section ctrl, key solver) is none of the model stream's solvers "
         "none, fock, hub1, sbmf and irat."},
        {"solver = HUB1", "solver = Exact", 1, "Impurity solver Exact of MDLFILE (section ctrl, key solver)"},
        {"nitimw = 60", "nitimw = 1\n nitimw2 = 0", 1, "Syntax error"},
        {"nitimw = 60", "nitimw = 2", 3, "Imaginary axis DMFT loop did not converge."},
        {"nmsb = 16", "nmsb = 2", 1, "nmsb = 2: the summation weights of the logarithmic mesh need at least 3 intervals"},
    };
    for (const Case& c : cases) {
        Folder run("devuzu6_model_end");
        std::string text = base;
        text.replace(text.find(c.from), c.from.size(), c.to);
        run.write("case.mdl", text);
        run.write("case.ctr", "case\nmdl\nimw+out\n");
        EngineRun r({six_fields(run, run.dir.string() + "/", "case.ctr")}, run.dir, kDevuzu6);
        EXPECT_EQ(r.wait(), c.status) << c.to << r.out();
        EXPECT_TRUE(holds(r.out(), c.message)) << c.to << r.out();
        EXPECT_TRUE(holds(r.out(), " , ZIVAZO stopped.\n")) << c.to << r.out();
        // A run that stops (the reader refuses the file, or the stream its
        // solver) leaves the file as it was; one that ran annotates it.
        const bool refused = c.status == 1;
        EXPECT_EQ(read_file(run.path("case.mdl")) == text, refused) << c.to;
    }
}

}  // namespace
