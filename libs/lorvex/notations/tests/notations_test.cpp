// Orbital name tables, relativistic state map, orbital labels, element
// symbols and item titles.
#include "lorvex/notations.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

using lorvex::CCharArr;

CCharArr NewTable()
{
    return CCharArr(-7, 7, 0, 3, 1, 2);
}

CCharArr TableOf(int representation)
{
    CCharArr table = NewTable();
    lorvex::GetHarmonicsNotations(&table, representation);
    return table;
}

TEST(GetHarmonicsNotations, WritesTheNamesOfEachRepresentation)
{
    struct Case {
        int representation;
        int i, l, k;
        std::string name;
    };
    const std::vector<Case> cases{
        {1, 0, 0, 1, "0"},         {1, -1, 1, 2, "x"},          {1, 1, 1, 1, "z"},
        {1, -2, 2, 1, "yz"},       {1, 1, 2, 1, "x2-y2"},       {1, 1, 2, 2, "x2-y2"},
        {1, 2, 2, 2, "3z2-1"},     {1, -3, 3, 1, "x(5x2-3)"},   {1, 3, 3, 2, "xyz"},
        {2, 0, 0, 1, "0"},         {2, 0, 1, 1, "+0"},          {2, -3, 3, 2, "-3"},
        {2, 2, 2, 1, "+2"},        {3, -1, 0, 1, "-1/2"},       {3, 1, 0, 2, "+1/2"},
        {3, -5, 2, 1, "-5/2"},     {3, 7, 3, 2, "+7/2"},        {4, -1, 0, 1, "G6-1"},
        {4, -1, 0, 2, "ERR!"},     {4, 3, 1, 1, "ERR!"},        {4, 3, 1, 2, "G8+3"},
        {4, -5, 2, 2, "G7-1"},     {4, 5, 2, 1, "ERR!"},        {4, -7, 3, 1, "ERR!"},
        {4, -7, 3, 2, "G6-1"},     {4, 1, 3, 1, "G8-1"},        {4, 7, 3, 2, "G8+3"},
    };
    for (const auto& c : cases) {
        const CCharArr table = TableOf(c.representation);
        EXPECT_EQ(table.GetVal(c.i, c.l, c.k), c.name)
            << "representation " << c.representation << " (" << c.i << ", " << c.l << ", " << c.k << ")";
    }
}

TEST(GetHarmonicsNotations, LeavesUnnamedEntriesAlone)
{
    auto countKept = [](const CCharArr& table) {
        int kept = 0;
        for (int i = -7; i <= 7; ++i)
            for (int l = 0; l <= 3; ++l)
                for (int k = 1; k <= 2; ++k)
                    kept += table.GetVal(i, l, k) == "keep";
        return kept;
    };
    // Named entries per representation: cubic and spherical 16 per spin,
    // spinor 2(l+1) per l and spin, relcub the filled cells of its table.
    struct Case {
        int representation;
        int written;
    };
    for (const Case c : {Case{1, 32}, Case{2, 32}, Case{3, 40}, Case{4, 40}, Case{5, 0}, Case{0, 0}}) {
        CCharArr table = NewTable();
        for (int i = -7; i <= 7; ++i)
            for (int l = 0; l <= 3; ++l)
                for (int k = 1; k <= 2; ++k)
                    table.SetVal(i, l, k, "keep");
        lorvex::GetHarmonicsNotations(&table, c.representation);
        EXPECT_EQ(countKept(table), 15 * 4 * 2 - c.written) << "representation " << c.representation;
    }
    lorvex::GetHarmonicsNotations(nullptr, 1);  // nothing to write into
}

TEST(GetRelMap, GivesOrbitalAndSpinOfEachState)
{
    struct Case {
        int l, k, twiceMj, m, s;
    };
    const std::vector<Case> cases{
        {1, 2, -3, 1, 1}, {1, 2, 3, 1, 2},  {0, 1, 1, 0, 2},  {0, 1, -1, 0, 1}, {0, 2, 1, 0, 0},
        {1, 1, -1, -1, 1}, {2, 2, -5, 2, 1}, {2, 2, -3, -2, 2}, {3, 1, 5, 2, 1},
        // States that do not exist.
        {1, 1, 3, 0, 0},  {1, 2, 2, 0, 0},  {4, 2, 1, 0, 0},  {-1, 1, 1, 0, 0}, {2, 3, 1, 0, 0},
    };
    for (const auto& c : cases) {
        int m = 99, s = 99;
        EXPECT_EQ(lorvex::GetRelMap(c.l, c.k, c.twiceMj, m, s), 1);
        EXPECT_EQ(m, c.m) << c.l << " " << c.k << " " << c.twiceMj;
        EXPECT_EQ(s, c.s) << c.l << " " << c.k << " " << c.twiceMj;
    }
}

TEST(GetRelMap, StatesOfOneMomentFillEveryOrbitalAndSpinOnce)
{
    for (int l = 0; l <= 3; ++l) {
        std::multiset<std::pair<int, int>> pairs;
        for (int k = 1; k <= 2; ++k)
            for (int twiceMj = -7; twiceMj <= 7; ++twiceMj) {
                int m = 0, s = 0;
                lorvex::GetRelMap(l, k, twiceMj, m, s);
                if (s != 0)
                    pairs.insert({m, s});
            }
        std::multiset<std::pair<int, int>> expected;
        for (int m = -l; m <= l; ++m)
            for (int s = 1; s <= 2; ++s)
                expected.insert({m, s});
        EXPECT_EQ(pairs, expected) << "l = " << l;
    }
}

struct Parsed {
    int result = -9;
    std::string name = "?";
    int atom = -9, spin = -9, n = -9, l = -9, m = -9;
};

Parsed Parse(const std::string& label, const CCharArr* table, int lBefore = -9)
{
    Parsed p;
    p.l = lBefore;
    p.result = lorvex::GetLMBasData(label, p.name, p.atom, p.spin, p.n, p.l, p.m, table);
    return p;
}

TEST(OrbitalLabels, BuildsAndParsesTheExampleLabels)
{
    const CCharArr cubic = TableOf(1);
    EXPECT_EQ(lorvex::SetLMBasData("Fe", 1, 1, 2, 3, 2, 1, &cubic), "Fe@1-up::3d{x2-y2}");
    EXPECT_EQ(lorvex::SetLMBasData("Fe", 1, 1, 1, 3, 2, 1, &cubic), "Fe@1::3d{x2-y2}");
    EXPECT_EQ(lorvex::SetLMBasData("Fe", 1, 1, 2, 3, 2, 1, nullptr), "Fe@1-up::3d");
    EXPECT_EQ(lorvex::SetLMBasData("Fe", 1, 1, 2, 3, 2, lorvex::kNoOrbitalName, &cubic), "Fe@1-up::3d");
    EXPECT_EQ(lorvex::SetLMBasData("O", 12, 0, 2, 2, 4, 0, nullptr), "O@12::2") << "no letter for l 4";

    Parsed p = Parse("Fe@1-up::3d{x2-y2}", &cubic);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.name, "Fe");
    EXPECT_EQ(p.atom, 1);
    EXPECT_EQ(p.spin, 1);
    EXPECT_EQ(p.n, 3);
    EXPECT_EQ(p.l, 2);
    EXPECT_EQ(p.m, 1);

    p = Parse("Fe@1-up::3d", &cubic);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.m, 100);
    EXPECT_EQ(Parse("Fe@1-up::3d{x2-y2}", nullptr).m, 100) << "no table, no lookup";

    const CCharArr relcub = TableOf(4);
    p = Parse("Fe@1-j5/2::3d{G8-1}", &relcub);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.l, 2);
    EXPECT_EQ(p.m, 0);
    EXPECT_EQ(p.spin, -2);
}

TEST(OrbitalLabels, SuffixFollowsSpinAndMoment)
{
    struct Case {
        int spin, l;
        std::string label;
    };
    const std::vector<Case> cases{
        {0, 2, "Ni@7::3d"},        {1, 0, "Ni@7-up::3s"},     {2, 1, "Ni@7-dn::3p"},
        {-1, 0, "Ni@7-j1/2::3s"},  {-1, 1, "Ni@7-j1/2::3p"},  {-1, 2, "Ni@7-j3/2::3d"},
        {-1, 3, "Ni@7-j5/2::3f"},  {-2, 0, "Ni@7-j1/2::3s"},  {-2, 1, "Ni@7-j3/2::3p"},
        {-2, 2, "Ni@7-j5/2::3d"},  {-2, 3, "Ni@7-j7/2::3f"},  {3, 2, "Ni@7::3d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lorvex::SetLMBasData("Ni", 7, c.spin, 2, 3, c.l, 0, nullptr), c.label);
}

TEST(OrbitalLabels, NonRelativisticLabelsRoundTrip)
{
    for (const int representation : {1, 2}) {
        const CCharArr table = TableOf(representation);
        for (int spin = 0; spin <= 2; ++spin)
            for (int l = 0; l <= 3; ++l)
                for (int m = -l; m <= l; ++m) {
                    const std::string label = lorvex::SetLMBasData("Sr2", 104, spin, 2, 5, l, m, &table);
                    const Parsed p = Parse(label, &table);
                    SCOPED_TRACE(label);
                    EXPECT_EQ(p.result, 1);
                    EXPECT_EQ(p.name, "Sr2");
                    EXPECT_EQ(p.atom, 104);
                    EXPECT_EQ(p.spin, spin);
                    EXPECT_EQ(p.n, 5);
                    EXPECT_EQ(p.l, l);
                    EXPECT_EQ(p.m, m);
                }
    }
}

TEST(OrbitalLabels, RelativisticLabelsParseToTheMappedPair)
{
    // Set takes -k and twice mj; Get gives back the pair of GetRelMap.
    const CCharArr spinor = TableOf(3);
    for (int l = 0; l <= 3; ++l)
        for (int k = 1; k <= 2; ++k) {
            if (l == 0 && k == 2)
                continue;
            const int twiceJ = k == 1 && l > 0 ? 2 * l - 1 : 2 * l + 1;
            for (int twiceMj = -twiceJ; twiceMj <= twiceJ; twiceMj += 2) {
                const std::string label = lorvex::SetLMBasData("U", 2, -k, 2, 5, l, twiceMj, &spinor);
                SCOPED_TRACE(label);
                int m = 0, s = 0;
                lorvex::GetRelMap(l, k, twiceMj, m, s);
                const Parsed p = Parse(label, &spinor);
                EXPECT_EQ(p.result, 1);
                EXPECT_EQ(p.l, l);
                EXPECT_EQ(p.m, m);
                EXPECT_EQ(p.spin, -s);
            }
        }
}

TEST(OrbitalLabels, SpinAndLetterRules)
{
    const CCharArr cubic = TableOf(1);
    struct Case {
        std::string label;
        int spin, l, m;
    };
    const std::vector<Case> cases{
        {"Fe@1-up-dn::3d", 2, 2, 100},      // "-dn" wins
        {"Fe@1::3g", 0, 9, 100},             // unknown letter keeps the caller's l
        {"Fe@1-up-j7/2::3d", 1, 2, 100},     // a moment that does not fit l keeps the spin
        {"Fe@1-j3/2::4p", -2, 1, 100},
        {"Fe@1-j1/2::4s", -1, 0, 100},
        {"Cu-up@3-dn::3d{xy}", 2, 2, 0},     // the name is not searched for suffixes
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.label, &cubic, 9);
        SCOPED_TRACE(c.label);
        EXPECT_EQ(p.result, 1);
        EXPECT_EQ(p.spin, c.spin);
        EXPECT_EQ(p.l, c.l);
        EXPECT_EQ(p.m, c.m);
    }
    EXPECT_EQ(Parse("Cu-up@3-dn::3d{xy}", &cubic).name, "Cu-up");
}

TEST(OrbitalLabels, UnparsableLabelsGiveZero)
{
    const CCharArr cubic = TableOf(1);
    const CCharArr relcub = TableOf(4);
    struct Case {
        std::string label;
        const CCharArr* table;
    };
    const std::vector<Case> cases{
        {"Fe1-up::3d", &cubic},           // no at sign
        {"Fe@1-up:3d", &cubic},           // no "::"
        {"Fe@::3d", &cubic},              // no atom number
        {"Fe@x::3d", &cubic},
        {"Fe@1::xd", &cubic},             // n not a digit
        {"Fe@1::", &cubic},               // nothing after "::"
        {"Fe@1::3d{xy", &cubic},          // no closing brace
        {"Fe@1::3d{G8-1}", &cubic},       // name not in the table
        {"Fe@1::3p{xy}", &cubic},         // name of another l
        {"Fe@1-j7/2::3d{G8-1}", &relcub}, // moment does not fit l
        {"Fe@1-j3/2::3d{G6-1}", &relcub}, // name not under that moment
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.label, c.table).result, 0) << c.label;
}

TEST(GetElementTitle, GivesLowerCaseTwoCharacterSymbols)
{
    const std::vector<std::pair<int, std::string>> cases{
        {0, "e"},    {1, "h "},  {2, "he"},  {8, "o "},   {23, "v "},  {26, "fe"}, {39, "y "},
        {53, "i "},  {60, "nd"}, {61, "pm"}, {62, "sm"},  {74, "w "},  {79, "au"}, {92, "u "},
        {102, "no"}, {103, "lw"}, {104, "??"}, {105, ""}, {-1, ""},
    };
    for (const auto& [z, symbol] : cases)
        EXPECT_EQ(lorvex::GetElementTitle(z), symbol) << z;

    std::set<std::string> seen;
    for (int z = 1; z <= 103; ++z) {
        const std::string symbol = lorvex::GetElementTitle(z);
        ASSERT_EQ(symbol.size(), 2u) << z;
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(symbol[0]))) << z;
        EXPECT_TRUE(symbol[1] == ' ' || std::islower(static_cast<unsigned char>(symbol[1]))) << z;
        EXPECT_TRUE(seen.insert(symbol).second) << "duplicate " << symbol;
    }
}

TEST(GetRegionTitle, AppendsTwoDigitNumber)
{
    struct Case {
        std::string base;
        int number;
        std::string title;
    };
    const std::vector<Case> cases{
        {"Col", 7, "Col 07"},     {"", 12, "12"},          {"DOS", -3, "DOS 0-3"},
        {"Rho(r)", 10, "Rho(r) 10"}, {"", 0, "00"},        {"Time Function", 123, "Time Function 123"},
    };
    for (const auto& c : cases) {
        std::string title = "old";
        lorvex::GetRegionTitle(title, c.number, c.base);
        EXPECT_EQ(title, c.title);
    }
}

}  // namespace
