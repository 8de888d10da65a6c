// A filled head shell of the valence panel far below the atom's highest
// occupied level is warned about at the response set-up, naming sort, tail
// energies, shell and the basis that serves; the heads the response serves
// are not.  The configurations are the atomic data files' (levels in Ry).

#include "supercond/deep_heads.h"

#include "engine/testing/captured_output.h"
#include "settings/ini_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using zivazo::DEEP_CORE;
using zivazo::VALENCE_LEVEL;

struct Block {
    std::array<int, 4> mqn;  // principal quantum numbers of s p d f
    std::array<int, 4> bas;
};

zivazo::IniSettings one_sort(const std::string& name, std::vector<zivazo::ConfLevel> conf,
                             const std::vector<Block>& blocks) {
    zivazo::IniSettings ini;
    ini.nsort = 1;
    const int nkap = static_cast<int>(blocks.size());
    ini.nkap = {nkap};
    zivazo::SortSettings sort;
    sort.name = name;
    sort.lmaxb = 3;
    sort.conf = std::move(conf);
    ini.sorts = {sort};
    zivazo::ValenceTables& v = ini.valence;
    v.lmax_l = 3;
    v.mqn.resize({4, 1, nkap, 1});
    v.bas.resize({4, 1, nkap, 1});
    for (int k = 0; k < nkap; ++k)
        for (int l = 0; l < 4; ++l) {
            const Block& b = blocks[static_cast<std::size_t>(k)];
            v.mqn(l, 0, k, 0) = b.mqn[static_cast<std::size_t>(l)] - l - 1;  // kept as radial nodes
            v.bas(l, 0, k, 0) = b.bas[static_cast<std::size_t>(l)];
        }
    return ini;
}

const std::vector<zivazo::ConfLevel> kLead = {{5, 1, 3, 4.0, -5.85456, DEEP_CORE},
                                              {5, 2, 3, 4.0, -1.67824, VALENCE_LEVEL},
                                              {5, 2, 5, 6.0, -1.48773, VALENCE_LEVEL},
                                              {6, 0, 1, 2.0, -0.89735, VALENCE_LEVEL},
                                              {6, 1, 1, 0.66667, -0.35338, VALENCE_LEVEL},
                                              {6, 1, 3, 1.33333, -0.24375, VALENCE_LEVEL}};
const std::vector<zivazo::ConfLevel> kCopper = {{3, 1, 3, 4.0, -5.22305, DEEP_CORE},
                                                {3, 2, 3, 4.0, -0.40448, VALENCE_LEVEL},
                                                {3, 2, 5, 6.0, -0.38455, VALENCE_LEVEL},
                                                {4, 0, 1, 1.0, -0.35608, VALENCE_LEVEL}};
// Iron's open 3d lies below its 4s in the atom as copper's does.
const std::vector<zivazo::ConfLevel> kIron = {{3, 2, 3, 4.0, -0.47, VALENCE_LEVEL},
                                              {3, 2, 5, 2.0, -0.45, VALENCE_LEVEL},
                                              {4, 0, 1, 2.0, -0.40, VALENCE_LEVEL}};
// Oxygen's filled 2s, 1.07 Ry below its 2p: an s head is not warned about.
const std::vector<zivazo::ConfLevel> kOxygen = {{2, 0, 1, 2.0, -1.74487, VALENCE_LEVEL},
                                                {2, 1, 1, 1.33333, -0.67808, VALENCE_LEVEL},
                                                {2, 1, 3, 2.66667, -0.67538, VALENCE_LEVEL}};

const Block kPbHeads{{6, 6, 5, 5}, {1, 1, 1, 0}};
const Block kCuHeads{{4, 4, 3, 4}, {1, 1, 1, 0}};

TEST(DeepFilledHeads, AFilledHeadFarBelowTheAtomsTopLevelIsWarnedNamingTheRecipe) {
    struct Case {
        std::string what;
        zivazo::IniSettings ini;
        std::vector<std::string> said;  // empty: no warning
    };
    const std::vector<Case> cases = {
        {"Pb as the copper example has it",
         one_sort("Pb", kLead, {kPbHeads, kPbHeads}),
         {"Warning from <LRT_SETUP>:\nSort Pb, tail energies 1, 2: the head of l = 2 is the filled shell 5d, in the atom "
          "at -1.56393 Ry,\n1.28364 Ry below its highest occupied level 6p (-0.28029 Ry)",
          "(a block of its own with\nmqn(:) 5 and bas(:) 1 for l = 2 alone), and mqn(:) 6 for l = 2 in the other blocks;",
          "for Pb: ek = -0.1, -1.0, -1.6; lmaxb = 4; blocks 1-2 mqn 6 6 6 5 5, bas 1 1 1 1 0 (5f heads);\nblock 3 "
          "mqn 6 6 5 5 5, bas 0 0 1 0 0; mnu 3 3 3 3 3 in all three;"}},
        {"Pb, one tail energy", one_sort("Pb", kLead, {kPbHeads}), {"Sort Pb, tail energy 1: the head of l = 2"}},
        // 6d heads in blocks 1-2, the 5d alone in block 3; the 6s (0.62 Ry deep) is no warning either.
        {"Pb by the recipe", one_sort("Pb", kLead, {{{6, 6, 6, 5}, {1, 1, 1, 0}}, {{6, 6, 6, 5}, {1, 1, 1, 0}},
                                                     {{6, 6, 5, 5}, {0, 0, 1, 0}}}), {}},
        {"Cu", one_sort("Cu", kCopper, {kCuHeads, kCuHeads}), {}},
        {"Fe, open d", one_sort("Fe", kIron, {kCuHeads, kCuHeads}), {}},
        {"O, filled 2s head", one_sort("O", kOxygen, {{{2, 2, 3, 4}, {1, 1, 0, 0}}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::testing::CapturedOutput out;
        supercond::warn_deep_filled_heads(c.ini);
        if (c.said.empty()) {
            EXPECT_EQ(out.str().find("Warning from"), std::string::npos) << out.str();
        }
        for (const std::string& text : c.said) EXPECT_NE(out.str().find(text), std::string::npos) << out.str();
    }
}

}  // namespace
