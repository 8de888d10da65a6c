// A whole set-up through its archive record: every part comes back, an
// unfinished set-up as well, and a damaged record changes nothing.

#include "setup_fixture.h"

#include "setup/setup_archive.h"

#include "platform/digest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace nalbora::setup::test {
namespace {

// A set-up with something other than the default in every part.
SetupModel everything_set() {
    SetupModel s;
    s.name = "cu";
    s.general_title = "Copper";
    s.atoms_bar = {true, true, "6.822", "0.01", false};
    s.structure.title = "fcc";
    s.structure.btoa = "1.1";
    s.structure.angle_bc = "60";
    s.structure.use_angles = true;
    s.structure.translations[2][1] = "1/2";
    s.tasks.forces = 2;
    s.tasks.vv0 = "0.9";
    s.tasks.default_strain = false;
    s.tasks.strain[1][2] = "0.01";
    s.methods.method = 2;
    s.methods.niter1 = "40";
    s.methods.linear_mixing = true;
    s.methods.ekap[2] = "-0.5";
    s.methods.auto_ndiv = false;
    s.methods.ndiv = "8,8,8";
    s.methods.bzm = "7";
    s.methods.epsg = "1e-6";
    fill_atoms(s, {{"Cu", "29", "0,0,0", "1", "2.6", ""}, {"Zn", "30", "1/2,1/2,1/2", "2", "", "opt"}});
    s.atoms.editor(1).fields[atom_field::zval] = "12.0";
    s.correlations.scheme = 3;
    s.correlations.dmft.temp = "0.02";
    s.correlations.dmft.grid_real = true;
    s.correlations.dmft.kfrm = 2;
    s.correlations.dmft.ordeps = "1e-4";
    s.correlations.states.set_cell(0, 1, "Cu@1::3d");
    s.correlations.window_lines = {"U = 5", "J = 0.9"};
    s.correlations.orbital_override = 1;
    s.hoppings.filling = "0.5";
    s.hoppings.states.set_cell(0, 1, "Cu@1::4s");
    s.hoppings.hoppings[3][4] = "-0.25";
    s.hoppings.hoppings.resize(14);
    s.band_points.set_points({{"G", "0,0,0"}, {"X", "0,0,1"}});
    s.q_points.set_points({{"Q", "1/2,0,0"}});
    return s;
}

TEST(SetupRecord, EveryPartOfASetUpComesBack) {
    const std::vector<std::pair<const char*, SetupModel>> cases{
        {"everything set", everything_set()}, {"new and empty", SetupModel{}}};
    for (const auto& [name, stored] : cases) {
        SCOPED_TRACE(name);
        platform::Archive out = platform::Archive::storing();
        StoreSetupRecord(out, stored);
        SetupModel back;
        back.name = stored.name;
        platform::Archive in = platform::Archive::loading(out.bytes());
        LoadSetupRecord(in, back);
        EXPECT_TRUE(in.at_end());
        EXPECT_TRUE(back == stored);
        EXPECT_EQ(back.atoms.count(), stored.atoms.count());
    }
    // The name is the window's, not the record's.
    platform::Archive out = platform::Archive::storing();
    StoreSetupRecord(out, everything_set());
    SetupModel back;
    back.name = "bands01";
    platform::Archive in = platform::Archive::loading(out.bytes());
    LoadSetupRecord(in, back);
    EXPECT_EQ(back.name, "bands01");
    EXPECT_EQ(back.atoms.editor(1).fields[atom_field::zval], "12.0");
}

TEST(SetupRecord, ADamagedRecordLeavesTheSetUpAsItWas) {
    platform::Archive out = platform::Archive::storing();
    StoreSetupRecord(out, everything_set());
    const std::vector<std::uint8_t> whole = out.bytes();
    for (const std::size_t cut : {std::size_t{3}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        SetupModel kept;
        fill_atoms(kept, {{"Fe", "26", "0,0,0", "1", "", ""}});
        const SetupModel before = kept;
        platform::Archive in = platform::Archive::loading({whole.begin(), whole.begin() + static_cast<long>(cut)});
        EXPECT_THROW(LoadSetupRecord(in, kept), platform::ArchiveError);
        EXPECT_TRUE(kept == before);
    }
}

// The copper set-up's record with its atom table's row count raised to
// 10,000,000 in 847 bytes: refused on the count, before the rows are sized.
TEST(SetupRecord, ACountBeyondTheBytesThatFollowIsRefusedBeforeAnythingIsSized) {
    std::ifstream file(std::string(SORVANE_TEST_DATA_DIR) + "/setup_cu_rows10M.rec", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 847u);
    SetupModel kept;
    fill_atoms(kept, {{"Fe", "26", "0,0,0", "1", "", ""}});
    const SetupModel before = kept;
    platform::Archive in = platform::Archive::loading(bytes);
    try {
        LoadSetupRecord(in, kept);
        ADD_FAILURE() << "the record was taken";
    } catch (const platform::ArchiveError& error) {
        EXPECT_NE(std::string(error.what()).find("the count of rows 10000000 is more than the"), std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(kept == before);
}

// The band windows' block of a project: its header and the result files
// after a window's set-up record, whose digest tells damaged bytes.
TEST(BandWindowsBlock, TheHeaderAndTheResultsAreReadAndTheirFaultsTold) {
    const auto loaded = [](const platform::Archive& out) { return platform::Archive::loading(out.bytes()); };
    {
        platform::Archive none = platform::Archive::storing();
        none << "Another block";
        platform::Archive in = loaded(none);
        EXPECT_EQ(LoadBandWindowsHeader(in).form, 0);  // a block without windows
    }
    struct Case {
        std::int32_t form, count;
        const char* error;  // nullptr: read
    };
    const Case cases[] = {{3, 3, nullptr},          {2, 3, nullptr}, {1, 0, nullptr}, {4, 1, "stored in form 4"},
                          {0, 1, "stored in form 0"},
                          {2, -1, "-1 is not a count of band windows"}, {2, 1001, "1001 is not a count"}};
    for (const Case& c : cases) {
        platform::Archive out = platform::Archive::storing();
        out << kBandWindowsMark << c.form << c.count;
        platform::Archive in = loaded(out);
        if (c.error == nullptr) {
            const BandWindowsHeader header = LoadBandWindowsHeader(in);
            EXPECT_EQ(header.form, c.form);
            EXPECT_EQ(header.count, c.count);
        } else {
            try {
                LoadBandWindowsHeader(in);
                ADD_FAILURE() << c.error;
            } catch (const platform::ArchiveError& error) {
                EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
            }
        }
    }
    // Two results in form 2: the first with its digest, the second with a
    // digest of other bytes.
    const std::string bytes = "0.0 1.5\n";
    const std::uint64_t digest = platform::StoredBytesDigest(bytes);
    platform::Archive out = platform::Archive::storing();
    out << static_cast<std::int32_t>(2);
    for (const std::string& stored : {bytes, std::string("0.0 2.5\n")})
        out << "dos" << stored << static_cast<std::uint32_t>(digest & 0xFFFFFFFFu)
            << static_cast<std::uint32_t>(digest >> 32);
    platform::Archive in = loaded(out);
    const std::vector<StoredResult> results = LoadStoredResults(in, 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].extension, "dos");
    EXPECT_EQ(results[0].bytes, bytes);
    EXPECT_TRUE(results[0].intact);
    EXPECT_FALSE(results[1].intact);
    // Form 3 adds each result's convergence mark: 1 or 0, nothing else.
    for (const std::int32_t mark : {1, 0, 2}) {
        platform::Archive marked = platform::Archive::storing();
        marked << static_cast<std::int32_t>(1) << "scs" << bytes << static_cast<std::uint32_t>(digest & 0xFFFFFFFFu)
               << static_cast<std::uint32_t>(digest >> 32) << mark;
        platform::Archive read = loaded(marked);
        if (mark == 2) {
            EXPECT_THROW(LoadStoredResults(read, 3), platform::ArchiveError);
            continue;
        }
        const std::vector<StoredResult> kept = LoadStoredResults(read, 3);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(kept[0].intact);
        EXPECT_EQ(kept[0].converged, mark == 1);
    }
    EXPECT_TRUE(results[0].converged) << "results before form 3 count as converged";
    platform::Archive many = platform::Archive::storing();
    many << static_cast<std::int32_t>(101);
    platform::Archive too_many = loaded(many);
    EXPECT_THROW(LoadStoredResults(too_many, 2), platform::ArchiveError);
}

}  // namespace
}  // namespace nalbora::setup::test
