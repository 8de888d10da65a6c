// Sphere force terms: nothing is touched when forces are off or in the
// second pass; an atom alone (no tails from neighbours, no structure
// constants) feels no force from its own sphere; tails from a neighbour do
// produce one, with the band energy weighing the overlap part.
#include "bands/sphere_forces.h"

#include "potpar/one_centre_records.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace bands {
namespace {

struct Sphere : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sph_" + std::to_string(::getpid()));
    BandArrayCounts counts;
    std::unique_ptr<BandPassArrays> a;
    PanelBasis basis;
    std::unique_ptr<potpar::OneCentreRecords> records;
    SphereForceInputs in;

    void SetUp() override {
        std::filesystem::create_directories(dir);
        counts.natom = 2;
        counts.nsort = 1;
        counts.lmaxb = {0};
        counts.lmaxt = {0};
        counts.lmaxv = {0};
        counts.nband = {2};
        counts.nboff = {0};
        counts.nkpt = 1;
        counts.nkptw = 1;
        a = std::make_unique<BandPassArrays>(counts);
        a->BND_ALLOCATE('A', 1);
        basis.resize(2, 1, 1, 0);
        basis.is = {1, 1};
        basis.lmaxb = {0};
        basis.lmaxt = {0};
        for (int at = 1; at <= 2; ++at) {
            basis.set_basis(0, at, 1, true);
            basis.row(1, at, 1, 1) = at;
        }
        potpar::OneCentreLayout layout;
        layout.nb = {1, 1};
        layout.nt = {1, 1};
        records = std::make_unique<potpar::OneCentreRecords>((dir / "nmt").string(), layout);
        potpar::OneCentreBlocks b;
        b.resize(1, 1);
        b.JJ(0, 0) = 0.8;
        b.JH(0, 0) = 0.3;
        b.HJ(0, 0) = 0.3;
        for (int at = 0; at < 2; ++at) records->put(0, 0, at, 0, 0, b);
        in.dynmat = 1;
        in.alat = 1.0;
        in.itop = {2};
        in.smt = {1.0};
        in.ekap = [](int, int) { return cplx(-0.5, 0); };
        in.gnt = [](int, int, int) { return 0.2; };
        in.ovrtt = [](int, int, int, int, int) { return cplx(0.5, 0); };
        in.ovrth = [](int, int, int, int, int) { return cplx(0.25, 0); };
        in.ovrht = [](int, int, int, int, int) { return cplx(0.25, 0); };
        in.one_centre = records.get();
        for (int j = 1; j <= 2; ++j) {
            a->CLMB(1, 1, 1, 1, j) = cplx(0.6, 0.1 * j);
            a->CLMB(1, 2, 1, 1, j) = cplx(-0.3, 0.2);
            a->EBND(j, 1, 1) = -0.2 * j;
        }
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(Sphere, OffOrSecondPassTouchesNothing) {
    for (cplx& f : a->FRCPULK.data) f = 7.0;
    in.dynmat = 0;
    LMTVAR(1, 1, 0, *a, basis, in);
    in.dynmat = 1;
    LMTVAR(1, 1, 1, *a, basis, in);
    for (const cplx& f : a->FRCPULK.data) EXPECT_EQ(f, cplx(7.0));
}

TEST_F(Sphere, TailsOfNeighboursMakeTheForce) {
    // No structure constants: no tails reach any sphere, nothing pushes.
    LMTVAR(1, 1, 0, *a, basis, in);
    for (const cplx& f : a->FRCPULK.data) EXPECT_EQ(f, cplx(0, 0));
    // The p tail of atom 2 at atom 1 (and back) gives both atoms a force.
    for (int m = 2; m <= 4; ++m) {
        a->SKV(m, 1, 1, 2, 1) = a->SKB(m, 1, 1, 2, 1) = cplx(0.1 * m, 0.05);
        a->SKV(m, 2, 1, 1, 1) = a->SKB(m, 2, 1, 1, 1) = cplx(-0.1 * m, 0.05);
    }
    LMTVAR(1, 1, 0, *a, basis, in);
    double size = 0.0;
    for (int b = 1; b <= 2; ++b)
        for (int c = -1; c <= 1; ++c) size = std::max(size, std::abs(a->FRCPULK(c, b, 1, 1, 1)));
    EXPECT_GT(size, 1e-6);
    // Only kind 1 is written.
    for (int b = 1; b <= 2; ++b) EXPECT_EQ(a->FRCPULK(0, b, 1, 1, 2), cplx(0, 0));
}

}  // namespace
}  // namespace bands
