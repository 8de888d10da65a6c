// The band records a pass hands to the response kernels: the window
// records (unit 15) and the records of every band (unit 11) are separate
// files the pass writes; read through the kernels' reader they hold the
// same coefficients for the window bands, band for band, at every point,
// and a record or a band the pass did not write stops the run.

#include "bandmode/response_records.h"

#include "bandmode/band_pass_work.h"
#include "fcc_cell.h"

#include "engine/testing/run_until_stop.h"
#include "runcontrol/run_state.h"

#include <gtest/gtest.h>

namespace bandmode {
namespace {

using engine::testing::run_until_stop;
using lrt_kernel::SphereCoefficients;
using testing::FccCell;
using testing::pass_input;

TEST(ResponseRecords, WindowAndAllBandRecordsHandTheKernelsTheSameBands) {
    for (int nspin : {1, 2}) {
        FccCell cell(4, nspin);
        BandPassWorkInput w = cell.input();
        w.window = {5, 9, 5, 9};  // bands 1 to 4 summed as filled
        w.keep_all_bands = true;
        BandPassWork work(w);
        BandPassInput in = pass_input(work, 11.0);
        in.input_first = 5;
        in.input_last = 7;
        zivazo::RunState run;
        double ef = 0.0;
        FermiWindow window;
        const auto pass = run_until_stop([&] { BND_BANDS(run, in, work.steps(), ef, window); });
        ASSERT_FALSE(pass.stopped) << pass.message;
        const std::unique_ptr<potpar::RecordFile> all = work.take_all_band_records();
        ASSERT_NE(all, nullptr);
        const lrt_kernel::BandRecordReader read = band_record_reader(work, all.get());
        const auto [lo, hi] = work.window_bands();
        ASSERT_GT(lo, 1);  // filled bands below the window
        ASSERT_GE(hi, lo);
        const int nk = work.points_per_panel().at(0);
        int differ = 0, nonzero = 0, below = 0;
        const auto r = run_until_stop([&] {
            for (int k = 1; k <= nk; ++k) {
                SphereCoefficients wb, ww, ab, aw;
                read(15, k, lo, hi, wb, ww);
                read(11, k, 1, work.nband(1), ab, aw);
                for (int jb = (lo - 1) * nspin + 1; jb <= hi * nspin; ++jb)
                    for (int c = 1; c <= wb.nchannel(); ++c) {
                        for (int lm = 1; lm <= 9; ++lm) {
                            differ += wb(lm, 1, 1, c, jb) != ab(lm, 1, 1, c, jb);
                            nonzero += wb(lm, 1, 1, c, jb) != lrt_kernel::cplx{};
                        }
                        for (int lm = 1; lm <= 25; ++lm) differ += ww(lm, 1, 1, c, jb) != aw(lm, 1, 1, c, jb);
                    }
                for (int jb = 1; jb < (lo - 1) * nspin; ++jb)
                    for (int lm = 1; lm <= 9; ++lm) below += ab(lm, 1, 1, 1, jb) != lrt_kernel::cplx{};
            }
        });
        ASSERT_FALSE(r.stopped) << r.message;
        EXPECT_EQ(differ, 0) << nspin;
        EXPECT_GT(nonzero, 0) << nspin;
        EXPECT_GT(below, 0) << nspin;  // the filled bands come from the records of every band

        struct Bad {
            int unit;
            long long record;
            int lo, hi;
            const char* says;
        };
        const Bad bad[] = {
            {15, nk + 1, lo, hi, "the band pass wrote records 1 to"},
            {15, 0, lo, hi, "the band pass wrote records 1 to"},
            {15, 1, lo - 1, hi, "the records hold bands"},
            {11, 1, 1, work.nband(1) + 1, "the records hold bands"},
            {14, 1, lo, hi, "kept no such records"},
        };
        for (const Bad& b : bad) {
            SphereCoefficients x, y;
            const auto s = run_until_stop([&] { read(b.unit, b.record, b.lo, b.hi, x, y); });
            EXPECT_TRUE(s.stopped) << b.unit << " " << b.record;
            EXPECT_NE(s.message.find(b.says), std::string::npos) << s.message;
        }
        const lrt_kernel::BandRecordReader window_only = band_record_reader(work, nullptr);
        SphereCoefficients x, y;
        EXPECT_TRUE(run_until_stop([&] { window_only(11, 1, 1, 1, x, y); }).stopped);
    }
}

}  // namespace
}  // namespace bandmode
