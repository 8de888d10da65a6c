// The updater: what a rewritten HUBFILE or HBRFILE holds, and that it reads
// back to the same state.

#include "hub_fixture.h"

#include "harmonics/lblock.h"

#include <algorithm>
#include <cmath>

namespace zivazo::hub::test {
namespace {

using Update = HubFixture;

// Returns the largest modulus of a - b over the entries e and the atoms, spins and norbs blocks,
// the last three counted from 1. The bounds come from a and in, so both sets must have the shape
// that in describes. One lost imaginary part of 0.25 gives 0.25 here, not an average diluted by
// the matching entries.
double max_difference(const LocalSet& a, const LocalSet& b, const HubRunInputs& in) {
    double d = 0.0;
    for (int e = 0; e < a.nlm(); ++e)
        for (int atom = 1; atom <= in.natom; ++atom)
            for (int s = 1; s <= in.nspin; ++s)
                for (int c = 1; c <= in.norbs; ++c) d = std::max(d, std::abs(a(e, atom, s, c) - b(e, atom, s, c)));
    return d;
}

// Every shell block of a section in the reader's layout, with values that
// differ per sub-block, row and column.
std::vector<std::string> section(const std::string& name, int subblocks, double seed) {
    std::vector<std::string> lines{"<section=" + name + ">"};
    // The d block precedes the p block, the order in which the calling tests list Fe@1::3d and
    // O@2::2p.
    for (int l : {2, 1}) {
        lines.push_back(" title");
        append(lines, matrix_block(l, subblocks, [&](int b, int i, int j) {
                   // The sine keeps each value within -1..1 and the rounding leaves six decimals,
                   // so a tolerance of 2e-6 is two units of the last digit.
                   return std::round(1e6 * std::sin(seed + 0.7 * b + 1.3 * i + 2.9 * j + l)) / 1e6;
               }));
    }
    return lines;
}

// Matches part of a line and respects case, which lets the tests tell the writer's " iharm =
// Cubic" from a user's "cubic".
bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Gives the first matching line, or lines.size() when the text is absent, so a result must be
// checked before it is used as a subscript.
std::size_t index_of(const std::vector<std::string>& lines, const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return i;
    return lines.size();
}

// read() fills st and also leaves HUBFILE rewritten, so hub_lines() shows the updater's output and
// the second read() takes that output as its input.
TEST_F(Update, RewrittenFileReadsBackToTheSameMatrices) {
    // Spin-orbit run, input in spherical harmonics and a local input frame,
    // output in cubic harmonics and another local frame.
    in.nspin = 2;
    in.norbs = 2;
    // One axis per atom. The one for atom 2 differs on purpose from the axold = 0,1,0 given for
    // O@2::2p below.
    in.axmag = {{0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}};
    auto file = hub_header({"scheme = lda+u", "ncrl = 2", "yharm = cubic", "iharm = spherical", "format = complex"});
    append(file, corr_section("Fe@1::3d", {"inpsys = local ; inpaxis = 1,2,3 ; inpangle = 0.4",
                                           "outsys = local ; outaxis = 0,1,1 ; outangle = 1.1 ; outinv = yes",
                                           "crdsys = custom"}));
    append(file, corr_section("O@2::2p", {"outspn = local ; outaxis = 1,0,0 ; outangle = 0.3", "axold = 0,1,0"}));
    const char* names[] = {"dhub", "vhub", "vdbc", "vcns", "oinv", "eimp", "eloc", "bmas", "csys"};
    double seed = 0.0;
    // Eight sub-blocks are 2 spins * 2 norbs blocks * 2 for real and imaginary parts. The seed
    // grows by one per section, so matrices stored under the wrong section would not compare
    // equal.
    for (const char* name : names) append(file, section(name, 8, seed += 1.0));
    write_hub(file);
    read();
    // A copy, because st is reset before the second read.
    const HubMatrices first = st.mats;

    // The rewritten file takes the output frame as its input frame.
    const auto lines = hub_lines();
    EXPECT_TRUE(contains(lines, " iharm = Cubic"));
    EXPECT_TRUE(contains(lines, " inpsys = local"));
    EXPECT_TRUE(contains(lines, " inpaxis = 0,1,1"));
    // The rewritten axold is the axis of the present run, axmag of atom 2, and not the 0,1,0 that
    // stood in the file.
    EXPECT_TRUE(contains(lines, " axold = 1.00000, 0.00000, 0.00000"));

    // Starting from an empty state makes sure that the matrices compared below come from the
    // rewritten file and are not left over from the first read.
    st = HubState{};
    read();
    for (int k = 0; k < LOCAL_KINDS; ++k)
        EXPECT_LT(max_difference(first.local[static_cast<std::size_t>(k)], st.mats.local[static_cast<std::size_t>(k)], in),
                  2e-6)
            << names[k];
    // csys is held outside the local array, so the loop above does not reach it.
    EXPECT_LT(max_difference(first.csys, st.mats.csys, in), 2e-6);
}

TEST_F(Update, LocalInputFrameIsNotAppliedTwice) {
    // No output frame: the matrices are written in the global frame, so the
    // next run must read them as global.
    auto file = hub_header({"scheme = lda+u", "ncrl = 2", "format = complex"});
    // With an angle of 0.7, a second rotation would move the matrices by far more than the 2e-6
    // allowed at the end.
    append(file, corr_section("Fe@1::3d", {"inpsys = local ; inpaxis = 1,1,0 ; inpangle = 0.7"}));
    append(file, corr_section("O@2::2p"));
    append(file, section("vhub", 2, 3.0));
    write_hub(file);
    read();
    const LocalSet first = st.mats.local[VHUB];
    EXPECT_TRUE(contains(hub_lines(), " inpsys = global"));
    st = HubState{};
    read();
    EXPECT_LT(max_difference(first, st.mats.local[VHUB], in), 2e-6);
}

TEST_F(Update, RealFormatKeepsImaginaryParts) {
    in.nspin = 2;
    in.norbs = 2;
    auto file = hub_header({"scheme = lda+u", "ncrl = 2", "format = real"});
    append(file, corr_section("Fe@1::3d"));
    append(file, corr_section("O@2::2p"));
    write_hub(file);
    // Occupations with an imaginary spin-flip part, as a spin-orbit run makes them.
    read();
    // The last index, 2, selects the spin-flip block. Written in real format the 0.25 would be
    // lost, and the comparison after the reread would show it.
    st.mats.local[DHUB](harmonics::lblock_offset(2) + 1, 1, 1, 2) = cplx(0.1, 0.25);
    // Mode 1 rewrites HUBFILE itself from st, here without a read() in between that would replace
    // the value just set.
    HUB_UPDATEHUB(1, in, st);
    EXPECT_TRUE(contains(hub_lines(), " format = Complex"));
    const LocalSet written = st.mats.local[DHUB];
    st = HubState{};
    read();
    EXPECT_LT(max_difference(written, st.mats.local[DHUB], in), 2e-7);

    // Without imaginary parts the real format stays.
    write_hub(file);
    // HUBFILE holds the original text with format = real again, and the empty state carries no
    // imaginary part over from the step before.
    st = HubState{};
    read();
    EXPECT_TRUE(contains(hub_lines(), " format = real"));
}

TEST_F(Update, StatesAreMatchedByTheirLabelsAndOtherSectionsAreKept) {
    auto file = hub_header({"scheme = lda+u", "ncrl = 2"});
    file.insert(file.begin() + 1, "c a remark of the user before the first section");
    // The O state is listed before the Fe state, so file order and atom order disagree. Its impinf
    // = none makes the updater drop the information lines, while those of Fe, which has no such
    // setting, stay.
    append(file, corr_section("O@2::2p", {"impinf = none", "<subsection=info>", " dropped line"}));
    append(file, corr_section("Fe@1::3d", {"<subsection=info>", " solver data of the d shell"}));
    append(file, {"<section=xyz1>", " kept = 1"});
    append(file, {"<section=corr>", " cstate = not a state"});  // beyond ncrl: never read
    append(file, {"<section=srat>", " not read under lda+u"});
    append(file, {"<section=sigw>", " nmsi = 0"});  // not used under lda+u
    append(file, {"<section=sigf>", " old plot table"});
    write_hub(file);
    read();
    auto lines = hub_lines();
    EXPECT_EQ(lines[0], " <FILE=HUBFILE,INPUT=MODERN>");
    EXPECT_EQ(lines[1], std::string(52, '*'));
    EXPECT_TRUE(contains(lines, "c a remark of the user"));
    EXPECT_TRUE(contains(lines, "<section=xyz1>"));
    EXPECT_TRUE(contains(lines, "<section=sigw>"));
    EXPECT_TRUE(contains(lines, " cstate = not a state"));
    EXPECT_TRUE(contains(lines, " not read under lda+u"));
    EXPECT_FALSE(contains(lines, "old plot table"));
    EXPECT_FALSE(contains(lines, "dropped line"));
    // The d state (atom 1) comes first and keeps its information.
    const auto d = index_of(lines, "Fe@1::3d");
    const auto p = index_of(lines, "O@2::2p");
    const auto info = index_of(lines, " solver data of the d shell");
    EXPECT_LT(d, p);
    EXPECT_LT(d, info);
    EXPECT_LT(info, p);
    // The writer's own spelling of the header is searched for, not the lower-case one of the
    // input.
    const auto sub = index_of(lines, " <Subsection=INFO>");
    ASSERT_LT(sub, lines.size());
    EXPECT_NE(lines[sub].find("! Additional INFO:"), std::string::npos);

    // A second rewrite changes nothing.
    st = HubState{};
    read();
    EXPECT_EQ(hub_lines(), lines);
    // Indices are l and atom: the d shell of atom 1 still has its single information line after
    // two rewrites.
    EXPECT_EQ(st.corr.ninfo(2, 1), 1);
}

TEST_F(Update, ResultCopyLeavesHubfileAlone) {
    auto file = hub_header({"scheme = lda+u", "ncrl = 1"});
    // With overwrite=false, read() must leave HUBFILE as it is, which the line-by-line comparison
    // with file checks further down.
    file[0] = "<FILE=HUBFILE,INPUT=MODERN,overwrite=false>";
    append(file, corr_section("Fe@1::3d"));
    append(file, {"<section=mesh>", " chem = 0.1"});
    write_hub(file);
    read();
    // Changed in the state alone, so 0.75000 in the copy proves that the value was taken from st
    // and not from the 0.1 in HUBFILE.
    st.mesh.chem = 0.75;
    HUB_UPDATEHUB(2, in, st);
    EXPECT_EQ(hub_lines(), file);
    const auto copy = read_file(in.hbrfile);
    // The copy's header does not carry overwrite=false along.
    EXPECT_EQ(copy[0], " <FILE=HUBFILE,INPUT=MODERN>");
    EXPECT_TRUE(contains(copy, " chem = 0.75000"));
    EXPECT_TRUE(contains(copy, "<SECTION=DHUB>"));

    in.hbrfile_status = 0;
    // The earlier copy has to go first; otherwise its presence would hide whether the call with
    // status 0 wrote anything.
    std::filesystem::remove(in.hbrfile);
    HUB_UPDATEHUB(2, in, st);
    EXPECT_FALSE(std::filesystem::exists(in.hbrfile));
}

TEST_F(Update, StateBlockLayoutOfTheWriters) {
    in.nspin = 2;
    auto file = hub_header({"scheme = lda+u", "ncrl = 1", "yharm = cubic", "format = real"});
    append(file, corr_section("Fe@1::3d"));
    write_hub(file);
    read();
    st.mats.local[VHUB](harmonics::lblock_offset(2), 1, 1, 1) = -2e-7;
    st.mats.local[VHUB](harmonics::lblock_offset(2) + 6, 1, 1, 1) = 1e-7;
    std::ostringstream out;
    HUB_WRIREP(out, 2, in, st);
    std::vector<std::string> lines;
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // For l = 2 each spin block takes 2*2+2 = 6 records, so the total is 1 + 1 + 2*6 = 14. The
    // first block starts at lines[2] and the second at lines[8]. The assertion stops the test
    // before those subscripts could run past the end.
    ASSERT_EQ(lines.size(), 14u);  // header and 1 + (2l+2) * 1 * 1 * 2 records
    EXPECT_EQ(lines[0], " <SECTION=VHUB>              ! LDA+U POTENTIAL:");
    EXPECT_EQ(lines[1], " cState=Fe@1::3d       " + std::string(6, ' ') + "! spin up/dn-up/dn data are :");
    EXPECT_NE(lines[2].find("REAL,Up-Up"), std::string::npos);
    EXPECT_NE(lines[8].find("REAL,Dn-Dn"), std::string::npos);
}

}  // namespace
}  // namespace zivazo::hub::test
