// The local sums of a local run against the sum written out by hand: the
// weighted q average over NSPIN for one atom, the Bloch phases between two
// atoms, spfl summed beside chi0 in a spfloc run, and the q range note.

#include "flex/chi_setloc.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/scratch_folder_test.h"

#include <gtest/gtest.h>

#include <numbers>

namespace flex {
namespace {

using susceptibility::ChiArrays;
using susceptibility::ChiChannels;
using susceptibility::ChiDims;
using susceptibility::ChiFlags;
using susceptibility::ChiRecordFiles;
using susceptibility::RecordKind;
using cplx = std::complex<double>;

// Writes made-up records for every q-point into a scratch folder, lets CHI_SETLOC_CHI sum them,
// and keeps what its steps report for comparison with sums written out in the tests.
class LocalSums : public engine::testing::ScratchFolderTest {
protected:
    LocalSums() : ScratchFolderTest("flex_setloc") {}

    // The name holds the kind and the q index but no frequency, so all frequencies of a q-point
    // share one file.
    ChiRecordFiles files{[this](RecordKind k, int iq) {
        return dir / ("rec" + std::to_string(static_cast<int>(k)) + "_" + std::to_string(iq));
    }};

    // s shells on `natom` atoms, all correlated.
    static ChiChannels channels(int natom, int nspin) {
        // With only s shells an atom has nspin * nspin channels: four for one atom with two spins,
        // two in total for two atoms with one spin.
        susceptibility::CorrelatedShells s;
        s.nspin = nspin;
        s.lmaxb.assign(static_cast<std::size_t>(natom), 0);
        s.corrat.assign(static_cast<std::size_t>(natom), true);
        s.corrl.assign(static_cast<std::size_t>(natom), std::vector<bool>{true});
        return ChiChannels(s);
    }

    // A record value that differs in every channel pair, q-point, frequency
    // and spfl layer.
    static cplx value(int c, int cp, int iq, int n, int layer) {
        // Swapping the channels changes the value: at iq = 1, n = 0 and layer 0 the pair (1, 2)
        // gives 22.5 + 0.25i and (2, 1) gives 13.5 + 0.25i.
        return {1.0 + c + 10.0 * cp + 0.5 * iq * iq, 0.25 * iq - 0.1 * n + 0.01 * layer};
    }

    struct Run {
        std::vector<std::vector<cplx>> chi0, spfl;  // per frequency, what q index 0 receives
        // The record kinds and q indices in the order in which the steps were called.
        std::vector<std::pair<RecordKind, int>> read, written;
    };

    // The sizes follow from `in` and `ch`, so a test sets only its q-points, weights, atoms, spins
    // and frequencies. The array set that writes the records is also the one the sum works in. It
    // still holds the last record when the sum starts, so leftovers that got into a result would
    // make the comparison fail.
    Run run(FlexTask task, const LocalSumInputs& in, const ChiChannels& ch, int lwave = 0) {
        ChiDims d;
        d.natom = static_cast<int>(in.tau.size());
        d.nspin = in.nspin;
        d.nchi = ch.nchi();
        d.lwave = lwave;
        d.nomgchi = in.nomgchi;
        ChiArrays a;
        a.CHI_ALLOCATE('A', d, ChiFlags{task.ICHI, task.ISPF, task.IINT, task.IHII, 0}, nullptr);
        // The per-q records that the text files would have given.
        for (int iq = 1; iq <= static_cast<int>(in.q.size()); ++iq)
            for (int n = 0; n <= in.nomgchi; ++n) {
                for (int c = 1; c <= d.nchi; ++c)
                    for (int cp = 1; cp <= d.nchi; ++cp) {
                        if (!a.chi0q.empty()) a.chi0(c, cp) = value(c, cp, iq, n, 0);
                        // The upper bound -1 skips the loop when spfl is not allocated. Layers are
                        // shifted by 7 so that layer 0 of spfl (imaginary part raised by 0.07)
                        // cannot pass for chi0.
                        for (int t = 0; t <= (a.spflq.empty() ? -1 : d.nlbkw()); ++t) a.spfl(c, cp, t) = value(c, cp, iq, n, t + 7);
                    }
                files.transfer(RecordKind::chi0, iq, n, 'W', a);
                files.transfer(RecordKind::spfl, iq, n, 'W', a);
            }
        Run r;
        // The middle step copies the array at once, because the next frequency is summed in the
        // same storage.
        LocalSumSteps steps{[&](RecordKind k, int iq) { r.read.emplace_back(k, iq); },
                            [&](RecordKind k, int) {
                                if (k == RecordKind::chi0) r.chi0.push_back(a.chi0q);
                                if (k == RecordKind::spfl) r.spfl.push_back(a.spflq);
                            },
                            [&](RecordKind k, int iq) { r.written.emplace_back(k, iq); }};
        CHI_SETLOC_CHI(task, in, ch, a, files, steps);
        return r;
    }
};

// Builds the task by hand instead of parsing a run mode, so a test can choose the flags and the q
// range freely.
FlexTask local(const char* keyword, int ichi, int ispf, int iqmin, int iqmax) {
    FlexTask t;
    t.keyword = keyword;
    t.TASK_CODE = TASK_LOCAL;
    t.ICHI = ichi;
    t.ISPF = ispf;
    t.IQMIN = iqmin;
    t.IQMAX = iqmax;
    return t;
}

TEST_F(LocalSums, OneAtomGivesTheWeightedAverageOverNspin) {
    LocalSumInputs in;
    in.q = {{0, 0, 0}, {0.5, 0, 0}, {0.25, 0.25, 0}};
    in.w = {0.25, 0.5, 0.25};
    // The position is away from the origin on purpose: only differences of positions enter the
    // phase, so a single atom must give no phase at all.
    in.tau = {{0.3, 0.1, 0.7}};
    in.nspin = 2;
    in.nomgchi = 1;
    const ChiChannels ch = channels(1, 2);
    const Run r = run(local("chiloc", 2, 0, 1, 3), in, ch);
    ASSERT_EQ(r.chi0.size(), 2u);
    for (int n = 0; n <= 1; ++n)
        for (int c = 1; c <= 4; ++c)
            for (int cp = 1; cp <= 4; ++cp) {
                cplx expect = 0.0;
                // The 2 is NSPIN. For c = cp = 1 and n = 0 the three values are 11.5 + 0.25i, 13 +
                // 0.5i and 15.5 + 0.75i; their weighted sum is 13.25 + 0.5i, and half of it 6.625
                // + 0.25i.
                for (int iq = 1; iq <= 3; ++iq) expect += in.w[static_cast<std::size_t>(iq - 1)] * value(c, cp, iq, n, 0) / 2.0;
                EXPECT_NEAR(std::abs(r.chi0[static_cast<std::size_t>(n)][static_cast<std::size_t>(c - 1 + 4 * (cp - 1))] - expect), 0.0, 1e-13);
            }
    // The range 1..3 covers every q-point, so no note is logged.
    EXPECT_EQ(log.str(), "");
    // One read step per q-point, although there are two frequencies.
    EXPECT_EQ(r.read.size(), 3u);
    // Only chi0 is written, and only for q index 0, since ISPF is 0.
    EXPECT_EQ(r.written, (std::vector<std::pair<RecordKind, int>>{{RecordKind::chi0, 0}}));
}

TEST_F(LocalSums, TwoAtomsCarryTheBlochPhaseAndSpflIsSummedToo) {
    LocalSumInputs in;
    in.q = {{0.5, 0, 0}, {0.125, 0.25, 0}};
    in.w = {0.5, 0.5};
    in.tau = {{0, 0, 0}, {0.5, 0.5, 0}};
    in.nspin = 1;
    in.nomgchi = 0;
    const ChiChannels ch = channels(2, 1);
    const Run r = run(local("spfloc", 2, 2, 2, 2), in, ch, 1);
    // Off the full range the run notes it and still sums every q-point.
    EXPECT_EQ(log.str(), " <CHI_SETLOC> : IQMIN.NE.1.OR.IQMAX.NE.NQPNT\n");
    ASSERT_EQ(r.spfl.size(), 1u);
    const std::size_t layers = 1 + 10;  // s(e) and the l-blocked harmonics up to l = 1
    // The 10 is 1 element for l = 0 and 3 * 3 for l = 1; with the leading layer and 2 * 2 channel
    // pairs this makes 44 values.
    ASSERT_EQ(r.spfl[0].size(), 4 * layers);
    for (int c = 1; c <= 2; ++c)
        for (int cp = 1; cp <= 2; ++cp) {
            // With one s shell per atom and one spin, channel c belongs to atom c, so the channel
            // index can pick the position.
            const auto& ta = in.tau[static_cast<std::size_t>(c - 1)];
            const auto& tb = in.tau[static_cast<std::size_t>(cp - 1)];
            for (std::size_t t = 0; t < layers; ++t) {
                cplx expect = 0.0, expect_chi = 0.0;
                for (int iq = 1; iq <= 2; ++iq) {
                    const auto& q = in.q[static_cast<std::size_t>(iq - 1)];
                    const double dot = q[0] * (ta[0] - tb[0]) + q[1] * (ta[1] - tb[1]) + q[2] * (ta[2] - tb[2]);
                    // For c = 1, cp = 2 the first q-point gives dot = 0.5 * (0 - 0.5) = -0.25 and
                    // the phase e^{i pi/2} = i; the pair (2, 1) gets -i. A wrong sign or swapped
                    // atoms would therefore show.
                    const cplx ph = std::exp(cplx(0.0, -2.0 * std::numbers::pi * dot));
                    // The 0.5 is the weight of either q-point; NSPIN is 1, so nothing more is
                    // divided out. The 7 repeats the layer shift used when the records were
                    // written.
                    expect += 0.5 * ph * value(c, cp, iq, 0, static_cast<int>(t) + 7);
                    expect_chi += 0.5 * ph * value(c, cp, iq, 0, 0);
                }
                // The first channel runs fastest, and each layer of spfl follows the previous one
                // after 4 values.
                const std::size_t i = static_cast<std::size_t>(c - 1 + 2 * (cp - 1));
                EXPECT_NEAR(std::abs(r.spfl[0][i + 4 * t] - expect), 0.0, 1e-13) << c << cp << t;
                // chi0 has no layers, so it is compared once per channel pair.
                if (t == 0) {
                    EXPECT_NEAR(std::abs(r.chi0[0][i] - expect_chi), 0.0, 1e-13);
                }
            }
        }
}

// The self-energy of a sigloc run: the same sum over the stored records,
// then the group average (here the identity) and the records of q index 0.
TEST(LocalSelfEnergy, WeightedPhasedSumOfTheStoredRecords) {
    LocalSumInputs in;
    in.q = {{0.5, 0, 0}, {0.25, 0.25, 0}};
    in.w = {0.75, 0.25};
    in.tau = {{0, 0, 0}, {0.5, 0.5, 0}};
    in.nspin = 2;
    CorrelatedOrbitals orb;
    orb.shells = {{1, 0}, {2, 1}};  // an s orbital on atom 1, a p shell on atom 2
    FlexArrays a;
    FlexDims d;
    d.nspin = 2;
    d.norbs = 1;
    // One s orbital and three p orbitals: orbital 1 sits on atom 1, orbitals 2 to 4 on atom 2.
    d.ncorb = 4;
    d.nomgflx = 1;
    a.FLX_ALLOCATE('A', d, nullptr);
    auto value = [](int i, int j, int s, int iq, int n) { return cplx(i + 4.0 * j + s, 0.5 * iq - n); };
    std::vector<std::vector<cplx>> written;
    bool local = false;
    SelfEnergySteps steps{[](int) {},
                          [&](int iq, int n, Vec3& qs, std::vector<cplx>& rec) {
                              // The record brings its own q-vector, which the sum checks against
                              // the list in `in`.
                              qs = in.q[static_cast<std::size_t>(iq - 1)];
                              // 4 * 4 orbital pairs for 2 spins, with i fastest, then j, then s.
                              // The check of the result below uses the same layout.
                              rec.assign(32, cplx{});
                              for (int s = 1; s <= 2; ++s)
                                  for (int j = 1; j <= 4; ++j)
                                      for (int i = 1; i <= 4; ++i)
                                          rec[static_cast<std::size_t>((i - 1) + 4 * ((j - 1) + 4 * (s - 1)))] = value(i, j, s, iq, n);
                          },
                          [&](int, const std::vector<cplx>& rec) { written.push_back(rec); },
                          [&] { local = true; }};
    SymOperation identity;
    identity.D.assign(10, cplx{});
    identity.D[0] = 1.0;
    // The 3 x 3 block of l = 1 starts at slot 1, after the single l = 0 element, so its diagonal
    // lies in slots 1, 5 and 9.
    for (int m = -1; m <= 1; ++m) identity.D[static_cast<std::size_t>(1 + 4 * (m + 1))] = 1.0;
    // Each atom maps onto itself (1-based) without a translation, so the group average must leave
    // the sum unchanged.
    identity.atom_map = {1, 2};
    identity.t = {Vec3{}, Vec3{}};
    CHI_SETLOC_SIGL(in, orb, a, {identity}, steps);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(local);
    // Slot 0 is a filler that lets the 1-based orbital index pick its atom.
    const int atom[5] = {0, 1, 2, 2, 2};
    for (int n = 0; n <= 1; ++n)
        for (int s = 1; s <= 2; ++s)
            for (int j = 1; j <= 4; ++j)
                for (int i = 1; i <= 4; ++i) {
                    cplx expect = 0.0;
                    for (int iq = 1; iq <= 2; ++iq) {
                        const auto& q = in.q[static_cast<std::size_t>(iq - 1)];
                        const auto& ta = in.tau[static_cast<std::size_t>(atom[i] - 1)];
                        const auto& tb = in.tau[static_cast<std::size_t>(atom[j] - 1)];
                        const double dot = q[0] * (ta[0] - tb[0]) + q[1] * (ta[1] - tb[1]) + q[2] * (ta[2] - tb[2]);
                        // Same weight, NSPIN and phase as for chi0. For i = j = 1, s = 1 and n = 0
                        // the phase is 1, and (0.75 (6 + 0.5i) + 0.25 (6 + i)) / 2 = 3 + 0.3125i.
                        expect += in.w[static_cast<std::size_t>(iq - 1)] / 2.0 * std::exp(cplx(0.0, -2.0 * std::numbers::pi * dot)) *
                                  value(i, j, s, iq, n);
                    }
                    const cplx got = written[static_cast<std::size_t>(n)][static_cast<std::size_t>((i - 1) + 4 * ((j - 1) + 4 * (s - 1)))];
                    EXPECT_NEAR(std::abs(got - expect), 0.0, 1e-12) << n << s << i << j;
                }
    // A record stored for another q-vector stops the run before q index 0 is written.
    written.clear();
    // The copied steps still report into these two variables, so both are reset before the second
    // run.
    local = false;
    SelfEnergySteps shifted = steps;
    shifted.read_record = [&](int iq, int n, Vec3& qs, std::vector<cplx>& rec) {
        steps.read_record(iq, n, qs, rec);
        // Only the second q-point is moved, so the stop must come even after a first record that
        // matches. The shift of 2e-7 also bounds the tolerance of the comparison from above.
        if (iq == 2) qs[1] += 2e-7;
    };
    const auto r = engine::testing::run_until_stop([&] { CHI_SETLOC_SIGL(in, orb, a, {identity}, shifted); });
    EXPECT_EQ(r.message, "<CHI_SETLOC_SIGL> :: Q-POINT MISMATCHES!");
    EXPECT_TRUE(written.empty());
    EXPECT_FALSE(local);
}

}  // namespace
}  // namespace flex
