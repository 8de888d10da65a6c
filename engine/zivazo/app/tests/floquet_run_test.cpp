// The floquet mode on the tight-binding example examples/floquet-graphene:
// graphene in a linearly polarised vector potential along x.  With one zone
// the quasi-energies are the bands of the time-averaged hoppings: the two
// bonds with an x component (+-a/2) carry t J0(vp1 a/2), the vertical bond
// t, so E = +-|t| |J0 (1 + e^{-ik.a1}) + e^{-ik.a2}|; at the first zero of
// J0 the bands collapse to +-|t| (dynamical localisation).

#include "engine_runs.h"
#include "readers/band_readers.h"
#include "readers/dos_readers.h"
#include "readers/fat_readers.h"
#include "readers/frs_readers.h"
#include "readers/result_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;
namespace rd = nalbora::readers;

constexpr double kHopping = -0.2;  // graphene.hop

double averaged_band(double kx, double ky, double j0) {
    const double r3 = std::sqrt(3.0), tp = 2.0 * std::numbers::pi;
    const std::complex<double> f =
        j0 * (1.0 + std::polar(1.0, -tp * kx)) + std::polar(1.0, -tp * (0.5 * kx + 0.5 * r3 * ky));
    return std::abs(kHopping) * std::abs(f);
}

TEST(FloquetGraphene, OneZoneGivesTheTimeAveragedBands) {
    struct Case {
        std::string amplitude;
        double rho;  // vp1 a / 2
    };
    for (const Case& c : {Case{"4.809652", 2.404826}, Case{"2.0", 1.0}}) {
        Folder run("flographene");
        const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "floquet-graphene";
        for (const char* ext : {"ini", "str", "hop", "fat", "ctr"})
            run.write(std::string("graphene.") + ext, read_file(example / (std::string("graphene.") + ext)));
        run.write("graphene.flo", edited(read_file(example / "graphene.flo"),
                                         {{"vp1(:)=4.809652,0,0", "vp1(:)=" + c.amplitude + ",0,0"}}));
        EngineRun zivazo(run, "graphene", "graphene.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
        ASSERT_NE(zivazo.out().find(" No SCF loop"), std::string::npos) << zivazo.out();
        EXPECT_FALSE(fs::exists(run.path("graphene.flofat")));

        rd::ResultFile file(run.path("graphene.fat"));
        ASSERT_EQ(rd::fat_mode(file), 2);
        file.rewind();
        const rd::FatHead head = rd::open_fat_head(file);
        ASSERT_EQ(head.nbnd, 2);
        ASSERT_EQ(head.nkp, 93);
        const double j0 = std::cyl_bessel_j(0.0, c.rho);
        double spread = 0.0;
        for (int p = 0; p < head.nkp; ++p) {
            std::array<double, 3> k{};
            std::array<double, 2> e{};
            {
                rd::Statement st(file);
                for (double& x : k) x = st.real("k");
                for (double& x : e) x = st.real("energy");
            }
            // The engine's Bessel routine holds J0 to about 1e-9.
            const double band = averaged_band(k[0], k[1], j0);
            EXPECT_NEAR(e[0], -band, 1e-9) << "vp1 " << c.amplitude << " point " << p;
            EXPECT_NEAR(e[1], band, 1e-9) << "vp1 " << c.amplitude << " point " << p;
            spread = std::max(spread, std::abs(e[1] - std::abs(kHopping)));
            // Each state's central-zone weights on the two sites add up to 1.
            rd::Statement st(file);
            std::array<double, 4> w{};
            for (double& x : w) x = st.real("weight");
            EXPECT_NEAR(w[0] + w[1], 1.0, 1e-10);
            EXPECT_NEAR(w[2] + w[3], 1.0, 1e-10);
        }
        EXPECT_TRUE(file.at_end());
        if (c.rho > 2.0) {
            // J0(2.404826) = 1.1e-7 (the zero is 2.4048256): a spread of 4 |t| J0.
            EXPECT_LT(spread, 2e-7) << "the collapsed bands are flat at |t|";
        }
    }
}

// Without a field and with three zones (w = 2 Ry) the quasi-energies are
// the bands (within +-3|t| = +-0.6 Ry) and their copies 2 Ry above and
// below: the number of states (both spins) counts 4 per copy, is 6 at the
// middle by the model's symmetry E -> -E, and the central-zone characters
// carry the densities of states of the middle copy alone.
TEST(FloquetGraphene, DensityOfStatesOfTheZoneCopies) {
    Folder run("flographene");
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "floquet-graphene";
    for (const char* ext : {"ini", "str", "hop"})
        run.write(std::string("graphene.") + ext, read_file(example / (std::string("graphene.") + ext)));
    run.write("graphene.flo", "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  nfzone=1; omgflo=2.0\n  vp1(:)=0,0,0\n"
                              "  vp2(:)=0,0,0\n  mf1(:)=0,0,0\n  mf2(:)=0,0,0\n");
    run.write("graphene.dos", "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\nnenrdos = 40\nemindos = -2.77\n"
                              "emaxdos = 2.77\nk-grid = gbas\nfatdata = true\n");
    run.write("graphene.ctr", "graphene\nini+str+hop+flo\ndos\n");
    EngineRun zivazo(run, "graphene", "graphene.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();

    rd::ResultFile file(run.path("graphene.dos"));
    rd::DosHead head = rd::read_dos_head(file);
    rd::read_orbital_tables(file, head);
    ASSERT_EQ(head.nenrdos, 40);
    struct Point {
        double e, tos, dos, pdos = 0.0;
    };
    std::vector<Point> mesh;
    for (int i = 0; i <= head.nenrdos; ++i) {
        Point p{};
        {
            rd::Statement st(file);
            p.e = st.real("energy");
            p.tos = st.real("tos");
            p.dos = st.real("dos");
        }
        for (int a = 0; a < head.natom; ++a)
            for (std::size_t l = 0; l < head.flags[static_cast<std::size_t>(a)].size(); ++l) {
                if (head.flags[static_cast<std::size_t>(a)][l] != 1) continue;
                const int n = 2 * static_cast<int>(l) + 1;
                rd::Statement st(file);
                for (int e = 0; e < n * n; ++e) {
                    const std::complex<double> v = st.complex("pdos");
                    if (e % n == e / n) p.pdos -= v.imag() / std::numbers::pi;
                }
            }
        mesh.push_back(p);
    }
    EXPECT_TRUE(file.at_end());
    ASSERT_EQ(mesh.size(), 41u);
    struct Level {
        int i;
        double tos;
    };
    // -2.77, -1.108 and +1.108 lie between the copies, 0 in the middle.
    for (const Level c : {Level{0, 0.0}, Level{12, 4.0}, Level{20, 6.0}, Level{28, 8.0}, Level{40, 12.0}})
        EXPECT_NEAR(mesh[static_cast<std::size_t>(c.i)].tos, c.tos, 1e-6) << mesh[static_cast<std::size_t>(c.i)].e;
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        // The mirror pairs agree to 4e-7 in the number of states and 1.3e-6
        // in the density (measured; not traced further).
        EXPECT_NEAR(mesh[i].tos + mesh[40 - i].tos, 12.0, 1e-6) << mesh[i].e;
        EXPECT_NEAR(mesh[i].dos, mesh[40 - i].dos, 1e-5 * (1.0 + mesh[i].dos)) << mesh[i].e;
        EXPECT_GE(mesh[i].dos, 0.0);
        // Inside the middle copy only the central zone has states.
        if (std::abs(mesh[i].e) < 0.6) {
            EXPECT_NEAR(mesh[i].pdos, mesh[i].dos, 1e-9 + 1e-9 * mesh[i].dos) << mesh[i].e;
        }
        if (std::abs(mesh[i].e) > 1.4) {
            EXPECT_NEAR(mesh[i].pdos, 0.0, 1e-12) << mesh[i].e;
        }
    }
    EXPECT_GT(mesh[4].dos, 1.0);  // -2.24: inside the lower copy

    // The run prints the integration of every energy of the mesh, in order,
    // with the file's numbers of states and densities.
    std::istringstream log(zivazo.out());
    std::string line;
    std::size_t n = 0;
    while (std::getline(log, line)) {
        const std::size_t at = line.find(" EF,TOS,DOS== ");
        if (at == std::string::npos) continue;
        ASSERT_LT(n, mesh.size()) << line;
        std::istringstream values(line.substr(at + 14));
        double e = 0, tos = 0, dos = 0;
        values >> e >> tos >> dos;
        EXPECT_NEAR(e, mesh[n].e, 1e-6) << line;
        EXPECT_NEAR(tos, mesh[n].tos, 1e-6) << line;
        EXPECT_NEAR(dos, mesh[n].dos, 1e-6 * (1.0 + dos)) << line;
        ++n;
    }
    EXPECT_EQ(n, mesh.size());
}

// A FATFILE window that holds no quasi-energy (E_F = 1 Ry between the
// middle and upper zone copies of the undriven bands, +-0.1 Ry wide) is
// refused naming its keys, and the task file keeps its control part.
TEST(FloquetGraphene, EmptyFatBandWindowIsRefused) {
    Folder run("flographene");
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "floquet-graphene";
    for (const char* ext : {"str", "hop", "ctr"})
        run.write(std::string("graphene.") + ext, read_file(example / (std::string("graphene.") + ext)));
    const std::string ini = read_file(example / "graphene.ini");
    ASSERT_NE(ini.find("chem = 0.0"), std::string::npos);
    run.write("graphene.ini", edited(ini, {{"chem = 0.0", "chem = 1.0"}}));
    run.write("graphene.flo", edited(read_file(example / "graphene.flo"),
                                     {{"vp1(:)=4.809652,0,0", "vp1(:)=0,0,0"}, {"nfzone=0; omgflo=4.0", "nfzone=1; omgflo=2.0"}}));
    const std::string fat = edited(read_file(example / "graphene.fat"), {{"winbot = 1.0", "winbot = 0.1"}, {"wintop = 1.0", "wintop = 0.1"}});
    run.write("graphene.fat", fat);
    EngineRun zivazo(run, "graphene", "graphene.ctr");
    EXPECT_EQ(zivazo.wait(), 1) << zivazo.out();
    EXPECT_NE(zivazo.out().find("widen WinBot or WinTop"), std::string::npos) << zivazo.out();
    EXPECT_NE(zivazo.out().find("<FLO_WRIFAT>: EMPTY BAND WINDOW"), std::string::npos) << zivazo.out();
    EXPECT_EQ(read_file(run.path("graphene.fat")), fat);
}

// Without a field the window around E_F of three zones (w = 2 Ry) holds the
// bands of the middle copy: the Fermi-surface file carries them at every
// point of the mesh.
TEST(FloquetGraphene, FermiSurfaceHoldsTheQuasiEnergiesOnTheMesh) {
    Folder run("flographene");
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "floquet-graphene";
    for (const char* ext : {"ini", "str", "hop"})
        run.write(std::string("graphene.") + ext, read_file(example / (std::string("graphene.") + ext)));
    run.write("graphene.flo", edited(read_file(example / "graphene.flo"),
                                     {{"vp1(:)=4.809652,0,0", "vp1(:)=0,0,0"}, {"nfzone=0; omgflo=4.0", "nfzone=1; omgflo=2.0"}}));
    run.write("graphene.frs", "<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = gbas\nndiv(:) = 6 6 1\n"
                              "vecdata = evel\nwinbot = 1.0\nwintop = 1.0\n");
    run.write("graphene.ctr", "graphene\nini+str+hop+flo\nfrs\n");
    EngineRun zivazo(run, "graphene", "graphene.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    EXPECT_EQ(zivazo.out().find("The field of FLOFILE keeps"), std::string::npos) << zivazo.out();
    rd::ResultFile file(run.path("graphene.frs"));
    const rd::FrsGrid g = rd::read_frs(file, true);
    ASSERT_EQ(g.ndiv, (std::array<int, 3>{6, 6, 1}));
    ASSERT_EQ(g.nbnd, 2);
    ASSERT_EQ(g.nspin, 1);
    ASSERT_EQ(g.points(), 98u);
    const double j0 = 1.0;
    for (std::size_t p = 0; p < g.points(); ++p) {
        const double band = averaged_band(g.k[p][0], g.k[p][1], j0);
        // The file holds seven significant digits.
        EXPECT_NEAR(g.energies[2 * p], -band, 1e-6) << p;
        EXPECT_NEAR(g.energies[2 * p + 1], band, 1e-6) << p;
        for (const auto& v : g.vectors)
            for (std::size_t b = 0; b < 2; ++b) EXPECT_TRUE(std::isfinite(v[2 * p + b]));
    }
}

// The energies, numbers of states and projected densities of one DOSFILE.
struct DosMesh {
    std::vector<double> e, tos, dos, pdos;
};

DosMesh read_dos_mesh(const fs::path& path) {
    rd::ResultFile file(path);
    rd::DosHead head = rd::read_dos_head(file);
    rd::read_orbital_tables(file, head);
    DosMesh m;
    for (int i = 0; i <= head.nenrdos; ++i) {
        {
            rd::Statement st(file);
            m.e.push_back(st.real("energy"));
            m.tos.push_back(st.real("tos"));
            m.dos.push_back(st.real("dos"));
        }
        for (int a = 0; a < head.natom; ++a)
            for (std::size_t l = 0; l < head.flags[static_cast<std::size_t>(a)].size(); ++l) {
                if (head.flags[static_cast<std::size_t>(a)][l] != 1) continue;
                const int n = 2 * static_cast<int>(l) + 1;
                rd::Statement st(file);
                for (int e = 0; e < n * n; ++e) m.pdos.push_back(-st.complex("pdos").imag() / std::numbers::pi);
            }
    }
    EXPECT_TRUE(file.at_end()) << path;
    return m;
}

// The density of states beside a Fermi surface on a drawing cube: a cube
// that is the reciprocal cell is the run's own mesh with its tetrahedra, so
// its DOSFILE is the gbas run's to the digit; the shifted half cell is a
// mesh of its own without weights, which stops the run before the loop and
// leaves DOSFILE as it was; the DOS task alone keeps the run's mesh and
// integrates there whatever cube the file names.
TEST(FloquetGraphene, TheDensityOfStatesOnADrawingCube) {
    const std::string reciprocal_cell = "<section=cube>\n 1, -0.5773502691896258, 0\n 0, 1.1547005383792517, 0\n"
                                        " 0, 0, 1\n 0, 0, 0\n";
    const std::string half_cell = "<section=cube>\n 0.5, -0.2886751345948129, 0\n 0, 1.1547005383792517, 0\n"
                                  " 0, 0, 1\n 0.25, 0, 0\n";
    struct Case {
        const char* what;
        const char* runmode;
        std::string kgrid, cube;
        bool stops;
    };
    const Case cases[] = {
        {"gbas", "frs+dos", "gbas", "", false},
        {"the reciprocal cell", "frs+dos", "cube", reciprocal_cell, false},
        {"a shifted half cell", "frs+dos", "cube", half_cell, true},
        {"the DOS alone on the half cell", "dos", "cube", half_cell, false},
    };
    std::vector<double> reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder run("flocube");
        const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "floquet-graphene";
        for (const char* f : {"graphene.str", "graphene.hop", "graphene.ini", "graphene.flo"})
            run.write(f, read_file(example / f));
        const std::string mesh = "k-grid = " + c.kgrid + "\nndiv(:) = 6 6 1\n";
        run.write("graphene.frs", "<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\n" + mesh +
                                      "vecdata = evel\nwinbot = 1.0\nwintop = 1.0\n" + c.cube);
        const std::string dos = "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\nnenrdos = 24\nemindos = -0.7\n"
                                "emaxdos = 0.7\n" + mesh + "fatdata = true\n" + c.cube;
        run.write("graphene.dos", dos);
        run.write("graphene.ctr", std::string("graphene\nini+str+hop+flo\n") + c.runmode + "\n");
        EngineRun zivazo(run, "graphene", "graphene.ctr");
        const int status = zivazo.wait();
        const std::string out = zivazo.out();
        if (c.stops) {
            EXPECT_EQ(status, 1) << out;
            EXPECT_NE(out.find("on a drawing cube that is not a reciprocal cell is not available in this build: its "
                               "mesh carries no tetrahedron weights"),
                      std::string::npos)
                << out;
            EXPECT_EQ(read_file(run.path("graphene.dos")), dos);
            continue;
        }
        ASSERT_EQ(status, 0) << out;
        const DosMesh m = read_dos_mesh(run.path("graphene.dos"));
        ASSERT_EQ(m.dos.size(), 25u);
        std::vector<double> figures = m.tos;
        figures.insert(figures.end(), m.dos.begin(), m.dos.end());
        figures.insert(figures.end(), m.pdos.begin(), m.pdos.end());
        if (reference.empty()) {
            reference = figures;
            continue;
        }
        ASSERT_EQ(figures.size(), reference.size());
        for (std::size_t i = 0; i < figures.size(); ++i) EXPECT_NEAR(figures[i], reference[i], 1e-12) << i;
    }
}

// Driven along x, graphene keeps 8 of its 24 group elements (those taking x
// into +-x; -x is the drive half a period later).  The run reduces its mesh
// by these and symmetrises the characters by these: its Fermi surface and
// densities of states are those of the run on the whole mesh (lgroup =
// Unit), while the quasi-energies at points the crystal's group would have
// made equivalent differ (the whole mesh's hopping file lists all three
// bonds).
TEST(FloquetGraphene, ADrivenCrystalOnTheDrivesGroupGivesTheWholeMeshResults) {
    struct Result {
        rd::FrsGrid frs;
        DosMesh dos;
        std::string log;
    };
    auto run_with = [](const std::string& lgroup) {
        Folder run("flographene");
        const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "floquet-graphene";
        run.write("graphene.str", read_file(example / "graphene.str"));
        // Without the crystal's group the hopping file lists all three bonds.
        const std::string hop = read_file(example / "graphene.hop");
        const std::string bond = "C@1::0s{s} | C@2::0s{s} | ";
        run.write("graphene.hop", lgroup == "Find" ? hop
                                                   : edited(hop, {{"nhop = 1", "nhop = 3"}}) + " " + bond +
                                                         "-0.5, 0.2886751345948129, 0.0 | -0.2 | 0.0\n " + bond +
                                                         "0.0, -0.5773502691896258, 0.0 | -0.2 | 0.0\n");
        run.write("graphene.ini", edited(read_file(example / "graphene.ini"), {{"lgroup = Find", "lgroup = " + lgroup}}));
        run.write("graphene.flo", edited(read_file(example / "graphene.flo"),
                                         {{"vp1(:)=4.809652,0,0", "vp1(:)=2.0,0,0"}, {"nfzone=0; omgflo=4.0", "nfzone=1; omgflo=2.0"}}));
        run.write("graphene.frs", "<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = gbas\nndiv(:) = 6 6 1\n"
                                  "vecdata = evel\nwinbot = 1.0\nwintop = 1.0\n");
        run.write("graphene.dos", "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\nnenrdos = 24\nemindos = -0.7\n"
                                  "emaxdos = 0.7\nk-grid = gbas\nndiv(:) = 6 6 1\nfatdata = true\n");
        run.write("graphene.ctr", "graphene\nini+str+hop+flo\nfrs+dos\n");
        EngineRun zivazo(run, "graphene", "graphene.ctr");
        Result r;
        EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
        r.log = zivazo.out();
        rd::ResultFile file(run.path("graphene.frs"));
        r.frs = rd::read_frs(file, true);
        r.dos = read_dos_mesh(run.path("graphene.dos"));
        return r;
    };
    const Result reduced = run_with("Find"), whole = run_with("Unit");
    EXPECT_NE(reduced.log.find(" The field of FLOFILE keeps   8 of the  24 group elements of the crystal:"), std::string::npos)
        << reduced.log;
    EXPECT_EQ(whole.log.find("The field of FLOFILE keeps"), std::string::npos) << whole.log;

    ASSERT_EQ(reduced.frs.points(), 98u);
    ASSERT_EQ(whole.frs.points(), 98u);
    ASSERT_EQ(reduced.frs.nbnd, 2);
    ASSERT_EQ(whole.frs.nbnd, 2);
    for (std::size_t i = 0; i < reduced.frs.energies.size(); ++i)
        EXPECT_NEAR(reduced.frs.energies[i], whole.frs.energies[i], 2e-7) << i;
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < reduced.frs.vectors[c].size(); ++i)
            EXPECT_NEAR(reduced.frs.vectors[c][i], whole.frs.vectors[c][i], 1e-5 * (1.0 + std::abs(whole.frs.vectors[c][i])))
                << c << " " << i;
    // The drive splits the crystal's stars: (1/6, -sqrt3/18) and its image
    // (0, sqrt3/9) under the threefold rotation carry different quasi-energies.
    auto point = [&](double kx, double ky) {
        for (std::size_t p = 0; p < whole.frs.points(); ++p)
            if (std::abs(whole.frs.k[p][0] - kx) < 1e-4 && std::abs(whole.frs.k[p][1] - ky) < 1e-4) return p;
        ADD_FAILURE() << "no mesh point at " << kx << ", " << ky;
        return std::size_t{0};
    };
    const std::size_t a = point(1.0 / 6.0, -std::sqrt(3.0) / 18.0), b = point(0.0, std::sqrt(3.0) / 9.0);
    EXPECT_GT(std::abs(whole.frs.energies[2 * a + 1] - whole.frs.energies[2 * b + 1]), 5e-3);  // 8.0e-3 Ry

    ASSERT_EQ(reduced.dos.e.size(), 25u);
    ASSERT_EQ(reduced.dos.pdos.size(), whole.dos.pdos.size());
    for (std::size_t i = 0; i < reduced.dos.e.size(); ++i) {
        EXPECT_NEAR(reduced.dos.tos[i], whole.dos.tos[i], 1e-6) << reduced.dos.e[i];
        EXPECT_NEAR(reduced.dos.dos[i], whole.dos.dos[i], 1e-6 * (1.0 + whole.dos.dos[i])) << reduced.dos.e[i];
    }
    for (std::size_t i = 0; i < reduced.dos.pdos.size(); ++i)
        EXPECT_NEAR(reduced.dos.pdos[i], whole.dos.pdos[i], 1e-6 * (1.0 + std::abs(whole.dos.pdos[i]))) << i;
}

// The three floquet examples run by their recipe, and the band workbench
// reads their FATFILEs back: the head and energy range, the orbital map and
// path letters, and every k-point's record with its weights (the band
// window over all of them).
TEST(FloquetExamples, TheirFatBandFilesReadBackInTheBandWorkbench) {
    struct Case {
        std::string folder, project;
        int natom, nkp;
        std::string letters;
    };
    const Case cases[] = {
        {"floquet-chain", "chain", 1, 21, "GX"},
        {"floquet-graphene", "graphene", 2, 93, "GKMG"},
        {"floquet-cu", "cu", 1, 11, "GX"},
    };
    for (const Case& c : cases) {
        Folder run("floexample");
        for (const auto& entry : fs::directory_iterator(fs::path(SORVANE_EXAMPLES_DIR) / c.folder))
            if (entry.is_regular_file()) run.write(entry.path().filename().string(), read_file(entry.path()));
        EngineRun zivazo(run, c.project, c.project + ".ctr");
        ASSERT_EQ(zivazo.wait(), 0) << c.folder << "\n" << zivazo.out();
        const std::string path = run.path(c.project + ".fat");
        int natom = 0, nsort = 0, nspin = 0, nspc = 0, nkp = 0, npts = 0, error = -1;
        double emin = 0, emax = 0, efermi = 0;
        std::string why;
        rd::VIZ_FATINFO(natom, nsort, nspin, nspc, nkp, npts, emin, emax, efermi, error, path, &why);
        ASSERT_EQ(error, 0) << c.folder << ": " << why;
        EXPECT_EQ(natom, c.natom) << c.folder;
        EXPECT_EQ(nspin, 1) << c.folder;
        EXPECT_EQ(nkp, c.nkp) << c.folder;
        EXPECT_EQ(npts, static_cast<int>(c.letters.size())) << c.folder;
        EXPECT_LT(emin, emax) << c.folder;

        const int lmax = 3;
        std::vector<int> flags(static_cast<std::size_t>((lmax + 1) * natom), -1), indices(flags.size(), -1);
        std::string labels(static_cast<std::size_t>(10 * natom), 'x'), letters(c.letters.size(), 'x');
        rd::VIZ_FATDATA(flags, indices, lmax, natom, npts, labels, letters, error, path, &why);
        ASSERT_EQ(error, 0) << c.folder << ": " << why;
        EXPECT_EQ(letters, c.letters) << c.folder;

        int ib1 = 0, ib2 = 0;
        rd::VIZ_BNDINFO(emin - 1.0, emax + 1.0, ib1, ib2, error, path, &why);
        ASSERT_EQ(error, 0) << c.folder << ": " << why;
        EXPECT_EQ(ib1, 1) << c.folder;
        EXPECT_GE(ib2, 1) << c.folder;
    }
}

// The band points of a FATFILE: every data line of three k components and
// an energy.
std::vector<std::array<double, 4>> fat_band_points(const std::string& text) {
    std::vector<std::array<double, 4>> points;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::array<double, 4> p{};
        std::string rest;
        if (fields >> p[0] >> p[1] >> p[2] >> p[3] && !(fields >> rest)) points.push_back(p);
    }
    return points;
}

// The HubPOT step of the tight-binding loops of the band and the floquet
// modes on the chain of examples/floquet-chain (one s orbital, one spin
// channel), with lda+u on the s shell (U = F0 = 0.2 Ry, fully localised
// double counting, the empty shell of a HUBFILE without occupations): the
// potential U n - U (2n - 1/2) = U/2 moves the band rigidly, so every
// point of the fat-band file lies 0.1 Ry above the run without HUBFILE.
TEST(TightBindingLoops, LdaPlusUMovesTheChainsBandByItsPotential) {
    const std::string hub = "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+u\n ncrl = 1\n format = real\n"
                            "<section=corr>\n cstate = X@1::1s\n split = 0.0\n f0 = 0.2\n solver = matfock\n"
                            " dcount = u(ns-a)\n";
    for (const std::string inpinfo : {"ini+str+hop", "ini+str+hop+flo"}) {
        SCOPED_TRACE(inpinfo);
        std::vector<std::array<double, 4>> bands[2];
        for (int with_hub = 0; with_hub < 2; ++with_hub) {
            Folder run("tb_ldau_chain");
            for (const char* ext : {"ini", "str", "hop", "fat", "flo"})
                run.write(std::string("chain.") + ext,
                          read_file(fs::path(SORVANE_EXAMPLES_DIR) / "floquet-chain" / (std::string("chain.") + ext)));
            if (with_hub) run.write("chain.hub", hub);
            run.write("chain.ctr", "chain\n" + inpinfo + (with_hub ? "+hub" : "") + "\nfat\n");
            EngineRun zivazo(run, "chain", "chain.ctr");
            ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
            EXPECT_EQ(zivazo.out().find("<SECTION=VDBC>") != std::string::npos, with_hub == 1) << zivazo.out();
            bands[with_hub] = fat_band_points(read_file(run.path("chain.fat")));
        }
        ASSERT_EQ(bands[0].size(), bands[1].size());
        ASSERT_GE(bands[0].size(), 21u);
        for (std::size_t i = 0; i < bands[0].size(); ++i) {
            for (int x = 0; x < 3; ++x) EXPECT_EQ(bands[1][i][static_cast<std::size_t>(x)], bands[0][i][static_cast<std::size_t>(x)]);
            EXPECT_NEAR(bands[1][i][3] - bands[0][i][3], 0.1, 1e-12) << "point " << i;
        }
    }
}

}  // namespace
