// Shell-state files: what is stored (entries above epszip, column by column),
// the fixed little-endian framing byte for byte, and the refusals of a file
// that does not fit the count, the size or its own framing; the same for
// the cluster-state files of one sub-block.

#include "clustersolver/shell_files.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

namespace clustersolver {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Scratch directory of one test. It must be built inside a running test body, because the name
// comes from current_test_info(), which is null elsewhere; the process id keeps simultaneous runs
// of the binary apart.
struct Folder {
    fs::path dir;
    Folder() {
        dir = fs::temp_directory_path() / ("shell_files_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // Runs also when a failed ASSERT returns early from the test, so no directory is left behind
    // for a later run.
    ~Folder() { fs::remove_all(dir); }
    std::string base() const { return (dir / "case.shl").string(); }
};

// A file that cannot be opened gives an empty vector rather than an error; the size and content
// checks of the callers then fail.
Bytes bytes_of(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
void write_bytes(const std::string& path, const Bytes& b) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // reader under test opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The message of the stop, empty when the call returns.
std::string stop_of(const std::function<void()>& call) {
    // Only RunStop is turned into text; any other exception leaves the helper and fails the test.
    // A call that wrongly succeeds gives an empty string, in which no expected fragment is found.
    try {
        call();
    } catch (const engine::RunStop& stop) {
        return stop.message();
    }
    return {};
}

TEST(ShellStateFile, KeepsEntriesAboveEpszipExactly) {
    Folder d;
    const int nfoc = 3;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Stored column by column: element k is row k % 3 + 1 of column k / 3 + 1, so the NaN at k = 7
    // is (2, 3). The values 1.0e-6 and -1.0e-6 i sit exactly on the threshold, 1.1e-6 i just above
    // it.
    const SectorMatrix z{{0.6, -0.8},   {1.0e-6, 0.0}, {0.0, 1.1e-6},  // column 1
                         {0.0, 0.0},    {-1.0, 0.0},   {0.0, -1.0e-6},  // column 2: |.| = epszip is dropped
                         {0.3, 0.1e-9}, {nan, 0.0},    {0.0, 0.0}};
    const std::vector<double> e{-1.25, 0.1 + 0.2, 7.0e-300};
    RAT_SHLFILES_WRITE(d.base(), 4, nfoc, e, z, 1.0e-6);
    EXPECT_TRUE(fs::exists(d.base() + "_4"));
    EXPECT_FALSE(fs::exists(d.base() + "_4.tmp"));
    // 5 entries: 0.6-0.8i, 1.1e-6 i, -1, 0.3, NaN.
    EXPECT_EQ(bytes_of(d.base() + "_4").size(), 4 + 12 + 4 + 4 + (8 * 3 + 8 * 5 + 16 * 5) + 4);

    std::vector<double> e2;
    SectorMatrix z2;
    RAT_SHLFILES_READ(d.base(), 4, nfoc, e2, z2);
    EXPECT_EQ(e2, e);  // bit for bit
    // An ASSERT, since the loop below indexes z2 by the size of z.
    ASSERT_EQ(z2.size(), z.size());
    for (std::size_t k = 0; k < z.size(); ++k) {
        // Written as a negated <= so that NaN counts as kept: every ordered comparison with NaN is
        // false, and a plain > would expect it to be dropped.
        const bool kept = !(std::abs(z[k]) <= 1.0e-6);
        // NaN compares unequal to itself, so this element cannot go through EXPECT_EQ.
        if (k == 7) {
            EXPECT_TRUE(std::isnan(z2[k].real()));
        } else if (kept) {
            EXPECT_EQ(z2[k], z[k]) << k;
        } else {
            // Dropped entries are not in the file; the reader has to return them as exact zeros in
            // the full matrix.
            EXPECT_EQ(z2[k], cplx{}) << k;
        }
    }

    // A second write replaces the file as a whole (here with one entry fewer).
    SectorMatrix z3 = z;
    // Each entry costs 24 bytes, 8 for its index pair and 16 for its value, so the file shrinks
    // from 172 to 148 bytes; a tail left from the longer file would show in the size.
    z3[0] = 0.0;
    RAT_SHLFILES_WRITE(d.base(), 4, nfoc, e, z3, 1.0e-6);
    EXPECT_EQ(bytes_of(d.base() + "_4").size(), 4 + 12 + 4 + 4 + (8 * 3 + 8 * 4 + 16 * 4) + 4);
}

// The empty d shell: one state, one entry; the layout byte for byte.
TEST(ShellStateFile, FramingIsLittleEndianAndFixed) {
    Folder d;
    RAT_SHLFILES_WRITE(d.base(), 0, 1, {-0.5}, {cplx(1.0, 0.0)}, 1.0e-6);
    const Bytes b = bytes_of(d.base() + "_0");
    // Doubles are stored lowest byte first: -0.5 is 0xBFE0000000000000 and 1.0 is
    // 0x3FF0000000000000, so their two significant bytes come last.
    const Bytes want{12, 0, 0, 0,                                  // record 1: 12 bytes
                     0,  0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,          // n = 0, nfoc = 1, nnz = 1
                     12, 0, 0, 0,
                     32, 0, 0, 0,                                  // record 2: 8 + 8 + 16 bytes
                     0,  0, 0, 0, 0, 0, 0xe0, 0xbf,                // -0.5
                     1,  0, 0, 0, 1, 0, 0, 0,                      // (1, 1)
                     0,  0, 0, 0, 0, 0, 0xf0, 0x3f,                // 1.0
                     0,  0, 0, 0, 0, 0, 0, 0,                      // 0.0
                     32, 0, 0, 0};
    EXPECT_EQ(b, want);
}

TEST(ShellStateFile, RefusesWhatDoesNotFit) {
    Folder d;
    // The unit matrix keeps two entries. Record 1 takes bytes 0 to 19, with n at 4, nfoc at 8, the
    // entry count at 12 and the end marker at 16. Record 2 has its marker at 20, the energies from
    // 24, the index pairs from 40 and the values from 56. The spoilers below rely on these
    // offsets.
    RAT_SHLFILES_WRITE(d.base(), 2, 2, {0.0, 1.0}, {1.0, 0.0, 0.0, 1.0}, 1.0e-6);
    const std::string path = d.base() + "_2";
    const Bytes good = bytes_of(path);
    struct Case {
        const char* what;
        int n, nfoc;
        // Left empty where the file stays intact and only the requested filling or size is wrong.
        std::function<void(Bytes&)> spoil;
        std::string shown;
    };
    // Several cases also fix the order of the checks. A count of 5 exceeds 2 x 2 = 4 and is
    // refused for its range before the record length is compared. A count of 1 is in range, but
    // then 16 + 8 + 16 = 40 bytes are expected where the record holds 64.
    const Case cases[] = {
        {"filling asked for", 3, 2, {}, "<RAT_SHLFILES_READ>:: NOCC0.NE.NOCC"},
        {"filling first, then size", 3, 20, {}, "<RAT_SHLFILES_READ>:: NOCC0.NE.NOCC"},
        {"size asked for", 2, 3, {}, "<RAT_SHLFILES_READ>:: NFOC0.NE.NFOC"},
        {"cut short", 2, 2, [](Bytes& b) { b.resize(b.size() - 5); }, "length markers of record 2 do not match"},
        {"no second record", 2, 2, [](Bytes& b) { b.resize(20); }, "record 2 is missing"},
        {"end marker changed", 2, 2, [](Bytes& b) { b[16] = 13; }, "length markers of record 1 do not match"},
        {"big-endian marker", 2, 2, [](Bytes& b) { b[0] = 0; b[3] = 12; }, "length markers of record 1"},
        {"entry count too large", 2, 2, [](Bytes& b) { b[12] = 5; }, "entry count 5 lies outside 0 .. 4"},
        {"count against record", 2, 2, [](Bytes& b) { b[12] = 1; }, "record 2 holds 64 bytes, 40 expected"},
        {"row outside", 2, 2, [](Bytes& b) { b[24 + 16] = 3; }, "entry 1 lies at (3, 1) outside the 2 states"},
        {"trailing data", 2, 2, [](Bytes& b) { b.push_back(0); }, "data follow its second record"},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        // Calling an empty std::function would throw std::bad_function_call.
        if (c.spoil) c.spoil(b);
        // The file of filling 2 under the name of the filling asked for.
        const std::string named = shell_state_file(d.base(), c.n);
        write_bytes(named, b);
        std::vector<double> e;
        SectorMatrix z;
        const std::string msg = stop_of([&] { RAT_SHLFILES_READ(d.base(), c.n, c.nfoc, e, z); });
        EXPECT_NE(msg.find(c.shown), std::string::npos) << c.what << ": " << msg;
        // The mismatches of filling and size are not required to name the file; damage to the file
        // itself is.
        if (c.spoil) {
            EXPECT_NE(msg.find(named), std::string::npos) << c.what << ": " << msg;
        }
        // The file at path is overwritten by the next case that uses it; a copy under another
        // filling is removed here.
        if (named != path) fs::remove(named);
    }
    const std::string missing = stop_of([&] {
        std::vector<double> e;
        SectorMatrix z;
        RAT_SHLFILES_READ(d.base(), 5, 2, e, z);
    });
    EXPECT_EQ(missing, "<RAT_SHLFILES_READ>:: SHLFILE NOT FOUND: " + d.base() + "_5");
}

// Cluster-state files: one sub-block (states 2 and 5 of a filling of 6
// states) read back exactly, the states written 1-based after the sizes,
// and the refusals: another filling, block, size or set of states, and a
// file whose framing or indices do not fit.
TEST(ClusterStateFile, BlockReadsBackAndRefusesWhatDoesNotFit) {
    Folder d;
    const std::string base = (d.dir / "case.cls").string();
    // Zero-based here; the file holds them as 2 and 5, which the byte checks below confirm.
    const std::vector<int> states{1, 4};
    const std::vector<double> e{-0.75, 0.25};
    // The imaginary part 1.0e-7 lies below the threshold but belongs to an entry of modulus 0.6,
    // so it must survive unchanged.
    const SectorMatrix z{{0.6, 0.0}, {0.0, 0.8}, {0.0, -0.8}, {0.6, 1.0e-7}};  // the modulus decides: all kept
    RAT_CLSFILES_WRITE(base, 3, 1, 6, states, e, z, 1.0e-6);
    const std::string path = cluster_state_file(base, 3, 1);
    EXPECT_EQ(path, base + "_3_1");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    std::vector<double> e2;
    SectorMatrix z2;
    RAT_CLSFILES_READ(base, 3, 1, 6, states, e2, z2);
    EXPECT_EQ(e2, e);
    EXPECT_EQ(z2, z);
    const Bytes good = bytes_of(path);
    // Record 1 fills bytes 0 to 27 with the entry count at 20. Record 2 starts its data at 32:
    // states, then energies from 40, index pairs from 56 and values from 88, 156 bytes in all.
    // Byte 60 is therefore the column of entry 1.
    ASSERT_EQ(good.size(), 4 + 20 + 4 + 4 + (4 * 2 + 8 * 2 + 8 * 4 + 16 * 4) + 4);
    EXPECT_EQ(good[32], 2);  // the first state, 1-based
    EXPECT_EQ(good[36], 5);

    struct Case {
        const char* what;
        int n, j, dim;
        std::vector<int> states;
        std::function<void(Bytes&)> spoil;
        std::string shown;
    };
    // The states {1, 3} agree with the file in filling, block and both sizes, so only the stored
    // list of states can reveal the mismatch.
    const Case cases[] = {
        {"another filling", 4, 1, 6, states, {}, "holds filling 3, block 1 of 2 states in 6; this run has filling 4"},
        {"another block", 3, 2, 6, states, {}, "this run has filling 3, block 2"},
        {"another size", 3, 1, 7, states, {}, "of 2 states in 7"},
        {"another block size", 3, 1, 6, {1, 4, 5}, {}, "block 1 of 3 states in 6"},
        {"other states", 3, 1, 6, {1, 3}, {}, "the states of block 1 differ from this run's"},
        {"cut short", 3, 1, 6, states, [](Bytes& b) { b.resize(b.size() - 3); }, "length markers of record 2"},
        {"entry count too large", 3, 1, 6, states, [](Bytes& b) { b[20] = 5; }, "entry count 5 lies outside 0 .. 4"},
        {"column outside", 3, 1, 6, states, [](Bytes& b) { b[32 + 24 + 4] = 9; }, "entry 1 lies at (1, 9) outside the 2"},
        {"trailing data", 3, 1, 6, states, [](Bytes& b) { b.push_back(1); }, "data follow its second record"},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        if (c.spoil) c.spoil(b);
        const std::string named = cluster_state_file(base, c.n, c.j);
        write_bytes(named, b);
        std::vector<double> e3;
        SectorMatrix z3;
        const std::string msg = stop_of([&] { RAT_CLSFILES_READ(base, c.n, c.j, c.dim, c.states, e3, z3); });
        EXPECT_NE(msg.find(c.shown), std::string::npos) << c.what << ": " << msg;
        // Unlike the shell files, every refusal here must name the file, the mismatches of the
        // request included.
        EXPECT_NE(msg.find(named), std::string::npos) << c.what << ": " << msg;
        if (named != path) fs::remove(named);
    }
    // Block 0 was never written, so the whole message is compared, not just a fragment.
    EXPECT_EQ(stop_of([&] { RAT_CLSFILES_READ(base, 3, 0, 6, states, e2, z2); }),
              "<RAT_CLSFILES_READ>:: CLSFILE NOT FOUND: " + base + "_3_0");
}

}  // namespace
}  // namespace clustersolver
