// PRINTQ on files CHITET wrote: the header checked against the run, the
// band table against the band pass at every k-point, and the weight
// families consistent with each other.

#include "lrt_chi/printq.h"

#include "free_bands.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "tetrahedra/band_pass.h"

#include <gtest/gtest.h>

#include <functional>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;
using testing::FreeBands;

class Printq : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("printq");
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // The file of two free bands and the ground-state weights of the same
    // meshes from the band pass.
    FreeBands f;
    tetrahedra::BandWeights ground;
    PrintqInput in;
    double w = 0.002;
    void make(int shift) {
        f.ndiv = 4;
        f.ndiw = 8;
        f.shift = shift;
        f.nband = 2;
        f.offsets = {0.0, 0.06};
        f.ef = 0.3;
        f.build();
        f.settings.scratch = dir / "wgt";
        in.wgtfile = CHITET(f.q, w, f.meshes, f.bands, f.settings);
        in.run = expected_header(f.q, w, f.meshes, f.bands, f.settings);
        tetrahedra::BandPassMeshes bp;
        bp.coarse.div = f.meshes.ndiv;
        bp.coarse.step = f.meshes.ndiv_step;
        bp.coarse.map = f.meshes.kpoint;
        bp.coarse.points = f.meshes.npts;
        bp.fine.div = f.meshes.ndiw;
        bp.fine.step = f.meshes.ndiw_step;
        bp.fine.map = f.meshes.energy_index;
        bp.fine.points = f.bands.points;
        bp.corners = f.meshes.corners;
        bp.lattice_constant = f.meshes.lattice_constant;
        tetrahedra::BandPassSettings settings;
        tetrahedra::BandPassBands bands{2, f.bands.energies, f.bands.energies};
        engine::testing::run_until_stop([&] { tetrahedra::BND_TTRINT(0.3, 1, bp, settings, bands, ground); });
        in.nq = 1;
        in.flag.assign(static_cast<std::size_t>(f.meshes.npts), 1);
        in.kq.resize(in.flag.size());
        for (int p = 1; p <= f.meshes.npts; ++p) in.kq[static_cast<std::size_t>(p - 1)] = p;
        in.kpoint_weight.assign(in.flag.size(), 2.0 / f.meshes.npts);
        // The band mesh's energies: those of the weight mesh at the same points.
        in.energies = f.bands.energies;
        in.ground = &ground;
    }
};

// The weights CHITET wrote pass every check: no IERR line, no
// electron-phonon difference, static limits equal, and the totals are the
// zone and the band pass's electron count.
TEST_F(Printq, FileOfTheRunPassesItsChecks) {
    for (int shift : {0, 2}) {
        make(shift);
        const auto r = engine::testing::run_until_stop([&] { PRINTQ(in, w); });
        EXPECT_FALSE(r.stopped) << r.message;
        EXPECT_EQ(r.printed.find("IERR"), std::string::npos) << r.printed;
        EXPECT_EQ(r.printed.find("Error in electron-phonon weights"), std::string::npos);
        EXPECT_EQ(r.printed.find("<PRINTQ>:"), std::string::npos) << r.printed;
        EXPECT_NE(r.printed.find(" Susceptibility calculation, states UP-UP:"), std::string::npos);
        EXPECT_NE(r.printed.find("\n   1     2 "), std::string::npos) << r.printed;
        double count = 0.0;
        for (int p = 1; p <= f.meshes.npts; ++p) count += ground.tos(1, p) + ground.tos(2, p);
        const std::string line = r.lines()[0];
        EXPECT_EQ(line.substr(0, 28), " AL-states: TEST,TOSK,DOSK==");
        EXPECT_NEAR(std::stod(line.substr(29, 14)), 2.0, 1e-7);
        EXPECT_NEAR(std::stod(line.substr(44, 14)), count, 1e-6);
    }
}

// At q = 0 the two free bands (a rigid shift apart) pair only with
// themselves on the Fermi surface, and a state with itself has f - f = 0:
// every imaginary part and its static limit print as zero, at W = 0 as at
// a finite W, where a weight of the double delta of a band with itself
// would not fit the field.
TEST_F(Printq, ImaginaryPartsAtZeroWaveVectorAreZero) {
    for (double omega : {0.0, 0.002}) {
        w = omega;
        ground = {};
        in = {};
        make(0);
        const auto r = engine::testing::run_until_stop([&] { PRINTQ(in, w); });
        ASSERT_FALSE(r.stopped) << r.message;
        int values = 0;
        for (const std::string& line : r.lines())
            for (const char* label : {" Im[chi(q,w)]    = ", " Im[chi(q,w)]/w*w= ", " Im[chi(q,w)]/w  = ",
                                      " Im[vel(q,w)]    = ", " Im[vel(q,w)]/w*w= ", " Im[vel(q,w)]/w  = ",
                                      " Im[vel(q,w)]/w  ="})
                if (line.rfind(label, 0) == 0 && line.size() == std::string(label).size() + 14) {
                    EXPECT_EQ(line.substr(line.size() - 14), "     0.0000000") << line;
                    ++values;
                }
        EXPECT_EQ(values, 8) << r.printed;
    }
}

// Ground-state weights of another Fermi level raise the band-table flags;
// the run goes on.
TEST_F(Printq, BandTableOfAnotherLevelIsFlagged) {
    make(0);
    tetrahedra::BandWeights other = ground;
    other.wtos[0] += 1e-3;
    in.ground = &other;
    const auto r = engine::testing::run_until_stop([&] { PRINTQ(in, w); });
    EXPECT_FALSE(r.stopped);
    EXPECT_NE(r.printed.find("<DELTET>: IERR3.NE.0"), std::string::npos) << r.printed;
    EXPECT_EQ(r.printed.find("IERR5"), std::string::npos);
}

TEST_F(Printq, HeaderMismatchStops) {
    make(0);
    struct Case {
        std::function<void(PrintqInput&, double&)> change;
        const char* message;
    } cases[] = {
        {[](PrintqInput& p, double&) { p.run.ndiv[1] = 5; }, "<CHI_PRINTQ> # of divisions mismatches"},
        {[](PrintqInput& p, double&) { p.run.filled = 3; }, "<CHI_PRINTQ> # of filled bands mismatches"},
        {[](PrintqInput& p, double&) { p.run.nspin = 2; }, "<CHI_PRINTQ> # of spins mismatches"},
        {[](PrintqInput& p, double&) { p.run.broad += 2e-10; }, "<CHI_PRINTQ>:: Poles mismatch"},
        {[](PrintqInput&, double& om) { om += 1e-7; }, "<CHI_PRINTQ>:: Frequencies mismatch"},
    };
    for (const Case& c : cases) {
        PrintqInput p = in;
        double om = w;
        c.change(p, om);
        const auto r = engine::testing::run_until_stop([&] { PRINTQ(p, om); });
        EXPECT_EQ(r.message, c.message);
    }
}

}  // namespace
}  // namespace lrt_chi
