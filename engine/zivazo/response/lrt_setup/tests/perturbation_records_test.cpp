// The one-centre record files of a perturbation: numbering, lengths, and
// records written and read back through the blocks of the pass's arrays.

#include "lrt_setup/perturbation_records.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <fstream>

namespace lrt_setup {
namespace {

namespace fs = std::filesystem;

TEST(PerturbationRecords, NumbersAndLengths) {
    const OneCentreSizes s{{2, 1}, {3, 2}, 2, 1, 3};
    EXPECT_EQ(one_centre_record(1, 1, 1, 1, 1, s), 1);
    EXPECT_EQ(one_centre_record(2, 1, 1, 1, 1, s), 2);
    EXPECT_EQ(one_centre_record(1, 2, 1, 1, 1, s), 4);  // NK + 1
    EXPECT_EQ(one_centre_record(1, 1, 2, 1, 1, s), 10);  // NK^2 + 1
    EXPECT_EQ(one_centre_record(1, 1, 1, 2, 1, s), 19);  // NK^2 NATOM + 1
    EXPECT_EQ(band_weight_record_length(s), (9 + 16) * (9 + 16));
    EXPECT_EQ(radial_record_length(s), 625 + 9 + 4);
    EXPECT_EQ(interstitial_record_length(2, 1), 12);  // 48 four-byte words
    EXPECT_EQ(bloch_record_length(2, 1), 8);
}

// Two atoms, the second with smaller cut-offs: its records carry only its
// own sub-blocks, and everything written reads back unchanged; the
// matrix-element tasks write no band-weight file.
TEST(PerturbationRecords, RecordsRoundTripThroughTheBlocks) {
    const fs::path dir = engine::testing::unique_temp_path("lrt-records");
    fs::create_directories(dir);
    ResponseDims d;
    d.natom = 2;
    d.lmbmax = 2;
    d.lmtvmax = 3;
    d.nkap = 2;
    d.nball = {4};
    d.nbfs = {2};
    d.iboff = {0};
    ResponseArrays A;
    A.LRT_ALLOCATE('A', d, nullptr);
    const OneCentreSizes s{{2, 1}, {3, 2}, 1, 1, 2};
    int n = 0;
    for (const char* b : {"OCR_BB", "OCR_TB", "OCR_BT", "OCR_TT", "RMB_1", "RMB_2", "RMB_3", "RMT_1"})
        for (auto& v : A[b].v) {
            ++n;
            v = cplx(n, -n);
        }
    const std::vector<cplx> bt = A["OCR_BT"].v;
    const std::vector<cplx> rmt = A["RMT_1"].v;
    const fs::path rad = dir / "cu.rad_v", wgt = dir / "cu.wgt_v";
    LRT_DIRFILE(A, s, rad, 1, 1, 'W', true, 1);
    for (const char* b : {"OCR_BT", "RMT_1"})
        for (auto& v : A[b].v) v = 0.0;
    LRT_DIRFILE(A, s, rad, 1, 1, 'R', true, 1);
    // Atom 1 (lmaxb 2, lmaxt 3): element (9, 16) of BT at kappa = kappa' = 2.
    const long long nlmb = 9, nlmtv = 16;
    auto bt_at = [&](int i, int j, int a, int k, int kp) {
        return static_cast<std::size_t>((i - 1) + nlmb * ((j - 1) + nlmtv * ((a - 1) + 2 * ((k - 1) + 2 * (kp - 1)))));
    };
    EXPECT_EQ(A["OCR_BT"].v[bt_at(9, 16, 1, 2, 2)], bt[bt_at(9, 16, 1, 2, 2)]);
    // Atom 2 (lmaxb 1, lmaxt 2): its sub-block 4 x 9 only.
    EXPECT_EQ(A["OCR_BT"].v[bt_at(4, 9, 2, 1, 2)], bt[bt_at(4, 9, 2, 1, 2)]);
    EXPECT_EQ(A["OCR_BT"].v[bt_at(5, 9, 2, 1, 2)], cplx(0.0, 0.0));
    EXPECT_EQ(A["RMT_1"].v[3], rmt[3]);
    // Deleting twice leaves no file and no complaint.
    LRT_DIRFILE(A, s, rad, 1, 1, 'D', true, 1);
    LRT_DIRFILE(A, s, rad, 1, 1, 'D', true, 1);
    EXPECT_FALSE(fs::exists(rad));
    // The band-weight set-up writes cleared blocks; a later read gives zeros.
    LRT_WGTDIR(A, s, wgt, 1);
    for (auto& v : A["OCR_TT"].v) v = cplx(5, 5);
    LRT_DIRFILE(A, s, wgt, 1, 1, 'R', false, 1);
    EXPECT_EQ(A["OCR_TT"].v[0], cplx(0.0, 0.0));
    // Eight records of 625 values, the last (atom 2) holding its 13^2.
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(wgt)), (7 * band_weight_record_length(s) + 169) * 16);
    // A record never written stops the read naming the file.
    const auto r = engine::testing::run_until_stop([&] { LRT_DIRFILE(A, s, rad, 1, 1, 'R', true, 1); });
    EXPECT_NE(r.printed.find(rad.string()), std::string::npos) << r.printed;
    // Matrix-element tasks: no band-weight file.
    const fs::path none = dir / "cu.wgt_t5";
    LRT_WGTDIR(A, s, none, 5);
    EXPECT_FALSE(fs::exists(none));
    fs::remove_all(dir);
}

// The interstitial records: zeros for each spin and spinor pair with the
// Taylor key on, an existing empty file with it off.
TEST(PerturbationRecords, InterstitialRecordsStartAtZero) {
    const fs::path dir = engine::testing::unique_temp_path("lrt-dts");
    fs::create_directories(dir);
    const fs::path on = dir / "cu.dts_v", off = dir / "cu.dts_off";
    {
        std::ofstream stale(on, std::ios::binary);
        stale << std::string(1000, '\x7f');
    }
    LRT_DIRWRI(on, 2, 1, 2, 2, true);
    const DirectRecords file(on, interstitial_record_length(2, 1));
    std::vector<cplx> r(12, cplx(1, 1));
    file.read(4, r);
    EXPECT_EQ(r[11], cplx(0.0, 0.0));
    file.read(1, r);
    EXPECT_EQ(r[0], cplx(0.0, 0.0));
    LRT_DIRWRI(off, 2, 1, 2, 2, false);
    EXPECT_TRUE(fs::exists(off));
    EXPECT_EQ(fs::file_size(off), 0u);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace lrt_setup
