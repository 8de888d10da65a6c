// The band records a pass hands to the response kernels: the window
// records (unit 15) and the records of every band (unit 11) are separate
// files the pass writes; read through the kernels' reader they hold the
// same coefficients for the window bands, band for band, at every point,
// and a record or a band the pass did not write stops the run.

#include "bandmode/response_records.h"

#include "bandmode/band_pass_work.h"
#include "fcc_cell.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "runcontrol/run_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace bandmode {
namespace {

using engine::testing::run_until_stop;
using lrt_kernel::SphereCoefficients;
using testing::FccCell;
using testing::pass_input;

// The records of every band live in a file of the pass's scratch name,
// which the run's end would delete: the test deletes it.
struct RemovedAtEnd {
    potpar::RecordFile* file;
    ~RemovedAtEnd() {
        if (file) file->remove();
    }
};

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
        const RemovedAtEnd removed{all.get()};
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


// LRT_GETCOEF on the tables of the pass.  At q = 0 every point is its own
// partner and its own image: the kernels get the pass's records unchanged.
// At X the star members are images of the irreducible points under other
// elements; an image keeps, band by band and per l, the weight of the
// basis and of the wave-function coefficients (the l blocks of the
// rotation are unitary and the phase has modulus 1), and k + q of each
// image is the point the tables name.
TEST(ResponseRecords, GetcoefReadsThePassRecordsAtTheImagesOfTheTables) {
    const int nspin = 2;
    FccCell cell(4, nspin);
    BandPassWorkInput w = cell.input();
    w.window = {5, 9, 5, 9};
    w.keep_all_bands = true;
    BandPassWork work(w);
    BandPassInput in = pass_input(work, 11.0);
    in.input_first = 5;
    in.input_last = 7;
    zivazo::RunState run;
    double ef = 0.0;
    FermiWindow window;
    ASSERT_FALSE(run_until_stop([&] { BND_BANDS(run, in, work.steps(), ef, window); }).stopped);
    const std::unique_ptr<potpar::RecordFile> all = work.take_all_band_records();
    const RemovedAtEnd removed{all.get()};
    // The one atom at the origin stays in its own cell under every element.
    cell.group.group.RDC.assign(3 * 48, 0.0);
    // The wave-function coefficients reach l = lmaxt + 1.
    cell.group.rot = {};
    cell.group.rot.lrotg = 4;
    harmonics::WIGMAT(cell.group.rot, 4, 'C');
    harmonics::RotationData rot;
    rot.lrotg = 1;
    harmonics::WIGMAT(rot, 1, 'C');
    const kmesh::GroupOps ops = kmesh::group_ops(rot);
    const lrt_kernel::BandRecordReader read = band_record_reader(work, all.get());
    const int nk = work.points_per_panel().at(0);
    const int nb = work.nband(1);

    const auto weights = [](const SphereCoefficients& c, int jb, int l) {
        double sum = 0.0;
        for (int ch = 1; ch <= c.nchannel(); ++ch)
            for (int lm = l * l + 1; lm <= (l + 1) * (l + 1) && lm <= c.nlm(); ++lm) sum += std::norm(c(lm, 1, 1, ch, jb));
        return sum;
    };
    for (const kmesh::Vec3 q : {kmesh::Vec3{0, 0, 0}, kmesh::Vec3{1, 0, 0}}) {
        const bool gamma = q[0] == 0.0;
        SCOPED_TRACE(gamma ? "q = 0" : "q = X");
        kmesh::QTables qt;
        {
            engine::testing::CapturedOutput quiet;
            qt = kmesh::BZMESH(cell.mesh, cell.geometry.B, {0, 0, 0}, ops, q, 1);
        }
        const lrt_kernel::CoefficientTables t = coefficient_tables(work, all.get(), cell.mesh, qt, cell.group, 1);
        if (gamma) {
            ASSERT_EQ(qt.NSTAR, 1);
        } else {
            ASSERT_GT(qt.NSTAR, 1);
        }
        double worst = 0.0;
        int identical = 0, rotated = 0;
        const auto r = run_until_stop([&] {
            for (int ik = 1; ik <= nk; ++ik)
                for (int iw = 1; iw <= qt.NSTAR; ++iw) {
                    lrt_kernel::CoefficientPair p;
                    lrt_kernel::LRT_GETCOEF(t, ik, iw, 1, p);
                    SphereCoefficients b, v;
                    read(11, ik, 1, nb, b, v);
                    const int op = t.star_op[static_cast<std::size_t>(iw - 1)];
                    rotated += op != 1;
                    SphereCoefficients bq, vq;
                    read(11, t.kq(t.kq_index, ik, op, 1), 1, nb, bq, vq);
                    for (int jb = 1; jb <= nb * nspin; ++jb) {
                        for (int l = 0; l <= 4; ++l) {
                            if (l <= 2) {
                                worst = std::max(worst, std::abs(weights(p.vk_basis, jb, l) - weights(b, jb, l)));
                                worst = std::max(worst, std::abs(weights(p.vkq_basis, jb, l) - weights(bq, jb, l)));
                            }
                            worst = std::max(worst, std::abs(weights(p.vk_wave, jb, l) - weights(v, jb, l)));
                            worst = std::max(worst, std::abs(weights(p.vkq_wave, jb, l) - weights(vq, jb, l)));
                        }
                        if (gamma)
                            for (int lm = 1; lm <= 9; ++lm)
                                identical += p.vk_basis(lm, 1, 1, 1, jb) == b(lm, 1, 1, 1, jb) &&
                                             p.vkq_basis(lm, 1, 1, 1, jb) == b(lm, 1, 1, 1, jb);
                    }
                }
        });
        ASSERT_FALSE(r.stopped) << r.message;
        EXPECT_LT(worst, 1e-12);
        if (gamma) {
            EXPECT_EQ(identical, nk * nb * nspin * 9);
            EXPECT_EQ(rotated, 0);
        } else {
            EXPECT_GT(rotated, 0);
        }
    }
}

// The LrtBnd pass over the tables of q = 0: every irreducible point is
// visited once with the one star member, the kernel steps of a point get
// that point's records at k and at k + q (its window bands in the
// matrix-element task), the pass's steps run in their order around the
// points, and the matrix-element task leaves the densities alone.
TEST(ResponseRecords, BandResponsePassHandsTheKernelEachPointsRecords) {
    const int nspin = 1;
    FccCell cell(4, nspin);
    BandPassWorkInput w = cell.input();
    w.window = {5, 9, 5, 9};
    w.keep_all_bands = true;
    BandPassWork work(w);
    BandPassInput in = pass_input(work, 11.0);
    in.input_first = 5;
    in.input_last = 7;
    zivazo::RunState run;
    double ef = 0.0;
    FermiWindow window;
    ASSERT_FALSE(run_until_stop([&] { BND_BANDS(run, in, work.steps(), ef, window); }).stopped);
    const std::unique_ptr<potpar::RecordFile> all = work.take_all_band_records();
    const RemovedAtEnd removed{all.get()};
    cell.group.group.RDC.assign(3 * 48, 0.0);
    cell.group.rot = {};
    cell.group.rot.lrotg = 4;
    harmonics::WIGMAT(cell.group.rot, 4, 'C');
    harmonics::RotationData rot;
    rot.lrotg = 1;
    harmonics::WIGMAT(rot, 1, 'C');
    const kmesh::GroupOps ops = kmesh::group_ops(rot);
    kmesh::QTables qt;
    {
        engine::testing::CapturedOutput quiet;
        qt = kmesh::BZMESH(cell.mesh, cell.geometry.B, {0, 0, 0}, ops, {0, 0, 0}, 1);
    }
    const lrt_kernel::BandRecordReader read = band_record_reader(work, all.get());
    const int nk = work.points_per_panel().at(0), nb = work.nband(1);

    for (const int task : {1, 5}) {
        SCOPED_TRACE(task);
        const lrt_kernel::CoefficientTables t = coefficient_tables(work, all.get(), cell.mesh, qt, cell.group, task);
        std::string order;
        std::vector<int> visits(static_cast<std::size_t>(nk), 0);
        int differ = 0;
        BandResponsePassSteps s;
        s.clear_densities = [&](int, int) { order += "z"; };
        s.allocate = [&] { order += "a"; };
        s.panel_parameters = [&](int) { order += "p"; };
        s.setup = [&](int, int, int) { order += "s"; };
        lrt_kernel::CoefficientPair pair;
        s.kernel = [&](int my, int iptb, int ik, int icls, int) {
            EXPECT_EQ(my, 2);
            EXPECT_EQ(iptb, 1);
            EXPECT_EQ(icls, 1);
            ++visits[static_cast<std::size_t>(ik - 1)];
            SphereCoefficients b, v;
            read(11, ik, 1, nb, b, v);
            // The matrix-element task reads the window records only.
            const auto [lo, hi] = task == 5 ? work.window_bands() : std::pair{1, nb};
            for (int jb = (lo - 1) * nspin + 1; jb <= hi * nspin; ++jb) {
                for (int lm = 1; lm <= 9; ++lm)
                    differ += pair.vk_basis(lm, 1, 1, 1, jb) != b(lm, 1, 1, 1, jb) || pair.vkq_basis(lm, 1, 1, 1, jb) != b(lm, 1, 1, 1, jb);
                for (int lm = 1; lm <= 25; ++lm)
                    differ += pair.vk_wave(lm, 1, 1, 1, jb) != v(lm, 1, 1, 1, jb) || pair.vkq_wave(lm, 1, 1, 1, jb) != v(lm, 1, 1, 1, jb);
            }
        };
        s.band_pair_weights = [&](int, int, int, int, int) { order += "w"; };
        s.accumulate_density = [&](int, int, int) { order += "d"; };
        s.symmetrise = [&] { order += "y"; };
        s.free = [&] { order += "f"; };
        const auto r = run_until_stop([&] { band_response_pass(t, qt, task, s, pair); });
        ASSERT_FALSE(r.stopped) << r.message;
        EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), nk);
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(order, task == 5 ? std::string("apsyf") : "zaps" + std::string(static_cast<std::size_t>(nk), 'w') + "dyf");
    }
}

}  // namespace
}  // namespace bandmode
