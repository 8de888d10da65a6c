#include <gtest/gtest.h>

#include "kestiva/field_rules.h"
#include "kestiva/model_files.h"

namespace kestiva {
namespace {

ModelSetup complete() {
    ModelSetup s;
    s.model = MODEL_HUB;
    s.solver = SOLVER_HUB1;
    s.shape = 0;
    s.upar = "2.0";
    s.temp = "0.01";
    s.nmsb = "16";
    s.nmsl = "100";
    s.nmse = "60";
    s.wmin = "-3.0";
    s.wmax = "3.0";
    s.symmetry[SOLVER_HUB1] = SYMMETRY_SUN;
    Level l;
    l.title = "s";
    s.levels = {l};
    return s;
}

// A typed value the engine would stop on, or that would be left out of the
// model file without a word, is refused by the writer, naming the field as
// the window shows it; a blank is the engine's default.
TEST(FieldRules, TheWriterRefusesWhatDoesNotFitByName) {
    struct Case {
        std::string ModelSetup::*field;
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {&ModelSetup::temp, "-5", "T: \"-5\" is not a number from 1e-06 to 1e+06."},
        {&ModelSetup::temp, "warm", "T: \"warm\" is not a number from 1e-06 to 1e+06."},
        {&ModelSetup::nmsb, "-3", "Nlog: \"-3\" is not a whole number from 3 to 1e+06."},
        {&ModelSetup::nmsl, "1.5", "Matsubara Grid N: \"1.5\" is not a whole number from 0 to 1e+06."},
        {&ModelSetup::wmax, "1e999", "Wmax: \"1e999\" is not a number from -1e+06 to 1e+06."},
        {&ModelSetup::mixing, "abc", "Initial Mixing: \"abc\" is not a number from 1e-06 to 1."},
        {&ModelSetup::nitrew, "-5", "Real axis iterations: \"-5\" is not a whole number from 1 to 1000."},
        {&ModelSetup::nbroy, "1", "Broyden Cycle: \"1\" is not a whole number from 2 to 1000."},
        {&ModelSetup::wmin, "5", "Wmin 5 is not below Wmax 3.0."},
        {&ModelSetup::wmin, "3.0", "Wmin 3.0 is not below Wmax 3.0."},
        // Fortran exponents and blanks are numbers; a blank field is the
        // engine's default.
        {&ModelSetup::temp, " 1d-2 ", ""},
        {&ModelSetup::nmsl, "", ""},
        {&ModelSetup::upar, "", ""},
    };
    for (const Case& c : cases) {
        ModelSetup s = complete();
        s.*c.field = c.text;
        EXPECT_EQ(field_problem(s), c.problem) << c.text;
        EXPECT_EQ(mdl_problem(s), c.problem) << c.text;
        if (*c.problem == '\0') {
            EXPECT_NE(mdl_text(s).find("<SECTION=DMFT>"), std::string::npos);
        }
    }
    for (const char* key : {"temp", "rtemp", "nmsb", "nmsl", "obnd", "nmse", "wmin", "wmax", "upar", "jpar", "nitimw",
                            "nitrew", "epsmdl", "mixing", "nbroy", "ntau", "nsweep"})
        EXPECT_NE(field_rule(key), nullptr) << key;
    EXPECT_EQ(field_rule("log_file"), nullptr);
}

// A run also needs the fields the engine has no default to run on.
TEST(FieldRules, ARunNeedsItsModelSolverAndGrid) {
    struct Case {
        std::string ModelSetup::*field;
        bool real_axis;
        const char* problem;
    };
    const Case cases[] = {
        {&ModelSetup::temp, false, "T is not set."},
        {&ModelSetup::nmsb, false, "Nlog is not set."},
        {&ModelSetup::nmsl, true, "Matsubara Grid N is not set."},
        {&ModelSetup::wmin, true, "Wmin is not set."},
        {&ModelSetup::nmse, true, "Real Axis Grid N is not set."},
        {&ModelSetup::wmin, false, ""},  // the imaginary axis has no real-axis grid
        {&ModelSetup::jpar, true, ""},
    };
    for (const Case& c : cases) {
        ModelSetup s = complete();
        s.*c.field = "  ";
        EXPECT_EQ(run_problem(s, c.real_axis), c.problem) << c.problem;
    }
    ModelSetup s = complete();
    EXPECT_EQ(run_problem(s, true), "");
    s.solver = -1;
    EXPECT_EQ(run_problem(s, false), "Choose the impurity solver.");
    s.model = -1;
    EXPECT_EQ(run_problem(s, false), "Select the model Hamiltonian.");
}

}  // namespace
}  // namespace kestiva
