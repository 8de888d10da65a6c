// The chi(q, w) view of HIQFILE on the copper example.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/hiq_view.h"
#include "views_fixture.h"

namespace nalbora::views {
namespace {

using testing::TempFolder;

const std::string kCopper = std::string(SORVANE_EXAMPLES_DIR) + "/cu-hiq/cu.hiq";

TEST(HiqView, CopperSumsPerQPointAndFrequency) {
    std::vector<std::string> names;
    ASSERT_EQ(hiq_sections(kCopper, names), "");
    ASSERT_EQ(names.size(), 12u);  // REHI, IMHI and ten harmonics; the tensor part has no sums
    EXPECT_EQ(names[0], "REHI");
    EXPECT_EQ(names[2], "HI-L s(e)");

    const auto built = build_hiq_table(kCopper, "cu", HiqChoice{0, 1, 1});
    ASSERT_TRUE(built.ok()) << built.message;
    const glemmar::CImportData& t = *built.record;
    EXPECT_EQ(t.LastRow, 124);
    ASSERT_EQ(t.ColumnCount, 1 + 3 + 20);
    EXPECT_EQ(t.ColumnTitles->GetVal(5), "REHI w=" + number_text(0.0) + " Ry");
    // Point 1 at w = 0: the record's sum as the text reads it; point 2 at
    // (-0.25, 0.25, 0.25).
    EXPECT_EQ(t.Cells->GetVal(0, 5), number_text(-30.399));
    EXPECT_EQ(t.Cells->GetVal(1, 1), "2");
    EXPECT_EQ(t.Cells->GetVal(1, 2), number_text(-0.25));
    EXPECT_EQ(t.Cells->GetVal(1, 5), number_text(-31.308));
}

TEST(HiqView, ChoicesTheFileDoesNotHoldAreRefused) {
    EXPECT_NE(build_hiq_table(kCopper, "cu", HiqChoice{0, 2, 1}).message.find("holds 1 spin"), std::string::npos);
    EXPECT_EQ(build_hiq_table(kCopper, "cu", HiqChoice{12, 1, 1}).message, "Section not selected.");
    TempFolder folder;
    const std::string path = folder.write("cu.hiq", "<FILE=HIQFILE,INPUT=MODERN>\n<SECTION=CTRL>\n l-wave = s\n");
    std::vector<std::string> names;
    EXPECT_NE(hiq_sections(path, names).find("cu.hiq"), std::string::npos);
    EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace nalbora::views
