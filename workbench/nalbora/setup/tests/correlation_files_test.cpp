// HUBFILE, HOPFILE and PNTFILE: what the writers write, the readers read
// back into the same controls, and a second write gives the same file.
// Also the correlations window's sections and the impurity column titles.

#include "setup_fixture.h"

#include "setup/correlations_script.h"
#include "setup/hub_words.h"
#include "setup/impurity_titles.h"

#include <gtest/gtest.h>

namespace nalbora::setup::test {
namespace {

namespace cf = cstate_field;

// Changes the editor's fields first and calls update_row once afterwards, so the table row is
// refreshed from the finished values.
void set_fields(ItemTable& t, int i, std::initializer_list<std::pair<int, const char*>> values) {
    for (const auto& [k, v] : values) t.editor(i).fields[static_cast<std::size_t>(k)] = v;
    t.update_row(i);
}

// Builds the reference set-up for the HUBFILE tests: one state with nearly all solver settings
// filled in and a second with few. The tests alter a copy of it in one place, so the unaltered
// model must be one that WriteHubFile accepts.
SetupModel correlated_setup() {
    SetupModel s;
    s.name = "fe";
    CorrelationsBar& c = s.correlations;
    // The lowest scheme that makes the writer produce a DMFT section, so the settings below really
    // reach the file.
    c.scheme = 3;
    c.harmonics = "Spher.&Ylm";
    DmftPages& d = c.dmft;
    d.temp = "0.005";
    d.nmsb = "64";
    d.nmsl = "512";
    d.grid_imag = true;
    d.kfrm = 1;
    d.fill = "8.0";
    d.ndit = "20";
    d.epsdmf = "0.001";
    d.mixing = "0.3";
    d.broyden = true;
    d.hybridization = true;
    d.hermit = 1;
    d.keysum = 0;
    d.korder = 1;
    d.ordeps = "0.0001";
    // Both items are added before any cell is set, since the rows 0 and 1 used below refer to
    // them.
    c.states.add_item();
    c.states.add_item();
    c.states.set_cell(0, 1, "Fe@1::3d");
    c.states.set_cell(0, 5, "0,0,1,pi/2,n");
    // A d state takes three Slater integrals, while the 4s state below takes one. A later case
    // removes one of these three and expects an error.
    c.states.set_cell(0, 6, "5.0,1.0,0.7");
    // With l = 2 there are 4 * 2 + 2 = 10 spin orbitals, and imprun asks for 2 runs, so kstates
    // has to list 2 * 10 = 20 pointers.
    set_fields(c.states, 0,
               {{cf::solver, "Quantum Monte Carlo"}, {cf::sigmai, "SU(N) Hartree Fock"}, {cf::occupation, "nimp"},
                {cf::dcount, "U*(Na-n)"}, {cf::aconst, "0.5"}, {cf::implev, "Vdc based - SU(N)"},
                {cf::crdsys, "RelCub"}, {cf::imprun, "2"},
                {cf::kstates, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"}, {cf::sigfun, "Automatic"},
                {cf::sigint, "4 Moments"}, {cf::sigrat, "rat"}, {cf::npol, "3"}, {cf::delfun, "Eig.Inversion"},
                {cf::delint, "Pade Interpolation"}, {cf::delrat, "del"}, {cf::npld, "4"}, {cf::impinf, "save"}});
    c.states.set_cell(1, 1, "Fe@1::4s");
    // This state leaves axis, angle and inversion blank together, which the writer must accept for
    // a state given in the global system.
    for (int col : {2, 3, 4}) c.states.set_cell(1, col, "");
    c.states.set_cell(1, 5, "global");
    c.states.set_cell(1, 6, "2.0");
    // Here the file name is given explicitly, so the round trip also covers a name the user has
    // chosen.
    set_fields(c.states, 1, {{cf::solver, "Exact Diagonalization"}, {cf::ratfile, "my.rat"}, {cf::fixsig, "freeze"},
                             {cf::sigmai, "From Impurity Solver"}, {cf::dcount, "Sigma(0)"}});
    // Two extra sections are carried as raw lines. They must come through a read and a second
    // write once, without being doubled.
    c.window_lines = {"<SECTION=DHUB>", " 1.0 0.0", " 0.0 1.0", "<SECTION=OCCS>", " 0.5"};
    return s;
}

// Writes the reference set-up, reads it into a fresh model, compares the controls, and writes
// again. The second file must equal the first, which also catches values that read back well
// enough but are written differently.
TEST(HubFile, WrittenStatesAndSettingsReadBackIntoTheSameControls) {
    const SetupModel s = correlated_setup();
    TempDir dir;
    const FileResult w = WriteHubFile(s, dir / "a.hub");
    ASSERT_TRUE(w.ok) << w.messages.front();
    const std::string text = read_text(dir / "a.hub");
    EXPECT_NE(text.find(" EpsDmf = 0.001\n"), std::string::npos);
    // The 20 pointers are written as one line per impurity run, ten on each.
    EXPECT_NE(text.find(" kStates(:) = 1 2 3 4 5 6 7 8 9 10\n kStates(:) = 11 12 13 14 15 16 17 18 19 20\n"),
              std::string::npos);
    // No such name was entered: it combines the set-up's name "fe" with the state's label, with
    // "@" and the colons replaced.
    EXPECT_NE(text.find(" QmcFile = fe_for_Fe_at_1_l_d\n"), std::string::npos);
    EXPECT_NE(text.find(" CrdSys = RelCub\n"), std::string::npos);

    SetupModel back;
    // The name has to be set by hand, because the derived file names begin with it and the second
    // file could not match otherwise.
    back.name = "fe";
    const FileResult r = ReadHubFile(back, dir / "a.hub");
    ASSERT_TRUE(r.ok) << r.messages.front();
    const CorrelationsBar &a = s.correlations, &b = back.correlations;
    EXPECT_EQ(b.scheme, a.scheme);
    EXPECT_EQ(b.harmonics, a.harmonics);
    EXPECT_EQ(b.dmft.epsdmf, "0.001");
    EXPECT_EQ(b.dmft.ordeps, "0.0001");
    EXPECT_TRUE(b.dmft.broyden && !b.dmft.linear && b.dmft.hybridization && b.dmft.grid_imag);
    EXPECT_EQ(b.dmft.kfrm, 1);
    // Must be an ASSERT, since the loop below indexes both states and would run past the end of a
    // shorter table.
    ASSERT_EQ(b.states.count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(b.states.editor(i).label, a.states.editor(i).label);
        // Compares the visible table row with the editor's label, so a reader that fills the
        // editor but forgets to update the row fails here.
        EXPECT_EQ(b.states.row(i)[1], a.states.editor(i).label);
        // Starts at 2 because the label was compared above. The message names the state and field,
        // as a plain mismatch would not say which of the 25 fields differs.
        for (int k = 2; k <= 26; ++k)
            EXPECT_EQ(b.states.editor(i).fields[static_cast<std::size_t>(k)],
                      a.states.editor(i).fields[static_cast<std::size_t>(k)])
                << "state " << i << " field " << k;
    }
    EXPECT_EQ(b.states.editor(1).fields[cf::ratfile], "my.rat");

    // Stored again: the same file, the matrix sections once.
    ASSERT_TRUE(WriteHubFile(back, dir / "b.hub").ok);
    EXPECT_EQ(read_text(dir / "b.hub"), text);
}

TEST(HubFile, SchemesAndHarmonicsSurviveAStoreAndLoad) {
    // Scheme 3 is absent because the round trip above already covers it.
    for (int scheme : {0, 1, 2, 4, 5, 6}) {
        SetupModel s = correlated_setup();
        s.correlations.scheme = scheme;
        TempDir dir;
        ASSERT_TRUE(WriteHubFile(s, dir / "a.hub").ok) << scheme;
        SetupModel back;
        ASSERT_TRUE(ReadHubFile(back, dir / "a.hub").ok) << scheme;
        EXPECT_EQ(back.correlations.scheme, scheme);
        // The DMFT section must be present exactly from scheme 3 on: 2 must not have it and 4
        // must. Comparing two booleans checks both directions in one line.
        EXPECT_EQ(read_text(dir / "a.hub").find("<SECTION=DMFT>") != std::string::npos, scheme >= 3) << scheme;
    }
    // The harmonics conversion writes the next representation as output.
    SetupModel s = correlated_setup();
    s.correlations.harmonics = "RelCub&Ylm";
    TempDir dir;
    // The extra argument 2 asks for a conversion: RelCub stays the input representation and Cubic
    // becomes the output one, although the model itself names Ylm.
    ASSERT_TRUE(WriteHubFile(s, dir / "a.hub", 2).ok);
    EXPECT_NE(read_text(dir / "a.hub").find(" IHarm = RelCub\n YHarm = Cubic\n"), std::string::npos);
}

// Puts one bad cell into an otherwise good state per case and expects its own message. The file
// already on disk must remain unchanged, so the writer has to check before it replaces anything.
TEST(HubFile, BadStatesStopTheWriteAndKeepTheOldFile) {
    struct Case {
        int column;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {1, "Fe@1::3x", "Error! Orbital syntax error detected."},
        {2, "0,0", "Error! Input axis not set."},
        {4, "maybe", "Error! Input inversion not set."},
        {5, "0,0,1,pi/2", "Error! Output system not set."},
        {5, "0,0,1,pi/2,q", "Error! Output inversion not set."},
        {6, "5.0,1.0", "Error! Slater integrals in Hubabrd data not set."},
    };
    for (const Case& c : cases) {
        SetupModel s = correlated_setup();
        // Axis, angle and inversion get valid values first, so that only the column of the case is
        // wrong. Left blank, they could raise a different error before the one being tested.
        s.correlations.states.set_cell(0, 2, "0,0,1");
        s.correlations.states.set_cell(0, 3, "pi");
        s.correlations.states.set_cell(0, 4, "n");
        s.correlations.states.set_cell(0, c.column, c.text);
        TempDir dir;
        // Existing content is needed here: with no file beforehand, a writer that emptied the
        // target before failing could go unnoticed.
        write_text(dir / "a.hub", "old");
        const FileResult r = WriteHubFile(s, dir / "a.hub");
        EXPECT_FALSE(r.ok) << c.text;
        ASSERT_FALSE(r.messages.empty());
        EXPECT_EQ(r.messages.front(), c.message) << c.text;
        EXPECT_EQ(read_text(dir / "a.hub"), "old");
    }
    SetupModel s = correlated_setup();
    // Three pointers where two runs of a d state need 20.
    set_fields(s.correlations.states, 0, {{cf::kstates, "1,2,3"}});
    TempDir dir;
    EXPECT_EQ(WriteHubFile(s, dir / "a.hub").messages.front(), "Error! Error in kStates(:) pointer");
}

TEST(HubFile, ReaderChecksCountsAndNamesTheValue) {
    // A valid start shared by the cases, so each failure comes from the body added to it. The
    // empty body shows what an otherwise bare control section gives.
    const std::string head = "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n";
    struct Case {
        std::string body;
        std::string message;
    };
    const Case cases[] = {
        {"", "Error! Correlated states not set!"},
        {" rSpin = One\n nCrl = 0\n", "Error! rOrbs not set!"},
        {" rSpin = One\n rOrbs = One\n nCrl = x7\n", "Error! Correlated states not set! (nCrl = x7)"},
        {" rSpin = One\n rOrbs = One\n nCrl = 2\n<SECTION=CORR>\n cState = Fe@1::4s\n F0 = 1\n",
         "Error! Correlated states not set! (nCrl = 2, CORR sections: 1)"},
        {" rSpin = One\n rOrbs = One\n nCrl = 1\n<SECTION=CORR>\n cState = Fe@1::3d\n ImpRun = 2\n"
         " kStates(:) = 1 2 3 4 5 6 7 8 9 10\n",
         "Error! kStates array must be specified. (run 2 of 2)"},
        {" rSpin = One\n rOrbs = One\n nCrl = 1\n<SECTION=CORR>\n cState = Fe@1::3d\n ImpRun = 1e-6\n",
         "Error! kStates array must be specified. (ImpRun = 1e-6)"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // A new directory and a new model per case keep one failed read from influencing the next.
        write_text(dir / "a.hub", head + c.body);
        SetupModel s;
        const FileResult r = ReadHubFile(s, dir / "a.hub");
        EXPECT_FALSE(r.ok) << c.body;
        ASSERT_FALSE(r.messages.empty());
        EXPECT_EQ(r.messages.front(), c.message);
    }
    SetupModel s;
    TempDir dir;
    write_text(dir / "a.hub", "<FILE=INIFILE>\n");
    // A file of another kind gives exactly these two messages in this order, so the whole list is
    // compared and not just its front.
    EXPECT_EQ(ReadHubFile(s, dir / "a.hub").messages,
              (std::vector<std::string>{"HubFile is not recognized by the framework.", "Error in input data "}));
    EXPECT_EQ(ReadHubFile(s, dir / "none.hub").messages.front(), "File " + (dir / "none.hub").string() + "not found!");
}

// Holds two states and two hoppings: one from a state to itself with no connection, and one
// between different states with a connection vector. Slot 0 of a hopping row is unused, so the
// entries start at 1.
SetupModel hopping_setup() {
    SetupModel s;
    HoppingsBar& h = s.hoppings;
    h.filling = "7.5";
    h.states.add_item();
    h.states.add_item();
    h.states.set_cell(0, 1, "Cu@1::3d");
    h.states.set_cell(0, 5, "0,0,1,pi/4,y");
    h.states.set_cell(1, 1, "Cu@1::4s");
    for (int col : {2, 3, 4}) h.states.set_cell(1, col, "");
    // Capitalised on purpose: the reader is expected to give it back in lower case.
    h.states.set_cell(1, 5, "Global");
    h.hoppings[0] = {"", "Cu@1::3d", "Cu@1::3d", "", "(-0.1,0.0)", "(0.0,0.0)"};
    h.hoppings[1] = {"", "Cu@1::3d", "Cu@1::4s", "0.5,0.5,0", "(0.2,0.1)", "(0.01,0.0)"};
    return s;
}

TEST(HopFile, StatesAndHoppingsReadBackIntoTheSameTables) {
    const SetupModel s = hopping_setup();
    TempDir dir;
    const FileResult w = WriteHopFile(s, dir / "a.hop");
    ASSERT_TRUE(w.ok) << w.messages.front();
    const std::string text = read_text(dir / "a.hop");
    // The entries are joined by bars because they contain commas themselves. The unused slot 0
    // does not appear.
    EXPECT_NE(text.find("Cu@1::3d | Cu@1::4s | 0.5,0.5,0 | (0.2,0.1) | (0.01,0.0)\n"), std::string::npos);

    SetupModel back;
    const FileResult r = ReadHopFile(back, dir / "a.hop");
    ASSERT_TRUE(r.ok) << r.messages.front();
    EXPECT_EQ(back.hoppings.filling, "7.5");
    ASSERT_EQ(back.hoppings.states.count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.hoppings.states.editor(i).label, s.hoppings.states.editor(i).label);
        // Stops at field 4, because field 5 of the second state changes from "Global" to "global"
        // and is checked on its own below.
        for (int k = 2; k <= 4; ++k)
            EXPECT_EQ(back.hoppings.states.editor(i).fields[static_cast<std::size_t>(k)],
                      s.hoppings.states.editor(i).fields[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(back.hoppings.states.editor(0).fields[5], "0,0,1,pi/4,y");
    EXPECT_EQ(back.hoppings.states.editor(1).fields[5], "global");
    ASSERT_EQ(back.hoppings.count_hoppings(), 2);
    EXPECT_EQ(back.hoppings.hoppings[0][3], "");  // an empty connection stays empty
    EXPECT_EQ(back.hoppings.hoppings[1], s.hoppings.hoppings[1]);
    ASSERT_TRUE(WriteHopFile(back, dir / "b.hop").ok);
    // The change of case in field 5 must not show in the file, so the second write still has to
    // match the first exactly.
    EXPECT_EQ(read_text(dir / "b.hop"), text);

    // The harmonics button's conversion.
    ASSERT_TRUE(WriteHopFile(s, dir / "c.hop", 3).ok);
    // Conversion 3 keeps Cubic as input and writes Spherical as output.
    EXPECT_NE(read_text(dir / "c.hop").find(" IHarm = Cubic\n YHarm = Spherical\n"), std::string::npos);
}

TEST(HopFile, BadHoppingsAndCountsAreRefused) {
    SetupModel s = hopping_setup();
    // A hopping must be a complex pair such as "(0.2,0.1)", so a bare number is refused.
    s.hoppings.hoppings[1][4] = "0.2";
    TempDir dir;
    write_text(dir / "a.hop", "old");
    EXPECT_FALSE(WriteHopFile(s, dir / "a.hop").ok);
    EXPECT_EQ(read_text(dir / "a.hop"), "old");

    // One valid state precedes the bad hoppings. It differs from the two states already in the
    // model, so a reader that changed the tables before failing would show a count of 1 instead of
    // 2.
    const std::string head = "<FILE=HOPFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nTBS = 1\n<SECTION=TBAS>\n hState = Cu@1::4s\n";
    const std::pair<std::string, std::string> cases[] = {
        {"<SECTION=HOPP>\n nHop = 3\n a | b | c | (1,0) | (0,0)\n", "Error! Hoppings not set. (nHop = 3)"},
        {"<SECTION=HOPP>\n nHop = 1\n a | b | (1,0) | (0,0)\n", "Error! Hoppings not set. (hopping 1: a | b | (1,0) | (0,0))"},
        {"<SECTION=HOPP>\n nHop = 2.5\n", "Error! Hoppings not set. (nHop = 2.5)"},
    };
    for (const auto& [body, message] : cases) {
        write_text(dir / "b.hop", head + body);
        // The target is deliberately not empty, since an empty one could not show whether the
        // tables were left alone.
        SetupModel t = hopping_setup();
        const FileResult r = ReadHopFile(t, dir / "b.hop");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.messages.front(), message);
        EXPECT_EQ(t.hoppings.states.count(), 2);  // refused before the tables change
    }
}

// Covers a round trip of named points, a file in a looser layout, a count larger than the list,
// and a refused write. The same back model is reused, so the second read must replace the points
// of the first.
TEST(PntFile, PointsAndNamesReadBack) {
    SetupModel s;
    // The third point has a blank title and ends the list, so nQpnt is 2 although four rows are
    // filled.
    s.q_points.set_points({{"G", "0, 0, 0"}, {"X", "0.5, 0, 0"}, {"", "1,1,1"}});
    s.q_points.rows[3] = {"L", "0.5,0.5,0.5"};  // below a blank title: not a point
    TempDir dir;
    ASSERT_TRUE(WritePntFile(s, dir / "a.pnt").ok);
    const std::string text = read_text(dir / "a.pnt");
    EXPECT_NE(text.find(" nQpnt = 2\n<SECTION=QPNT>\nQpnt(:) = 0, 0, 0   ! G\nQpnt(:) = 0.5, 0, 0   ! X\n"),
              std::string::npos);
    SetupModel back;
    ASSERT_TRUE(ReadPntFile(back, dir / "a.pnt").ok);
    const auto points = back.q_points.points();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].title, "G");
    EXPECT_EQ(points[1].title, "X");
    // Coordinates come back in a uniform form: "0.5, 0, 0" was written and "0.5,0.0,0.0" is read.
    EXPECT_EQ(points[1].coords, "0.5,0.0,0.0");

    // Engine-written entries without names, spread over lines.
    write_text(dir / "b.pnt", "<FILE=PNTFILE>\n<section=ctrl>\nnqpnt=2\nnkey=3\n<section=qpnt>\n! point one\n"
                              "qpnt(:)=0.25 0.0\n 0.0\nqpnt(:)=1 1 1\n");
    // The keys are in lower case, a comment line comes before the first entry, and its third
    // number stands on the next line. The read has to gather all three numbers.
    ASSERT_TRUE(ReadPntFile(back, dir / "b.pnt").ok);
    EXPECT_EQ(back.q_points.points()[0].title, "Q-point");
    EXPECT_EQ(back.q_points.points()[0].coords, "0.25,0.0,0.0");

    write_text(dir / "c.pnt", "<FILE=PNTFILE>\n<section=ctrl>\nnqpnt=3\n<section=qpnt>\nqpnt(:)=1 1 1\n");
    // One entry follows a count of 3, so point 2 is the first one reported.
    EXPECT_EQ(ReadPntFile(back, dir / "c.pnt").messages.front(),
              "Error! Q-points not set. (nQpnt = 3, point 2: missing)");

    // Two coordinates instead of three must stop the write and leave the existing file as it was.
    s.q_points.rows[0].coords = "0, 0";
    write_text(dir / "a.pnt", "old");
    EXPECT_FALSE(WritePntFile(s, dir / "a.pnt").ok);
    EXPECT_EQ(read_text(dir / "a.pnt"), "old");
}

TEST(CorrelationsScript, ShowsOneSectionWithinTheLineLimit) {
    std::vector<std::string> stored = {"<FILE=HUBFILE>", "<SECTION=DHUB>"};
    // With its header the DHUB section has 250 lines, well above the 200 the window shows.
    for (int i = 1; i <= 249; ++i) stored.push_back(" " + std::to_string(i));
    stored.push_back("<SECTION=OCCS>");
    stored.push_back(" 0.5");
    ScriptText window;
    ShowSection(stored, "dhub", window);
    // Of the 200 lines, 199 are data and the last is the truncation mark. The size is asserted
    // first because index 198 is read below.
    ASSERT_EQ(window.shown.size(), 200u);
    EXPECT_EQ(window.shown.front(), " 1");  // the header went to make room
    EXPECT_EQ(window.shown[198], " 199");
    EXPECT_EQ(window.shown.back(), "truncated...");
    ShowSection(stored, "occs", window);
    // A section that fits keeps its header, unlike the truncated one.
    EXPECT_EQ(window.shown, (std::vector<std::string>{"<SECTION=OCCS>", " 0.5"}));
    ShowSection(stored, "bmas", window);
    EXPECT_EQ(window.shown, std::vector<std::string>{"Data not found!"});

    ClearScript(stored, window);
    // Clearing leaves one empty line in the store rather than no lines, while the window's own
    // list becomes empty.
    EXPECT_EQ(stored, std::vector<std::string>{""});
    EXPECT_TRUE(window.shown.empty());
    // Looking up a section after clearing must report it as absent and not repeat the text shown
    // earlier.
    ShowSection(stored, "dhub", window);
    EXPECT_EQ(window.shown, std::vector<std::string>{"Data not found!"});
}

// The first argument is l and the second the basis. The number of titles is 4l + 2 in each basis,
// so l = 2 gives 10 and l = 1 gives 6.
TEST(ImpurityTitles, OneTitlePerSpinOrbitalInTheChosenBasis) {
    using V = std::vector<std::string>;
    // The orbital names run through once for spin up and then again for spin down: 5 * 2 = 10.
    EXPECT_EQ(ImpurityColumnTitles(2, 0), (V{"yz-up", "zx-up", "xy-up", "x2-y2-up", "3z2-1-up", "yz-dn", "zx-dn",
                                             "xy-dn", "x2-y2-dn", "3z2-1-dn"}));
    EXPECT_EQ(ImpurityColumnTitles(1, 1), (V{"-1-up", "+0-up", "+1-up", "-1-dn", "+0-dn", "+1-dn"}));
    // In this basis the titles are grouped by total angular momentum: four for j = 3/2 and then
    // six for j = 5/2. For l = 0 only j = 1/2 exists, which leaves two.
    EXPECT_EQ(ImpurityColumnTitles(2, 2),
              (V{"-3/2", "-1/2", "+1/2", "+3/2", "-5/2", "-3/2", "-1/2", "+1/2", "+3/2", "+5/2"}));
    EXPECT_EQ(ImpurityColumnTitles(0, 2), (V{"-1/2", "+1/2"}));
    EXPECT_EQ(ImpurityColumnTitles(1, 3), (V{"G6-1", "G6+1", "G8-3", "G8-1", "G8+1", "G8+3"}));
    // An unknown basis falls back to two-digit numbers, and a negative l gives no titles at all.
    EXPECT_EQ(ImpurityColumnTitles(0, -1), (V{"01", "02"}));
    EXPECT_TRUE(ImpurityColumnTitles(-1, 0).empty());
}

TEST(HopFile, AFileWithoutStatesKeepsTheTables) {
    TempDir dir;
    // nTBS = 0 is valid and differs from a bad count: the read succeeds and still takes the other
    // control values.
    write_text(dir / "a.hop", "<FILE=HOPFILE>\n<SECTION=CTRL>\n YHarm = Dirac\n Fill = 7.50\n nTBS = 0\n");
    SetupModel s;
    s.hoppings.states.add_item();
    ASSERT_TRUE(ReadHopFile(s, dir / "a.hop").ok);
    EXPECT_EQ(s.hoppings.harmonics, "???");
    EXPECT_EQ(s.hoppings.filling, "7.5");
    // The item added beforehand must still be there, since the file lists no states to replace it.
    EXPECT_EQ(s.hoppings.states.count(), 1);

    SetupModel empty;
    ASSERT_TRUE(WriteHopFile(empty, dir / "b.hop").ok);
    // Compares the whole file, so this pins the defaults of an empty model. Neither a Fill line
    // nor a hopping section may appear.
    EXPECT_EQ(read_text(dir / "b.hop"), "<FILE=HOPFILE,INPUT=MODERN>\n" + std::string(59, '*') +
                                            "\n<SECTION=CTRL>\n Scheme = Electrons\n IHarm = Cubic\n YHarm = Cubic\n"
                                            " Format = Complex\n nTBS = 0\n");
}

}  // namespace
}  // namespace nalbora::setup::test
