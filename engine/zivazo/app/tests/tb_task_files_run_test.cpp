// The task files and eigenvector files of the tight-binding band step, on
// the square lattice of examples/flex-square (e = -0.5 (cos k_x a + cos k_y a)
// Ry) and the graphene layer of examples/tb-graphene:
// - DOSFILE counts one state per band and spin at the top of the band, its
//   number of states follows a zone sum and its density the closed form
//   (reference/tb_tasks/square_dos.py);
// - FRSFILE holds the model's energies at every point of the mesh, and band
//   velocities of the closed form's gradient;
// - graphene's DOSFILE is symmetric about the Dirac point, which holds half
//   of its states; stored bands named by the task file's "enrfile" replace
//   the bands of the mesh for weights: the DOS of graphene with t = -0.2 Ry
//   on the stored bands of t = -0.3 Ry is the DOS of t = -0.3;
// - the files psi and psk of RUNMODE hold eigenvectors of every band: read
//   back, <psi|H(k)|psi> with H the Bloch sum of the hoppings gives the
//   closed-form energies to 1e-10, and the states are orthonormal.

#include "engine_runs.h"
#include "readers/frs_readers.h"
#include "readers/result_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;
namespace rd = nalbora::readers;
using cplx = std::complex<double>;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The square-lattice model as a band run with one spin channel.
void copy_square(const Folder& run, const std::string& runmode) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "flex-square";
    run.write("square.ini", edited(read_file(example / "square.ini"), {{"lift = SCF", "lift = Bands"}, {"nspin = 2", "nspin = 1"}}));
    run.write("square.str", read_file(example / "square.str"));
    run.write("square.hop", read_file(example / "square.hop"));
    run.write("square.ctr", "square\nini+str+hop\n" + runmode + "\n");
}

double square_band(double kx, double ky) { return -0.5 * (std::cos(kTwoPi * kx) + std::cos(kTwoPi * ky)); }

struct DosRecord {
    double e = 0, tos = 0, dos = 0;
};

// The energy records of a DOSFILE without partial densities (one spin):
// the last nenrdos + 1 lines of its data part.
std::vector<DosRecord> dos_records(const std::string& path, int count) {
    const std::string text = read_file(path);
    std::istringstream in(text.substr(text.find("<SECTION=DATA>")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<DosRecord> out;
    for (std::size_t i = lines.size() - static_cast<std::size_t>(count); i < lines.size(); ++i) {
        std::istringstream r(lines[i]);
        DosRecord d;
        r >> d.e >> d.tos >> d.dos;
        EXPECT_TRUE(r) << lines[i];
        out.push_back(d);
    }
    return out;
}

// The drawing cube of a DOS task alone leaves the run its own mesh: the
// same records as gbas.
TEST(TightBindingTaskFiles, SquareLatticeDosCountsTheBandAndFollowsTheZoneSum) {
    for (const char* grid : {"gbas", "cube"}) {
        SCOPED_TRACE(grid);
        Folder run(std::string("tbsquaredos_") + grid);
        copy_square(run, "dos");
        run.write("square.dos", std::string("<FILE=DOSFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = ") + grid +
                                    "\n ndiv(:) = 128 128 1\n fatdata = none\n nenrdos = 11\n emindos = -1.1\n emaxdos = 1.1\n");
        EngineRun zivazo(run, "square", "square.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
        const std::vector<DosRecord> r = dos_records(run.path("square.dos"), 12);
        ASSERT_EQ(r.size(), 12u);
        // Below and above the band: no state, and the band's two (both spins).
        EXPECT_NEAR(r.front().tos, 0.0, 1e-10);
        EXPECT_NEAR(r.front().dos, 0.0, 1e-10);
        EXPECT_NEAR(r.back().tos, 2.0, 1e-10);
        EXPECT_NEAR(r.back().dos, 0.0, 1e-10);
        // Per spin: N(E) of a zone sum and the closed-form density (the
        // tetrahedra of the 128 x 128 mesh meet them to 6.2e-5 and 1 %; on 64 x 64
        // the count is 2.6e-4 off, four times as much, as linear tetrahedra give).
        struct Reference {
            double e, n, rho;
        };
        const Reference reference[] = {
            {-0.9, 0.0326660, 0.3352954}, {-0.7, 0.1037270, 0.3774499}, {-0.5, 0.1847850, 0.4370014},
            {-0.3, 0.2808410, 0.5324982}, {-0.1, 0.4049420, 0.7488927}, {0.1, 0.5950580, 0.7488927},
            {0.3, 0.7191590, 0.5324982},  {0.5, 0.8152150, 0.4370014},  {0.7, 0.8962730, 0.3774499},
            {0.9, 0.9673340, 0.3352954},
        };
        for (std::size_t i = 0; i < std::size(reference); ++i) {
            const DosRecord& d = r[i + 1];
            const Reference& ref = reference[i];
            ASSERT_NEAR(d.e, ref.e, 1e-7);
            EXPECT_NEAR(0.5 * d.tos, ref.n, 1e-4) << d.e;
            EXPECT_NEAR(0.5 * d.dos, ref.rho, 0.01 * ref.rho) << d.e;
        }
    }
}

// The Fermi surface on the full mesh: every point's energy is the model's,
// and the velocities (tetrahedra around the point) its gradient in Ry bohr,
// v = 0.5 a (sin k_x a, sin k_y a, 0) with a = 2 bohr.
TEST(TightBindingTaskFiles, SquareLatticeFermiSurfaceHoldsTheBandAndItsVelocities) {
    Folder run("tbsquarefrs");
    copy_square(run, "frs");
    run.write("square.frs", "<FILE=FRSFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = gbas\n ndiv(:) = 32 32 1\n"
                            " vecdata = evel\n winbot = 2.0\n wintop = 2.0\n");
    EngineRun zivazo(run, "square", "square.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    rd::ResultFile file(run.path("square.frs"));
    const rd::FrsGrid g = rd::read_frs(file, true);
    ASSERT_EQ(g.nbnd, 1);
    ASSERT_EQ(g.nspin, 1);
    ASSERT_EQ(g.points(), 33u * 33u * 2u);
    const double a = 2.0;
    int inner = 0;
    for (std::size_t i = 0; i < g.points(); ++i) {
        const auto& k = g.k[i];
        EXPECT_NEAR(g.energies[i], square_band(k[0], k[1]), 2e-7) << i;
        EXPECT_NEAR(g.vectors[2][i], 0.0, 1e-7) << i;
        // Inside the mesh the octants' mean is the central difference of
        // step h = 2 pi / 32, sin(h) / h of the gradient (0.6 % off); on
        // its faces fewer octants give one-sided differences.
        const std::size_t i1 = i % 33, i2 = (i / 33) % 33;
        if (i1 == 0 || i1 == 32 || i2 == 0 || i2 == 32) continue;
        ++inner;
        const double vx = 0.5 * a * std::sin(kTwoPi * k[0]), vy = 0.5 * a * std::sin(kTwoPi * k[1]);
        EXPECT_NEAR(g.vectors[0][i], vx, 0.007 + 1e-7) << i;
        EXPECT_NEAR(g.vectors[1][i], vy, 0.007 + 1e-7) << i;
    }
    EXPECT_EQ(inner, 31 * 31 * 2);
}

// Graphene with hopping t (its HOPFILE edited).
void copy_graphene(const Folder& run, double t) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-graphene";
    for (const char* ext : {"ini", "str"})
        run.write(std::string("graphene.") + ext, read_file(example / (std::string("graphene.") + ext)));
    std::ostringstream number;
    number.precision(17);
    number << t;
    run.write("graphene.hop", edited(read_file(example / "graphene.hop"), {{"| -0.2 |", "| " + number.str() + " |"}}));
}

std::string data_part(const std::string& path) {
    const std::string text = read_file(path);
    return text.substr(text.find("<SECTION=DATA>"));
}

TEST(TightBindingTaskFiles, StoredBandsTakeThePlaceOfTheMeshForWeights) {
    const std::string mesh = " k-grid = gbas\n ndiv(:) = 24 24 1\n fatdata = none\n";
    const std::string dos = "<FILE=DOSFILE,INPUT=MODERN>\n<SECTION=CTRL>\n" + mesh + " nenrdos = 40\n emindos = -0.99\n emaxdos = 0.99\n";
    auto run_dos = [&](double t, const std::string& file_section, const Folder& run) {
        copy_graphene(run, t);
        run.write("graphene.dos", dos + file_section);
        run.write("dos.ctr", "graphene\nini+str+hop\ndos\n");
        EngineRun zivazo(run, "graphene", "dos.ctr");
        EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
        return data_part(run.path("graphene.dos"));
    };
    // The bands of t = -0.3 on the DOS task's mesh, every band.
    Folder stored("tbgrapheneenr");
    copy_graphene(stored, -0.3);
    stored.write("graphene.fat", "<FILE=FATFILE,INPUT=MODERN>\n<SECTION=CTRL>\n" + mesh + " winbot = 50.0\n wintop = 50.0\n");
    stored.write("fat.ctr", "graphene\nini+str+hop\nfat\n");
    {
        EngineRun zivazo(stored, "graphene", "fat.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    }
    Folder own("tbgraphenedos"), from_file("tbgraphenedosenr");
    const std::string direct = run_dos(-0.3, "", own);
    // Graphene's two bands, symmetric about E = 0 (the Dirac point): half
    // of their four states (both spins) below it, all of them above 3|t|.
    const std::vector<DosRecord> r = dos_records(own.path("graphene.dos"), 41);
    EXPECT_NEAR(r[20].e, 0.0, 1e-12);
    EXPECT_NEAR(r[20].tos, 2.0, 1e-9);
    EXPECT_NEAR(r[40].tos, 4.0, 1e-10);
    EXPECT_NEAR(r[0].tos, 0.0, 1e-10);
    // Symmetric to 1e-6 and 1e-5 of the density; the mesh misses the band
    // edges +-3|t| and the van Hove levels +-|t|, on which whole rows of
    // mesh points lie.
    for (int i = 0; i <= 40; ++i) {
        const DosRecord &lo = r[static_cast<std::size_t>(i)], &hi = r[static_cast<std::size_t>(40 - i)];
        EXPECT_NEAR(lo.tos + hi.tos, 4.0, 1e-6) << i;
        EXPECT_NEAR(lo.dos, hi.dos, 1e-5 * (1.0 + lo.dos)) << i;
    }
    fs::copy_file(stored.path("graphene.fat"), from_file.path("stored.enr"));
    const std::string read_back = run_dos(-0.2, "<section=file>\nenrfile = stored.enr\n", from_file);
    EXPECT_EQ(read_back, direct);
    EXPECT_NE(run_dos(-0.2, "", own), direct);
}

// H(k) of graphene's two sites: t f(k) between them, f the sum of the Bloch
// phases exp(2 pi i k.T) of the three bonds' lattice translations T (units
// a) from site 1, (0, 0), (-1, 0) and (-1/2, -sqrt(3)/2).
std::array<cplx, 4> graphene_hamiltonian(double t, double kx, double ky) {
    const double r3 = std::sqrt(3.0);
    const cplx f = 1.0 + std::polar(1.0, -kTwoPi * kx) + std::polar(1.0, -kTwoPi * (0.5 * kx + 0.5 * r3 * ky));
    return {0.0, t * std::conj(f), t * f, 0.0};  // column-major: H(2,1) = t conj(f), H(1,2) = t f
}

TEST(TightBindingTaskFiles, EigenvectorFilesGiveTheBandsBack) {
    const double t = -0.2;
    // Points of a list, so that the records' k-points are known: Gamma, K,
    // M and points off the lines.
    const std::vector<std::array<double, 3>> k = {
        {0.0, 0.0, 0.0}, {2.0 / 3.0, 0.0, 0.0}, {0.5, 0.5 / std::sqrt(3.0), 0.0}, {0.13, 0.37, 0.0}, {0.41, -0.22, 0.0}};
    Folder run("tbgraphenepsi");
    copy_graphene(run, t);
    std::ostringstream frs;
    frs.precision(17);
    frs << "<FILE=FRSFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = klst\n vecdata = none\n winbot = 5.0\n wintop = 5.0\n"
        << "<SECTION=KLST>\n " << k.size() << "\n";
    for (const auto& p : k) frs << " " << p[0] << ", " << p[1] << ", " << p[2] << "\n";
    run.write("graphene.frs", frs.str());
    run.write("psi.ctr", "graphene\nini+str+hop\nfrs+psi+psk\n");
    EngineRun zivazo(run, "graphene", "psi.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();

    const std::string psi = read_file(run.path("graphene.psi")), psk = read_file(run.path("graphene.psk"));
    const std::size_t per_record = 2 * 2;  // 2 bands x 2 sites, one spin
    ASSERT_EQ(psi.size(), k.size() * per_record * 16);
    EXPECT_EQ(psk, psi);
    for (std::size_t p = 0; p < k.size(); ++p) {
        SCOPED_TRACE(p);
        std::vector<cplx> v(per_record);
        std::memcpy(v.data(), psi.data() + p * per_record * 16, per_record * 16);
        const auto H = graphene_hamiltonian(t, k[p][0], k[p][1]);
        const double r3 = std::sqrt(3.0);
        const double f = std::abs(1.0 + std::polar(1.0, -kTwoPi * k[p][0]) +
                                  std::polar(1.0, -kTwoPi * (0.5 * k[p][0] + 0.5 * r3 * k[p][1])));
        const double bands[2] = {-std::abs(t) * f, std::abs(t) * f};
        for (int b = 0; b < 2; ++b) {
            const cplx* c = v.data() + 2 * b;
            cplx e = 0.0;
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) e += std::conj(c[i]) * H[static_cast<std::size_t>(i + 2 * j)] * c[j];
            EXPECT_NEAR(e.real(), bands[b], 1e-10) << "band " << b;
            EXPECT_NEAR(e.imag(), 0.0, 1e-10) << "band " << b;
            for (int b2 = 0; b2 < 2; ++b2) {
                const cplx* d = v.data() + 2 * b2;
                const cplx overlap = std::conj(c[0]) * d[0] + std::conj(c[1]) * d[1];
                EXPECT_NEAR(std::abs(overlap), b == b2 ? 1.0 : 0.0, 1e-10) << b << " " << b2;
            }
        }
    }
}

}  // namespace
