// The corr sections: states, frames, choices, runs, information lines and
// the derived tables.

#include "hub_fixture.h"

#include "settings/ini_settings.h"

#include <cmath>

namespace zivazo::hub::test {
namespace {

using Corr = HubFixture;

// Builds the usual input of these tests. d_items go to the Fe d state, read back as (2, 1), and
// p_items to the O p state, read back as (1, 2); the accessors take l first and the atom second.
// The ctrl argument adds one item to the control section.
std::vector<std::string> two_states(const std::string& scheme, const std::vector<std::string>& d_items,
                                    const std::vector<std::string>& p_items = {}, const std::string& ctrl = "") {
    auto file = hub_header({"scheme = " + scheme, "ncrl = 2", ctrl});
    append(file, corr_section("Fe@1::3d", d_items));
    append(file, corr_section("O@2::2p", p_items));
    return file;
}

// Both orders of the corr sections must give the same tables, so the assertions are shared by the
// two passes. The iter section in between shows that the corr sections need not be adjacent.
TEST_F(Corr, StatesMarkTheirShellsWhateverTheirOrder) {
    for (bool reversed : {false, true}) {
        auto file = hub_header({"scheme = lda+u", "ncrl = 2"});
        auto d = corr_section("Fe@1::3d");
        auto p = corr_section("O@2::2p");
        append(file, reversed ? p : d);
        append(file, {"<section=iter>", " ndit = 3"});  // another section between them
        append(file, reversed ? d : p);
        write_hub(file);
        read();
        const auto& c = st.corr;
        EXPECT_EQ(c.catom, (std::vector<int>{1, 1}));
        // The stored value is the principal quantum number of the label, 3 from 3d and 2 from 2p.
        EXPECT_EQ(c.cshell(2, 1), 3);
        EXPECT_EQ(c.cshell(1, 2), 2);
        EXPECT_EQ(c.ncoratom, 2);
        // The orbitals add up as 5 + 3 = 8, the matrix elements in the next check as 5 * 5 + 3 * 3
        // = 34.
        EXPECT_EQ(c.ncororb, 8);
        EXPECT_EQ(c.ncorblk, 34);
        // lm 5..9 of atom 1 are 1..5, lm 2..4 of atom 2 are 6..8.
        const int nlm = 9;
        // The table is flat with nlm entries per atom. Fe m = 1 has lm 5 and index 4; O m = 1 has
        // lm 2 and index 9 + 1 = 10. The numbering runs on across atoms, hence the 5 added for O.
        for (int m = 1; m <= 5; ++m) EXPECT_EQ(c.coridx[static_cast<std::size_t>(4 + m - 1)], m);
        for (int m = 1; m <= 3; ++m) EXPECT_EQ(c.coridx[static_cast<std::size_t>(nlm + 1 + m - 1)], 5 + m);
        // The Fe s orbital is not correlated and keeps 0, which cannot be confused with an orbital
        // number because those start at 1.
        EXPECT_EQ(c.coridx[0], 0);
        // Neither state names a pole count, yet both pole maxima come out as 1, while the CPA
        // maximum comes out as 0.
        EXPECT_EQ(c.npolmax, 1);
        EXPECT_EQ(c.npldmax, 1);
        EXPECT_EQ(c.ncpamax, 0);
        EXPECT_EQ(c.reorient, 0);
    }
}

// The count in the control section rules, not the sections present: with ncrl = 0 an existing corr
// section is ignored, and with ncrl = 2 a single one stops the read. The printed text must also
// show the ncrl that asked for the second section.
TEST_F(Corr, NcrlDecidesHowManySectionsAreRead) {
    auto file = hub_header({"scheme = lda+u", "ncrl = 0"});
    append(file, corr_section("Fe@1::3d"));
    write_hub(file);
    read();
    EXPECT_EQ(st.corr.catom, (std::vector<int>{0, 0}));

    file = hub_header({"scheme = lda+u", "ncrl = 2"});
    append(file, corr_section("Fe@1::3d"));
    write_hub(file);
    std::string printed;
    EXPECT_EQ(read_stops(&printed), "Missing <<corr>> section in HUBFILE");
    EXPECT_NE(printed.find("<SECTION=CTRL>, ncrl = 2"), std::string::npos);
}

// Covers an l that is refused for Fe, an atom number that does not exist in the two-atom crystal,
// and an l that atom 2 lacks in its basis although the d shell is accepted for atom 1. A null
// detail means that only the stop text is compared.
TEST_F(Corr, StateLabelsAreCheckedAgainstTheCrystal) {
    struct Case {
        const char* cstate;
        const char* stop;
        const char* detail;
    } cases[] = {
        {"Fe@1::4f", "Wrong l for correlated state", nullptr},
        {"Fe@3::3d", "Wrong atom for correlated state", "cstate = Fe@3::3d"},
        {"O@2::3d", "Wrong l for correlated state", "not in the basis of atom 2"},
    };
    for (const auto& c : cases) {
        auto file = hub_header({"scheme = lda+u", "ncrl = 1"});
        append(file, corr_section(c.cstate));
        write_hub(file);
        std::string printed;
        EXPECT_EQ(read_stops(&printed), c.stop) << c.cstate;
        if (c.detail) {
            EXPECT_NE(printed.find(c.detail), std::string::npos) << printed;
        }
    }
}

// An axis and an angle count only when inpsys is exactly local. The p shell gives both beside an
// unknown word, and its axis must still be the default 0, 0, 1.
TEST_F(Corr, LocalInputFrameAndReorientation) {
    write_hub(two_states("lda+u", {"inpsys = local", "inpaxis = 1, 1, 0", "inpangle = 45"},
                         {"inpsys = loc ; inpspn = global", "inpaxis = 1,0,0", "inpangle = 90"}));
    read();
    const auto& f = st.corr.inp(2, 1);
    EXPECT_EQ(f.sys, 1.0);
    EXPECT_EQ(f.axis, (Axis{1.0, 1.0, 0.0}));
    EXPECT_EQ(f.angle, 45.0);
    // One shell with a local frame is enough to set the flag for the whole run.
    EXPECT_EQ(st.corr.reorient, 1);
    // "loc" is not "local": the p shell keeps the global frame.
    EXPECT_EQ(st.corr.inp(1, 2).sys, 0.0);
    EXPECT_EQ(st.corr.inp(1, 2).axis, (Axis{0.0, 0.0, 1.0}));

    write_hub(two_states("lda+u", {"inpsys = local"}));
    read_stops();  // no axis text: the expression reader refuses the blank
}

// Checks the splitting mode, its status text and the axis rules with nspin = 2, then the
// restrictions for nspin = 1. The fixture's inputs are changed in place, so the order of the parts
// matters.
TEST_F(Corr, SplittingKeysAndAxes) {
    in.nspin = 2;
    in.lsd = 0;
    struct Case {
        const char* items;
        int ispl;
        // Separates a mode that was read from a default, since ispl is 0 in both cases: aconst
        // alone leaves the status empty, whereas automatic sets it to value read.
        bool ispl_read;
        double split;
        const char* stop;
    } cases[] = {
        {"aconst = 0.5", 0, false, -0.4, nullptr},
        {"ispl = automatic", 0, true, -0.4, nullptr},
        {"ispl = Always ; split = 0.3", 1, true, 0.3, nullptr},
        {"ispl = kickup", 2, true, -0.4, nullptr},
        {"ispl = none", 0, true, -0.4, nullptr},  // what the band workbench writes
        {"ispl = often", 0, true, 0.0, "ISPL not recognized in HUBFILE"},
        {"axmag = 0,0,0", 0, false, 0.0, "Wrong AxMag in HUBFILE"},
        {"axmag = 1,0,0", 0, false, 0.0, "AxMag should be along 001 in HUBFILE"},
        {"axold = 0,1,0", 0, false, 0.0, "AxOld should be along 001 in HUBFILE"},
    };
    // Rows with a stop text leave the loop body early, so their remaining expected values are
    // placeholders and are not compared.
    for (const auto& c : cases) {
        write_hub(two_states("lda+u", {c.items}, {}, "rspin = one"));
        if (c.stop) {
            EXPECT_EQ(read_stops(), c.stop) << c.items;
            continue;
        }
        read();
        EXPECT_EQ(st.corr.ispl(2, 1), c.ispl) << c.items;
        EXPECT_EQ(st.corr.ispl_status(2, 1), c.ispl_read ? "value read" : "") << c.items;
        EXPECT_DOUBLE_EQ(st.corr.split(2, 1), c.split) << c.items;
    }
    // The axis is scaled to unit length with its sign kept, 0, 0, -2 becoming 0, 0, -1, and axold
    // takes the same direction when it is not given.
    write_hub(two_states("lda+u", {"axmag = 0,0,-2"}));
    read();
    EXPECT_EQ(st.corr.axmag(2, 1), (Axis{0.0, 0.0, -1.0}));
    EXPECT_EQ(st.corr.axold(2, 1), (Axis{0.0, 0.0, -1.0}));

    in.nspin = 1;
    write_hub(two_states("lda+u", {"split = 0.3 ; outspn = Local", "outaxis = 0,0,1 ; outangle = 0"}));
    read();
    // Without spin polarization the given 0.3 is dropped to zero, but the status still records
    // that the key was read. A local output spin frame is accepted here, unlike the local input
    // one below.
    EXPECT_EQ(st.corr.split(2, 1), 0.0);
    EXPECT_EQ(st.corr.split_status(2, 1), "value read");
    write_hub(two_states("lda+u", {"inpspn = local"}));
    EXPECT_EQ(read_stops(), "<READHUB> :: Set InpSpn to global for NSPIN=1");
}

// A shell holds l + 1 integrals: F0, F2 and F4 for d, F0 and F2 for p. One that is not given is
// 0.0, as F2 of the p shell shows, and f6 on a d shell is a syntax error because it lies beyond
// F4.
TEST_F(Corr, SlaterIntegralsOfTheShellOnly) {
    write_hub(two_states("lda+u", {"f0 = 8.0 ; f2 = 6.5", "f4 = 4.1"}, {"f0 = 1.5"}));
    read();
    EXPECT_EQ(st.corr.slater(2, 1), (std::vector<double>{8.0, 6.5, 4.1}));
    EXPECT_EQ(st.corr.slater(1, 2), (std::vector<double>{1.5, 0.0}));
    write_hub(two_states("lda+u", {"f6 = 1.0"}));
    std::string printed;
    read_stops(&printed);
    EXPECT_NE(printed.find("<READ_ERRR>: Syntax error"), std::string::npos);
}

// Starts with the defaults of a state without items, then checks which words each scheme accepts,
// and ends with the numeric codes of words that were read.
TEST_F(Corr, ChoiceWordsAndSchemeRules) {
    write_hub(two_states("lda", {}));
    read();
    const auto& c = st.corr;
    EXPECT_EQ(c.sigfun(2, 1), 1);
    EXPECT_EQ(c.delfun(2, 1), 1);
    EXPECT_EQ(c.sigrat(2, 1), 0);
    EXPECT_EQ(c.solver(2, 1), 0);
    EXPECT_EQ(c.dcount(2, 1), 0);
    EXPECT_DOUBLE_EQ(c.aconst(2, 1), 0.5);
    EXPECT_EQ(c.crdsys(2, 1), 1);
    EXPECT_EQ(c.imprun(2, 1), 1);
    ASSERT_EQ(c.kstates(2, 1).size(), 1u);
    // Without a kstates item each of the 2 * 5 = 10 spin-orbitals has its own label, and there is
    // one list because imprun defaults to 1.
    EXPECT_EQ(c.kstates(2, 1)[0], (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(c.impinf(2, 1), 1);

    struct Case {
        const char* scheme;
        const char* items;
        const char* stop;  // nullptr: accepted
    } cases[] = {
        {"lda+c", "solver = SunHub 1", "Wrong solver chioce for LDA+C mode"},
        {"lda+c", "solver = none ; sigmai = unknown", nullptr},
        {"lda+c", "sigmai = matnscf", "Wrong solver chioce for LDA+C mode"},
        {"lda+c", "dcount = u(ns-a)", "Set double counting to NONE for LDA+C mode"},
        {"lda+u", "solver = matfock ; dcount = fixvdc", nullptr},
        {"lda+u", "solver = sunhub1", "Wrong Solver choice for LDA+U mode"},
        {"lda+u", "dcount = fixlev", "Wrong double counting for LDA+U mode"},
        {"guz-dmft", "solver = guz_sun", nullptr},
        {"guz-dmft", "solver = none", "Impurity solver not available for this mode"},
        {"ima-dmft", "solver = matflex", "Impurity solver not yet implemented"},
        {"ima-dmft", "solver = guz2009", nullptr},
        {"lda", "sigint = spline", "<HUB_READHUB>::Wrong <<sigint>> keyword"},
        {"lda", "delint = spline", "<HUB_READHUB>::Wrong <<delint>> keyword"},
        {"lda", "fixsig = maybe", "FixSig keyword not recognized"},
        {"lda", "crdsys = spinor", "Spinor representation cannot be set when NORBS=1"},
        {"lda", "crdsys = relcub", nullptr},
        {"lda", "crdsys = polar", "Coordinate system not recognized"},
        {"lda", "impinf = some", "Impurity information not recognized"},
        // The dcount word "sigmai" is not taken for the sigmai key.
        {"lda", "dcount = sigmai", nullptr},
    };
    in.temp = 0.001;
    // The same items go to both shells, so a rule is met whichever state is checked first.
    for (const auto& cs : cases) {
        write_hub(two_states(cs.scheme, {cs.items}, {cs.items}));
        if (cs.stop)
            EXPECT_EQ(read_stops(), cs.stop) << cs.scheme << " " << cs.items;
        else
            read();
    }
    // These values belong to the last row of the table, whose state is still in st. That row has
    // to stay last and be an accepted one. The zero in the next check shows that the word after
    // dcount did not set the sigmai key.
    EXPECT_EQ(st.corr.dcount(2, 1), 60);
    EXPECT_EQ(st.corr.sigmai(2, 1), 0);

    write_hub(two_states("ima-dmft", {"delfun = eigenv ; sigint = mom4 ; delint = mom4 ; sigrat = other"}));
    const auto printed = read();
    // The message about MatInv is printed, yet the stored code stays at the one for eigenv.
    EXPECT_EQ(st.corr.delfun(2, 1), 3);
    // The same word mom4 has different codes for the two keys, 2 for sigint and 4 for delint, so
    // the two tables of words cannot be merged.
    EXPECT_EQ(st.corr.sigint(2, 1), 2);
    EXPECT_EQ(st.corr.delint(2, 1), 4);
    // An unlisted word for sigrat is stored as -1 and does not stop the read, while delrat, which
    // is not given, stays at 0.
    EXPECT_EQ(st.corr.sigrat(2, 1), -1);
    EXPECT_EQ(st.corr.delrat(2, 1), 0);
    EXPECT_NE(printed.find("<HUB_READHUB>:: Set DelFun=MatInv for real/imag DMFT"), std::string::npos);
    EXPECT_NE(printed.find("<HUB_READHUB>:: Reverse moments for metallic Delta(w) diverge!"), std::string::npos);
}

// Covers how kstates lines are shared out over the runs, the ranges of the counts, and the pole
// counts that follow from the chosen interpolation.
TEST_F(Corr, SolverRunsAndPoleCounts) {
    write_hub(two_states("lda", {"imprun = 2", "kstates(:) = 1 2 3 4 5 6 0 0 0 0"}));
    read();
    ASSERT_EQ(st.corr.kstates(2, 1).size(), 2u);
    EXPECT_EQ(st.corr.kstates(2, 1)[0], (std::vector<int>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0}));
    // Two runs but a single kstates line: the line serves run 1, and run 2 falls back to the
    // default numbering.
    EXPECT_EQ(st.corr.kstates(2, 1)[1], (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    struct Case {
        const char* scheme;
        const char* items;
        const char* stop;
    } cases[] = {
        {"lda", "kstates(:) = 1 2 3 4 5 0 0 0 0 0", "Wrong kstates(:) pointer"},
        {"lda", "kstates(:) = 1 2 3 4 5 6 7 8 9 11", "Wrong kstates(:) pointer"},
        {"lda", "imprun = 100", "Wrong <<imprun>> keyword in HUBFILE"},
        {"lda", "imprun = -1", "Wrong <<imprun>> keyword in HUBFILE"},
        {"rat-dmft", "npld = 2", "nPol should be set in HUBFILE"},
        {"rat-dmft", "npol = -1", "nPol should be set in HUBFILE"},
        {"lda", "ncpa = -2", "Wrong <<ncpa>> keyword in HUBFILE"},
        {"ima-dmft", "delint = mom5", "<HUB_READHUB>::Wrong <<delint>> keyword"},
        {"rea-dmft", "delint = mom6", "<HUB_READHUB>::Wrong <<delint>> keyword"},
        {"ima-dmft", "delint = pade", "Wrong <<npld>> keyword in HUBFILE"},
        {"ima-dmft", "delint = conj ; npld = 0", "Wrong <<npld>> keyword in HUBFILE"},
        {"rea-dmft", "delint = grid ; delrat = ratint", "Wrong <<npld>> keyword in HUBFILE"},
    };
    // The O state always gets npol = 1, so in the rational scheme the complaint about nPol can
    // only come from the Fe items under test.
    for (const auto& c : cases) {
        write_hub(two_states(c.scheme, {c.items}, {"npol = 1"}));
        EXPECT_EQ(read_stops(), c.stop) << c.items;
    }

    write_hub(two_states("ima-dmft", {"delint = mom3 ; ncpa = 2"}, {"delint = grid ; npol = 3"}));
    read();
    EXPECT_EQ(st.corr.npol(2, 1), 0);
    // No npld is given: mom3 itself fixes the count at 3. The grid choice of the O state needs
    // none and leaves 0.
    EXPECT_EQ(st.corr.npld(2, 1), 3);
    EXPECT_EQ(st.corr.npld(1, 2), 0);
    // The maxima run over all states, so the 3 comes from O while the Fe state has no self-energy
    // poles.
    EXPECT_EQ(st.corr.npolmax, 3);
    EXPECT_EQ(st.corr.npldmax, 3);
    EXPECT_EQ(st.corr.ncpamax, 2);
    // Pole counts alone add no states; outside the rational scheme the total stays 0 even with
    // npol = 3.
    EXPECT_EQ(st.corr.pole_states, 0);

    write_hub(two_states("rat-dmft", {"npol = 2"}, {"npol = 3"}));
    read();
    // Each orbital contributes its shell's pole count: five d orbitals with 2 poles and three p
    // orbitals with 3 make 19.
    EXPECT_EQ(st.corr.pole_states, 5 * 2 + 3 * 3);
}

// kstates(:) is refused at the read, naming file, key and value, before
// anything is rewritten: more values than the shell has spin-orbitals (the
// tail was dropped), an odd count of selected ones, and in the Gutzwiller
// scheme a shell with no label (it stopped later on GUZFILE's count) or a
// gap in the labels (an empty group: the searches ran to their limit).
TEST_F(Corr, KstatesThatCannotBeMeantAreRefusedNamingTheValue) {
    struct Case {
        const char* scheme;
        const char* kstates;
        const char* text;
    } cases[] = {
        {"lda", "1 2 3 4 5 6 7 8 9 10 11", "11 values for the 10 spin-orbitals of the shell"},
        {"guz-dmft", "1 1 1 1 1 1 1 1 1 1 1", "11 values for the 10 spin-orbitals of the shell"},
        {"lda", "1 2 3 0 0 0 0 0 0 0", "3 spin-orbitals are selected; the count must be even"},
        {"guz-dmft", "0 0 0 0 0 0 0 0 0 0", "no spin-orbital is selected"},
        {"guz-dmft", "1 1 3 1 1 1 1 3 1 1", "the label 2 is missing"},
        {"guz-dmft", "2 2 2 2 2 2 2 2 2 2", "the label 1 is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.kstates);
        // In the Gutzwiller scheme both states name a solver that the scheme accepts, so the stop
        // comes from kstates and not from the solver check. Otherwise an empty item takes its
        // place.
        const bool guz = std::string(c.scheme) == "guz-dmft";
        const auto file = two_states(c.scheme, {std::string("kstates(:) = ") + c.kstates, guz ? "solver = guz_sun" : ""},
                                     {guz ? "solver = guz_sun" : ""});
        write_hub(file);
        std::string printed;
        EXPECT_EQ(read_stops(&printed), "Wrong kstates(:) pointer");
        // The value must be echoed exactly as it was written, so the row's own text serves as the
        // expected output.
        EXPECT_NE(printed.find(std::string("<SECTION=CORR>, kstates(:) = ") + c.kstates), std::string::npos) << printed;
        EXPECT_NE(printed.find(std::string("State Fe@1::3d, run 1: ") + c.text), std::string::npos) << printed;
        EXPECT_EQ(hub_lines(), file);  // nothing rewritten
    }
    // Labels without gaps, and groups beside unselected orbitals, are read.
    for (const char* ok : {"1 1 2 2 2 1 1 2 2 2", "1 1 0 0 0 1 1 0 0 0", "1 2 3 4 5 6 7 8 9 10"}) {
        write_hub(two_states("guz-dmft", {std::string("kstates(:) = ") + ok, "solver = guz_sun"}, {"solver = guz_sun"}));
        read();
    }
}

// The band problem's orbital index table: every spin block numbers its basis
// orbitals from 1 and leaves the pole states' places behind them.
TEST_F(Corr, BandOrbitalsLeaveRoomForThePoleStates) {
    // Uses two spins and two kappas, so that the offset between spin blocks and the numbering
    // across kappas are both visible in the table.
    in.nspin = 2;
    in.nkap = 2;
    PanelOrbitals band;
    band.basatm.resize({4, 2, 2, 1});
    // The fill value -7 cannot be an orbital number, so an entry that the read does not touch can
    // be recognized afterwards.
    band.basidx.resize({9, 2, 2, 2, 1}, -7);
    // Kappa 1: Fe s, p, d and O s, p (13 orbitals); kappa 2: Fe d only.
    for (int a = 0; a < 2; ++a)
        for (int l = 0; l <= in.lmaxb[static_cast<std::size_t>(a)]; ++l) band.basatm(l, a, 0, 0) = -1;
    // A value of -1 marks a channel as part of the basis. This adds the five d orbitals of the
    // second kappa to the 1 + 3 + 5 + 1 + 3 = 13 of the first, which gives the dimension 18 set
    // below.
    band.basatm(2, 0, 1, 0) = -1;
    band.nbdim = {18};
    // The read writes through this pointer, so band has to outlive the reads in the loop. The
    // table is reused from case to case.
    in.band_orbitals = &band;

    struct Case {
        const char* scheme;
        int poles;
    } cases[] = {{"rat-dmft", 5 * 2 + 3 * 3}, {"ima-dmft", 0}, {"lda+u", 0}};
    // Every scheme gets the same npol items, so the block length differs only through the scheme:
    // poles take up room in rat-dmft and in neither of the others.
    for (const auto& c : cases) {
        write_hub(two_states(c.scheme, {"npol = 2"}, {"npol = 3"}));
        read();
        SCOPED_TRACE(c.scheme);
        EXPECT_EQ(st.corr.pole_states, c.poles);
        // In rat-dmft a block is 18 + 19 = 37 long, so the second spin starts at 38 and its last
        // basis orbital is 55. Without poles it starts at 19.
        const int block = 18 + c.poles;
        // Fe s is the first orbital of each spin block, Fe d m = 1 the fifth;
        // O p m = 3 ends kappa 1 at 13; kappa 2's Fe d follows at 14..18.
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(band.basidx(0, 0, 0, s, 0), s * block + 1);
            EXPECT_EQ(band.basidx(4, 0, 0, s, 0), s * block + 5);
            EXPECT_EQ(band.basidx(3, 1, 0, s, 0), s * block + 13);
            EXPECT_EQ(band.basidx(4, 0, 1, s, 0), s * block + 14);
            EXPECT_EQ(band.basidx(8, 0, 1, s, 0), s * block + 18);
            // Channels outside the basis keep what they held.
            EXPECT_EQ(band.basidx(0, 0, 1, s, 0), -7);
            EXPECT_EQ(band.basidx(1, 1, 1, s, 0), -7);
        }
    }
}

// Lines of the info subsection are stored as text and counted, but not read as items, even when
// they look like one. With impinf = none the lines are present in the file and yet none is kept.
TEST_F(Corr, ImpurityInformationIsKeptUnparsed) {
    auto file = hub_header({"scheme = lda", "ncrl = 2"});
    append(file, corr_section("Fe@1::3d", {"<subsection=info>", " npol = 4", " one more line"}));
    append(file, corr_section("O@2::2p", {"impinf = none", "<subsection=info>", " ignored"}));
    write_hub(file);
    read();
    EXPECT_EQ(st.corr.ninfo(2, 1), 2);
    ASSERT_EQ(st.corr.impinfo(2, 1).size(), 2u);
    // The comparison is made on trimmed text, so it does not fix how surrounding blanks are
    // stored.
    EXPECT_EQ(trimmed(st.corr.impinfo(2, 1)[0]), "npol = 4");
    EXPECT_EQ(st.corr.npol(2, 1), 0);  // information lines hold no corr items
    EXPECT_EQ(st.corr.ninfo(1, 2), 0);

    // A further subsection ends the info lines: only the line before it is counted.
    file = hub_header({"scheme = lda", "ncrl = 1"});
    append(file, corr_section("Fe@1::3d", {"<subsection=info>", " first", "<subsection=other>", " other"}));
    write_hub(file);
    read();
    EXPECT_EQ(st.corr.ninfo(2, 1), 1);
}

}  // namespace
}  // namespace zivazo::hub::test
