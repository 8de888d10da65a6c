// The density-matrix records: summed in memory or through the file (from the
// start, or once the memory limit is passed) they hold the same values, the
// file has them at the end of a panel, a new band pass starts from zeros, and
// a record never written cannot be read.
#include "bands/band_scratch.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace bands {
namespace {

// Two atoms of two sorts, so the records differ in size: s p heads with
// tails up to d, and an s head with tails up to p; two tail energies.
struct Records : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bsr_" + std::to_string(::getpid()));
    BandArrayCounts counts;
    std::unique_ptr<BandPassArrays> a;
    ScratchLayout layout;

    void SetUp() override {
        std::filesystem::create_directories(dir);
        counts.natom = 2;
        counts.nsort = 2;
        counts.lmaxb = {1, 0};
        counts.lmaxt = {2, 1};
        counts.lmaxv = {2, 1};
        counts.nkap = 2;
        counts.nband = {4};
        counts.nboff = {0};
        counts.nkpt = counts.nkptw = 1;
        a = std::make_unique<BandPassArrays>(counts);
        a->BND_ALLOCATE('A', 1);
        layout.natom = 2;
        layout.nband = {4};
        layout.is = {1, 2};
        layout.lmaxb = {1, 0};
        layout.lmaxt = {2, 1};
        layout.nkap = 2;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::unique_ptr<BandScratchFiles> files(const std::string& name) {
        return std::make_unique<BandScratchFiles>(layout, dir / name, dir / (name + ".19"), dir / (name + ".20"));
    }
    // Every record of the panel, atom by atom, as density_record hands it out.
    static std::vector<std::vector<cplx>> all_records(BandScratchFiles& f, int records) {
        std::vector<std::vector<cplx>> out;
        for (int r = 1; r <= records; ++r) {
            const int atom = (r - 1) / 4 % 2 + 1;  // nu1, nu2 fastest, then the atom
            const std::span<const cplx> v = f.density_record(r, atom);
            out.emplace_back(v.begin(), v.end());
        }
        return out;
    }
};

// Three k-points add to every record, as the band sums do: read, add, commit.
void sum_three_points(BandScratchFiles& f, BandPassArrays& a) {
    f.BND_NULFILES(1, 0, a);
    for (int k = 1; k <= 3; ++k)
        for (int at = 1; at <= 2; ++at)
            for (int nu1 = 1; nu1 <= 2; ++nu1)
                for (int nu2 = 1; nu2 <= 2; ++nu2) {
                    const long long r = f.denrec(1, 1, at, nu2, nu1, 1, 0);
                    const std::span<cplx> v = f.density_record(r, at);
                    for (std::size_t i = 0; i < v.size(); ++i)
                        v[i] += cplx(0.5 * k + static_cast<double>(i), 0.25 * (nu1 - nu2) * static_cast<double>(at));
                    f.commit_density_record(r);
                }
}

TEST_F(Records, MemoryAndFileHoldTheSameSums) {
    const int records = 8;  // 2 atoms, 2 x 2 tail-energy pairs
    auto reference = files("file");
    reference->set_resident_limit(0);  // every record through the file
    sum_three_points(*reference, *a);
    const auto expected = all_records(*reference, records);
    ASSERT_EQ(expected[0].size(), 169u);  // (4 + 9)^2
    ASSERT_EQ(expected[4].size(), 25u);   // (1 + 4)^2
    EXPECT_EQ(expected[5][3], cplx(0.5 + 1.0 + 1.5 + 3 * 3.0, 3 * 0.5));  // atom 2, (nu1, nu2) = (2, 1)
    // Held in memory throughout, and spilled to the file after three records.
    for (std::size_t limit : {BandScratchFiles::kResidentLimit, std::size_t{3 * 169 * 16}}) {
        auto f = files("memory");
        f->set_resident_limit(limit);
        sum_three_points(*f, *a);
        EXPECT_EQ(all_records(*f, records), expected) << limit;
        // The end of the panel keeps them readable; a flush hands them to the file.
        f->close_panel_files();
        EXPECT_EQ(all_records(*f, records), expected) << limit;
        f->flush_density();
        std::ifstream raw(dir / "memory", std::ios::binary);
        for (int r = 1; r <= records; ++r) {
            std::vector<cplx> v(expected[static_cast<std::size_t>(r - 1)].size());
            raw.seekg(static_cast<std::streamoff>((r - 1) * 169 * 16));
            raw.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(cplx)));
            EXPECT_EQ(v, expected[static_cast<std::size_t>(r - 1)]) << limit << " record " << r;
        }
    }
}

TEST_F(Records, ReadBackThroughTheDensityArraysAndANewPassStartsFromZeros) {
    auto f = files("u21");
    sum_three_points(*f, *a);
    const long long r = f->denrec(1, 1, 1, 2, 1, 1, 0);
    const std::span<const cplx> held = f->density_record(r, 1);
    const std::vector<cplx> v(held.begin(), held.end());
    f->read_density(r, 1, *a);
    EXPECT_EQ(a->DENBB(2, 3, 1), v[1 + 4 * 2]);
    EXPECT_EQ(a->DENVB(9, 4, 1), v[16 + 8 + 9 * 3]);
    EXPECT_EQ(a->DENBV(4, 1, 1), v[16 + 36 + 3]);
    EXPECT_EQ(a->DENVV(9, 9, 1), v.back());
    // Written back unchanged from the arrays, the record keeps its values.
    f->write_density(r, 1, *a);
    EXPECT_TRUE(std::ranges::equal(f->density_record(r, 1), v));
    f->BND_NULFILES(1, 0, *a);
    for (cplx x : f->density_record(r, 1)) EXPECT_EQ(x, cplx(0.0));
}

TEST_F(Records, ARecordNeverWrittenCannotBeRead) {
    for (std::size_t limit : {BandScratchFiles::kResidentLimit, std::size_t{0}}) {
        auto f = files("u21");
        f->set_resident_limit(limit);
        f->BND_NULFILES(1, 0, *a);  // records 1..8
        const auto o = engine::testing::run_until_stop([&] { f->density_record(9, 1); });
        EXPECT_TRUE(o.stopped) << limit;
        EXPECT_NE(o.printed.find("record 9 was never written"), std::string::npos) << o.printed;
    }
    auto none = files("none");
    EXPECT_TRUE(engine::testing::run_until_stop([&] { none->density_record(1, 1); }).stopped);
}

}  // namespace
}  // namespace bands
