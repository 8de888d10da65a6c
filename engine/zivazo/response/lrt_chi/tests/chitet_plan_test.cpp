// The plan CHITET keeps from one call to the next: every file made with it
// is the file a fresh call makes, whichever of its inputs changed between
// the calls, and it is made again exactly when one did.

#include "lrt_chi/chitet_plan.h"

#include "free_bands.h"

#include "engine/memory_book.h"
#include "engine/testing/read_file.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lrt_chi {
namespace {

using testing::FreeBands;
namespace fs = std::filesystem;

// Two bands on a small mesh at a q of the mesh.
FreeBands base() {
    FreeBands f;
    f.ndiv = 2;
    f.ndiw = 4;
    f.shift = 1;
    f.nband = 2;
    f.offsets = {0.0, 0.04};
    f.build();
    f.meshes.nq = 2;  // records of a second star member, reached once `star` names it
    // A second operation, whose partners are those of another q, reached
    // once `operation` names it.
    FreeBands g;
    g.ndiv = f.ndiv;
    g.ndiw = f.ndiw;
    g.shift = 3;
    g.build();
    f.meshes.kq_index.insert(f.meshes.kq_index.end(), g.meshes.kq_index.begin(), g.meshes.kq_index.end());
    return f;
}

class ChiTetKeptPlan : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("chitet_plan");
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(FreeBands& f, const std::string& name, KeptChiTetPlan* kept, engine::MemoryBook* book = nullptr) {
        f.settings.scratch = dir / name;
        CHITET(f.q, kFrequency, f.meshes, f.bands, f.settings, book, kept);
        return engine::testing::read_file(f.settings.scratch);
    }
    static constexpr double kFrequency = 0.02;
};

// Each input the plan rests on, changed in turn from the base; the energies,
// the level and the frequency are not among them.
std::vector<std::pair<std::string, std::function<void(FreeBands&)>>> changes() {
    return {
        {"kpoint", [](FreeBands& f) { for (int& k : f.meshes.kpoint) k = f.meshes.npts + 1 - k; }},
        {"star", [](FreeBands& f) { for (std::size_t p = 0; p < f.meshes.star.size(); p += 2) f.meshes.star[p] = 2; }},
        {"nq", [](FreeBands& f) { f.meshes.nq = 3; }},
        {"energy_index", [](FreeBands& f) {
             FreeBands g = base();
             g.shift = 2;
             g.build();
             // The weight mesh's points take the energies of their partners.
             for (std::size_t p = 0; p < f.meshes.energy_index.size(); ++p)
                 f.meshes.energy_index[p] = g.meshes.kq_index[static_cast<std::size_t>(f.meshes.energy_index[p] - 1)];
         }},
        {"kq_index", [](FreeBands& f) {
             FreeBands g = base();
             g.shift = 2;
             g.build();
             std::copy(g.meshes.kq_index.begin(), g.meshes.kq_index.end(), f.meshes.kq_index.begin());
         }},
        {"operation", [](FreeBands& f) {
             for (std::size_t p = 0; p < f.meshes.operation.size(); p += 3) f.meshes.operation[p] = 2;
         }},
        {"ndiw_step", [](FreeBands& f) { f.meshes.ndiw_step[0][0] = std::nextafter(f.meshes.ndiw_step[0][0], 1.0); }},
        {"ndiv_step", [](FreeBands& f) { f.meshes.ndiv_step[1][2] = std::nextafter(f.meshes.ndiv_step[1][2], 1.0); }},
        {"corners", [](FreeBands& f) { std::swap(f.meshes.corners[0], f.meshes.corners[5]); }},
        {"lattice_constant", [](FreeBands& f) { f.meshes.lattice_constant *= 1.5; }},
        {"meshes", [](FreeBands& f) {
             f.ndiw = 6;
             f.build();
         }},
        {"record_budget", [](FreeBands& f) { f.settings.record_budget_bytes = 3 * 8 * WeightRecordLayout(2, 0).reals; }},
        {"record_size", [](FreeBands& f) { f.settings.lwave = 1; }},
    };
}

TEST_F(ChiTetKeptPlan, EveryFileIsTheFreshOneAndThePlanFollowsItsInputs) {
    FreeBands start = base();
    const std::string fresh_base = file(start, "fresh", nullptr);
    KeptChiTetPlan kept;
    EXPECT_TRUE(file(start, "kept", &kept) == fresh_base);
    EXPECT_EQ(kept.made(), 1);
    // The same inputs again, and other energies, level and frequency-free
    // settings on the same meshes: the plan stays.
    EXPECT_TRUE(file(start, "kept", &kept) == fresh_base);
    FreeBands shifted = base();
    for (double& e : shifted.energies) e += 0.01;
    shifted.settings.ef = 0.09;
    EXPECT_TRUE(file(shifted, "kept", &kept) == file(shifted, "fresh", nullptr));
    EXPECT_EQ(kept.made(), 1);

    for (const auto& [name, change] : changes()) {
        SCOPED_TRACE(name);
        FreeBands f = base();
        change(f);
        const int before = kept.made();
        const std::string fresh = file(f, "fresh", nullptr);
        EXPECT_FALSE(fresh.empty());
        EXPECT_TRUE(file(f, "kept", &kept) == fresh);
        EXPECT_EQ(kept.made(), before + 1);
        // And back.
        FreeBands again = base();
        EXPECT_TRUE(file(again, "kept", &kept) == fresh_base);
        EXPECT_EQ(kept.made(), before + 2);
    }
}

// The kept plan stays on the memory book between the calls and leaves it
// with the object that keeps it.
TEST_F(ChiTetKeptPlan, IsHeldOnTheMemoryBookWhileKept) {
    engine::MemoryBook book;
    FreeBands f = base();
    {
        KeptChiTetPlan kept;
        file(f, "kept", &kept, &book);
        EXPECT_GT(book.current(), 0.0);
        const double held = book.current();
        file(f, "kept", &kept, &book);
        EXPECT_EQ(book.current(), held);
    }
    EXPECT_EQ(book.current(), 0.0);
}

}  // namespace
}  // namespace lrt_chi
