#include "cubic_mesh.h"
#include "free_tokens.h"
#include "engine/run_stop.h"
#include "engine/testing/read_file.h"
#include "engine/testing/unique_temp_path.h"
#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"
#include "results/dos_file.h"
#include "tb_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace devuzu6 {
namespace {

namespace fs = std::filesystem;

constexpr int N = 8;
constexpr double T = -0.125;

// Linear-tetrahedron count and DOS of 2t (cos + cos + cos) on the same
// 8^3 mesh and cell decomposition, both spin directions: simple_cubic_dos.py.
struct Reference {
    double e, n, d;
};
constexpr Reference kReference[] = {
    {-0.76, 0, 0},
    {-0.71, 0.000849045117295434, 0.0636783837971575},
    {-0.4, 0.183762179415962, 1.07919876940894},
    {-0.2625, 0.375151800106819, 1.904442028284},
    {-0.13, 0.687732620037098, 2.36503543854147},
    {0.05, 1.12136332350658, 2.41783837971573},
    {0.333, 1.73525966470306, 1.34229188488554},
    {0.7, 1.99834170875528, 0.0994974746830586},
    {0.76, 2, 0},
};

struct CubicRun {
    fs::path dir = engine::testing::unique_temp_path("results_dos");
    std::unique_ptr<testing::ModelFixture> f;
    std::unique_ptr<TbBandPass> pass;
    TbIntegration in;
    bands::WriterStructure ws;
    DosFileSettings dos;

    explicit CubicRun(int nspin) {
        fs::create_directories(dir);
        f = testing::simple_cubic(T, nspin);
        f->model->fill = 1.0;
        TbBandSettings s;
        s.nspin = nspin;
        s.kmain = testing::cubic_points(N);
        s.vectors = dir / "vectors";
        s.projections = dir / "projections";
        pass = std::make_unique<TbBandPass>(s, *f->model);
        pass->run();
        in.meshes = testing::cubic_meshes(N);
        in.settings.nspin = nspin;
        ws.natom = ws.nsort = 1;
        ws.nspin = nspin;
        ws.is = {1};
        ws.lmaxb = {0};
        ws.natsort = {1};
        ws.sortname = {"X"};
        dos.file = dir / "case.dos";
        dos.ndiv = dos.ndiw = {N, N, N};
        dos.structure = &ws;
        dos.channels.flag = {{1}};
        dos.channels.nprinc = {{1}};
    }
    ~CubicRun() { fs::remove_all(dir); }
};

std::vector<std::string> data_tokens(const std::string& text) { return testing::tokens_after(text, "<SECTION=DATA>"); }
using testing::real_part;

// One s orbital on a simple cubic lattice: the energy records against the
// tetrahedron sum of the reference (edges at -+6|t|, the kinks of the van
// Hove points at -+2|t| between them), the count reaching 2/nspin per spin
// above the band, and the partial DOS of the only channel equal to the
// spin's total.  With two spins each carries half.
TEST(OlderDosFile, SimpleCubicAgainstTheTetrahedronSum) {
    for (int nspin : {1, 2}) {
        SCOPED_TRACE(nspin);
        CubicRun r(nspin);
        // The reference energies are not evenly spaced: each is the one
        // point of its own file (nenrdos 0, the ends apart).
        for (const Reference& x : kReference) {
            r.dos.nenrdos = 0;
            r.dos.emin = x.e;
            r.dos.emax = x.e + 1.0;
            WRIDOS(r.dos, *r.pass, r.in);
            const std::vector<std::string> tok = data_tokens(engine::testing::read_file(r.dos.file));
            // record 1 (11 items), label, flag, quantum number, then E, N_s, D_s, S_s.
            ASSERT_GE(tok.size(), 15u + 3u * nspin);
            EXPECT_DOUBLE_EQ(std::stod(tok[14]), x.e);
            for (int s = 0; s < nspin; ++s) {
                const double n = std::stod(tok[15 + s]), d = std::stod(tok[15 + nspin + s]);
                // Corner energies that coincide are pulled apart by 1e-7 Ry
                // before the corner formulas, hence the tolerance.
                EXPECT_NEAR(n, x.n / nspin, 1e-6) << x.e;
                EXPECT_NEAR(d, x.d / nspin, 1e-6) << x.e;
                EXPECT_NEAR(real_part(tok[15 + 2 * nspin + s]), d, 1e-12) << x.e;
            }
        }
    }
}

// The head of the file: control lines at their columns, record 1 with the
// structure and the mesh ends; equal ends give the unit around E_F rounded
// to one decimal (the band range for E_F exactly 0).
TEST(OlderDosFile, ControlSectionAndAutomaticRange) {
    CubicRun r(1);
    struct Case {
        double ef, lo, hi;
    };
    for (const Case& c : {Case{0.537, 0.0, 1.0}, Case{-0.537, -1.0, 0.0}, Case{0.0, -0.75, 0.75}}) {
        r.dos.efermi = c.ef;
        r.dos.nenrdos = 4;
        r.dos.emin = r.dos.emax = 0.0;
        const std::vector<double> mesh = dos_mesh(r.dos, *r.pass);
        ASSERT_EQ(mesh.size(), 5u);
        EXPECT_NEAR(mesh.front(), c.lo, 1e-14) << c.ef;
        EXPECT_NEAR(mesh.back(), c.hi, 1e-14) << c.ef;
        EXPECT_NEAR(mesh[1] - mesh[0], (c.hi - c.lo) / 4, 1e-14) << c.ef;
    }
    r.dos.efermi = 0.537;
    WRIDOS(r.dos, *r.pass, r.in);
    const std::string text = engine::testing::read_file(r.dos.file);
    const std::string head = " <FILE=DOSFILE,INPUT=MODERN>\n" + std::string(52, '*') +
                             "\n <SECTION=CTRL>               ! CONTROL PARAMETERS:\n"
                             " nEnrDOS=    4                ! Energy mesh for DOS                   \n"
                             " EminDOS= 0.0000000E+00       ! Min.Energy (Ry) for DOS               \n"
                             " EmaxDOS= 0.1000000E+01       ! Max.Energy (Ry) for DOS               \n"
                             " nDiv(:)= 8  8  8             ! Tetrahedron mesh                      \n"
                             " nDiw(:)= 8  8  8             ! Tetrahedron mesh for weights          \n"
                             " <SECTION=DATA>               ! DOS DATA:\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::vector<std::string> tok = data_tokens(text);
    const std::vector<std::string> record1{"1", "1", "1", "1", "1", "0", "1"};
    for (std::size_t i = 0; i < record1.size(); ++i) EXPECT_EQ(tok[i], record1[i]) << i;
    EXPECT_DOUBLE_EQ(std::stod(tok[7]), 0.537);
    EXPECT_EQ(tok[10], "4");
    EXPECT_EQ(tok[11], "X");
}

// A missing projection file stops the writer before the old DOSFILE is
// touched.
TEST(OlderDosFile, MissingProjectionFileLeavesTheOldFile) {
    CubicRun r(1);
    { std::ofstream(r.dos.file) << "old\n"; }
    fs::remove(r.pass->settings().projections);
    EXPECT_THROW(WRIDOS(r.dos, *r.pass, r.in), engine::RunStop);
    EXPECT_EQ(engine::testing::read_file(r.dos.file), "old\n");
}

// Half filling of the particle-hole symmetric band puts E_F at 0, from a
// start in the upper half.
TEST(OlderDosFile, HalfFillingPutsTheFermiLevelAtTheBandCentre) {
    CubicRun r(1);
    tetrahedra::BandWeights w;
    const double ef = tb_fermi_level(0.3, *r.pass, r.in, w);
    EXPECT_NEAR(ef, 0.0, 1e-7);
    const tetrahedra::LevelCount c = TTRINT(ef, 1, *r.pass, r.in, w);
    EXPECT_NEAR(c.tos, 1.0, 1e-9);
}


// The group average takes each atom's image: with an operation that swaps
// the two atoms of a chain (on-site energies -0.1 and +0.1, so that their
// partial densities differ), both atoms carry the mean of the two, and the
// sum over the atoms is the total density either way.
TEST(OlderDosFile, GroupAverageOverTheAtomImages) {
    const fs::path dir = engine::testing::unique_temp_path("results_dos_group");
    fs::create_directories(dir);
    const std::vector<Vec3> tau{{0, 0, 0}, {0.5, 0, 0}};
    testing::ModelFixture f(1, 1, tau,
                            {{{1, {0, 0, 0}}, {2, {0, 0, 0}}, {2, {-1, 0, 0}}}, {{2, {0, 0, 0}}, {1, {0, 0, 0}}, {1, {1, 0, 0}}}});
    f.t(1, 0) = -0.1;
    f.t(2, 0) = 0.1;
    f.s(1, 0) = f.s(2, 0) = 1.0;
    for (int a = 1; a <= 2; ++a)
        for (int n = 1; n <= 2; ++n) f.t(a, n) = -0.2;
    TbBandSettings s;
    s.kmain = testing::cubic_points(N);
    s.vectors = dir / "vectors";
    s.projections = dir / "projections";
    TbBandPass pass(s, *f.model);
    pass.run();
    TbIntegration in;
    in.meshes = testing::cubic_meshes(N);
    bands::WriterStructure ws;
    ws.natom = 2;
    ws.nsort = 1;
    ws.is = {1, 1};
    ws.lmaxb = {0};
    ws.natsort = {2};
    ws.sortname = {"A"};
    DosFileSettings dos;
    dos.file = dir / "case.dos";
    dos.nenrdos = 0;
    dos.emin = -0.3;
    dos.emax = 0.0;
    dos.ndiv = dos.ndiw = {N, N, N};
    dos.structure = &ws;
    dos.channels.flag = {{1}, {1}};
    dos.channels.nprinc = {{1}, {1}};
    // Record 1 (12 items), label, two flags, two quantum numbers, E, N, D.
    auto pdos = [&] {
        WRIDOS(dos, pass, in);
        const std::vector<std::string> tok = data_tokens(engine::testing::read_file(dos.file));
        return std::array<double, 3>{real_part(tok[20]), real_part(tok[21]), std::stod(tok[19])};
    };
    const auto plain = pdos();
    EXPECT_GT(std::abs(plain[0] - plain[1]), 0.1 * plain[2]);
    EXPECT_NEAR(plain[0] + plain[1], plain[2], 1e-12);

    numkernels::SpaceGroup group;
    group.NGRP = 2;
    group.natom = 2;
    group.IRGRP = {1, 2};
    group.IPATOM = {1, 2, 2, 1};
    harmonics::RotationData rot;
    rot.lrotg = 0;
    rot.U = {1.0, 1.0};
    dos.group = &group;
    dos.rotations = &rot;
    const auto averaged = pdos();
    EXPECT_NEAR(averaged[0], 0.5 * (plain[0] + plain[1]), 1e-12);
    EXPECT_NEAR(averaged[1], averaged[0], 1e-12);
    EXPECT_NEAR(averaged[2], plain[2], 1e-14);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace devuzu6
