// The reader frame and the key sections ctrl, mesh, iter and gloc.

#include "hub_fixture.h"

namespace zivazo::hub::test {
namespace {

using Frame = HubFixture;

TEST_F(Frame, RunWithoutHubfileReadsNothing) {
    in.hubfile_status = 0;
    // A leftover value from an earlier read: the reader must reset the state to 0 even when there
    // is no file to read.
    st.ctrl.scheme = 4;
    read();
    EXPECT_EQ(st.ctrl.scheme, 0);
    EXPECT_FALSE(std::filesystem::exists(in.hubfile));
}

// The key is looked for as "input=" without blanks, so "input = modern" is refused. It must start
// within the first 80 characters: after 79 blanks it starts in column 80 and is accepted although
// it ends in column 91, after 80 blanks it is not found. Where two values are given, the first one
// decides.
TEST_F(Frame, FormatLineDecidesWhetherTheFileIsRead) {
    struct Case {
        std::string first;
        const char* stop;  // nullptr: accepted
    } cases[] = {
        {"<FILE=HUBFILE,INPUT=MODERN>", nullptr},
        {"<file=hubfile, input = modern>", "<HUBFILE> format not recognized!"},
        {std::string(80, ' ') + "input=modern", "<HUBFILE> format not recognized!"},
        {std::string(79, ' ') + "input=modern", nullptr},
        {"input=classic input=modern", "Classic input not supported in HUBFILE"},
        {"input=modern input=classic", nullptr},
        {"", "<HUBFILE> format not recognized!"},
    };
    for (const auto& c : cases) {
        write_hub({c.first});
        if (c.stop)
            EXPECT_EQ(read_stops(), c.stop) << c.first;
        else
            read();
    }
    // A missing file has its own text, distinct from that of a file whose first line is not
    // recognized.
    std::filesystem::remove(in.hubfile);
    EXPECT_EQ(read_stops(), "Hubfile not found!");
}

// Unlike the input key, overwrite is recognized with blanks around its equals sign.
TEST_F(Frame, OverwriteFalseOnTheFirstLineKeepsTheFileAsWritten) {
    const std::vector<std::string> file{"<FILE=HUBFILE,INPUT=MODERN, OVERWRITE = FALSE>", "<section=iter> old comment",
                                        " ndit = 7"};
    write_hub(file);
    read();
    // The comparison covers the old text after the section header too, which a rewrite would have
    // replaced by the label. The items must still be read, as ndit shows.
    EXPECT_EQ(hub_lines(), file);
    EXPECT_EQ(st.iter.ndit, 7);

    // On the second line the same words have no effect. The rewrite shows in the blank that now
    // precedes the first line.
    write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "overwrite=false", "<section=iter>", " ndit = 7"});
    read();
    EXPECT_EQ(hub_lines()[0], " <FILE=HUBFILE,INPUT=MODERN>");  // rewritten
}

TEST_F(Frame, SectionHeaderTextIsReplacedByTheLabelOnlyForAnEarlyBracket) {
    in.hubfile_status = 1;
    write_hub({"<FILE=HUBFILE,INPUT=MODERN,overwrite=false>", "<section=iter> anything at all"});
    std::vector<Record> records = read_records(in.hubfile);
    // The section reader is called directly on the records, so the header change is seen in memory
    // and does not depend on the file being rewritten.
    HUB_READHUB_ITER(records, in, st);
    EXPECT_EQ(trimmed(records[1]), "<section=iter>! ITERATIVE LOOP SETTINGS");

    // The header text is 13 characters long and 45 blanks follow, which puts the bracket in column
    // 59. That is too late for the label, yet the text after the bracket is still cleared. The
    // last record has no bracket at all, and the reader must get through it as well.
    std::vector<Record> late{make_record("<FILE=HUBFILE,INPUT=MODERN>"),
                             make_record("<section=iter" + std::string(45, ' ') + "> gone"),
                             make_record("<section=iter no bracket at all")};
    HUB_READHUB_ITER(late, in, st);
    EXPECT_EQ(trimmed(late[1]), "<section=iter" + std::string(45, ' ') + ">");
}

TEST_F(Frame, LongLinesAreReadAsTheirFirst150Characters) {
    // " ndit = 33" takes 10 characters and 140 blanks fill the line to 150, so the second item
    // starts in column 151 and is cut off. mixing therefore keeps its default of 0.35.
    write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=iter>", " ndit = 33" + std::string(140, ' ') + "; mixing = 0.9"});
    read();
    EXPECT_EQ(st.iter.ndit, 33);
    EXPECT_DOUBLE_EQ(st.iter.mixing, 0.35);
}

TEST_F(Frame, EmptyFileSectionsTakeEveryDefault) {
    // With the format line alone there is no section to find, so the values below come from the
    // defaults and the run's inputs.
    write_hub({"<FILE=HUBFILE,INPUT=MODERN>"});
    read();
    EXPECT_EQ(st.ctrl.scheme, 0);
    EXPECT_EQ(st.ctrl.yharm, 2);
    EXPECT_EQ(st.ctrl.iharm, 2);
    EXPECT_EQ(st.ctrl.ncrl, 0);
    // rorbs and rspin have no fixed default: they follow norbs and nspin of the run, as the test
    // with two of each shows.
    EXPECT_EQ(st.ctrl.rorbs, 1);
    EXPECT_EQ(st.ctrl.rspin, 1);
    EXPECT_EQ(st.ctrl.format, 2);
    EXPECT_EQ(st.ctrl.sigmaf, 0);
    EXPECT_EQ(st.mesh.grid, 2);
    EXPECT_EQ(st.mesh.nmsb, 10);
    EXPECT_EQ(st.mesh.nomg, 50);
    EXPECT_EQ(st.mesh.dist, 1);
    EXPECT_DOUBLE_EQ(st.mesh.chem, 0.5);
    EXPECT_EQ(st.iter.ndit, 20);
    EXPECT_TRUE(st.iter.broy);
    EXPECT_EQ(st.iter.mixfun, 1);
    EXPECT_DOUBLE_EQ(st.iter.epsdmf, 0.00001);
    EXPECT_EQ(st.gloc.hermit, 1);
    EXPECT_EQ(st.gloc.keysum, 0);
    // The default window is wide open, from -1.0e14 to 1.0e14.
    EXPECT_DOUBLE_EQ(st.gloc.bndlow, -1.0e14);
    EXPECT_DOUBLE_EQ(st.gloc.bndtop, 1.0e14);
    EXPECT_EQ(st.gloc.korder, 2);
    EXPECT_EQ(st.gloc.norder, 5);
    EXPECT_EQ(st.gloc.ordbnd, -1);
}

using Ctrl = HubFixture;

// Several spellings share a code: lda+ima and ima-dmft both give 3. An absent iharm takes over
// yharm, so "yharm = Cubic" alone gives 1 and 1, while an added "iharm = spherical" gives 1 and 2.
// For sigmaf, save and plot both give 1.
TEST_F(Ctrl, WordsAreMatchedFoldedAndWithoutBlanks) {
    struct Case {
        std::vector<std::string> items;
        int scheme, yharm, iharm, format, sigmaf;
    } cases[] = {
        {{"scheme = L D A + U"}, 2, 2, 2, 2, 0},
        {{"scheme = Rea-Dmft ; format = REAL"}, 5, 2, 2, 1, 0},
        {{"scheme = lda+ima", "yharm = Cubic"}, 3, 1, 1, 2, 0},
        {{"scheme = ima-dmft", "yharm = cubic", "iharm = spherical", "sigmaf = save"}, 3, 1, 2, 2, 1},
        {{"scheme = guz-dmft", "sigmaf = plot"}, 6, 2, 2, 2, 1},
    };
    // The ima-dmft cases use the Matsubara grid, which is refused at zero temperature.
    in.temp = 0.001;
    for (const auto& c : cases) {
        auto file = hub_header(c.items);
        write_hub(file);
        read();
        EXPECT_EQ(st.ctrl.scheme, c.scheme) << c.items[0];
        EXPECT_EQ(st.ctrl.yharm, c.yharm) << c.items[0];
        EXPECT_EQ(st.ctrl.iharm, c.iharm) << c.items[0];
        EXPECT_EQ(st.ctrl.format, c.format) << c.items[0];
        EXPECT_EQ(st.ctrl.sigmaf, c.sigmaf) << c.items[0];
    }
}

// The texts spell the key in their own way, some capitalized and some not, and are compared
// exactly. A negative ncrl is refused with the same form of text as an unknown word.
TEST_F(Ctrl, UnknownWordsStopWithTheirTexts) {
    struct Case {
        const char* item;
        const char* stop;
    } cases[] = {
        {"scheme = qup-dmft", "Wrong <<scheme>> keyword in HUBFILE"},
        {"yharm = polar", "Wrong <<Yharm>> keyword in HUBFILE"},
        {"iharm = polar", "Wrong <<Iharm>> keyword in HUBFILE"},
        {"rorbs = three", "Wrong <<Rorbs>> keyword in HUBFILE"},
        {"rspin = none", "Wrong <<Rspin>> keyword in HUBFILE"},
        {"format = double", "Wrong <<format>> keyword in HUBFILE"},
        {"sigmaf = draw", "Wrong <<sigmaf>> keyword in HUBFILE"},
        {"scheme = sphericals", "Wrong <<scheme>> keyword in HUBFILE"},  // ten characters, no word
        {"ncrl = -1", "Wrong <<ncrl>> keyword in HUBFILE"},
        {"rorbs = both ; rspin = one", "Wrong <<Rorbs>> keyword in HUBFILE"},
    };
    for (const auto& c : cases) {
        write_hub(hub_header({c.item}));
        EXPECT_EQ(read_stops(), c.stop) << c.item;
    }
    // For deltaf the returned text is not compared.
    write_hub(hub_header({"deltaf = draw"}));
    read_stops();
}

TEST_F(Ctrl, OrbitsAndSpinsDefaultToTheRunAndTheRewriteNamesTheRunsCounts) {
    in.nspin = 2;
    in.norbs = 2;
    // No items are given, so both counts must come from the run.
    write_hub(hub_header({}));
    read();
    EXPECT_EQ(st.ctrl.rorbs, 2);
    EXPECT_EQ(st.ctrl.rspin, 2);

    // A file written for one spin and orbit is read so, and rewritten with the
    // blocks the run writes; an absent iharm is not added.
    write_hub(hub_header({"rorbs = One", "rspin = one"}));
    read();
    // The state keeps the counts the file was written with, because they describe the data being
    // read, even though the file itself now says Both.
    EXPECT_EQ(st.ctrl.rorbs, 1);
    EXPECT_EQ(st.ctrl.rspin, 1);
    const auto lines = hub_lines();
    ASSERT_GE(lines.size(), 5u);
    // Fourteen characters reach just past the word, so the blank after "Both" is checked too. The
    // label is looked for separately and its column is left open.
    EXPECT_EQ(lines[3].substr(0, 14), " rorbs = Both ");
    EXPECT_NE(lines[3].find("! One/Both orbits to read"), std::string::npos);
    EXPECT_EQ(lines[4].substr(0, 14), " rspin = Both ");
    for (const auto& line : lines) EXPECT_EQ(line.find("iharm"), std::string::npos);
}

using Mesh = HubFixture;

// The mesh section wins when both are present, even though the dmft section comes first in the
// file: 14 is read and not 12.
TEST_F(Mesh, DmftSectionStandsInForAMissingMeshSection) {
    write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=dmft>", " nmsb = 12"});
    read();
    EXPECT_EQ(st.mesh.nmsb, 12);
    write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=dmft>", " nmsb = 12", "<section=mesh>", " nmsb = 14"});
    read();
    EXPECT_EQ(st.mesh.nmsb, 14);
}

// Code 1 is the real axis and 2 the imaginary one. The rea-dmft and ima-dmft schemes force their
// own axis and report it when the file asks for the other. With lda+u the word in the file counts,
// and an unknown word such as "axis" gives 2 without a stop.
TEST_F(Mesh, GridFollowsTheSchemeWithItsMessages) {
    struct Case {
        const char* scheme;
        const char* grid;  // nullptr: no item
        int expected;
        const char* message;
    } cases[] = {
        {"rea-dmft", nullptr, 1, nullptr},
        {"ima-dmft", "real", 2, "Current grid set to IMAG for IMA-DMFT mode"},
        {"rea-dmft", "Imaginary", 1, "Current grid set to REAL for REA-DMFT mode"},
        {"lda+u", "imaginary", 2, nullptr},
        {"lda+u", "real", 1, nullptr},
        {"lda+u", "axis", 2, nullptr},
    };
    for (const auto& c : cases) {
        auto file = hub_header({std::string("scheme = ") + c.scheme});
        file.push_back("<section=mesh>");
        if (c.grid) file.push_back(std::string(" grid = ") + c.grid);
        write_hub(file);
        const auto printed = read();
        EXPECT_EQ(st.mesh.grid, c.expected) << c.scheme << " " << (c.grid ? c.grid : "-");
        // Cases without a message also check that none is printed, so a grid that merely follows
        // the scheme by default must stay silent.
        if (c.message) EXPECT_NE(printed.find(c.message), std::string::npos);
        else EXPECT_EQ(printed.find("Current grid"), std::string::npos);
    }
}

// The ini_ values are what the run brings along, and some faults need them: "temp = 0.002" is
// wrong only against the run's 0.001, and "kfrm = band" stops when the fill is 0. Band filling is
// refused for ima-dmft whether the word stands in the file or the run passes code 1.
TEST_F(Mesh, FaultyItemsStopWithTheirTexts) {
    struct Case {
        std::string scheme;
        std::vector<std::string> items;
        double ini_temp;
        int ini_kfrm;
        double ini_fill;
        const char* stop;
    } cases[] = {
        {"lda", {"nomg = 51"}, 0.001, 0, 1.0, "<READHUB>: NOMG (frequency points) must be even"},
        {"lda", {"nomg = -3"}, 0.001, 0, 1.0, "<READHUB>: NOMG (frequency points) must be even"},
        {"lda", {"temp = 0.002"}, 0.001, 0, 1.0, "<HUBFILE> :: Temperature mismatch"},
        {"ima-dmft", {}, 0.0, 0, 1.0, "T should not be 0 if grid=IMAG"},
        {"ima-dmft", {"kfrm = band"}, 0.001, 0, 1.0, "Kfrm=Band is impossible in IMA mode"},
        {"ima-dmft", {}, 0.001, 1, 1.0, "Kfrm=Band is impossible in IMA mode"},
        {"lda", {"kfrm = band"}, 0.001, 0, 0.0, "Fill should be set in HUBFILE"},
        {"lda", {"kfrm = never"}, 0.001, 0, 1.0, "Keyword Kfrm not recognized in HUBFILE"},
        {"lda", {"dist = cubic"}, 0.001, 0, 1.0, "Keyword MESH is not recognized in <HUBFILE>"},
        {"lda", {"kqup = yes"}, 0.001, 0, 1.0, "Keyword kQup not recognized in HUBFILE"},
        {"lda", {"kguz = free"}, 0.001, 0, 1.0, "Keyword kGuz not recognized in HUBFILE"},
        {"lda", {"nmsb = -1"}, 0.001, 0, 1.0, "Wrong <<nmsb>> keyword in HUBFILE"},
    };
    for (const auto& c : cases) {
        // The inputs persist from one case to the next, so the three values are set anew each
        // time.
        in.temp = c.ini_temp;
        in.kfrm = c.ini_kfrm;
        in.fill = c.ini_fill;
        auto file = hub_header({"scheme = " + c.scheme});
        file.push_back("<section=mesh>");
        for (const auto& item : c.items) file.push_back(" " + item);
        write_hub(file);
        EXPECT_EQ(read_stops(), c.stop) << c.scheme << " " << (c.items.empty() ? "" : c.items[0]);
    }
    // The same zero temperature is fine for LDA+U, and nomg 0 is accepted.
    in.temp = 0.0;
    in.kfrm = 0;
    write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=ctrl>", " scheme = lda+u", "<section=mesh>", " nomg = 0"});
    read();
    EXPECT_EQ(st.mesh.nomg, 0);
}

// Letters after a known word do not matter: "keeping" counts as keep. The same word may carry
// another code under another key, as keep gives 1 for kqup and 2 for kfrm.
TEST_F(Mesh, WordCodesComparePrefixes) {
    struct Case {
        const char* item;
        int kqup, kfrm;
    } cases[] = {
        {"kqup = false", 0, 0}, {"kqup = only", 1, 0}, {"kqup = OFF", 0, 0},
        {"kqup = keep ; kfrm = keeping", 1, 2}, {"kfrm = Find", 0, 0},
    };
    for (const auto& c : cases) {
        write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=mesh>", std::string(" ") + c.item});
        read();
        EXPECT_EQ(st.mesh.kqup, c.kqup) << c.item;
        EXPECT_EQ(st.mesh.kfrm, c.kfrm) << c.item;
    }
}

TEST_F(Mesh, RealAxisTaskOutputTakesTheTaskGrid) {
    in.grf = true;
    // This makes 201 points from -1 to 1 in steps of 0.01, with zero at index 100. The count
    // stored is that of the last index, so nomg becomes 200 and the 20 points asked for in the
    // file are ignored.
    for (int i = 0; i <= 200; ++i) in.grf_grid.push_back(-1.0 + 0.01 * i);
    write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=ctrl>", " scheme = lda+u", "<section=mesh>", " grid = real",
               " nomg = 20 ; dist = linear"});
    read();
    EXPECT_EQ(st.mesh.nomg, 200);
    EXPECT_EQ(st.meshes.nfrq, 200);
    EXPECT_EQ(st.meshes.zfrq[100], cplx(0.0, 0.0));
    EXPECT_EQ(st.meshes.ifrq0, 100);
    // The weight is the span of 2 divided by the 201 points, about 0.00995, and not the step of
    // 0.01.
    EXPECT_NEAR(st.meshes.sfrq[0], 2.0 / 201.0, 1e-15);
}

using Iter = HubFixture;

// Mixing is switched off by words that begin with "no", in either case. Words such as false and
// off leave it on.
TEST_F(Iter, BroydenAndMixingWords) {
    struct Case {
        const char* items;
        bool broy;
        int mixfun;
    } cases[] = {
        {" broy = No", false, 1}, {" broy = NO", false, 1}, {" broy = none", false, 1},
        {" broy = false", true, 1}, {" broy = off ; mixfun = Sigma(w)", true, 2},
    };
    for (const auto& c : cases) {
        write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=iter>", c.items});
        read();
        EXPECT_EQ(st.iter.broy, c.broy) << c.items;
        EXPECT_EQ(st.iter.mixfun, c.mixfun) << c.items;
    }
    // An unknown mixing function stops the run, whereas an unknown broy word does not.
    write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=iter>", " mixfun = hybrid"});
    EXPECT_EQ(read_stops(), "Mixing function not recognized");
}

TEST_F(Iter, PhononAndMagnonRunsMakeOneIteration) {
    write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=iter>", " ndit = 50"});
    // The file is written once, and a read may rewrite it. Mode 1 comes first so that its 50 is
    // read from the text as given; modes 4 and 5 then have to yield 1.
    for (int mode : {1, 4, 5}) {
        in.run_mode = mode;
        read();
        EXPECT_EQ(st.iter.ndit, mode == 1 ? 50 : 1);
    }
}

using Gloc = HubFixture;

TEST_F(Gloc, HermitDefaultsByScheme) {
    // Without a hermit item this scheme gives 0, where a file without sections gives 1, and the
    // default is taken without a warning.
    write_hub(hub_header({"scheme = ima-dmft"}));
    std::string printed = read();
    EXPECT_EQ(st.gloc.hermit, 0);
    EXPECT_EQ(printed.find("Hermitian Hamiltonian"), std::string::npos);
    auto file = hub_header({"scheme = ima-dmft"});
    append(file, {"<section=gloc>", " hermit = true"});
    write_hub(file);
    printed = read();
    // An explicit item overrides the scheme's default: the run goes on with the value given and
    // prints a warning.
    EXPECT_EQ(st.gloc.hermit, 1);
    EXPECT_NE(printed.find("Warning from <READHUB>::\nHermitian Hamiltonian is ON for IMA-DMFT mode"), std::string::npos);
}

TEST_F(Gloc, WindowKeepsMagnitudesAndTightBindingKeepsAllBands) {
    // The signs in the file are dropped and set by the side of the window: 0.5 becomes -0.5 for
    // the lower edge and -3 becomes 3 for the upper.
    write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=gloc>", " bndlow = 0.5", " bndtop = -3",
               " korder = function ; norder = 3"});
    read();
    EXPECT_DOUBLE_EQ(st.gloc.bndlow, -0.5);
    EXPECT_DOUBLE_EQ(st.gloc.bndtop, 3.0);
    EXPECT_EQ(st.gloc.korder, 1);
    EXPECT_EQ(st.gloc.norder, 3);

    // With method 4 the file's 2.0 is ignored and the upper edge stays at 1.0e14, with a message.
    // bndlow is not in the file, so it must not be mentioned.
    in.method = 4;
    write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=gloc>", " bndtop = 2.0", " korder = maximum"});
    const auto printed = read();
    EXPECT_DOUBLE_EQ(st.gloc.bndtop, 1.0e14);
    EXPECT_NE(printed.find("<HUB_READHUB> :: ATTEMPT TO REDEFINE BNDTOP FOR TB MODE IGNORED"), std::string::npos);
    EXPECT_EQ(printed.find("BNDLOW"), std::string::npos);
    EXPECT_EQ(st.gloc.korder, 2);

    write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=gloc>", " keysum = tetra"});
    EXPECT_EQ(read_stops(), "Keyword K-SUMS is not recognized in HUBFILE");
}

}  // namespace
}  // namespace zivazo::hub::test

namespace zivazo::hub::test {
namespace {

// The storage step's early look at the scheme: only the records before the
// correlated states count, and the words of the full reader's table.
TEST_F(Frame, SchemeCheckReadsTheControlBeforeTheCorrelatedStates) {
    struct Case {
        std::vector<std::string> lines;
        int scheme;  // -1: refused
    };
    const std::string head = "<FILE=HUBFILE,INPUT=MODERN>";
    const Case cases[] = {
        {{head, "<section=ctrl>", " scheme = LDA+U"}, 2},
        {{head, "<section=ctrl>", " scheme = lda + u"}, 2},
        {{head, "<section=ctrl>", " scheme = ima-dmft"}, 3},
        {{head, "<section=ctrl>", " scheme = LDA+IMA"}, 3},
        {{head, "<section=ctrl>", " scheme = guz-dmft"}, 6},
        // The workbench offers this scheme; the engine does not run it.
        {{head, "<section=ctrl>", " scheme = QUP-DMFT"}, -1},
        {{head, "<section=ctrl>", " scheme ="}, -1},
        {{head, "<section=iter>", " ndit = 3"}, 0},
        // A ctrl section after the correlated states is never seen.
        {{head, "<section=corr>", " natom = 1", "<section=ctrl>", " scheme = lda+u"}, 0},
    };
    // An empty scheme is refused like an unknown word, but a missing ctrl section is accepted and
    // gives 0.
    for (const Case& c : cases) {
        write_hub(c.lines);
        // -2 is neither a scheme code nor the table's mark for a refusal, so a call that ends
        // without setting the result cannot pass as a match.
        int scheme = -2;
        // This look at the scheme needs just the file name: no run inputs or state are passed, and
        // no earlier read() is required.
        const auto r = engine::testing::run_until_stop([&] { scheme = GET_HUBSCHEME(in.hubfile); });
        // A refusal stops the run instead of returning a code, so the text is what can be checked
        // here.
        if (c.scheme < 0) {
            EXPECT_EQ(r.message, "Wrong <<scheme>> keyword in HUBFILE") << c.lines.back();
        } else {
            EXPECT_FALSE(r.stopped) << c.lines.back();
            EXPECT_EQ(scheme, c.scheme) << c.lines.back();
        }
    }
    // The sample of the task files' examples.
    EXPECT_EQ(GET_HUBSCHEME(std::string(SORVANE_EXAMPLES_DIR) + "taskfiles/case.hub"), 2);
}

}  // namespace
}  // namespace zivazo::hub::test
