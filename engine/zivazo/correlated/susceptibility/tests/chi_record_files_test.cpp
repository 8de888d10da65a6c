// The per-frequency record files of chi0, spfl, wint and chii.

#include "susceptibility/chi_record_files.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace susceptibility {
namespace {

namespace fs = std::filesystem;

class RecordFiles : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("chi_records");
    ChiRecordFiles files{[this](RecordKind k, int iq) {
        return dir / (std::string(record_routine(k)) + "_" + std::to_string(iq));
    }};
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    static ChiDims dims(int nchi, int lwave) {
        ChiDims d;
        d.nchi = nchi;
        d.lwave = lwave;
        return d;
    }
    static std::vector<cplx>& image(RecordKind k, ChiArrays& a) {
        switch (k) {
            case RecordKind::chi0: return a.chi0q;
            case RecordKind::spfl: return a.spflq;
            case RecordKind::wint: return a.wintq;
            case RecordKind::chii: return a.chiiq;
        }
        return a.chi0q;
    }
    static void fill(std::vector<cplx>& v, double seed) {
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = {seed + double(i), -seed * double(i) + 0.125};
    }
};

constexpr RecordKind kKinds[] = {RecordKind::chi0, RecordKind::spfl, RecordKind::wint, RecordKind::chii};

// Records of two frequencies and two q indices come back bit for bit; the
// record of frequency index 0 is the first.
TEST_F(RecordFiles, RecordsComeBackPerFrequencyAndQ) {
    for (const RecordKind k : kKinds) {
        ChiArrays a;
        a.CHI_ALLOCATE('A', dims(3, 1), ChiFlags{1, 1, 1, 1, 0}, nullptr);
        std::vector<cplx>& v = image(k, a);
        for (int iq : {0, 2})
            for (int j : {1, 0}) {
                fill(v, 10.0 * iq + j);
                files.transfer(k, iq, j, 'W', a);
            }
        for (int iq : {2, 0})
            for (int j : {0, 1}) {
                std::fill(v.begin(), v.end(), cplx{});
                files.transfer(k, iq, j, 'R', a);
                std::vector<cplx> want(v.size());
                fill(want, 10.0 * iq + j);
                EXPECT_EQ(v, want) << record_routine(k) << " iq " << iq << " j " << j;
            }
    }
}

// A task flag at 0 leaves every file alone, in every mode.
TEST_F(RecordFiles, FlagOffTouchesNoFile) {
    for (const RecordKind k : kKinds) {
        ChiArrays a;
        a.CHI_ALLOCATE('A', dims(2, 0), ChiFlags{}, nullptr);
        const fs::path p = files.path(k, 1);
        for (char mode : {'W', 'X', 'R'}) files.transfer(k, 1, 0, mode, a);
        EXPECT_FALSE(fs::exists(p)) << p;
        std::ofstream(p) << "kept";
        files.transfer(k, 1, 0, 'D', a);
        EXPECT_TRUE(fs::exists(p)) << p;
    }
}

// "D" removes the file (and leaves none where there was none); any other
// letter only makes sure it exists.
TEST_F(RecordFiles, DeleteAndCreate) {
    ChiArrays a;
    a.CHI_ALLOCATE('A', dims(2, 0), ChiFlags{1, 0, 0, 0, 0}, nullptr);
    const fs::path p = files.path(RecordKind::chi0, 3);
    files.CHI_CHIFILES(3, 0, 'D', a);
    EXPECT_FALSE(fs::exists(p));
    files.CHI_CHIFILES(3, 0, 'O', a);
    EXPECT_TRUE(fs::exists(p));
    EXPECT_EQ(fs::file_size(p), 0u);
    files.CHI_CHIFILES(3, 0, 'W', a);
    files.CHI_CHIFILES(3, 0, 'D', a);
    EXPECT_FALSE(fs::exists(p));
}

// An SPFFILE record holds one matrix per pairing harmonic: 2, 11 and 36
// for s, p and d waves.
TEST_F(RecordFiles, PairingRecordsHoldOneMatrixPerHarmonic) {
    for (const auto& [lwave, matrices] : {std::pair{0, 2}, std::pair{1, 11}, std::pair{2, 36}}) {
        ChiArrays a;
        a.CHI_ALLOCATE('A', dims(3, lwave), ChiFlags{0, 1, 0, 0, 0}, nullptr);
        files.CHI_SPFFILES(lwave, 1, 'W', a);
        EXPECT_EQ(fs::file_size(files.path(RecordKind::spfl, lwave)), 2u * (16u + 16u * 9u * unsigned(matrices)))
            << "lwave " << lwave;
    }
}

// Reads of records that were never written stop naming the file and the
// record: a hole before the last record written, a record past the end, a
// missing file, and a record of another channel count.
TEST_F(RecordFiles, RecordsNeverWrittenStop) {
    ChiArrays a;
    a.CHI_ALLOCATE('A', dims(2, 0), ChiFlags{0, 0, 1, 0, 0}, nullptr);
    files.CHI_INTFILES(1, 2, 'W', a);
    const std::string name = files.path(RecordKind::wint, 1).string();
    struct Case {
        int iq, j;
        std::string text;
    };
    const Case cases[] = {
        {1, 1, "Record 2 (frequency index 1) of " + name + " was never written."},
        {1, 5, "Record 6 (frequency index 5) of " + name + " was never written."},
        {4, 0, "Record 1 (frequency index 0) of " + files.path(RecordKind::wint, 4).string() + " was never written."},
    };
    for (const Case& c : cases) {
        const auto stop = engine::testing::run_until_stop([&] { files.CHI_INTFILES(c.iq, c.j, 'R', a); });
        EXPECT_TRUE(stop.stopped);
        EXPECT_NE(stop.printed.find("Terminated in <CHI_INTFILES>:"), std::string::npos) << stop.printed;
        EXPECT_NE(stop.printed.find(c.text), std::string::npos) << stop.printed;
    }
    // The same file read with four channels: record 1 holds 4 values, the
    // run expects 16 (and a record of the right place but the wrong size is
    // not taken apart).
    files.CHI_INTFILES(1, 5, 'W', a);
    files.CHI_INTFILES(1, 0, 'W', a);
    ChiArrays b;
    b.CHI_ALLOCATE('A', dims(4, 0), ChiFlags{0, 0, 1, 0, 0}, nullptr);
    const auto stop = engine::testing::run_until_stop([&] { files.CHI_INTFILES(1, 0, 'R', b); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("holds 4 values where the run has 16"), std::string::npos) << stop.printed;
}

}  // namespace
}  // namespace susceptibility
