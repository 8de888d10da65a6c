// The magnon printout's Fourier components on a cell of two spheres: a
// first-order density that is the plane wave exp(i(q + G).r) everywhere
// (its Rayleigh expansion in the spheres, one coefficient in the
// interstitial) has the component Omega at its own vector and none at
// another wave's; the spin rows take the difference and the sum of the
// spins, and the potential's block is divided by the cell volume.

#include "magnonmode/magnon_printout.h"

#include "response_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace magnonmode {
namespace {

using lrt_scf::cplx;
using lrt_scf::testing::Cell;
using lrt_scf::testing::make_cell;
using lrt_scf::testing::set_plane_wave;

const lattice::Vec3 kQ{0.1, 0.2, 0.05};
const std::vector<lattice::Vec3> kG{{1.0, 0.0, -1.0}, {0.0, 1.0, 0.0}};

scfsetup::SphereSet spheres_of(const lrt_scf::ResponseGeometry& geo) {
    scfsetup::SphereSet s;
    s.par = geo.par;
    s.vcell = geo.vcell;
    s.tau = geo.tau;
    s.smt = geo.smt;
    return s;
}

struct Printout {
    Cell cell;
    scfsetup::SphereSet spheres;
    PrintoutInput in;
    std::vector<std::string> lines;

    // The field (2, 1) holds `wave` times spin factor (+1 up, `down` down)
    // in its density and potential.
    Printout(int nspin, double down) : cell(make_cell(2.0, 10, nspin, 2.0, 200, 0.04)) {
        spheres = spheres_of(cell.geo);
        set_plane_wave(cell, kQ, kG[0]);
        if (nspin == 2) {
            for (int a = 0; a < cell.geo.natom; ++a)
                for (int i = 0; i <= cell.geo.nrad_of(a); ++i)
                    for (int lm = 0; lm < cell.geo.nlm(); ++lm) cell.f.rho_mt(i, lm, a, 1, 0) *= down;
            for (int g = 0; g <= cell.geo.nplw(); ++g) cell.f.rho_pw(g, 1, 0) *= down;
        }
        cell.f.v_mt = cell.f.rho_mt;
        cell.f.v_pw = cell.f.rho_pw;
        in.geo = &cell.geo;
        in.spheres = &spheres;
        for (const lattice::Vec3& g : kG) in.fields.push_back({kQ[0] + g[0], kQ[1] + g[1], kQ[2] + g[2]});
        in.q = kQ;
        in.active = [](int my, int iptb) { return my == 2 && iptb == 1; };
        in.read = [this](int, int, lrt_scf::FirstOrderFields& f) { f = cell.f; };
        in.print = [this](const std::string& l) { lines.push_back(l); };
    }
    // Row k (m, n, p, v) of column v of field 1 measured at vector j.
    cplx row(int k, int j, bool potential) { return response_block(in, 1, j, potential)[static_cast<std::size_t>(k + 12)]; }
};

TEST(MagnonPrintout, APlaneWaveHasTheCellVolumeAtItsOwnVectorAndNoneAtAnother) {
    struct Case {
        int nspin;
        double down;
        double n, v;  // rows n and v at the wave's own vector, in units of Omega
    };
    for (const Case c : {Case{1, 1.0, 0.0, 1.0}, Case{2, 1.0, 0.0, 2.0}, Case{2, -1.0, 2.0, 0.0}}) {
        Printout p(c.nspin, c.down);
        const double omega = p.cell.geo.vcell;
        for (bool potential : {false, true}) {
            const double unit = potential ? 1.0 : omega;
            const std::string what = "nspin " + std::to_string(c.nspin) + " down " + std::to_string(c.down) +
                                     (potential ? " potential" : " density");
            EXPECT_LT(std::abs(p.row(1, 1, potential) - c.n * unit), 2e-4 * unit) << what << " " << p.row(1, 1, potential);
            EXPECT_LT(std::abs(p.row(3, 1, potential) - c.v * unit), 2e-4 * unit) << what << " " << p.row(3, 1, potential);
            EXPECT_EQ(p.row(0, 1, potential), cplx{}) << what;  // one channel: no transverse rows
            for (int k : {1, 3}) EXPECT_LT(std::abs(p.row(k, 2, potential)), 2e-4 * unit) << what << " row " << k;
        }
    }
}

// The printed block: the header lines, the field's own vectors, the
// columns of the polarisation letters, and the value of the potential's v
// row (1 for the wave, divided by the volume) in column v only.
TEST(MagnonPrintout, PrintsEachFieldAgainstItselfWithItsHeader) {
    Printout p(1, 1.0);
    MAG_PRTDSV(p.in);
    ASSERT_EQ(p.lines.size(), 2u * 15u) << "two fields, fifteen lines each";
    EXPECT_EQ(p.lines[0], " ** COMPLEX EPSILON^{-1} eps^-1(q+G 1,g+G 1,omega) **");
    EXPECT_EQ(p.lines[2], " G 1=(  1.0000    ,  0.0000    , -1.0000    )");
    EXPECT_EQ(p.lines[5], std::string(16, ' ') + "m" + std::string(22, ' ') + "n" + std::string(22, ' ') + "p" +
                              std::string(22, ' ') + "v");
    EXPECT_EQ(p.lines[9].substr(0, 3), " v ");
    EXPECT_EQ(p.lines[9].size(), 94u);
    EXPECT_EQ(p.lines[9].substr(72), "  1.000      0.000    ") << p.lines[9];
    EXPECT_EQ(p.lines[15], " ** COMPLEX EPSILON^{-1} eps^-1(q+G 2,g+G 2,omega) **");
    // Field 2 is not computed: its column is zero.
    EXPECT_EQ(p.lines[24].substr(72), "  0.000      0.000    ") << p.lines[24];
    p.lines.clear();
    p.in.pfield = 11;  // a local-orbital field has no printout
    MAG_PRTDRO(p.in);
    EXPECT_TRUE(p.lines.empty());
}

}  // namespace
}  // namespace magnonmode
