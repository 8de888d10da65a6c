#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/testing/unique_temp_path.h"
#include "kestiva/model_files.h"
#include "platform/prompt.h"

namespace kestiva {
namespace {

namespace fs = std::filesystem;
using platform::PromptAnswer;

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void put(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

Level level(std::string title, std::string degeneracy = "2") {
    Level l;
    l.title = std::move(title);
    l.degeneracy = std::move(degeneracy);
    return l;
}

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
    platform::ScopedPrompt scoped_{prompt_};
};

TEST_F(ModelFiles, TextOfAHubbardSetup) {
    ModelSetup s = hubbard();
    s.upar = "";          // an empty U is written as 0.0
    s.temp = "warm";      // a temperature that is no number is left out
    s.nbroy = " 1 5";     // blanks go
    EXPECT_EQ(mdl_problem(s), "");
    EXPECT_EQ(mdl_text(s),
              "<FILE=MDLFILE,INPUT=MODERN>\n" + std::string(59, '*') +
                  "\n<SECTION=CTRL>\n Model = HUB\n Solver = HUB1\n Shape = SEMI\n Ndeg = 5\n Nrep = 1\n Nspin = 1\n"
                  " Upar = 0.0\n Jpar = 0.5\n<SECTION=DMFT>\n Nmsb = 200\n Obnd = 2.0\n Nmsl = 100\n Nmse = 400\n"
                  " Wmin = -4.0\n Wmax = 4.0\n nItImw = 10\n nItRew = 10\n EpsMdl = 0.0001\n Broy = yes\n Nbroy = 15\n"
                  " Mixing = 0.35\n MixFun = Delta\n<SECTION=HUB1>\nSymmet = SUN\n<SECTION=CORR>\n Tlev = d\n"
                  " Edop = 0.0\n lRep = 5\n Tpar = 0.5\n");
}

TEST_F(ModelFiles, SolverSectionsAndModelLines) {
    ModelSetup s = hubbard();
    s.solver = SOLVER_QMCM;
    s.symmetry = {SYMMETRY_SUN, SYMMETRY_SUN, SYMMETRY_SUN, SYMMETRY_CRF};
    s.ntau = "64";
    s.nsweep = "x";
    s.levels[0].conduction_centre = "1.5";
    s.levels[0].hybridization = "0.3";
    std::string text = mdl_text(s);
    EXPECT_NE(text.find("<SECTION=QMCM>\n Symmet = CRF\n nTau = 64\n<SECTION=CORR>"), std::string::npos) << text;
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
    struct Case {
        const char* problem;
        std::function<void(ModelSetup&)> spoil;
    };
    const Case cases[] = {
        {"Levels not Set!", [](ModelSetup& s) { s.levels.clear(); }},
        {"Cannot read level data", [](ModelSetup& s) { s.levels[0].degeneracy = ""; }},
        {"Cannot read level data", [](ModelSetup& s) { s.levels[0].degeneracy = "2.5"; }},
        {"U not set.", [](ModelSetup& s) { s.upar = "big"; }},
        {"J not set.", [](ModelSetup& s) { s.jpar = "exchange"; }},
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
             s.levels = {level("d-up"), level("d-dn"), level("e")};
         }},
        {"Levels d-up and d-dn differ in degeneracy.", [](ModelSetup& s) {
             s.levels = {level("d-up", "3"), level("d-dn", "2")};
         }},
    };
    const fs::path file = dir_ / "case.mdl";
    for (const Case& c : cases) {
        put(file, "old content\n");
        ModelSetup s = hubbard();
        c.spoil(s);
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
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary left";
}

// The engine takes nspin x nrep corr sections, the k-th for level
// ((k - 1) mod nrep) + 1, its spin from "-up"/"-dn" in the title, and
// demands nspin x sum of lrep(l) = ndeg.  Checked here on the text until the
// engine's own reader is linked into this test.
struct EngineView {
    int ndeg = 0, nrep = 0, nspin = 0;
    std::vector<std::string> titles;
    std::vector<int> lrep;
};

EngineView engine_view(const std::string& text) {
    EngineView v;
    std::istringstream in(text);
    std::string line;
    auto value = [](const std::string& l) { return l.substr(l.find('=') + 2); };
    while (std::getline(in, line)) {
        if (line.starts_with(" Ndeg")) v.ndeg = std::stoi(value(line));
        if (line.starts_with(" Nrep")) v.nrep = std::stoi(value(line));
        if (line.starts_with(" Nspin")) v.nspin = std::stoi(value(line));
        if (line.starts_with(" Tlev")) v.titles.push_back(value(line));
        if (line.starts_with(" lRep")) v.lrep.push_back(std::stoi(value(line)));
    }
    return v;
}

TEST_F(ModelFiles, SpinResolvedSetupsAreWhatTheEngineReads) {
    struct Case {
        std::vector<Level> rows;
        int nrep, ndeg;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {{level("d-up", "5"), level("d-dn", "5")}, 1, 10, {"d-up", "d-dn"}},
        {{level("eg-up", "2"), level("eg-dn", "2"), level("t2g-up", "3"), level("t2g-dn", "3")},
         2, 10, {"eg-up", "t2g-up", "eg-dn", "t2g-dn"}},
        {{level("t2g-dn", "3"), level("eg-up", "2"), level("t2g-up", "3"), level("eg-dn", "2")},
         2, 10, {"eg-up", "t2g-up", "eg-dn", "t2g-dn"}},
        {{level("a", "1"), level("b", "3")}, 2, 4, {"a", "b"}},
    };
    for (const Case& c : cases) {
        ModelSetup s = hubbard();
        s.symmetry[SOLVER_HUB1] = SYMMETRY_CRF;
        s.levels = c.rows;
        ASSERT_EQ(mdl_problem(s), "");
        const EngineView v = engine_view(mdl_text(s));
        EXPECT_EQ(v.nrep, c.nrep);
        EXPECT_EQ(v.ndeg, c.ndeg);
        EXPECT_EQ(v.titles, c.order);
        ASSERT_EQ(static_cast<int>(v.titles.size()), v.nspin * v.nrep);
        std::vector<int> lrep(static_cast<std::size_t>(v.nrep));
        for (std::size_t k = 0; k < v.titles.size(); ++k) {
            const std::size_t l = k % static_cast<std::size_t>(v.nrep);
            lrep[l] = v.lrep[k];
            if (v.nspin == 2) {
                const int spin = v.titles[k].find("-dn") != std::string::npos   ? 2
                                 : v.titles[k].find("-up") != std::string::npos ? 1
                                                                                : 0;
                EXPECT_NE(spin, 0) << v.titles[k];
                EXPECT_EQ(spin, k < static_cast<std::size_t>(v.nrep) ? 1 : 2) << v.titles[k];
            }
        }
        int sum = 0;
        for (int l : lrep) sum += l;
        EXPECT_EQ(v.nspin * sum, v.ndeg);
    }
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
    qmc.shape = -1;
    qmc.model = -1;
    setups.push_back(qmc);
    const fs::path file = dir_ / "round.mdl";
    for (const ModelSetup& s : setups) {
        ASSERT_EQ(WriteMdlFile(s, file), 1);
        ModelSetup back;
        back.symmetry = {SYMMETRY_CRF, SYMMETRY_CRF, SYMMETRY_CRF, SYMMETRY_CRF};
        back.levels = {level("stale")};
        ASSERT_EQ(ReadMdlFile(file, back), 1) << slurp(file);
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
    EXPECT_EQ(ReadMdlFile(file, s), 0);
    EXPECT_EQ(prompt_.texts(), std::vector<std::string>{"Level title not read."});
    EXPECT_EQ(s.solver, -1);
    EXPECT_EQ(s.model, -1) << "a missing model key clears the model";
    EXPECT_EQ(s.mixing_scheme, MIXING_NONE);
    ASSERT_EQ(s.levels.size(), 3u);
    EXPECT_EQ(s.levels[0].title, "a");
    EXPECT_EQ(s.levels[0].degeneracy, "");
    EXPECT_EQ(s.levels[1].degeneracy, "4");
    EXPECT_EQ(s.levels[2].title, "Loading...");

    // A spin-resolved file of the earlier writer, nrep counting every row.
    put(file, "<FILE=MDLFILE,INPUT=MODERN>\n<SECTION=CTRL>\n Nrep = 2\n Nspin = 2\n Ndeg = 20\n"
              "<SECTION=CORR>\n Tlev = d-up\n Edop = 0\n lRep = 5\n Tpar = 0.5\n"
              "<SECTION=CORR>\n Tlev = d-dn\n Edop = 0\n lRep = 5\n Tpar = 0.5\n");
    ASSERT_EQ(ReadMdlFile(file, s), 1);
    ASSERT_EQ(s.levels.size(), 2u);
    EXPECT_EQ(s.levels[1].title, "d-dn");

    put(file, "<FILE=IMWFILE>\n");
    prompt_.push_answer(PromptAnswer::ok);
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_EQ(ReadMdlFile(file, s), 0);
    EXPECT_EQ(prompt_.texts().back(), "Error in input data detected!");
    EXPECT_EQ(prompt_.texts()[prompt_.texts().size() - 2], "MdlFile is not recognized by the framework.");

    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_EQ(ReadMdlFile(dir_ / "none.mdl", s), 0);
    EXPECT_EQ(prompt_.texts().back(), "File " + (dir_ / "none.mdl").string() + "not found!");
}

TEST_F(ModelFiles, GridFiles) {
    ModelSetup s = hubbard();
    s.wmax = "wide";
    WriteImwFile(s, dir_ / "a.imw");
    WriteRewFile(s, dir_ / "a.rew");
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
    EXPECT_EQ(back.nmse, "400");

    // Only the first 102 lines count.
    std::string late = "<FILE=IMWFILE>\n<SECTION=CTRL>\n";
    for (int i = 0; i < 100; ++i) late += " x\n";
    put(dir_ / "l.imw", late + " nOmgImw = 7\n");
    ASSERT_EQ(ReadImwFile(dir_ / "l.imw", back), 1);
    EXPECT_EQ(back.nmsb, "200");
    put(dir_ / "l.imw", "<FILE=IMWFILE>\n<SECTION=CTRL>\n nOmgImw = 7\n");
    ASSERT_EQ(ReadImwFile(dir_ / "l.imw", back), 1);
    EXPECT_EQ(back.nmsb, "7");
}

}  // namespace
}  // namespace kestiva
