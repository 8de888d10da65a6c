/*
 * Checks the model file and grid file writers and readers against exact text, against the window's
 * own reader and against the engine's reader. The tests start from one accepted set-up, change a
 * few fields, write it into a scratch directory that lives for one test, and look at the return
 * value (1 for done, 0 for refused), the bytes on disk and the values read back. Messages go to a
 * scripted prompt, so a test that expects a refusal queues its answers before the call and reads
 * the recorded texts after it. The engine's reader rewrites the file it is given, so the order of
 * copying, reading and comparing matters in the larger round trip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/run_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "kestiva/model_files.h"
#include "model_stream/mdlfile.h"
#include "platform/prompt.h"

namespace kestiva {
namespace {

namespace fs = std::filesystem;
using platform::PromptAnswer;

// Binary mode keeps the line ends as they are on disk, so comparisons are byte for byte. A file
// that cannot be opened comes back as an empty string, not as an error.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces any earlier content. The stream closes on return, so the text is on disk before the
// reader under test opens the file.
void put(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// The fields not set here keep the defaults of Level, on which the expected texts below rely:
// energy "0.0", quarter bandwidth "0.5", conduction centre and hybridization "0.0".
Level level(std::string title, std::string degeneracy = "2") {
    Level l;
    l.title = std::move(title);
    l.degeneracy = std::move(degeneracy);
    return l;
}

// The accepted set-up that the tests vary. The iteration counts, EpsMdl, Nbroy and Mixing are left
// at their defaults (10, 10, 0.0001, 15 and 0.35), and the expected texts and engine values below
// include them, so a changed default shows up here. SUN goes with the single level; adding a
// second row needs CRF.
ModelSetup hubbard() {
    ModelSetup s;
    s.model = MODEL_HUB;
    s.solver = SOLVER_HUB1;
    s.shape = 0;
    s.upar = "2.0";
    s.jpar = "0.5";
    s.nmsb = "200";
    s.obnd = "2.0";
    s.nmsl = "100";
    s.temp = "0.01";
    s.nmse = "400";
    s.wmin = "-4.0";
    s.wmax = "4.0";
    s.symmetry[SOLVER_HUB1] = SYMMETRY_SUN;
    s.levels = {level("d", "5")};
    return s;
}

class ModelFiles : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_ = engine::testing::unique_temp_path("kestiva-model");
    platform::ScriptedPrompt prompt_;
    // Must stay below prompt_: members are built in order and destroyed in reverse, so the prompt
    // exists before it is installed and outlives the scope that refers to it.
    platform::ScopedPrompt scoped_{prompt_};
};

TEST_F(ModelFiles, TextOfAHubbardSetup) {
    ModelSetup s = hubbard();
    s.upar = "";          // an empty U is written as 0.0
    s.nbroy = " 1 5";     // blanks go
    EXPECT_EQ(mdl_problem(s), "");
    // The whole text is compared, so the order of sections and keys and each leading blank count.
    // Ndeg = 5 follows from one level of degeneracy 5 with one spin.
    EXPECT_EQ(mdl_text(s),
              "<FILE=MDLFILE,INPUT=MODERN>\n" + std::string(59, '*') +
                  "\n<SECTION=CTRL>\n Model = HUB\n Solver = HUB1\n Shape = SEMI\n Ndeg = 5\n Nrep = 1\n Nspin = 1\n"
                  " Upar = 0.0\n Jpar = 0.5\n<SECTION=DMFT>\n Nmsb = 200\n Obnd = 2.0\n Nmsl = 100\n Temp = 0.01\n"
                  " Nmse = 400\n"
                  " Wmin = -4.0\n Wmax = 4.0\n nItImw = 10\n nItRew = 10\n EpsMdl = 0.0001\n Broy = yes\n Nbroy = 15\n"
                  " Mixing = 0.35\n MixFun = Delta\n<SECTION=HUB1>\nSymmet = SUN\n<SECTION=CORR>\n Tlev = d\n"
                  " Edop = 0.0\n lRep = 5\n Tpar = 0.5\n");
}

// Calls mdl_text directly, without a file or a prompt, and searches for fragments that span a
// section boundary, so an extra line inside a section would break the match.
TEST_F(ModelFiles, SolverSectionsAndModelLines) {
    ModelSetup s = hubbard();
    s.solver = SOLVER_QMCM;
    // Only the last slot, that of QMCM, differs. Finding CRF in the text shows that the symmetry
    // was taken from the chosen solver's slot.
    s.symmetry = {SYMMETRY_SUN, SYMMETRY_SUN, SYMMETRY_SUN, SYMMETRY_CRF};
    s.ntau = "64";
    // Text that is no number yields no line at all: the expected fragment goes straight from nTau
    // to the CORR section.
    s.nsweep = "x";
    s.levels[0].conduction_centre = "1.5";
    s.levels[0].hybridization = "0.3";
    std::string text = mdl_text(s);
    EXPECT_NE(text.find("<SECTION=QMCM>\n Symmet = CRF\n nTau = 64\n<SECTION=CORR>"), std::string::npos) << text;
    // The conduction centre is set on the level, but the Hubbard model has no conduction band, so
    // it is not written. The same values appear as Econ and Vpar once the model is PAM.
    EXPECT_EQ(text.find("Econ"), std::string::npos);
    s.model = MODEL_PAM;
    s.solver = SOLVER_SBMF;
    s.symmetry[SOLVER_SBMF] = SYMMETRY_CRF;
    text = mdl_text(s);
    EXPECT_NE(text.find("<SECTION=SBMF>\n Symmet = CRF\n<SECTION=CORR>"), std::string::npos) << text;
    EXPECT_NE(text.find(" Tpar = 0.5\n Econ = 1.5\n Vpar = 0.3\n"), std::string::npos) << text;
}

// Every refusal comes before the file is touched: the old file stays.
TEST_F(ModelFiles, RefusedSetupsLeaveTheOldFile) {
    // Each case spoils a fresh copy of the accepted set-up, so the expected message belongs to
    // that one change. The text is given without the "Error! " that the prompt puts in front.
    struct Case {
        const char* problem;
        std::function<void(ModelSetup&)> spoil;
    };
    const Case cases[] = {
        {"Levels not Set!", [](ModelSetup& s) { s.levels.clear(); }},
        {"Cannot read level data", [](ModelSetup& s) { s.levels[0].degeneracy = ""; }},
        {"Cannot read level data", [](ModelSetup& s) { s.levels[0].degeneracy = "2.5"; }},
        {"Level d: Degeneracy \"0\" is not a whole number from 1 to 1000.", [](ModelSetup& s) { s.levels[0].degeneracy = "0"; }},
        {"U: \"big\" is not a number from -1e+06 to 1e+06.", [](ModelSetup& s) { s.upar = "big"; }},
        {"J: \"exchange\" is not a number from -1e+06 to 1e+06.", [](ModelSetup& s) { s.jpar = "exchange"; }},
        {"Set crystal field symmetry for Solver settings.", [](ModelSetup& s) { s.levels.push_back(level("e")); }},
        {"Level not set.", [](ModelSetup& s) { s.levels[0].energy = "low"; }},
        {"Level not set.", [](ModelSetup& s) { s.levels[0].quarter_bandwidth = ""; }},
        {"Conduction band not set.", [](ModelSetup& s) { s.model = MODEL_PAM; s.levels[0].conduction_centre = ""; }},
        {"Hybridization not set.", [](ModelSetup& s) { s.model = MODEL_PAM; s.levels[0].hybridization = ""; }},
        {"Level d-up has no twin d-dn.", [](ModelSetup& s) { s.levels[0].title = "d-up"; }},
        {"Level e-dn has no twin e-up.", [](ModelSetup& s) {
             s.symmetry[SOLVER_HUB1] = SYMMETRY_CRF;
             s.levels = {level("d-up"), level("d-dn"), level("e-dn")};
         }},
        {"Level e has no spin: with \"-up\" or \"-dn\" in any title every title needs one.", [](ModelSetup& s) {
             // SUN is still selected here and would refuse several rows as well. The title message
             // is the one expected, so the pairing of spins is reported ahead of the symmetry.
             s.levels = {level("d-up"), level("d-dn"), level("e")};
         }},
        {"Levels d-up and d-dn differ in degeneracy.", [](ModelSetup& s) {
             // Again under SUN: twins of unequal degeneracy are reported before the symmetry is.
             s.levels = {level("d-up", "3"), level("d-dn", "2")};
         }},
        {"Set crystal field symmetry for Solver settings.", [](ModelSetup& s) {
             // These twins match in title and degeneracy, so only the symmetry is left to refuse:
             // two spin rows count as more than one level for SUN.
             s.levels = {level("d-up", "5"), level("d-dn", "5")};
         }},
    };
    const fs::path file = dir_ / "case.mdl";
    for (const Case& c : cases) {
        // Written anew for each case, so that a case which did overwrite the file cannot affect
        // the next one.
        put(file, "old content\n");
        ModelSetup s = hubbard();
        c.spoil(s);
        // The refusal is shown through the prompt, which needs an answer waiting for it.
        prompt_.push_answer(PromptAnswer::ok);
        EXPECT_EQ(WriteMdlFile(s, file), 0) << c.problem;
        EXPECT_EQ(prompt_.texts().back(), std::string("Error! ") + c.problem);
        EXPECT_EQ(slurp(file), "old content\n") << c.problem;
    }
    // A U that is no number was written unchanged before; an empty one is 0.0.
    ModelSetup s = hubbard();
    s.upar = " 1.5 ";
    ASSERT_EQ(WriteMdlFile(s, file), 1);
    EXPECT_NE(slurp(file).find(" Upar = 1.5\n"), std::string::npos);
    // Counts the directory entries after many refusals and one successful write; case.mdl must be
    // the only one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary left";
}

// What the engine's own MDLFILE reader makes of a file; a refusal fails the
// test with the engine's message and the file.
devuzu6::OlderMdlSettings engine_reading(const fs::path& file) {
    try {
        // The reader also rewrites the file with its annotations. A test that needs the bytes as
        // written has to copy them before this call.
        return devuzu6::read_older_mdlfile(file.string());
    } catch (const engine::RunStop& stop) {
        // ADD_FAILURE records the failure but does not leave the function, and the caller receives
        // default settings. A caller that should not go on with those has to test HasFailure()
        // itself.
        ADD_FAILURE() << stop.message() << "\n" << slurp(file);
        return {};
    }
}

// The results are compared with EXPECT_EQ and no tolerance, so the engine must arrive at exactly
// the same double as std::stod does.
double number(const std::string& text) { return std::stod(text); }

// All of a set-up as text, one field a line, for a readable difference; with
// `by_value` every number as its value (the engine rewrites 2.0 as 2.00000).
std::string fields(const ModelSetup& s, bool by_value = false) {
    std::ostringstream out;
    auto text = [by_value](const std::string& t) {
        if (!by_value) return t;
        try {
            std::ostringstream v;
            // The stream's default precision of six significant digits brings "2.0" and "2.00000"
            // to the same "2".
            v << std::stod(t);
            return v.str();
        } catch (const std::exception&) {
            // std::stod throws on an empty field or a word. Such text is kept as it is, so an
            // empty field still differs from a zero.
            return t;
        }
    };
    out << "model " << s.model << "\nsolver " << s.solver << "\nshape " << s.shape << "\nmixing " << s.mixing_scheme
        << "\nmixfun " << s.mixfun << "\nsymmetry";
    for (int v : s.symmetry) out << " " << v;
    out << "\n";
    // The first element names std::pair to fix the element type; the bare braces after it convert
    // to that type. The pairs hold pointers, so no field is copied.
    for (const auto& [key, value] :
         {std::pair{"upar", &s.upar}, {"jpar", &s.jpar}, {"nmsb", &s.nmsb}, {"obnd", &s.obnd}, {"nmsl", &s.nmsl},
          {"temp", &s.temp}, {"nmse", &s.nmse}, {"wmin", &s.wmin}, {"wmax", &s.wmax}, {"nitimw", &s.nitimw},
          {"nitrew", &s.nitrew}, {"epsmdl", &s.epsmdl}, {"nbroy", &s.nbroy}, {"mixing", &s.mixing},
          {"ntau", &s.ntau}, {"nsweep", &s.nsweep}})
        out << key << " " << text(*value) << "\n";
    // Rows are printed in their stored order, so two set-ups with the same rows in another order
    // differ. Titles stay text even with by_value.
    for (const Level& l : s.levels)
        out << "level " << l.title << " " << text(l.energy) << " " << text(l.degeneracy) << " "
            << text(l.quarter_bandwidth) << " " << text(l.conduction_centre) << " " << text(l.hybridization) << "\n";
    return out.str();
}

// The engine takes nspin x nrep corr sections, the k-th for level
// ((k - 1) mod nrep) + 1, its spin from "-up"/"-dn" in the title, and demands
// nspin x sum of lrep = ndeg.  Each row gets its own energy, so the engine's
// cell (level, spin) shows which row it was given.
TEST_F(ModelFiles, SpinResolvedSetupsAreWhatTheEngineReads) {
    // The rows are given as the window holds them, and order is the sequence in which the engine
    // must receive them: all levels of the first spin, then all of the second.
    struct Case {
        std::vector<Level> rows;
        int nrep, nspin, ndeg;
        std::vector<std::string> order;  // titles by level, first spin first
    };
    // In the second case ndeg is 2 spins x (2 + 3) = 10. The third holds the same rows shuffled:
    // t2g-dn comes first, yet eg is level 1, following the order of the "-up" rows. The last has
    // no spin in its titles, so nspin is 1 and ndeg is 1 + 3 = 4.
    const Case cases[] = {
        {{level("d-up", "5"), level("d-dn", "5")}, 1, 2, 10, {"d-up", "d-dn"}},
        {{level("eg-up", "2"), level("eg-dn", "2"), level("t2g-up", "3"), level("t2g-dn", "3")},
         2, 2, 10, {"eg-up", "t2g-up", "eg-dn", "t2g-dn"}},
        {{level("t2g-dn", "3"), level("eg-up", "2"), level("t2g-up", "3"), level("eg-dn", "2")},
         2, 2, 10, {"eg-up", "t2g-up", "eg-dn", "t2g-dn"}},
        {{level("a", "1"), level("b", "3")}, 2, 1, 4, {"a", "b"}},
    };
    const fs::path file = dir_ / "spin.mdl";
    for (const Case& c : cases) {
        ModelSetup s = hubbard();
        // SUN would refuse these set-ups, as each has more than one row.
        s.symmetry[SOLVER_HUB1] = SYMMETRY_CRF;
        s.levels = c.rows;
        // Gives 1.25, 2.25 and so on by row. The values differ from each other and are exact in
        // binary.
        for (std::size_t i = 0; i < s.levels.size(); ++i) s.levels[i].energy = std::to_string(i + 1) + ".25";
        ASSERT_EQ(WriteMdlFile(s, file), 1);
        const devuzu6::OlderMdlSettings m = engine_reading(file);
        EXPECT_EQ(m.nrep, c.nrep);
        EXPECT_EQ(m.nspin, c.nspin);
        EXPECT_EQ(m.ndeg, c.ndeg);
        // Both sizes must hold before the loop below indexes order and edop by the same k.
        ASSERT_EQ(c.order.size(), static_cast<std::size_t>(c.nrep * c.nspin));
        ASSERT_EQ(m.edop.size(), c.order.size());
        for (std::size_t k = 0; k < c.order.size(); ++k) {
            // The level runs fastest. With nrep = 2, k = 2 gives level 1 of spin 2, and k = 3
            // gives level 2 of spin 2.
            const int l = static_cast<int>(k) % c.nrep + 1, spin = static_cast<int>(k) / c.nrep + 1;
            const auto row = std::find_if(s.levels.begin(), s.levels.end(),
                                          [&](const Level& r) { return r.title == c.order[k]; });
            ASSERT_NE(row, s.levels.end());
            EXPECT_EQ(m.edop[m.at(l, spin)], number(row->energy)) << c.order[k];
            // The degeneracy is stored once per level and shared by both spins, so the index
            // leaves the spin out.
            EXPECT_EQ(m.lrep[static_cast<std::size_t>(l - 1)], std::stoi(row->degeneracy)) << c.order[k];
        }
    }
}

// Every combination of model, solver and its symmetry (none chosen
// included) over four level layouts: one level, two levels, and both
// spin-resolved; the mixing scheme and function go round all nine of their
// pairs along the way.
std::vector<ModelSetup> every_setup() {
    const std::vector<std::vector<Level>> layouts = {
        {level("d", "5")},
        {level("eg", "2"), level("t2g", "3")},
        {level("d-up", "5"), level("d-dn", "5")},
        {level("eg-up", "2"), level("t2g-up", "3"), level("eg-dn", "2"), level("t2g-dn", "3")},
    };
    const int schemes[] = {MIXING_NONE, MIXING_LINEAR, MIXING_BROYDEN};
    const int functions[] = {-1, MIX_DELTA, MIX_SIGMA};
    std::vector<ModelSetup> setups;
    // The enumerators are cast to int so that they can stand in one list with -1, which means
    // nothing chosen. The loops yield 3 models x 5 solvers x 3 symmetries x 4 layouts = 180
    // set-ups.
    for (int model : {-1, int(MODEL_HUB), int(MODEL_PAM)})
        for (int solver : {-1, int(SOLVER_HUB1), int(SOLVER_SBMF), int(SOLVER_IRAT), int(SOLVER_QMCM)})
            for (int symmetry : {-1, int(SYMMETRY_SUN), int(SYMMETRY_CRF)})
                for (const std::vector<Level>& rows : layouts) {
                    // The number of set-ups so far drives the mixing choice: n = 5 takes scheme 5
                    // % 3 = 2 (Broyden) and function (5 / 3) % 3 = 1 (Delta). The pairs repeat
                    // after nine set-ups.
                    const std::size_t n = setups.size();
                    ModelSetup s = hubbard();
                    s.model = model;
                    s.solver = solver;
                    s.shape = model < 0 ? -1 : 0;
                    s.symmetry = {-1, -1, -1, -1};  // the file holds the chosen solver's only
                    // Without a solver there is no slot to fill, and -1 must not become an index.
                    // The symmetry loop then changes nothing but the mixing pair.
                    if (solver >= 0) s.symmetry[static_cast<std::size_t>(solver)] = symmetry;
                    s.mixing_scheme = schemes[n % 3];
                    s.mixfun = functions[(n / 3) % 3];
                    s.levels = rows;
                    // Each row its own values, so that the engine's cell shows its row.
                    for (std::size_t i = 0; i < s.levels.size(); ++i) {
                        // The first row gets -0.1, 0.5, 1.0 and 0.01, the fourth -0.4, 0.8, 1.3
                        // and 0.04. The energy must stay unique within a set-up, because the
                        // engine test finds a row's cell by it.
                        s.levels[i].energy = "-0." + std::to_string(i + 1);
                        s.levels[i].quarter_bandwidth = "0." + std::to_string(i + 5);
                        s.levels[i].conduction_centre = "1." + std::to_string(i);
                        s.levels[i].hybridization = "0.0" + std::to_string(i + 1);
                    }
                    setups.push_back(s);
                }
    return setups;
}

// Gives -1 when no solver is chosen, instead of indexing the array with -1.
int symmetry_of(const ModelSetup& s) { return s.solver < 0 ? -1 : s.symmetry[static_cast<std::size_t>(s.solver)]; }

// Every set-up the writer accepts is read by the engine without a stop, with
// the values the window holds; the window reads its file back, and the
// engine's annotated rewrite of it, unchanged.
TEST_F(ModelFiles, EveryWrittenSetupIsReadByTheEngine) {
    const fs::path file = dir_ / "every.mdl";
    const fs::path copy = dir_ / "copy.mdl";
    int accepted = 0;
    for (const ModelSetup& s : every_setup()) {
        // Checked before writing, so no refusal reaches the prompt, for which no answer is queued
        // in this test.
        if (!mdl_problem(s).empty()) {
            // Only the SU(N) solvers' one level of one spin is refused here.
            EXPECT_EQ(symmetry_of(s), SYMMETRY_SUN) << mdl_problem(s);
            EXPECT_GT(s.levels.size(), 1u);
            continue;
        }
        ++accepted;
        ASSERT_EQ(WriteMdlFile(s, file), 1);
        // Keeps the bytes as written, since the engine's reader is about to annotate the original.
        // The copy has one name for all set-ups, hence the overwrite option.
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        const std::string where = mdl_text(s);
        const devuzu6::OlderMdlSettings m = engine_reading(file);
        // engine_reading only records its failure, so the test ends here and does not compare
        // default settings for every remaining set-up.
        if (HasFailure()) return;
        // A set-up with no model chosen is expected to reach the engine as Hubbard.
        EXPECT_EQ(m.model, s.model == MODEL_PAM ? devuzu6::kModelPam : devuzu6::kModelHub) << where;
        // Indexed by the window's solver number, so the order must follow the SOLVER_ constants.
        // QMCM has no constant of its own here and reads as the engine's "other" solver.
        static const int solvers[] = {devuzu6::kSolverHub1, devuzu6::kSolverSbmf, devuzu6::kSolverIrat,
                                      devuzu6::kSolverOther};
        EXPECT_EQ(m.solver, s.solver < 0 ? devuzu6::kSolverNone : solvers[s.solver]) << where;
        if (s.solver >= 0 && s.solver != SOLVER_QMCM) {
            // A solver whose symmetry was not chosen is expected to read as CRF, the same as an
            // explicit CRF.
            EXPECT_EQ(m.symmet, symmetry_of(s) == SYMMETRY_SUN ? devuzu6::kSymmetSun : devuzu6::kSymmetCrf) << where;
        }
        // Broyden is on unless linear mixing is chosen, so MIXING_NONE reads as Broyden too.
        // Likewise, a mixing function not chosen reads as Delta.
        EXPECT_EQ(m.broy, s.mixing_scheme != MIXING_LINEAR) << where;
        EXPECT_EQ(m.mixfun, s.mixfun == MIX_SIGMA ? devuzu6::kMixSigma : devuzu6::kMixDelta) << where;
        // These values are the same for every set-up: they come from hubbard() and the defaults,
        // and every_setup() does not touch them.
        EXPECT_EQ(m.upar, 2.0);
        EXPECT_EQ(m.jpar, 0.5);
        EXPECT_EQ(m.nmsb, 200);
        EXPECT_EQ(m.nmsl, 100);
        EXPECT_EQ(m.nmse, 400);
        EXPECT_EQ(m.obnd, 2.0);
        EXPECT_EQ(m.temp, 0.01);
        EXPECT_EQ(m.wmin, -4.0);
        EXPECT_EQ(m.wmax, 4.0);
        EXPECT_EQ(m.nitimw, 10);
        EXPECT_EQ(m.nitrew, 10);
        EXPECT_EQ(m.nbroy, 15);
        EXPECT_EQ(m.mixing, 0.35);
        EXPECT_EQ(m.epsmdl, 0.0001);
        // Every row is one engine cell with its own values.
        EXPECT_EQ(static_cast<std::size_t>(m.nrep * m.nspin), s.levels.size()) << where;
        int ndeg = 0;
        for (const Level& r : s.levels) {
            ndeg += std::stoi(r.degeneracy);
            // Finds the row's cell by its unique energy. A missing energy gives the end position,
            // which equals the size and is caught by the assertion before the index is used.
            const auto cell = static_cast<std::size_t>(
                std::find(m.edop.begin(), m.edop.end(), number(r.energy)) - m.edop.begin());
            ASSERT_LT(cell, m.edop.size()) << r.title << "\n" << where;
            EXPECT_EQ(m.tpar[cell], number(r.quarter_bandwidth)) << r.title;
            EXPECT_EQ(m.econ[cell], s.model == MODEL_PAM ? number(r.conduction_centre) : 0.0) << r.title;
            EXPECT_EQ(m.vpar[cell], s.model == MODEL_PAM ? number(r.hybridization) : 0.0) << r.title;
            // Cells are ordered level first, then spin, so the remainder is the level: with nrep =
            // 2, cell 3 belongs to the second level.
            EXPECT_EQ(m.lrep[cell % static_cast<std::size_t>(m.nrep)], std::stoi(r.degeneracy)) << r.title;
        }
        EXPECT_EQ(m.ndeg, ndeg) << where;

        // The window reads back what it wrote, before and after the engine
        // annotated the file.  A file of another model than the periodic
        // Anderson one has no conduction band: its fields come back empty.
        ModelSetup expected = s;
        if (s.model != MODEL_PAM)
            for (Level& l : expected.levels) l.conduction_centre = l.hybridization = "";
        for (const fs::path& f : {copy, file}) {
            ModelSetup back;
            // A row left from before must vanish: reading replaces the list of levels and does not
            // add to it.
            back.levels = {level("stale")};
            ASSERT_EQ(ReadMdlFile(f, back), 1) << slurp(f);
            // The untouched copy must match as text, while the annotated file can match only by
            // value, because the engine writes its numbers in another form.
            const bool annotated = f == file;
            ASSERT_EQ(fields(back, annotated), fields(expected, annotated)) << slurp(f);
            if (!annotated) {
                // The whole struct is compared as well, which covers whatever fields() does not
                // print.
                EXPECT_EQ(back, expected);
            }
        }
    }
    // Guards against a writer that refuses nearly everything. The checks above allow at most 3
    // models x 4 solvers x 3 layouts of several rows = 36 refusals, which leaves at least 144
    // accepted.
    EXPECT_GT(accepted, 100);
}

TEST_F(ModelFiles, WrittenSetupsReadBack) {
    std::vector<ModelSetup> setups;
    setups.push_back(hubbard());
    ModelSetup pam = hubbard();
    pam.model = MODEL_PAM;
    pam.solver = SOLVER_IRAT;
    pam.symmetry = {-1, -1, SYMMETRY_CRF, -1};
    pam.mixing_scheme = MIXING_LINEAR;
    pam.mixfun = MIX_SIGMA;
    // Already in the order in which the sections are written, first spin first, so the rows read
    // back in the same places.
    pam.levels = {level("eg-up", "2"), level("t2g-up", "3"), level("eg-dn", "2"), level("t2g-dn", "3")};
    pam.levels[1].energy = "-1.25";
    pam.levels[2].conduction_centre = "0.75";
    pam.levels[3].hybridization = "0.2";
    setups.push_back(pam);
    ModelSetup qmc = hubbard();
    qmc.solver = SOLVER_QMCM;
    qmc.symmetry = {-1, -1, -1, SYMMETRY_SUN};
    qmc.ntau = "32";
    qmc.nsweep = "10000";
    // A shape and a model that were not chosen must come back as -1 and not as some default
    // choice.
    qmc.shape = -1;
    qmc.model = -1;
    setups.push_back(qmc);
    const fs::path file = dir_ / "round.mdl";
    for (const ModelSetup& s : setups) {
        ASSERT_EQ(WriteMdlFile(s, file), 1);
        ModelSetup back;
        // Starts with every slot filled, so the comparison shows that reading resets the slots of
        // the solvers the file does not name.
        back.symmetry = {SYMMETRY_CRF, SYMMETRY_CRF, SYMMETRY_CRF, SYMMETRY_CRF};
        back.levels = {level("stale")};
        ASSERT_EQ(ReadMdlFile(file, back), 1) << slurp(file);
        // A file of another model than PAM holds neither value, and both come back empty. They are
        // set to the default of Level here so that the rest can be compared as a whole.
        if (s.model != MODEL_PAM)
            for (Level& l : back.levels) l.conduction_centre = l.hybridization = "0.0";
        EXPECT_EQ(back, s) << slurp(file);
    }
}

TEST_F(ModelFiles, ReadingOddFiles) {
    const fs::path file = dir_ / "odd.mdl";
    // No solver key: the solver selection is cleared, the model stays.
    put(file, "<FILE=MDLFILE,INPUT=MODERN>\n<SECTION=CTRL>\n Nrep = 3\n<SECTION=DMFT>\n<SECTION=CORR>\n"
              " Tlev = a \n Edop = 1\n Tpar = 0.5\n<SECTION=CORR>\n Tlev = b\n Edop = 2\n lRep = 4\n Tpar = 0.5\n");
    ModelSetup s;
    s.solver = SOLVER_SBMF;
    s.model = MODEL_PAM;
    s.mixfun = MIX_SIGMA;
    prompt_.push_answer(PromptAnswer::ok);
    // Nrep asks for three levels, but the file has two CORR sections, so the read fails at the
    // third.
    EXPECT_EQ(ReadMdlFile(file, s), 0);
    ASSERT_EQ(prompt_.texts().size(), 1u);
    // The message names the file and the level.
    EXPECT_EQ(prompt_.texts().back(), "Level title not read. (" + file.string() + "): level 3, <SECTION=CORR> has no tlev.");
    // A read that returns 0 still changes the set-up: the selections are reset and the levels read
    // so far stay.
    EXPECT_EQ(s.solver, -1);
    EXPECT_EQ(s.model, -1) << "a missing model key clears the model";
    EXPECT_EQ(s.mixing_scheme, MIXING_NONE);
    ASSERT_EQ(s.levels.size(), 3u);
    EXPECT_EQ(s.levels[0].title, "a");
    // A section without lRep leaves the degeneracy empty and does not fail the read; only the
    // missing title does.
    EXPECT_EQ(s.levels[0].degeneracy, "");
    EXPECT_EQ(s.levels[1].degeneracy, "4");
    // The level at which the read stopped remains in the list under its placeholder title, which
    // makes three entries for two sections.
    EXPECT_EQ(s.levels[2].title, "Loading...");

    // A count far past the sections the file holds: the read ends at the
    // first missing section as before, without a table of nrep levels.
    put(file, "<FILE=MDLFILE,INPUT=MODERN>\n<SECTION=CTRL>\n Nrep = 100000000\n<SECTION=DMFT>\n<SECTION=CORR>\n"
              " Tlev = a \n Edop = 1\n Tpar = 0.5\n");
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_EQ(ReadMdlFile(file, s), 0);
    EXPECT_EQ(prompt_.texts().back().rfind("Level title not read. (" + file.string() + ")", 0), 0u);
    // One level read plus the placeholder of the one that failed, whatever the count in the file
    // says.
    ASSERT_EQ(s.levels.size(), 2u);
    EXPECT_EQ(s.levels[0].title, "a");
    EXPECT_EQ(s.levels[1].title, "Loading...");

    // A spin-resolved file of the earlier writer, nrep counting every row.
    put(file, "<FILE=MDLFILE,INPUT=MODERN>\n<SECTION=CTRL>\n Nrep = 2\n Nspin = 2\n Ndeg = 20\n"
              "<SECTION=CORR>\n Tlev = d-up\n Edop = 0\n lRep = 5\n Tpar = 0.5\n"
              "<SECTION=CORR>\n Tlev = d-dn\n Edop = 0\n lRep = 5\n Tpar = 0.5\n");
    // Nrep x Nspin would ask for four sections, but the file has two, one for each row. It is
    // accepted without a message, and Ndeg = 20 does not stop it.
    ASSERT_EQ(ReadMdlFile(file, s), 1);
    ASSERT_EQ(s.levels.size(), 2u);
    EXPECT_EQ(s.levels[1].title, "d-dn");

    put(file, "<FILE=IMWFILE>\n");
    // A file of the wrong kind brings up two messages, the specific one first and the general one
    // after it, so two answers are queued.
    prompt_.push_answer(PromptAnswer::ok);
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_EQ(ReadMdlFile(file, s), 0);
    EXPECT_EQ(prompt_.texts().back(), "Error in input data detected!");
    EXPECT_EQ(prompt_.texts()[prompt_.texts().size() - 2],
              "MdlFile is not recognized by the framework.\n" + file.string() + " does not begin with <FILE=MDLFILE>.");

    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_EQ(ReadMdlFile(dir_ / "none.mdl", s), 0);
    EXPECT_EQ(prompt_.texts().back(), "File " + (dir_ / "none.mdl").string() + "not found!");
}

// Many levels, each in its own corr section, come back in file order with
// their own values; a count past the sections ends at the first missing one.
// (The reader walks the file once: bench/kestiva_model_levels times it.)
TEST_F(ModelFiles, ManyLevelsReadBackInFileOrder) {
    struct Case {
        int nrep, sections;
        int result;
        std::size_t levels;
    };
    // The three cases are an exact count, a count one too high, which fails and leaves a
    // placeholder as entry 3001, and a count of 2, which succeeds and ignores the other 2998
    // sections.
    const Case cases[] = {{3000, 3000, 1, 3000}, {3001, 3000, 0, 3001}, {2, 3000, 1, 2}};
    const fs::path file = dir_ / "many.mdl";
    for (const auto& c : cases) {
        std::string text = "<FILE=MDLFILE,INPUT=MODERN>\n<SECTION=CTRL>\n Model = HUB\n Nrep = " + std::to_string(c.nrep) +
                           "\n Nspin = 1\n<SECTION=DMFT>\n Nmsb = 10\n";
        for (int i = 1; i <= c.sections; ++i)
            text += "<SECTION=CORR>\n Tlev = L" + std::to_string(i) + "\n Edop = " + std::to_string(i) +
                    ".5\n lRep = 1\n Tpar = 0.25\n";
        put(file, text);
        ModelSetup s;
        if (c.result == 0) prompt_.push_answer(PromptAnswer::ok);
        EXPECT_EQ(ReadMdlFile(file, s), c.result) << c.nrep;
        ASSERT_EQ(s.levels.size(), c.levels) << c.nrep;
        // Leaves the placeholder out of the value checks: min(3001, 3000) = 3000.
        const std::size_t read = std::min<std::size_t>(c.levels, static_cast<std::size_t>(c.sections));
        for (std::size_t i = 0; i < read; ++i) {
            ASSERT_EQ(s.levels[i].title, "L" + std::to_string(i + 1)) << c.nrep;
            ASSERT_EQ(s.levels[i].energy, std::to_string(i + 1) + ".5") << c.nrep;
        }
        if (c.result == 0) {
            EXPECT_EQ(prompt_.texts().back().rfind("Level title not read.", 0), 0u);
        }
        // The DMFT values arrive in every case, including the one in which reading the levels
        // fails.
        EXPECT_EQ(s.nmsb, "10");
    }
}

TEST_F(ModelFiles, GridFiles) {
    ModelSetup s = hubbard();
    // A value that is no number is left out of the grid file: the expected a.rew below ends with
    // WminRew and has no upper bound.
    s.wmax = "wide";
    WriteImwFile(s, dir_ / "a.imw");
    WriteRewFile(s, dir_ / "a.rew");
    // nOmgImw is taken from nmsb (200) and not from nmsl (100).
    EXPECT_EQ(slurp(dir_ / "a.imw"),
              "<FILE=IMWFILE,INPUT=MODERN,TRACE=TRUE>\n" + std::string(59, '*') + "\n<SECTION=CTRL>\n nOmgImw = 200\n");
    EXPECT_EQ(slurp(dir_ / "a.rew"), "<FILE=REWFILE,INPUT=MODERN,TRACE=TRUE>\n" + std::string(59, '*') +
                                         "\n<SECTION=CTRL>\n nOmgRew = 400\n WminRew = -4.0\n");
    ModelSetup back;
    back.wmax = "9.0";
    ASSERT_EQ(ReadImwFile(dir_ / "a.imw", back), 1);
    ASSERT_EQ(ReadRewFile(dir_ / "a.rew", back), 1);
    EXPECT_EQ(back.nmsb, "200");
    EXPECT_EQ(back.nmse, "400");
    EXPECT_EQ(back.wmin, "-4.0");
    EXPECT_EQ(back.wmax, "9.0") << "a missing key leaves its value";

    // The engine's result file carries its grid under other keys.
    put(dir_ / "r.rew", "<FILE=REWFILE,INPUT=MODERN>\n<SECTION=CTRL>               ! CONTROL PARAMETERS:\n" +
                            std::string(59, '*') + "\nNmse=100   ! Real axis grid\n<SECTION=DATA>\n");
    ASSERT_EQ(ReadRewFile(dir_ / "r.rew", back), 1);
    // Still the value from a.rew: the 100 under Nmse is not taken, although the read reports
    // success.
    EXPECT_EQ(back.nmse, "400");

    // Only the first 102 lines count.
    std::string late = "<FILE=IMWFILE>\n<SECTION=CTRL>\n";
    for (int i = 0; i < 100; ++i) late += " x\n";
    put(dir_ / "l.imw", late + " nOmgImw = 7\n");
    ASSERT_EQ(ReadImwFile(dir_ / "l.imw", back), 1);
    EXPECT_EQ(back.nmsb, "200");
    // The same key on the third line is taken, so it was its position alone that hid it above.
    put(dir_ / "l.imw", "<FILE=IMWFILE>\n<SECTION=CTRL>\n nOmgImw = 7\n");
    ASSERT_EQ(ReadImwFile(dir_ / "l.imw", back), 1);
    EXPECT_EQ(back.nmsb, "7");
}

}  // namespace
}  // namespace kestiva
