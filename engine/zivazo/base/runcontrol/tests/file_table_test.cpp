/*
 * Fills a file table in the two steps a run uses, defaults first and file groups second, and looks
 * groups up after each step: "main" is there from the start, "flex" comes with the second. The
 * free functions for element symbols and file names are checked without a table.
 */
#include "runcontrol/file_table.h"

#include <gtest/gtest.h>

namespace {

TEST(FileTable, StartUpDefaultsAndGroups) {
    zivazo::EngineFileTable t;
    t.memory.add(15.0, "BND_BANDS");  // left from an earlier run: the defaults start a fresh book
    zivazo::SET_DEFAULTS(t);
    EXPECT_EQ(t.memory.current(), 0.0);
    EXPECT_EQ(t.memory.peak(), 0.0);
    EXPECT_EQ(t.memory.peak_routine(), "");
    EXPECT_EQ(t.CONTROL_NAME, "terminal");
    EXPECT_EQ(t.ABORT_NAME, "abortnow");
    EXPECT_EQ(t.INPUT_UNIT, t.TERMINAL_UNIT);
    EXPECT_EQ(t.ZERO_LIMIT, 1e-15);  // the smallest power of ten that changes 1.0
    EXPECT_EQ(t.element_symbols.size(), 105u);
    ASSERT_NE(zivazo::find_group(t, "main"), nullptr);
    EXPECT_EQ(zivazo::find_group(t, "main")->codes.size(), 40u);
    EXPECT_EQ(zivazo::find_group(t, "flex"), nullptr);

    zivazo::INIT_FILE_GROUPS(t);
    for (auto g : {"models", "atoms", "linear response", "superconductivity", "qmc", "flex", "floquet"})
        EXPECT_NE(zivazo::find_group(t, g), nullptr) << g;
    ASSERT_EQ(t.output_units.size(), 4u);
    // 2 eV in the units of the superconductivity results.
    EXPECT_DOUBLE_EQ(2.0 * t.output_units[1].factor, 23210.0);
    // The factor for one eV is 241.807 here, so 2 eV give 483.614.
    EXPECT_DOUBLE_EQ(2.0 * t.output_units[3].factor, 483.614);
    EXPECT_EQ(t.output_units[2].label, "rsm");
}

TEST(FileTable, ElementSymbolsAndFileNames) {
    EXPECT_EQ(zivazo::element_symbol(0), "e ");
    EXPECT_EQ(zivazo::element_symbol(1), "h ");
    EXPECT_EQ(zivazo::element_symbol(26), "fe");
    EXPECT_EQ(zivazo::element_symbol(102), "no");
    EXPECT_EQ(zivazo::element_symbol(103), "lw");
    EXPECT_EQ(zivazo::element_symbol(104), "??");
    EXPECT_EQ(zivazo::element_symbol(300), "??");
    EXPECT_EQ(zivazo::file_identifier("ini"), "INIFILE");
    // Trailing blanks of both parts go before they are joined with a dot.
    EXPECT_EQ(zivazo::file_name("/tmp/run/case   ", "ini "), "/tmp/run/case.ini");
}

}  // namespace
