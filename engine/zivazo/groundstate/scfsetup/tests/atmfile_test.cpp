// The atomic-data summary file.

#include "scfsetup/atmfile.h"

#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace scfsetup {
namespace {

AtmFileInput seven_sorts() {
    AtmFileInput in;
    in.natom = 7;
    in.nsort = 7;
    for (int s = 1; s <= 7; ++s) {
        in.is.push_back(s);
        in.znuc.push_back(s);
        in.smts.push_back(2.0);
        in.axmag.insert(in.axmag.end(), {0, 0, 1});
        in.tau0.insert(in.tau0.end(), {0.1 * s, 0, 0});
        in.namein.push_back("S" + std::to_string(s) + std::string(8, ' '));  // labels are 10 characters
        in.lmaxb.push_back(s == 7 ? -1 : 2);
    }
    in.tau = in.tau0;
    in.par = 5.0;
    in.nkap = 2;
    // s and p in the basis (p only with the second tail energy), no d.
    in.basat = [](int l, int, int k) { return l == 0 || (l == 1 && k == 2); };
    in.mqn = [](int l, int, int k) { return l == 1 ? k : 1; };
    return in;
}

TEST(AtmFileTest, GroupsLabelsAndOrbitalFlags) {
    const auto text = atmfile_text(seven_sorts());
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    EXPECT_EQ(lines.at(0), "<FILE=ATMFILE,INPUT=MODERN>");
    // The labels: five of ten columns, then two.
    const auto first = std::find(lines.begin(), lines.end(), "S1        S2        S3        S4        S5        ");
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(*(first + 1), "S6        S7        ");
    // Items 7 and 8: six atoms with l = 0..2 (the seventh sort has LMAXB -1).
    const std::string tail = text.substr(text.find(*(first + 2)));
    std::istringstream rest(tail);
    std::vector<int> v;
    for (int x; rest >> x;) v.push_back(x);
    ASSERT_EQ(v.size(), 7u + 18u + 18u);
    EXPECT_EQ(std::vector<int>(v.begin() + 7, v.begin() + 10), (std::vector<int>{1, 1, 0}));
    // l + 1 + MQN of the last tail energy that carries the orbital: 2, 1 + 1 + 2 = 4, 0.
    EXPECT_EQ(std::vector<int>(v.begin() + 25, v.begin() + 28), (std::vector<int>{2, 4, 0}));
}

TEST(AtmFileTest, WrittenOnlyWhenTheRunAsksForIt) {
    const auto path = engine::testing::unique_temp_path("scfsetup.atm").string();
    std::filesystem::remove(path);
    MAKEATM(0, path, seven_sorts());
    EXPECT_FALSE(std::filesystem::exists(path));
    MAKEATM(2, path, seven_sorts());
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace scfsetup
